"""System idle time from a real page: the desktop's count of seconds without input (the X
server's on the X11 desktop, the compositor's idle monitor on the Wayland one)."""
import os
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until
from session_desktop import needs, press_a_key, session_desktop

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

    @needs("x11")
    def test_an_x_display_inside_a_wayland_session_without_an_idle_monitor_answers_an_error(self):
        # As under XWayland on a compositor that serves no idle monitor: the X server sees
        # only the input to X clients, so nothing can tell, and the page must hear so.
        with Desktop() as desk, Driver() as driver, \
                Application(desk, DRIVER_APP, env={"WAYLAND_DISPLAY": "corvane-no-compositor",
                                                   "GDK_BACKEND": "x11"}):
            driver.wait_for_page(main_page)
            self.assertEqual(driver.invoke("system_idle_seconds", target=main_page),
                             {"ok": False, "error": "Unable to lookup IOHIDSystem: "
                                                    "No such device (os error 19)"})


if __name__ == "__main__":
    unittest.main()
