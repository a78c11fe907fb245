"""Where the user sets how alarms reach them, against three simulated cameras (one on the only
pane, recording locally from the start; two on none) and a stand-in notification server:
"Desktop notifications for this device" turned off in the garden camera's edit dialog stops
the garden's notifications while the yard's still come; "Desktop notifications for alarms"
turned off in the Settings dialog stops them all, and alarms.ini and the tray's menu (a
stand-in StatusNotifierWatcher) say so, and turned on again in the tray's menu it shows on in
Settings; the living room's "Recording started" row opens the recording it made in the playback dialog.
"""
import glob
import os
import re
import subprocess
import sys
import time

import dbus
import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402
from test_alarms import notify_calls, quiet, row  # noqa: E402
from test_tray import ITEM, MENU, click  # noqa: E402

ROOM = "Living room"
GARDEN = "Garden"
YARD = "Yard"
DEVICE_SWITCH = "Desktop notifications for this device"
GLOBAL_SWITCH = "Desktop notifications for alarms"


def checked(obj):
    return obj.getState().contains(pyatspi.STATE_CHECKED)


def open_edit(s, name):
    return s.open_by_double_click(lambda: row(s, name)[0],
                                  lambda: s.window("Edit device", timeout_s=5))


def tray_toggles(bus, service, path):
    """{label: (id, toggle-state)} of the tray menu's top level."""
    _, layout = bus.get_object(service, path).GetLayout(0, -1, [], dbus_interface=MENU)
    out = {}
    for child in layout[2]:
        props = child[1]
        if "label" in props:
            out[str(props["label"]).replace("&", "")] = (int(child[0]),
                                                         int(props.get("toggle-state", -1)))
    return out


def from_device(log, name):
    return [c for c in notify_calls(log) if c["summary"].startswith(name + ":")]


