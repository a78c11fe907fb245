"""The information page of the settings sheet, driven through the accessibility bus against a
simulated camera and recorder whose states the test sets: what the device only reports is
shown in read-only labels (no edit box but the device name), each state as its language text
(a camera's 0/1/2 storage and 1/0 states, a recorder's 1/255 ones), and the page keeps its
Apply, which writes the name.
"""
import os
import sys
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

CAMERA = "Info camera"
RECORDER = "Info recorder"
# (device setting, value set on the device, caption on the page, text shown)
CAMERA_STATES = [
    ("sdstatus", "2", "Storage state", "Recording"),
    ("alarm_status", "0", "Alarm state", "No alarm"),
    ("dns_status", "1", "DDNS state", "Connected"),
    ("upnp_status", "0", "UPnP state", "Not connected"),
]
RECORDER_STATES = [
    ("harddiskstatus", "1", "Disk state", "Ready"),
    ("alarm_status", "255", "Alarm state", "No alarm"),
    ("p2pstatus", "1", "P2P state", "Connected"),
    ("upnp_status", "255", "UPnP state", "Not connected"),
]


def check_page(s, name, device_id, states, shot):
    for key, value, _, _ in states:
        assert s.devsim(f"set {device_id} {key} {value}") == "ok 1", (key, value)
    sheet = sheet_gui.open_sheet(s, name, device_id)
    page = sheet.page("Device information")  # waits for Apply, enabled once the record is in
    edits = [gui.name_of(e) for e in s.find_all("text", root=page) if s.showing(e)]
    assert edits == ["Device name"], edits
    # Each field has its caption's label and the value's label, which is named by the
    # caption too and says the value.
    shown = {}
    for x in s.find_all("label", root=page):
        if s.showing(x) and gui.description_of(x):
            shown.setdefault(gui.name_of(x), []).append(gui.description_of(x))
    for _, _, caption, text in states:
        assert shown.get(caption) == [text], (caption, shown.get(caption), text)
    assert shown.get("Firmware version"), ("no firmware version shown", shown)
    s.screenshot(shot, "Device settings")
    s.key("Escape")
    s.gone(sheet.window, "the sheet to close")


def main():
    build = sys.argv[1]
    s = gui.Session(build, "settings-info")
    cam = gui.unique_device_id()
    rec = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f'<fleet><device id="{cam}" name="{CAMERA}" kind="camera" user="admin" '
                'password="admin" width="320" height="240" fps="5"/>'
                f'<device id="{rec}" name="{RECORDER}" kind="wvr" user="admin" '
                'password="admin" width="320" height="240" fps="5"/></fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        check_page(s, CAMERA, cam, CAMERA_STATES, "settings-info-camera")
        check_page(s, RECORDER, rec, RECORDER_STATES, "settings-info-recorder")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        traceback.print_exc()
        print("client log:", os.path.join(s.work, "client.log"))
        try:
            s.screenshot("settings-info-failure")
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
