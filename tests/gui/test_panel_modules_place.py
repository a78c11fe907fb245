"""The control panel of a smart switch, driven through the accessibility bus against a
simulated switch that reports what reached it: the two single-command module buttons send
commands 9 and 8 (value 1) and the light switch its on command; a plain camera's panel offers
none of them. Where the panel opens: beside the pane it was opened for, inside the main
window; in the test's 2 x 2 grid no side has room, so over its own pane, covering the
other panes only where it is taller than its pane (the clear sides are a unit test's).
"""
import os
import sys
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_control_panel as panel_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

SWITCH = "Module switch"
CAMERA = "Module camera"
MODULE_BUTTONS = ("Module A", "Module B")


def overlap(a, b):
    """Area common to two (x, y, w, h) rectangles."""
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return max(0, w) * max(0, h)


def check_place(s, panel, pane, clear):
    """The panel lies inside the main window and sits against its pane (sharing an edge with
    it) or over it. clear: it covers no other pane; otherwise (no side has room) it hides
    less of the panes than it would over its own pane, where its own pane counts twice (the
    one the user watches, and under the pointer)."""
    main = s.extents(s.window("Vantor Security Client"))
    p = s.extents(panel)
    own = s.extents(pane)
    print("window", main, "panel", p, "pane", own)
    assert main[0] <= p[0] and main[1] <= p[1] and p[0] + p[2] <= main[0] + main[2] and \
        p[1] + p[3] <= main[1] + main[3], ("the panel leaves the window", main, p)
    others = [s.extents(o) for o in s.panes() if s.extents(o) != own]
    covered = sum(overlap(p, o) for o in others) + 2 * overlap(p, own)
    if clear:
        allowed = 0
    else:
        # The panel over its own pane's top right corner, kept in the window.
        x = min(max(own[0] + own[2] - p[2], main[0]), main[0] + main[2] - p[2])
        y = min(max(own[1], main[1]), main[1] + main[3] - p[3])
        over_own = (x, y, p[2], p[3])
        allowed = sum(overlap(over_own, o) for o in others) + 2 * overlap(over_own, own)
    assert covered <= allowed, ("the panel hides more than it must", p, covered, allowed)
    touches = (p[0] == own[0] + own[2] or p[0] + p[2] == own[0] or
               p[1] == own[1] + own[3] or p[1] + p[3] == own[1])
    over = overlap(p, own) == min(p[2], own[2]) * min(p[3], own[3])
    assert touches or over, ("the panel is neither beside nor over its pane", p, own)


def main():
    build = sys.argv[1]
    s = gui.Session(build, "panel-modules")
    switch = gui.unique_device_id()
    camera = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f'<fleet><device id="{switch}" name="{SWITCH}" kind="switch" user="admin" '
                'password="admin" width="320" height="240" fps="5"/>'
                f'<device id="{camera}" name="{CAMERA}" kind="camera" user="admin" '
                'password="admin" width="320" height="240" fps="5"/></fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()

        pane = gui.wait_for("the switch in a pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == SWITCH] or [None])[0], 40)
        panel = panel_gui.open_panel(s, pane)
        # The first pane has panes to its right and below and the window's edge to its left.
        check_place(s, panel, pane, clear=False)
        s.screenshot("panel-switch-modules")
        for name in MODULE_BUTTONS + ("Light",):
            assert [b for b in s.find_all(None, name, root=panel) if s.showing(b)], name
        sent = []
        for name, command in zip(MODULE_BUTTONS, (9, 8)):
            s.press(s.find("push button", name, root=panel))
            sent.append(f"{command}:1")
            gui.wait_for(f"{name} to reach the switch",
                         lambda: s.devsim(f"get {switch} modules") == "ok " + " ".join(sent), 10)
        s.press(s.find(None, "Light", root=panel))
        sent.append("3:1")
        gui.wait_for("the light's on command to reach the switch", lambda: (
            s.devsim(f"get {switch} modules"),
            s.devsim(f"get {switch} zel_wifi_light_status")) == ("ok " + " ".join(sent), "ok 1"),
            10)
        s.key("Escape")
        s.gone(panel, "the panel to hide")

        # A plain camera has no modules; its panel, too, opens beside its own pane.
        cam_pane = gui.wait_for("the camera in a pane", lambda: (
            [p for p in s.panes() if gui.name_of(p) == CAMERA] or [None])[0], 40)
        panel = panel_gui.open_panel(s, cam_pane)
        # The second pane has the device list to its right, narrower than the panel: the
        # panel goes over its own pane.
        check_place(s, panel, cam_pane, clear=False)
        for name in MODULE_BUTTONS + ("Light",):
            assert not [b for b in s.find_all(None, name, root=panel) if s.showing(b)], name
        s.screenshot("panel-camera-place")
        s.key("Escape")
        s.gone(panel, "the panel to hide")
        assert s.devsim(f"get {camera} modules").strip() == "ok", \
            s.devsim(f"get {camera} modules")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        traceback.print_exc()
        print("client log:", os.path.join(s.work, "client.log"))
        try:
            s.screenshot("panel-modules-failure")
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
