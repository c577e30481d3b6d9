"""The tray icon on desktops whose panel shows items on the session bus (the tests' own
stand-in panel, tests/desktop/sni_host.py): the item's identity, picture and menu, the
panel's clicks; the move to the X11 tray and back when the panel goes and comes; and what
closing the main window does while no tray shows the icon at all."""
import os
import subprocess
import sys
import unittest

import test_tray as xembed
from harness import Application, Desktop, Driver, main_page, wait_until
from session_desktop import MainWindowView, needs, session_desktop
from sni_host import StatusNotifierHost

APP = os.environ["CORVANE_APP"]
DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
ICON_PNG = os.path.join(os.path.dirname(__file__), "..", "..", "icons", "32x32.png")
IDENTIFIER = "app.zenquil.corvane"
SILENT_TRAY = os.path.join(os.path.dirname(__file__), "..", "desktop", "silent_tray.py")


def argb_of_png(path):
    """The picture's pixels as the protocol carries them: alpha, red, green, blue."""
    rgba = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout
    return b"".join(bytes((rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]))
                    for i in range(0, len(rgba), 4))


def close_request(desk, window):
    """A real close request, as the window manager's close button sends it."""
    subprocess.run(["wmctrl", "-i", "-c", window], env=desk.env, check=True)


def iconic(desk, window):
    return "Iconic" in desk.output(["xprop", "-id", window, "WM_STATE"])


def active(desk, window):
    return xembed.active_window(desk) == window


@needs("x11")
class PanelItem(unittest.TestCase):
    """The host's icon as an item of the stand-in panel; no X11 tray runs."""

    def setUp(self):
        self.desk = self.enterContext(Desktop())
        self.host = self.enterContext(StatusNotifierHost(self.desk.env))
        self.app = self.enterContext(Application(self.desk, APP))
        self.window = self.app.wait_window()
        self.item = self.host.item_with_id(IDENTIFIER)

    def test_item_bears_the_applications_identity_picture_and_menu(self):
        props = self.host.properties(self.item)
        self.assertEqual(
            {k: props[k] for k in ("Id", "Title", "Category", "Status", "ItemIsMenu")},
            {"Id": IDENTIFIER, "Title": "Zenquil Corvane", "Category": "ApplicationStatus",
             "Status": "Active", "ItemIsMenu": False})
        self.assertEqual(props["ToolTip"][2], "Zenquil Corvane")
        [(width, height, pixels)] = props["IconPixmap"]
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(bytes(pixels), argb_of_png(ICON_PNG), "the record's icon, pixel for pixel")
        entries = self.host.menu_entries(self.item)
        self.assertEqual([(label, enabled) for _, label, enabled in entries],
                         [("Abrir Zenquil Corvane", True), ("Sair", True)])
        self.assertEqual(len({ident for ident, _, _ in entries}), 2)
        self.assertIsNone(self.app.process.poll())

    def test_a_left_click_and_the_first_entry_bring_the_hidden_window_back(self):
        for bring_back in (lambda: self.host.activate(self.item, 10, 10),
                           lambda: self.host.click_menu_entry(self.item, "Abrir Zenquil Corvane")):
            # The panel shows the icon, so a close only hides the window.
            close_request(self.desk, self.window)
            wait_until(lambda: not self.app.window_ids(), timeout=10, what="the window to hide")
            self.assertFalse(iconic(self.desk, self.window), "hidden, not minimised")
            self.assertIsNone(self.app.process.poll())

            bring_back()
            self.assertEqual(self.app.wait_window(timeout=10), self.window)
            wait_until(lambda: active(self.desk, self.window), timeout=10,
                       what="the window to get the focus")

    def test_sair_in_the_panels_menu_ends_with_status_zero(self):
        close_request(self.desk, self.window)
        wait_until(lambda: not self.app.window_ids(), timeout=10, what="the window to hide")
        self.host.click_menu_entry(self.item, "Sair")
        self.assertEqual(self.app.wait_exit(), 0)


