#!/usr/bin/env python3
"""Prepares a client data folder for a device simulator fleet: the device list (camera.xml),
settings with live video started at launch (sysconfig.xml) and an administrator account whose
name and password are remembered (user.xml).

Usage: demo_home.py FLEET.xml HOME_DIR [--panes N] [--admin NAME:PASSWORD] [--keep] [--record]
                    [--video-mode M] [--listing DEVSIM_OUTPUT]
  --keep  leave files that already exist (a user's changes to a demo folder survive a rerun)
  --record  start local recording with every stream
  --video-mode  every device's stream choice: 0 main (default), 1 sub, 2 smallest, 4 Auto
  --listing  devsim's start-up output: the HTTP devices and ONVIF cameras get the ports it
             reports (devsim --any-http-port), also in a device list that --keep leaves
             otherwise as it is
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

KIND_CODES = {"camera": 0, "0": 0, "nas": 1, "1": 1, "wvr": 1, "switch": 2, "2": 2,
              "alarm-camera": 3, "3": 3, "doorbell": 4, "4": 4, "camera-noptz": 5, "5": 5}
# A text field of the device list holds at most this many bytes (the client cuts there too).
FIELD_BYTES = {"Name": 47, "IP": 127, "Username": 63, "Pwd": 63, "ID": 31}


def esc(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"))


def listed_ports(path):
    """{device ID: HTTP port} from devsim's lines "ID kind p2p=N http=HOST:PORT", and
    {device ID + "/onvif": port} from its lines "ID onvif=HOST:PORT rtsp=PORT"."""
    ports = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^(\S+) \S+ p2p=-?\d+ http=[0-9.]+:(\d+)", line)
            if m:
                ports[m.group(1)] = int(m.group(2))
            m = re.match(r"^(\S+) onvif=[0-9.]+:(\d+) rtsp=\d+", line)
            if m:
                ports[m.group(1) + "/onvif"] = int(m.group(2))
    return ports


def follow_ports(path, ports):
    """Sets the Port of the listed HTTP devices in an existing device list, nothing else."""
    if not ports or not os.path.exists(path):
        return
    with open(path, encoding="utf-8") as f:
        text = f.read()

    def fix(block):
        b = block.group(0)
        m = re.search(r"<ID>([^<]*)</ID>", b)
        port = re.search(r"<Port>(\d*)</Port>", b)
        if not m or not port or port.group(1) in ("", "0"):
            return b
        # An ONVIF camera (Type 6) follows its services' port.
        key = m.group(1) + "/onvif" if "<Type>6</Type>" in b else m.group(1)
        if key not in ports:
            return b
        return b[:port.start(1)] + str(ports[key]) + b[port.end(1):]

    changed = re.sub(r"<Device>.*?</Device>", fix, text, flags=re.S)
    if changed != text:
        write(path, changed, False)


def device_rows(fleet_path, video_mode, ports=None):
    root = ET.parse(fleet_path).getroot()
    for d in root.iter("device"):
        kind = KIND_CODES.get(d.get("kind", "camera"))
        if kind is None:
            raise SystemExit(f"demo_home: unknown kind {d.get('kind')!r} in {fleet_path}")
        p2p = d.get("p2p", "1") not in ("0", "false", "no")
        http_port = int(d.get("httpPort", "-1"))
        if ports and d.get("id") in ports and http_port > 0:
            http_port = ports[d.get("id")]
        host = d.get("host", "127.0.0.1")
        onvif_port = int(d.get("onvifPort", "-1"))
        if ports and d.get("id") + "/onvif" in ports and onvif_port >= 0:
            onvif_port = ports[d.get("id") + "/onvif"]
        if not p2p and http_port <= 0 and onvif_port > 0:
            # Reached over the open standards: an ONVIF camera (kind 6) at its services' port.
            yield {
                "Name": d.get("name", d.get("id")), "IP": host, "Port": str(onvif_port),
                "Username": d.get("user", "admin"), "Pwd": d.get("password", ""),
                "VideoMode": str(video_mode), "P2P": "0", "ID": d.get("id", ""), "Type": "6",
            }
            continue
        if not p2p and http_port <= 0:
            continue
        yield {
            "Name": d.get("name", d.get("id")),
            "IP": host if http_port > 0 else "",
            "Port": str(http_port if http_port > 0 else 0),
            "Username": d.get("user", "admin"),
            "Pwd": d.get("password", ""),
            "VideoMode": str(video_mode),
            "P2P": "1" if p2p else "0",
            "ID": d.get("id", ""),
            "Type": str(kind),
        }


def write(path, text, keep):
    # Like the client's own saves: private (the device list holds passwords), whatever the umask.
    if keep and os.path.exists(path):
        return
    tmp = path + ".tmp"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.fchmod(fd, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("fleet")
    ap.add_argument("home")
    ap.add_argument("--panes", type=int, default=9)
    ap.add_argument("--admin", default="admin:admin")
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--record", action="store_true", help="record every stream locally")
    ap.add_argument("--video-mode", type=int, choices=(0, 1, 2, 4), default=0)
    ap.add_argument("--listing")
    a = ap.parse_args()
    ports = listed_ports(a.listing) if a.listing else {}
    os.makedirs(a.home, mode=0o700, exist_ok=True)
    os.chmod(a.home, 0o700)

    lines = ['<?xml version="1.0"?>', "<Devices>"]
    for row in device_rows(a.fleet, a.video_mode, ports):
        lines.append("\t<Device>")
        for key in ("Name", "IP", "Port", "Username", "Pwd", "VideoMode", "P2P", "ID", "Type"):
            value = row[key]
            limit = FIELD_BYTES.get(key)
            if limit is not None:
                value = value.encode("utf-8")[:limit].decode("utf-8", "ignore")
            lines.append(f"\t\t<{key}>{esc(value)}</{key}>")
        lines.append("\t</Device>")
    lines.append("</Devices>")
    camera = os.path.join(a.home, "camera.xml")
    if a.keep:
        follow_ports(camera, ports)
    write(camera, "\n".join(lines) + "\n", a.keep)

    rec = os.path.join(a.home, "rec")
    pic = os.path.join(a.home, "pic")
    settings = [
        ("PicPath", pic), ("RecPath", rec), ("AlarmPath", os.path.join(a.home, "alarmPhoto")),
        ("VideoMode", "0"), ("OpenOSDWhenStartVideo", "0"), ("RecFileLen", "200"),
        ("RecTimeLen", "5"), ("RecReserveSpace", "200"), ("RecRover", "1"),
        ("InitSplitScreen", str(a.panes)), ("Language", "1"), ("AutoStartVideo", "1"),
        ("AutoStartRecord", "1" if a.record else "0"), ("Flag", "1"),
    ]
    body = "".join(f"\t<{k}>{esc(v)}</{k}>\n" for k, v in settings)
    write(os.path.join(a.home, "sysconfig.xml"),
          f'<?xml version="1.0"?>\n<SystemSet>\n{body}</SystemSet>\n', a.keep)

    name, _, password = a.admin.partition(":")
    items = ["guest", "guest", name, password, "1", "1", "1"]
    users = "<UserInfo>\n" + "".join(f"<item>{v}</item>\n" for v in items) + "</UserInfo>"
    write(os.path.join(a.home, "user.xml"), users, a.keep)
    return 0


if __name__ == "__main__":
    sys.exit(main())
