"""The recorder's accessories page, against a simulated recorder: a search counts down while
the recorder listens and lists the codes it heard (two of them played in with the simulator's
`accessory` command); one is paired into the third door-sensor position and renamed, and the
recorder's table then holds it. Pairing another code into that position asks first, and
cancelling leaves the recorder's table as it was."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

RECORDER = "Pairing recorder"
CODES = (4660, 4661)
ZONE, POSITION = 1, 2  # door sensors, the third position


def main():
    build = sys.argv[1]
    s = gui.Session(build, "accessories")
    rec = gui.unique_device_id()
    fleet = s.recorder_fleet(rec, RECORDER)
    try:
        s.start_with_fleet(fleet)

        sheet = sheet_gui.open_sheet(s, RECORDER, rec)
        pages = s.find("list", "Settings pages", root=sheet.window)
        s.click(s.find("list item", "Accessories", root=pages))
        s.click(s.find("page tab", "Door sensors", root=sheet.window))
        tab = gui.wait_for("the door sensors page", lambda: [
            x for x in s.find_all(None, "Door sensors", root=sheet.window)
            if gui.role_of(x) != "page tab" and s.showing(x)][0:1], 10)[0]
        refresh = s.find("push button", "Refresh", root=tab)
        gui.wait_for("the recorder's table (Refresh enabled)", lambda: sheet_gui.enabled(refresh), 20)
        s.press(s.find("radio button", "Door sensor 3", root=tab))

        # Search: the countdown shows while the recorder listens; two accessories are heard.
        search = s.find("push button", "Search", root=tab)
        s.press(search)
        seconds = s.find("label", "Seconds left", root=tab)
        gui.wait_for("the countdown to show", lambda: s.showing(seconds), 5)
        assert not sheet_gui.enabled(search), "Search stays enabled while listening"
        s.screenshot("accessories-countdown", "Device settings")
        for code in CODES:
            assert s.devsim(f"accessory {rec} {code}") == "ok 1", code
        found = s.find("list", "Codes heard", root=tab)
        # The simulated recorder hears two codes of its own first; ours follow.
        rows = gui.wait_for("the heard codes", lambda: [
            x for x in s.find_all("list item", root=found)] if found.childCount >= 4 else None, 10)
        assert len(rows) == 4, [gui.name_of(r) for r in rows]
        assert not s.showing(seconds), "the countdown is still shown"
        assert sheet_gui.enabled(search)

        # Pair the second code played in (row 4) into the third position.
        s.click(rows[3], double=True)
        key = f"[{ZONE}][{POSITION}]"
        gui.wait_for("the code in the recorder's table",
                     lambda: sheet.get(f"alarmkey{key}") == str(CODES[1]), 15)
        assert sheet.get(f"alarmcam{key}") == "2"
        assert sheet.get(f"alarmalias{key}") == "Door sensor 4", sheet.get(f"alarmalias{key}")
        s.find("label", "Saved.", root=sheet.window, timeout_s=15)
        name = s.find("text", "Name of Door sensor 3", root=tab)
        gui.wait_for("the paired name on the page", lambda: s.text(name) == "Door sensor 4", 10)

        # Name it.
        s.set_text(name, "Back door")
        s.press(s.find("push button", "Rename: Door sensor 3", root=tab))
        gui.wait_for("the name in the recorder's table",
                     lambda: sheet.get(f"alarmalias{key}") == "Back door", 15)
        assert sheet.get(f"alarmkey{key}") == str(CODES[1])
        s.screenshot("accessories-paired", "Device settings")

        # Pairing another code into the used position asks first; cancel keeps the table.
        gui.wait_for("Refresh enabled again", lambda: sheet_gui.enabled(refresh), 15)
        s.click(rows[2], double=True)
        ask = s.find("label", contains="already holds Back door")
        s.screenshot("accessories-replace-ask")
        box = ask
        while box.parent is not None and gui.role_of(box) not in ("dialog", "alert"):
            box = box.parent
        s.press(s.find("push button", "Cancel", root=box))
        s.gone(ask, "the question to close")
        assert sheet.get(f"alarmkey{key}") == str(CODES[1])
        assert sheet.get(f"alarmalias{key}") == "Back door"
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
