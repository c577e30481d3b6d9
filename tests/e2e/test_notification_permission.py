"""What a page reads as Notification.permission before any call of its own could be
answered: the driver's permission.html keeps the value its first inline script saw, while
the document was still being parsed."""
import unittest

from harness import main_page
from test_notifications import NotificationServer, OnTheDriverApp


class PermissionAtDocumentStart(OnTheDriverApp, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.opened = 0

    def state(self):
        """The plugin's state, asked for from the main page (the shell notes each answer)."""
        return self.driver.invoke("plugin:notification|permission_state", None, main_page)["value"]

    def permission_at_start(self):
        """Opens a new window on permission.html; gives what its page read at its start."""
        self.opened += 1
        query = f"n={self.opened}"
        opened = self.driver.invoke("plugin:webview|create_webview_window",
                                    {"label": f"conv-{self.opened}",
                                     "url": f"permission.html?{query}",
                                     "title": f"permissao {self.opened}"}, main_page)
        self.assertTrue(opened["ok"], opened)
        page = lambda href: query in href
        self.driver.wait_for_page(page)
        outcome = self.driver.hook("permissionAtStart", target=page)
        self.assertTrue(outcome["ok"], outcome)
        return outcome["value"]

    def test_a_page_starts_with_the_state_the_plugin_has(self):
        self.assertEqual(self.state(), "denied")
        self.assertEqual(self.permission_at_start(), "denied")

        server = NotificationServer(self.desk)
        self.addCleanup(server.close)
        self.assertEqual(self.state(), "granted")
        self.assertEqual(self.permission_at_start(), "granted")

        server.close()
        self.assertEqual(self.state(), "denied")
        self.assertEqual(self.permission_at_start(), "denied")


if __name__ == "__main__":
    unittest.main()
