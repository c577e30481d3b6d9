"""The notification plugin from a real page: the permission is whether a notification
server answers on the session bus, and the page's Notification reaches the server (the
desktop's notification-daemon, watched with dbus-monitor) with its title and body."""
import os
import re
import subprocess
import tempfile
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
DAEMON = "/usr/lib/notification-daemon/notification-daemon"
SERVICE = "org.freedesktop.Notifications"


def calls(log, member):
    """The method calls of `member` in a dbus-monitor log: for each, its top-level
    arguments as text and the whole block."""
    found = []
    for block in re.split(r"\n(?=\S)", log):
        if not block.startswith("method call") or f"member={member}" not in block:
            continue
        args = [line[3:] for line in block.splitlines()[1:] if re.match(r"^   \S", line)]
        found.append((args, block))
    return found


class Monitor:
    """dbus-monitor on the desktop's session bus, for the notification interface."""

    def __init__(self, desk):
        self.log = tempfile.NamedTemporaryFile(prefix="notify-monitor-", suffix=".txt", dir=desk.home)
        self.process = subprocess.Popen(["dbus-monitor", "--session", f"interface='{SERVICE}'"],
                                        env=desk.env, stdout=self.log, stderr=subprocess.STDOUT)
        # It reports its own name once it watches.
        wait_until(lambda: "NameLost" in self.text(), timeout=10, what="dbus-monitor")

    def text(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.log.close()


class NotificationServer:
    def __init__(self, desk):
        self.desk = desk
        self.process = subprocess.Popen([DAEMON], env=desk.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self.owned, timeout=15, what="the notification server")

    def owned(self):
        answer = self.desk.output(["dbus-send", "--session", "--print-reply",
                                   "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus.NameHasOwner", f"string:{SERVICE}"])
        return "boolean true" in answer

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class OnTheDriverApp:
    """For a TestCase: a desktop of its own for each case, the driver, and the driver
    application polling from its main page."""

    def setUp(self):
        self.desk = Desktop().__enter__()
        self.addCleanup(self.desk.close)
        self.driver = Driver()
        self.addCleanup(self.driver.close)
        self.app = Application(self.desk, DRIVER_APP)
        self.addCleanup(self.app.close)
        self.driver.wait_for_page(main_page)


class Notifications(OnTheDriverApp, unittest.TestCase):

    def invoke(self, operation, args=None):
        return self.driver.invoke("plugin:notification|" + operation, args, main_page)

    def start_server(self):
        server = NotificationServer(self.desk)
        self.addCleanup(server.close)
        return server

    def events(self):
        return self.driver.run({"op": "notification_events"}, main_page)["value"]

    def test_without_a_server_permission_is_denied_and_nothing_is_sent(self):
        answers = {
            "permission_state": "denied",
            "is_permission_granted": False,
            "request_permission": "denied",
            "check_permissions": "denied",
        }
        for operation, expected in answers.items():
            with self.subTest(operation):
                self.assertEqual(self.invoke(operation), {"ok": True, "value": expected})

        shown = self.driver.run({"op": "notify", "title": "Nova mensagem"}, main_page)
        self.assertEqual(shown["value"], {"event": "error", "permission": "denied"})
        sent = self.invoke("notify", {"title": "Nova mensagem", "body": "x"})
        self.assertFalse(sent["ok"])
        self.assertIn("no notification server", sent["error"])

    def test_permission_follows_the_server_and_notify_reaches_it(self):
        self.assertEqual(self.invoke("permission_state")["value"], "denied")
        monitor = Monitor(self.desk)
        self.addCleanup(monitor.close)
        self.start_server()

        permission = self.driver.run({"op": "notification_permission"}, main_page)["value"]
        self.assertEqual(permission, {"before": "denied", "requested": "granted", "after": "granted"})
        self.assertEqual(self.invoke("permission_state")["value"], "granted")
        self.assertEqual(self.invoke("is_permission_granted")["value"], True)

        shown = self.driver.run({"op": "notify", "title": "Nova mensagem",
                                 "options": {"body": "Olá, tudo bem?", "silent": True}}, main_page)
        self.assertEqual(shown["value"], {"event": "show", "permission": "granted"})
        notify = wait_until(lambda: calls(monitor.text(), "Notify"), what="the Notify call")
        args, block = notify[0]
        # app name, replaces id, icon, summary, body, ...
        self.assertEqual(args[0], 'string "Zenquil Corvane"')
        self.assertEqual(args[3], 'string "Nova mensagem"')
        self.assertEqual(args[4], 'string "Olá, tudo bem?"')
        self.assertIn('string "suppress-sound"', block)

        # A click on the bubble is the page's click; the server then closes it.
        bubble = wait_until(lambda: self.desk.output(["xdotool", "search", "--onlyvisible",
                                                      "--class", "notification-daemon"]).split(),
                            what="the notification on screen")[0]
        subprocess.run(["xdotool", "mousemove", "--window", bubble, "20", "20", "click", "1"],
                       env=self.desk.env, check=True)
        seen = []
        wait_until(lambda: seen.extend(self.events()) or {"type": "close", "tag": ""} in seen,
                   what="the close event")
        self.assertEqual([e["type"] for e in seen], ["show", "click", "close"])

    def test_tag_replaces_close_closes_and_batches_send_each(self):
        monitor = Monitor(self.desk)
        self.addCleanup(monitor.close)
        self.start_server()
        for body in ("primeira", "segunda"):
            shown = self.driver.run({"op": "notify", "title": "Conversa",
                                     "options": {"body": body, "tag": "conv-7"}}, main_page)
            self.assertEqual(shown["value"]["event"], "show")
        wait_until(lambda: len(calls(monitor.text(), "Notify")) == 2, what="two Notify calls")
        sent = calls(monitor.text(), "Notify")
        self.assertEqual(sent[0][0][1], "uint32 0")
        self.assertNotEqual(sent[1][0][1], "uint32 0", "the second replaces the first")

        self.driver.run({"op": "close_notifications"}, main_page)
        wait_until(lambda: calls(monitor.text(), "CloseNotification"), what="the CloseNotification call")
        seen = []
        wait_until(lambda: seen.extend(self.events()) or
                   sum(e["type"] == "close" for e in seen) == 1, what="the close event")
        # The replaced one is gone without a close of its own.
        self.assertEqual([e["type"] for e in seen], ["show", "show", "close"])

        batch = self.invoke("send_batch", {"notifications": [{"title": "Um"}, {"title": "Dois", "body": "2"}]})
        self.assertEqual(batch, {"ok": True, "value": None})
        wait_until(lambda: len(calls(monitor.text(), "Notify")) == 4, what="both of the batch")
        titles = [a[3] for a, _ in calls(monitor.text(), "Notify")][2:]
        self.assertEqual(sorted(titles), ['string "Dois"', 'string "Um"'])

    def bubble(self):
        """The one notification on the screen."""
        return wait_until(lambda: self.desk.output(["xdotool", "search", "--onlyvisible",
                                                    "--class", "notification-daemon"]).split(),
                          what="the notification on screen")[0]

    def click(self, window):
        subprocess.run(["xdotool", "mousemove", "--window", window, "20", "20", "click", "1"],
                       env=self.desk.env, check=True)

    def test_a_page_that_replaced_another_hears_nothing_of_its_notifications(self):
        monitor = Monitor(self.desk)
        self.addCleanup(monitor.close)
        self.start_server()
        closed = lambda: monitor.text().count("member=NotificationClosed")

        # Page A shows a notification with a handler and listens for its actions.
        handler = self.driver.record(main_page)
        listener = self.driver.record(main_page)
        self.assertEqual(self.invoke("notify", {"title": "Da página A", "id": 7, "handler": handler}),
                         {"ok": True, "value": None})
        self.assertEqual(self.invoke("register_listener",
                                     {"event": "actionPerformed", "handler": listener}),
                         {"ok": True, "value": None})
        bubble_a = self.bubble()

        # The window moves to page B, whose callbacks take the same numbers and more.
        def page_b(href):
            return "page=b" in href
        self.driver.run({"op": "navigate", "url": "index.html?page=b"}, main_page)
        self.driver.wait_for_page(page_b)
        callbacks = [self.driver.record(page_b) for _ in range(max(handler, listener) + 2)]
        self.assertTrue({handler, listener} <= set(callbacks), (handler, listener, callbacks))
        b_listener = callbacks[-1]
        self.assertTrue(self.driver.invoke("plugin:notification|register_listener",
                                           {"event": "actionPerformed", "handler": b_listener},
                                           page_b)["ok"])

        # A real click on page A's notification, which stayed on the screen.
        self.click(bubble_a)
        wait_until(lambda: "member=ActionInvoked" in monitor.text(), what="the click's signal")
        wait_until(lambda: closed() == 1, what="the notification's closing")
        wait_until(lambda: not self.desk.output(["xdotool", "search", "--onlyvisible", "--class",
                                                 "notification-daemon"]).split(),
                   what="the notification to leave the screen")

        # Page B's own notification, clicked after it, reaches page B: by then the click
        # on page A's has long been handled.
        b_handler = self.driver.record(page_b)
        self.assertEqual(self.driver.invoke("plugin:notification|notify",
                                            {"title": "Da página B", "id": 8, "handler": b_handler},
                                            page_b), {"ok": True, "value": None})
        self.click(self.bubble())
        heard = wait_until(lambda: [e["type"] for e in self.driver.recorded(b_handler, page_b)]
                           == ["click", "close"] or None, what="page B's click and close")
        self.assertTrue(heard)
        for callback in callbacks[:-1]:
            with self.subTest(callback=callback):
                self.assertEqual(self.driver.recorded(callback, page_b), [])
        actions = self.driver.recorded(b_listener, page_b)
        self.assertEqual([a["notification"]["id"] for a in actions], [8])

    def test_a_tag_replaces_across_a_reload_of_the_page(self):
        monitor = Monitor(self.desk)
        self.addCleanup(monitor.close)
        self.start_server()
        self.assertEqual(self.invoke("notify", {"title": "Antes", "tag": "conv-9"}),
                         {"ok": True, "value": None})
        self.bubble()

        def page_b(href):
            return "page=b" in href
        self.driver.run({"op": "navigate", "url": "index.html?page=b"}, main_page)
        self.driver.wait_for_page(page_b)
        self.assertEqual(self.driver.invoke("plugin:notification|notify",
                                            {"title": "Depois", "tag": "conv-9"}, page_b),
                         {"ok": True, "value": None})
        sent = wait_until(lambda: (lambda c: c if len(c) == 2 else None)(
            calls(monitor.text(), "Notify")), what="two Notify calls")
        self.assertEqual(sent[1][0][3], 'string "Depois"')
        self.assertNotEqual(sent[1][0][1], "uint32 0", "the reloaded page's replaces the first")
        bubbles = self.desk.output(["xdotool", "search", "--onlyvisible", "--class",
                                    "notification-daemon"]).split()
        self.assertEqual(len(bubbles), 1, bubbles)

    def test_the_rest_of_the_family_answers_as_the_service_allows(self):
        self.start_server()
        for operation in ("list_pending", "list_delivered"):
            self.assertEqual(self.invoke(operation), {"ok": True, "value": []})
        for operation in ("cancel_pending", "remove_delivered"):
            self.assertEqual(self.invoke(operation, {"notifications": [1]}), {"ok": True, "value": None})
        self.assertEqual(self.invoke("register_action_types",
                                     {"types": [{"id": "msg", "actions": [{"id": "reply", "title": "Responder"}]}]}),
                         {"ok": True, "value": None})
        for operation in ("list_channels", "create_channel", "delete_channel"):
            with self.subTest(operation):
                outcome = self.invoke(operation, {})
                self.assertFalse(outcome["ok"])
                self.assertIn(f"plugin:notification|{operation} is not supported", outcome["error"])


if __name__ == "__main__":
    unittest.main()
