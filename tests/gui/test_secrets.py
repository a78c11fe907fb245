"""Secrets of a real client run with the desktop's Secret Service (gnome-keyring in this test's
D-Bus session). An older client's plain camera.xml and user.xml, and the temporary copies a
killed save left behind, are in the data folder at start: the client logs in with the
remembered login, the camera comes online with its password from the keyring, no file holds a
password any more, secret-tool (another client of the service) finds both passwords, and the
settings say where they are. (The run without a service is test_device_manage's: it expects
the password in camera.xml.)
"""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Secret camera"
CAM_PW = "cam-s3cret"
ADMIN_PW = "adm1n-pw"


def read(s, name):
    path = os.path.join(s.home, name)
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read()


def secrets_owner_pid():
    out = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:org.freedesktop.secrets"],
        capture_output=True, text=True)
    if out.returncode != 0:
        return None
    return int(out.stdout.split()[-1])


def start_keyring(s):
    """gnome-keyring with its files under the test's folder, unlocked with an empty password."""
    base = os.path.join(s.work, "keyring")
    env = dict(os.environ, HOME=base, XDG_DATA_HOME=os.path.join(base, "data"),
               XDG_CONFIG_HOME=os.path.join(base, "config"),
               XDG_RUNTIME_DIR=os.path.join(base, "run"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input="\n",
                   env=env, text=True, check=True, stdout=subprocess.DEVNULL)
    return gui.wait_for("the Secret Service on the session bus", secrets_owner_pid, 10)


def secret_tool(*args):
    out = subprocess.run(["secret-tool", "lookup", *args], capture_output=True, text=True)
    return out.stdout


def device_row(s, status, timeout_s=30):
    s.press(s.find("push button", "Devices"))
    manage = s.window("Devices")
    tree = s.find("list", "My devices", root=manage)
    row = s.find("list item", contains=NAME + ", " + status, root=tree, timeout_s=timeout_s)
    name = gui.name_of(row)
    s.press(s.find("push button", "Close", root=manage))
    s.gone(manage, "the device management dialog to close")
    return name


def settings_note(s, shot):
    s.press(s.find("push button", "Settings"))
    settings = s.window("System settings")
    labels = [gui.name_of(o) for o in s.find_all("label", root=settings)]
    s.screenshot(shot, "System settings")
    s.key("Escape")
    s.gone(settings, "the settings dialog to close")
    return [t for t in labels if "Secret Service" in t]


def stop_client(s):
    s.client.send_signal(signal.SIGTERM)
    s.client.wait(timeout=20)


def main():
    build = sys.argv[1]
    gui.require_tools("gnome-keyring-daemon", "secret-tool", "dbus-send")
    s = gui.Session(build, "secrets")
    device_id = gui.unique_device_id()
    try:
        s.start_display()
        fleet = os.path.join(s.work, "fleet.xml")
        with open(fleet, "w") as f:
            f.write(f'<fleet><device id="{device_id}" name="{NAME}" kind="camera" user="admin" '
                    f'password="{CAM_PW}" width="320" height="240" fps="5"/></fleet>\n')
        s.start_devsim(None, fleet=fleet)
        # As prepare_home, with an administrator password of our own.
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        subprocess.run([sys.executable, os.path.join(root, "scripts", "demo_home.py"), fleet,
                        s.home, "--panes", "4", "--admin", "admin:" + ADMIN_PW], check=True)
        old_list = read(s, "camera.xml")
        assert f"<Pwd>{CAM_PW}</Pwd>" in old_list, old_list
        for stray in ("camera.xml.tmpAb12Cd", "user.xml.tmpZz99Yy", "camera.xml.bak.tmp000000"):
            with open(os.path.join(s.home, stray), "w") as f:
                f.write(old_list)
        start_keyring(s)

        # First start: with the keyring.
        s.start_client()
        print("with the keyring:", device_row(s, "Online"))
        assert not [n for n in os.listdir(s.home) if ".tmp" in n], os.listdir(s.home)
        for name in ("camera.xml", "camera.xml.bak", "user.xml", "user.xml.bak"):
            text = read(s, name) or ""
            assert CAM_PW not in text and ADMIN_PW not in text, (name, text)
            assert os.stat(os.path.join(s.home, name)).st_mode & 0o777 == 0o600, name
        assert '<Pwd store="secret-service" />' in read(s, "camera.xml"), read(s, "camera.xml")
        assert "$s1$" in read(s, "user.xml"), read(s, "user.xml")
        assert read(s, "login.secret") is None
        home = os.path.abspath(s.home)
        got = secret_tool("app", "vantor", "kind", "device", "home", home, "device_id",
                          device_id, "host", "", "port", "0", "user", "admin")
        assert got == CAM_PW, repr(got)
        assert secret_tool("app", "vantor", "kind", "login", "home", home) == ADMIN_PW
        note = settings_note(s, "secrets-keyring")
        assert note == ["Passwords are kept in the desktop's keyring (Secret Service)."], note
        stop_client(s)
        # Written again at shutdown: still nothing in the clear.
        assert CAM_PW not in read(s, "camera.xml") and CAM_PW not in read(s, "camera.xml.bak")
        print("PASS")
    finally:
        s.close()


if __name__ == "__main__":
    main()
