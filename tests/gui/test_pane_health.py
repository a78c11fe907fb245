"""The pane's health overlay, switched as a user does: the H key on a focused pane shows the
stream's frame rate, bit rate, decode time, drops, reconnects and path; a dropped session
counts as a reconnect; H hides it; the pane's context menu shows it again.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

CAMERA = "Health camera"
FPS = 10
LINE = re.compile(r"(\d+\.\d) fps, (\d+) kbit/s, decode (\d+\.\d) ms\n"
                  r"dropped (\d+), reconnects (\d+), (\S+)")


def reading(label):
    """(fps, kbit/s, decode ms, dropped, reconnects, path) once rates are shown, else None."""
    m = LINE.fullmatch(gui.description_of(label))
    if not m:
        return None
    return (float(m[1]), int(m[2]), float(m[3]), int(m[4]), int(m[5]), m[6])


def main():
    build = sys.argv[1]
    s = gui.Session(build, "health")
    camera_id = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{camera_id}" name="{CAMERA}" kind="camera" user="admin" '
                f'password="admin" width="640" height="360" fps="{FPS}"/>\n</fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        pane = gui.wait_for("the camera playing in a pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA and gui.description_of(p)] or [None])[0],
            40)
        assert not s.find_all("label", "Stream health"), "the overlay is on before it was asked"

        s.click(pane)  # selects the pane
        # Keyboard focus as Tab would give it (without a window manager a click does not
        # activate the window).
        pane.queryComponent().grabFocus()
        gui.wait_for("the pane focused",
                     lambda: pane.getState().contains(gui.pyatspi.STATE_FOCUSED), 5)
        s.key("h")
        label = s.find("label", "Stream health")

        def steady():
            r = reading(label)
            return r if r and FPS * 0.6 <= r[0] <= FPS * 1.4 and r[1] > 0 else None

        fps, kbit, decode_ms, dropped, reconnects, path = gui.wait_for(
            "the overlay's rates", steady, 15)
        assert path == "LAN", gui.description_of(label)
        assert reconnects == 0, gui.description_of(label)
        assert decode_ms < 1000, gui.description_of(label)
        s.screenshot("pane-health")

        # A dropped session comes back by itself and is counted.
        assert s.devsim(f"drop {camera_id}").startswith("ok")
        gui.wait_for("the reconnect counted, pictures again", lambda: (
            (r := reading(label)) is not None and r[4] >= 1 and r[0] > 0), 40)

        s.key("h")
        gui.wait_for("the overlay hidden by H", lambda: not s.showing(label), 5)

        # The context menu's entry shows it again.
        x, y = s.centre(pane)
        s.xdotool("mousemove", x, y)
        s.xdotool("click", 3)
        # Popup menus are not children of the application on the bus; the keyboard picks the
        # entry, as a user may.
        time.sleep(1)  # the menu opens on the press; nothing on the bus says when it shows
        s.key("Down")
        s.key("Return")
        gui.wait_for("the overlay shown from the menu", lambda: s.showing(label), 5)
        s.screenshot("pane-health-menu")
        print("pane health: ok")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
