"""Launch at login from a page through the autostart family, which works on the same
launch-agent item as the host's own commands."""
import os
import unittest

from harness import Application, Desktop, Driver, main_page

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]


class LaunchAtLogin(unittest.TestCase):
    def test_enable_and_disable_are_what_is_autostart_reports(self):
        with Desktop() as desk, Driver() as driver, Application(desk, DRIVER_APP):
            driver.wait_for_page(main_page)

            def call(name, args=None):
                answer = driver.invoke(name, args, main_page)
                self.assertTrue(answer["ok"], f"{name}: {answer}")
                return answer["value"]

            item = os.path.join(desk.home, "Library", "LaunchAgents", "Zenquil Corvane.plist")
            self.assertFalse(call("plugin:autostart|is_enabled"))
            # The facility makes LaunchAgents but not the folders above it; its error
            # reaches the page as it is.
            refused = driver.invoke("plugin:autostart|enable", None, main_page)
            self.assertEqual(refused, {"ok": False, "error": "could not create the folder "
                                       + os.path.dirname(item)
                                       + ": No such file or directory (os error 2)"})
            os.mkdir(os.path.join(desk.home, "Library"))
            self.assertIsNone(call("plugin:autostart|enable"))
            self.assertTrue(os.path.exists(item))
            self.assertTrue(call("plugin:autostart|is_enabled"))
            self.assertTrue(call("is_autostart"))
            self.assertIsNone(call("set_autostart", {"enabled": False}))
            self.assertFalse(call("plugin:autostart|is_enabled"))
            self.assertIsNone(call("plugin:autostart|disable"), "nothing to remove is no error")
            self.assertFalse(os.path.exists(item))


if __name__ == "__main__":
    unittest.main()