@needs("x11")
class PageItem(unittest.TestCase):
    """A page's tray icon as an item: what the page changes reaches the panel."""

    def setUp(self):
        self.desk = self.enterContext(Desktop())
        self.host = self.enterContext(StatusNotifierHost(self.desk.env))
        self.driver = self.enterContext(Driver())
        self.app = self.enterContext(Application(self.desk, DRIVER_APP))
        self.driver.wait_for_page(main_page)

    def value(self, name, args=None):
        answer = self.driver.invoke(name, args, main_page)
        self.assertTrue(answer["ok"], f"{name}: {answer}")
        return answer["value"]

    def signalled(self, item, member, after):
        return wait_until(lambda: len(self.host.signals_of(item, member)) > after, timeout=10,
                          what=f"the signal {member}")

    def test_changes_are_signalled_and_clicks_come_back(self):
        tray_events = self.driver.record(main_page)
        menu_events = self.driver.record(main_page)
        menu = self.value("plugin:menu|new", {"onEvent": menu_events, "items": [
            {"id": "hello", "text": "Olá"}, {"id": "off", "text": "Desligado", "enabled": False}]})
        tray = self.value("plugin:tray|new", {"id": "page-tray", "tooltip": "Da página",
                                              "menu": menu["rid"], "showMenuOnLeftClick": False,
                                              "onEvent": tray_events})
        item = self.host.item_with_id(IDENTIFIER + "-page-tray")
        props = self.host.properties(item)
        self.assertEqual((props["Title"], props["ToolTip"][2], props["ItemIsMenu"]),
                         ("Zenquil Corvane", "Da página", False))
        self.assertEqual([(label, enabled) for _, label, enabled in self.host.menu_entries(item)],
                         [("Olá", True), ("Desligado", False)])

        # A left click in the panel comes to the page as a press and a release.
        self.host.activate(item, 40, 50)
        clicks = wait_until(lambda: (lambda seen: seen if len(seen) >= 2 else None)(
            self.driver.recorded(tray_events, main_page)), what="the click events")
        self.assertEqual([(c["id"], c["kind"], c["button"], c["buttonState"], c["position"])
                          for c in clicks],
                         [("page-tray", "Click", "Left", s, {"x": 40, "y": 50})
                          for s in ("Down", "Up")])
        self.host.click_menu_entry(item, "Olá")
        wait_until(lambda: self.driver.recorded(menu_events, main_page), what="the menu event")
        self.assertEqual(self.driver.recorded(menu_events, main_page), [{"id": "hello"}])

        rid = tray["rid"]
        red = self.value("plugin:image|from_rgba", {"rgba": [255, 0, 0, 255] * 4,
                                                    "width": 2, "height": 2})
        changes = [
            ("NewIcon", "plugin:tray|set_icon", {"icon": red}, "IconPixmap",
             [(2, 2, [255, 255, 0, 0] * 4)]),
            ("NewToolTip", "plugin:tray|set_tooltip", {"tooltip": "Outra"}, "ToolTip",
             ("", [], "Outra", "")),
            ("NewTitle", "plugin:tray|set_title", {"title": "Título"}, "Title", "Título"),
            ("NewStatus", "plugin:tray|set_visible", {"visible": False}, "Status", "Passive"),
            ("NewStatus", "plugin:tray|set_visible", {"visible": True}, "Status", "Active"),
        ]
        for signal, command, args, prop, expected in changes:
            with self.subTest(command=command, args=args):
                before = len(self.host.signals_of(item, signal))
                self.value(command, dict(args, rid=rid))
                self.signalled(item, signal, before)
                value = self.host.property(item, prop)
                if prop == "IconPixmap":
                    value = [(w, h, list(p)) for w, h, p in value]
                self.assertEqual(value, expected)

        # The menu's own changes and a new menu reach the panel as layout updates.
        before = len(self.host.signals_of(item, "LayoutUpdated"))
        self.value("plugin:menu|append", {"rid": menu["rid"], "items": [
            self.value("plugin:menu|new", {"kind": "item", "id": "bye", "text": "Tchau"})["rid"]]})
        self.signalled(item, "LayoutUpdated", before)
        self.assertEqual(self.host.menu_labels(item), ["Olá", "Desligado", "Tchau"])
        other = self.value("plugin:menu|new", {"items": [{"id": "x", "text": "Outro menu"}]})
        before = len(self.host.signals_of(item, "LayoutUpdated"))
        self.value("plugin:tray|set_menu", {"rid": rid, "menu": other["rid"]})
        self.signalled(item, "LayoutUpdated", before)
        self.assertEqual(self.host.menu_labels(item), ["Outro menu"])

        # Removed, the item leaves the panel; the application's own stays.
        self.value("plugin:tray|remove_by_id", {"id": "page-tray"})
        wait_until(lambda: self.host_lacks(item), timeout=10, what="the item to go")
        # The watcher drops it too, as a real one does: by its bus name leaving the bus.
        wait_until(lambda: item not in self.host.items(), timeout=10,
                   what="the watcher to drop the item")
        self.assertTrue(self.host.item_with_id(IDENTIFIER))

    def host_lacks(self, item):
        try:
            self.host.property(item, "Id")
        except Exception:  # the object is gone from the bus
            return True
        return False


