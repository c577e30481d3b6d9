"""The shell's command families as the web interface uses them: windows it opens and
brings forward, events between them, the title bar and drag zones, the launcher badge, and
the grants that keep every other window out."""
import os
import re
import subprocess
import threading
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
GRANT_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "manifest",
                           "grant_table.cpp")


def conv_page(href):
    return "ch=7" in href


def call_page(href):
    return "call=abc" in href


CONV = {"label": "conv-7", "url": "index.html?popout=1&ch=7", "title": "Conversa 7",
        "width": 420, "height": 640, "x": 100, "y": 120}
CALL = {"label": "call-abc", "url": "index.html?call=abc", "title": "Chamada abc",
        "width": 500, "height": 400}


class Session:
    """A desktop with the driver application on it, and calls into its pages."""

    def __init__(self, test):
        self.test = test
        self.desk = Desktop().__enter__()
        test.addCleanup(self.desk.close)
        self.driver = Driver()
        test.addCleanup(self.driver.close)
        self.app = Application(self.desk, DRIVER_APP)
        test.addCleanup(self.app.close)
        self.driver.wait_for_page(main_page)
        self.main = self.app.wait_window()

    def call(self, name, args=None, target=main_page):
        """The answer of a call that must succeed."""
        outcome = self.driver.invoke(name, args, target)
        self.test.assertTrue(outcome["ok"], f"{name} {args}: {outcome.get('error')}")
        return outcome["value"]

    def failure(self, name, args=None, target=main_page):
        """The error text of a call that must fail."""
        outcome = self.driver.invoke(name, args, target)
        self.test.assertFalse(outcome["ok"], f"{name} {args} answered {outcome.get('value')}")
        return outcome["error"]

    def open(self, window, page):
        """Opens a window from the main page; gives its X id once its page polls."""
        self.call("plugin:webview|create_webview_window", window)
        self.driver.wait_for_page(page)
        return self.app.wait_window(window["title"])

    def listen(self, event, target, command=None):
        job = {"op": "listen", "event": event}
        if command:
            job["command"] = command
        outcome = self.driver.run(job, target)
        self.test.assertTrue(outcome["ok"], outcome.get("error"))
        return outcome["value"]

    def heard(self, target, until=None, timeout=10):
        """The events a page heard, waiting until `until` accepts what came so far."""
        events = []

        def enough():
            events.extend(self.driver.run({"op": "events"}, target)["value"])
            return until is None or until(events)
        wait_until(enough, timeout=timeout, interval=0.1, what="the events")
        return events

    def state(self, window):
        return self.desk.output(["xprop", "-id", window, "_NET_WM_STATE"])

    def visible(self, title):
        return self.app.window_ids(title)

    def active_window(self):
        out = self.desk.output(["xprop", "-root", "_NET_ACTIVE_WINDOW"])
        match = re.search(r"0x[0-9a-f]+", out)
        return int(match.group(0), 16) if match else 0


def payloads(events, name):
    return [e["payload"] for e in events if e["event"] == name]


