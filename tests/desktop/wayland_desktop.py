#!/usr/bin/python3
"""A GNOME Wayland test desktop: GNOME's compositor running headless on a virtual monitor,
with a session bus, an unlocked keyring and no X server at all.

As a module: `with WaylandDesktop() as desk: ...` (desk.env is the environment for
programs on it: WAYLAND_DISPLAY and GDK_BACKEND=wayland, no DISPLAY); desk.press_keys()
types through the compositor's remote-desktop service. As a command:
`wayland_desktop.py [--no-keyring] -- COMMAND...` runs COMMAND on a fresh desktop and
exits with its status. Needs Debian's python3-gi (hence Debian's own interpreter).
"""
import argparse
import os
import subprocess
import sys

from gi.repository import Gio, GLib

from desktop import Desktop, wait_until

REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"

# evdev key codes, as the compositor takes them.
KEY_LEFTSHIFT = 42
KEY_LEFTALT = 56
KEY_F4 = 62


class WaylandDesktop(Desktop):
    kind = "wayland"

    def __init__(self, keyring=True, size="1600x1000", home=None):
        super().__init__(keyring=keyring, home=home)
        self.monitor = size
        self.display_name = None
        self._remote = None  # our own bus connection: the session lives as long as it
        self._session = None
        self.compositor_log = None

    def _start(self):
        env = self.env = self._session_env(also_unset=("GDK_BACKEND", "XDG_CURRENT_DESKTOP"))

        self._start_bus()

        self.display_name = f"corvane-wayland-{os.getpid()}"
        self.compositor_log = os.path.join(env["XDG_RUNTIME_DIR"], "mutter.log")
        with open(self.compositor_log, "wb") as log:
            compositor = self._spawn(["mutter", "--headless", "--wayland", "--no-x11",
                                      f"--wayland-display={self.display_name}",
                                      "--virtual-monitor", self.monitor],
                                     stdout=log, stderr=subprocess.STDOUT)
        socket = os.path.join(env["XDG_RUNTIME_DIR"], self.display_name)

        def ready():
            if compositor.poll() is not None:
                raise RuntimeError("the compositor ended:\n" + self.compositor_output())
            return os.path.exists(socket) and self.idle_milliseconds() is not None
        wait_until(ready, timeout=30, what="the compositor")
        # The compositor gives its seat a keyboard with the first key typed on it; until
        # then no window can have the keyboard focus, unlike on a desktop with a person at
        # it. Shift types nothing.
        self._start_keyboard()
        self.press_keys(KEY_LEFTSHIFT)

        # What the programs on the desktop see: a Wayland session and nothing of X.
        env["WAYLAND_DISPLAY"] = self.display_name
        env["GDK_BACKEND"] = "wayland"
        env["XDG_SESSION_TYPE"] = "wayland"

        if self.keyring:
            self.start_keyring()

    def compositor_output(self):
        with open(self.compositor_log, "rb") as f:
            return f.read().decode(errors="replace")

    def close(self):
        remote, self._remote = self._remote, None
        if remote is not None:
            try:
                remote.close_sync(None)
            except GLib.Error:
                pass
        super().close()

    # -- what the compositor tells and takes ----------------------------------------------
    def idle_milliseconds(self):
        """The compositor's own idle count, or None when it does not answer."""
        out = self.output(["gdbus", "call", "--session", "--dest", "org.gnome.Mutter.IdleMonitor",
                           "--object-path", "/org/gnome/Mutter/IdleMonitor/Core",
                           "--method", "org.gnome.Mutter.IdleMonitor.GetIdletime"])
        words = out.strip("()\n, ").split()
        return int(words[1]) if len(words) == 2 and words[0] == "uint64" else None

    def _start_keyboard(self):
        """A remote-desktop session: the compositor ends it when its caller leaves the bus,
        so it is held on a connection of the desktop's own."""
        self._remote = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        (self._session,) = self._call("/org/gnome/Mutter/RemoteDesktop", REMOTE_DESKTOP,
                                      "CreateSession")
        self._call(self._session, REMOTE_DESKTOP + ".Session", "Start")

    def _call(self, path, interface, method, parameters=None):
        reply = self._remote.call_sync(REMOTE_DESKTOP, path, interface, method, parameters, None,
                                       Gio.DBusCallFlags.NONE, 10000, None)
        return reply.unpack() if reply is not None else None

    def press_keys(self, *codes):
        """Presses the keys of a chord (evdev codes) in order and releases them in reverse;
        returns once the compositor has them."""
        session = REMOTE_DESKTOP + ".Session"
        for code in codes:
            self._call(self._session, session, "NotifyKeyboardKeycode",
                       GLib.Variant("(ub)", (code, True)))
        for code in reversed(codes):
            self._call(self._session, session, "NotifyKeyboardKeycode",
                       GLib.Variant("(ub)", (code, False)))

    def screenshot(self, path, window=None):
        raise NotImplementedError("the Wayland test desktop takes no screenshots")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--no-keyring", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    with WaylandDesktop(keyring=not args.no_keyring, home=os.environ.get("HOME")) as desk:
        sys.exit(subprocess.run(command, env=desk.env).returncode)


if __name__ == "__main__":
    main()
