"""A clip of a device recording, marked and exported as a user does it: the playback dialog
plays the recording, Mark in takes the time played while the device holds the transfer a
quarter of the way in, Mark out the time at the end, and Export clip queues it in the download
program's window, which downloads, cuts and writes an MP4 with its manifest into the record
folder: the MP4 lasts out - in (the clip starts at the key frame before the in point, the
simulator's pictures have one every 2 s), has its index first, and the manifest's SHA-256 is
the file's.
"""
import glob
import hashlib
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Clip camera"
FRAMES = 400  # 40 s at 10 fps
GOP_S = 2.0
MARKS = re.compile(r"^In (\d\d):(\d\d):(\d\d), out (\d\d):(\d\d):(\d\d)$")


def seconds(h, m, s):
    return int(h) * 3600 + int(m) * 60 + int(s)


def top_boxes(path):
    boxes, at = [], 0
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        while at + 8 <= size and len(boxes) < 32:
            f.seek(at)
            head = f.read(16)
            n = int.from_bytes(head[0:4], "big")
            boxes.append(head[4:8].decode("latin-1"))
            if n == 1:
                n = int.from_bytes(head[8:16], "big")
            if n < 8:
                break
            at += n
    return boxes


def main():
    build = sys.argv[1]
    s = gui.Session(build, "playback_clip")
    device_id = gui.unique_device_id()
    try:
        s.start_display()
        s.start_devsim(f"id={device_id},name={NAME},kind=camera,user=admin,password=admin,"
                       "width=320,height=240,fps=10,httpPort=-1,recordings=0")
        answer = s.devsim(f"recording {device_id} clipme.h264 {FRAMES}")
        assert answer.startswith("ok "), answer
        size = int(answer.split()[1])
        fleet = os.path.join(s.work, "fleet.xml")
        with open(fleet, "w") as f:
            f.write(f'<fleet><device id="{device_id}" name="{NAME}" kind="camera" '
                    'user="admin" password="admin"/></fleet>\n')
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        main_window = s.window("Vantor Security Client")
        s.find("list item", f"{NAME}, Online",
               root=s.find("list", "Device list", root=main_window), timeout_s=30)

        s.press(s.find("push button", "Alarms", root=main_window))
        view = s.window("Alarms")
        s.click(s.find("list item", contains=NAME, root=s.find("list", root=view)))
        s.press(s.find("check box", "Recordings", root=view))
        s.press(s.find("check box", "Week", root=view))
        s.press(s.find("push button", "Search", root=view))
        s.find("table cell", "Recording on the device", root=view, timeout_s=20)
        dialog = s.open_by_double_click(
            lambda: s.find("table cell", "Recording on the device", root=view),
            lambda: s.find("dialog", contains="Playback video: ", timeout_s=5))
        problems = gui.accessibility_problems(dialog)
        assert not problems, problems
        title = gui.name_of(dialog).split(": ", 1)[1]

        # Export before any marks says what to do, and queues nothing.
        s.press(s.find("push button", "Export clip", root=dialog))
        note = s.find("label", contains="Mark the in and the out point first", timeout_s=10)
        s.key("Return")
        s.gone(note, "the note to close")

        # The device holds the transfer a quarter of the way in: the time played stops there.
        assert s.devsim(f"hold {device_id} {size // 4}").startswith("ok")
        s.press(s.find("push button", "Play", root=dialog))
        position = s.find("label", contains=":", root=dialog)

        def steady_position():
            texts = [gui.name_of(l) for l in s.find_all("label", root=dialog) if s.showing(l)]
            times = [t for t in texts if re.match(r"^\d\d:\d\d:\d\d$", t)]
            return times[0] if times and times[0] >= "00:00:06" else None
        gui.wait_for("the position at the hold", steady_position, 30)
        s.press(s.find("push button", "Mark in", root=dialog))
        marks = s.find("label", contains="In ", root=dialog)
        gui.wait_for("the in mark", lambda: "out --:--:--" in gui.name_of(marks), 5)

        # Released, the rest arrives: the out mark is the time played at the end.
        assert s.devsim(f"stall {device_id} 4 0").startswith("ok")
        gui.wait_for("the end of the recording",
                     lambda: (steady_position() or "") >= "00:00:36", 40)
        s.press(s.find("push button", "Mark out", root=dialog))
        m = gui.wait_for("both marks", lambda: MARKS.match(gui.name_of(marks)), 5)
        mark_in, mark_out = seconds(*m.groups()[0:3]), seconds(*m.groups()[3:6])
        print("marks:", gui.name_of(marks))
        assert 6 <= mark_in < mark_out <= 40, (mark_in, mark_out)
        s.screenshot("clip-marked", title)

        s.press(s.find("push button", "Export clip", root=dialog))
        mp4s = lambda: glob.glob(os.path.join(s.home, "**", "*.mp4"), recursive=True)  # noqa
        clip = gui.wait_for("the clip in the record folder", lambda: (mp4s() or [None])[0], 60)
        manifest_path = clip[:-4] + ".json"
        gui.wait_for("its manifest", lambda: os.path.exists(manifest_path), 10)

        # The download program's window lists it, done.
        def find_pellion():
            desktop = gui.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and gui.name_of(app) == "pellion":
                    return app
            return None
        client_app = s._app
        s._app = gui.wait_for("the download program on the accessibility bus", find_pellion, 30)
        s.window("Downloads")
        bar = s.find("progress bar", contains="clipme.h264")
        gui.wait_for("the row done", lambda: os.path.basename(clip) in bar.description, 20)
        s.screenshot("clip-downloads", "Downloads")
        s._app = client_app

        with open(manifest_path) as f:
            manifest = json.load(f)
        with open(clip, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        assert manifest["sha256"] == digest, (manifest, digest)
        assert manifest["device"] == device_id and manifest["name"] == "clipme.h264", manifest
        duration = float(subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
             clip], capture_output=True, text=True, check=True).stdout)
        print("clip:", os.path.basename(clip), "duration", duration, "marks", mark_in, mark_out)
        assert mark_out - mark_in - 0.2 <= duration <= mark_out - mark_in + GOP_S + 0.2, duration
        boxes = top_boxes(clip)
        assert boxes.index("moov") < boxes.index("mdat"), boxes
        assert not glob.glob(os.path.join(s.home, "**", ".clip-*"), recursive=True)
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
