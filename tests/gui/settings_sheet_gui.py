"""Shared steps of the settings sheet GUI tests (test_settings_camera.py,
test_settings_recorder.py).

The device settings sheet, driven as a user would through the accessibility bus, against
simulated devices: for a camera and for a recorder every page opens, loads the device's
values, and a value changed on it and applied is what the device then holds (read back from
the simulator). A refused value stays in its field with an error that names the field and
nothing reaches the device; the clock is set in this computer's zone; a second device coming
online while a page is open leaves the page showing the first device's values.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

CAMERA = "Gui camera"
RECORDER = "Gui recorder"
LATE = "Late camera"
# The client runs three hours east of UTC: a sync must write that zone, not UTC+8.
CLIENT_TZ = "UTC-03"
CLIENT_OFFSET_WEST = -10800

# (list item, control role, control name, new value, simulator key); role "check" toggles.
# A write reaches the simulated device well within this, also in the sanitizer build.
DEVICE_WAIT_S = 30

CAMERA_PAGES = [
    ("Device information", "text", "Device name", "Gui camera 2", "alias"),
    ("Date and time", "text", "Time server", "ntp.gui.test", "ntp_svr"),
    ("Network", "text", "Second DNS server", "10.9.8.7", "dns2"),
    ("Storage and recording", "text", "Recording length (minutes)", "15", "record_timer"),
    ("Mail", "text", "Sender", "cam@gui.test", "mail_sender"),
    ("FTP", "text", "FTP server", "ftp.gui.test", "ftp_svr"),
    ("Dynamic DNS", "text", "Host name", "cam.gui.test", "ddns_host"),
    ("Pan and tilt", "text", "Patrol rounds", "3", "ptruntimes"),
    ("Alarm", "text", "Upload interval (seconds)", "5", "alarm_upload_interval"),
    # These two make the camera restart: last.
    ("Wi-Fi", "text", "Network name (SSID)", "GuiNet", "wifi_ssid"),
    ("Users", "text", "Visitor: User name", "guest", "user3_name"),
]
RECORDER_PAGES = [
    ("Device information", "text", "Device name", "Gui recorder 2", "alias"),
    ("Date and time", "text", "Time server", "ntp.rec.test", "ntpsvr"),
    ("Storage and recording", "check", "Record sound", None, "record_audio_enable"),
    ("Mail", "text", "Sender", "rec@gui.test", "mail_sender"),
    ("FTP", "text", "FTP server", "ftp.rec.test", "ftp_svr"),
    # These make the recorder restart: last.
    ("Wi-Fi", "text", "Network name (SSID)", "RecNet", "wifi_ssid"),
    ("Network", "text", "Second DNS server", "10.9.8.6", "dns2"),
    ("Users", "text", "Visitor: User name", "rguest", "user3_name"),
]


def enabled(obj):
    try:
        return obj.getState().contains(gui.pyatspi.STATE_ENABLED)
    except Exception:
        return False


class Sheet:
    def __init__(self, s, device_id):
        self.s = s
        self.id = device_id
        self.window = s.window("Device settings")

    def page(self, item):
        """Selects the list item and returns its page once the device's record is in."""
        s = self.s
        pages = s.find("list", "Settings pages", root=self.window)
        s.click(s.find("list item", item, root=pages))
        page = gui.wait_for(f"the page {item!r}", lambda: [
            p for p in s.find_all("filler", item, root=self.window) if s.showing(p)][0:1], 20)[0]
        apply = s.find("push button", "Apply", root=page)
        gui.wait_for(f"Apply on {item!r} to be enabled (the record loaded)",
                     lambda: enabled(apply), 20)
        return page

    def field(self, page, role, name):
        if role == "check":
            return self.s.find("check box", name, root=page)
        return self.s.find(role, name, root=page)

    def apply(self, page, expect="Saved."):
        self.s.press(self.s.find("push button", "Apply", root=page))
        try:
            return self.s.find("label", contains=expect, root=page, timeout_s=20)
        except gui.GuiError:
            labels = [gui.name_of(x) for x in self.s.find_all("label", root=page)]
            raise gui.GuiError(f"no {expect!r} on the page; labels: {labels}")

    def get(self, key):
        answer = self.s.devsim(f"get {self.id} {key}")
        assert answer.startswith("ok"), answer
        return answer[3:]


def open_sheet(s, name, device_id):
    main = s.window("Vantor Security Client")
    item = s.find("list item", f"{name}, Online", root=main, timeout_s=40)
    x, y, _, _ = s.extents(item)
    # The row's settings button (40 x 40 at x 190, y 6 of the row).
    s.xdotool("mousemove", x + 210, y + 26)
    s.xdotool("click", 1)
    sheet = Sheet(s, device_id)
    s.find("label", f"Device settings - {name}", root=sheet.window)
    return sheet


