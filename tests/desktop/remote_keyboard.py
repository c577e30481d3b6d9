#!/usr/bin/python3
"""Key presses on a GNOME compositor through its remote-desktop service, as a remote
person would type them. The session lives as long as this process holds its connection
to the bus, so it runs beside the test: each line read on standard input is a chord of
evdev key codes ("56 62" is Alt+F4), pressed in order and released in reverse; each is
answered with "ok" (or "error: TEXT") on standard output once the compositor has it.

Debian's own python3 runs it: it has the bus bindings (python3-dbus)."""
import sys

import dbus

SERVICE = "org.gnome.Mutter.RemoteDesktop"


def main():
    bus = dbus.SessionBus()
    desktop = dbus.Interface(bus.get_object(SERVICE, "/org/gnome/Mutter/RemoteDesktop"),
                             SERVICE)
    path = desktop.CreateSession()
    session = dbus.Interface(bus.get_object(SERVICE, path), SERVICE + ".Session")
    session.Start()
    print("ready", flush=True)
    for line in sys.stdin:
        codes = [int(word) for word in line.split()]
        try:
            for code in codes:
                session.NotifyKeyboardKeycode(dbus.UInt32(code), True)
            for code in reversed(codes):
                session.NotifyKeyboardKeycode(dbus.UInt32(code), False)
            print("ok", flush=True)
        except dbus.DBusException as e:
            print(f"error: {e.get_dbus_message()}", flush=True)
    session.Stop()


if __name__ == "__main__":
    main()
