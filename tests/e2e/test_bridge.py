"""The page bridge and the host's nine commands, from a real page in the real web view, on
either test desktop."""
import base64
import json
import os
import unittest

from harness import Application, Driver, main_page
from session_desktop import session_desktop

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]


def data_dir(home):
    return os.path.join(home, "Library", "Application Support", "app.zenquil.corvane")


def autostart_entry(desk):
    return os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart", "Zenquil Corvane.desktop")


class Commands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = session_desktop().__enter__()
        cls.driver = Driver()
        cls.app = Application(cls.desk, DRIVER_APP)
        cls.driver.wait_for_page(main_page)

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.driver.close()
        cls.desk.close()

    def invoke(self, name, args=None, **kwargs):
        return self.driver.invoke(name, args, main_page, **kwargs)

    def test_each_command_answers_its_kind_of_value(self):
        self.invoke("clear_token")
        cases = [
            ("is_autostart", None, lambda v: v is False),
            ("system_idle_seconds", None, lambda v: isinstance(v, int) and v >= 0),
            ("load_token", None, lambda v: v is None),
            ("clear_token", None, lambda v: v is None),
            ("get_config", None, lambda v: list(v) == [
                "serverUrl", "theme", "accent", "launchAtLogin", "notificationPreview",
                "soundEnabled", "messageSound", "callSound", "meetingSound", "density",
                "sendOnEnter"]),
        ]
        for name, args, accepts in cases:
            with self.subTest(name):
                outcome = self.invoke(name, args)
                self.assertTrue(outcome["ok"], outcome)
                self.assertTrue(accepts(outcome["value"]), str(outcome)[:200])

    def test_unknown_names_and_bad_arguments_reject_with_their_texts(self):
        cases = [
            ("Get_config", None, "Command Get_config not found"),
            ("get_config ", None, "Command get_config  not found"),
            ("x_get_config", None, "Command x_get_config not found"),
            ("set_autostart", {}, "invalid args `enabled` for command `set_autostart`: "
                                  "command set_autostart missing required key enabled"),
            ("save_token", {"token": 7}, "invalid args `token` for command `save_token`: "),
        ]
        for name, args, text in cases:
            with self.subTest(name):
                outcome = self.invoke(name, args)
                self.assertFalse(outcome["ok"])
                self.assertIsInstance(outcome["error"], str)
                self.assertTrue(outcome["error"].startswith(text), outcome["error"])
        bytes_payload = self.invoke("set_autostart", raw_bytes=b"\x01\x02")
        self.assertEqual(bytes_payload["error"],
                         "invalid args `enabled` for command `set_autostart`: command "
                         "set_autostart expected a value for key enabled but the IPC call "
                         "used a bytes payload")

    def test_launch_at_login_writes_the_autostart_entry_and_leaves_the_settings(self):
        entry = autostart_entry(self.desk)
        config = os.path.join(data_dir(self.desk.home), "config.json")
        config_before = os.path.exists(config)

        self.assertEqual(self.invoke("set_autostart", {"enabled": True, "extra": 1}),
                         {"ok": True, "value": None})
        self.assertEqual(self.invoke("is_autostart")["value"], True)
        with open(entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[:3], ["[Desktop Entry]", "Type=Application",
                                     "Name=Zenquil Corvane"])
        exec_line = [line for line in lines if line.startswith("Exec=")]
        self.assertEqual(len(exec_line), 1, lines)
        self.assertTrue(os.path.samefile(exec_line[0][len('Exec="'):-1], DRIVER_APP), exec_line)

        self.assertEqual(self.invoke("set_autostart", {"enabled": False})["value"], None)
        self.assertEqual(self.invoke("is_autostart")["value"], False)
        self.assertFalse(os.path.exists(entry))
        self.assertEqual(os.path.exists(config), config_before)

    def test_settings_round_trip_through_the_bridge(self):
        folder = data_dir(self.desk.home)
        config = os.path.join(folder, "config.json")
        if os.path.exists(config):
            os.remove(config)
        defaults = self.invoke("get_config")["value"]
        self.assertTrue(os.path.isdir(folder))
        self.assertFalse(os.path.exists(config))

        record = dict(defaults, theme="light", accent="#ff0000", sendOnEnter=False,
                      messageSound="ding \u00e9\u001f")
        self.assertEqual(self.invoke("set_config", {"config": record})["value"], None)
        self.assertEqual(self.invoke("get_config")["value"], record)
        with open(config, encoding="utf-8") as f:
            text = f.read()
        self.assertFalse(text.endswith("\n"))
        self.assertIn("\\u001f", text)
        self.assertEqual(json.loads(text), record)

    def test_messages_that_do_not_come_from_the_bridge_run_nothing(self):
        entry = autostart_entry(self.desk)
        forged = [
            json.dumps({"key": "00000000000000000000", "cmd": "set_autostart",
                        "args": {"enabled": True}}),
            json.dumps({"cmd": "set_autostart", "args": {"enabled": True}}),
            "not json",
            json.dumps([1, 2, 3]),
            json.dumps({"key": 1, "cmd": 2}),
            "x" * (8 * 1024 * 1024),
            # A lone surrogate has no UTF-8 form.
            '{"key":"k","cmd":"\ud800"}',
        ]
        for message in forged:
            with self.subTest(message[:40]):
                outcome = self.driver.run({"op": "raw", "message": message}, main_page)
                reply = json.loads(outcome["value"])
                self.assertFalse(reply["ok"])
        self.assertFalse(os.path.exists(entry))
        # The page goes on calling normally.
        self.assertTrue(self.invoke("is_autostart")["ok"])

    def test_a_deeply_nested_argument_is_refused_and_the_host_keeps_answering(self):
        self.assertTrue(self.driver.run({"op": "listen", "event": "deep"}, main_page)["ok"])
        self.driver.run({"op": "events"}, main_page)
        refused = "bridge message: nested deeper than 512 levels of arrays and objects"
        # The message and its arguments are two levels; a payload of 510 is at the bound.
        # Forty thousand is about as deep as the page's JSON.stringify goes here.
        for depth, error in ((40_000, refused), (511, refused), (510, None)):
            with self.subTest(depth=depth):
                outcome = self.driver.run({"op": "nested", "name": "plugin:event|emit",
                                           "args": {"event": "deep"}, "key": "payload",
                                           "depth": depth}, main_page)
                if error:
                    self.assertEqual(outcome, {"ok": False, "error": error})
                else:
                    self.assertEqual(outcome, {"ok": True, "value": None})
        heard = self.driver.run({"op": "events"}, main_page)["value"]
        self.assertEqual(len(heard), 1, "only the call within the bound ran")
        self.assertTrue(self.invoke("is_autostart")["ok"])

    def test_a_large_payload_is_answered_once(self):
        # 4 MiB of pixels there (base64) and back (the array the page is answered, its
        # base64 read in two parts); a session token may not be this long.
        side = 1024
        pixels = bytes((i * 7) % 256 for i in range(side * side * 4))
        made = self.invoke("plugin:image|from_rgba", {"rgba": base64.b64encode(pixels).decode(),
                                                      "width": side, "height": side}, timeout=60)
        self.assertTrue(made["ok"], made)
        read = self.invoke("plugin:image|rgba", {"rid": made["value"]}, timeout=60)
        self.assertTrue(read["ok"] and bytes(read["value"]) == pixels,
                        "the large payload did not come back whole")


if __name__ == "__main__":
    unittest.main()
