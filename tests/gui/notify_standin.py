#!/usr/bin/env python3
"""A stand-in desktop notification server for GUI tests: owns org.freedesktop.Notifications on
the session bus, answers Notify with a fresh id (or the id it replaces) and writes every call as
one JSON line to LOG; its extra method Invoke(id, action) emits ActionInvoked as a server does
when the user clicks an action. Prints "ready" once the name is owned.

Usage: notify_standin.py LOG"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.next_id = 1

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        nid = int(replaces) if replaces else self.next_id
        if not replaces:
            self.next_id += 1
        rec = {"id": nid, "replaces": int(replaces), "app": str(app), "summary": str(summary),
               "body": str(body), "actions": [str(a) for a in actions],
               "hints": {str(k): str(v) for k, v in hints.items()}, "timeout": int(timeout)}
        with open(self.log, "a") as f:
            f.write(json.dumps(rec) + "\n")
        return dbus.UInt32(nid)

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        with open(self.log, "a") as f:
            f.write(json.dumps({"closed": int(nid)}) + "\n")
        self.NotificationClosed(nid, 3)

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body", "body-images"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("standin", "vantor-tests", "1", "1.2")

    @dbus.service.signal(IFACE, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method("org.vantor.Test", in_signature="us", out_signature="")
    def Invoke(self, nid, action):
        self.ActionInvoked(nid, action)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(IFACE, bus, do_not_queue=True)
    server = Server(bus, sys.argv[1])
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, server


if __name__ == "__main__":
    main()
