"""Windows on a Wayland session, where the compositor alone knows and decides where windows
are: what a client cannot learn or do there answers a clear error, everything else works
as on X11, and nothing crashes or fills the log with CRITICAL lines."""
import os
import unittest

from harness import Application, Driver, main_page, wait_until
from session_desktop import needs, session_desktop

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
PLACE = "on Wayland the compositor places windows and does not tell them where they are"


@needs("wayland")
class WaylandWindows(unittest.TestCase):
    def setUp(self):
        self.desk = self.enterContext(session_desktop())
        self.driver = self.enterContext(Driver())
        self.app = self.enterContext(Application(self.desk, DRIVER_APP))
        self.driver.wait_for_page(main_page)

    def invoke(self, name, args=None, target=main_page):
        return self.driver.invoke(name, args, target)

    def test_what_the_compositor_keeps_answers_an_error(self):
        cases = [
            ("plugin:window|outer_position", PLACE),
            ("plugin:window|inner_position", PLACE),
            ("plugin:webview|position", PLACE),
            ("plugin:window|center",
             "on Wayland the compositor places windows: a window cannot move itself"),
            ("plugin:window|cursor_position",
             "on Wayland only the compositor knows where the cursor is on the screen"),
            ("plugin:window|is_minimized",
             "on Wayland the compositor does not tell a window whether it is minimised"),
        ]
        for name, text in cases:
            with self.subTest(name):
                self.assertEqual(self.invoke(name), {"ok": False, "error": text})
        self.assertNotIn("CRITICAL", self.app.stderr())

    def test_what_the_compositor_tells_answers_as_on_x11(self):
        monitors = self.invoke("plugin:window|available_monitors")["value"]
        self.assertEqual([m["size"] for m in monitors], [{"width": 1600, "height": 1000}])
        current = self.invoke("plugin:window|current_monitor")["value"]
        self.assertEqual(current["size"], {"width": 1600, "height": 1000})
        self.assertEqual(self.invoke("plugin:window|monitor_from_point", {"x": 10, "y": 10})
                         ["value"]["size"], {"width": 1600, "height": 1000})

        self.assertEqual(self.invoke("plugin:window|maximize"), {"ok": True, "value": None})
        wait_until(lambda: self.invoke("plugin:window|is_maximized")["value"] is True,
                   what="the compositor to maximise the window")
        self.assertEqual(self.invoke("plugin:window|inner_size")["value"],
                         {"width": 1600, "height": 1000})
        self.invoke("plugin:window|unmaximize")
        wait_until(lambda: self.invoke("plugin:window|inner_size")["value"] ==
                   {"width": 1340, "height": 860}, what="the size back")

        # A pop-out asking for a place opens where the compositor puts it, at its size.
        opened = self.invoke("plugin:webview|create_webview_window",
                             {"label": "conv-7", "url": "index.html?popout=1&ch=7",
                              "title": "Conversa 7", "width": 420, "height": 640, "x": 100,
                              "y": 120})
        self.assertTrue(opened["ok"], opened)

        def popout(href):
            return "popout=1" in href
        self.driver.wait_for_page(popout)
        self.assertEqual(self.invoke("plugin:window|inner_size", target=popout)["value"],
                         {"width": 420, "height": 640})
        for name in ("set_focus", "minimize", "unminimize", "show"):
            with self.subTest(name):
                self.assertEqual(self.invoke(f"plugin:window|{name}", target=popout),
                                 {"ok": True, "value": None})
        self.assertEqual(self.invoke("plugin:window|close", {"label": "conv-7"}),
                         {"ok": True, "value": None})
        wait_until(lambda: self.invoke("plugin:window|list_windows")["value"] == ["main"],
                   what="the pop-out to close")

        stderr = self.app.stderr()
        self.assertNotIn("CRITICAL", stderr)
        self.assertIsNone(self.app.process.poll(), stderr)


if __name__ == "__main__":
    unittest.main()
