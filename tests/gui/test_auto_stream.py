"""The automatic stream choice as a user meets it: a camera on "Auto" plays its sub-stream in a
16-pane grid, its main stream once the pane is maximised (double-click), and the sub-stream
again when the grid comes back; the pane keeps showing a picture through each switch.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

CAMERA = "Auto camera"
MAIN = "640 \u00d7 360"
SUB = "320 \u00d7 180"
AUTO = 4
DOUBLE_CLICK_GAP_S = 0.8


def main():
    build = sys.argv[1]
    s = gui.Session(build, "auto_stream")
    camera_id = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{camera_id}" name="{CAMERA}" kind="camera" user="admin" '
                f'password="admin" width="640" height="360" fps="10" subWidth="320" '
                f'subHeight="180" subFps="10"/>\n</fleet>\n')

    def live_request():
        return s.devsim(f"get {camera_id} livestream")

    try:
        s.start_with_fleet(fleet, panes=16, video_mode=AUTO)
        pane = gui.wait_for("the camera playing in a grid pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA and gui.description_of(p)] or [None])[0],
            40)
        gui.wait_for("the sub-stream in the small pane", lambda: gui.description_of(pane) == SUB, 20)
        assert "substream=1" in live_request(), live_request()
        starts_before = live_request()

        def panels_showing():
            return [p for p in s.find_all(None, "Control panel") if s.showing(p)]

        def picture_shown():
            x, y, w, h = s.extents(pane)
            return s.distinct_colours((x + w // 4, y + h // 4, w // 2, h // 2)) > 8

        assert picture_shown(), "no picture in the grid pane"
        # The camera's pane starts selected, and a press on the selected pane opens the control
        # panel until the double-click hides it again; where the panel's place covers the pane,
        # the samples below would see the panel, and the second press could land on it. Another
        # pane selected first, the double-click's first press only selects this one.
        others = [p for p in s.panes() if p != pane]
        s.click(others[-1])
        gui.wait_for("no control panel showing", lambda: not panels_showing(), 10)
        time.sleep(DOUBLE_CLICK_GAP_S)  # two presses closer than this would make a double-click
        s.click(pane, double=True)
        # Through the switch the pane shows the last picture until the main stream's first
        # one: sampled as it happens, never a cleared pane.
        samples = []
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and gui.description_of(pane) != MAIN:
            samples.append(picture_shown())
        assert gui.description_of(pane) == MAIN, gui.description_of(pane)
        assert samples and all(samples), f"the pane went blank during the switch: {samples}"
        request = live_request()
        assert "substream=0" in request and request != starts_before, request
        x, y, w, h = s.extents(pane)
        assert w > 640 and h > 360, (w, h)
        s.screenshot("auto-stream-maximised")

        s.click(pane, double=True)
        gui.wait_for("the sub-stream again in the grid", lambda: gui.description_of(pane) == SUB, 20)
        assert "substream=1" in live_request(), live_request()
        # This pane was selected: the first press opened the panel, the double-click hid it.
        gui.wait_for("the control panel hidden by the double-click",
                     lambda: not panels_showing(), 10)
        assert picture_shown(), "no picture after returning to the grid"
        assert not pane.getState().contains(gui.pyatspi.STATE_INVALID)
        s.screenshot("auto-stream-grid")
        print("auto stream: sub in the grid, main maximised, no blank pane through switches")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
