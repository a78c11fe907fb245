"""The LAN search as a new user meets it: several devices reached only by their ID answer with
one shared address and port 0, and each still gets its row, with its kind by name, "P2P" for
the port and whether it is in the user's list already; "Add all new" adds the new ones with one
password, and they come online.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402


def fleet(s, name, ids, password="admin"):
    path = os.path.join(s.work, name)
    with open(path, "w") as f:
        f.write("<fleet>\n")
        for i, (device_id, kind) in enumerate(ids):
            f.write(f'  <device id="{device_id}" name="Found {i}" kind="{kind}" user="admin" '
                    f'password="{password}" width="320" height="240" fps="5"/>\n')
        f.write("</fleet>\n")
    return path


def main():
    build = sys.argv[1]
    s = gui.Session(build, "found")
    base = gui.unique_device_id()[:9]
    devices = [(f"{base}{k}SIMAA", kind) for k, kind in
               enumerate(["camera", "camera-noptz", "wvr", "doorbell"])]
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet(s, "fleet.xml", devices))
        # The first device is in the user's list already, with a wrong password: its row
        # says so, in words and with what to do, in both lists.
        s.prepare_home(panes=4, fleet=fleet(s, "listed.xml", devices[:1], password="wrong"))
        s.start_client()
        main = s.window("Vantor Security Client")
        device_list = s.find("list", "Device list", root=main)
        try:
            row = s.find("list item", "Found 0, Wrong account", root=device_list, timeout_s=30)
        except gui.GuiError:
            rows = [gui.name_of(r) for r in s.find_all("list item", root=device_list)]
            raise gui.GuiError(f"the refused device's row is not marked; rows: {rows}")
        why = gui.description_of(row)
        assert why.startswith("Wrong user name or password"), why

        s.press(s.find("push button", "Devices"))
        manage = s.window("Devices")
        s.press(s.find("push button", "Search", root=manage))
        table = [t for t in s.find_all(name="Found on the network", root=manage)
                 if gui.role_of(t) != "label"][0]

        def rows():
            cells = [gui.name_of(c) for c in s.find_all("table cell", root=table)]
            return [cells[i:i + 6] for i in range(0, len(cells) - 5, 6)]

        def ours():
            return [r for r in rows() if r[3].startswith(base)]
        gui.wait_for("a row for each of the four devices", lambda: len(ours()) == 4, 30)
        found = {r[3]: r for r in ours()}
        print("found:", found)
        s.screenshot("found-devices", "Devices")
        expected_kind = {"camera": "Pan/tilt camera", "camera-noptz": "Camera",
                         "wvr": "Recorder", "doorbell": "Door-bell"}
        for k, (device_id, kind) in enumerate(devices):
            r = found[device_id]
            assert r[2] == "P2P", r
            assert r[4] == expected_kind[kind], r
            assert r[5] == ("Added" if k == 0 else "New"), r

        s.press(s.find("push button", "Add all new", root=manage))
        ask = s.window("Add all new")
        s.set_text(s.find("password text", root=ask), "admin")
        s.screenshot("found-add-all", "Add all new")
        s.press(s.find("push button", "OK", root=ask))
        s.gone(ask, "the password question to close")
        s.find("label", contains="Added 3 devices.", root=manage)
        tree = s.find("list", "My devices", root=manage)
        refused = s.find("list item", "Found 0, Wrong account", root=tree)
        assert gui.description_of(refused).startswith("Wrong user name"), \
            gui.description_of(refused)
        for k in range(1, 4):
            s.find("list item", f"Found {k}, Online", root=tree, timeout_s=30)
        gui.wait_for("every row marked as added",
                     lambda: all(r[5] == "Added" for r in ours()))
        with open(os.path.join(s.home, "camera.xml"), encoding="utf-8") as f:
            listed = f.read()
        for device_id, _ in devices:
            assert listed.count(f"<ID>{device_id}</ID>") == 1, device_id
        s.screenshot("found-added", "Devices")
        print("PASS")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
