"""Editing a device whose video plays, from the main list, as a new user does in the demo
(where every device plays): a new name is taken while the video goes on; a change that needs
a new session (the password) reconnects, and the video starts again in the same pane once the
device is back, also after a wrong password was put right.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

NAME = "Edit camera"


def open_edit(s, row):
    return s.open_window_by_double_click(row, "Edit device")


def main():
    build = sys.argv[1]
    s = gui.Session(build, "edit_playing")
    camera_id = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    os.makedirs(s.home, exist_ok=True)
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{camera_id}" name="{NAME}" kind="camera" user="admin" '
                f'password="admin" width="320" height="240" fps="10"/>\n</fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        s.start_client()
        main_window = s.window("Vantor Security Client")
        device_list = s.find("list", "Device list", root=main_window)

        def pane_playing(name):
            return ([p for p in s.panes() if gui.name_of(p) == name and
                     gui.description_of(p)] or [None])[0]
        pane = gui.wait_for("the camera playing", lambda: pane_playing(NAME), 40)
        index = s.panes().index(pane)
        sessions = s.devsim(f"stats {camera_id}")

        # A new name: no dialog refuses, no new session, the video goes on.
        row = s.find("list item", f"{NAME}, Online", root=device_list)
        edit = open_edit(s, row)
        s.set_text(s.find("text", "Name", root=edit), "Porch camera")
        s.press(s.find("push button", "OK", root=edit))
        s.gone(edit, "the edit dialog to close")
        s.find("list item", "Porch camera, Online", root=device_list)
        gui.wait_for("the pane under its new name", lambda: pane_playing("Porch camera"))
        assert s.devsim(f"stats {camera_id}") == sessions, (sessions, s.devsim(f"stats {camera_id}"))
        s.screenshot("edit-playing-renamed")

        # A wrong password: a new session, refused, the row says so.
        row = s.find("list item", "Porch camera, Online", root=device_list)
        edit = open_edit(s, row)
        s.set_text(s.find("password text", "Password", root=edit), "wrong")
        s.press(s.find("push button", "OK", root=edit))
        s.gone(edit, "the edit dialog to close")
        row = s.find("list item", "Porch camera, Wrong account", root=device_list, timeout_s=30)

        # Put right: the device is back and its video plays again in the same pane.
        edit = open_edit(s, row)
        s.set_text(s.find("password text", "Password", root=edit), "admin")
        s.press(s.find("push button", "OK", root=edit))
        s.gone(edit, "the edit dialog to close")
        s.find("list item", "Porch camera, Online", root=device_list, timeout_s=30)
        pane = gui.wait_for("the video again in its pane", lambda: pane_playing("Porch camera"),
                            30)
        assert s.panes().index(pane) == index, (s.panes().index(pane), index)
        x, y, w, h = s.extents(pane)
        gui.wait_for("a picture in the pane", lambda: s.distinct_colours(
            (x + w // 4, y + h // 4, w // 2, h // 2)) > 8)
        s.screenshot("edit-playing-restarted")
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
