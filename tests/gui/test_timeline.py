"""The timeline across three cameras whose recordings the simulator spread over two days (one
every four, five and six hours and forty minutes) and a fourth without any: each recording is
a bar named for its device and start, at the time the camera lists it; pressing a bar plays
that camera's recording; "Play together" from a moment the three have in common plays them
side by side with the skew of every pane reported and within 100 ms, the fourth pane saying
"No recording"; paused the clock stands, at 2x it runs twice as fast; choosing another bar
seeks the playback there. An alarm's photo is a mark at the alarm's time.
"""
import glob
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

# (name, minutes between recordings, count): the recordings twenty hours ago line up; the
# porch camera has none.
CAMERAS = [("Yard camera", 240, 6), ("Gate camera", 300, 5), ("Shed camera", 400, 3),
           ("Porch camera", 60, 0)]
BOUND_MS = 100
SKEW = re.compile(r"^Skew (\d+) ms \(bound 100 ms\): (.*)$")


def recordings(now_s, every_min, count):
    """(start seconds, file name) as the simulator's card makes them."""
    hour = now_s - now_s % 3600
    out = []
    for i in range(count, 0, -1):
        start = hour - i * every_min * 60 + 600
        name = time.strftime("%Y%m%d%H%M%S", time.gmtime(start)) + "_%d.h264" % (i % 2 == 0)
        out.append((start, name))
    return out


def sync_report(s):
    """The latest "sync skew ms:" line of the client's log: per pane (last, worst, frames
    shown, frames dropped), or None for a pane not measured."""
    with open(os.path.join(s.work, "client.log"), errors="replace") as f:
        lines = [line for line in f if "sync skew ms:" in line]
    if not lines:
        return None
    panes = {}
    for k, v in re.findall(r" (\d)=(\S+)", lines[-1]):
        panes[int(k)] = None if v == "-" else [int(x) for x in v.split("/")]
    return panes


def local(start_s):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(start_s))