def change_every_page(s, sheet, pages, shot_prefix, restarts=False):
    """restarts: each write makes the device restart, so the next page may meet it away; the
    user then applies again once it is back, as the status line tells them."""
    for item, role, name, value, key in pages:
        for attempt in range(6 if restarts else 1):
            page = sheet.page(item)
            field = sheet.field(page, role, name)
            if role == "check":
                before = sheet.get(key)
                s.press(field)
                value = "0" if before == "1" else "1"
            else:
                s.set_text(field, value)
            try:
                sheet.apply(page)
                break
            except gui.GuiError:
                if not restarts or attempt == 5:
                    raise
                print(f"{item}: the device was away (restarting); applying again")
                time.sleep(2)  # the user waits a moment before trying again
                sheet.page(pages[0][0] if pages[0][0] != item else "Device information")
        got = gui.wait_for(f"{key} on the device", lambda: sheet.get(key) == value and value,
                           DEVICE_WAIT_S)
        print(f"{shot_prefix} {item}: {key} = {got}")
        s.screenshot(f"{shot_prefix}-{item.lower().replace(' ', '-')}", "Device settings")


def scan_wifi(s, sheet):
    """Scan lists the networks the device sees; picking one copies its name into the form."""
    page = sheet.page("Wi-Fi")
    s.press(s.find("push button", "Scan", root=page))
    table = s.find("table", "Networks found", root=page)
    first = s.find("table cell", "1", root=table, timeout_s=20)
    cells = [c for c in s.find_all("table cell", root=table) if gui.name_of(c)]
    ssid = gui.name_of(cells[cells.index(first) + 1])
    s.click(first)
    field = sheet.field(page, "text", "Network name (SSID)")
    gui.wait_for("the picked network in the form", lambda: s.text(field) == ssid, 10)
    print("scanned, picked", ssid)


def run(group):
    build = sys.argv[1]
    s = gui.Session(build, f"settings-{group}")
    cam = gui.unique_device_id()
    rec = gui.unique_device_id()
    late = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f"""<fleet>
  <device id="{cam}" name="{CAMERA}" kind="camera" user="admin" password="admin"
          width="320" height="240" fps="5"/>
  <device id="{rec}" name="{RECORDER}" kind="wvr" user="admin" password="admin"
          width="320" height="240" fps="5"/>
  <device id="{late}" name="{LATE}" kind="camera" user="admin" password="admin"
          width="320" height="240" fps="5"/>
</fleet>
""")
    os.environ["TZ"] = CLIENT_TZ
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        assert s.devsim(f"offline {late}").startswith("ok")
        assert s.devsim(f"set {late} ftp_svr late.gui.test") == "ok 1"
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()

        if group == "camera":
            camera_group(s, cam, late)
        else:
            recorder_group(s, rec)
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        print("devsim log:", os.path.join(s.work, "devsim.log"))
        raise
    finally:
        s.close()


def hostile_texts(s, sheet):
    """Texts of request syntax typed into the sheet reach the device as typed (what the
    simulator decoded, read back as hex) and inject nothing into its other settings."""
    admin, admin_pwd = sheet.get("user3_name"), sheet.get("user3_pwd")
    name = "Front & back;x=1&user3=mallory&pwd3=owned 100%+"
    page = sheet.page("Device information")
    s.set_text(sheet.field(page, "text", "Device name"), name)
    sheet.apply(page)
    gui.wait_for("the device name whole on the device",
                 lambda: sheet.get("received:alias") == name.encode().hex(), DEVICE_WAIT_S)
    # The device keeps all its answers can carry (not ';').
    assert sheet.get("alias") == name.replace(";", ""), sheet.get("alias")
    s.screenshot("settings-camera-hostile-name", "Device settings")
    page = sheet.page("FTP")
    s.set_text(sheet.field(page, "password text", "FTP password"), "ftp&pass word")
    sheet.apply(page)
    gui.wait_for("the FTP password whole on the device",
                 lambda: sheet.get("ftp_pwd") == "ftp&pass word", DEVICE_WAIT_S)
    assert sheet.get("received:user3") == "-", sheet.get("received:user3")
    assert (sheet.get("user3_name"), sheet.get("user3_pwd")) == (admin, admin_pwd)
    print("hostile texts: alias and FTP password arrived whole; accounts unchanged")


