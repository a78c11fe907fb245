"""The tray presence, on a desktop with a tray (a stand-in StatusNotifierWatcher on the session
bus): the client registers its item, the item's tooltip counts unread alarms, its menu offers
Show, Mute alarms for 1 hour and Quit; muting turns the entry into Unmute; closing the window
asks once whether to keep running in the tray, and then alarms keep arriving while it is
closed; Show brings the window back; the event feed lists the alarms; Quit ends the client. No
notification server runs here: the client goes on without one."""
import os
import re
import subprocess
import sys

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

CAMERA = "Porch"
MENU = "com.canonical.dbusmenu"
ITEM = "org.kde.StatusNotifierItem"


TITLE = "Vantor Security Client"


def viewable(s, title):
    """Whether a top-level X window with this title is mapped and viewable."""
    try:
        return bool(s.x_window(title))
    except gui.GuiError:
        return False


def menu_entries(bus, service, path):
    """{label: id} of the menu's top level."""
    menu = bus.get_object(service, path)
    _, layout = menu.GetLayout(0, -1, [], dbus_interface=MENU)
    out = {}
    for child in layout[2]:
        cid, props = int(child[0]), child[1]
        if "label" in props:
            out[str(props["label"]).replace("&", "")] = cid
    return out


def click(bus, service, path, entry_id):
    bus.get_object(service, path).Event(dbus.Int32(entry_id), "clicked", dbus.Int32(0),
                                        dbus.UInt32(0), dbus_interface=MENU)


def tooltip(bus, service, path):
    props = bus.get_object(service, path).GetAll(ITEM, dbus_interface="org.freedesktop.DBus.Properties")
    return str(props["ToolTip"][2])


def main():
    build = sys.argv[1]
    s = gui.Session(build, "tray")
    cam = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{cam}" name="{CAMERA}" kind="camera" user="admin" '
                f'password="admin" width="320" height="240" fps="5"/>\n</fleet>\n')
    log = os.path.join(s.work, "tray.log")
    here = os.path.dirname(os.path.abspath(__file__))
    standin = subprocess.Popen(["/usr/bin/python3", os.path.join(here, "tray_standin.py"), log],
                               stdout=subprocess.PIPE, text=True)
    s.procs.append(standin)
    try:
        gui.wait_for("the tray stand-in", lambda: "ready" in standin.stdout.readline(), 10)
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        os.environ["VANTOR_DEBUG"] = "1"
        s.start_client()
        line = gui.wait_for("the client's tray item", lambda: open(log).read().strip()
                            if os.path.exists(log) and open(log).read().strip() else None, 20)
        service, path = line.split()[0], line.split()[1]
        bus = dbus.SessionBus()
        menu_path = str(bus.get_object(service, path).Get(
            ITEM, "Menu", dbus_interface="org.freedesktop.DBus.Properties"))
        entries = menu_entries(bus, service, menu_path)
        for want in ("Show", "Events", "Mute alarms for 1 hour", "Quit"):
            assert want in entries, (want, entries)
        gui.wait_for("the camera playing", lambda: [
            p for p in s.panes() if gui.name_of(p) == CAMERA and gui.description_of(p)], 40)
        assert "0 unread" in tooltip(bus, service, path), tooltip(bus, service, path)
        assert s.devsim(f"alarm {cam} motion").startswith("ok")
        gui.wait_for("the tray counting the alarm",
                     lambda: "1 unread" in tooltip(bus, service, path), 10)

        click(bus, service, menu_path, entries["Mute alarms for 1 hour"])
        gui.wait_for("the mute entry to offer unmuting",
                     lambda: "Unmute alarms" in menu_entries(bus, service, menu_path), 10)

        # Closing the window asks once; keeping it in the tray hides it and alarms go on.
        assert viewable(s, TITLE)
        # The title bar's skinned button takes a click (as the user gives it).
        s.click([b for b in s.find_all("push button", "Close") if s.showing(b)][0])
        box = gui.wait_for("the close question", lambda: [
            w for w in s.find_all(None, None, root=s.app, contains=None)
            if gui.role_of(w) in ("dialog", "alert") and s.showing(w)], 10)[0]
        ok = s.find("push button", "OK", root=box, timeout_s=10)
        s.screenshot("tray-close-question", TITLE)
        s.press(ok)
        gui.wait_for("the main window hidden", lambda: not viewable(s, TITLE), 10)
        assert s.client.poll() is None, "the client ended on close"
        assert s.devsim(f"alarm {cam} motion").startswith("ok")
        gui.wait_for("the alarm counted while closed",
                     lambda: "2 unread" in tooltip(bus, service, path), 10)

        click(bus, service, menu_path, entries["Show"])
        gui.wait_for("the main window back", lambda: viewable(s, TITLE), 10)
        pane = [p for p in s.panes() if gui.name_of(p) == CAMERA][0]
        gui.wait_for("the camera's picture back in its pane",
                     lambda: s.distinct_colours(s.extents(pane)) > 6, 15)
        s.screenshot("tray-shown-again")

        # The event feed, from the tray: both alarms, newest first, each row saying device,
        # kind and time.
        click(bus, service, menu_path, entries["Events"])
        feed = s.window("Events", timeout_s=10)
        # Alarms of one device less than a second apart share a row ("Motion ×2").
        def alarms_listed():
            n = 0
            for r in s.find_all("list item", root=feed):
                m = re.fullmatch(rf"{CAMERA}, Motion(?: \u00d7(\d+))?, \d\d:\d\d:\d\d",
                                 gui.name_of(r))
                n += int(m[1] or 1) if m else 0
            return n == 2
        gui.wait_for("both alarms in the feed", alarms_listed, 10)
        s.find("label", "Device filter", root=feed)
        s.find("label", "Kind filter", root=feed)
        assert len(s.find_all("combo box", root=feed)) == 2
        s.screenshot("tray-event-feed", "Events")

        # No notification server on this bus: a trace line, and the client went on.
        with open(os.path.join(s.work, "client.log")) as f:
            assert "notifications: the server did not take one" in f.read()

        click(bus, service, menu_path, entries["Quit"])
        gui.wait_for("the client to quit", lambda: s.client.poll() is not None, 30)
        assert s.client.returncode == 0, s.client.returncode
        with open(os.path.join(s.home, "alarms.ini")) as f:
            assert "keepInTray=1" in f.read()
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        print("tray log:", log)
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
