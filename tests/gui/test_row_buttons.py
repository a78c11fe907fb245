"""A device row's own buttons, as a screen reader and the keyboard reach them: the row is a
list item whose children are its buttons, found by role and name; pressing the gear through
the bus opens the device's settings. From the keyboard, Right on the row moves onto the
shield, Space on it opens the recorder's protection regions (which turn the channel's camera
to its first preset: the recorder hears it), Right moves to the gear and Enter opens the settings; Escape brings the focus back
to the row."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

RECORDER = "Row recorder"


def ptz(s, device_id):
    """The recorder's pan/tilt history ("CHANNEL:COMMAND" entries, oldest first)."""
    answer = s.devsim(f"get {device_id} ptz")
    assert answer.startswith("ok"), answer
    return answer[2:].split()


def focused(obj):
    return obj.getState().contains(gui.pyatspi.STATE_FOCUSED)


def main():
    build = sys.argv[1]
    s = gui.Session(build, "row-buttons")
    rec = gui.unique_device_id()
    fleet = s.recorder_fleet(rec, RECORDER)
    try:
        s.start_with_fleet(fleet)
        main_window = s.window("Vantor Security Client")
        device_list = s.find("list", "Device list", root=main_window)
        row = s.find("list item", f"{RECORDER}, Online", root=device_list, timeout_s=40)
        # Found by role and name under their row, in the order they show (shield, gear).
        buttons = [gui.name_of(b) for b in s.find_all("push button", root=row)]
        assert buttons == ["Protection regions", "Device settings"], buttons
        gear = s.find("push button", "Device settings", root=row)
        shield = s.find("push button", "Protection regions", root=row)
        assert gear.getState().contains(gui.pyatspi.STATE_FOCUSABLE)
        problems = gui.accessibility_problems(device_list)
        assert not problems, problems

        # The gear pressed through the bus, as a screen reader does.
        s.press(gear)
        sheet = s.window("Device settings", timeout_s=15)
        s.find("label", f"Device settings - {RECORDER}", root=sheet)
        s.key("Escape")
        s.gone(sheet, "the settings to close")

        # The keyboard: the row, then Right onto its buttons.
        s.click(row)
        gui.wait_for("the row focused", lambda: focused(row) and focused(device_list), 10)
        s.key("Right")
        gui.wait_for("the shield focused", lambda: focused(shield), 10)
        s.screenshot("row-buttons-shield-focus")
        before = ptz(s, rec)
        s.key("space")
        region = s.window("Protection regions", timeout_s=15)
        gui.wait_for("the recorder's camera turned to the region preset",
                     lambda: len(ptz(s, rec)) > len(before), 10)
        s.screenshot("row-buttons-regions", "Protection regions")
        s.key("Escape")
        s.gone(region, "the protection regions to close")

        s.click(row)
        gui.wait_for("the row focused again", lambda: focused(row), 10)
        s.key("Right")
        gui.wait_for("the shield focused again", lambda: focused(shield), 10)
        s.key("Right")
        gui.wait_for("the gear focused", lambda: focused(gear) and not focused(shield), 10)
        s.screenshot("row-buttons-gear-focus")
        s.key("Return")
        sheet = s.window("Device settings", timeout_s=15)
        s.find("label", f"Device settings - {RECORDER}", root=sheet)
        s.key("Escape")
        s.gone(sheet, "the settings to close")

        # Escape from a button gives the focus back to the row.
        s.click(row)
        gui.wait_for("the row focused once more", lambda: focused(row), 10)
        s.key("Right")
        gui.wait_for("the shield focused once more", lambda: focused(shield), 10)
        s.key("Escape")
        gui.wait_for("the row focused after Escape",
                     lambda: focused(row) and not focused(shield), 10)
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