def main():
    build = sys.argv[1]
    s = gui.Session(build, "timeline")
    ids = []
    while len(ids) < len(CAMERAS):
        i = gui.unique_device_id()
        if i not in ids:
            ids.append(i)
    try:
        s.start_display()
        now = int(time.time())
        fleet = os.path.join(s.work, "fleet.xml")
        with open(fleet, "w") as f:
            f.write("<fleet>\n")
            for device_id, (name, every, count) in zip(ids, CAMERAS):
                f.write(f'<device id="{device_id}" name="{name}" kind="camera" user="admin" '
                        f'password="admin" width="320" height="240" fps="10" httpPort="-1" '
                        f'recordings="{count}" recordEvery="{every}"/>\n')
            f.write("</fleet>\n")
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        os.environ["VANTOR_DEBUG"] = "1"  # the client logs the playback's skew report
        s.start_client()
        main_window = s.window("Vantor Security Client")
        devices = s.find("list", "Device list", root=main_window)
        for name, _, _ in CAMERAS:
            s.find("list item", f"{name}, Online", root=devices, timeout_s=30)

        # A PIR alarm on the yard camera: the client keeps its photo, the timeline marks it.
        assert s.devsim(f"alarm {ids[0]} pir").startswith("ok")
        alarm_at = time.time()
        photo = gui.wait_for("the alarm photo", lambda: (glob.glob(
            os.path.join(s.home, "**", "0037_*.jpg"), recursive=True) or [None])[0], 30)
        print("alarm photo:", photo)
        s.screenshot("timeline-main-window")
        s.press(s.find("push button", "Timeline", root=main_window))
        dialog = s.window("Timeline")
        problems = gui.accessibility_problems(dialog)
        assert not problems, problems
        view = s.find(None, "Timeline of recordings and events", root=dialog)
        expected = {name: recordings(now, every, count) for name, every, count in CAMERAS
                    if count > 0}
        oldest = min(start for rows in expected.values() for start, _ in rows)

        # Zoomed out until the view reaches back past the oldest recording: the label beside
        # the buttons names the visible range.
        def view_start():
            for label in s.find_all("label", root=dialog):
                m = re.match(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) - ", gui.name_of(label))
                if m:
                    return time.mktime(time.strptime(m.group(1), "%Y-%m-%d %H:%M:%S"))
            return None
        for _ in range(6):
            before = gui.wait_for("the visible range", view_start, 10)
            if before < oldest - 600:
                break
            s.press(s.find("push button", "Zoom out", root=dialog))
            gui.wait_for("the view to zoom out", lambda: (view_start() or before) < before, 10)
        assert view_start() < oldest - 600, (view_start(), oldest)
        days = {local(start)[:10] for rows in expected.values() for start, _ in rows}
        assert len(days) >= 2, days

        def bars():
            found = {}
            for obj in s.find_all("push button", root=view):
                parts = gui.name_of(obj).split(", ")
                if len(parts) == 3 and re.match(r"^\d+:\d\d:\d\d$", parts[2]):
                    found.setdefault(parts[0], []).append((parts[1], obj))
            return found

        def all_bars():
            found = bars()
            return all(len(found.get(n, [])) == len(rows) for n, rows in expected.items()) \
                and found
        try:
            found = gui.wait_for("every recording as a bar", all_bars, 40, 0.5)
        except gui.GuiError:
            print("bars:", {k: [t for t, _ in v] for k, v in bars().items()})
            s.screenshot("timeline-fail", "Timeline")
            raise
        for name, rows in expected.items():
            shown = sorted(t for t, _ in found[name])
            want = sorted(local(start) for start, _ in rows)
            assert shown == want, (name, shown, want)
        print("bars:", {k: len(v) for k, v in found.items()}, "over", sorted(days))
        marks = [gui.name_of(o) for o in s.find_all("push button", root=view)
                 if gui.name_of(o).startswith("Yard camera, Alarm, ")]
        assert len(marks) == 1, marks
        marked = time.mktime(time.strptime(marks[0].split(", ")[2], "%Y-%m-%d %H:%M:%S"))
        assert abs(marked - alarm_at) < 120, (marks, alarm_at)
        s.screenshot("timeline", "Timeline")

        # From the keyboard, in the view: Home centres on now, minus zooms out by half again,
        # Left pans a tenth of the view back.
        def view_range():
            for label in s.find_all("label", root=dialog):
                m = re.match(r"^(\S+ \S+) - (\S+ \S+)$", gui.name_of(label))
                if m:
                    return [time.mktime(time.strptime(t, "%Y-%m-%d %H:%M:%S")) for t in m.groups()]
            return None
        s.do_action(found["Yard camera"][0][1], "SetFocus")
        s.key("Home")
        gui.wait_for("the view centred on now", lambda: abs(sum(view_range()) / 2 - time.time())
                     < 120, 10)
        first, last = view_range()
        s.key("minus")
        gui.wait_for("the view zoomed out", lambda: view_range()[1] - view_range()[0] >
                     (last - first) * 1.4, 10)
        first, last = view_range()
        s.key("Left")
        gui.wait_for("the view panned back", lambda: abs((first - view_range()[0]) -
                     (last - first) / 10) < 5, 10)

        # The gate camera's latest recording, pressed: the playback dialog plays that file
        # from that camera (the simulator saw the request on that device only).
        gate = ids[1]
        start, file_name = expected["Gate camera"][-1]
        bar = dict(found["Gate camera"])[local(start)]
        s.do_action(bar, "Press")
        playback = s.find("dialog", contains="Playback video: " + file_name, timeout_s=20)
        s.press(s.find("push button", "Play", root=playback))

        gui.wait_for("the gate camera asked for the recording",
                     lambda: f"last_playback={file_name}" in s.devsim(f"stats {gate}"), 20)
        for other in (ids[0], ids[2], ids[3]):
            stats = s.devsim(f"stats {other}")
            assert " playbacks=0 " in stats, stats
        s.key("Escape")
        s.gone(playback, "the playback dialog to close")

        # Together from the moment the three recordings twenty hours ago have in common:
        # choosing the yard camera's bar there puts the cursor at its start.
        common = [start for start, _ in expected["Yard camera"]
                  if all(start in [st for st, _ in expected[n]] for n in expected)]
        assert common, expected
        yard = dict(bars()["Yard camera"])[local(common[0])]
        s.do_action(yard, "SetFocus")
        s.press(s.find("push button", "Play together", root=dialog))
        sync = s.window("Synchronised playback")
        problems = gui.accessibility_problems(sync)
        assert not problems, problems

        def measured():
            for label in s.find_all("label", root=sync):
                m = SKEW.match(gui.name_of(label))
                if m and all(re.search(re.escape(n) + r" \d+", m.group(2)) for n in expected):
                    return m
            return None
        try:
            m = gui.wait_for("skew measured on the three panes", measured, 40, 0.5)
            time.sleep(3)  # a few more seconds of play: the worst skew since the start counts
            m = measured()
        except gui.GuiError:
            print("labels:", [gui.name_of(l) for l in s.find_all("label", root=sync)])
            s.screenshot("sync-fail", "Synchronised playback")
            raise
        print("skew:", m.group(0))
        report = sync_report(s)
        print("report:", report)
        # At 1x every pane shows its pictures (10 a second) and drops next to none.
        assert all(report[k] and report[k][2] >= 20 and report[k][3] <= 5 for k in range(3)), \
            report
        worst = int(m.group(1))
        assert worst <= BOUND_MS, f"skew {worst} ms above {BOUND_MS} ms"
        for other in ids[:3]:
            assert " playbacks=0 " not in s.devsim(f"stats {other}"), other
        waiting = [gui.name_of(l) for l in s.find_all("label", root=sync)
                   if s.showing(l) and gui.name_of(l).endswith(": No recording")]
        assert waiting == ["Porch camera: No recording"], waiting
        s.screenshot("sync-playback", "Synchronised playback")

        # Paused, the common clock stands still; played again, it runs on.
        def clock_text():
            return [gui.name_of(l) for l in s.find_all("label", root=sync)
                    if re.match(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$", gui.name_of(l))]
        s.press(s.find("push button", "Pause", root=sync))
        s.find("push button", "Play", root=sync, timeout_s=5)
        held = clock_text()
        time.sleep(2.5)
        assert clock_text() == held, (held, clock_text())
        s.press(s.find("push button", "Play", root=sync))
        gui.wait_for("the clock to run again", lambda: clock_text() != held, 10)

        # Twice as fast.
        speed = s.find("combo box", "1x", root=sync)  # a list names itself by its choice
        s.click(speed)  # opens its list, on the current choice
        time.sleep(0.5)
        s.key("Down", "Return")
        s.find("combo box", "2x", root=sync, timeout_s=10)

        def clock_s():
            return time.mktime(time.strptime(clock_text()[0], "%Y-%m-%d %H:%M:%S"))
        t0, w0, r0 = time.time(), clock_s(), sync_report(s)
        time.sleep(6)  # the clock is shown to the second
        rate = (clock_s() - w0) / (time.time() - t0)
        print("clock rate at 2x: %.2f" % rate)
        assert 1.5 < rate < 2.6, rate
        m = measured()
        print("skew at 2x:", m and m.group(0))
        r1 = sync_report(s)
        print("report at 2x:", r1)
        # The device sends at 1x: at 2x a pane skips ahead, but still shows pictures.
        assert all(r1[k][2] - r0[k][2] >= 10 for k in range(3)), (r0, r1)
        s.screenshot("sync-playback-2x", "Synchronised playback")

        # Seeking from the timeline: choosing the yard camera's latest bar moves the cursor
        # there, and the playback with it; only the yard camera has a recording then.
        latest = expected["Yard camera"][-1][0]
        s.do_action(dict(bars()["Yard camera"])[local(latest)], "SetFocus")
        gui.wait_for("the clock at the yard camera's latest recording",
                     lambda: 0 <= clock_s() - latest < 30, 15)

        def waiting_panes():
            return sorted(gui.name_of(l) for l in s.find_all("label", root=sync)
                          if s.showing(l) and gui.name_of(l).endswith(": No recording"))
        gui.wait_for("only the yard camera playing", lambda: waiting_panes() == [
            "Gate camera: No recording", "Porch camera: No recording",
            "Shed camera: No recording"], 20)
        print("after the seek:", clock_text(), waiting_panes())
        assert m and int(m.group(1)) <= BOUND_MS, m and m.group(0)
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
