"""Device management and system dialogs, driven as a user would through the accessibility bus:
LAN search finds a simulated camera, it is added from the found list, goes online, plays when
dropped on a pane and is in camera.xml; an edit renames and reconnects it; deleting it removes
it and clears its pane; system settings are saved and read back; a save into a read-only data
folder keeps the dialog open with the error.
"""
import os
import re
import subprocess
import sys
import time

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Gui camera"
NEW_NAME = "Gui camera 2"


def camera_xml(s):
    with open(os.path.join(s.home, "camera.xml"), encoding="utf-8") as f:
        return f.read()


NOTIFY_SWITCH = "Desktop notifications for this device"


def checked(obj):
    return obj.getState().contains(pyatspi.STATE_CHECKED)


def alarms_ini(s):
    path = os.path.join(s.home, "alarms.ini")
    if not os.path.exists(path):
        return ""
    with open(path, encoding="utf-8") as f:
        return f.read()


def sysconfig(s):
    with open(os.path.join(s.home, "sysconfig.xml"), encoding="utf-8") as f:
        return f.read()


def tree_row(s, dialog, contains, timeout_s=20.0):
    tree = s.find("list", "My devices", root=dialog)
    try:
        return s.find("list item", contains=contains, root=tree, timeout_s=timeout_s)
    except gui.GuiError:
        rows = [gui.name_of(r) for r in s.find_all("list item", root=tree)]
        raise gui.GuiError(f"no device row {contains!r}; rows: {rows}")


