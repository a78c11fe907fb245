"""The alarms window opens on the first device's events of today. A device recording in the
playback dialog as a new user meets it: the dialog is named for
the recording on the accessibility bus and has no unnamed control; before Play the video area
says what to do; playing, the position and the length are times, not byte counts.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Playback camera"
CLOCK = re.compile(r"^\d\d:\d\d:\d\d$")


def main():
    build = sys.argv[1]
    s = gui.Session(build, "playback_time")
    device_id = gui.unique_device_id()
    try:
        s.start_display()
        s.start_devsim(f"id={device_id},name={NAME},kind=camera,user=admin,password=admin,"
                       "width=320,height=240,fps=10,httpPort=-1,recordings=3")
        fleet = os.path.join(s.work, "fleet.xml")
        with open(fleet, "w") as f:
            f.write(f'<fleet><device id="{device_id}" name="{NAME}" kind="camera" '
                    'user="admin" password="admin"/></fleet>\n')
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        main_window = s.window("Vantor Security Client")
        s.find("list item", f"{NAME}, Online",
               root=s.find("list", "Device list", root=main_window), timeout_s=30)

        s.press(s.find("push button", "Alarms", root=main_window))
        view = s.window("Alarms")
        # On opening the window already shows the first device's events of today: its
        # recordings (the simulator put them one an hour before now) without a Search.
        s.find("label", contains=NAME + " (Online)", root=view, timeout_s=10)
        if time.localtime().tm_hour >= 1:  # at least one of them lies in today
            s.find("table cell", "Recording on the device", root=view, timeout_s=20)
            s.screenshot("alarms-on-opening", "Alarms")
        s.click(s.find("list item", contains=NAME, root=s.find("list", root=view)))
        s.press(s.find("check box", "Recordings", root=view))
        s.press(s.find("check box", "Week", root=view))
        s.press(s.find("push button", "Search", root=view))
        s.find("table cell", "Recording on the device", root=view, timeout_s=20)
        dialog = s.open_by_double_click(
            lambda: s.find("table cell", "Recording on the device", root=view),
            lambda: s.find("dialog", contains="Playback video: ", timeout_s=5))
        print("dialog:", gui.name_of(dialog))
        problems = gui.accessibility_problems(dialog)
        assert not problems, problems
        hint = s.find("label", contains="press Play to watch it", root=dialog, timeout_s=5)
        assert s.showing(hint)
        s.screenshot("playback-before", gui.name_of(dialog).split(": ", 1)[1])

        # The simulator sends a recording faster than it plays: it holds this one part-way,
        # so the dialog shows a position that is neither the start nor the end.
        assert s.devsim(f"hold {device_id} 20000").startswith("ok")
        s.press(s.find("push button", "Play", root=dialog))
        gui.wait_for("the hint to go once playing", lambda: not s.showing(hint), 20)

        def clocks():
            texts = [gui.name_of(l) for l in s.find_all("label", root=dialog) if s.showing(l)]
            return [t for t in texts if CLOCK.match(t)]
        try:
            shown = gui.wait_for("position and length as times", lambda: len(clocks()) >= 2 and
                                 clocks(), 20, 0.05)
        except gui.GuiError:
            print("labels:", [(gui.name_of(l), s.showing(l))
                              for l in s.find_all("label", root=dialog)])
            s.screenshot("playback-fail", gui.name_of(dialog).split(": ", 1)[1])
            raise
        labels = [gui.name_of(l) for l in s.find_all("label", root=dialog)]
        assert not [t for t in labels if re.match(r"^\d{4,}$", t)], f"byte counts: {labels}"
        print("times:", shown)
        assert shown[0] != shown[1], shown  # held part-way: the position is not the length
        s.screenshot("playback-playing", gui.name_of(dialog).split(": ", 1)[1])
        assert s.devsim(f"stall {device_id} 4 0").startswith("ok")
        s.key("Escape")
        s.gone(dialog, "the playback dialog to close")
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
