"""ONVIF cameras whose video comes from an RTSP server that is not devsim's: devsim's ONVIF face
hands out the stream address of rtsp_test_source (gst-rtsp-server, a moving ball). One camera
plays over TCP in its pane with a picture that moves; set to "RTSP over UDP" in its edit dialog
it is stored so in camera.xml and plays again, moving. A second camera, stored with UDP, reads a
source that refuses UDP: it plays over TCP and its row says that UDP gave nothing.
"""
import os
import socket
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

YARD = "Yard RTSP"
SHED = "Shed RTSP"
FELL_BACK = "No video came over UDP"


def free_tcp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as t:
        t.bind(("127.0.0.1", 0))
        return t.getsockname()[1]


def start_source(s, *mode):
    p = subprocess.Popen([os.path.join(s.bin, "rtsp_test_source"), "h264", "none", "240",
                          *mode], stdout=subprocess.PIPE, text=True)
    s.procs.append(p)
    line = p.stdout.readline()
    if not line.startswith("ready "):
        raise gui.GuiError("the RTSP test source did not start: " + line)
    return f"rtsp://127.0.0.1:{int(line.split()[1])}/live"


def stored(s, name):
    found = [d for d in ET.parse(os.path.join(s.home, "camera.xml")).getroot().iter("Device")
             if d.findtext("Name") == name]
    assert len(found) == 1, f"camera.xml does not hold {name}"
    return found[0]


def open_edit(s, row):
    return s.open_window_by_double_click(row, "Edit device")


def checked(obj):
    return obj.getState().contains(gui.pyatspi.STATE_CHECKED)


def main():
    build = sys.argv[1]
    s = gui.Session(build, "onvif_independent")
    yard_id = "VONY" + gui.unique_device_id()[4:]
    shed_id = "VONS" + gui.unique_device_id()[4:]
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    try:
        both = start_source(s)
        tcp_only = start_source(s, "tcp-only")
        with open(fleet, "w") as f:
            f.write("<fleet>\n")
            for dev_id, name, uri in ((yard_id, YARD, both), (shed_id, SHED, tcp_only)):
                f.write(f'<device id="{dev_id}" name="{name}" kind="camera" user="admin" '
                        f'password="s3cret" p2p="0" onvifPort="{free_tcp_port()}" '
                        f'onvifStreamUri="{uri}"/>\n')
            f.write("</fleet>\n")
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        # The second camera as stored with UDP chosen.
        path = os.path.join(s.home, "camera.xml")
        tree = ET.parse(path)
        for d in tree.getroot().iter("Device"):
            assert d.findtext("Type") == "6", ET.tostring(d)
            if d.findtext("Name") == SHED:
                ET.SubElement(d, "RtspTransport").text = "udp"
        tree.write(path, encoding="utf-8", xml_declaration=True)
        s.start_client()
        main_window = s.window("Vantor Security Client")
        device_list = s.find("list", "Device list", root=main_window)

        def pane_playing(name):
            return ([p for p in s.panes() if gui.name_of(p) == name and
                     gui.description_of(p) == "320 × 240"] or [None])[0]

        def moving_picture(name, what):
            """The pane shows a picture, and a second look a moment later differs from the
            first (the ball moves; a frozen or blank pane does not)."""
            pane = gui.wait_for(f"{name} playing", lambda: pane_playing(name), 40)
            x, y, w, h = s.extents(pane)
            inner = (x + 4, y + 4, w - 8, h - 8)
            gui.wait_for(f"a picture in {name}'s pane", lambda: s.distinct_colours(inner) > 8,
                         20, 0.5)
            first = s.region_rgb(inner)

            def changed():
                now = s.region_rgb(inner)
                return sum(1 for i in range(0, min(len(now), len(first)), 3 * 5)
                           if now[i:i + 3] != first[i:i + 3]) > 200
            gui.wait_for(f"{name}'s picture to move", changed, 10, 0.5)
            shot = s.screenshot(what)
            print(f"{what}: {name} plays and moves in pane {s.panes().index(pane)}: {shot}")
            return pane

        moving_picture(YARD, "onvif-independent-tcp")

        # Stored with UDP, read from a source that refuses it: plays over TCP, and the row
        # says why the setting is not what carries the video.
        moving_picture(SHED, "onvif-independent-fell-back")
        shed_row = s.find("list item", f"{SHED}, Online", root=device_list)
        gui.wait_for("the row's note about UDP", lambda: FELL_BACK in (
            gui.description_of(s.find("list item", f"{SHED}, Online", root=device_list))
            or ""), 20)
        print("shed row:", gui.description_of(shed_row))
        edit = open_edit(s, shed_row)
        assert checked(s.find("check box", "RTSP over UDP", root=edit)), "UDP not read back"
        s.press(s.find("push button", "Cancel", root=edit))
        s.gone(edit, "the edit dialog to close")

        # The first camera set to UDP in its edit dialog: stored, reconnected, playing.
        assert stored(s, YARD).find("RtspTransport") is None, ET.tostring(stored(s, YARD))
        row = s.find("list item", f"{YARD}, Online", root=device_list)
        assert FELL_BACK not in (gui.description_of(row) or "")
        edit = open_edit(s, row)
        udp = s.find("check box", "RTSP over UDP", root=edit)
        assert udp.getState().contains(gui.pyatspi.STATE_ENABLED), "UDP switch disabled"
        assert not checked(udp)
        s.press(udp)
        gui.wait_for("the UDP switch on", lambda: checked(udp), 5)
        s.screenshot("onvif-independent-edit", "Edit device")
        s.press(s.find("push button", "OK", root=edit))
        s.gone(edit, "the edit dialog to close")
        gui.wait_for("camera.xml with UDP for the first camera",
                     lambda: stored(s, YARD).findtext("RtspTransport") == "udp", 10)
        s.find("list item", f"{YARD}, Online", root=device_list, timeout_s=30)
        moving_picture(YARD, "onvif-independent-udp")
        row = s.find("list item", f"{YARD}, Online", root=device_list)
        assert FELL_BACK not in (gui.description_of(row) or ""), gui.description_of(row)
        print("onvif_independent: all checks passed")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
