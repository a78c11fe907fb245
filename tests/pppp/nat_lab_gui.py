"""NAT lab, client side: the desktop client, started as a user would with a data folder that
lists one P2P camera and starts live video, shows that camera's live picture although the
camera sits behind another symmetric NAT (so the only path is the TURN relay).

Runs inside the lab's client host namespace under its own D-Bus session (nat_lab.sh starts it
with dbus-run-session); brokers, credentials and ICE addresses come from the environment the
lab sets. Usage: nat_lab_gui.py BUILD_DIR DEVICE_ID DEVICE_NAME
Prints PASS, or exits 77 when a tool of the GUI harness is missing.
"""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "gui"))

try:
    import vantor_gui as gui  # noqa: E402  (needs python3-pyatspi)
except ImportError as e:
    print(f"SKIP: {e} (bash scripts/deps.sh installs python3-pyatspi)")
    sys.exit(77)

import pyatspi  # noqa: E402

CONNECT_S = 60  # broker offer, ICE checks through both NATs, TURN allocation, first key frame


def pane_named(s, name):
    return next((p for p in panes(s) if gui.name_of(p) == name), None)


def panes(s):
    grid = s.window("Vantor Security Client").getChildAtIndex(0).getChildAtIndex(0)
    return [grid.getChildAtIndex(i) for i in range(grid.childCount)]


def live(pane):
    return pane.getState().contains(pyatspi.STATE_ANIMATED)


def luma_stats(rgb):
    """Mean and variance of the luma of every 5th pixel of raw RGB bytes."""
    values = [(2 * rgb[i] + 5 * rgb[i + 1] + rgb[i + 2]) / 8 for i in range(0, len(rgb) - 2, 15)]
    mean = sum(values) / len(values)
    return mean, sum((v - mean) ** 2 for v in values) / len(values)


def main():
    build, device_id, name = sys.argv[1:4]
    gui.require_tools("Xvfb", "xdotool", "xwd", "ffmpeg", "xwininfo")
    s = gui.Session(build, "natlab")
    try:
        s.start_display()
        os.makedirs(s.home, exist_ok=True)
        fleet = os.path.join(s.work, "fleet.xml")
        with open(fleet, "w") as f:
            f.write(f'<fleet><device id="{device_id}" name="{name}" kind="camera" user="admin" '
                    'password="admin" p2p="1" httpPort="-1"/></fleet>\n')
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "demo_home.py"), fleet,
                        s.home, "--panes", "4"], check=True)
        started = time.monotonic()
        s.start_client()

        # The pane takes the camera's name once the camera is bound to it, and reports the
        # "animated" state only while pictures arrive (not while it waits or shows no signal).
        pane = gui.wait_for(f"a pane named {name!r}", lambda: pane_named(s, name), CONNECT_S)
        gui.wait_for("live pictures in the camera's pane", lambda: live(pane), CONNECT_S, 0.5)
        print(f"live after {time.monotonic() - started:.1f} s")
        description = pane.description or ""
        assert "No signal" not in description, description
        idle = [gui.name_of(p) for p in panes(s) if gui.name_of(p) != name and live(p)]
        assert not idle, f"panes without a camera report live video: {idle}"

        x, y, w, h = s.extents(pane)
        region = (x + 4, y + 4, w - 8, h - 8)
        first = s.region_rgb(region)
        mean, variance = luma_stats(first)
        print(f"pane {w}x{h}: luma mean {mean:.0f}, variance {variance:.0f}, "
              f"{s.distinct_colours(region)} colours")
        # A cleared or "no signal" pane is one flat colour (variance near 0); the simulator's
        # test picture has bars, a moving square and text.
        assert variance > 200, f"the pane looks uniform (luma variance {variance:.0f})"
        shot = s.screenshot("natlab-symmetric-relayed")
        print("screenshot:", shot)
        # Still moving: the picture changes and the pane stays live.
        gui.wait_for("the picture to change", lambda: s.region_rgb(region) != first, 10, 0.5)
        assert live(pane), "the pane left the live state"

        with open(os.path.join(s.work, "client.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        path = re.findall(rf"pppp: connected to {re.escape(device_id)} .*, (relayed|direct)",
                          log, re.IGNORECASE)
        print("transport:", path)
        assert path and path[-1] == "relayed", \
            "the client's transport did not report a relayed path:\n" + log[-3000:]
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        try:
            with open(os.path.join(s.work, "client.log"), encoding="utf-8",
                      errors="replace") as f:
                print(f.read()[-4000:])
            s.screenshot("natlab-symmetric-failed")
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
