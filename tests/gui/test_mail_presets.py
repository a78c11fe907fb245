"""The mail page's provider presets, driven from the keyboard through the accessibility bus
against a simulated camera: typing a sender's local part offers the providers' addresses;
choosing one fills the SMTP server, security and port, and Apply writes them to the camera.
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import settings_sheet_gui as sheet_gui  # noqa: E402
import vantor_gui as gui  # noqa: E402

CAMERA = "Mail camera"


def main():
    build = sys.argv[1]
    s = gui.Session(build, "mail-presets")
    cam = gui.unique_device_id()
    fleet = s.camera_fleet(cam, CAMERA)
    try:
        s.start_with_fleet(fleet)
        sheet = sheet_gui.open_sheet(s, CAMERA, cam)
        page = sheet.page("Mail")
        sender = sheet.field(page, "text", "Sender")
        s.set_text(sender, "")
        s.click(sender)
        s.xdotool("type", "--delay", "40", "alerts")
        # The first offer is the first provider's address; Down takes it, as a user would.
        s.key("Down")
        server = sheet.field(page, "text", "SMTP server")
        gui.wait_for("the provider's server", lambda: s.text(server) == "smtp.gmail.com", 10)
        assert s.text(sender) == "alerts@gmail.com", s.text(sender)
        port = sheet.field(page, "text", "SMTP port")
        assert s.text(port) == "465", s.text(port)
        s.screenshot("mail-preset", "Device settings")
        sheet.apply(page)
        gui.wait_for("the server on the camera", lambda: sheet.get("mail_svr") == "smtp.gmail.com",
                     15)
        assert sheet.get("mail_port") == "465", sheet.get("mail_port")
        assert sheet.get("mailssl") == "1", sheet.get("mailssl")
        assert sheet.get("mail_sender") == "alerts@gmail.com", sheet.get("mail_sender")
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        try:
            for obj in gui.walk(s.app):
                if gui.role_of(obj) in ("text", "combo box", "label"):
                    print("  ", gui.role_of(obj), repr(gui.name_of(obj)))
        except Exception:
            pass
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
