"""Both device settings sheets, a camera's and a recorder's, page by page (and the tabs of a
page), and the firmware upgrade dialog, walked with the shared check (vantor_gui.check_window):
no interactive control without a name or unable to take the focus, each reached with Tab."""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

CAMERA = "Walk camera"
RECORDER = "Walk recorder"
MAIN = "Vantor Security Client"


def main():
    build = sys.argv[1]
    s = gui.Session(build, "settings_pages")
    cam, rec, fleet = gui.walk_fleet(s, CAMERA, RECORDER)
    check = gui.WindowChecks(s)
    try:
        s.start_with_fleet(fleet)
        main_window, _ = gui.main_window_online(s, (CAMERA, RECORDER), MAIN)
        check(main_window, "main window", pages=False)

        for name, device_id in ((CAMERA, cam), (RECORDER, rec)):
            sheet = sheet_gui.open_sheet(s, name, device_id)
            check(sheet.window, f"settings of {name}")
            if name == CAMERA:
                page = sheet.page("Device information")
                s.press(s.find("push button", "Firmware upgrade…", root=page))
                upgrade = s.window("Firmware upgrade")
                check(upgrade, "firmware upgrade")
                s.key("Escape")
                s.gone(upgrade, "the firmware dialog to close")
            s.press(s.find("push button", "Close", root=sheet.window))
            s.gone(sheet.window, "the sheet to close")


        check.assert_none()
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
