"""The first hour, from the keyboard and a screen reader: the first-run dialog names its fields
(the confirmation too) and its close button, asks for an empty field by its name, opens
centred, and logs the new administrator in (no second login); the login dialog on the next
start names its fields and title buttons; every dialog of the bottom bar and the lock screen
has no unnamed control and none the keyboard cannot reach (Tab reaches each in the dialogs).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

SCREEN = (1600, 900)
MAIN = "Vantor Security Client"


def check(s, window, what, keyboard=True):
    """The shared walk: named controls that take the focus, and (keyboard) each reached with
    Tab. The main window and the lock screen are walked with the keyboard in
    test_every_dialog_a11y, where a click first puts the focus into them."""
    gui.check_window(s, window, what, pages=False, keyboard=keyboard)


def assert_centred(s, window, what):
    x, y, w, h = s.extents(window)
    cx, cy = x + w // 2, y + h // 2
    assert abs(cx - SCREEN[0] // 2) <= 40 and abs(cy - SCREEN[1] // 2) <= 60, \
        f"{what} not centred: {(x, y, w, h)}"


def top_windows(s):
    out = []
    for i in range(s.app.childCount):
        w = s.app.getChildAtIndex(i)
        if w is not None and s.showing(w):
            out.append(w)
    return out


def main():
    build = sys.argv[1]
    s = gui.Session(build, "first_hour")
    try:
        s.start_display()
        s.start_devsim("id=%s,name=Hall,kind=camera,user=admin,password=admin,width=320,"
                       "height=240,fps=5,httpPort=-1" % gui.unique_device_id())
        s.prepare_home(panes=4)
        os.remove(os.path.join(s.home, "user.xml"))  # a first run
        s.start_client()

        first = s.window("Create administrator", timeout_s=40)
        check(s, first, "first run")
        for name in ("Administrator name", "Administrator password", "Confirm password"):
            s.find(None, name, root=first)
        s.find("push button", "Close", root=first)
        assert_centred(s, first, "the first-run dialog")
        s.screenshot("first-run", "Create administrator")

        # OK with nothing typed: the missing field by its name.
        s.press(s.find("push button", "OK", root=first))
        s.find("label", "Administrator name: please fill this in.", root=first, timeout_s=5)
        s.set_text(s.find("text", "Administrator name", root=first), "boss")
        s.press(s.find("push button", "OK", root=first))
        s.find("label", "Administrator password: please fill this in.", root=first, timeout_s=5)
        s.screenshot("first-run-missing", "Create administrator")
        s.set_text(s.find("password text", "Administrator password", root=first), "s3cret")
        s.set_text(s.find("password text", "Confirm password", root=first), "s3cret")
        s.press(s.find("push button", "OK", root=first))

        # Logged in at once: the main window, and no login dialog.
        main_window = s.window(MAIN, timeout_s=30)
        # (The login dialog carries the product's name as the main window does; it is a dialog.)
        assert not [w for w in top_windows(s) if gui.role_of(w) == "dialog"], \
            "a login dialog after the first run"
        with open(os.path.join(s.home, "user.xml"), encoding="utf-8") as f:
            assert "boss" in f.read()
        check(s, main_window, "main window", keyboard=False)

        # Every dialog of the bottom bar: named, reachable, and Escape closes it.
        for button in ("Devices", "Alarms", "Scenes", "System", "Users", "Settings"):
            before = {id(w) for w in top_windows(s)}
            names_before = [gui.name_of(w) for w in top_windows(s)]
            s.press(s.find("push button", button, root=main_window))
            opened = gui.wait_for(f"the window of {button}", lambda: [
                w for w in top_windows(s)
                if gui.name_of(w) not in names_before and gui.name_of(w) != MAIN], 15)[0]
            del before
            title = gui.name_of(opened)
            check(s, opened, f"{button} ({title})")
            s.screenshot("a11y-" + button.lower(), title)
            print(f"{button}: {title!r} ok")
            s.key("Escape")
            s.gone(opened, f"{title} to close on Escape")

        # The lock screen: its password field is named; the password unlocks.
        s.press(s.find("push button", "Lock", root=main_window))
        field = s.find("password text", "Password", root=main_window, timeout_s=10)
        check(s, main_window, "lock screen", keyboard=False)
        s.screenshot("a11y-lock")
        s.set_text(field, "s3cret")
        s.press(s.find("push button", "Unlock", root=main_window))
        gui.wait_for("the lock screen to go", lambda: not s.showing(field), 10)

        # The next start: the login dialog, named and centred.
        s.client.terminate()
        s.client.wait(timeout=30)
        s.start_client()
        login = gui.wait_for("the login dialog", lambda: [
            w for w in top_windows(s) if gui.role_of(w) == "dialog" and gui.name_of(w) == MAIN],
            40)[0]
        check(s, login, "login")
        for role, name in (("text", "User name"), ("password text", "Password"),
                           ("push button", "Close"), ("push button", "Minimise"),
                           ("push button", "Log in")):
            s.find(role, name, root=login)
        assert_centred(s, login, "the login dialog")
        s.screenshot("login", MAIN)
        s.set_text(s.find("password text", "Password", root=login), "s3cret")
        s.press(s.find("push button", "Log in", root=login))
        gui.wait_for("the main window after the login", lambda: [
            w for w in top_windows(s) if gui.role_of(w) != "dialog" and gui.name_of(w) == MAIN],
            30)
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
