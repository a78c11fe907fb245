"""A pane on "Auto" that is maximised and restored goes back to the sub-stream, also when its
grid cell is a little larger than the sub-stream's picture (inside the margin that keeps a
slowly resized pane from switching back and forth): restoring is a jump, not a drag.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

CAMERA = "Restore camera"
# The sub picture is chosen a little smaller than a 2x2 cell of the client's first window
# (about 470 x 337 on the test screen), so the restored cell lies inside the margin.
MAIN = "864 \u00d7 608"
SUB = "432 \u00d7 304"
AUTO = 4


def main():
    build = sys.argv[1]
    s = gui.Session(build, "auto_restore")
    camera_id = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{camera_id}" name="{CAMERA}" kind="camera" user="admin" '
                f'password="admin" width="864" height="608" fps="10" subWidth="432" '
                f'subHeight="304" subFps="10"/>\n</fleet>\n')

    def live_request():
        return s.devsim(f"get {camera_id} livestream")

    try:
        s.start_with_fleet(fleet, video_mode=AUTO)
        pane = gui.wait_for("the camera playing in a grid pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA and gui.description_of(p)] or
            [None])[0], 40)
        gui.wait_for("the sub-stream in the grid", lambda: gui.description_of(pane) == SUB, 20)
        _, _, w, h = s.extents(pane)
        # The case this test is about: the cell is past the sub picture, inside the margin.
        assert (w > 432 or h > 304) and w * 100 <= 432 * 125 and h * 100 <= 304 * 125, (w, h)
        for round_no in range(2):
            s.click(pane, double=True)
            gui.wait_for("the main stream maximised", lambda: gui.description_of(pane) == MAIN,
                         20)
            assert "substream=0" in live_request(), live_request()
            s.screenshot("auto-restore-maximised")
            s.click(pane, double=True)
            restored = time.monotonic()
            gui.wait_for("the sub-stream after restoring",
                         lambda: gui.description_of(pane) == SUB, 10)
            print(f"round {round_no}: back on the sub-stream "
                  f"{time.monotonic() - restored:.1f} s after restoring")
            assert "substream=1" in live_request(), live_request()
            # ... and it stays there.
            time.sleep(2)
            assert gui.description_of(pane) == SUB, gui.description_of(pane)
        s.screenshot("auto-restore-grid")
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
