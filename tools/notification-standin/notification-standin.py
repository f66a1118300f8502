#!/usr/bin/python3
"""A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the
session bus named by DBUS_SESSION_BUS_ADDRESS, for tests: it answers as a real service does
(an id for each Notify, its capabilities, its name) and appends each notification to a file as
one JSON line. A user's click is played through vn.orvan.testvale.NotificationStandin.Click,
which sends ActionInvoked as a service does when its notification is clicked.

Usage: notification-standin.py RECORD_FILE
Prints "ready" once it owns the name; exits 1 when another service already owns it."""

import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
CONTROL = "vn.orvan.testvale.NotificationStandin"


class Service(dbus.service.Object):
    def __init__(self, bus, record):
        super().__init__(bus, PATH)
        self.record = record
        self.next_id = 1
        self.open = {}

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        nid = int(replaces_id) if replaces_id else self.next_id
        if not replaces_id:
            self.next_id += 1
        entry = {"id": nid, "app": str(app_name), "icon": str(app_icon), "summary": str(summary),
                 "body": str(body), "actions": [str(a) for a in actions],
                 "hints": {str(k): str(v) for k, v in hints.items()}, "timeout": int(expire_timeout)}
        self.open[nid] = entry
        with open(self.record, "a") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")
        return dbus.UInt32(nid)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        if int(nid) in self.open:
            del self.open[int(nid)]
            self.NotificationClosed(nid, dbus.UInt32(3))  # closed by a call

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("testvale-notification-standin", "Orvan", "1.0", "1.2")

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, nid, key):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(CONTROL, in_signature="us", out_signature="")
    def Click(self, nid, key):
        """What a click on the notification does: the action, then the notification closes."""
        self.ActionInvoked(nid, key)
        if int(nid) in self.open:
            del self.open[int(nid)]
            self.NotificationClosed(nid, dbus.UInt32(2))  # dismissed by the user


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print(f"notification-standin: {NAME} is already owned on this bus", file=sys.stderr)
        return 1
    Service(bus, sys.argv[1])
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
