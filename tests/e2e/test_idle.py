"""System idle time from a real page: the desktop's count of seconds without input (the X
server's on the X11 desktop, the compositor's idle monitor on the Wayland one)."""
import os
import unittest

from harness import Application, Driver, main_page, wait_until
from session_desktop import press_a_key, session_desktop

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]


class IdleSeconds(unittest.TestCase):
    def test_grows_while_nothing_happens_and_drops_after_a_key_press(self):
        with session_desktop() as desk, Driver() as driver, Application(desk, DRIVER_APP):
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

            press_a_key(desk)
            after = idle()
            self.assertLess(after, grown, "a key press starts the idle time anew")
            self.assertLessEqual(after, 1)


if __name__ == "__main__":
    unittest.main()
