"""Alarms and the message view, driven as a user would through the accessibility bus against a
simulated camera with recordings on its card: the device row shows a thumbnail and no alarm
photo is stored for it; alarms raised on the simulator are stored as photos under today's
folder and listed for the device and the day; hand-made files with hostile names in the photo
folder are not listed; a snapshot is listed; the camera's recordings are listed by week with
paging.
"""
import glob
import os
import re
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Msg camera"
RECORDINGS = 30
ALARMS = 3
PHOTO = re.compile(r"^0033_\d{8}_\d{6}_\d{1,3}(_\d+)?\.jpg$")


def today():
    return time.strftime("%Y%m%d")


def photo_folder(s, device_id):
    return os.path.join(s.home, "alarmPhoto", today(), device_id)


def photos(s, device_id):
    folder = photo_folder(s, device_id)
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def result_names(s, dialog):
    """The file-name cells of the result grid shown."""
    grid = [g for g in s.find_all("tree table", "Results", root=dialog) if s.showing(g)] or \
        [g for g in s.find_all(None, "Results", root=dialog) if s.showing(g)]
    if not grid:
        return []
    return [gui.name_of(c) for c in s.find_all("table cell", root=grid[0])
            if re.match(r"^(\d{4}_)?\d{8}_\d{6}.*\.(jpg|bmp|avi)$|^rec", gui.name_of(c)) or
            gui.name_of(c).endswith(".h264") or gui.name_of(c).endswith(".mp4")]


def wait_rows(s, dialog, count, what, unlike=None):
    """The names once `count` rows are shown and two reads in a row agree: a read can straddle
    a search that rebuilds the grid, and then mixes cells of the old and the new page. A button
    pressed through the bus clicks a moment later, so a page that must change is told apart
    from the one before it (`unlike`)."""
    seen = []

    def settled():
        first = result_names(s, dialog)
        seen.append(first)
        if len(first) != count or (unlike is not None and set(first) & set(unlike)):
            return None
        return first if result_names(s, dialog) == first else None
    try:
        return gui.wait_for(what, settled, 20, 0.5)
    except gui.GuiError as e:
        raise gui.GuiError(f"{e}; last shown: {seen[-1] if seen else None}") from None


