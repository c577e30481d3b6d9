"""Application windows stay on our own pages: links, redirects and new-window requests to
other addresses leave the window where it is, web and mail addresses go to the user's
default application exactly once, everything else opens nothing, and a page from
elsewhere never gets the bridge. A development build treats its server's pages as ours."""
import collections
import os
import subprocess
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until
from own_pages_helpers import HANDLED_TYPES, BesideAForeignSite, DevServer, StandInBrowser

PAGES_APP = os.environ["CORVANE_PAGES_APP"]
DEV_APP = os.environ["CORVANE_DEV_APP"]
DRIVER_FILES = os.path.join(os.path.dirname(__file__), "fixtures", "driver")
TOKEN = "sessao-guardada-7f3a9c"


class LeavingOurPages(BesideAForeignSite, unittest.TestCase):
    """One application; each case sets off one way of leaving the page."""

    APP = PAGES_APP

    @classmethod
    def prepare(cls):
        cls.browser = StandInBrowser(cls.desk)

    @classmethod
    def started(cls):
        cls.window = cls.app.wait_window()
        saved = cls.driver.invoke("save_token", {"token": TOKEN}, main_page)
        if not saved["ok"]:
            raise AssertionError(f"no token stored: {saved}")

    # -- helpers ---------------------------------------------------------------------
    def hook(self, name, **args):
        outcome = self.driver.hook(name, args, main_page)
        self.assertTrue(outcome["ok"], outcome)
        return outcome["value"]

    def click_link(self, url, target=None, hook="link"):
        box = self.hook(hook, url=url, target=target)
        x, y, _, _ = self.app.geometry(self.window)
        # No --sync: it would wait for a motion that never comes when the pointer is
        # already there, and the X server keeps the move before the click anyway.
        subprocess.run(["xdotool", "mousemove", str(x + int(box["x"]) + 20),
                        str(y + int(box["y"] + box["height"] / 2)), "click", "1"],
                       env=self.desk.env, check=True)

    def ways_of_leaving(self):
        return {
            "click": lambda url: self.click_link(url),
            "click target=_blank": lambda url: self.click_link(url, "_blank"),
            "location": lambda url: self.hook("go", url=url),
            "meta refresh": lambda url: self.hook("refresh", url=url),
            "window.open": self.window_open,
        }

    def window_open(self, url):
        self.click_link(url, hook="opener")
        # The engine made no window of its own for it.
        wait_until(lambda: self.hook("opened") is not None, what="window.open to return")
        self.assertEqual(self.hook("opened"), "null")

    def assert_still_on_our_page(self):
        info = self.driver.run({"op": "info"}, main_page)["value"]
        self.assertEqual(info["href"], self.start)
        # One page has polled the driver all along: the first one, never replaced.
        self.assertEqual(list(self.driver.pages.values()), [self.start])

    # -- cases -----------------------------------------------------------------------
    def test_the_stand_in_is_the_default_for_every_kind_it_records(self):
        for kind in HANDLED_TYPES:
            self.assertTrue(self.browser.resolves(kind), kind)

    def test_web_and_mail_addresses_go_to_the_default_application_once_each(self):
        addresses = []
        for way, leave in self.ways_of_leaving().items():
            for n, scheme in enumerate(("http", "https")):
                with self.subTest(way=way, scheme=scheme):
                    path = way.replace(" ", "-").replace("=", "-")
                    url = (f"{self.site.origin}/{path}" if scheme == "http"
                           else f"https://127.0.0.1:{self.site.port + 1}/{path}?n={n}")
                    addresses.append(url)
                    leave(url)
                    wait_until(lambda: url in self.browser.opened(), timeout=15,
                               what=f"{url} at the default application")
                    self.assert_still_on_our_page()
        mail = "mailto:equipe@zenquil.example?subject=Oi"
        addresses.append(mail)
        self.click_link(mail)
        wait_until(lambda: mail in self.browser.opened(), timeout=15, what="the mail address")
        self.assert_still_on_our_page()

        counts = collections.Counter(self.browser.opened())
        for url in addresses:
            self.assertEqual(counts[url], 1, url)
        # No document of the foreign site ever ran, with the bridge or without it.
        self.assertEqual(self.site.requests, [])
        self.assertNotIn(TOKEN, self.site.received())
        self.assertEqual(self.driver.invoke("load_token", None, main_page)["value"], TOKEN)

    def test_file_data_and_javascript_addresses_open_nothing(self):
        target = os.path.join(self.desk.home, "page.html")
        with open(target, "w") as f:
            f.write("<p>file</p>")
        refused = ["file://" + target, "data:text/html,<p>data</p>",
                   "javascript:location.href='" + self.site.origin + "/from-javascript'"]
        for way, leave in self.ways_of_leaving().items():
            for url in refused:
                with self.subTest(way=way, url=url[:12]):
                    leave(url)
                    self.assert_still_on_our_page()
        # A last web address, handed over after all of them, shows the hand-offs are done.
        sentinel = f"{self.site.origin}/after-the-refused-ones"
        self.hook("go", url=sentinel)
        wait_until(lambda: sentinel in self.browser.opened(), timeout=15, what="the last address")
        opened = self.browser.opened()
        for url in opened:
            self.assertTrue(url.startswith(("http://", "https://", "mailto:")), url)
        self.assertEqual(self.site.requests, [])
        self.assert_still_on_our_page()


class DevelopmentBuild(unittest.TestCase):
    def test_the_development_servers_page_is_ours(self):
        with Desktop() as desk, Driver() as driver, DevServer(DRIVER_FILES) as server:
            with Application(desk, DEV_APP, env={"CORVANE_TEST_DEV_URL": server.url}) as app:
                href = driver.wait_for_page(main_page)
                self.assertEqual(href, server.url + "/index.html")
                main = app.wait_window()
                version = driver.invoke("plugin:app|version", None, main_page)
                self.assertTrue(version["ok"], version)
                self.assertRegex(version["value"], r"^\d+\.\d+\.\d+")
                self.assertEqual(driver.invoke("is_autostart", None, main_page),
                                 {"ok": True, "value": False})
                self.assertEqual(driver.run({"op": "alert", "message": "Olá"}, main_page),
                                 {"ok": True, "value": "undefined"})
                dialog = wait_until(lambda: [w for w in app.window_ids() if w != main],
                                    timeout=15, what="the alert's dialog")[0]
                transient = desk.output(["xprop", "-id", dialog, "WM_TRANSIENT_FOR"])
                self.assertIn(f"window id # {int(main):#x}", transient)


if __name__ == "__main__":
    unittest.main()
