"""Digital zoom on a live pane, as a user does it: wheel notches over the pane's top-left
corner enlarge that corner (read from the screen: a spot that showed the third colour bar now
shows the first, the black caption band fills the pane's upper part), the badge gives the
factor, the health overlay stays on top and readable, dragging pans, and 0 gives the whole
picture back.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

CAMERA = "Zoom camera"


def screen(s, name):
    """(width, height, rgb bytes) of a screenshot."""
    png = s.screenshot(name)
    size = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=width,height",
                           "-of", "csv=p=0", png], check=True, capture_output=True,
                          text=True).stdout.strip().split(",")
    data = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", png, "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def colour_at(shot, pane_rect, fx, fy):
    """The colour at fractions (fx, fy) of the pane on the screenshot."""
    w, _, data = shot
    x0, y0, pw, ph = pane_rect
    x, y = x0 + int(pw * fx), y0 + int(ph * fy)
    i = (y * w + x) * 3
    return tuple(data[i:i + 3])


def grey(c):
    return min(c) > 140 and max(c) - min(c) < 40


def cyan(c):
    return c[0] < 110 and c[1] > 140 and c[2] > 140


def black(c):
    return max(c) < 50


def main():
    build = sys.argv[1]
    s = gui.Session(build, "zoom")
    camera_id = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{camera_id}" name="{CAMERA}" kind="camera" user="admin" '
                f'password="admin" width="640" height="360" fps="10"/>\n</fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet, content="bars")
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        pane = gui.wait_for("the camera playing in a pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA and gui.description_of(p)] or [None])[0],
            40)
        rect = s.extents(pane)
        # The bars: the third (cyan) at 30 % across, below the caption band.
        gui.wait_for("the whole picture in the pane", lambda: cyan(
            colour_at(screen(s, "zoom-whole"), rect, 0.30, 0.75)), 15)
        assert not s.find_all("label", contains="\u00d7"), "a zoom badge before any zoom"

        # Four notches at the pane's top-left corner: about 2.4x into that corner.
        s.xdotool("mousemove", rect[0] + 1, rect[1] + 1)
        for _ in range(4):
            s.xdotool("click", 4)
            time.sleep(0.1)
        badge = s.find("label", contains="\u00d7")
        assert gui.name_of(badge) == "Digital zoom \u00d72.4", gui.name_of(badge)

        def enlarged():
            shot = screen(s, "zoom-corner")
            return (grey(colour_at(shot, rect, 0.30, 0.75)) and
                    black(colour_at(shot, rect, 0.50, 0.30)) and shot)
        shot = gui.wait_for("the corner enlarged", enlarged, 15)
        print("30%,75% now", colour_at(shot, rect, 0.30, 0.75))

        # The health overlay goes over the zoomed picture, unzoomed and readable.
        # Keyboard focus as Tab gives it; the click on the selected pane opens its control
        # panel, which Escape puts away again.
        s.click(pane)
        pane.queryComponent().grabFocus()
        gui.wait_for("the pane focused",
                     lambda: pane.getState().contains(gui.pyatspi.STATE_FOCUSED), 5)
        s.key("Escape")
        s.key("h")
        health = s.find("label", "Stream health")
        gui.wait_for("the overlay's numbers", lambda: "fps" in gui.description_of(health), 15)
        hx, hy, hw, hh = s.extents(health)
        assert rect[0] <= hx and hx + hw <= rect[0] + rect[2] and hh < rect[3] // 2, \
            (s.extents(health), rect)
        s.screenshot("zoom-health")

        # Dragging left shows more of the right: the spot moves on to a later bar.
        before = colour_at(screen(s, "zoom-before-drag"), rect, 0.30, 0.75)
        s.xdotool("mousemove", rect[0] + rect[2] * 3 // 4, rect[1] + rect[3] * 3 // 4)
        s.xdotool("mousedown", 1)
        for k in range(1, 9):
            s.xdotool("mousemove", rect[0] + rect[2] * 3 // 4 - k * rect[2] // 16,
                      rect[1] + rect[3] * 3 // 4)
            time.sleep(0.05)
        s.xdotool("mouseup", 1)
        gui.wait_for("the picture panned", lambda: not grey(
            colour_at(screen(s, "zoom-panned"), rect, 0.30, 0.75)), 10)
        assert grey(before), before

        # 0 gives the whole picture back and takes the badge away.
        s.key("0")
        gui.wait_for("the whole picture again", lambda: cyan(
            colour_at(screen(s, "zoom-reset"), rect, 0.30, 0.75)), 15)
        gui.wait_for("the badge gone", lambda: not s.showing(badge), 5)
        print("pane zoom: ok")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
