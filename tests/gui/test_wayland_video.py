"""Video on a Wayland desktop: the client on a headless weston (pixman renderer, Xwayland
beside it) with no platform forced picks Qt's wayland plugin, and nine cameras with camera-like
pictures play in the grid. Read from pictures of the compositor's output: every pane shows
changing pictures, and nothing changes outside the panes (no picture at a stale place); the
same after a re-split to four panes, after a pane was maximised and given back, and in full
screen; the control panel stays over the pictures, and the no-signal notice shows over a
stalled camera's pane; a camera's recording, found in the alarms window and opened with its
Play button for the selected row, plays in the playback dialog's video area. The accessibility
bus drives it all (no pointer can be moved on Wayland).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

CAMERAS = 9
WIDTH, HEIGHT = 1600, 900


def rgb(png):
    """The whole output as raw RGB bytes."""
    return subprocess.run(["ffmpeg", "-loglevel", "error", "-i", png, "-f", "rawvideo",
                           "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout


def pixel(data, x, y):
    i = (y * WIDTH + x) * 3
    return data[i:i + 3]


def inside(rects, x, y, slack):
    return any(rx - slack <= x < rx + rw + slack and ry - slack <= y < ry + rh + slack
               for rx, ry, rw, rh in rects)


def check_live(s, name, panes, area, offset=None):
    """Two pictures a second apart: each pane rectangle shows a picture (many colours) that
    changed, and no pixel of `area` outside the panes changed. Rectangles are in window
    coordinates; the compositor places the window, so its place on the output (`offset`) is
    found once from where the first grid's pictures change. Returns the offset."""
    first = rgb(s.screenshot(name + "-a"))
    time.sleep(1.0)
    second = rgb(s.screenshot(name))
    rects = [s_rect(p) for p in panes]
    if offset is None:
        changed = [(x, y) for y in range(0, HEIGHT, 2) for x in range(0, WIDTH, 2)
                   if pixel(first, x, y) != pixel(second, x, y)]
        assert changed, f"{name}: nothing on the output changed"
        offset = (min(x for x, _ in changed) - min(r[0] for r in rects),
                  min(y for _, y in changed) - min(r[1] for r in rects))
        print(name, "window at", offset)
    ox, oy = offset
    rects = [(x + ox, y + oy, w, h) for x, y, w, h in rects]
    for p, (x, y, w, h) in zip(panes, rects):
        colours, changed, samples = set(), 0, 0
        for yy in range(max(y + 4, 0), min(y + h - 4, HEIGHT), 5):
            for xx in range(max(x + 4, 0), min(x + w - 4, WIDTH), 5):
                a, b = pixel(first, xx, yy), pixel(second, xx, yy)
                colours.add(b)
                samples += 1
                changed += a != b
        assert len(colours) >= 200, f"{name}: pane {gui.name_of(p)!r} at {(x, y, w, h)} " \
                                    f"shows {len(colours)} colours: no picture"
        assert changed >= samples // 50, f"{name}: pane {gui.name_of(p)!r} did not change " \
                                         f"({changed} of {samples} samples)"
    ax, ay, aw, ah = area
    ax, ay = ax + ox, ay + oy
    stray = [(xx, yy) for yy in range(max(ay, 0), min(ay + ah, HEIGHT), 2)
             for xx in range(max(ax, 0), min(ax + aw, WIDTH), 2)
             if not inside(rects, xx, yy, 2) and pixel(first, xx, yy) != pixel(second, xx, yy)]
    assert len(stray) <= 4, f"{name}: pictures changed outside the panes at {stray[:10]}"
    return offset


def s_rect(obj):
    """A control's rectangle in its window."""
    e = obj.queryComponent().getExtents(gui.pyatspi.WINDOW_COORDS)
    return e.x, e.y, e.width, e.height


def shown_panes(s, count):
    def look():
        panes = [p for p in s.panes() if s.showing(p)]
        live = [p for p in panes
                if p.getState().contains(gui.pyatspi.STATE_ANIMATED)]
        return live if len(panes) == count and len(live) == count else None
    return gui.wait_for(f"{count} live panes", look, 60)


def press_shown(s, name):
    """Presses the push button of this name that is on the screen (a popup shown again may
    leave an older, hidden copy on the bus)."""
    s.press(gui.wait_for(f"button {name!r} shown", lambda: (
        [b for b in s.find_all("push button", name) if s.showing(b)] or [None])[0], 15))


def select_row(s, cell):
    """Selects a table cell's row as a screen reader does: the cell's own action, else the
    table's selection."""
    action = cell.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Toggle" in names or "toggle" in names:
        action.doAction(names.index("Toggle" if "Toggle" in names else "toggle"))
    else:
        cell.parent.querySelection().selectChild(cell.getIndexInParent())


