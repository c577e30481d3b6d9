"""Start-up of the real application: the main window from the record, the start page from
the embedded files, the re-open by a second launch and the exit request, on either test
desktop where the test does not need the X server's view of the window."""
import os
import subprocess
import tempfile
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until
from session_desktop import MainWindowView, needs, session_desktop
from sni_host import StatusNotifierHost

APP = os.environ["CORVANE_APP"]
DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
SCREEN_W, SCREEN_H = 1600, 1000


def pixel_counts(desktop, window):
    """Colour histogram of a window's screenshot: {(r, g, b): count}."""
    with tempfile.TemporaryDirectory() as folder:
        shot = os.path.join(folder, "shot.png")
        desktop.screenshot(shot, window)
        out = desktop.output(["convert", shot, "-depth", "8", "-format", "%c", "histogram:info:-"])
    counts = {}
    for line in out.splitlines():
        count, _, rest = line.strip().partition(":")
        start = rest.find("(")
        rgb = tuple(int(float(v)) for v in rest[start + 1:rest.find(")")].split(",")[:3])
        counts[rgb] = counts.get(rgb, 0) + int(count)
    return counts


class MainWindow(unittest.TestCase):
    def test_main_window_opens_and_its_page_answers_the_bridge(self):
        with session_desktop() as desk, Driver() as driver, Application(desk, DRIVER_APP) as app:
            driver.wait_for_page(main_page)
            view = MainWindowView(desk, app, driver, main_page)
            view.wait_shown()
            # The size comes from the record whoever places the window.
            self.assertEqual(driver.invoke("plugin:window|inner_size", target=main_page),
                             {"ok": True, "value": {"width": 1340, "height": 860}})
            self.assertEqual(driver.invoke("plugin:window|title", target=main_page)["value"],
                             "Zenquil Corvane")
            self.assertTrue(driver.invoke("get_config", target=main_page)["ok"])
            self.assertNotIn("CRITICAL", app.stderr())

    @needs("x11")
    def test_window_from_the_record_shows_the_start_page(self):
        with Desktop() as desk, Application(desk, APP) as app:
            window = app.wait_window()
            x, y, width, height = app.geometry(window)
            self.assertEqual((width, height), (1340, 860))
            self.assertEqual((x, y), ((SCREEN_W - 1340) // 2, (SCREEN_H - 860) // 2))
            # No system frame: the window manager adds no decoration around it.
            extents = desk.output(["xprop", "-id", window, "_NET_FRAME_EXTENTS"])
            self.assertIn("= 0, 0, 0, 0", extents)
            hints = desk.output(["xprop", "-id", window, "WM_NORMAL_HINTS"])
            self.assertIn("minimum size: 940 by 600", hints)

            # The background #0a0c18 fills most of the window and the splash (icon and
            # spinner) paints something else in the middle.
            def painted():
                counts = pixel_counts(desk, window)
                background = counts.get((10, 12, 24), 0)
                others = sum(n for rgb, n in counts.items() if rgb != (10, 12, 24))
                return background > 0.8 * width * height and others > 2000
            wait_until(painted, timeout=30, what="the splash")
            # For a person to look at; the system's temporary folder, never a source tree.
            desk.screenshot(os.path.join(tempfile.gettempdir(), "corvane-e2e-main-window.png"),
                            window)

            # The window manager cannot make it smaller than its minimum.
            subprocess.run(["xdotool", "windowsize", window, "400", "300"], env=desk.env, check=True)
            wait_until(lambda: app.geometry(window)[2:] != (1340, 860), timeout=5,
                       what="the resize")
            _, _, width, height = app.geometry(window)
            self.assertGreaterEqual(width, 940)
            self.assertGreaterEqual(height, 600)

    def test_second_launch_reshows_the_hidden_main_window_and_ends(self):
        # A panel shows the tray icon, so that closing hides the window (without any tray
        # it would only be minimised).
        with session_desktop() as desk, StatusNotifierHost(desk.env) as panel, Driver() as driver, \
                Application(desk, DRIVER_APP) as app:
            driver.wait_for_page(main_page)
            panel.item_with_id("app.zenquil.corvane")
            view = MainWindowView(desk, app, driver, main_page)
            view.wait_shown()
            view.close()
            view.wait_shown(False)
            self.assertIsNone(app.process.poll(), "closing the main window only hides it")

            second = subprocess.run([DRIVER_APP], env=desk.env, timeout=30, capture_output=True)
            self.assertEqual(second.returncode, 0)
            view.wait_shown()
            self.assertIsNone(app.process.poll())
            self.assertNotIn("CRITICAL", app.stderr())


class Exit(unittest.TestCase):
    def test_quit_request_ends_the_process_with_status_zero(self):
        with session_desktop() as desk, Driver() as driver, Application(desk, DRIVER_APP) as app:
            driver.wait_for_page(main_page)
            driver.send({"op": "invoke", "name": "quit_app"}, main_page)
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
