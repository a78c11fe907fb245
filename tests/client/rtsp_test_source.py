#!/usr/bin/python3
"""An RTSP source on loopback for the client's RTSP tests: a GStreamer RTSP server serving a
test pattern at /live, H.264 (openh264) or H.265 (x265), 320x240 at 10 frames per second.

Prints "ready PORT" once it listens, and ends by itself after the given lifetime (seconds), so
a test that dies cannot leave it running.
Usage: rtsp_test_source.py h264|h265 [LIFETIME]
"""
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

ENCODERS = {
    "h264": "openh264enc gop-size=10 ! h264parse config-interval=-1 ! rtph264pay name=pay0 pt=96",
    "h265": "x265enc key-int-max=10 speed-preset=ultrafast tune=zerolatency ! h265parse "
    "config-interval=-1 ! rtph265pay name=pay0 pt=96",
}


def main():
    codec = sys.argv[1]
    lifetime = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(
        "( videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=10/1,"
        "format=I420 ! " + ENCODERS[codec] + " )")
    factory.set_shared(True)
    server.get_mount_points().add_factory("/live", factory)
    if server.attach(None) == 0:
        print("attach failed", flush=True)
        return 1
    print("ready %d" % server.get_bound_port(), flush=True)
    loop = GLib.MainLoop()
    GLib.timeout_add_seconds(lifetime, loop.quit)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
