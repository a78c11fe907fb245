"""A small harness that drives the Vantor client the way a user does, through the desktop
accessibility bus (AT-SPI): it starts a private Xvfb (or, asked to, a headless weston with
Xwayland: AT-SPI does not depend on X11), the device simulator and the client, finds controls
by role and name, presses and types, and takes screenshots.

Run the tests under `dbus-run-session` with the system /usr/bin/python3 (python3-pyatspi).
Mouse gestures that AT-SPI has no action for (double-click, drag and drop) are sent as real
pointer events with xdotool at the position AT-SPI reports for the control.
"""
import glob
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib  # noqa: E402

SKIP = 77  # ctest's skip code: only when a tool the harness needs is truly missing


class GuiError(AssertionError):
    pass


def require_tools(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing) + " (bash scripts/deps.sh installs them)")
        sys.exit(SKIP)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, fn, timeout_s=20.0, every_s=0.2):
    """Polls fn until it returns something true; raises GuiError naming `what` at the deadline."""
    deadline = time.monotonic() + timeout_s
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = fn()
            if value:
                return value
        except Exception as e:  # objects vanish while a window changes
            last_error = e
        time.sleep(every_s)
    raise GuiError(f"timed out waiting for {what}" + (f" ({last_error})" if last_error else ""))


def name_of(obj):
    try:
        return obj.name or ""
    except Exception:
        return ""


def description_of(obj):
    try:
        return obj.description or ""
    except Exception:
        return ""


def role_of(obj):
    try:
        return obj.getRoleName()
    except Exception:
        return ""


def walk(root, max_depth=14):
    stack = [(root, 0)]
    while stack:
        obj, depth = stack.pop()
        if obj is None:
            continue
        yield obj
        if depth >= max_depth:
            continue
        try:
            count = obj.childCount
        except Exception:
            continue
        for i in reversed(range(min(count, 400))):
            try:
                stack.append((obj.getChildAtIndex(i), depth + 1))
            except Exception:
                pass


