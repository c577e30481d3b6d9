"""Images, menus and tray icons made by a page, on a desktop with an X11 system tray: the
page's icon shows in the tray, its clicks and its menu's items come back to the page."""
import os
import struct
import subprocess
import tempfile
import unittest
import zlib

from harness import Application, Desktop, Driver, main_page, wait_until

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]


def png(width, height, rgba):
    """A PNG of RGBA pixels, rows from the top."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class PageTray(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(tray=True).__enter__()
        try:
            cls.driver = Driver()
            cls.app = Application(cls.desktop, DRIVER_APP)
            cls.driver.wait_for_page(main_page)
        except BaseException:
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.app.close()
        cls.driver.close()
        cls.desktop.close()

    def call(self, name, args=None, raw_bytes=None):
        return self.driver.invoke(name, args, main_page, raw_bytes=raw_bytes)

    def value(self, name, args=None, raw_bytes=None):
        answer = self.call(name, args, raw_bytes)
        self.assertTrue(answer["ok"], f"{name}: {answer}")
        return answer["value"]

    def error(self, name, args=None):
        answer = self.call(name, args)
        self.assertFalse(answer["ok"], f"{name} should fail: {answer}")
        return answer["error"]

    def x(self, *argv):
        subprocess.run(["xdotool", *argv], env=self.desktop.env, check=True)

    def icon_window(self, tray_id):
        """The tray icon's own window: GTK names its class after the icon's id."""
        found = self.desktop.output(["xdotool", "search", "--onlyvisible", "--classname",
                                     tray_id]).split()
        return found[0] if found else None

    def test_images_from_pixels_bytes_and_files_read_back_as_rgba(self):
        pixels = [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 1, 2, 3, 4,
                  250, 251, 252, 253]
        rid = self.value("plugin:image|from_rgba", {"rgba": pixels, "width": 2, "height": 3})
        self.assertEqual(self.value("plugin:image|size", {"rid": rid}), {"width": 2, "height": 3})
        self.assertEqual(self.value("plugin:image|rgba", {"rid": rid}), pixels)

        encoded = png(2, 3, pixels)
        from_bytes = self.value("plugin:image|from_bytes", {"bytes": list(encoded)})
        self.assertEqual(self.value("plugin:image|rgba", {"rid": from_bytes}), pixels)
        # The encoded file may also be the call's whole raw payload.
        from_payload = self.value("plugin:image|from_bytes", raw_bytes=encoded)
        self.assertEqual(self.value("plugin:image|size", {"rid": from_payload}),
                         {"width": 2, "height": 3})
        with tempfile.NamedTemporaryFile(suffix=".png") as f:
            f.write(encoded)
            f.flush()
            from_path = self.value("plugin:image|from_path", {"path": f.name})
            self.assertEqual(self.value("plugin:image|rgba", {"rid": from_path}), pixels)

        self.assertEqual(
            self.error("plugin:image|from_rgba", {"rgba": pixels[:-1], "width": 2, "height": 3}),
            "the RGBA data has 23 bytes, but a 2 × 3 image needs 24 (4 a pixel)")
        self.assertIn("could not be decoded",
                      self.error("plugin:image|from_bytes", {"bytes": list(b"not an image")}))
        self.assertIn("must be absolute",
                      self.error("plugin:image|from_path", {"path": "icon.png"}))
        self.assertEqual(self.error("plugin:image|size", {"rid": 999999}),
                         "there is no resource 999999")

    def test_menus_are_changed_item_by_item(self):
        menu = self.value("plugin:menu|new", {"id": "m", "items": [
            {"id": "open", "text": "Abrir", "accelerator": "CmdOrCtrl+O"},
            {"id": "more", "text": "Mais", "items": [{"id": "about", "text": "Sobre"}]},
        ]})
        self.assertEqual((menu["id"], menu["kind"]), ("m", "menu"))
        items = self.value("plugin:menu|items", {"rid": menu["rid"]})
        self.assertEqual([(i["id"], i["kind"]) for i in items], [("open", "item"), ("more", "submenu")])
        about = self.value("plugin:menu|get", {"rid": menu["rid"], "id": "about"})
        self.assertEqual(about["text"], "Sobre")
        self.assertIsNone(self.value("plugin:menu|get", {"rid": menu["rid"], "id": "nothing"}))

        activations = self.driver.record(main_page)
        check = self.value("plugin:menu|new", {"kind": "check", "id": "mute", "text": "Silenciar",
                                               "onEvent": activations})
        self.value("plugin:menu|insert", {"rid": menu["rid"], "items": check["rid"], "position": 1})
        self.value("plugin:menu|set_checked", {"rid": check["rid"], "checked": True})
        self.assertTrue(self.value("plugin:menu|is_checked", {"rid": check["rid"]}))
        self.value("plugin:menu|set_text", {"rid": check["rid"], "text": "Mudo"})
        self.assertEqual(self.value("plugin:menu|text", {"rid": check["rid"]}), "Mudo")
        self.value("plugin:menu|set_enabled", {"rid": check["rid"], "enabled": False})
        self.assertFalse(self.value("plugin:menu|is_enabled", {"rid": check["rid"]}))
        self.assertEqual([i["id"] for i in self.value("plugin:menu|items", {"rid": menu["rid"]})],
                         ["open", "mute", "more"])

        self.assertIn("already in a menu", self.error("plugin:menu|append",
                                                      {"rid": menu["rid"], "items": [check["rid"]]}))
        # An item cannot go into the submenu it shows itself.
        more = items[1]["rid"]
        self.value("plugin:menu|remove", {"rid": menu["rid"], "item": more})
        self.assertIn("holds the menu it would be added to",
                      self.error("plugin:menu|append", {"rid": more, "items": [more]}))
        self.value("plugin:menu|append", {"rid": menu["rid"], "items": [more]})
        removed = self.value("plugin:menu|remove_at", {"rid": menu["rid"], "position": 0})
        self.assertEqual(removed["id"], "open")
        self.value("plugin:menu|remove", {"rid": menu["rid"], "item": check["rid"]})
        self.assertEqual([i["id"] for i in self.value("plugin:menu|items", {"rid": menu["rid"]})],
                         ["more"])
        self.assertIn("only a check item is ticked or not",
                      self.error("plugin:menu|is_checked", {"rid": removed["rid"]}))
        self.assertIn('"Banana" is not a key',
                      self.error("plugin:menu|set_accelerator",
                                 {"rid": removed["rid"], "accelerator": "Ctrl+Banana"}))
        self.assertEqual(self.driver.recorded(activations, main_page), [],
                         "ticking an item from the page is no activation by the user")
        self.assertTrue(self.error("plugin:menu|set_as_window_menu", {"rid": menu["rid"]})
                        .startswith("plugin:menu|set_as_window_menu is not supported on this system"))

    def test_the_pages_tray_icon_reports_clicks_and_its_menu_its_items(self):
        red = self.value("plugin:image|from_rgba", {"rgba": [255, 0, 0, 255] * 256,
                                                    "width": 16, "height": 16})
        menu_events = self.driver.record(main_page)
        menu = self.value("plugin:menu|new", {"onEvent": menu_events, "items": [
            {"id": "hello", "text": "Olá"}, {"id": "mute", "text": "Silenciar", "checked": False}]})
        tray_events = self.driver.record(main_page)
        tray = self.value("plugin:tray|new", {
            "id": "page-tray", "icon": red, "tooltip": "Da página", "menu": menu["rid"],
            "showMenuOnLeftClick": False, "onEvent": tray_events})
        self.assertEqual(tray["id"], "page-tray")
        self.assertIn("already exists", self.error("plugin:tray|new", {"id": "page-tray"}))
        self.assertEqual(self.value("plugin:tray|get_by_id", {"id": "page-tray"}), tray["rid"])
        self.assertIsNone(self.value("plugin:tray|get_by_id", {"id": "nothing"}))

        window = wait_until(lambda: self.icon_window("page-tray"), what="the page's tray icon")
        x, y, width, height = self.app.geometry(window)
        self.x("mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
        clicks = wait_until(lambda: (lambda seen: seen if len(seen) >= 2 else None)(
            self.driver.recorded(tray_events, main_page)), what="the click events")
        self.assertEqual([(c["kind"], c["button"], c["buttonState"]) for c in clicks[:2]],
                         [("Click", "Left", "Down"), ("Click", "Left", "Up")])
        self.assertEqual(clicks[0]["id"], "page-tray")
        self.assertEqual(clicks[0]["rect"], {"position": {"x": x, "y": y},
                                             "size": {"width": width, "height": height}})
        self.assertEqual(clicks[0]["position"], {"x": x + width // 2, "y": y + height // 2})

        # A right click opens the menu, which takes the release; the keyboard picks its
        # second item, the check item.
        self.x("click", "3")
        right = wait_until(lambda: self.driver.recorded(tray_events, main_page)[2:],
                           what="the right click")[0]
        self.assertEqual((right["kind"], right["button"], right["buttonState"]),
                         ("Click", "Right", "Down"))
        self.x("key", "--delay", "100", "Down", "Down", "Return")
        wait_until(lambda: self.driver.recorded(menu_events, main_page), what="the menu event")
        self.assertEqual(self.driver.recorded(menu_events, main_page), [{"id": "mute"}])
        mute = self.value("plugin:menu|get", {"rid": menu["rid"], "id": "mute"})
        self.assertTrue(mute["checked"], "activating a check item ticks it")

        self.assertIn("not supported", self.error("plugin:tray|set_icon_as_template",
                                                  {"rid": tray["rid"], "asTemplate": True}))
        self.assertIsNone(self.value("plugin:tray|set_icon_as_template",
                                     {"rid": tray["rid"], "asTemplate": False}))
        self.assertIsNone(self.value("plugin:tray|set_tooltip",
                                     {"rid": tray["rid"], "tooltip": None}))

        self.value("plugin:tray|remove_by_id", {"id": "page-tray"})
        wait_until(lambda: self.icon_window("page-tray") is None, what="the icon to leave")
        self.assertEqual(self.error("plugin:tray|set_title", {"rid": tray["rid"], "title": "x"}),
                         f"there is no resource {tray['rid']}")
        self.assertTrue(self.icon_window("main"), "the application's own icon stays")


if __name__ == "__main__":
    unittest.main()
