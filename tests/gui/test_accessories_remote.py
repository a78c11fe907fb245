"""The recorder's remote-control tab, against a simulated recorder: a code heard while the
recorder listens is paired to the Disarm button of the first remote, the remote is renamed,
and Clear takes it out of the recorder's table again (each checked on the recorder)."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

RECORDER = "Remote recorder"
CODE = 4662
BUTTON = 1  # Disarm of the first remote: table position 0 * 4 + 1


def main():
    build = sys.argv[1]
    s = gui.Session(build, "accessories-remote")
    rec = gui.unique_device_id()
    fleet = s.recorder_fleet(rec, RECORDER)
    try:
        s.start_with_fleet(fleet)

        sheet = sheet_gui.open_sheet(s, RECORDER, rec)
        pages = s.find("list", "Settings pages", root=sheet.window)
        s.click(s.find("list item", "Accessories", root=pages))
        s.click(s.find("page tab", "Remote controls", root=sheet.window))
        tab = gui.wait_for("the remote controls page", lambda: [
            x for x in s.find_all(None, "Remote controls", root=sheet.window)
            if gui.role_of(x) != "page tab" and s.showing(x)][0:1], 10)[0]
        refresh = s.find("push button", "Refresh", root=tab)
        gui.wait_for("the recorder's table (Refresh enabled)", lambda: sheet_gui.enabled(refresh), 20)
        s.press(s.find("radio button", "Disarm", root=tab))

        # Pair: search, the recorder hears the remote's button, a double-click pairs it.
        s.press(s.find("push button", "Search", root=tab))
        seconds = s.find("label", "Seconds left", root=tab)
        gui.wait_for("the recorder listening", lambda: s.showing(seconds), 5)
        assert s.devsim(f"accessory {rec} {CODE}") == "ok 1"
        found = s.find("list", "Codes heard", root=tab)
        rows = gui.wait_for("the heard codes", lambda: [
            x for x in s.find_all("list item", root=found)] if found.childCount >= 3 else None, 10)
        s.click(rows[-1], double=True)
        key = f"[0][{BUTTON}]"
        gui.wait_for("the code on the remote's Disarm button",
                     lambda: sheet.get(f"alarmkey{key}") == str(CODE), 15)
        s.find("label", "Saved.", root=sheet.window, timeout_s=15)

        # Rename the remote as a whole.
        name = s.find("text", "Remote name", root=tab)
        s.set_text(name, "Hall remote")
        s.press(s.find("push button", "Rename: Remote name", root=tab))
        gui.wait_for("the remote's new name on the recorder",
                     lambda: sheet.get(f"alarmalias{key}") == "Hall remote", 15)
        assert sheet.get(f"alarmkey{key}") == str(CODE), "renaming changed the code"
        s.screenshot("accessories-remote-paired", "Device settings")

        # Clear: the remote's button is free again on the recorder.
        s.press(s.find("push button", "Clear", root=tab))
        gui.wait_for("the remote cleared on the recorder",
                     lambda: sheet.get(f"alarmkey{key}") in ("0", ""), 15)
        s.screenshot("accessories-remote-cleared", "Device settings")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        print("devsim log:", os.path.join(s.work, "devsim.log"))
        try:
            for obj in gui.walk(s.app):
                if gui.role_of(obj) in ("push button", "text", "radio button", "list item"):
                    print("  ", gui.role_of(obj), repr(gui.name_of(obj)))
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