class Session:
    def __init__(self, build_dir, name):
        self.build = os.path.abspath(build_dir)
        self.bin = os.path.join(self.build, "bin")
        self.work = tempfile.mkdtemp(prefix=f"vantor-gui-{name}-")
        self.home = os.path.join(self.work, "home")
        self.shots = os.path.join(self.build, "gui-shots")
        os.makedirs(self.shots, exist_ok=True)
        self.procs = []
        self.display = None
        self.wayland = None  # the compositor's socket name once start_wayland() ran
        self.search_port = free_udp_port()
        self.control = os.path.join(self.work, "devsim.sock")
        self.client = None
        self._app = None

    # ---- processes ----
    def start_display(self, size="1600x900x24"):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size,
                                 "-nolisten", "tcp"], pass_fds=(w,),
                                stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise GuiError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        os.environ["DISPLAY"] = self.display

    def start_wayland(self, size="1600x900", shell="desktop-shell.so"):
        """A private headless weston (pixman renderer) with Xwayland, instead of Xvfb: the client
        then runs on Qt's wayland plugin. --debug lets weston-screenshooter take pictures of the
        output. The shell places windows itself: AT-SPI reports places within a window only."""
        width, height = size.split("x")
        self.wayland = "vantor-wl-%d" % os.getpid()
        log_path = os.path.join(self.work, "weston.log")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.work)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--use-pixman",
                                   "--xwayland", "--debug", "--socket=" + self.wayland,
                                   "--shell=" + shell, "--idle-time=0", "--width=" + width,
                                   "--height=" + height], env=env,
                                  stdout=open(log_path, "w"), stderr=subprocess.STDOUT)
        self.procs.append(weston)

        def ready():
            if weston.poll() is not None:
                raise GuiError("weston ended at start; see " + log_path)
            if not os.path.exists(os.path.join(self.work, self.wayland)):
                return None
            m = re.search(r"xserver listening on display (:\d+)", open(log_path).read())
            return m.group(1) if m else None
        self.display = wait_for("weston and its Xwayland", ready, 20)
        os.environ["DISPLAY"] = self.display
        os.environ["WAYLAND_DISPLAY"] = self.wayland
        os.environ["XDG_RUNTIME_DIR"] = self.work

    def recorder_fleet(self, device_id, name):
        """Writes a fleet file of one small recorder (320x240, 5 fps, admin/admin); its path."""
        fleet = os.path.join(self.work, "fleet.xml")
        with open(fleet, "w") as f:
            f.write(f"""<fleet>
  <device id="{device_id}" name="{name}" kind="wvr" user="admin" password="admin"
          width="320" height="240" fps="5"/>
</fleet>
""")
        return fleet

    def camera_fleet(self, device_id, name):
        """Writes a fleet file of one small camera (320x240, 5 fps, admin/admin); its path."""
        fleet = os.path.join(self.work, "fleet.xml")
        with open(fleet, "w") as f:
            f.write(f'<fleet><device id="{device_id}" name="{name}" kind="camera" user="admin" '
                    'password="admin" width="320" height="240" fps="5"/></fleet>\n')
        return fleet

    def start_devsim(self, device_options, fleet=None, content=None):
        """device_options: the --device text of one simulated device; or fleet: a fleet file.
        content: what the video shows (devsim --content: bars, scene)."""
        log = open(os.path.join(self.work, "devsim.log"), "w")
        env = dict(os.environ, VANTOR_BROADCAST_ADDR="127.255.255.255")
        devices = ["--fleet", fleet] if fleet else ["--device", device_options]
        if content:
            devices += ["--content", content]
        p = subprocess.Popen([os.path.join(self.bin, "devsim"), *devices,
                              "--lan-search-port", str(self.search_port), "--control",
                              self.control, "--no-stdin"],
                             stdout=subprocess.PIPE, stderr=log, env=env, text=True)
        self.procs.append(p)
        wait_for("devsim ready", lambda: "ready" in (p.stdout.readline() or "x ready"), 30)
        if p.poll() is not None:
            raise GuiError("devsim ended at start; see " + log.name)

    def start_with_fleet(self, fleet, panes=4, video_mode=0, content=None):
        """The usual start of a test: a private display, the simulator serving the fleet file,
        a data folder listing the fleet's devices (each with this stream choice) in a grid of
        this many panes, and the client on it; the client's application object."""
        self.start_display()
        self.start_devsim(None, fleet=fleet, content=content)
        self.prepare_home(panes=panes, fleet=fleet, video_mode=video_mode)
        return self.start_client()

    def devsim(self, command):
        """One control command; its answer text."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(self.control)
            s.sendall((command + "\n").encode())
            data = b""
            try:
                while not data.endswith(b"\n"):
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    data += chunk
            except socket.timeout:
                pass
            return data.decode(errors="replace").strip()

    def prepare_home(self, panes=4, fleet=None, video_mode=0):
        """A data folder whose device list holds the fleet's devices (none by default), each
        with this stream choice."""
        os.makedirs(self.home, exist_ok=True)
        if fleet is None:
            fleet = os.path.join(self.work, "empty-fleet.xml")
            with open(fleet, "w") as f:
                f.write("<fleet/>\n")
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        subprocess.run([sys.executable, os.path.join(root, "scripts", "demo_home.py"), fleet,
                        self.home, "--panes", str(panes), "--video-mode", str(video_mode)],
                       check=True)

    def start_client(self):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   VANTOR_BROADCAST_ADDR="127.255.255.255",
                   VANTOR_LAN_SEARCH_PORT=str(self.search_port),
                   XDG_RUNTIME_DIR=self.work)
        if self.wayland:
            # As on a user's Wayland desktop: Qt chooses its platform itself.
            env.pop("QT_QPA_PLATFORM")
            env["WAYLAND_DISPLAY"] = self.wayland
        log = open(os.path.join(self.work, "client.log"), "w")
        self.client = subprocess.Popen([os.path.join(self.bin, "vantor"), "--home", self.home,
                                        "--auto-login"], env=env, stdout=log, stderr=log)
        self.procs.append(self.client)
        try:
            self._app = wait_for("the client on the accessibility bus", self._find_app, 25)
        except GuiError:
            # Now and then, on a loaded machine, a client never shows up on the accessibility
            # bus of a session that is starting up (cause not found; its log shows it running).
            # Start it once more, and say so; a second miss fails the test. A test of what a
            # first start does would see a second start here, and fail rather than pass.
            print("gui: the client did not appear on the accessibility bus in 25 s; "
                  "starting it once more", flush=True)
            self.client.terminate()
            try:
                self.client.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.client.kill()
                self.client.wait()
            log.write("\n--- started again: not on the accessibility bus ---\n")
            log.flush()
            self.client = subprocess.Popen([os.path.join(self.bin, "vantor"), "--home",
                                            self.home, "--auto-login"], env=env, stdout=log,
                                           stderr=log)
            self.procs.append(self.client)
            self._app = wait_for("the client on the accessibility bus", self._find_app, 40)
        return self._app

    def _find_app(self):
        if self.client.poll() is not None:
            raise GuiError("the client ended; see " + os.path.join(self.work, "client.log"))
        # The desktop's list of applications is cached by libatspi and kept up to date by
        # signals that only a running main loop delivers: an application that registered after
        # the first look would never show up. Deliver what is pending and read the list afresh.
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.clear_cache()
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and name_of(app) == "Vantor":
                return app
        return None

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(self.procs):
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    # ---- finding ----
    @property
    def app(self):
        return self._app

    def find_all(self, role=None, name=None, root=None, contains=None):
        root = root or self._app
        found = []
        for obj in walk(root):
            if role is not None and role_of(obj) != role:
                continue
            n = name_of(obj)
            if name is not None and n != name:
                continue
            if contains is not None and contains not in n:
                continue
            found.append(obj)
        return found

    def find(self, role=None, name=None, root=None, contains=None, timeout_s=20.0):
        what = f"{role or 'control'} named {name or contains!r}"
        return wait_for(what, lambda: (self.find_all(role, name, root, contains) or [None])[0],
                        timeout_s)

    def panes(self):
        """The main view's panes, left to right and top to bottom."""
        frame = self.window("Vantor Security Client")
        grid = frame.getChildAtIndex(0).getChildAtIndex(0)
        return [grid.getChildAtIndex(i) for i in range(grid.childCount)]

    def window(self, name, timeout_s=20.0):
        """A top-level window (dialog or frame) of the client by its accessible name."""
        def look():
            for i in range(self._app.childCount):
                w = self._app.getChildAtIndex(i)
                if w is not None and name_of(w) == name and self.showing(w):
                    return w
            return None
        return wait_for(f"window {name!r}", look, timeout_s)

    def gone(self, obj, what, timeout_s=20.0):
        wait_for(what, lambda: not self.showing(obj), timeout_s)

    @staticmethod
    def showing(obj):
        try:
            return obj.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    @staticmethod
    def extents(obj):
        e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def centre(self, obj):
        x, y, w, h = self.extents(obj)
        return x + w // 2, y + h // 2

    # ---- acting ----
    def press(self, obj):
        """The control's own action (a click for buttons)."""
        action = obj.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "Toggle", "toggle"):
                action.doAction(i)
                return
        action.doAction(0)

    def press_found(self, role, name, root=None, timeout_s=20.0):
        """Finds a control and presses it, finding it again if a window rebuilt it in between
        (a view that refills itself after a choice replaces its controls)."""
        def attempt():
            self.press(self.find(role, name, root=root, timeout_s=timeout_s))
            return True
        return wait_for(f"pressing {role} {name!r}", attempt, timeout_s)

    def do_action(self, obj, name):
        """The control's action of this name (e.g. "Toggle")."""
        action = obj.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == name:
                action.doAction(i)
                return
        raise GuiError(f"{name_of(obj)!r} has no action {name!r}")

    def set_text(self, obj, text):
        obj.queryEditableText().setTextContents(text)

    def text(self, obj):
        t = obj.queryText()
        return t.getText(0, t.characterCount)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], check=True,
                       env=dict(os.environ, DISPLAY=self.display))

    def click(self, obj, double=False):
        x, y = self.centre(obj)
        self.xdotool("mousemove", x, y)
        self.xdotool("click", "--repeat", 2 if double else 1, "--delay", 80, 1)

    def open_by_double_click(self, find, opens, attempts=3):
        """Double-clicks what find() returns until opens() finds what the click opened, and
        returns that. A double-click that lands while the previous dialog is still going away
        is not seen as one, as for a user, who clicks again; a list filled again (a late answer
        of a search) replaces its cells between finding one and clicking it, so each attempt
        finds it anew."""
        for attempt in range(attempts):
            try:
                self.click(find(), double=True)
                return opens()
            except (GuiError, NotImplementedError):
                if attempt == attempts - 1:
                    raise
        return None

    def open_window_by_double_click(self, obj, window):
        """Double-clicks obj until the top-level window of this title shows; the window."""
        return self.open_by_double_click(lambda: obj, lambda: self.window(window, timeout_s=5))

    def focus_window(self, name):
        """Gives a top-level window of the client the keyboard, as a window manager does when
        the user clicks it (the bare X server of the tests has none)."""
        self.xdotool("search", "--name", f"^{re.escape(name)}$", "windowfocus", "--sync", "%1")

    def key(self, *keys):
        self.xdotool("key", *keys)

    def drag(self, source, target_point, steps=12):
        """Presses on source, moves in steps to the target point, releases there."""
        sx, sy = self.centre(source)
        tx, ty = target_point
        self.xdotool("mousemove", sx, sy)
        self.xdotool("mousedown", 1)
        for k in range(1, steps + 1):
            self.xdotool("mousemove", sx + (tx - sx) * k // steps, sy + (ty - sy) * k // steps)
            time.sleep(0.08)
        # A busy client may start the drag only after several moves: a few more over the
        # target let it tell the drop site where the pointer is before the release.
        for dx in (3, -3, 0):
            time.sleep(0.2)
            self.xdotool("mousemove", tx + dx, ty)
        time.sleep(0.5)
        self.xdotool("mouseup", 1)

    # ---- pictures ----
    def screenshot(self, name, window=None):
        """build/gui-shots/NAME.png: the whole screen, or only the top-level window with this
        title (a dialog is captured from its own window: without a window manager the root
        picture does not always show it). Returns the path."""
        png = os.path.join(self.shots, name + ".png")
        if self.wayland:
            shutil.copyfile(self.wayland_shot(), png)
            return png
        xwd = os.path.join(self.work, name + ".xwd")
        target = ["-root"]
        if window is not None:
            target = ["-id", self.x_window(window)]
        elif shutil.which("convert"):
            # The whole screen with every top-level window laid over the root, so dialogs and
            # menus show (a grab of the root alone leaves them black).
            root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
            subprocess.run(["bash", os.path.join(root, "scripts", "screen_grab.sh"),
                            self.display, png], check=True)
            return png
        subprocess.run(["xwd", *target, "-silent", "-display", self.display, "-out", xwd],
                       check=True)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", xwd, png], check=True)
        return png

    def wayland_shot(self):
        """A picture of the compositor's whole output (weston-screenshooter); its path."""
        folder = tempfile.mkdtemp(dir=self.work, prefix="shot-")
        subprocess.run(["weston-screenshooter"], cwd=folder, check=True,
                       env=dict(os.environ, WAYLAND_DISPLAY=self.wayland,
                                XDG_RUNTIME_DIR=self.work), capture_output=True)
        shots = glob.glob(os.path.join(folder, "*.png"))
        if not shots:
            raise GuiError("weston-screenshooter wrote no picture")
        return shots[0]

    def x_window(self, title):
        """The X window id of the topmost viewable top-level window with this title (a
        message box carries its dialog's title and lies above it)."""
        tree = subprocess.run(["xwininfo", "-root", "-children", "-display", self.display],
                              capture_output=True, text=True, check=True).stdout
        # Children are listed from the top of the stack down.
        for line in tree.splitlines():
            parts = line.split()
            if parts and parts[0].startswith("0x") and f'"{title}"' in line:
                info = subprocess.run(["xwininfo", "-id", parts[0], "-display", self.display],
                                      capture_output=True, text=True).stdout
                if "IsViewable" in info:
                    return parts[0]
        raise GuiError(f"no X window titled {title!r}")

    def region_rgb(self, rect):
        """Raw RGB bytes of a screen rectangle (x, y, w, h)."""
        x, y, w, h = rect
        if self.wayland:
            xwd = self.wayland_shot()
        else:
            xwd = os.path.join(self.work, "region.xwd")
            subprocess.run(["xwd", "-root", "-silent", "-display", self.display, "-out", xwd],
                           check=True)
        out = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", xwd, "-vf",
                              f"crop={w}:{h}:{x}:{y}", "-f", "rawvideo", "-pix_fmt", "rgb24",
                              "-"], check=True, capture_output=True).stdout
        return out

    def distinct_colours(self, rect):
        """How many distinct colours a rectangle shows (a live picture has many, a cleared pane
        one or two)."""
        data = self.region_rgb(rect)
        return len({data[i:i + 3] for i in range(0, len(data) - 2, 3 * 7)})


