"""The recorder's camera channels and protection regions, against a simulated recorder. On the
camera-channel tab of the accessories page, channel 2 is emptied, the recorder's own search
lists the cameras it found, and double-clicking one puts it on channel 2, the first channel
without a camera; the recorder then holds it there. The protection-region window shows
channel 2's live video in its own pane; choosing scene 5 calls the camera's preset 4, and a
name given to the scene reaches the recorder's scene table and marks the scene in use. The
window's own control panel, opened from its pane, calls preset 3 on the same camera and goes
with the window. Closing the window gives channel 2 back its pane in the main grid. The bar's
scene window lists the devices and closes."""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import test_control_panel as panel_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

RECORDER = "Region recorder"
CHANNEL = 1  # channel 2 on screen


def inner(rect, margin=4):
    x, y, w, h = rect
    return (x + margin, y + margin, w - 2 * margin, h - 2 * margin)


def window_colours(s, title, window, rect):
    """Distinct colours of a rectangle (screen coordinates) of a top-level window, read from
    the window's own picture: without a window manager the root picture may miss a dialog."""
    wx, wy, _, _ = s.extents(window)
    x, y, w, h = rect
    xwd = os.path.join(s.work, "window.xwd")
    subprocess.run(["xwd", "-id", s.x_window(title), "-silent", "-display", s.display, "-out",
                    xwd], check=True)
    data = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", xwd, "-vf",
                           f"crop={w}:{h}:{x - wx}:{y - wy}", "-f", "rawvideo", "-pix_fmt",
                           "rgb24", "-"], check=True, capture_output=True).stdout
    return len({data[i:i + 3] for i in range(0, len(data) - 2, 3 * 7)})