def main():
    build = sys.argv[1]
    s = gui.Session(build, "messages")
    device_id = gui.unique_device_id()
    try:
        s.start_display()
        s.start_devsim(f"id={device_id},name={NAME},kind=camera,user=admin,password=admin,"
                       f"width=320,height=240,fps=10,httpPort=-1,recordings={RECORDINGS}")
        os.makedirs(s.home, exist_ok=True)
        fleet = os.path.join(s.work, "fleet.xml")
        with open(fleet, "w") as f:
            f.write(f'<fleet><device id="{device_id}" name="{NAME}" kind="camera" '
                    'user="admin" password="admin"/></fleet>\n')
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        import subprocess
        subprocess.run([sys.executable, os.path.join(root, "scripts", "demo_home.py"), fleet,
                        s.home, "--panes", "4"], check=True)
        s.start_client()
        main_window = s.window("Vantor Security Client")

        # The thumbnail: shown in the device row, stored as 0000.jpg, and not as an alarm photo.
        layout_list = s.find("list", "Device list", root=main_window)
        device_row = gui.wait_for("the device row", lambda: layout_list.childCount > 0 and
                                  layout_list.getChildAtIndex(0))
        x, y, w, h = s.extents(device_row)
        # The row's icon place shows the picture (test bars: many colours) once it is stored.
        gui.wait_for("the thumbnail in the device row",
                     lambda: s.distinct_colours((x + 4, y + 8, 36, 24)) > 6, 40, 0.5)
        assert photos(s, device_id) == ["0000.jpg"], photos(s, device_id)
        s.screenshot("messages-thumbnail")

        # Alarms on the simulator: one photo each, under today's folder.
        for k in range(ALARMS):
            answer = s.devsim(f"alarm {device_id} motion")
            assert not answer.startswith("error"), answer
            gui.wait_for(f"alarm photo {k + 1}", lambda: len(
                [p for p in photos(s, device_id) if PHOTO.match(p)]) == k + 1, 20, 0.2)
        stored = [p for p in photos(s, device_id) if PHOTO.match(p)]
        print("alarm photos:", stored)

        # Hand-made files in the photo tree that no writer would make: never listed.
        folder = photo_folder(s, device_id)
        for bad in ["0033_bad.jpg", "0033_20260101_250000_1.jpg", "0034_20260101_101010_1.jpg",
                    "0033_20260101_101010_1.jpg.sh", "x" * 200 + ".jpg", ".0033_x.jpg"]:
            with open(os.path.join(folder, bad), "w") as f:
                f.write("x")
        os.makedirs(os.path.join(folder, "0033_20260101_101010_2.jpg"))  # a folder, not a file
        outside = os.path.join(s.work, "outside")
        os.makedirs(outside)
        with open(os.path.join(outside, "0033_20260101_101010_3.jpg"), "w") as f:
            f.write("secret")
        os.symlink(os.path.join(outside, "0033_20260101_101010_3.jpg"),
                   os.path.join(folder, "0033_20260101_101010_4.jpg"))
        os.makedirs(os.path.join(s.home, "alarmPhoto", today() + "0", device_id))
        with open(os.path.join(s.home, "alarmPhoto", today() + "0", device_id,
                               "0033_20260101_101010_5.jpg"), "w") as f:
            f.write("x")

        # A snapshot taken from the camera's pane: the pane's control panel, Snapshot.
        grid = main_window.getChildAtIndex(0).getChildAtIndex(0)

        def playing_pane():
            for i in range(grid.childCount):
                p = grid.getChildAtIndex(i)
                try:
                    if gui.name_of(p) == NAME and p.description and "No signal" not in p.description:
                        return p
                except Exception:
                    pass
            return None
        pane = gui.wait_for("the camera playing in a pane", playing_pane, 40)
        panel = None
        for attempt in range(3):  # the first click selects the pane, the next opens the panel
            s.click(pane)
            try:
                panel = gui.wait_for("the control panel", lambda: (
                    [p for p in s.find_all(None, "Control panel") if s.showing(p)] or [None])[0], 3)
                break
            except gui.GuiError:
                time.sleep(0.8)  # apart, so two clicks are not a double-click
        assert panel is not None, "the control panel did not open"
        pic_root = os.path.join(s.home, "pic")

        def snapshots():
            found = []
            for base, _dirs, files in os.walk(pic_root):
                found += [f for f in files if f.endswith(".bmp")]
            return found
        s.press(s.find("push button", "Snapshot", root=panel))
        snaps = gui.wait_for("the snapshot file", lambda: snapshots() or None, 20, 0.2)
        snap = snaps[0]
        print("snapshot:", snap)
        s.key("Escape")

        # The message view: the device, today, alarm photos.
        s.press(s.find("push button", "Alarms", root=main_window))
        view = s.window("Alarms")
        tree = s.find("list", root=view)
        row = s.find("list item", contains=NAME, root=tree)
        s.click(row)
        s.find("label", contains=NAME + " (Online)", root=view, timeout_s=10)
        s.press(s.find("check box", "Alarm photos", root=view))
        s.press(s.find("check box", "Day", root=view))
        s.press(s.find("push button", "Search", root=view))
        names = wait_rows(s, view, ALARMS, "the alarm photos listed")
        assert sorted(names) == sorted(stored), (names, stored)
        s.find("table cell", "Motion alarm", root=view)
        s.screenshot("messages-alarms", "Alarms")

        s.press(s.find("check box", "Snapshots", root=view))
        s.press(s.find("push button", "Search", root=view))
        listed = wait_rows(s, view, 1, "the snapshot listed")
        assert listed == [snap], (listed, snap)

        # The camera's recordings over three weeks: three pages (12, 12, 6).
        s.press(s.find("check box", "Recordings", root=view))
        s.press(s.find("check box", "Week", root=view))
        s.press(s.find("push button", "Search", root=view))
        first = wait_rows(s, view, 12, "the newest twelve recordings on page 1")
        s.find("table cell", "Recording on the device", root=view)
        s.screenshot("messages-recordings", "Alarms")
        s.press(s.find("push button", "Next page", root=view))
        wait_rows(s, view, 12, "page 2", unlike=first)
        s.press(s.find("push button", "Last page", root=view))
        wait_rows(s, view, RECORDINGS - 24, "the oldest recordings on the last page")
        # Page 4 does not exist: the view stays on page 3.
        s.press(s.find("check box", "Page 4", root=view))
        wait_rows(s, view, RECORDINGS - 24, "the last page kept")
        s.press(s.find("push button", "First page", root=view))
        assert wait_rows(s, view, 12, "page 1 again") == first

        # Opening a device recording opens the playback dialog over the view; Escape closes it
        # and leaves the view as it was.
        cell = s.find("table cell", first[0], root=view)
        s.click(cell, double=True)
        video = s.find(None, "Playback video", timeout_s=15)
        s.find("push button", "Play", timeout_s=5)
        s.find("label", first[0], timeout_s=5)  # the dialog names the chosen recording
        s.screenshot("messages-playback")
        print("open:", gui.name_of(video))
        s.key("Escape")
        s.gone(video, "the playback dialog to close on Escape")
        s.find("table cell", first[0], root=view)
        s.key("Escape")
        s.gone(view, "the message view to close on Escape")
        # The photos are still there, whole.
        for p in stored:
            path = os.path.join(folder, p)
            assert os.path.isfile(path) and os.path.getsize(path) > 100, path
        assert "0000.jpg" in photos(s, device_id)
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        traceback.print_exc()  # first: the tree below can push it out of a shortened log
        print("client log:", os.path.join(s.work, "client.log"))
        try:
            for obj in gui.walk(s.app):
                print("  ", gui.role_of(obj), repr(gui.name_of(obj)))
        except Exception:
            pass
        try:
            s.screenshot("failure")
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
