"""An ONVIF camera, as a user adds and watches one, against devsim's ONVIF face: WS-Discovery on
loopback lists it in device management's search ("ONVIF", the name its scopes give, its
services' port); a double-click opens the add dialog with the ONVIF switch on; it comes online
and is in camera.xml as Type 6; dropped on a pane it plays (RTSP), and the panel's snapshot
and local recording take its picture; holding the panel's Up arrow
reaches the camera as ContinuousMove and the release as Stop, and the panel offers none of the
native protocol's toggles, its picture popup brightness and contrast (reaching the imaging
service); preset 2 is set and called (GotoPreset reaches the camera); a
motion event becomes the pane's alarm mark, the row's badge and an alarm photo from the
snapshot address; on Auto the grid pane starts on the smallest profile, and maximised it plays
the largest.
"""
import glob
import os
import re
import socket
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Gate ONVIF"
CLICK_GAP_S = 0.8


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as t:
        t.bind(("127.0.0.1", 0))
        return t.getsockname()[1]


def start_fleet(s, fleet_path, discovery_port):
    log = open(os.path.join(s.work, "devsim.log"), "w")
    env = dict(os.environ, VANTOR_BROADCAST_ADDR="127.255.255.255")
    p = subprocess.Popen([os.path.join(s.bin, "devsim"), "--fleet", fleet_path,
                          "--lan-search-port", str(s.search_port), "--control", s.control,
                          "--onvif-discovery-port", str(discovery_port), "--no-stdin"],
                         stdout=subprocess.PIPE, stderr=log, env=env, text=True)
    s.procs.append(p)
    gui.wait_for("devsim ready", lambda: "ready" in (p.stdout.readline() or "x ready"), 30)
    if p.poll() is not None:
        raise gui.GuiError("devsim ended at start; see " + log.name)


def onvif_ptz(s, device_id):
    answer = s.devsim(f"onvif-ptz {device_id}")
    assert answer.startswith("ok"), answer
    return dict(kv.split("=") for kv in answer[2:].split())


def checked(obj):
    return obj.getState().contains(gui.pyatspi.STATE_CHECKED)


def open_panel(s, pane, attempts=3):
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