class Events(unittest.TestCase):
    def test_windows_exchange_events_and_hear_when_one_is_destroyed(self):
        s = Session(self)
        s.open(CONV, conv_page)
        call_window = s.open(CALL, call_page)
        for page in (conv_page, call_page):
            s.listen("chat:typing", page)
            s.listen("sync", page)
        s.listen("shell://window-destroyed", main_page)

        # To every listener ...
        s.call("plugin:event|emit", {"event": "chat:typing", "payload": {"from": "main"}})
        for page in (conv_page, call_page):
            events = s.heard(page, lambda e: payloads(e, "chat:typing"))
            self.assertEqual(payloads(events, "chat:typing"), [{"from": "main"}])

        # ... or to the listeners of one window; the others hear only what follows it.
        s.call("plugin:event|emit_to", {"target": "conv-7", "event": "chat:typing",
                                        "payload": {"from": "call-abc"}}, call_page)
        s.call("plugin:event|emit", {"event": "sync", "payload": 1}, call_page)
        events = s.heard(conv_page, lambda e: payloads(e, "sync"))
        self.assertEqual(payloads(events, "chat:typing"), [{"from": "call-abc"}])
        events = s.heard(call_page, lambda e: payloads(e, "sync"))
        self.assertEqual(payloads(events, "chat:typing"), [])

        # A window that stops listening hears nothing more of that event.
        self.assertTrue(s.driver.run({"op": "unlisten", "event": "chat:typing"}, conv_page)["ok"])
        s.call("plugin:event|emit", {"event": "chat:typing", "payload": 2})
        s.call("plugin:event|emit", {"event": "sync", "payload": 2})
        events = s.heard(conv_page, lambda e: payloads(e, "sync"))
        self.assertEqual(payloads(events, "chat:typing"), [])
        self.assertIn(2, payloads(s.heard(call_page, lambda e: payloads(e, "chat:typing")),
                                  "chat:typing"))

        # The shell's own notices cannot be sent by a page; names are checked.
        self.assertIn("are sent by the shell alone",
                      s.failure("plugin:event|emit", {"event": "shell://window-destroyed",
                                                      "payload": {"label": "main"}}))
        self.assertIn("an event name is letters, digits",
                      s.failure("plugin:event|listen", {"event": "bad name", "handler": 1}))
        self.assertIn("no listener 999", s.failure("plugin:event|unlisten",
                                                   {"event": "sync", "eventId": 999}))

        # Closing the call window destroys it, and the others hear of it.
        s.call("plugin:window|close", {"label": "call-abc"})
        events = s.heard(main_page, lambda e: payloads(e, "shell://window-destroyed"))
        self.assertEqual(payloads(events, "shell://window-destroyed"), [{"label": "call-abc"}])
        wait_until(lambda: not s.visible("Chamada abc"), what="the call window to go")
        self.assertNotIn(call_window, s.desk.output(["xdotool", "search", "--name", "Chamada"]))
        self.assertEqual(sorted(s.call("plugin:window|list_windows")), ["conv-7", "main"])
        self.assertEqual(s.failure("plugin:window|set_focus", {"label": "call-abc"}),
                         'no window labelled "call-abc"')

        # The main window's close only hides it, as its own close does.
        s.call("plugin:window|close")
        wait_until(lambda: not s.visible("Zenquil Corvane"), what="the main window to hide")
        self.assertIn("main", s.call("plugin:window|list_windows", target=conv_page))
        self.assertIsNone(s.app.process.poll())

    def test_application_events_reach_their_listeners(self):
        s = Session(self)
        listener = s.listen("reopen", main_page, command="plugin:app|register_listener")
        # A second launch hands its activation to the running instance.
        second = subprocess.run([DRIVER_APP], env=s.desk.env, timeout=30, capture_output=True)
        self.assertEqual(second.returncode, 0)
        events = s.heard(main_page, lambda e: e)
        self.assertEqual(events[0]["payload"], {"hasVisibleWindows": True})
        s.call("plugin:app|remove_listener", {"event": "reopen", "id": listener})
        self.assertIn("the application has no event \"back-button\" on this system",
                      s.failure("plugin:app|register_listener",
                                {"event": "back-button", "handler": 1}))