def main():
    build = sys.argv[1]
    s = gui.Session(build, "manage")
    device_id = gui.unique_device_id()
    try:
        s.start_display()
        s.start_devsim(f"id={device_id},name={NAME},kind=camera,user=admin,password=admin,"
                       "width=320,height=240,fps=10,httpPort=-1")
        s.prepare_home(panes=4)
        s.start_client()

        # Search and add from the found list.
        s.press(s.find("push button", "Devices"))
        manage = s.window("Devices")
        s.press(s.find("push button", "Search", root=manage))
        found = s.find("table cell", device_id, root=manage, timeout_s=20)
        s.screenshot("manage-found", "Devices")
        add = s.open_window_by_double_click(found, "Add device")
        name_edit = s.find("text", "Name", root=add)
        assert s.text(name_edit) == NAME, s.text(name_edit)
        # The found row carries no password: the user types it.
        s.set_text(s.find("password text", "Password", root=add), "admin")
        # A new device notifies unless the user turns it off here.
        notify = s.find("check box", NOTIFY_SWITCH, root=add)
        assert checked(notify), "a new device's notifications start off"
        s.press(notify)
        gui.wait_for("the notification switch off", lambda: not checked(notify), 5)
        # The found device's certificate fingerprint, from its LAN answer, is there to pin.
        fingerprint = s.text(s.find("text", "Fingerprint", root=add))
        assert re.fullmatch(r"[0-9a-f]{64}", fingerprint), fingerprint
        s.screenshot("manage-add", "Add device")
        s.press(s.find("push button", "OK", root=add))
        s.gone(add, "the add dialog to close")
        row = tree_row(s, manage, NAME + ", Online")
        assert device_id in camera_xml(s), "camera.xml does not hold the added device"
        assert "<Fingerprint>" + fingerprint + "</Fingerprint>" in camera_xml(s), \
            "camera.xml does not keep the device's fingerprint"
        assert device_id in alarms_ini(s), "alarms.ini does not keep the device's switch"
        print("added:", gui.name_of(row))

        # Edit: a new name and a wrong password. The device is reconnected with what was
        # entered, so it reports the refused account; a second edit puts the password right.
        edit = s.open_window_by_double_click(row, "Edit device")
        # A fingerprint typed from the label with a digit missing is refused, naming the field,
        # and the dialog stays open with what was typed.
        fp_edit = s.find("text", "Fingerprint", root=edit)
        s.set_text(fp_edit, fingerprint[:-1])
        s.press(s.find("push button", "OK", root=edit))
        box = gui.wait_for("the fingerprint refused", lambda: [
            w for w in s.find_all(None, None, root=s.app, contains=None)
            if gui.role_of(w) in ("dialog", "alert") and s.showing(w) and
            any("Fingerprint: 64 hex digits" in gui.name_of(x)
                for x in s.find_all(None, None, root=w, contains=None))], 10)[0]
        s.screenshot("manage-fingerprint-refused", "Edit device")
        s.press(s.find("push button", "OK", root=box, timeout_s=10))
        s.gone(box, "the refusal to close")
        assert s.showing(edit), "the edit dialog closed on a malformed fingerprint"
        s.set_text(fp_edit, fingerprint.upper())  # as a label prints it
        s.set_text(s.find("text", "Name", root=edit), NEW_NAME)
        s.set_text(s.find("password text", "Password", root=edit), "wrong")
        notify = s.find("check box", NOTIFY_SWITCH, root=edit)
        assert not checked(notify), "the edit dialog does not show the device's switch"
        s.press(notify)
        gui.wait_for("the notification switch on", lambda: checked(notify), 5)
        s.screenshot("manage-edit", "Edit device")
        s.press(s.find("push button", "OK", root=edit))
        s.gone(edit, "the edit dialog to close")
        assert "<Fingerprint>" + fingerprint + "</Fingerprint>" in camera_xml(s), \
            "the fingerprint typed as the label prints it is not kept in its one form"
        tree = s.find("list", "My devices", root=manage)
        row = gui.wait_for("the renamed device to leave the online state", lambda: [
            r for r in s.find_all("list item", root=tree)
            if gui.name_of(r).startswith(NEW_NAME + ", ") and
            gui.name_of(r) != NEW_NAME + ", Online"])[0]
        print("edited:", gui.name_of(row))
        assert "<Pwd>wrong</Pwd>" in camera_xml(s), "the edit is not in camera.xml at once"
        assert device_id not in alarms_ini(s), "the device's notifications stayed off"
        edit = s.open_window_by_double_click(row, "Edit device")
        s.set_text(s.find("password text", "Password", root=edit), "admin")
        s.key("Return")
        s.gone(edit, "the edit dialog to close")
        tree_row(s, manage, NEW_NAME + ", Online")
        assert f"<Name>{NEW_NAME}</Name>" in camera_xml(s), "the edit is not in camera.xml"
        s.screenshot("manage-tree", "Devices")
        s.press(s.find("push button", "Close", root=manage))
        s.gone(manage, "the device management dialog to close")

        # Drop it on the first pane: live video.
        layout_list = s.find("list", "Device list", root=s.window("Vantor Security Client"))
        device_row = gui.wait_for("the device row", lambda: layout_list.childCount > 0 and
                                  layout_list.getChildAtIndex(0))
        # The main list opens the same edit dialog; Escape leaves it unchanged.
        edit = s.open_window_by_double_click(device_row, "Edit device")
        s.key("Escape")
        s.gone(edit, "the edit dialog to close on Escape")
        first = s.panes()[0]
        x, y, w, h = s.extents(first)
        # An empty pane shows no picture; its notice (how to fill it) sits at its centre, so
        # the band above it is what tells a picture from none.
        band = (x + 4, y + 4, w - 8, h // 4)
        assert s.distinct_colours(band) < 8, "pane not empty at start"
        s.drag(device_row, (x + w // 2, y + h // 2))
        gui.wait_for("video in the first pane",
                     lambda: s.distinct_colours((x + 4, y + 4, w - 8, h - 8)) > 40, 30, 1.0)
        s.screenshot("main-video")

        # Delete it: gone from the list and the file, its pane cleared.
        s.press(s.find("push button", "Devices"))
        manage = s.window("Devices")
        s.click(tree_row(s, manage, NEW_NAME))
        s.press(s.find("push button", "Delete", root=manage))
        tree = s.find("list", "My devices", root=manage)
        gui.wait_for("the device to leave the tree", lambda: tree.childCount == 0)
        gui.wait_for("camera.xml without the device", lambda: device_id not in camera_xml(s))
        s.key("Escape")
        s.gone(manage, "the device management dialog to close on Escape")
        gui.wait_for("the pane to be cleared",
                     lambda: s.distinct_colours(band) < 8, 20, 0.5)
        gui.wait_for("the layout row to go", lambda: layout_list.childCount == 0)

        # System information.
        s.press(s.find("push button", "System"))
        info = s.window("System information")
        s.find("label", contains="P2P library: ", root=info)
        s.screenshot("system-info", "System information")
        s.find("push button", "OK", root=info)
        s.key("Escape")
        s.gone(info, "the information dialog to close on Escape")

        # System settings: saved, then read back.
        s.press(s.find("push button", "Settings"))
        settings = s.window("System settings")
        s.set_text(s.find("text", "Record time length (min)", root=settings), "60")
        s.set_text(s.find("text", "Reserve space (MB)", root=settings), "abc")
        s.press(s.find("push button", "OK", root=settings))
        note = s.find(None, contains="enter a whole number", timeout_s=10)
        print("refused:", gui.name_of(note))
        s.key("Return")
        s.set_text(s.find("text", "Reserve space (MB)", root=settings), "250")
        # The other picture mode, by keyboard in the opened list.
        pane_before = s.extents(s.panes()[0])
        # (A combo box is named by its current entry on the accessibility bus.)
        s.click(s.find("combo box", "Fill the pane", root=settings))
        time.sleep(0.5)
        s.key("Down")
        s.key("Return")
        s.find("combo box", "Keep 16:9", root=settings, timeout_s=5)
        s.screenshot("system-settings", "System settings")
        s.press(s.find("push button", "OK", root=settings))
        s.gone(settings, "the settings dialog to close")
        # Saved settings take effect at once: the grid lays its panes out for 16:9.
        gui.wait_for("the panes laid out again",
                     lambda: s.extents(s.panes()[0]) != pane_before, 10)
        assert "<VideoMode>1</VideoMode>" in sysconfig(s), sysconfig(s)
        config = sysconfig(s)
        assert "<RecTimeLen>60</RecTimeLen>" in config and \
            "<RecReserveSpace>250</RecReserveSpace>" in config, config
        s.press(s.find("push button", "Settings"))
        settings = s.window("System settings")
        assert s.text(s.find("text", "Record time length (min)", root=settings)) == "60"
        assert s.text(s.find("text", "Reserve space (MB)", root=settings)) == "250"

        # A save that cannot be written keeps the dialog open and says so.
        make_read_only(s.home)
        s.set_text(s.find("text", "Record time length (min)", root=settings), "30")
        s.press(s.find("push button", "OK", root=settings))
        s.find(None, contains="could not be written", timeout_s=10)
        s.screenshot("system-settings-failed", "System settings")
        s.key("Return")
        time.sleep(0.5)
        assert s.showing(settings), "the settings dialog closed after a failed save"
        assert "<RecTimeLen>60</RecTimeLen>" in sysconfig(s)
        s.press(s.find("push button", "Cancel", root=settings))
        s.gone(settings, "the settings dialog to close")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        try:
            s.screenshot("failure")
        except Exception:
            pass
        raise
    finally:
        s.close()


def make_read_only(folder):
    """As root (which ignores file modes) a read-only bind mount in this test's own mount
    namespace; otherwise the folder's write permission is taken away."""
    if os.environ.get("VANTOR_GUI_PRIVATE_MOUNTS") == "1":
        subprocess.run(["mount", "--bind", folder, folder], check=True)
        subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True)
    else:
        os.chmod(folder, 0o555)


if __name__ == "__main__":
    sys.exit(main())