def walk_fleet(s, camera, recorder):
    """The devices of the walks through every window: a camera with two recordings and a
    recorder (320x240, 5 fps, admin/admin). (camera id, recorder id, fleet file)."""
    cam = unique_device_id()
    rec = unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f"""<fleet>
  <device id="{cam}" name="{camera}" kind="camera" user="admin" password="admin"
          width="320" height="240" fps="5" recordings="2"/>
  <device id="{rec}" name="{recorder}" kind="wvr" user="admin" password="admin"
          width="320" height="240" fps="5"/>
</fleet>
""")
    return cam, rec, fleet


def main_window_online(s, names, title="Vantor Security Client"):
    """The main window once each named device shows Online in its device list, with the
    keyboard's focus in the list as a user's click puts it: (window, device list)."""
    window = s.window(title)
    device_list = s.find("list", "Device list", root=window)
    for name in names:
        s.find("list item", f"{name}, Online", root=device_list, timeout_s=40)
    s.click(device_list)
    return window, device_list


class WindowChecks:
    """check_window on each window a walk opens, the problems collected rather than stopping
    at the first window that has one, so that one run names them all; assert_none at the end."""

    def __init__(self, session):
        self.session = session
        self.problems = []

    def __call__(self, window, what, **kw):
        try:
            check_window(self.session, window, what, **kw)
            print(f"gui: {what} ok", flush=True)
        except GuiError as e:
            self.problems.append(str(e))
            print(f"gui: {e}", flush=True)

    def assert_none(self):
        assert not self.problems, "\n".join(self.problems)


