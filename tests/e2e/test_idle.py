"""System idle time from a real page: the X server's count of seconds without input."""
import os
import subprocess
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]


class IdleSeconds(unittest.TestCase):
    def test_grows_while_nothing_happens_and_drops_after_a_key_press(self):
        with Desktop() as desk, Driver() as driver, Application(desk, DRIVER_APP):
            driver.wait_for_page(main_page)

            def idle():
                outcome = driver.invoke("system_idle_seconds", target=main_page)
                self.assertTrue(outcome["ok"], outcome)
                value = outcome["value"]
                # A bare JSON number of whole seconds: no string, no object, no fraction.
                self.assertIs(type(value), int, f"{value!r} is no whole JSON number")
                self.assertGreaterEqual(value, 0)
                return value

            first = idle()
            wait_until(lambda: idle() >= first + 2, timeout=30, interval=0.5,
                       what="the idle time to grow")
            grown = idle()

            subprocess.run(["xdotool", "key", "shift"], env=desk.env, check=True)
            after = idle()
            self.assertLess(after, grown, "a key press starts the idle time anew")
            self.assertLessEqual(after, 1)


if __name__ == "__main__":
    unittest.main()
