"""The download program's window, driven as a user would through the accessibility bus, while
a stand-in for the client's main window talks to it over the window endpoint: the program
says hello, a download request arrives, the user cancels it halfway (nothing is left under the
final name), retries it, and it completes into a playable AVI with every frame; the program
then tells the client it is idle and ends on the client's close request.
"""
import os
import socket
import struct
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

DEVICE = "VSIM000071SIMAA"
FRAMES = 250
MAGIC = 0x314D5756
HELLO, ASK_CLOSE, COPY_DATA, CLOSE = 10024, 10025, 0x4A, 0x10


def frame(msg, wparam=0, lparam=0, payload=b""):
    return struct.pack("<IIQqI", MAGIC, msg, wparam, lparam, len(payload)) + payload


def request_block(file_name, size, folder):
    b = bytearray(920)
    b[0:4] = b"VPRQ"
    struct.pack_into("<I", b, 4, 1)
    for off, text in ((8, DEVICE), (72, "admin"), (136, "pw"), (200, file_name), (408, folder)):
        raw = text.encode()
        b[off:off + len(raw)] = raw
    struct.pack_into("<iiII", b, 392, 0, 1, size, 0)
    return bytes(b)


class FakeClientWindow:
    """The client's main window endpoint: a socket at the path its handle names."""

    def __init__(self, runtime_dir):
        self.dir = runtime_dir
        self.handle = (os.getpid() << 32) | 1
        self.path = os.path.join(runtime_dir, f"vantor-wnd-{os.getpid()}-1")
        self.got = []
        self.lock = threading.Lock()
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(self.path)
        self.sock.listen(8)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            conn, _ = self.sock.accept()
            data = b""
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
            while len(data) >= 28:
                magic, msg, wparam, lparam, n = struct.unpack_from("<IIQqI", data)
                if magic != MAGIC:
                    break
                with self.lock:
                    self.got.append((msg, wparam))
                data = data[28 + n:]
            conn.close()

    def last(self, msg):
        with self.lock:
            for m, w in reversed(self.got):
                if m == msg:
                    return w
        return None

    def clear(self):
        with self.lock:
            self.got.clear()

    def post(self, handle, msg, wparam=0, lparam=0, payload=b""):
        pid, counter = handle >> 32, handle & 0xFFFFFFFF
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(os.path.join(self.dir, f"vantor-wnd-{pid}-{counter}"))
            s.sendall(frame(msg, wparam, lparam, payload))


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


def main():
    s = gui.Session(sys.argv[1], "pellion")
    try:
        s.start_display()
        s.start_devsim(f"id={DEVICE},kind=camera,httpPort=-1,user=admin,password=pw,"
                       "width=320,height=240,fps=25")
        answer = s.devsim(f"recording {DEVICE} clip.h264 {FRAMES}")
        assert answer.startswith("ok "), answer
        size = int(answer.split()[1])
        # The device stops halfway until released, so the user can cancel a running download.
        assert s.devsim(f"hold {DEVICE} {size // 2}").startswith("ok")

        client = FakeClientWindow(s.work)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   VANTOR_BROADCAST_ADDR="127.255.255.255", XDG_RUNTIME_DIR=s.work)
        log = open(os.path.join(s.work, "pellion.log"), "w")
        tool = subprocess.Popen([os.path.join(s.bin, "pellion"), "--client", str(client.handle),
                                 "--language", "1"], env=env, stdout=log, stderr=log)
        s.procs.append(tool)
        tool_handle = gui.wait_for("the program's hello", lambda: client.last(HELLO), 20)

        out = os.path.join(s.work, "rec")
        client.post(tool_handle, COPY_DATA, client.handle, 0, request_block("clip.h264", size, out))

        def find_app():
            desktop = gui.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and gui.name_of(app) == "pellion":
                    return app
            return None
        s._app = gui.wait_for("the download program on the accessibility bus", find_app, 30)
        s.window("Downloads")
        label = f"{DEVICE}/clip.h264"
        bar = s.find("progress bar", label)
        gui.wait_for("the download held halfway",
                     lambda: f"holds=1" in s.devsim(f"stats {DEVICE}"), 20)
        s.screenshot("pellion-running")

        # Cancel: the row says so, the partial file goes, nothing has the final name.
        s.press(s.find("push button", f"Cancel {label}"))
        retry = s.find("push button", f"Retry {label}")
        gui.wait_for("retry enabled", lambda: retry.getState().contains(gui.pyatspi.STATE_ENABLED), 20)
        assert not files(out, ".part") and not files(out, ".avi"), (files(out, ""),)

        # Retry with the device released: the file completes with every frame.
        s.devsim(f"hold {DEVICE} off")
        s.devsim(f"stall {DEVICE} 4 0")
        s.press(retry)
        gui.wait_for("the file", lambda: len(files(out, ".avi")) == 1, 30)
        folder = s.find("push button", f"Open folder {label}")
        gui.wait_for("open folder enabled",
                     lambda: folder.getState().contains(gui.pyatspi.STATE_ENABLED), 20)
        avi = files(out, ".avi")[0]
        assert os.path.basename(avi) == "clip.avi", avi
        assert video_frames(avi) == FRAMES, video_frames(avi)
        assert not files(out, ".part")
        description = bar.description
        assert "clip.avi" in description, description
        s.screenshot("pellion-done")

        # Idle: the program lets the client close, and ends on its close request.
        client.clear()
        client.post(tool_handle, ASK_CLOSE, 0)
        gui.wait_for("the answer", lambda: client.last(ASK_CLOSE) is not None, 10)
        assert client.last(ASK_CLOSE) == 0
        client.post(tool_handle, CLOSE, 0)
        tool.wait(timeout=15)
        print("ok")
    finally:
        s.close()


if __name__ == "__main__":
    main()