def unique_device_id():
    # A prefix of our own, so no other simulator on the machine answers for this device.
    return "VGUI%06dSIMAA" % random.randrange(1000000)


# Roles a user acts on: each needs a name a screen reader can say, and must take the focus
# (a keyboard path to it).
INTERACTIVE_ROLES = {"push button", "toggle button", "check box", "radio button", "text",
                     "password text", "combo box", "spin button", "slider", "list", "table",
                     "tree table", "tree", "page tab", "entry", "menu button"}


def accessibility_problems(root):
    """The interactive controls under root that show and have no name or cannot take the
    focus, as readable lines (empty when all is well)."""
    problems = []
    for obj in walk(root):
        role = role_of(obj)
        if role not in INTERACTIVE_ROLES:
            continue
        try:
            state = obj.getState()
        except Exception:
            continue
        if not state.contains(pyatspi.STATE_SHOWING):
            continue
        if not name_of(obj).strip():
            problems.append(f"{role} without a name (parent {name_of(obj.parent)!r})")
        elif (state.contains(pyatspi.STATE_ENABLED) and
              not state.contains(pyatspi.STATE_FOCUSABLE)):
            problems.append(f"{role} {name_of(obj)!r} cannot take the focus")
    return problems


# Containers whose items the arrow keys reach (Tab reaches the container itself).
ARROW_CONTAINERS = {"list", "table", "tree table", "tree", "page tab list", "menu", "menu bar",
                    "combo box"}


