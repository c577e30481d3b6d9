#!/usr/bin/env python3
"""An X11 system tray that holds the tray's selection and shows nothing: it never takes
an icon that asks to be docked, as a tray that hung or gave its icons up while staying
on the screen. Says "ready" on standard output once the selection is its own, and holds
it until killed. Needs Debian's gir1.2-gtk-3.0.

    tray = subprocess.Popen([sys.executable, "silent_tray.py"], env=desk.env, stdout=PIPE)
"""
import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    window = Gtk.Invisible()
    window.realize()
    # GTK 3 knows one screen a display, screen 0.
    selection = Gdk.atom_intern("_NET_SYSTEM_TRAY_S0", False)
    if not Gtk.selection_owner_set(window, selection, Gdk.CURRENT_TIME):
        raise SystemExit("the tray's selection is taken")
    print("ready", flush=True)
    Gtk.main()


if __name__ == "__main__":
    main()
