"""The firmware upgrade of a camera from its settings, driven as a user would through the
accessibility bus against a simulated camera: the image's size and the version in its name are
shown; a device that refuses the version says so and keeps its firmware; a good image goes
through the four steps, the camera restarts and the dialog shows the new version it reports;
a recorder is refused with a text of its own.
"""
import os
import sys
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

CAMERA = "Upgrade camera"
RECORDER = "Upgrade recorder"
VERSION = "48.53.64.9"
IMAGE_BYTES = 40000  # three data blocks: 16384, 16384, 7232


def main():
    build = sys.argv[1]
    s = gui.Session(build, "firmware")
    cam = gui.unique_device_id()
    rec = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f"""<fleet>
  <device id="{cam}" name="{CAMERA}" kind="camera" user="admin" password="admin"
          width="320" height="240" fps="5"/>
  <device id="{rec}" name="{RECORDER}" kind="wvr" user="admin" password="admin"
          width="320" height="240" fps="5"/>
</fleet>
""")
    image = os.path.join(s.work, f"camera-fw-{VERSION}.bin")
    with open(image, "wb") as f:
        f.write(os.urandom(IMAGE_BYTES))
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        before = s.devsim(f"get {cam} sys_ver")
        assert before.startswith("ok ") and VERSION not in before, before

        sheet = sheet_gui.open_sheet(s, CAMERA, cam)
        page = sheet.page("Device information")
        s.press(s.find("push button", "Firmware upgrade…", root=page))
        dialog = s.window("Firmware upgrade")
        s.set_text(s.find("text", "Firmware file", root=dialog), image)
        version = s.find("text", "Version", root=dialog)
        gui.wait_for("the version from the file name", lambda: s.text(version) == VERSION, 10)
        s.find("label", f"{IMAGE_BYTES} bytes", root=dialog)
        upgrade = s.find("push button", "Upgrade", root=dialog)
        gui.wait_for("Upgrade enabled", lambda: sheet_gui.enabled(upgrade), 10)

        def confirm():
            s.press(upgrade)
            box = gui.wait_for("the confirmation", lambda: [
                b for b in s.find_all("label", contains=f"to {CAMERA}?") if s.showing(b)][0:1],
                10)[0]
            assert f"camera-fw-{VERSION}.bin ({IMAGE_BYTES} bytes, version {VERSION})" in \
                gui.name_of(box), gui.name_of(box)
            s.press([b for b in s.find_all("push button", "OK") if s.showing(b)][0])

        # A device that refuses the version: the dialog says so, the firmware stays.
        assert s.devsim(f"upgrade-fail {cam} version").startswith("ok")
        confirm()
        s.find("label", "The device refused this firmware version.", root=dialog, timeout_s=30)
        s.screenshot("firmware-refused", "Firmware upgrade")
        assert s.devsim(f"get {cam} sys_ver") == before

        # A good image: every step, the restart, and the version the camera then reports.
        assert s.devsim(f"upgrade-fail {cam} none").startswith("ok")
        confirm()
        bar = s.find("progress bar", "Upgrade progress", root=dialog)
        restarting = s.find("label", contains="Step 4 of 4", root=dialog, timeout_s=40)
        value = bar.queryValue().currentValue
        assert 300 <= value < 400, value
        s.screenshot("firmware-upgrade-progress", "Firmware upgrade")
        print("at the restart:", gui.name_of(restarting), value)
        s.find("label", f"Done: {CAMERA} runs firmware {VERSION}.", root=dialog, timeout_s=90)
        assert bar.queryValue().currentValue == 400
        assert s.devsim(f"get {cam} sys_ver") == f"ok {VERSION}"
        stats = s.devsim(f"stats {cam}")
        assert "reboots=1" in stats, stats
        s.screenshot("firmware-upgrade-done", "Firmware upgrade")
        s.press(s.find("push button", "Close", root=dialog))
        s.gone(dialog, "the upgrade dialog to close")
        s.press(s.find("push button", "Close", root=sheet.window))
        s.gone(sheet.window, "the settings sheet to close")

        # A recorder is not upgraded from here, and says so.
        sheet = sheet_gui.open_sheet(s, RECORDER, rec)
        page = sheet.page("Device information")
        s.press(s.find("push button", "Firmware upgrade…", root=page))
        s.find("label", "Recorders are not upgraded from here.", timeout_s=10)
        s.screenshot("firmware-recorder-refused")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        traceback.print_exc()
        print("client log:", os.path.join(s.work, "client.log"))
        try:
            for obj in gui.walk(s.app):
                print("  ", gui.role_of(obj), repr(gui.name_of(obj)))
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
