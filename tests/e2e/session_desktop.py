"""Which test desktop a run is on, and what the tests that run on either do alike.

CORVANE_DESKTOP chooses it: "x11" (the default: Xvfb, openbox, trayer) or "wayland"
(GNOME's compositor, headless). A test that runs on both takes session_desktop(); one
that needs a desktop's own tools says so with @needs("x11") and is skipped on the other.
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "desktop"))
from desktop import Desktop, wait_until  # noqa: E402
from wayland_desktop import KEY_F4, KEY_LEFTALT, KEY_LEFTSHIFT, WaylandDesktop  # noqa: E402

DESKTOP = os.environ.get("CORVANE_DESKTOP", "x11")
if DESKTOP not in ("x11", "wayland"):
    raise RuntimeError(f"CORVANE_DESKTOP={DESKTOP!r}: x11 or wayland")


def session_desktop(**options):
    """A fresh desktop of the run's kind. X11-only options (tray, window_manager) are
    refused on Wayland rather than silently dropped."""
    if DESKTOP == "wayland":
        return WaylandDesktop(**options)
    return Desktop(**options)


def needs(*kinds):
    """Marks a test (or a class of them) that runs only on the desktops named."""
    return unittest.skipUnless(DESKTOP in kinds, f"needs the {' or '.join(kinds)} desktop")


def press_a_key(desk):
    """A key press as the person at the machine makes it: Shift, which types nothing."""
    if DESKTOP == "wayland":
        desk.press_keys(KEY_LEFTSHIFT)
    else:
        subprocess.run(["xdotool", "key", "shift"], env=desk.env, check=True)


class MainWindowView:
    """The main window as the desktop shows it. On X11 the X server's view of it; on
    Wayland nobody outside the compositor sees windows, so the page in it tells whether it
    is shown (the toolkit's view and the page's own visibility both)."""

    def __init__(self, desk, app, driver, target):
        self.desk, self.app, self.driver, self.target = desk, app, driver, target

    def shown(self):
        if DESKTOP == "x11":
            return bool(self.app.window_ids())
        visible = self.driver.invoke("plugin:window|is_visible", target=self.target)
        if not visible.get("ok") or visible["value"] is not True:
            return False
        info = self.driver.run({"op": "info"}, self.target)
        return info["value"]["visibility"] == "visible"

    def wait_shown(self, shown=True, timeout=10):
        wait_until(lambda: self.shown() == shown, timeout=timeout, interval=0.1,
                   what="the main window to " + ("show" if shown else "hide"))

    def close(self):
        """A real close request, as the window manager sends it: its close action on X11,
        the compositor's close key (Alt+F4) on the focused window on Wayland."""
        if DESKTOP == "x11":
            window = self.app.wait_window()
            subprocess.run(["wmctrl", "-i", "-c", window], env=self.desk.env, check=True)
        else:
            # The key goes to the focused window, and the compositor focuses a new one
            # in its own time.
            wait_until(lambda: self.driver.invoke("plugin:window|is_focused",
                                                  target=self.target).get("value") is True,
                       timeout=10, interval=0.1, what="the main window to have the focus")
            self.desk.press_keys(KEY_LEFTALT, KEY_F4)
