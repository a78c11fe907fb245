"""The control panel, driven as a user does through the accessibility bus, against simulated
devices that report what reached them: holding an arrow turns the camera until the release
(mouse and keyboard), a held arrow is stopped when the panel hides, Escape gives the keyboard
back to the pane, a first click on a pane only selects it, preset 3 is set and called, flip
is sent and shown, a recorder channel's brightness reaches the recorder for that channel, and
the stream choice restarts the video in the same pane at the other resolution and is in
camera.xml, still in force after the client restarts.
"""
import os
import subprocess
import sys
import time
import traceback
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

CAMERA = "Gui camera"
RECORDER = "Gui recorder"
MAIN_SIZE = "640 × 360"
SUB_SIZE = "320 × 180"
# Two clicks closer than this make a double click (the pane goes full screen instead).
CLICK_GAP_S = 0.8


def start_fleet(s, fleet_path):
    log = open(os.path.join(s.work, "devsim.log"), "w")
    env = dict(os.environ, VANTOR_BROADCAST_ADDR="127.255.255.255")
    p = subprocess.Popen([os.path.join(s.bin, "devsim"), "--fleet", fleet_path,
                          "--lan-search-port", str(s.search_port), "--control", s.control,
                          "--no-stdin"], stdout=subprocess.PIPE, stderr=log, env=env, text=True)
    s.procs.append(p)
    gui.wait_for("devsim ready", lambda: "ready" in (p.stdout.readline() or "x ready"), 30)
    if p.poll() is not None:
        raise gui.GuiError("devsim ended at start; see " + log.name)


def prepare_home(s, fleet_path):
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    subprocess.run([sys.executable, os.path.join(root, "scripts", "demo_home.py"), fleet_path,
                    s.home, "--panes", "4"], check=True)


def checked(obj):
    return obj.getState().contains(gui.pyatspi.STATE_CHECKED)


def ptz(s, device_id):
    answer = s.devsim(f"get {device_id} ptz")
    assert answer.startswith("ok"), answer
    return answer[2:].split()


def wait_ptz(s, device_id, entries, what):
    """Waits until the device's pan/tilt history ends with these entries."""
    try:
        return gui.wait_for(what, lambda: ptz(s, device_id)[-len(entries):] == entries, 15)
    except gui.GuiError as e:
        raise gui.GuiError(f"{e}; the device's pan/tilt history: {ptz(s, device_id)}")


def open_panel(s, pane, attempts=3):
    """Clicks the pane until the panel shows beside it: the first click on a pane selects it,
    a click on the selected pane opens the panel or, when it was open, closes it."""
    for attempt in range(attempts):
        s.click(pane)
        try:
            return gui.wait_for("the panel to show", lambda: (
                [p for p in s.find_all(None, "Control panel") if s.showing(p)] or
                [None])[0], 3)
        except gui.GuiError:
            if attempt == attempts - 1:
                raise
        time.sleep(CLICK_GAP_S)
    return None


def hold(s, obj):
    x, y = s.centre(obj)
    s.xdotool("mousemove", x, y)
    s.xdotool("mousedown", 1)


def live_starts(s, device_id):
    answer = s.devsim(f"get {device_id} livestream")
    return int(answer.rsplit("starts=", 1)[1]) if "starts=" in answer else 0


def camera_video_mode(s, device_id):
    root = ET.parse(os.path.join(s.home, "camera.xml")).getroot()
    for d in root.iter("Device"):
        if d.findtext("ID") == device_id:
            return d.findtext("VideoMode")
    return None


