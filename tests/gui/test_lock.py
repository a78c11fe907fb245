"""Locking with the control panel open, driven through the accessibility bus against a
simulated camera: the lock puts away the panel and its open preset list, nothing of the panes
or the panel shows or takes a click while locked, and unlocking with the password brings back
the panel and the list as they were.
"""
import os
import sys
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_control_panel as panel_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

CAMERA = "Lock camera"


def main():
    build = sys.argv[1]
    s = gui.Session(build, "lock")
    cam = gui.unique_device_id()
    fleet = s.camera_fleet(cam, CAMERA)
    try:
        s.start_with_fleet(fleet)
        main_window = s.window("Vantor Security Client")
        pane = gui.wait_for("the camera in a pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA] or [None])[0], 40)
        panel = panel_gui.open_panel(s, pane)
        s.press(s.find("push button", "Presets", root=panel))
        preset = s.find(None, "Preset 3", root=panel)
        gui.wait_for("the preset list open", lambda: s.showing(preset), 5)
        px, py, pw, ph = s.extents(panel)

        # The layout bar's Lock, not a lock module's button on the panel.
        lock = [b for b in s.find_all("push button", "Lock", root=main_window)
                if s.showing(b) and not (px <= s.centre(b)[0] < px + pw and
                                         py <= s.centre(b)[1] < py + ph)][0]
        s.press(lock)
        s.find("label", "Locked. Enter your password.", timeout_s=10)
        gui.wait_for("the panel put away", lambda: not s.showing(panel), 10)
        assert not s.showing(preset), "the preset list stayed over the lock view"
        assert not [p for p in s.panes() if s.showing(p)], "panes show behind the lock view"
        before = s.devsim(f"get {cam} ptz")
        # A click where the panel's Up button was reaches nothing.
        s.xdotool("mousemove", px + pw // 2, py + ph // 3)
        s.xdotool("click", 1)
        time.sleep(0.5)  # what the click would have sent has had its time to arrive
        assert s.devsim(f"get {cam} ptz") == before
        s.screenshot("lock-with-panel")

        password = gui.wait_for("the password field", lambda: [
            t for t in s.find_all("password text") if s.showing(t)][0:1], 10)[0]
        # The password field has the keyboard as the lock view shows: typing needs no click.
        gui.wait_for("the password field focused", lambda: gui._focused(password), 5)
        s.xdotool("type", "--delay", "40", "admin")
        s.key("Return")
        gui.wait_for("the panel back", lambda: s.showing(panel), 10)
        gui.wait_for("the preset list back", lambda: s.showing(preset), 10)
        assert [p for p in s.panes() if s.showing(p)], "no pane after unlocking"
        s.screenshot("unlock-panel-back")
        print("PASS")
        return 0
    except Exception:
        traceback.print_exc()
        print("client log:", os.path.join(s.work, "client.log"))
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
