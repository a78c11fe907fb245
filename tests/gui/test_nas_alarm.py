"""The recorder's alarm page of the settings sheet, against a simulated recorder: it loads the
recorder's alarm record, the output level follows the linkage switch, an upload interval of 11
is refused naming the field with nothing sent, and 10 is what the recorder then holds; Refresh
shows the recorder's values again, and Select all arms (and disarms) the whole week."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

RECORDER = "Alarm recorder"
PAGE = "Recorder alarm"
INTERVAL = "Upload interval (seconds)"


def main():
    build = sys.argv[1]
    s = gui.Session(build, "nas-alarm")
    rec = gui.unique_device_id()
    fleet = s.recorder_fleet(rec, RECORDER)
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        # Values the page must show as the recorder holds them, and keep when it writes.
        for key, value in (("upload_interval", "3"), ("alarm_linkage_enable", "0"),
                           ("gas", "1")):
            assert s.devsim(f"set {rec} {key} {value}") == "ok 1", key
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()

        sheet = sheet_gui.open_sheet(s, RECORDER, rec)
        page = sheet.page(PAGE)
        interval = sheet.field(page, "text", INTERVAL)
        gui.wait_for("the recorder's interval on the page", lambda: s.text(interval) == "3", 10)
        assert s.find("check box", "Gas detector", root=page).getState().contains(
            gui.pyatspi.STATE_CHECKED), "the gas detector box does not show the recorder's value"

        # The output level is offered only while the linkage switch is on. (A list box reads
        # out its chosen text, not its caption: the page's lists are counted instead.)
        def lists():
            return [x for x in s.find_all("combo box", root=page) if s.showing(x)]
        linkage = sheet.field(page, "check", "Switch the output on alarm")
        assert len(lists()) == 2, "output level shown with linkage off"
        s.press(linkage)
        gui.wait_for("the output level to show", lambda: len(lists()) == 3, 10)
        s.screenshot("nas-alarm-linkage", "Device settings")

        # 11 is refused, naming the field; the recorder keeps its value and the field the typed one.
        s.set_text(interval, "11")
        sheet.apply(page, expect=f"{INTERVAL}: enter a number from 0 to 10")
        assert s.text(interval) == "11", s.text(interval)
        assert sheet.get("upload_interval") == "3", sheet.get("upload_interval")
        s.screenshot("nas-alarm-refused", "Device settings")

        s.set_text(interval, "10")
        sheet.apply(page)
        gui.wait_for("interval 10 on the recorder", lambda: sheet.get("upload_interval") == "10", 10)
        assert sheet.get("alarm_linkage_enable") == "1", sheet.get("alarm_linkage_enable")
        assert sheet.get("gas") == "1", "a field the user did not touch was not written back"
        s.screenshot("nas-alarm-saved", "Device settings")

        # Refresh drops what was typed and shows what the recorder holds now.
        assert s.devsim(f"set {rec} upload_interval 7") == "ok 1"
        s.set_text(interval, "9")
        s.press(s.find("push button", "Refresh", root=page))
        gui.wait_for("the recorder's interval after Refresh", lambda: s.text(interval) == "7", 15)

        # Select all arms every hour of the week; Apply writes all 21 schedule words.
        s.press(s.find("check box", "Select all", root=page))
        sheet.apply(page)
        days = ("sun", "mon", "tue", "wed", "thu", "fri", "sat")
        gui.wait_for("the whole week armed on the recorder", lambda: all(
            sheet.get(f"alarm_schedule_{d}_{p}") == "-1" for d in days for p in range(3)), 15)
        assert sheet.get("upload_interval") == "7"
        s.press(s.find("check box", "Select all", root=page))
        sheet.apply(page)
        gui.wait_for("the whole week disarmed", lambda: all(
            sheet.get(f"alarm_schedule_{d}_{p}") == "0" for d in days for p in range(3)), 15)
        s.screenshot("nas-alarm-select-all", "Device settings")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        print("devsim log:", os.path.join(s.work, "devsim.log"))
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