class TitleBar(unittest.TestCase):
    def test_title_bar_operations_change_the_windows_real_state(self):
        s = Session(self)
        main = s.main

        s.call("plugin:window|minimize")
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in s.state(main), what="the minimise")
        self.assertTrue(s.call("plugin:window|is_minimized"))
        s.call("plugin:window|unminimize")
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in s.state(main), what="the restore")
        self.assertFalse(s.call("plugin:window|is_minimized"))

        s.call("plugin:window|toggle_maximize")
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in s.state(main), what="the maximise")
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", s.state(main))
        self.assertTrue(s.call("plugin:window|is_maximized"))
        wait_until(lambda: s.call("plugin:window|inner_size") == {"width": 1600, "height": 1000},
                   what="the maximised size")
        s.call("plugin:window|toggle_maximize")
        wait_until(lambda: "MAXIMIZED" not in s.state(main), what="the unmaximise")
        self.assertFalse(s.call("plugin:window|is_maximized"))
        wait_until(lambda: s.app.geometry(main)[2:] == (1340, 860), what="the size back")
        x, y, width, height = s.app.geometry(main)
        wait_until(lambda: s.call("plugin:window|inner_size") == {"width": width, "height": height},
                   what="the restored size")
        self.assertEqual(s.call("plugin:window|outer_position"), {"x": x, "y": y})

        # Bringing a window forward: from hidden, and from behind another window.
        s.call("plugin:window|hide")
        wait_until(lambda: not s.visible("Zenquil Corvane"), what="the hide")
        self.assertFalse(s.call("plugin:window|is_visible"))
        s.call("plugin:window|show")
        wait_until(lambda: s.visible("Zenquil Corvane"), what="the show")
        conv = s.open(CONV, conv_page)
        wait_until(lambda: s.active_window() == int(conv), what="the new window to take focus")
        wait_until(lambda: not s.call("plugin:window|is_focused"), what="the focus to leave")
        s.call("plugin:window|set_focus")
        wait_until(lambda: s.active_window() == int(main), what="the main window's focus")
        wait_until(lambda: s.call("plugin:window|is_focused"), what="the focus to come back")
        # Another window, by its label.
        s.call("plugin:window|minimize", {"label": "conv-7"})
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in s.state(conv), what="the pop-out to minimise")
        self.assertTrue(s.call("plugin:window|is_minimized", {"label": "conv-7"}))
        s.call("plugin:window|unminimize", {"label": "conv-7"})
        s.call("plugin:window|set_focus", {"label": "conv-7"})
        wait_until(lambda: s.active_window() == int(conv), what="the pop-out's focus")
        self.assertEqual(s.failure("plugin:window|minimize", {"label": "conv-8"}),
                         'no window labelled "conv-8"')

        # Queries answer from the real window and its monitor.
        monitor = s.call("plugin:window|current_monitor")
        self.assertEqual(monitor["size"], {"width": 1600, "height": 1000})
        self.assertEqual(monitor["position"], {"x": 0, "y": 0})
        self.assertEqual(monitor["scaleFactor"], 1)
        self.assertEqual(s.call("plugin:window|available_monitors"), [monitor])
        self.assertEqual(s.call("plugin:window|monitor_from_point", {"x": 5, "y": 5}), monitor)
        self.assertIsNone(s.call("plugin:window|monitor_from_point", {"x": 5000, "y": 5}))
        self.assertEqual(s.call("plugin:window|title", {"label": "conv-7"}), "Conversa 7")
        self.assertFalse(s.call("plugin:window|is_decorated"))
        self.assertIn("is not supported on this system",
                      s.failure("plugin:window|activity_name"))

    def test_a_drag_zone_moves_the_window_and_a_double_click_maximises_it(self):
        s = Session(self)
        zone = s.driver.run({"op": "rect", "element": "drag"}, main_page)["value"]
        x0, y0, _, _ = s.app.geometry(s.main)
        px, py = x0 + int(zone["x"]) + 5, y0 + int(zone["y"] + zone["height"] / 2)

        s.desk.run_quiet(["xdotool", "mousemove", str(px), str(py), "mousedown", "1"])
        step = [0]

        def moved():
            # The window manager follows the pointer once the drag has begun.
            step[0] += 1
            s.desk.run_quiet(["xdotool", "mousemove", str(px + 10 * step[0]),
                              str(py + 5 * step[0])])
            return s.app.geometry(s.main)[:2] != (x0, y0) and step[0] >= 10
        wait_until(moved, timeout=10, interval=0.05, what="the window to follow the pointer")
        s.desk.run_quiet(["xdotool", "mouseup", "1"])
        # It moved as the pointer did from the moment the drag began (the first steps may
        # come before the page's call has reached the window manager).

        def followed():
            x, y, _, _ = s.app.geometry(s.main)
            dx, dy = x - x0, y - y0
            return dx > 0 and dx == 2 * dy
        wait_until(followed, what="the window to follow the pointer")
        x1, y1, _, _ = s.app.geometry(s.main)

        s.desk.run_quiet(["xdotool", "mousemove", str(x1 + int(zone["x"]) + 5),
                          str(y1 + int(zone["y"]) + 5), "click", "--repeat", "2", "--delay",
                          "80", "1"])
        wait_until(lambda: "_NET_WM_STATE_MAXIMIZED_HORZ" in s.state(s.main),
                   what="the double click to maximise")
        # Without the button held nothing is dragged.
        self.assertIn("the primary mouse button is not held",
                      s.failure("plugin:window|start_dragging"))


