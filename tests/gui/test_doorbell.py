"""A door-bell call, against a simulated door-bell: a bell press opens the call window and brings
the door-bell's picture up full size, a second press while it rings opens no second window, and
Answer starts sound and talk (devsim sees talk data)."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vantor_gui as gui  # noqa: E402

BELL = "Front door"


def talk_bytes(s, did):
    m = re.search(r"talk_bytes=(\d+)", s.devsim(f"stats {did}"))
    return int(m[1]) if m else 0


def main():
    build = sys.argv[1]
    s = gui.Session(build, "doorbell")
    did = gui.unique_device_id()
    fleet = os.path.join(s.work, "fleet.xml")
    with open(fleet, "w") as f:
        f.write(f'<fleet>\n<device id="{did}" name="{BELL}" kind="doorbell" user="admin" '
                f'password="admin" width="320" height="240" fps="5"/>\n</fleet>\n')
    try:
        s.start_display()
        s.start_devsim(None, fleet=fleet)
        s.prepare_home(panes=4, fleet=fleet)
        # No sound card under Xvfb: SDL's dummy driver captures silence, which the client
        # codes and sends like any microphone's.
        os.environ["SDL_AUDIODRIVER"] = "dummy"
        os.environ["VANTOR_DEBUG"] = "1"
        s.start_client()
        gui.wait_for("the door-bell playing", lambda: [
            p for p in s.panes() if gui.name_of(p) == BELL and gui.description_of(p)], 40)
        assert s.devsim(f"alarm {did} bell").startswith("ok")
        call = s.window(f"{BELL} is ringing")
        # The caller's picture comes up full size with the call.
        gui.wait_for("the door-bell's pane full size", lambda: [
            p for p in s.panes() if gui.name_of(p) == BELL and s.showing(p)
            and s.extents(p)[2] > 800], 10)
        s.screenshot("doorbell-pane-full-size")
        assert s.devsim(f"alarm {did} bell").startswith("ok")
        answer = s.find("push button", "Answer", root=call)
        s.screenshot("doorbell-ringing", f"{BELL} is ringing")
        calls = [w for w in s.find_all(None, f"{BELL} is ringing") if gui.role_of(w) in
                 ("dialog", "frame", "window")]
        assert len(calls) == 1, f"{len(calls)} call windows"
        before = talk_bytes(s, did)
        s.press(answer)
        s.find("label", f"Talking with {BELL}", root=call, timeout_s=10)
        gui.wait_for("talk data at the door-bell", lambda: talk_bytes(s, did) > before, 20)
        s.screenshot("doorbell-answered", f"{BELL} is ringing")
        print("screenshots in", s.shots)
        print("PASS")
        return 0
    except Exception:
        print("client log:", os.path.join(s.work, "client.log"))
        print("devsim log:", os.path.join(s.work, "devsim.log"))
        raise
    finally:
        s.close()


if __name__ == "__main__":
    sys.exit(main())