def check_playback(s, ids, main_window):
    """A recording in the playback dialog on Wayland: the live pictures are stopped first, so
    that what changes between two pictures of the output is the recording playing; it changes
    within a rectangle the size of the dialog's video area, and shows a picture there."""
    for device_id in ids:
        for channel in (1, 2, 3):
            s.devsim(f"stall {device_id} {channel} 600000")
    gui.wait_for("the no-signal notices", lambda: len(
        [n for n in s.find_all("label", contains="No signal") if s.showing(n)]) >= 4, 30)
    s.press(s.find("push button", "Alarms", root=main_window))
    view = s.window("Alarms")
    s.find("label", contains="(Online)", root=view, timeout_s=10)
    s.press(s.find("check box", "Recordings", root=view))
    s.press(s.find("check box", "Week", root=view))
    search = s.find("push button", "Search", root=view)
    s.press(search)
    # The page is built again when the device's list is complete: the row is taken after.
    time.sleep(0.3)
    gui.wait_for("the search to end", lambda: search.getState().contains(
        gui.pyatspi.STATE_ENABLED), 20)
    cell = s.find("table cell", "Recording on the device", root=view, timeout_s=20)
    play = s.find("push button", "Play", root=view)
    if not cell.getState().contains(gui.pyatspi.STATE_SELECTED):
        select_row(s, cell)
    gui.wait_for("Play enabled for the selected recording",
                 lambda: play.getState().contains(gui.pyatspi.STATE_ENABLED), 10)
    s.press(play)
    try:
        dialog = s.find("dialog", contains="Playback video: ", timeout_s=15)
    except gui.GuiError:
        s.screenshot("wayland-playback-missing")
        print("windows:", [(gui.role_of(w), gui.name_of(w)) for w in s.app],
              "selected:", cell.getState().contains(gui.pyatspi.STATE_SELECTED),
              "play enabled:", play.getState().contains(gui.pyatspi.STATE_ENABLED))
        raise
    problems = gui.accessibility_problems(dialog)
    assert not problems, problems
    video = s.find(None, "Playback video", root=dialog, timeout_s=5)
    s.press(s.find("push button", "Play", root=dialog))
    hint = s.find("label", contains="press Play to watch it", root=dialog, timeout_s=5)
    gui.wait_for("the hint to go once playing", lambda: not s.showing(hint), 20)
    time.sleep(1.0)  # the first pictures reach the video area
    first = rgb(s.screenshot("wayland-playback-a"))
    time.sleep(1.0)
    second = rgb(s.screenshot("wayland-playback"))
    changed = [(x, y) for y in range(0, HEIGHT, 2) for x in range(0, WIDTH, 2)
               if pixel(first, x, y) != pixel(second, x, y)]
    assert len(changed) >= 200, f"the playback dialog's video did not change ({len(changed)})"
    # The recording's time stamp sits in its picture's top left corner: the first change
    # places the video area on the output.
    vx, vy, w, h = s_rect(video)
    ox, oy = min(x for x, _ in changed) - vx, min(y for _, y in changed) - vy
    print("playback video area at", (vx + ox, vy + oy, w, h))
    # Besides the picture only the position (slider and times) moves.
    moving = [video] + [c for c in s.find_all("slider", root=dialog) + s.find_all(
        "label", root=dialog) if s.showing(c)]
    rects = [(x + ox, y + oy, cw, ch) for x, y, cw, ch in map(s_rect, moving)]
    stray = [(x, y) for x, y in changed if not inside(rects, x, y, 2)]
    assert len(stray) <= 4, f"pictures changed outside the video area at {stray[:10]}"
    inner = [(x, y) for x, y in changed if inside(rects[:1], x, y, 0)]
    assert len(inner) >= (w * h // 4) // 50, f"the video area hardly changed ({len(inner)})"
    colours = {pixel(second, x, y) for y in range(vy + oy + 4, vy + oy + h - 4, 3)
               for x in range(vx + ox + 4, vx + ox + w - 4, 3)}
    assert len(colours) >= 200, f"the video area shows {len(colours)} colours: no picture"
    s.press(s.find("push button", "Close", root=dialog))
    s.gone(dialog, "the playback dialog to close")


def main():
    gui.require_tools("weston", "weston-screenshooter", "Xwayland")
    build = sys.argv[1]
    s = gui.Session(build, "wayland")
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    ids = [gui.unique_device_id() for _ in range(CAMERAS)]
    with open(fleet, "w") as f:
        f.write("<fleet>\n")
        for k in range(CAMERAS):
            f.write(f'<device id="{ids[k]}" name="Cam {k + 1}" kind="camera" '
                    f'user="admin" password="admin" width="640" height="360" fps="10" '
                    'recordings="3"/>\n')
        f.write("</fleet>\n")
    try:
        s.start_wayland(f"{WIDTH}x{HEIGHT}")
        s.start_devsim(None, fleet=fleet, content="scene")
        s.prepare_home(panes=9, fleet=fleet)
        s.start_client()
        with open(f"/proc/{s.client.pid}/maps") as m:
            maps = m.read()
        assert "libqwayland" in maps, "the client did not load Qt's wayland plugin"

        main_window = s.window("Vantor Security Client")
        grid = main_window.getChildAtIndex(0).getChildAtIndex(0)
        panes = shown_panes(s, 9)
        at = check_live(s, "wayland-grid9", panes, s_rect(grid))

        # Another split: four panes, live where the grid now puts them.
        s.press(s.find("push button", "Split", root=main_window))
        press_shown(s, "4 panes")
        panes = shown_panes(s, 4)
        check_live(s, "wayland-grid4", panes, s_rect(grid), at)

        # A pane maximised in its grid, then given back.
        first = panes[0]
        s.do_action(first, "Toggle")  # as a double-click
        gui.wait_for("one pane shown", lambda: len([p for p in s.panes() if s.showing(p)]) == 1,
                     15)
        check_live(s, "wayland-maximised", shown_panes(s, 1), s_rect(grid), at)
        s.do_action(first, "Toggle")
        panes = shown_panes(s, 4)
        check_live(s, "wayland-restored", panes, s_rect(grid), at)

        # Full screen: the selected pane over the whole output.
        s.do_action(panes[1], "Press")  # selects it, as a click
        s.press(s.find("push button", "Split", root=main_window))
        press_shown(s, "Full screen")

        def full():
            for p in s.find_all(contains="Cam "):
                x, y, w, h = s_rect(p)
                if s.showing(p) and w >= WIDTH - 2 and h >= HEIGHT - 2:
                    return p
            return None
        try:
            pane = gui.wait_for("a pane full screen", full, 15)
        except gui.GuiError:
            s.screenshot("wayland-fullscreen-missing")
            print([(gui.name_of(p), s_rect(p), s.showing(p)) for p in s.find_all(contains="Cam ")])
            raise
        check_live(s, "wayland-fullscreen", [pane], s_rect(pane))
        s.do_action(pane, "Toggle")  # leaves full screen
        panes = shown_panes(s, 4)
        check_live(s, "wayland-back", panes, s_rect(grid), at)

        # The control panel over the panes: a pressed pane that is already selected opens it,
        # and the pictures stay below it.
        def panel():
            return ([w for w in s.find_all(None, "Control panel") if s.showing(w)] or [None])[0]
        for _ in range(2):
            if panel() is None:
                s.do_action(panes[1], "Press")
                time.sleep(0.5)
        shown = gui.wait_for("the control panel", panel, 10)
        time.sleep(0.5)
        a = rgb(s.screenshot("wayland-panel-a"))
        time.sleep(1.0)
        b = rgb(s.screenshot("wayland-panel"))
        x, y, w, h = s_rect(shown)
        x, y = x + at[0], y + at[1]
        # Inside its rounded corners.
        points = [(xx, yy) for yy in range(y + 12, y + h - 12, 3)
                  for xx in range(x + 12, x + w - 12, 3)]
        moving = sum(1 for xx, yy in points if pixel(a, xx, yy) != pixel(b, xx, yy))
        assert moving <= len(points) // 50, \
            f"pictures show through the control panel ({moving} of {len(points)} samples changed)"
        s.do_action(panes[1], "Press")  # closes it
        s.gone(shown, "the control panel to close")

        # A camera that stops sending: the no-signal notice shows over its last picture.
        stalled = [p for p in panes if gui.name_of(p) == "Cam 1"][0]
        for channel in (1, 2, 3):
            s.devsim(f"stall {ids[0]} {channel} 30000")
        notice = gui.wait_for("the no-signal notice", lambda: (
            [n for n in s.find_all("label", contains="No signal") if s.showing(n)] or [None])[0],
            30)
        time.sleep(1.5)  # the notice's copy goes over the picture at the next repaint
        shot = rgb(s.screenshot("wayland-no-signal"))
        x, y, w, h = s_rect(notice)
        x, y = x + at[0], y + at[1]
        samples = [pixel(shot, xx, yy) for yy in range(y + 3, y + h - 3, 3)
                   for xx in range(x + 3, x + w - 3, 3)]
        grey = sum(1 for p in samples if all(abs(c - 40) <= 6 for c in p))
        assert grey >= len(samples) // 3, \
            f"the no-signal notice of {gui.name_of(stalled)!r} is not over the picture " \
            f"({grey} of {len(samples)} samples in its colour)"

        check_playback(s, ids, main_window)
        print("ok: wayland video")
    finally:
        s.close()


if __name__ == "__main__":
    main()