class Badge(unittest.TestCase):
    def test_the_unread_count_goes_out_as_the_launcher_entry_signal(self):
        s = Session(self)
        monitor = subprocess.Popen(
            ["dbus-monitor", "--session", "interface='com.canonical.Unity.LauncherEntry'"],
            env=s.desk.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(monitor.stdout.close)
        self.addCleanup(monitor.wait)
        self.addCleanup(monitor.terminate)
        seen = []
        reader = threading.Thread(target=lambda: seen.extend(iter(monitor.stdout.readline, "")),
                                  daemon=True)
        reader.start()
        # dbus-monitor says it is connected (NameAcquired / NameLost) before it reports.
        wait_until(lambda: seen, what="dbus-monitor to connect")

        def signal(count, visible):
            text = "".join(seen)
            pattern = (r"path=/app/zenquil/corvane/LauncherEntry; "
                       r"interface=com\.canonical\.Unity\.LauncherEntry; member=Update\s+"
                       r'string "application://app\.zenquil\.corvane\.desktop"\s+array \[\s+'
                       r'dict entry\(\s+string "count"\s+variant\s+int64 ' + str(count) +
                       r'\s+\)\s+dict entry\(\s+string "count-visible"\s+variant\s+boolean ' +
                       visible)
            return re.search(pattern, text)

        self.assertIsNone(s.call("plugin:window|set_badge_count", {"count": 7}))
        wait_until(lambda: signal(7, "true"), what="the badge signal")
        s.call("plugin:window|set_badge_count", {"count": None})
        wait_until(lambda: signal(0, "false"), what="the badge to clear")
        self.assertIn("expected a non-negative integer or null",
                      s.failure("plugin:window|set_badge_count", {"count": -2}))


class WebViews(unittest.TestCase):
    def test_pop_outs_open_on_the_applications_own_pages_only(self):
        s = Session(self)
        conv = s.open(CONV, conv_page)
        self.assertEqual(s.app.geometry(conv), (100, 120, 420, 640))
        # No system frame, as the main window.
        self.assertIn("= 0, 0, 0, 0", s.desk.output(["xprop", "-id", conv, "_NET_FRAME_EXTENTS"]))
        self.assertTrue(s.driver.wait_for_page(conv_page).startswith(
            "corvane://localhost/index.html?popout=1&ch=7"))
        self.assertEqual(sorted(s.call("plugin:webview|list_webviews")), ["conv-7", "main"])
        self.assertEqual(s.call("plugin:webview|size", target=conv_page),
                         {"width": 420, "height": 640})
        self.assertEqual(s.call("plugin:webview|position", {"label": "conv-7"}),
                         {"x": 100, "y": 120})
        s.call("plugin:window|center", {"label": "conv-7"})
        wait_until(lambda: s.app.geometry(conv)[:2] == ((1600 - 420) // 2, (1000 - 640) // 2),
                   what="the pop-out to be centred")

        self.assertEqual(s.failure("plugin:webview|create_webview_window", CONV),
                         'a window labelled "conv-7" already exists')
        for url in ("https://example.com/", "file:///etc/passwd", "javascript:alert(1)",
                    "//example.com/index.html"):
            self.assertIn("is not a page of the application",
                          s.failure("plugin:webview|create_webview_window",
                                    {"label": "conv-9", "url": url}))
        self.assertEqual(sorted(s.call("plugin:window|list_windows")), ["conv-7", "main"])


class Grants(unittest.TestCase):
    def test_a_window_of_no_granted_kind_is_refused_every_family_command(self):
        with open(GRANT_TABLE) as f:
            keys = [f"plugin:{family}|{operation}"
                    for family, operation in re.findall(r'\{"(\w+)", "(\w+)", \d\}', f.read())]
        self.assertIn("plugin:window|set_badge_count", keys)
        s = Session(self)
        settings_page = lambda href: "settings=1" in href  # noqa: E731
        s.call("plugin:webview|create_webview_window",
               {"label": "settings", "url": "index.html?settings=1", "title": "Ajustes"})
        s.driver.wait_for_page(settings_page)
        for key in keys:
            self.assertEqual(s.failure(key, {"label": "main"}, settings_page),
                             f"Command {key} not allowed by ACL")
        self.assertEqual(s.call("get_config", target=settings_page)["theme"],
                         s.call("get_config")["theme"])
        # The same page may go on calling; the window it was refused is untouched.
        self.assertIn("main", s.call("plugin:window|list_windows"))
        self.assertTrue(s.visible("Zenquil Corvane"))


class ApplicationAndPaths(unittest.TestCase):
    def test_application_and_path_answers(self):
        s = Session(self)
        self.assertEqual(s.call("plugin:app|version"), "0.3.8")
        self.assertEqual(s.call("plugin:app|bundle_identifier"), "app.zenquil.corvane")
        self.assertTrue(s.call("plugin:app|supports_multiple_windows"))
        self.assertEqual(s.call("plugin:path|resolve_directory", {"directory": "home"}),
                         s.desk.home)
        self.assertEqual(s.call("plugin:path|resolve_directory", {"directory": "appCache"}),
                         os.path.join(s.desk.home, ".cache", "app.zenquil.corvane"))
        self.assertEqual(s.call("plugin:path|join", {"paths": ["/a", "b/", "../c"]}), "/a/c")
        self.assertEqual(s.call("plugin:path|basename", {"path": "/x/y.txt", "ext": ".txt"}), "y")
        self.assertIn("unknown directory", s.failure("plugin:path|resolve_directory",
                                                     {"directory": "nowhere"}))
        self.assertIn("there is no resource 42", s.failure("plugin:resources|close",
                                                              {"rid": 42}))


class Process(unittest.TestCase):
    def test_exit_ends_the_process_with_the_code_given(self):
        s = Session(self)
        # The system keeps eight bits of a status, so a code it would wrap is refused and
        # the process goes on.
        for code in (-1, 256, 259, 2**31):
            with self.subTest(code=code):
                self.assertEqual(
                    s.failure("plugin:process|exit", {"code": code}),
                    f"invalid args `code` for command `plugin:process|exit`: invalid value: "
                    f"integer `{code}`, expected an exit code from 0 to 255")
        self.assertIsNone(s.app.process.poll())
        s.driver.send({"op": "invoke", "name": "plugin:process|exit", "args": {"code": 3}},
                      main_page)
        self.assertEqual(s.app.wait_exit(), 3)

    def test_restart_starts_a_new_primary_instance_and_ends_this_one(self):
        s = Session(self)
        old_pid = s.app.process.pid
        s.driver.send({"op": "invoke", "name": "plugin:process|restart"}, main_page)
        self.assertEqual(s.app.wait_exit(), 0)
        with s.driver._lock:
            s.driver.forget_pages()  # the next main page to poll is the new instance's

        def new_instance():
            for window in s.app.window_ids():
                pid = s.desk.output(["xdotool", "getwindowpid", window]).strip()
                if pid and int(pid) != old_pid:
                    return int(pid)
            return None
        pid = wait_until(new_instance, timeout=30, what="the new instance's window")
        self.addCleanup(lambda: os.kill(pid, 15) if os.path.exists(f"/proc/{pid}") else None)
        s.driver.wait_for_page(main_page)
        # It is the primary instance: a further launch hands over to it and ends.
        s.listen("reopen", main_page, command="plugin:app|register_listener")
        again = subprocess.run([DRIVER_APP], env=s.desk.env, timeout=30, capture_output=True)
        self.assertEqual(again.returncode, 0)
        self.assertTrue(s.heard(main_page, lambda e: e))


if __name__ == "__main__":
    unittest.main()