def _key(obj):
    """The same control, however its geometry or state changes: its object path on the bus."""
    path = getattr(obj, "path", None)
    if path:
        return (role_of(obj), path)
    try:
        e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (role_of(obj), name_of(obj), e.x, e.y, e.width, e.height)
    except Exception:
        return (role_of(obj), name_of(obj))


def _position(obj):
    try:
        e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y
    except Exception:
        return 0, 0


def _inside_arrow_container(obj, root):
    parent = obj.parent
    for _ in range(14):
        if parent is None or parent == root:
            return False
        if role_of(parent) in ARROW_CONTAINERS:
            return True
        parent = parent.parent
    return False


def _focused(obj):
    try:
        return obj.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def keyboard_unreached(session, window, max_presses=None):
    """The enabled interactive controls of window that Tab never gives the focus to, as readable
    lines. Items inside lists, tables, tab bars and combo boxes are the container's (arrow keys
    reach them); one radio button of a group is enough (arrows move within it). Tab goes round
    the window's chain from wherever the focus is; Ctrl+Tab leaves a text field that keeps Tab."""
    targets = []
    other_stops = 0  # focusable controls Tab also stops at (read-only values shown as labels)
    for obj in walk(window):
        if role_of(obj) not in INTERACTIVE_ROLES or role_of(obj) == "page tab":
            try:
                st = obj.getState()
                if (role_of(obj) == "label" and st.contains(pyatspi.STATE_FOCUSABLE) and
                        st.contains(pyatspi.STATE_SHOWING)):
                    other_stops += 1
            except Exception:
                pass
            continue
        try:
            st = obj.getState()
        except Exception:
            continue
        if not (st.contains(pyatspi.STATE_SHOWING) and st.contains(pyatspi.STATE_ENABLED)):
            continue
        if _inside_arrow_container(obj, window):
            continue
        targets.append(obj)
    if not targets:
        return []
    keys = {_key(t) for t in targets}
    reached = set()

    def focused_target(other_than=None, wait_s=0.6):
        # The focus moves on the client's own time: poll until a control other than the old
        # one has it (or none does within the wait).
        deadline = time.time() + wait_s
        while True:
            now = next((t for t in targets if _focused(t) and _key(t) != other_than), None)
            if now is not None or time.time() >= deadline:
                return now
            time.sleep(0.03)

    now = focused_target()
    stuck = False
    for _ in range(max_presses or 2 * len(targets) + other_stops + 6):
        if now is not None:
            reached.add(_key(now))
        if reached >= keys:
            break
        session.key("ctrl+Tab" if stuck else "Tab")
        old = _key(now) if now is not None else None
        moved = focused_target(other_than=old)
        stuck = moved is None and now is not None and _focused(now)
        now = moved if moved is not None else now
        if os.environ.get("VANTOR_GUI_TRACE"):
            print("gui: tab ->", _key(moved) if moved is not None else None, "stuck" * stuck)
    groups = {}
    for t in targets:
        if role_of(t) in ("radio button", "check box"):
            groups.setdefault((role_of(t), _key(t.parent)), []).append(t)
    problems = []
    for t in targets:
        if _key(t) in reached:
            continue
        # A button of an exclusive group: Tab stops at its checked one, the arrows go on
        # (Qt's own rule for radio buttons of one parent; check boxes are tried).
        group = groups.get((role_of(t), _key(t.parent)), [])
        if role_of(t) == "radio button" and any(_key(r) in reached for r in group):
            continue
        tx, ty = _position(t)
        starts = sorted((r for r in group if _key(r) in reached),
                        key=lambda r: abs(_position(r)[1] - ty) * 10 + abs(_position(r)[0] - tx))
        if any(_arrows_reach(session, r, t, len(group)) for r in starts[:2]):
            reached.add(_key(t))
            continue
        problems.append(f"{role_of(t)} {name_of(t)!r} not reached with Tab")
    return problems


