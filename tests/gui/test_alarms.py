"""Alarms reaching the user, against simulated cameras and a stand-in notification server on
the session bus: a motion alarm marks the pane that shows the camera and puts a badge on its
row; a PIR alarm of a camera on no pane badges its row and gives exactly one notification that
names the device, carries the alarm photo and the actions Show and Dismiss; a burst of ten
alarms updates that one notification a few times at most and chimes at most a few times; Show
brings the camera up full size.
"""
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

ROOM = "Living room"
GARDEN = "Garden"


def notify_calls(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [r for r in (json.loads(x) for x in f if x.strip()) if "summary" in r]


def quiet(log, seconds):
    """The number of Notify calls once none came for `seconds` (bounded by 20 s)."""
    deadline = time.monotonic() + 20
    n, since = len(notify_calls(log)), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.2)
        m = len(notify_calls(log))
        if m != n:
            n, since = m, time.monotonic()
        elif time.monotonic() - since >= seconds:
            return n
    raise gui.GuiError("notifications kept coming")


def row(s, name):
    return [x for x in s.find_all(None, None) if gui.name_of(x).startswith(name + ", ")]


def main():
    build = sys.argv[1]
    s = gui.Session(build, "alarms")
    room_id, garden_id = gui.unique_device_id(), gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write("<fleet>\n")
        for did, name in ((room_id, ROOM), (garden_id, GARDEN)):
            f.write(f'<device id="{did}" name="{name}" kind="camera" user="admin" '
                    f'password="admin" width="320" height="240" fps="5"/>\n')
        f.write("</fleet>\n")
    log = os.path.join(s.work, "notify.jsonl")
    here = os.path.dirname(os.path.abspath(__file__))
    standin = subprocess.Popen(["/usr/bin/python3", os.path.join(here, "notify_standin.py"), log],
                               stdout=subprocess.PIPE, text=True)
    s.procs.append(standin)
    try:
        gui.wait_for("the notification stand-in", lambda: "ready" in standin.stdout.readline(), 10)
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=1, fleet=fleet)  # one pane: the garden camera has none
        os.environ["SDL_AUDIODRIVER"] = "dummy"  # the chimes play into SDL's dummy output
        os.environ["VANTOR_DEBUG"] = "1"
        s.start_client()
        gui.wait_for("the living room playing", lambda: [
            p for p in s.panes() if gui.name_of(p) == ROOM and gui.description_of(p)], 40)
        gui.wait_for("the garden camera online", lambda: [
            r for r in row(s, GARDEN) if "Online" in gui.name_of(r)], 40)

        # Motion on the living room: the pane's mark and the row's badge.
        assert s.devsim(f"alarm {room_id} motion").startswith("ok"), "devsim took no alarm"
        mark = s.find("label", contains="Motion ", timeout_s=10)
        assert gui.name_of(mark).startswith("Motion "), gui.name_of(mark)
        gui.wait_for("the living room's badge",
                     lambda: [r for r in row(s, ROOM) if "1 new alarms" in gui.name_of(r)], 10)
        s.screenshot("alarms-pane-mark", "Vantor Security Client")

        # PIR on the garden camera (on no pane): a badge and one notification with its photo.
        assert s.devsim(f"alarm {garden_id} pir").startswith("ok")
        gui.wait_for("the garden's badge",
                     lambda: [r for r in row(s, GARDEN) if "1 new alarms" in gui.name_of(r)], 10)
        gui.wait_for("a notification for the garden", lambda: [
            c for c in notify_calls(log) if c["summary"].startswith(GARDEN)], 15)
        garden = [c for c in notify_calls(log) if c["summary"].startswith(GARDEN)]
        assert len(garden) == 1, garden
        first = garden[0]
        assert first["summary"] == f"{GARDEN}: PIR alarm", first["summary"]
        assert first["actions"] == ["show", "Show", "dismiss", "Dismiss"], first["actions"]
        image = first["hints"].get("image-path", "")
        assert image.startswith("file://") and image.endswith(".jpg"), first["hints"]
        photo = image[len("file://"):]
        assert os.path.getsize(photo) > 0, photo
        assert "/0037_" in photo, photo  # the PIR alarm's own photo
        before = quiet(log, 4)
        assert len([c for c in notify_calls(log) if c["summary"].startswith(GARDEN)]) == 1

        # A burst of ten: the same notification is updated, a few times at most.
        for _ in range(10):
            assert s.devsim(f"alarm {garden_id} pir").startswith("ok")
        after = quiet(log, 5)
        burst = notify_calls(log)[before:]
        assert 1 <= len(burst) <= 3, burst
        assert all(c["replaces"] == first["id"] for c in burst), burst
        assert "11 new alarms" in burst[-1]["body"], burst[-1]["body"]
        # One chime per device every few seconds, however many alarms.
        with open(os.path.join(s.work, "client.log")) as f:
            chimes = [x for x in f if x.startswith("alarm sound 0 for ")]
        assert any(room_id in x for x in chimes), chimes
        garden_chimes = [x for x in chimes if garden_id in x]
        assert 1 <= len(garden_chimes) <= 3, garden_chimes
        assert not [x for x in open(os.path.join(s.work, "client.log"))
                    if "no sound output" in x], "the chime found no output"
        gui.wait_for("the garden's badge counting the burst",
                     lambda: [r for r in row(s, GARDEN) if "11 new alarms" in gui.name_of(r)], 10)

        # Show: the garden camera comes up full size.
        bus = subprocess.run(["dbus-send", "--session", "--print-reply",
                              "--dest=org.freedesktop.Notifications",
                              "/org/freedesktop/Notifications", "org.vantor.Test.Invoke",
                              f"uint32:{first['id']}", "string:show"], capture_output=True,
                             text=True)
        assert bus.returncode == 0, bus.stderr
        gui.wait_for("the garden camera in a pane", lambda: [
            p for p in s.panes() if gui.name_of(p) == GARDEN and s.showing(p)], 20)
        gui.wait_for("the garden's badge read",
                     lambda: [r for r in row(s, GARDEN) if "new alarms" not in gui.name_of(r)], 10)
        s.screenshot("alarms-show-garden", "Vantor Security Client")

        # The event feed from the title bar's button: both devices' alarms, newest first.
        button = [b for b in s.find_all("push button") if gui.name_of(b).startswith("Events")
                  and s.showing(b)][0]
        s.press(button)
        feed = s.window("Events", timeout_s=10)
        rows = gui.wait_for("the alarms in the feed", lambda: [
            gui.name_of(r) for r in s.find_all("list item", root=feed)
            if gui.name_of(r).startswith((ROOM + ", ", GARDEN + ", "))] or None, 10)
        assert rows[0].startswith(f"{GARDEN}, PIR alarm"), rows
        assert rows[-1].startswith(f"{ROOM}, Motion, "), rows
        s.screenshot("alarms-event-feed", "Events")
        print("notify calls:", after)
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        print("devsim log:", os.path.join(s.work, "devsim.log"))
        print("notify log:", log)
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
