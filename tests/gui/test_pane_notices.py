"""Panes say what they show: the device's name (and a recording mark) over a playing pane,
"Account refused" on the pane of a device whose password is wrong, the state of a device that
is not there, and on an empty pane how to fill it; Enter on an empty pane offers the devices
and opens the chosen one there.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

EMPTY = "Empty \u2014 drag a device here or press Enter to choose one"


def write_fleet(path, devices):
    with open(path, "w") as f:
        f.write("<fleet>\n")
        for device_id, name, password in devices:
            f.write(f'  <device id="{device_id}" name="{name}" kind="camera" user="admin" '
                    f'password="{password}" width="320" height="240" fps="10"/>\n')
        f.write("</fleet>\n")


def main():
    build = sys.argv[1]
    s = gui.Session(build, "pane_notices")
    base = gui.unique_device_id()[:9]
    good, refused, absent = (f"{base}{k}SIMAA" for k in range(3))
    os.makedirs(s.home, exist_ok=True)
    sim_fleet = os.path.join(s.work, "fleet.xml")
    write_fleet(sim_fleet, [(good, "Cam A", "admin"), (refused, "Cam B", "admin")])
    listed = os.path.join(s.work, "listed.xml")
    # The user's list: B with a wrong password, C a device the simulator does not have.
    write_fleet(listed, [(good, "Cam A", "admin"), (refused, "Cam B", "wrong"),
                         (absent, "Cam C", "admin")])
    try:
        s.start_display()
        s.start_devsim(None, fleet=sim_fleet)
        s.prepare_home(panes=4, fleet=listed)
        s.start_client()

        def notice(pane):
            labels = [gui.name_of(o) for o in s.find_all("label", root=pane) if s.showing(o)]
            names = {"Cam A", "Cam B", "Cam C"}
            return ([t for t in labels if t not in names] or [""])[0]

        panes = gui.wait_for("four panes", lambda: len(s.panes()) == 4 and s.panes())
        gui.wait_for("Cam A playing", lambda: gui.name_of(s.panes()[0]) == "Cam A" and
                     gui.description_of(s.panes()[0]), 40)
        # Over the picture, the client's own name strip (a label named for the device).
        strip = s.find("label", "Cam A", root=s.panes()[0])
        assert s.showing(strip)
        gui.wait_for("the refused device's pane to say so",
                     lambda: notice(s.panes()[1]) == "Account refused", 30)
        gui.wait_for("the absent device's pane to say why",
                     lambda: notice(s.panes()[2]) in ("Connecting\u2026", "Not found", "Offline",
                                                      "Unreachable"), 30)
        gui.wait_for("the empty pane's hint", lambda: notice(s.panes()[3]) == EMPTY, 10)
        print("notices:", [notice(p) for p in s.panes()])
        s.screenshot("pane-notices")

        # Recording: the name strip carries the client's own mark while it lasts.
        panel = None
        for _ in range(3):
            s.click(s.panes()[0])
            try:
                panel = gui.wait_for("the control panel", lambda: (
                    [p for p in s.find_all(None, "Control panel") if s.showing(p)] or
                    [None])[0], 3)
                break
            except gui.GuiError:
                pass
        assert panel is not None, "the control panel did not open"
        record = gui.wait_for("the Record button", lambda: [
            o for o in s.find_all(None, "Record", root=panel)
            if gui.role_of(o) in ("push button", "toggle button", "check box")][0:1], 10)[0]
        s.press(record)
        s.find("label", "Cam A  \u25cf REC", root=s.panes()[0], timeout_s=10)
        s.screenshot("pane-recording-mark")
        s.press(record)
        gui.wait_for("the mark gone when recording stops", lambda: [
            o for o in s.find_all("label", root=s.panes()[0])
            if s.showing(o) and gui.name_of(o) == "Cam A"], 10)
        s.key("Escape")

        # Enter on the empty pane: the chooser, its first entry (Cam A) opens there.
        s.click(s.panes()[3])
        gui.wait_for("the empty pane focused",
                     lambda: s.panes()[3].getState().contains(gui.pyatspi.STATE_FOCUSED))
        s.key("Return")
        # Popup menus are not on the accessibility bus: the chooser is found as its X window
        # (titled for the screen reader's sake), and the keyboard picks its first entry.
        gui.wait_for("the device chooser", lambda: s.x_window("Choose a device for this pane"),
                     10)
        s.screenshot("pane-chooser")
        s.key("Return")
        gui.wait_for("Cam A playing in the chosen pane",
                     lambda: gui.name_of(s.panes()[3]) == "Cam A" and
                     gui.description_of(s.panes()[3]), 30)
        try:
            gui.wait_for("the pane it left empty again", lambda: notice(s.panes()[0]) == EMPTY,
                         10)
        except gui.GuiError:
            s.screenshot("pane-chosen-fail")
            print("left:", gui.name_of(s.panes()[0]), repr(notice(s.panes()[0])),
                  [(gui.role_of(o), gui.name_of(o)) for o in gui.walk(s.panes()[0], 2)])
            raise
        s.screenshot("pane-chosen")
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
