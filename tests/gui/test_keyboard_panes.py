"""The panes from the keyboard alone: the focused pane is the one with the selection frame
(Tab moves both); Space opens the control panel of the focused pane's device; the context
menu (Shift+F10) offers the control panel, full screen, stream health and stopping the video,
and its last entry stops it. A snapshot from the panel says where the file went, and its
JPEG copy lies beside it. A device
row opens its settings with Space and its actions (settings, regions, edit) with the menu key.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Keys camera"


def main():
    build = sys.argv[1]
    s = gui.Session(build, "keyboard_panes")
    camera_id = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{camera_id}" name="{NAME}" kind="camera" user="admin" '
                f'password="admin" width="320" height="240" fps="10"/>\n</fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        gui.wait_for("the camera playing", lambda: gui.name_of(s.panes()[0]) == NAME and
                     gui.description_of(s.panes()[0]), 40)

        def focused():
            return [k for k, p in enumerate(s.panes())
                    if p.getState().contains(gui.pyatspi.STATE_FOCUSED)]

        def framed(k):
            """The selection frame (yellow) along the pane's top edge, where the grid draws it."""
            x, y, w, h = s.extents(s.panes()[k])
            data = s.region_rgb((x + w // 4, max(y - 3, 0), w // 2, 6))
            px = [data[i:i + 3] for i in range(0, len(data) - 2, 3)]
            return sum(1 for r, g, b in px if r > 180 and g > 180 and b < 90) >= w // 4

        def focus_pane(k):
            """Moves the focus with Tab until pane k has it (the keyboard's way there)."""
            for _ in range(40):
                if focused() == [k]:
                    return
                s.key("Tab")
            if focused() != [k]:
                gui.wait_for(f"pane {k + 1} focused", lambda: focused() == [k], 3)

        # A click puts the focus on the second pane; Tab moves it on.
        s.click(s.panes()[1])
        gui.wait_for("pane 2 focused", lambda: focused() == [1])
        gui.wait_for("the frame on the focused pane", lambda: framed(1) and not framed(0))
        s.key("Tab")
        gui.wait_for("focus on the next pane", lambda: focused() and focused() != [1])
        now = focused()[0]
        gui.wait_for("the frame following the focus", lambda: framed(now) and not framed(1))
        s.screenshot("keyboard-focus-frame")

        # Space on the playing pane: its control panel.
        focus_pane(0)
        s.key("space")
        panel = gui.wait_for("the control panel", lambda: (
            [p for p in s.find_all(None, "Control panel") if s.showing(p)] or [None])[0], 10)
        s.screenshot("keyboard-panel")
        # A snapshot from the panel says where the picture went and offers its folder.
        s.press(s.find("push button", "Snapshot", root=panel))
        main_window = s.window("Vantor Security Client")
        note = s.find(None, contains="Snapshot saved: ", root=main_window, timeout_s=10)
        path = gui.name_of(note).split("Snapshot saved: ", 1)[1]
        assert os.path.isfile(path) and path.startswith(s.home), path
        # Beside the picture of record (.bmp), its compact JPEG copy.
        copy = path[:-len(".bmp")] + ".jpg"
        with open(copy, "rb") as f:
            assert f.read(3) == b"\xff\xd8\xff", copy
        assert os.path.getsize(copy) * 4 < os.path.getsize(path), (copy, path)
        s.find("push button", "Open folder", root=main_window)
        s.screenshot("keyboard-snapshot-notice")
        s.key("Escape")
        gui.wait_for("the panel to close", lambda: not s.showing(panel), 10)
        focus_pane(0)

        # The context menu from the keyboard; Up from the top wraps to its last entry.
        s.key("shift+F10")
        gui.wait_for("the pane's menu", lambda: s.x_window(NAME), 10)
        s.screenshot("keyboard-pane-menu")
        s.key("Up")
        s.key("Return")
        gui.wait_for("the video stopped", lambda: not gui.description_of(s.panes()[0]), 20)

        # The device list's row from the keyboard: Space opens its settings (the gear), the
        # menu key its actions, of which Edit opens the edit dialog.
        device_list = s.find("list", "Device list", root=s.window("Vantor Security Client"))
        def focus_list():
            for _ in range(40):
                if device_list.getState().contains(gui.pyatspi.STATE_FOCUSED):
                    return
                s.key("Tab")
            assert device_list.getState().contains(gui.pyatspi.STATE_FOCUSED), "never focused"
        focus_list()
        s.key("Down")
        s.key("space")
        sheet = s.window("Device settings", timeout_s=15)
        s.find("label", f"Device settings - {NAME}", root=sheet)
        s.screenshot("keyboard-row-settings")
        s.key("Escape")
        s.gone(sheet, "the settings to close")
        # (The settings view keeps the focus it had; a click on the row brings it back.)
        s.click(s.find("list item", f"{NAME}, Online", root=device_list))
        gui.wait_for("the list focused again",
                     lambda: device_list.getState().contains(gui.pyatspi.STATE_FOCUSED), 10)
        s.key("shift+F10")
        gui.wait_for("the row's menu", lambda: s.x_window(f"{NAME}, Online"), 10)
        s.screenshot("keyboard-row-menu")
        s.key("Down")
        s.key("Return")
        edit = s.window("Edit device", timeout_s=10)
        s.key("Escape")
        s.gone(edit, "the edit dialog to close")
        assert panel is not None
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
