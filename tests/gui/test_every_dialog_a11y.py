"""Every window the client opens, walked for a screen reader and the keyboard with the one
shared check (vantor_gui.check_window): no interactive control without a name or unable to
take the focus, and each reached with Tab, on every page of a window with pages. The windows:
the main window, edit device, device management and its add dialog, alarms and the playback dialog,
system information, user management, system settings, scenes, the control panel, protection
regions and the lock screen. (The settings sheets page by page are test_settings_pages_a11y's,
the first run and the login dialog test_first_hour_a11y's.)
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_control_panel as panel_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

CAMERA = "Walk camera"
RECORDER = "Walk recorder"
MAIN = "Vantor Security Client"


def main():
    build = sys.argv[1]
    s = gui.Session(build, "every_dialog")
    cam, rec, fleet = gui.walk_fleet(s, CAMERA, RECORDER)
    check = gui.WindowChecks(s)
    try:
        s.start_with_fleet(fleet)
        main_window, device_list = gui.main_window_online(s, (CAMERA, RECORDER), MAIN)
        check(main_window, "main window", pages=False)

        # Edit device: Enter on the row.
        s.click(s.find("list item", f"{CAMERA}, Online", root=device_list))
        s.key("Return")
        edit = s.window("Edit device", timeout_s=10)
        check(edit, "edit device")
        s.key("Escape")
        s.gone(edit, "the edit dialog to close")

        # Device management and its add dialog (from a device its search found).
        s.press(s.find("push button", "Devices", root=main_window))
        manage = s.window("Devices")
        check(manage, "device management")
        s.press(s.find("push button", "Search", root=manage))
        s.find("table cell", contains=CAMERA, root=manage, timeout_s=20)
        # Found again each time: the list refills itself as answers come in.
        add = s.open_by_double_click(
            lambda: s.find("table cell", contains=CAMERA, root=manage),
            lambda: s.window("Add device", timeout_s=5))
        check(add, "add device")
        s.key("Escape")
        s.gone(add, "the add dialog to close")
        s.press(s.find("push button", "Close", root=manage))
        s.gone(manage, "device management to close")

        # Alarms, and the playback dialog of a recording on the camera.
        s.press(s.find("push button", "Alarms", root=main_window))
        view = s.window("Alarms")
        check(view, "alarms")
        # (The walk's arrows changed the filters; the view refills its controls.)
        for role, name in (("list item", None), ("check box", "Recordings"),
                           ("check box", "Week"), ("push button", "Search")):
            if role == "list item":
                gui.wait_for("the camera chosen", lambda: s.click(s.find(
                    "list item", contains=CAMERA, root=s.find("list", root=view))) or True, 10)
            else:
                s.press_found(role, name, root=view)
        s.find("table cell", "Recording on the device", root=view, timeout_s=20)
        playback = s.open_by_double_click(
            lambda: s.find("table cell", "Recording on the device", root=view),
            lambda: s.find("dialog", contains="Playback video: ", timeout_s=5))
        check(playback, "playback")
        s.key("Escape")
        s.gone(playback, "the playback dialog to close")
        s.key("Escape")
        s.gone(view, "alarms to close")

        # The bottom bar's other windows.
        for button, title in (("System", "System information"), ("Users", None),
                              ("Settings", "System settings"), ("Scenes", "Scenes")):
            s.press(s.find("push button", button, root=main_window))
            if title is None:
                opened = gui.wait_for(f"the window of {button}", lambda: [
                    w for w in (s.app.getChildAtIndex(i) for i in range(s.app.childCount))
                    if w is not None and s.showing(w) and gui.name_of(w) != MAIN], 15)[0]
            else:
                opened = s.window(title)
            check(opened, f"{button} ({gui.name_of(opened)})")
            s.key("Escape")
            s.gone(opened, f"{button} to close")

        # The control panel beside the camera's pane.
        pane = gui.wait_for("the camera playing", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA and gui.description_of(p)] or
            [None])[0], 40)
        panel = panel_gui.open_panel(s, pane)
        check(panel, "control panel", pages=False)
        s.key("Escape")
        s.gone(panel, "the panel to hide")

        # Protection regions, from the recorder row's shield.
        row = s.find("list item", f"{RECORDER}, Online", root=device_list)
        s.press(s.find("push button", "Protection regions", root=row))
        region = s.window("Protection regions", timeout_s=15)
        check(region, "protection regions")
        s.key("Escape")
        s.gone(region, "the protection regions to close")

        # The lock screen.
        s.press(s.find("push button", "Lock", root=main_window))
        field = s.find("password text", "Password", root=main_window, timeout_s=10)
        # With no window manager here nothing gives the main window the keyboard back when the
        # last dialog closes, as a desktop's does on the user's click; the lock view has put it
        # into the password field.
        s.focus_window(MAIN)
        gui.wait_for("the password field focused", lambda: gui._focused(field), 5)
        check(main_window, "lock screen", pages=False)
        s.set_text(field, "admin")
        s.press(s.find("push button", "Unlock", root=main_window))
        gui.wait_for("the lock screen to go", lambda: not s.showing(field), 10)

        check.assert_none()
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
