#!/usr/bin/env python3
"""Judges what the soak's client left on disk: its recordings, its alarm photos and its saved
files. Prints one "key: value ...: ok|MISSED" line each and exits 1 when a bound is missed.

Usage: check_files.py --fleet FLEET.xml --home HOME --saved DIR --fault-log FILE
                      [--killed FILE] [--fps N]
  --saved     copies of the home's files as they were written before the client first started
  --fault-log the soak's "down ID FROM_MS TO_MS" lines ("*" for every device: the full disk),
              "alarm ID AT_MS [FAULTS]" (FAULTS: those the device was still under, "-" none),
              "stop * AT_MS" (the client stopped by a signal), all on the wall clock, and
              "added<TAB>ID<TAB>NAME<TAB>USER<TAB>PASSWORD<TAB>TYPE" for a device it added
  --killed    one "FROM_MS TO_MS" line per client that was killed (kill -9): recordings open
              then are judged on their own line
"""
import argparse
import base64
import datetime
import hashlib
import hmac
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

# A recording holds at least its length less this much of frames; its length runs from the
# start second in its name to its last write, less the time its device had a fault pending.
SLACK_S = 2.0
# An alarm sent to a device that takes alarm photos has its photo within this many seconds.
PHOTO_WITHIN_S = 30
PHOTO_KINDS = {"camera", "camera-noptz", "alarm-camera"}
# Faults that end the device's session: an alarm sent while one is pending has no session to
# arrive on (the simulator, like a device, does not keep it for the next).
SESSION_CUTTING = {"drop", "offline", "reboot", "unreachable", "malformed"}
# An alarm the simulator sends short on purpose (a malformed fault armed for the device's next
# alarm): the client drops it, as it must.
GARBLED = {"shortalarm"}
NAME_TIME = re.compile(r"(\d{8})_(\d{6})\.avi$")
PHOTO_TIME = re.compile(r"_(\d{8})_(\d{6})_\d+\.jpg$")

missed = []


def judge(what, ok):
    if not ok:
        missed.append(what)
    return "ok" if ok else "MISSED"


def local_epoch(day, clock):
    return datetime.datetime.strptime(day + clock, "%Y%m%d%H%M%S").timestamp()


def video_frames(path):
    """Frames ffprobe decodes from the file's first video stream; None when it cannot."""
    r = subprocess.run(
        ["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=nb_read_frames", "-of", "csv=p=0", path],
        capture_output=True, text=True, timeout=120)
    text = r.stdout.strip().split("\n")[0].strip().rstrip(",")
    if r.returncode != 0 or not text.isdigit():
        return None
    return int(text)


def overlap(a0, a1, spans):
    return sum(max(0.0, min(a1, b1) - max(a0, b0)) for b0, b1 in spans)


def check_recordings(home, down, killed, fps):
    rows = {"normal": [0, 0, []], "killed": [0, 0, []]}  # files, good, worst lines
    for top, _, files in os.walk(os.path.join(home, "rec")):
        for name in sorted(files):
            if not name.endswith(".avi"):
                continue
            path = os.path.join(top, name)
            m = NAME_TIME.search(name)
            device = os.path.basename(top)
            end = os.path.getmtime(path)
            start = local_epoch(m.group(1), m.group(2)) if m else end
            spans = [s for d, s in down if d == "*" or device.startswith(d)]
            kill = next((k1 for k0, k1 in killed if k0 - 1 <= end <= k1 + 5), None)
            in_kill = kill is not None
            # A file open at a kill is repaired by the next start, which sets its time: nothing
            # was written to it after the kill.
            if in_kill:
                end = min(end, kill)
            length = max(0.0, end - start - overlap(start, end, spans))
            row = rows["killed" if in_kill else "normal"]
            row[0] += 1
            frames = video_frames(path)
            ok = frames is not None and frames > 0 and frames / fps >= length - SLACK_S
            if ok:
                row[1] += 1
            else:
                row[2].append(f"{path}: {frames} frames, {length:.1f} s long")
    for key, label in (("normal", "recordings"), ("killed", "recordings open at a kill -9")):
        files, good, bad = rows[key]
        if key == "killed" and files == 0:
            continue
        for line in bad[:10]:
            print(f"  short or unreadable: {line}")
        ok = good == files and (files > 0 or key == "killed")
        print(f"{label} readable with frames for their length - {SLACK_S:.0f} s (bound all, at "
              f"least one): {good} of {files}: {judge(label, ok)}")


