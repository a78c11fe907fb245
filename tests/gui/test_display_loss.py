"""The display going away under a running client (a user's X session ending, a test's Xvfb
killed) while it plays a recorder's channels: the client ends by itself with an exit status,
not aborted or crashed (no crash report in the data folder), and its device list is whole and
still lists the recorder.
"""
import glob
import os
import signal
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

RECORDER = "Display loss recorder"


def listed_ids(home):
    return [d.findtext("ID") for d in ET.parse(os.path.join(home, "camera.xml")).getroot()
            .iter("Device")]


def main():
    s = gui.Session(sys.argv[1], "display_loss")
    recorder_id = gui.unique_device_id()
    fleet = s.recorder_fleet(recorder_id, RECORDER)
    try:
        s.start_with_fleet(fleet)
        gui.wait_for("a recorder channel playing", lambda: [
            p for p in s.panes() if gui.name_of(p) == RECORDER and gui.description_of(p)], 40)
        assert recorder_id in listed_ids(s.home), listed_ids(s.home)
        s.screenshot("display-loss-before")

        xvfb = s.procs[0]
        xvfb.send_signal(signal.SIGKILL)
        xvfb.wait(timeout=15)
        status = s.client.wait(timeout=60)
        log = open(os.path.join(s.work, "client.log"), errors="replace").read()
        assert status >= 0, f"the client died of signal {-status}; its log ends:\n{log[-1500:]}"
        assert "terminate called" not in log, log[-1500:]
        assert not glob.glob(os.path.join(s.home, "CrashDump*")), "a crash report was written"
        assert recorder_id in listed_ids(s.home), "camera.xml lost the recorder"
        print(f"display loss: the client ended with status {status}; camera.xml whole")
        return 0
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