def main():
    build = sys.argv[1]
    s = gui.Session(build, "recorder-regions")
    rec = gui.unique_device_id()
    fleet = s.recorder_fleet(rec, RECORDER)
    try:
        s.start_with_fleet(fleet)

        sheet = sheet_gui.open_sheet(s, RECORDER, rec)
        pages = s.find("list", "Settings pages", root=sheet.window)
        s.click(s.find("list item", "Accessories", root=pages))
        tab = gui.wait_for("the camera-channel tab", lambda: [
            x for x in s.find_all(None, "Camera channels", root=sheet.window)
            if gui.role_of(x) != "page tab" and s.showing(x)][0:1], 10)[0]
        edit = s.find("text", f"Camera of channel {CHANNEL + 1}", root=tab)
        gui.wait_for("the recorder's channels on the page",
                     lambda: s.text(edit) == f"Camera {CHANNEL + 1} \u2014 192.168.10.102", 20)

        # Empty channel 2: the recorder's record loses its host, the page says so.
        s.press(s.find("push button", f"Delete channel {CHANNEL + 1}", root=tab))
        gui.wait_for("channel 2 emptied on the recorder",
                     lambda: sheet.get(f"camerahost{CHANNEL}") == "", 15)
        gui.wait_for("channel 2 shown empty", lambda: s.text(edit) == "No camera", 15)
        assert sheet.get("camerahost0") == "192.168.10.101"

        # The recorder's search, then the second camera found goes to the first empty channel.
        s.press(s.find("push button", "Search", root=tab))
        found = s.find(None, "Cameras found", root=tab)
        cell = gui.wait_for("the cameras found", lambda: [
            x for x in s.find_all(None, "LANCAM1", root=found) if s.showing(x)][0:1], 20)[0]
        s.click(cell, double=True)
        gui.wait_for("the camera on channel 2 of the recorder",
                     lambda: sheet.get(f"camerahost{CHANNEL}") == "192.168.10.151", 15)
        assert sheet.get(f"cameradeviceid{CHANNEL}") == "WCAM100001SIM"
        assert sheet.get("cameradeviceid0") == "WCAM000000SIM", "channel 1 was overwritten"
        assert sheet.get("camerahost2") == "192.168.10.103"
        gui.wait_for("channel 2 shown with its camera",
                     lambda: s.text(edit).startswith("LANCAM1 \u2014 192.168.10.151"), 15)
        s.find("label", "Channel 2: Saved.", root=tab, timeout_s=15)
        # The same camera again: it is on a channel already, nothing is written.
        s.click(cell, double=True)
        s.find("label", contains="already records on channel 2", root=tab, timeout_s=10)
        s.screenshot("regions-channels", "Device settings")
        s.press(s.find("push button", "Close", root=sheet.window))
        s.gone(sheet.window, "the sheet to close")

        # The protection-region window, from the recorder's row.
        main = s.window("Vantor Security Client")
        row = s.find("list item", f"{RECORDER}, Online", root=main)
        x, y, _, _ = s.extents(row)
        s.xdotool("mousemove", x + 170, y + 26)  # the row's region button, left of settings
        s.xdotool("click", 1)
        region = s.window("Protection regions")
        channels = s.find("list", "Channel", root=region)
        s.click(s.find("list item", str(CHANNEL + 1), root=channels))
        scenes = s.find("list", "Scene", root=region)
        gui.wait_for("the scene list", lambda: scenes.childCount == 32, 20)
        pane = s.find(None, "Live video of the channel", root=region)
        gui.wait_for("channel 2's video in the window's pane",
                     lambda: window_colours(s, "Protection regions", region,
                                            inner(s.extents(pane))) > 40, 30, 1.0)

        # Scene 5 calls preset 4 on channel 2's camera.
        # The list is filled again whenever both tables have come in: a row found just before
        # a refill is gone, so the row is looked up afresh until the click lands.
        def choose_scene_5():
            s.click(s.find("list item", "5", root=scenes, timeout_s=2))
            return True
        gui.wait_for("scene 5 chosen", choose_scene_5, 15)
        gui.wait_for("preset 4 called on channel 2",
                     lambda: sheet.get(f"preset_call[{CHANNEL}]") == "4", 15)
        name = s.find("text", "Scene name", root=region)
        s.set_text(name, "Porch")
        # The tables come in again (here by Refresh; a write or a channel change does the same)
        # while the new name waits in its field: the name the user typed stays.
        row_before = s.find("list item", "5", root=scenes)
        s.press(s.find("push button", "Refresh", root=region))
        s.gone(row_before, "the scene list to be filled again", 15)
        s.find("list item", "5", root=scenes, timeout_s=15)
        assert s.text(name) == "Porch", f"the typed name was replaced by {s.text(name)!r}"
        s.press(s.find("push button", "Rename", root=region))
        gui.wait_for("the name in the recorder's scene table",
                     lambda: sheet.get(f"scene[{CHANNEL}][4]").startswith("1 0 ")
                     and sheet.get(f"scene[{CHANNEL}][4]").endswith(" Porch"), 15)
        s.find("label", "Saved.", root=region, timeout_s=15)
        s.find("list item", "5 (in use)", root=scenes, timeout_s=15)
        # Choosing "no accessory" and pressing Set binds nothing.
        accessories = s.find("list", "Associated device", root=region)
        s.click(s.find("list item", "No accessory", root=accessories))
        s.press(s.find("push button", "Set", root=region))
        assert sheet.get(f"scene[{CHANNEL}][4]").startswith("1 0 "), "a binding was written"
        s.screenshot("regions-window", "Protection regions")

        # The window's own control panel, opened from its pane as in the main grid, steers
        # channel 2's camera: preset 3 (number 2) called.
        panel = panel_gui.open_panel(s, pane)
        def panels_showing(root=None):
            return [p for p in s.find_all(None, "Control panel", root=root) if s.showing(p)]
        assert panels_showing(region) and not panels_showing(main), "not the window's own panel"
        s.press(s.find("push button", "Presets", root=panel))
        s.press(s.find(None, "Preset 3", root=panel))
        s.press(s.find("push button", "Go to", root=panel))
        gui.wait_for("preset 3 called on channel 2 from the panel",
                     lambda: sheet.get(f"preset_call[{CHANNEL}]") == "2", 15)
        assert sheet.get(f"ptz[{CHANNEL}]") == "35", sheet.get(f"ptz[{CHANNEL}]")
        s.screenshot("regions-panel", "Protection regions")
        s.press(s.find("push button", "Close", root=region))
        s.gone(region, "the region window to close")
        assert not panels_showing(), "a control panel still shows after the window closed"
        # Channel 2 played in the main grid before the window took it: it plays there again.
        frame = s.window("Vantor Security Client")
        grid = frame.getChildAtIndex(0).getChildAtIndex(0)
        panes = [grid.getChildAtIndex(i) for i in range(grid.childCount)]
        assert len(panes) == 4, len(panes)
        for i, p in enumerate(panes):
            gui.wait_for(f"video in grid pane {i + 1} after the window closed",
                         lambda: s.distinct_colours(inner(s.extents(p))) > 40, 20, 1.0)
        s.screenshot("regions-closed")

        # The scene window of the bar lists the devices; its close button closes it.
        s.press(s.find("push button", "Scenes", root=frame))
        scene_window = s.window("Scenes")
        s.find(None, contains=RECORDER, root=scene_window)
        s.screenshot("regions-scene-window", "Scenes")
        s.press(s.find("push button", "Close", root=scene_window))
        s.gone(scene_window, "the scene window to close")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        try:
            print("last live request:", s.devsim(f"get {rec} livestream"))
            s.screenshot("regions-failure")
        except Exception as e:  # the failure itself is what counts
            print("no failure picture:", e)
        print("client log:", os.path.join(s.work, "client.log"))
        print("devsim log:", os.path.join(s.work, "devsim.log"))
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
