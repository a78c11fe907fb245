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
    cam = gui.unique_device_id()
    rec = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f"""<fleet>
  <device id="{cam}" name="{CAMERA}" kind="camera" user="admin" password="admin"
          width="320" height="240" fps="5" recordings="2"/>
  <device id="{rec}" name="{RECORDER}" kind="wvr" user="admin" password="admin"
          width="320" height="240" fps="5"/>
</fleet>
""")
    problems = []

    def check(window, what, **kw):
        try:
            gui.check_window(s, window, what, **kw)
            print(f"gui: {what} ok", flush=True)
        except gui.GuiError as e:
            problems.append(str(e))
            print(f"gui: {e}", flush=True)

    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        main_window = s.window(MAIN)
        device_list = s.find("list", "Device list", root=main_window)
        s.find("list item", f"{CAMERA}, Online", root=device_list, timeout_s=40)
        s.find("list item", f"{RECORDER}, Online", root=device_list, timeout_s=40)
        s.click(device_list)  # the keyboard's focus in the window, as a user's click puts it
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


        assert not problems, "\n".join(problems)
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