def is_jpeg(path):
    with open(path, "rb") as f:
        data = f.read()
    return len(data) > 4 and data[:3] == b"\xff\xd8\xff" and data.rstrip(b"\0")[-2:] == b"\xff\xd9"


def check_photos(home, alarms, kinds, down, stops):
    photos = []  # (device, epoch, good)
    for top, _, files in os.walk(os.path.join(home, "alarmPhoto")):
        for name in files:
            path = os.path.join(top, name)
            m = PHOTO_TIME.search(name)
            at = local_epoch(m.group(1), m.group(2)) if m else os.path.getmtime(path)
            photos.append((os.path.basename(top), at, name.endswith(".jpg") and is_jpeg(path), path,
                           os.path.getsize(path), os.path.getmtime(path)))
    good = sum(1 for p in photos if p[2])
    for p in [p for p in photos if not p[2]][:5]:
        print(f"  not a JPEG picture: {p[3]} ({p[4]} bytes, written at "
              f"{datetime.datetime.fromtimestamp(p[5]).strftime('%H:%M:%S')})")
    print(f"alarm photos that are JPEG pictures (bound all, at least one): {good} of "
          f"{len(photos)}: {judge('alarm photos', good == len(photos) and good > 0)}")
    # Alarms the client could not answer are named and left out: sent short on purpose, sent
    # while the device's session was cut by an earlier fault, while the disk was full (photos are dropped then, and
    # the user told), or within the answer time before the client was stopped by a signal.
    full = [s for d, s in down if d == "*"]
    asked, left_out = [], {"sent short": 0, "session cut": 0, "disk full": 0,
                           "client stopped": 0}
    for d, t, under in alarms:
        if kinds.get(d) not in PHOTO_KINDS:
            continue
        at = t / 1000
        if set(under) & GARBLED:
            left_out["sent short"] += 1
        elif set(under) & SESSION_CUTTING:
            left_out["session cut"] += 1
        elif any(a <= at <= b for a, b in full):
            left_out["disk full"] += 1
        elif any(at <= s <= at + PHOTO_WITHIN_S for s in stops):
            left_out["client stopped"] += 1
        else:
            asked.append((d, at))
    unanswered = [(d, at) for d, at in asked
                  if not any(p[0] == d and at - 1 <= p[1] <= at + PHOTO_WITHIN_S for p in photos)]
    for d, at in unanswered[:10]:
        later = sorted(p[1] - at for p in photos if p[0] == d and p[1] > at - 1)
        print(f"  no photo within {PHOTO_WITHIN_S} s: {d} alarm at "
              f"{datetime.datetime.fromtimestamp(at).strftime('%H:%M:%S')}, next photo "
              f"{f'{later[0]:.0f} s later' if later else 'never'}")
    answered = len(asked) - len(unanswered)
    print(f"alarms sent to photo-taking devices with a photo within {PHOTO_WITHIN_S} s (bound "
          f"all, at least one): {answered} of {len(asked)} (left out: "
          f"{', '.join(f'{k} {v}' for k, v in left_out.items())}): "
          f"{judge('photo per alarm', answered == len(asked) and answered > 0)}")


def parse_devices(path):
    root = ET.parse(path).getroot()
    return {d.findtext("ID"): {c.tag: c.text or "" for c in d} for d in root.iter("Device")}


