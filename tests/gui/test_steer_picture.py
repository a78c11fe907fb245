"""The simulated camera's picture follows its pan/tilt head, so steering shows on screen: the
control panel's right arrow held for a while turns the camera a few steps right (and no
further once released), and the pane's picture then shows the yard moved left by what the
head turned; the centre button brings the first picture back."""
import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_control_panel as panel_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

CAMERA = "Steered camera"


def view(s, device_id):
    answer = s.devsim(f"get {device_id} view")
    assert answer.startswith("ok "), answer
    pan, tilt = answer[3:].split(",")
    return int(pan), int(tilt)


def band(s, pane):
    """Grey values of a band across the middle of the pane's picture (rows 45-55 %)."""
    x, y, w, h = s.extents(pane)
    top, rows = y + h * 45 // 100, max(4, h // 10)
    data = s.region_rgb((x + 4, top, w - 8, rows))
    width = w - 8
    grey = [(data[i] + data[i + 1] + data[i + 2]) // 3 for i in range(0, len(data) - 2, 3)]
    return [grey[r * width:(r + 1) * width] for r in range(0, rows, 3)], width


def diff(a, b, width, shift):
    """Mean difference of b against a moved left by shift pixels (b[x] ~ a[x + shift])."""
    total = n = 0
    for ra, rb in zip(a, b):
        for x in range(max(0, -shift), min(width, width - shift)):
            total += abs(rb[x] - ra[x + shift])
            n += 1
    return total / max(1, n)


def best_shift(a, b, width):
    return min(range(-120, 121, 2), key=lambda d: diff(a, b, width, d))


def main():
    build = sys.argv[1]
    s = gui.Session(build, "steer-picture")
    camera_id = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{camera_id}" name="{CAMERA}" kind="camera" user="admin" '
                f'password="admin" width="640" height="360" fps="10" subWidth="320" '
                f'subHeight="180" subFps="10"/>\n</fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet, content="scene")
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        pane = gui.wait_for("the camera playing", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA and gui.description_of(p)] or
            [None])[0], 40)
        time.sleep(1.0)  # a few pictures shown: the band is the live picture's
        before, width = band(s, pane)
        s.screenshot("steer-before")

        panel = panel_gui.open_panel(s, pane)
        right = s.find("push button", "Right", root=panel)
        panel_gui.hold(s, right)
        gui.wait_for("the camera turned three steps", lambda: view(s, camera_id)[0] >= 3, 10)
        s.xdotool("mouseup", 1)
        turned = view(s, camera_id)
        time.sleep(0.6)  # released: the head stays where it is
        assert view(s, camera_id) == turned, (turned, view(s, camera_id))
        assert turned[1] == 0, turned
        s.key("Escape")
        s.gone(panel, "the panel to hide")

        # The picture moves once the new view reaches the pane: content from the right.
        def moved():
            after, _ = band(s, pane)
            d = best_shift(before, after, width)
            return (d, after) if d >= 8 and diff(before, after, width, d) < 0.6 * diff(
                before, after, width, 0) else None
        shift, after = gui.wait_for("the pane's picture moved left", moved, 20)
        s.screenshot("steer-after")
        print(f"gui: head {turned}, picture moved {shift} px, diff at it "
              f"{diff(before, after, width, shift):.1f} against {diff(before, after, width, 0):.1f}")

        # Centre: the first picture again.
        panel = panel_gui.open_panel(s, pane)
        s.press(s.find("push button", "Centre", root=panel))
        gui.wait_for("the head centred", lambda: view(s, camera_id) == (0, 0), 10)
        s.key("Escape")
        s.gone(panel, "the panel to hide again")
        gui.wait_for("the first picture back", lambda: abs(best_shift(before, band(s, pane)[0],
                                                                    width)) <= 2, 20)
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
