"""The control panel's diagonal moves and its alarm-messages button, driven through the
accessibility bus against a simulated camera: each diagonal sends its one PTZ command
(left-up 90, right-up 91, right-down 93, left-down 92), and the alarm-messages button opens
the message view with this camera chosen; the camera's panel offers no module switches, and its title keeps the camera's name while an
arrow is held.
"""
import os
import sys
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_control_panel as panel_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

CAMERA = "Diagonal camera"


def main():
    build = sys.argv[1]
    s = gui.Session(build, "panel-extras")
    cam = gui.unique_device_id()
    fleet = s.camera_fleet(cam, CAMERA)
    try:
        s.start_with_fleet(fleet)
        pane = gui.wait_for("the camera in a pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA] or [None])[0], 40)
        panel = panel_gui.open_panel(s, pane)
        # A plain camera has no Wi-Fi modules: no light, socket or lock switch is offered.
        for name in ("Light", "Socket", "Lock"):
            assert not [b for b in s.find_all("push button", name, root=panel)
                        if s.showing(b)], name
        sent = []
        for name, command in (("Up left", 90), ("Up right", 91), ("Down right", 93),
                              ("Down left", 92)):
            s.press(s.find("push button", name, root=panel))
            sent.append(f"0:{command}")
            panel_gui.wait_ptz(s, cam, sent, f"{name} to reach the camera")
        s.screenshot("panel-diagonals")

        # Held: the title keeps the camera's name (not the name of the button under the pointer).
        up = s.find("push button", "Up", root=panel)
        panel_gui.hold(s, up)
        panel_gui.wait_ptz(s, cam, sent + ["0:0"], "the camera moving up")
        titles = [gui.name_of(x) for x in s.find_all("label", root=panel) if s.showing(x)]
        assert CAMERA in titles and "Up" not in titles, titles
        s.xdotool("mouseup", 1)
        panel_gui.wait_ptz(s, cam, sent + ["0:0", "0:1"], "the stop at the release")

        s.press(s.find("push button", "Alarm messages", root=panel))
        view = s.window("Alarms")
        s.find("label", contains=CAMERA + " (Online)", root=view, timeout_s=10)
        s.screenshot("panel-alarm-messages", "Alarms")
        s.key("Escape")
        s.gone(view, "the message view to close")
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