def check_saved(fleet, home, saved, added):
    # The device list holds the fleet's devices and the one the run added, each with what was
    # put in for it, byte for byte.
    problems = []
    try:
        now = parse_devices(os.path.join(home, "camera.xml"))
        want = parse_devices(os.path.join(saved, "camera.xml"))
        want.update(added)
        fleet_ids = {d.get("id") for d in ET.parse(fleet).getroot().iter("device")} | set(added)
        if set(now) != fleet_ids:
            problems.append(f"camera.xml devices differ from the fleet: missing "
                            f"{sorted(fleet_ids - set(now))[:5]}, extra {sorted(set(now) - fleet_ids)[:5]}")
        for dev_id, fields in want.items():
            for key, value in fields.items():
                if now.get(dev_id, {}).get(key) != value:
                    problems.append(f"camera.xml {dev_id} {key}: {now.get(dev_id, {}).get(key)!r}"
                                    f" instead of {value!r}")
    except (ET.ParseError, OSError) as e:
        problems.append(f"camera.xml: {e}")
    for name, items in (("sysconfig.xml", lambda r: {c.tag: c.text for c in r}),
                        ("user.xml", lambda r: [c.text for c in r])):
        try:
            now = items(ET.parse(os.path.join(home, name)).getroot())
            want = items(ET.parse(os.path.join(saved, name)).getroot())
            if isinstance(want, dict):
                for key, value in want.items():
                    if now.get(key) != value:
                        problems.append(f"{name} {key}: {now.get(key)!r} instead of {value!r}")
            elif len(now) != len(want) or not all(
                    same_account_item(n, w) for n, w in zip(now, want)):
                problems.append(f"{name}: {now} instead of {want}")
        except (ET.ParseError, OSError) as e:
            problems.append(f"{name}: {e}")
    for p in problems[:10]:
        print(f"  {p}")
    print(f"saved files as put in (device list against the fleet, settings and account against "
          f"what was written) (bound no difference): {len(problems)} differences: "
          f"{judge('saved files', not problems)}")


def scrypt_matches(stored, password):
    """Whether a "$s1$" account hash (salt and hash unpadded URL-safe base64) is of password."""
    tag, salt_chars, hash_chars = "$s1$", 11, 16
    if not stored.startswith(tag) or len(stored) != len(tag) + salt_chars + hash_chars:
        return False
    unb64 = lambda t: base64.urlsafe_b64decode(t + "=" * (-len(t) % 4))
    salt, want = unb64(stored[4:4 + salt_chars]), unb64(stored[4 + salt_chars:])
    got = hashlib.scrypt(password.encode(), salt=salt, n=1 << 15, r=8, p=1, dklen=len(want),
                         maxmem=64 << 20)
    return hmac.compare_digest(got, want)


def same_account_item(now, want):
    """An item of user.xml as written, or its password as the hash the client keeps instead."""
    return now == want or (now is not None and want is not None and not want.startswith("$s1$")
                           and scrypt_matches(now, want))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fleet", required=True)
    ap.add_argument("--home", required=True)
    ap.add_argument("--saved", required=True)
    ap.add_argument("--fault-log", required=True)
    ap.add_argument("--killed")
    ap.add_argument("--fps", type=float, default=10)
    a = ap.parse_args()
    down, alarms, stops, added = [], [], [], {}
    if os.path.exists(a.fault_log):
        for line in open(a.fault_log, encoding="utf-8"):
            t = line.rstrip("\n").split("\t")
            if len(t) == 6 and t[0] == "added":
                added[t[1]] = {"ID": t[1], "Name": t[2], "Username": t[3], "Pwd": t[4],
                               "Type": t[5]}
                continue
            f = line.split()
            if len(f) == 4 and f[0] == "down":
                down.append((f[1], (int(f[2]) / 1000, int(f[3]) / 1000)))
            elif len(f) in (3, 4) and f[0] == "alarm":
                under = f[3].split("+") if len(f) == 4 and f[3] != "-" else []
                alarms.append((f[1], int(f[2]), under))
            elif len(f) == 3 and f[0] == "stop":
                stops.append(int(f[2]) / 1000)
    killed = []
    if a.killed and os.path.exists(a.killed):
        killed = [tuple(int(x) / 1000 for x in line.split()) for line in open(a.killed)
                  if len(line.split()) == 2]
    kinds = {d.get("id"): d.get("kind") for d in ET.parse(a.fleet).getroot().iter("device")}
    check_recordings(a.home, down, killed, a.fps)
    check_photos(a.home, alarms, kinds, down, stops)
    check_saved(a.fleet, a.home, a.saved, added)
    print(f"devices added by the run and checked in the saved list: {len(added)}")
    print(f"file bounds missed: {', '.join(missed) if missed else 'none'}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