def camera_group(s, cam, late):
    sheet = open_sheet(s, CAMERA, cam)
    s.screenshot("settings-camera-open", "Device settings")
    pages = s.find("list", "Settings pages", root=sheet.window)
    assert pages.childCount == 11, pages.childCount

    # Refusals: the value stays in its field, the error names the field, nothing is sent.
    page = sheet.page("FTP")
    interval = sheet.field(page, "text", "Upload interval (seconds)")
    before = sheet.get("ftp_upload_interval")
    s.set_text(interval, "29")
    sheet.apply(page, expect="Upload interval (seconds): enter 0 (off) or 30 to 3600")
    assert s.text(interval) == "29", s.text(interval)
    s.screenshot("settings-camera-refused", "Device settings")
    assert sheet.get("ftp_upload_interval") == before
    s.set_text(interval, "60")
    s.set_text(sheet.field(page, "password text", "FTP password"), "p" * 64)
    sheet.apply(page, expect="FTP password is too long (at most 63 bytes)")
    s.set_text(sheet.field(page, "password text", "FTP password"), "secret")
    assert before != "60", before
    page = sheet.page("Network")
    ip = sheet.field(page, "text", "IP address")
    s.set_text(ip, "999..1")
    sheet.apply(page, expect="IP address: enter an address")
    assert sheet.get("ip") != "999..1"
    assert s.text(ip) == "999..1", s.text(ip)
    s.set_text(ip, sheet.get("ip"))  # put right by the user, still not applied
    page = sheet.page("Date and time")  # leaves the network page unsaved
    # A saved page reads its record back, and one answer of the camera carries eight records:
    # the FTP record comes again, and what was typed on the FTP page stays.
    s.set_text(sheet.field(page, "text", "Time server"), "ntp.gui.test")
    sheet.apply(page)
    page = sheet.page("FTP")
    interval = sheet.field(page, "text", "Upload interval (seconds)")
    deadline = time.monotonic() + 4
    while time.monotonic() < deadline:
        assert s.text(interval) == "60", "a later record overwrote the typed value"
        time.sleep(0.2)

    change_every_page(s, sheet, CAMERA_PAGES[:-2], "settings-camera")
    hostile_texts(s, sheet)

    # The record schedule: Sunday 00:00-01:00 is the first four quarter hours of the day.
    page = sheet.page("Storage and recording")
    before = int(sheet.get("record_schedule_sun_0"))
    cell = s.find("table cell", "Sunday 0", root=page)
    s.click(cell)
    s.key("space")
    sheet.apply(page)
    expect = str(before ^ 0xF if before & 0xF in (0, 0xF) else before | 0xF)
    gui.wait_for("the schedule on the device",
                 lambda: sheet.get("record_schedule_sun_0") == expect, DEVICE_WAIT_S)
    s.screenshot("settings-camera-schedule", "Device settings")

    # Synchronise with this computer: its zone, its clock.
    page = sheet.page("Date and time")
    s.press(s.find("push button", "Synchronise with this computer", root=page))
    gui.wait_for("the computer's zone on the device",
                 lambda: sheet.get("tz") == str(CLIENT_OFFSET_WEST), DEVICE_WAIT_S)
    s.find("label", "Saved.", root=page)
    assert abs(int(sheet.get("now")) - time.time()) < 30, sheet.get("now")
    # The page shows the device's own wall clock in its zone.

    # A second device comes online while the FTP page is open: its records reach the
    # sheet's window but not the page.
    page = sheet.page("FTP")
    server = sheet.field(page, "text", "FTP server")
    assert s.text(server) == "ftp.gui.test", s.text(server)
    assert s.devsim(f"online {late}").startswith("ok")
    main_window = s.window("Vantor Security Client")
    s.find("list item", f"{LATE}, Online", root=main_window, timeout_s=40)
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        assert s.text(server) == "ftp.gui.test", "another device's FTP record filled the page"
        time.sleep(0.2)
    s.screenshot("settings-camera-second-device", "Device settings")

    scan_wifi(s, sheet)
    change_every_page(s, sheet, CAMERA_PAGES[-2:], "settings-camera", restarts=True)
    s.press(s.find("push button", "Close", root=sheet.window))
    s.gone(sheet.window, "the sheet to close")


def recorder_group(s, rec):
    sheet = open_sheet(s, RECORDER, rec)
    pages = s.find("list", "Settings pages", root=sheet.window)
    names = [gui.name_of(pages.getChildAtIndex(i)) for i in range(pages.childCount)]
    assert names[7:] == ["Recorder alarm", "Wi-Fi", "Accessories"], names
    page = sheet.page("FTP")
    s.set_text(sheet.field(page, "password text", "FTP password"), "p" * 32)
    sheet.apply(page, expect="FTP password is too long (at most 31 bytes)")
    assert sheet.get("ftp_pwd") != "p" * 32
    s.set_text(sheet.field(page, "password text", "FTP password"), "p" * 31)
    sheet.apply(page)
    assert sheet.get("ftp_pwd") == "p" * 31, sheet.get("ftp_pwd")
    s.click(s.find("list item", "Accessories", root=pages))
    s.find("page tab", "Remote controls", root=sheet.window)
    change_every_page(s, sheet, RECORDER_PAGES[:-3], "settings-recorder")
    scan_wifi(s, sheet)
    change_every_page(s, sheet, RECORDER_PAGES[-3:], "settings-recorder", restarts=True)
    s.press(s.find("push button", "Close", root=sheet.window))
    s.gone(sheet.window, "the sheet to close")
