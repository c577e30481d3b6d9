"""The bridge key stays with the bridge script: a page that replaces what scripts use to
build and send messages learns nothing of it and its calls still work, frames of our page
cannot get a command run, and window addresses are read as the web view reads them."""
import json
import os
import unittest

from harness import main_page, wait_until
from own_pages_helpers import BesideAForeignSite

PAGES_APP = os.environ["CORVANE_PAGES_APP"]
AGENT = os.path.join("Library", "LaunchAgents", "Zenquil Corvane.plist")
CREATE = "plugin:webview|create_webview_window"


class BridgeKey(BesideAForeignSite, unittest.TestCase):
    APP = PAGES_APP

    @classmethod
    def prepare(cls):
        os.makedirs(os.path.join(cls.desk.home, "Library"), exist_ok=True)

    def invoke(self, name, args=None, **kwargs):
        return self.driver.invoke(name, args, main_page, **kwargs)

    def hook(self, name, args=None):
        outcome = self.driver.hook(name, args, main_page)
        self.assertTrue(outcome["ok"], outcome)
        return outcome["value"]

    def test_a_hostile_page_learns_nothing_of_the_key_and_its_calls_still_work(self):
        self.assertEqual(self.hook("hostile"), "installed")
        self.assertEqual(self.invoke("is_autostart"), {"ok": True, "value": False})
        self.assertTrue(self.invoke("plugin:app|version")["ok"])
        self.assertEqual(self.invoke("save_token", {"token": "t-1"}), {"ok": True, "value": None})
        self.assertEqual(self.invoke("load_token")["value"], "t-1")
        self.assertEqual(self.invoke("clear_token")["value"], None)
        # A raw byte payload goes through the bridge's own base64 writer.
        self.assertIn("used a bytes payload",
                      self.invoke("set_autostart", raw_bytes=b"\x01\x02")["error"])
        # Callbacks by number, through the bridge's own record of them.
        self.assertTrue(self.driver.run({"op": "listen", "event": "probe"}, main_page)["ok"])
        self.assertTrue(self.invoke("plugin:event|emit", {"event": "probe", "payload": {"n": 1}})["ok"])
        heard = wait_until(lambda: self.driver.run({"op": "events"}, main_page)["value"],
                           what="the event")
        self.assertEqual(heard[0]["payload"], {"n": 1})

        observed = self.hook("observed")
        # The overrides were in force and saw the page's own arguments...
        self.assertTrue(any(o.startswith("toJSON ") and "t-1" in o for o in observed), observed[:20])
        # ...and never a message with its key.
        leaks = [o for o in observed if '"key"' in o or "set key" in o]
        self.assertEqual(leaks, [])

    def test_frames_of_our_page_cannot_get_a_command_run(self):
        # Everything the page could hand its frames short of the key.
        command = {"cmd": "set_autostart", "args": {"enabled": True}}
        messages = [json.dumps(command),
                    json.dumps(dict(command, key="")),
                    json.dumps(dict(command, key="0" * 20)),
                    json.dumps(dict(command, key=None))]
        results = self.hook("frames", {"messages": messages})
        self.assertEqual(sorted(results), ["blob", "sandboxed blob", "sandboxed srcdoc", "srcdoc"])
        for kind, result in results.items():
            with self.subTest(kind):
                self.assertEqual(result["shell"], "undefined")
                self.assertEqual(len(result["outcomes"]), len(messages))
                for outcome in result["outcomes"]:
                    if outcome != "no handler":
                        self.assertFalse(json.loads(outcome)["ok"], outcome)
                if kind.startswith("sandboxed"):
                    self.assertEqual(result["parentShell"], "unreachable")
        self.assertFalse(os.path.exists(os.path.join(self.desk.home, AGENT)))
        self.assertEqual(self.invoke("is_autostart")["value"], False)

    def test_window_addresses_open_one_of_our_pages_or_are_refused(self):
        site, port = self.site.origin, self.site.port
        opened = [
            (" index.html?w=1", "corvane://localhost/index.html?w=1"),
            ("\x01\x1f\tindex.html?w=2\x1f \n", "corvane://localhost/index.html?w=2"),
            ("corv\tane://local\nhost/index.html?w=3", "corvane://localhost/index.html?w=3"),
            ("CORVANE://localhost/index.html?w=4", "corvane://localhost/index.html?w=4"),
            (f"\\\\127.0.0.1:{port}/?w=5", "corvane://localhost/"),
        ]
        refused = [
            f" {site}/", f"\x01{site}/", f"\x1f\x1f{site}/", f"{site}/ ", f"\t{site}/\n",
            f"ht\ttp://127.0.0.1:{port}/", f"ht\ntp://127.0.0.1:{port}/",
            f"http://127.0.\t0.1:{port}/", f"http://127.0.0.1\r:{port}/",
            f"HTTP://127.0.0.1:{port}/", f"//127.0.0.1:{port}/", f" //127.0.0.1:{port}/",
            f"http:\\\\127.0.0.1:{port}\\", f"http:127.0.0.1:{port}/",
            f"corvane://localhost@127.0.0.1:{port}/", "corvane://user@localhost/index.html",
            "corvane://user:pw@localhost/", "corvane://LOCALHOST/", "corvane://localhost:1/",
            f"javascript:location.href='{site}/from-javascript'", "data:text/html,<p>x</p>",
            "file:///etc/hostname", "blob:corvane://localhost/1f", "about:blank",
        ]
        for n, (address, page) in enumerate(opened, start=1):
            with self.subTest(address=address):
                label = f"conv-{n}"
                outcome = self.invoke(CREATE, {"label": label, "url": address})
                self.assertEqual(outcome, {"ok": True, "value": None})
                href = self.driver.wait_for_page(lambda h, n=n: f"w={n}" in h)
                self.assertTrue(href.startswith(page), href)
                self.assertTrue(self.invoke("plugin:window|close", {"label": label})["ok"])
        for n, address in enumerate(refused, start=100):
            with self.subTest(address=address):
                outcome = self.invoke(CREATE, {"label": f"conv-{n}", "url": address})
                self.assertFalse(outcome["ok"], outcome)
                self.assertTrue(outcome["error"].startswith(
                    f"invalid args `url` for command `{CREATE}`: the address "), outcome)
        self.assertEqual(self.site.requests, [])
        self.assertEqual(self.invoke("plugin:webview|list_webviews")["value"], ["main"])


if __name__ == "__main__":
    unittest.main()