def main():
    build = sys.argv[1]
    s = gui.Session(build, "onvif")
    device_id = "VONV" + gui.unique_device_id()[4:]
    onvif_port = free_tcp_port()
    discovery_port = gui.free_udp_port()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{device_id}" name="{NAME}" kind="camera" user="admin" '
                f'password="s3cret" p2p="0" onvifPort="{onvif_port}" width="640" height="360" '
                f'fps="10" subWidth="320" subHeight="180" subFps="10"/>\n</fleet>\n')
    try:
        s.start_display()
        start_fleet(s, fleet, discovery_port)
        s.prepare_home(panes=4)
        # Discovery goes to devsim's responder on loopback only.
        os.environ["VANTOR_ONVIF_DISCOVERY_ADDR"] = f"127.0.0.1:{discovery_port}"
        s.start_client()

        s.press(s.find("push button", "Devices"))
        manage = s.window("Devices")
        s.press(s.find("push button", "Search", root=manage))
        table = [t for t in s.find_all(name="Found on the network", root=manage)
                 if gui.role_of(t) != "label"][0]

        def cells():
            return s.find_all("table cell", root=table)

        def rows():
            names = [gui.name_of(c) for c in cells()]
            return [names[i:i + 6] for i in range(0, len(names) - 5, 6)]

        # devsim's camera answers the LAN search as well: the ONVIF answer is a row of its own.
        def onvif_row():
            return ([i for i, r in enumerate(rows()) if r[0] == NAME and r[4] == "ONVIF"] or
                    [None])[0]
        index = gui.wait_for("the ONVIF camera in the found list",
                             lambda: onvif_row() is not None and [onvif_row()], 20)[0]
        row = rows()[index]
        print("found:", rows())
        assert row[1] == "127.0.0.1" and row[2] == str(onvif_port) and row[3] == "", row
        s.screenshot("onvif-found", "Devices")
        cell = cells()[index * 6]
        add = s.open_window_by_double_click(cell, "Add device")
        assert s.text(s.find("text", "Name", root=add)) == NAME
        assert checked(s.find("check box", "ONVIF camera (reached by address)", root=add))
        assert not checked(s.find("check box", "P2P", root=add))
        s.set_text(s.find("password text", "Password", root=add), "s3cret")
        s.screenshot("onvif-add", "Add device")
        s.press(s.find("push button", "OK", root=add))
        s.gone(add, "the add dialog to close")
        tree = s.find("list", "My devices", root=manage)
        s.find("list item", NAME + ", Online", root=tree, timeout_s=30)
        stored = [d for d in ET.parse(os.path.join(s.home, "camera.xml")).getroot().iter("Device")
                  if d.findtext("Name") == NAME]
        assert len(stored) == 1, "camera.xml does not hold the ONVIF camera"
        d = stored[0]
        assert (d.findtext("Type"), d.findtext("Port"), d.findtext("P2P"), d.findtext("Pwd")) \
            == ("6", str(onvif_port), "0", "s3cret"), ET.tostring(d)
        onvif_id = d.findtext("ID")
        s.press(s.find("push button", "Close", root=manage))
        s.gone(manage, "the device management dialog to close")

        # Dropped on the first pane: the RTSP stream plays.
        layout_list = s.find("list", "Device list", root=s.window("Vantor Security Client"))
        device_row = gui.wait_for("the device row", lambda: layout_list.childCount > 0 and
                                  layout_list.getChildAtIndex(0))
        first = s.panes()[0]
        x, y, w, h = s.extents(first)
        s.drag(device_row, (x + w // 2, y + h // 2))
        gui.wait_for("video in the first pane",
                     lambda: s.distinct_colours((x + 4, y + 4, w - 8, h - 8)) > 40, 40, 1.0)
        size = gui.wait_for("the pane to tell the picture size", lambda: re.match(
            r"^\d+ × \d+$", gui.description_of(s.panes()[0]) or "") and
            gui.description_of(s.panes()[0]), 20)
        print("playing:", gui.name_of(s.panes()[0]), size)
        # Auto: the smallest profile in a grid pane.
        assert size == "320 × 180", size
        s.screenshot("onvif-live")

        # Hold Up: ContinuousMove at the press, Stop at the release, nothing between.
        before = onvif_ptz(s, device_id)
        panel = open_panel(s, s.panes()[0])
        up = s.find("push button", "Up", root=panel)
        ux, uy = s.centre(up)
        s.xdotool("mousemove", ux, uy)
        s.xdotool("mousedown", 1)
        gui.wait_for("the camera to move", lambda: onvif_ptz(s, device_id)["moving"] == "1", 15)
        moving = onvif_ptz(s, device_id)
        assert float(moving["tilt"]) > 0, moving
        assert int(moving["moves"]) == int(before["moves"]) + 1, moving
        time.sleep(0.5)  # held: nothing more reaches the camera
        assert onvif_ptz(s, device_id)["stops"] == before["stops"]
        s.xdotool("mouseup", 1)
        gui.wait_for("the stop at the release", lambda: onvif_ptz(s, device_id)["moving"] == "0",
                     15)
        after = onvif_ptz(s, device_id)
        assert int(after["stops"]) == int(before["stops"]) + 1, after
        assert int(after["moves"]) == int(before["moves"]) + 1, after
        s.screenshot("onvif-panel")
        # Only what the camera offers: none of the native protocol's toggles.
        for name in ("Flip", "Mirror", "Infrared", "Talk", "Fill light", "Default picture"):
            assert not [b for b in s.find_all(None, name, root=panel) if s.showing(b)], name

        # A snapshot of the picture and a local recording, through the same player.
        def files(folder, ending):
            return sorted(glob.glob(os.path.join(s.home, folder, "**", onvif_id, "*" + ending),
                                    recursive=True))
        s.press(s.find("push button", "Snapshot", root=panel))
        snap = gui.wait_for("the snapshot file", lambda: files("pic", ".bmp") or None, 20)[0]
        assert os.path.getsize(snap) > 320 * 180, snap
        record = gui.wait_for("the Record button", lambda: [
            o for o in s.find_all(None, "Record", root=panel)
            if gui.role_of(o) in ("push button", "toggle button", "check box")][0:1], 10)[0]
        s.press(record)
        s.find("label", NAME + "  \u25cf REC", root=s.panes()[0], timeout_s=10)
        recording = gui.wait_for("the recording file", lambda: files("rec", ".avi") or None, 20)[0]
        gui.wait_for("the recording to grow", lambda: os.path.getsize(recording) > 20000, 20)
        s.press(record)
        print("snapshot:", snap, "recording:", recording, os.path.getsize(recording))

        # The picture popup: brightness and contrast only, the slider reaching the camera's
        # imaging service in the range its GetOptions gives (0-255 there: 204 stays 204, where
        # a client assuming 0-100 would send 80).
        s.press(s.find("push button", "Picture", root=panel))
        slider = s.find("slider", "Brightness", root=panel)
        assert not [x for x in s.find_all("slider", "Saturation", root=panel) if s.showing(x)]

        def camera_brightness():
            r = subprocess.run([os.path.join(s.bin, "vantor-cli"), "onvif", "--host",
                                "127.0.0.1", "--port", str(onvif_port), "imaging"],
                               env=dict(os.environ, VANTOR_PASSWORD="s3cret"),
                               capture_output=True, text=True, timeout=20)
            m = re.search(r"brightness[=: ]+([0-9.]+)", r.stdout)
            return float(m.group(1)) if m else None
        slider.queryValue().currentValue = 204
        gui.wait_for("the camera's brightness at 204",
                     lambda: abs((camera_brightness() or 0) - 204) < 0.6, 15)
        s.screenshot("onvif-picture")
        s.key("Escape")
        panel = gui.wait_for("the panel still open", lambda: (
            [p for p in s.find_all(None, "Control panel") if s.showing(p)] or [None])[0], 5)

        # Preset 2 set, then called: the camera is sent to the preset it stored.
        s.press(s.find("push button", "Presets", root=panel))
        s.press(s.find(None, "Preset 2", root=panel))
        s.press(s.find("push button", "Set", root=panel))

        def camera_presets():
            r = subprocess.run([os.path.join(s.bin, "vantor-cli"), "onvif", "--host",
                                "127.0.0.1", "--port", str(onvif_port), "ptz", "presets"],
                               env=dict(os.environ, VANTOR_PASSWORD="s3cret"),
                               capture_output=True, text=True, timeout=20)
            return r.stdout
        gui.wait_for("the camera to store preset 2", lambda: "Preset 2" in camera_presets(), 15)
        s.press(s.find("push button", "Presets", root=panel))
        s.press(s.find(None, "Preset 2", root=panel))
        s.press(s.find("push button", "Go to", root=panel))
        gui.wait_for("the camera sent to preset 2", lambda: int(
            onvif_ptz(s, device_id)["presets"]) == int(before["presets"]) + 1, 15)
        s.key("Escape")
        s.key("Escape")
        s.gone(panel, "the panel to hide")

        # Motion: the pane's mark, the row's badge and the photo from the snapshot address.
        time.sleep(2)  # the event subscription is made once the camera is online
        gui.wait_for("devsim to hand the motion to a subscription", lambda: re.search(
            r"ok.*[1-9]", s.devsim(f"alarm {device_id} motion")), 20, 1.0)
        main = s.window("Vantor Security Client")
        device_list = s.find("list", "Device list", root=main)
        badge = gui.wait_for("the row's badge", lambda: [
            r for r in s.find_all("list item", root=device_list)
            if "1 new alarms" in gui.name_of(r) or "new alarms" in gui.name_of(r)], 15)
        print("row:", gui.name_of(badge[0]))
        try:
            mark = s.find("label", contains="Motion ", timeout_s=15)
        except gui.GuiError:
            print("labels:", [gui.name_of(x) for x in s.find_all("label")])
            raise
        print("mark:", gui.name_of(mark))
        photos = gui.wait_for("the alarm photo", lambda: glob.glob(os.path.join(
            s.home, "alarmPhoto", "**", onvif_id, "0033_*"), recursive=True), 15)
        with open(photos[0], "rb") as f:
            assert f.read(2) == b"\xff\xd8", photos[0]
        print("photo:", photos[0])
        s.screenshot("onvif-alarm", "Vantor Security Client")

        # Auto again: maximised, the pane plays the largest profile.
        time.sleep(CLICK_GAP_S)
        pane = s.panes()[0]
        s.click(pane, double=True)
        gui.wait_for("the main profile maximised",
                     lambda: gui.description_of(pane) == "640 × 360", 20)
        x, y, w, h = s.extents(pane)
        assert s.distinct_colours((x + 4, y + 4, w - 8, h - 8)) > 40, "no picture maximised"
        s.screenshot("onvif-maximised")
        print("onvif: all checks passed")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
