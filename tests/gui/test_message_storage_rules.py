"""The message view's two storage rules, against two simulated cameras with recordings whose
answers come late: for a camera with a memory card in use, Search stays disabled and the local
snapshot is shown together with the card's recordings once they arrive; for a camera without a
card, the snapshot shows at once and Search can be pressed again while the camera answers.
"""
import os
import sys
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

WITH_CARD = "Card camera"
NO_CARD = "Cardless camera"
RECORDINGS = 3
LATE_MS = 4000


def cells(s, view):
    grid = [g for g in s.find_all("tree table", "Results", root=view) if s.showing(g)] or \
        [g for g in s.find_all(None, "Results", root=view) if s.showing(g)]
    if not grid:
        return []
    return [gui.name_of(c) for c in s.find_all("table cell", root=grid[0])
            if gui.name_of(c).endswith((".bmp", ".h264"))]


def main():
    build = sys.argv[1]
    s = gui.Session(build, "message-storage")
    ids = {WITH_CARD: gui.unique_device_id(), NO_CARD: gui.unique_device_id()}
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write("<fleet>\n" + "".join(
            f'<device id="{i}" name="{n}" kind="camera" user="admin" password="admin" '
            f'width="320" height="240" fps="5" recordings="{RECORDINGS}"/>\n'
            for n, i in ids.items()) + "</fleet>\n")
    today = time.strftime("%Y%m%d")
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        assert s.devsim(f"set {ids[WITH_CARD]} record_sd_status 2") == "ok 1"
        assert s.devsim(f"set {ids[NO_CARD]} record_sd_status 0") == "ok 1"
        s.prepare_home(panes=4, fleet=fleet)
        snaps = {}
        for n, i in ids.items():
            folder = os.path.join(s.home, "pic", today, i)
            os.makedirs(folder, exist_ok=True)
            snaps[n] = f"{today}_101010_123.bmp"
            with open(os.path.join(folder, snaps[n]), "wb") as f:
                f.write(b"BM" + bytes(200))
        s.start_client()
        main_window = s.window("Vantor Security Client")
        for n in ids:
            s.find("list item", f"{n}, Online", root=main_window, timeout_s=40)
        s.press(s.find("push button", "Alarms", root=main_window))
        view = s.window("Alarms")
        tree = s.find("list", root=view)
        search = s.find("push button", "Search", root=view)

        def start(name):
            s.click(s.find("list item", contains=name, root=tree))
            s.find("label", contains=name + " (Online)", root=view, timeout_s=10)
            s.press(s.find("check box", "All", root=view))
            s.press(s.find("check box", "Day", root=view))
            assert s.devsim(f"delay {ids[name]} {LATE_MS}").startswith("ok")
            s.press(search)
            # The press lands a moment later: the view is told apart by the disabled button
            # (with a card) or the snapshot shown (without).

        # With a card: Search waits, and nothing is listed until the card's list is in.
        start(WITH_CARD)
        gui.wait_for("Search disabled while the camera answers",
                     lambda: not sheet_gui.enabled(search), 5, 0.1)
        assert cells(s, view) == [], cells(s, view)
        listed = gui.wait_for("the snapshot and the card's recordings together", lambda: (
            lambda c: c if len(c) == RECORDINGS + 1 else None)(cells(s, view)), 30, 0.3)
        assert snaps[WITH_CARD] in listed, listed
        assert sheet_gui.enabled(search)
        assert s.devsim(f"delay {ids[WITH_CARD]} 0").startswith("ok")

        # Without a card: the snapshot at once, Search ready again before the camera answers.
        start(NO_CARD)
        first = gui.wait_for("the snapshot at once", lambda: (
            lambda c: c if c == [snaps[NO_CARD]] else None)(cells(s, view)), 3, 0.1)
        assert sheet_gui.enabled(search), "Search stayed disabled for a camera without a card"
        s.screenshot("messages-no-card", "Alarms")
        gui.wait_for("the late recordings after", lambda: len(cells(s, view)) == RECORDINGS + 1,
                     30, 0.3)
        print("without a card, first:", first)
        print("PASS")
        return 0
    except Exception:
        traceback.print_exc()
        print("client log:", os.path.join(s.work, "client.log"))
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