def _arrows_reach(session, start, target, steps):
    """Whether the arrow keys move the focus from start to target (within a button group)."""
    for key in ("Right", "Left"):
        try:
            start.queryComponent().grabFocus()
        except Exception:
            return False
        if not wait_until(lambda: _focused(start), 1.0):
            return False
        for _ in range(steps):
            session.key(key)
            if wait_until(lambda: _focused(target), 0.3):
                return True
    return False


def wait_until(fn, timeout_s):
    """Polls fn until it is true or the time is up; its last answer."""
    deadline = time.time() + timeout_s
    while True:
        if fn():
            return True
        if time.time() >= deadline:
            return False
        time.sleep(0.03)


def page_items(window):
    """The page choosers of a window: the items of its "Settings pages" list and its page tabs
    that show."""
    items = []
    for obj in walk(window):
        role = role_of(obj)
        if role == "page tab" or (role == "list item" and name_of(obj.parent) == "Settings pages"):
            if Session.showing(obj):
                items.append(obj)
    return items


def check_window(session, window, what, pages=True, keyboard=True):
    """The one accessibility walk of the GUI tests: no interactive control without a name or
    unable to take the focus (accessibility_problems), and, with keyboard, each reached with Tab;
    with pages, the same on every page of the window (its page list or tabs), each chosen as a
    user does. Raises GuiError naming every problem with its page."""
    problems = [f"{what}: {p}" for p in accessibility_problems(window)]
    if keyboard:
        problems += [f"{what}: {p}" for p in keyboard_unreached(session, window)]
    if pages:
        seen = set()
        for _ in range(40):
            todo = [p for p in page_items(window) if _key(p) not in seen]
            if not todo:
                break
            page = todo[0]
            seen.add(_key(page))
            label = name_of(page)
            # A tab by its own action, a list's page as a user clicks it.
            if role_of(page) == "page tab":
                session.press(page)
            else:
                session.click(page)
            try:
                # (Qt marks the current tab of a tab bar focused, a page list's item selected.)
                wait_for(f"page {label!r} chosen", lambda: page.getState().contains(
                    pyatspi.STATE_FOCUSED if role_of(page) == "page tab" else
                    pyatspi.STATE_SELECTED), 10)
            except GuiError as e:
                problems.append(f"{what} / {label}: {e}")
                continue
            problems += [f"{what} / {label}: {p}" for p in accessibility_problems(window)]
            if keyboard:
                problems += [f"{what} / {label}: {p}"
                             for p in keyboard_unreached(session, window)]
    if problems:
        raise GuiError("accessibility: " + "; ".join(problems))
    return True