@needs("x11")
class WhereTheIconGoes(unittest.TestCase):
    def start_under_a_panel(self, desk):
        """The panel, then the application with its icon there; gives both and the window.
        The panel may be stopped mid-case: its clean-up then does nothing."""
        host = self.enterContext(StatusNotifierHost(desk.env))
        app = self.enterContext(Application(desk, APP))
        window = app.wait_window()
        host.item_with_id(IDENTIFIER)
        return host, app, window

    def hide(self, desk, app, window):
        close_request(desk, window)
        wait_until(lambda: not app.window_ids(), timeout=10, what="the window to hide")

    def minimise_without_any_tray(self):
        """A close of the window while no tray shows the icon; gives the desktop, the
        application, still running, and its minimised window."""
        desk = self.enterContext(Desktop())
        app = self.enterContext(Application(desk, APP))
        window = app.wait_window()
        close_request(desk, window)
        wait_until(lambda: iconic(desk, window), timeout=10, what="the window to be minimised")
        self.assertIsNone(app.process.poll())
        return desk, app, window

    def test_the_icon_follows_the_panel_to_the_x11_tray_and_back(self):
        desk = self.enterContext(Desktop(tray=True))
        host, app, window = self.start_under_a_panel(desk)
        self.assertIsNone(xembed.tray_icon(desk), "the panel shows it: the X11 tray does not")

        self.hide(desk, app, window)

        # The panel goes: the icon moves to the X11 tray, the window stays hidden, and real
        # clicks on the icon work there.
        host.stop()
        _, (x, y, width, height) = wait_until(lambda: xembed.tray_icon(desk), timeout=30,
                                              what="our icon in the X11 tray")
        self.assertFalse(app.window_ids())
        self.assertFalse(iconic(desk, window))
        xembed.click(desk, x + width // 2, y + height // 2, 1)
        self.assertEqual(app.wait_window(timeout=10), window)
        wait_until(lambda: active(desk, window), timeout=10, what="the window to get the focus")

        # A panel comes back: the icon leaves the X11 tray for it.
        again = self.enterContext(StatusNotifierHost(desk.env))
        again.item_with_id(IDENTIFIER)
        wait_until(lambda: xembed.tray_icon(desk) is None, timeout=10,
                   what="the icon to leave the X11 tray")
        self.assertIsNone(app.process.poll())
        self.assertNotIn("CRITICAL", app.stderr(), "the moves leave GTK content")

    def test_a_watcher_with_no_panel_behind_it_leaves_the_icon_in_the_x11_tray(self):
        desk = self.enterContext(Desktop(tray=True))
        host = self.enterContext(StatusNotifierHost(desk.env, panel=False))
        app = self.enterContext(Application(desk, APP))
        app.wait_window()
        host.item_with_id(IDENTIFIER)
        wait_until(lambda: xembed.tray_icon(desk), timeout=30, what="our icon in the X11 tray")
        host.set_panel(True)
        wait_until(lambda: xembed.tray_icon(desk) is None, timeout=10,
                   what="the icon to leave the X11 tray for the panel")
        host.set_panel(False)
        wait_until(lambda: xembed.tray_icon(desk), timeout=30, what="the icon back in the X11 tray")

    def test_without_any_tray_a_close_minimises_and_the_window_stays_reachable(self):
        desk, app, window = self.minimise_without_any_tray()
        # The task bar brings it back.
        subprocess.run(["wmctrl", "-i", "-a", window], env=desk.env, check=True)
        wait_until(lambda: not iconic(desk, window) and window in app.window_ids(), timeout=10,
                   what="the window to come back")
        wait_until(lambda: active(desk, window), timeout=10, what="the window to get the focus")

        # Once a panel shows the icon, close hides again, and the menu ends the application.
        host = self.enterContext(StatusNotifierHost(desk.env))
        item = host.item_with_id(IDENTIFIER)
        self.hide(desk, app, window)
        self.assertFalse(iconic(desk, window))
        host.click_menu_entry(item, "Sair")
        self.assertEqual(app.wait_exit(), 0)

    def test_without_any_tray_closing_the_minimised_window_ends_the_application(self):
        desk, app, window = self.minimise_without_any_tray()
        # What the task bar's "close" of a minimised window sends.
        close_request(desk, window)
        self.assertEqual(app.wait_exit(), 0)

    def test_a_hidden_window_comes_back_minimised_when_the_last_tray_goes(self):
        desk = self.enterContext(Desktop())
        host, app, window = self.start_under_a_panel(desk)
        self.hide(desk, app, window)

        host.stop()
        wait_until(lambda: iconic(desk, window), timeout=10,
                   what="the window to come back minimised")
        subprocess.run(["wmctrl", "-i", "-a", window], env=desk.env, check=True)
        wait_until(lambda: window in app.window_ids(), timeout=10, what="the window to show")
        self.assertIsNone(app.process.poll())

    def test_a_hidden_window_comes_back_when_the_x11_tray_left_never_shows_the_icon(self):
        desk = self.enterContext(Desktop())
        tray = subprocess.Popen([sys.executable, SILENT_TRAY], env=desk.env,
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(tray.stdout.close)
        self.addCleanup(tray.wait, 10)
        self.addCleanup(tray.kill)
        self.assertEqual(tray.stdout.readline().strip(), "ready")
        host, app, window = self.start_under_a_panel(desk)
        self.hide(desk, app, window)

        # The panel goes; what is left is an X11 tray that never takes the icon.
        host.stop()
        wait_until(lambda: iconic(desk, window), timeout=15,
                   what="the window to come back minimised")
        self.assertIsNone(tray.poll(), "the X11 tray is still there")
        self.assertIsNone(app.process.poll())

    def test_a_start_under_the_x11_tray_writes_no_critical_message(self):
        desk = self.enterContext(Desktop(tray=True))
        app = self.enterContext(Application(desk, APP))
        app.wait_window()
        wait_until(lambda: xembed.tray_icon(desk), timeout=30, what="our icon in the X11 tray")
        app.close()
        with open(app.stderr_path, errors="replace") as written:
            self.assertNotIn("CRITICAL", written.read())


class PanelOnEitherDesktop(unittest.TestCase):
    """The panel's clicks bring the hidden window back on either test desktop; on the
    Wayland one the panel's item is the only tray there is."""

    def test_activate_and_the_first_entry_bring_the_hidden_window_back(self):
        desk = self.enterContext(session_desktop())
        host = self.enterContext(StatusNotifierHost(desk.env))
        driver = self.enterContext(Driver())
        app = self.enterContext(Application(desk, DRIVER_APP))
        driver.wait_for_page(main_page)
        item = host.item_with_id(IDENTIFIER)
        view = MainWindowView(desk, app, driver, main_page)
        view.wait_shown()
        for name, bring_back in (
                ("Activate", lambda: host.activate(item, 10, 10)),
                ("the first entry", lambda: host.click_menu_entry(item, "Abrir Zenquil Corvane"))):
            with self.subTest(name):
                view.close()
                view.wait_shown(False)
                self.assertIsNone(app.process.poll(), "closing the main window only hides it")

                bring_back()
                view.wait_shown()
                wait_until(lambda: driver.invoke("plugin:window|is_focused", target=main_page)
                           .get("value") is True, timeout=10, what="the window to get the focus")
        self.assertNotIn("CRITICAL", app.stderr())


if __name__ == "__main__":
    unittest.main()