def main():
    build = sys.argv[1]
    s = gui.Session(build, "panel")
    camera_id = gui.unique_device_id()
    recorder_id = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{camera_id}" name="{CAMERA}" kind="camera" user="admin" '
                f'password="admin" width="640" height="360" fps="10" subWidth="320" '
                f'subHeight="180" subFps="10"/>\n'
                f'<device id="{recorder_id}" name="{RECORDER}" kind="wvr" user="admin" '
                f'password="admin" width="320" height="240" fps="5"/>\n</fleet>\n')
    try:
        s.start_display()
        start_fleet(s, fleet)
        prepare_home(s, fleet)
        s.start_client()

        cam_pane = gui.wait_for("the camera playing in the first pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA and
             gui.description_of(p) == MAIN_SIZE] or [None])[0], 40)
        index = s.panes().index(cam_pane) if cam_pane in s.panes() else 0
        panel = open_panel(s, cam_pane)
        s.screenshot("panel-camera")

        # Press and hold: the start at the press, the stop only at the release.
        up = s.find("push button", "Up", root=panel)
        hold(s, up)
        wait_ptz(s, camera_id, ["0:0"], "the camera to start moving up")
        time.sleep(0.5)  # held: nothing more may reach the camera meanwhile
        assert ptz(s, camera_id)[-1] == "0:0", ptz(s, camera_id)
        s.xdotool("mouseup", 1)
        wait_ptz(s, camera_id, ["0:0", "0:1"], "the stop at the release")

        # The keyboard steers while the key is held.
        s.xdotool("keydown", "Left")
        wait_ptz(s, camera_id, ["0:4"], "the left arrow key to start the camera")
        s.xdotool("keyup", "Left")
        wait_ptz(s, camera_id, ["0:4", "0:5"], "the stop at the key release")

        # Held while the panel goes away: the camera is stopped all the same.
        s.xdotool("keydown", "Right")
        wait_ptz(s, camera_id, ["0:6"], "the right arrow key to start the camera")
        s.key("Escape")
        wait_ptz(s, camera_id, ["0:6", "0:7"], "the stop when the panel hides")
        s.gone(panel, "the panel to hide on Escape")
        # The keyboard goes back to the pane the panel was for, not to the next control after
        # the panel in the window's chain.
        gui.wait_for("the camera's pane to have the keyboard after Escape",
                     lambda: gui._focused(cam_pane), 5)
        s.xdotool("keyup", "Right")
        time.sleep(0.3)
        assert ptz(s, camera_id)[-2:] == ["0:6", "0:7"], ptz(s, camera_id)

        # Preset 3: set, then called.
        time.sleep(CLICK_GAP_S)
        panel = open_panel(s, cam_pane)
        s.press(s.find("push button", "Presets", root=panel))
        s.press(s.find(None, "Preset 3", root=panel))
        s.screenshot("panel-presets")
        s.press(s.find("push button", "Set", root=panel))
        wait_ptz(s, camera_id, ["0:34"], "preset 3 to be set")
        s.press(s.find("push button", "Presets", root=panel))
        s.press(s.find(None, "Preset 3", root=panel))
        s.press(s.find("push button", "Go to", root=panel))
        wait_ptz(s, camera_id, ["0:34", "0:35"], "preset 3 to be called")

        # Flip: sent, and shown pressed; still shown after the panel reads the camera again.
        flip = s.find(None, "Flip", root=panel)
        assert not checked(flip)
        s.press(flip)
        gui.wait_for("the camera to be flipped",
                     lambda: s.devsim(f"get {camera_id} flip") == "ok 2", 10)
        gui.wait_for("flip shown pressed", lambda: checked(flip), 5)
        s.key("Escape")
        s.gone(panel, "the panel to hide")
        time.sleep(CLICK_GAP_S)
        panel = open_panel(s, cam_pane)
        flip = s.find(None, "Flip", root=panel)
        assert checked(flip), "flip not shown pressed when the panel opens again"
        assert not checked(s.find(None, "Mirror", root=panel))
        s.screenshot("panel-flipped")

        # Fill light: a delay beyond its range is brought back at once; Apply writes it.
        s.press(s.find("push button", "Fill light", root=panel))
        minutes = s.find("text", "Automatic mode delay (minutes)", root=panel)
        s.set_text(minutes, "45")
        gui.wait_for("the minutes clamped to 30", lambda: s.text(minutes) == "30", 5)
        s.press(s.find(None, "Low", root=panel))
        s.screenshot("panel-fill-light")
        s.press(s.find("push button", "Apply", root=panel))
        gui.wait_for("the fill light written", lambda: (
            s.devsim(f"get {camera_id} light_auto_time"),
            s.devsim(f"get {camera_id} pir_intensity")) == ("ok 30", "ok 4"), 10)
        s.key("Escape")
        s.key("Escape")
        s.gone(panel, "the panel to hide")

        # A recorder channel: brightness goes to the recorder, for that channel.
        rec_pane = gui.wait_for("a recorder channel playing", lambda: (
            [p for p in s.panes() if gui.name_of(p) == RECORDER and gui.description_of(p)] or
            [None])[0], 40)
        # A click on a pane that is not the selected one only selects it.
        time.sleep(CLICK_GAP_S)
        s.click(rec_pane)
        assert not gui.wait_until(lambda: [p for p in s.find_all(None, "Control panel")
                                           if s.showing(p)], 1.5), \
            "the first click on a pane opened the control panel"
        time.sleep(CLICK_GAP_S)
        panel = open_panel(s, rec_pane)
        # A recorder has no fill light or Wi-Fi modules: the panel does not offer them.
        for name in ("Fill light", "Light", "Socket", "Lock"):
            assert not [b for b in s.find_all(None, name, root=panel) if s.showing(b)], name
        s.press(s.find("push button", "Picture", root=panel))
        slider = s.find("slider", "Brightness", root=panel)
        slider.queryValue().currentValue = 200
        s.screenshot("panel-recorder-picture")
        channels = gui.wait_for("the recorder to get the brightness", lambda: [
            c for c in range(4)
            if s.devsim(f"get {recorder_id} camera_control[{c}][1]") == "ok 200"], 10)
        print("recorder brightness reached channel", channels)
        assert len(channels) == 1, channels
        s.key("Escape")
        s.key("Escape")
        s.gone(panel, "the panel to hide")

        # Stream choice: the same pane plays the sub-stream; the list keeps it.
        time.sleep(CLICK_GAP_S)
        panel = open_panel(s, cam_pane)
        s.press(s.find("push button", "Stream", root=panel))
        s.press(s.find(None, "Standard", root=panel))
        gui.wait_for("the sub-stream in the same pane",
                     lambda: gui.description_of(s.panes()[index]) == SUB_SIZE, 40)
        assert gui.name_of(s.panes()[index]) == CAMERA
        gui.wait_for("the choice in camera.xml",
                     lambda: camera_video_mode(s, camera_id) == "1", 10)
        s.screenshot("panel-sub-stream")

        # The next run of the client asks for the sub-stream from the start. (The restarted
        # client is checked at the device: a second application on the same accessibility
        # bus is not always listed to this test's process.)
        live = s.devsim(f"get {camera_id} livestream")
        assert live.startswith("ok substream=1 "), live
        before = live_starts(s, camera_id)
        s.client.terminate()
        s.client.wait(timeout=30)
        assert camera_video_mode(s, camera_id) == "1"
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", VANTOR_BROADCAST_ADDR="127.255.255.255",
                   VANTOR_LAN_SEARCH_PORT=str(s.search_port), XDG_RUNTIME_DIR=s.work)
        log = open(os.path.join(s.work, "client2.log"), "w")
        s.client = subprocess.Popen([os.path.join(s.bin, "vantor"), "--home", s.home,
                                     "--auto-login"], env=env, stdout=log, stderr=log)
        s.procs.append(s.client)
        gui.wait_for("the restarted client to ask for the stream",
                     lambda: live_starts(s, camera_id) > before, 40)
        live_after = s.devsim(f"get {camera_id} livestream")
        assert live_after.startswith("ok substream=1 "), live_after
        s.screenshot("panel-restarted")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        traceback.print_exc()  # first: the log below can push it out of a shortened output
        print("client log:", os.path.join(s.work, "client.log"))
        with open(os.path.join(s.work, "client.log"), errors="replace") as f:
            print(f.read()[-3000:])
        try:
            s.screenshot("panel-failure")
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
