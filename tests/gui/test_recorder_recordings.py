"""A recorder's recordings in the message view, driven as a user would through the
accessibility bus against a simulated recorder: a channel's recording is listed, opens in the
playback dialog, plays (the picture of that channel) to its end, and downloads through the
download program into an AVI with every frame; the same for a recording on the recorder's
second disk partition.
"""
import os
import subprocess
import sys
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Playback recorder"
FILE = "/hd0/ch1/clip.rec"
FRAMES = 40  # eight seconds at the recorder's 5 frames per second
# On the recorder's second disk partition, channel 2.
FILE2 = "/hd1/ch2/other.rec"
FRAMES2 = 25


def files(root, suffix):
    out = []
    for folder, _, names in os.walk(root):
        out += [os.path.join(folder, n) for n in names if n.endswith(suffix)]
    return out


def video_frames(path):
    r = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                        "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path],
                       capture_output=True, text=True)
    return int(r.stdout.strip() or "-1")


def top_window_at(s, x, y):
    """The topmost viewable top-level X window holding the screen point, with its geometry:
    without a window manager the root picture does not show dialogs, their own windows do."""
    tree = subprocess.run(["xwininfo", "-root", "-children", "-display", s.display],
                          capture_output=True, text=True, check=True).stdout
    for line in tree.splitlines():
        parts = line.split()
        if not parts or not parts[0].startswith("0x"):
            continue
        info = subprocess.run(["xwininfo", "-id", parts[0], "-display", s.display],
                              capture_output=True, text=True).stdout
        if "IsViewable" not in info:
            continue
        g = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            for row in info.splitlines():
                if row.strip().startswith(key + ":"):
                    g[key] = int(row.split(":")[1])
        wx, wy = g["Absolute upper-left X"], g["Absolute upper-left Y"]
        if wx <= x < wx + g["Width"] and wy <= y < wy + g["Height"]:
            return parts[0], (wx, wy, g["Width"], g["Height"])
    raise gui.GuiError(f"no window at {x},{y}")


def window_shot(s, window, name, crop=None):
    """build/gui-shots/NAME.png of one X window; the raw RGB of crop (x, y, w, h inside it)."""
    xwd = os.path.join(s.work, name + ".xwd")
    subprocess.run(["xwd", "-id", window, "-silent", "-display", s.display, "-out", xwd],
                   check=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", xwd,
                    os.path.join(s.shots, name + ".png")], check=True)
    if crop is None:
        return b""
    cx, cy, cw, ch = crop
    return subprocess.run(["ffmpeg", "-loglevel", "error", "-i", xwd, "-vf",
                           f"crop={cw}:{ch}:{cx}:{cy}", "-f", "rawvideo", "-pix_fmt", "rgb24",
                           "-"], check=True, capture_output=True).stdout


def play_to_end(s, view, name, shot):
    """Opens the recording's row in the playback dialog, plays it and waits for its end: the
    dialog names the recording, shows the channel's picture and ends by itself."""
    # A double-click that lands while the view is still refilling is lost: try it again.
    video = s.open_by_double_click(lambda: s.find("table cell", name, root=view),
                                   lambda: s.find(None, "Playback video", timeout_s=8))
    dialog = video.parent
    s.find("label", name, root=dialog, timeout_s=5)
    s.press(s.find("push button", "Play", root=dialog))
    pause = s.find("push button", "Pause", root=dialog, timeout_s=20)
    gui.wait_for("the recording playing", lambda: s.showing(pause), 20)
    x, y, w, h = s.extents(video)
    print("video area:", (x, y, w, h))
    window, (wx, wy, _ww, _wh) = top_window_at(s, x + w // 2, y + h // 2)

    def picture_colours():
        data = window_shot(s, window, shot, (x - wx + w // 4, y - wy + h // 4, w // 2, h // 2))
        return len({data[i:i + 3] for i in range(0, len(data) - 2, 3 * 7)})
    gui.wait_for("the recording's picture in the video area", lambda: picture_colours() > 6,
                 20, 0.5)
    gui.wait_for("the playback to end by itself", lambda: not s.showing(pause), 40)
    assert s.showing(s.find("push button", "Play", root=dialog)), \
        "play not offered again after the end"
    s.press(s.find("push button", "Close", root=dialog))
    s.gone(video, "the playback dialog to close")


def download(s, view, rec, name, frames):
    """Presses the row's download button and checks the file the download program writes:
    the recording's every frame, under the recorder's folder."""
    # The row's button sits in the row's last cell (index widgets are not on the bus): a
    # click there presses it.
    grid = [g for g in s.find_all("tree table", "Results", root=view) if s.showing(g)] or \
        [g for g in s.find_all(None, "Results", root=view) if s.showing(g)]
    cells = s.find_all("table cell", root=grid[0])
    names = [gui.name_of(c) for c in cells]
    s.click(cells[names.index(name) + 1])
    want = os.path.splitext(os.path.basename(name))[0] + ".avi"
    avi = gui.wait_for("the downloaded file", lambda: (
        [f for f in files(s.home, ".avi") if os.path.basename(f) == want] or [None])[0], 60, 0.5)
    assert rec in avi, avi
    got = video_frames(avi)
    assert got == frames, (name, got, frames)
    assert not files(s.home, ".part")
    print("downloaded:", avi, got, "frames")


def main():
    build = sys.argv[1]
    s = gui.Session(build, "recorder-recordings")
    rec = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f'<fleet><device id="{rec}" name="{NAME}" kind="wvr" user="admin" '
                'password="admin" width="320" height="240" fps="5" recordings="0"/></fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        answer = s.devsim(f"recording {rec} {FILE} {FRAMES} 1 0")
        assert answer.startswith("ok "), answer
        answer = s.devsim(f"recording {rec} {FILE2} {FRAMES2} 2 1")
        assert answer.startswith("ok "), answer
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        main_window = s.window("Vantor Security Client")
        # The view's header tells the state the recorder had when it was chosen.
        s.find("list item", NAME + ", Online", root=main_window, timeout_s=40)

        s.press(s.find("push button", "Alarms", root=main_window))
        view = s.window("Alarms")
        tree = s.find("list", root=view)
        s.click(s.find("list item", contains=NAME, root=tree))
        s.find("label", contains=NAME + " (Online)", root=view, timeout_s=30)
        # Choosing the recorder refills the view's filters: press them once they are its own.
        s.press_found("check box", "Recordings", root=view)
        s.press_found("check box", "Day", root=view)
        s.press_found("push button", "Search", root=view)
        cell = s.find("table cell", FILE, root=view, timeout_s=20)
        s.find("table cell", "Recording on the device", root=view)

        # Play to the end, then download with every frame; the same for the recording on
        # the second partition, which only a search of that partition lists, and which only
        # plays and downloads when the requests name its partition.
        play_to_end(s, view, FILE, "recorder-playback")
        download(s, view, rec, FILE, FRAMES)
        s.find("table cell", FILE2, root=view)
        play_to_end(s, view, FILE2, "recorder-playback-partition")
        download(s, view, rec, FILE2, FRAMES2)
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        traceback.print_exc()
        print("client log:", os.path.join(s.work, "client.log"))
        try:
            for obj in gui.walk(s.app):
                print("  ", gui.role_of(obj), repr(gui.name_of(obj)))
        except Exception:
            pass
        try:
            s.screenshot("failure")
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