def main():
    build = sys.argv[1]
    s = gui.Session(build, "alarm_settings")
    ids = {ROOM: gui.unique_device_id(), GARDEN: gui.unique_device_id(),
           YARD: gui.unique_device_id()}
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write("<fleet>\n")
        for name, did in ids.items():
            f.write(f'<device id="{did}" name="{name}" kind="camera" user="admin" '
                    f'password="admin" width="320" height="240" fps="5"/>\n')
        f.write("</fleet>\n")
    log = os.path.join(s.work, "notify.jsonl")
    here = os.path.dirname(os.path.abspath(__file__))
    standin = subprocess.Popen(["/usr/bin/python3", os.path.join(here, "notify_standin.py"), log],
                               stdout=subprocess.PIPE, text=True)
    s.procs.append(standin)
    tray_log = os.path.join(s.work, "tray.log")
    tray = subprocess.Popen(["/usr/bin/python3", os.path.join(here, "tray_standin.py"), tray_log],
                            stdout=subprocess.PIPE, text=True)
    s.procs.append(tray)
    try:
        gui.wait_for("the notification stand-in", lambda: "ready" in standin.stdout.readline(), 10)
        gui.wait_for("the tray stand-in", lambda: "ready" in tray.stdout.readline(), 10)
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=1, fleet=fleet)  # the garden and the yard have no pane
        sysconfig = os.path.join(s.home, "sysconfig.xml")
        with open(sysconfig, encoding="utf-8") as f:
            text = f.read()
        with open(sysconfig, "w", encoding="utf-8") as f:
            f.write(re.sub(r"<AutoStartRecord>0<", "<AutoStartRecord>1<", text))
        os.environ["SDL_AUDIODRIVER"] = "dummy"
        s.start_client()
        line = gui.wait_for("the client's tray item", lambda: open(tray_log).read().strip()
                            if os.path.exists(tray_log) and open(tray_log).read().strip()
                            else None, 20)
        service, item_path = line.split()[0], line.split()[1]
        bus = dbus.SessionBus()
        menu_path = str(bus.get_object(service, item_path).Get(
            ITEM, "Menu", dbus_interface="org.freedesktop.DBus.Properties"))
        assert tray_toggles(bus, service, menu_path)["Desktop notifications"][1] == 1
        gui.wait_for("the living room playing", lambda: [
            p for p in s.panes() if gui.name_of(p) == ROOM and gui.description_of(p)], 40)
        for name in (GARDEN, YARD):
            gui.wait_for(f"{name} online",
                         lambda n=name: [r for r in row(s, n) if "Online" in gui.name_of(r)], 40)
        recording = gui.wait_for("the living room's recording file", lambda: sorted(glob.glob(
            os.path.join(s.home, "rec", "RecordFiles", "*", ids[ROOM], "*.avi"))), 30)[0]

        # The garden's own switch, in its edit dialog: on for a listed device, then off.
        edit = open_edit(s, GARDEN)
        switch = s.find("check box", DEVICE_SWITCH, root=edit)
        assert checked(switch), "a device notifies unless told otherwise"
        s.press(switch)
        gui.wait_for("the switch off", lambda: not checked(switch), 5)
        s.screenshot("alarm-settings-edit-device", "Edit device")
        s.press(s.find("push button", "OK", root=edit))
        s.gone(edit, "the edit dialog to close")

        assert s.devsim(f"alarm {ids[GARDEN]} pir").startswith("ok")
        assert s.devsim(f"alarm {ids[YARD]} pir").startswith("ok")
        gui.wait_for("a notification for the yard", lambda: from_device(log, YARD), 15)
        gui.wait_for("the garden's badge",
                     lambda: [r for r in row(s, GARDEN) if "new alarms" in gui.name_of(r)], 10)
        quiet(log, 4)
        assert not from_device(log, GARDEN), from_device(log, GARDEN)

        # The global switch in Settings: the tray's state, then off for every device.
        s.press(s.find("push button", "Settings"))
        settings = s.window("System settings")
        switch = s.find("check box", GLOBAL_SWITCH, root=settings)
        assert checked(switch)
        assert checked(s.find("check box", "Alarm sounds", root=settings))
        s.press(switch)
        gui.wait_for("the global switch off", lambda: not checked(switch), 5)
        s.screenshot("alarm-settings-system", "System settings")
        s.press(s.find("push button", "OK", root=settings))
        s.gone(settings, "the settings dialog to close")
        with open(os.path.join(s.home, "alarms.ini"), encoding="utf-8") as f:
            ini = f.read()
        assert "notifications=false" in ini, ini
        assert ids[GARDEN] in ini, ini  # the garden's own switch is kept too
        before = len(notify_calls(log))
        for _ in range(3):
            assert s.devsim(f"alarm {ids[YARD]} motion").startswith("ok")
            time.sleep(0.3)  # three separate alarms, not one burst
        gui.wait_for("the yard's badge counting them", lambda: [
            r for r in row(s, YARD) if "4 new alarms" in gui.name_of(r)], 10)
        assert quiet(log, 4) == before, notify_calls(log)[before:]
        toggles = tray_toggles(bus, service, menu_path)
        assert toggles["Desktop notifications"][1] == 0, toggles
        assert toggles["Alarm sounds"][1] == 1, toggles

        # On again from the tray's menu: Settings shows it on.
        click(bus, service, menu_path, toggles["Desktop notifications"][0])
        gui.wait_for("the tray's switch on", lambda: tray_toggles(
            bus, service, menu_path)["Desktop notifications"][1] == 1, 10)
        s.press(s.find("push button", "Settings"))
        settings = s.window("System settings")
        assert checked(s.find("check box", GLOBAL_SWITCH, root=settings))
        s.press(s.find("push button", "Cancel", root=settings))
        s.gone(settings, "the settings dialog to close")

        # The living room's recording, from its row in the event feed (keyboard: Enter).
        events = [b for b in s.find_all("push button") if gui.name_of(b).startswith("Events")
                  and s.showing(b)][0]
        s.press(events)
        feed = s.window("Events", timeout_s=10)
        started = s.find("list item", root=feed, contains=f"{ROOM}, Recording started")
        s.click(started)
        s.key("Return")
        base = os.path.basename(recording)

        def playback():
            for i in range(s.app.childCount):
                w = s.app.getChildAtIndex(i)
                if w is not None and gui.name_of(w).endswith(": " + base) and s.showing(w):
                    return w
            return None
        player = gui.wait_for(f"the playback dialog for {base}", playback, 15)
        print("playback:", gui.name_of(player))
        s.screenshot("alarm-settings-playback", base)
        s.key("Escape")
        s.gone(player, "the playback dialog to close")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        print("notify log:", log)
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
