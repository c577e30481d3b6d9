"""The tray icon and its menu under a real system tray: the icon's image, close-to-hide,
the left click that brings the main window back, the menu on the right button and its two
items, driven with real pointer clicks."""
import os
import re
import subprocess
import tempfile
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until

APP = os.environ["CORVANE_APP"]
DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
ICON_PNG = os.path.join(os.path.dirname(__file__), "..", "..", "icons", "32x32.png")
ICON_SIZE = 32

# One line of `xwininfo -tree`: id, name, class, size, relative and absolute position.
TREE_LINE = re.compile(r'^\s*(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): \(([^)]*)\)\s+'
                       r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)')


def tree(desk, window):
    """The windows below `window`: [(id, name, wm_class, (x, y, width, height))]."""
    found = []
    for line in desk.output(["xwininfo", "-tree", "-id", window]).splitlines():
        match = TREE_LINE.match(line)
        if match:
            wid, name, wm_class, width, height, x, y = match.groups()
            found.append((wid, name or "", wm_class,
                          (int(x), int(y), int(width), int(height))))
    return found


def tray_icon(desk):
    """The icon the tray host embedded for us: (window id, (x, y, width, height))."""
    for host in desk.output(["xdotool", "search", "--class", "trayer"]).split():
        for wid, _, wm_class, rect in tree(desk, host):
            # GtkStatusIcon names its window's class after the icon's name, our id "main".
            if wm_class == '"main" "main"' and rect[2] > 1:
                return wid, rect
    return None


def rgb_pixels(path, crop=None, size=(16, 16), background=None):
    """The image (cropped, flattened onto `background`, scaled) as a list of RGB triples."""
    argv = ["convert", path]
    if crop:
        x, y, width, height = crop
        argv += ["-crop", f"{width}x{height}+{x}+{y}", "+repage"]
    if background:
        argv += ["-background", "rgb(%d,%d,%d)" % background, "-flatten"]
    argv += ["-resize", "%dx%d!" % size, "-depth", "8", "rgb:-"]
    data = subprocess.run(argv, capture_output=True, check=True).stdout
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]


def mean_difference(a, b):
    """Mean absolute difference per channel, 0 (same) to 255."""
    return sum(abs(p - q) for x, y in zip(a, b) for p, q in zip(x, y)) / (3 * len(a))


def click(desk, x, y, button):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)],
                   env=desk.env, check=True)


def active_window(desk):
    return desk.output(["xdotool", "getactivewindow"]).strip()


def menu_window(desk):
    """The tray menu while it is open: the application's mapped popup-menu window."""
    for wid in desk.output(["xdotool", "search", "--onlyvisible", "--class",
                            "^(zenquil-corvane|corvane-e2e-driver)$"]).split():
        if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in desk.output(["xprop", "-id", wid,
                                                            "_NET_WM_WINDOW_TYPE"]):
            return wid
    return None


class TrayIcon(unittest.TestCase):
    def setUp(self):
        self.desk = self.enterContext(Desktop(tray=True))

    def icon_centre(self):
        _, (x, y, width, height) = wait_until(lambda: tray_icon(self.desk), timeout=30,
                                              what="our icon in the tray")
        return x + width // 2, y + height // 2

    def close_main_window(self, app, window):
        # A real close request, as the window manager's close button sends it.
        subprocess.run(["wmctrl", "-i", "-c", window], env=self.desk.env, check=True)
        wait_until(lambda: not app.window_ids(), timeout=10, what="the window to hide")
        self.assertIsNone(app.process.poll(), "closing the main window only hides it")

    def open_menu(self):
        click(self.desk, *self.icon_centre(), 3)
        menu = wait_until(lambda: menu_window(self.desk), timeout=10, what="the tray menu")
        return menu

    def choose(self, menu, app, index):
        """Clicks item `index` (0 or 1) of the open two-item menu."""
        x, y, width, height = app.geometry(menu)
        click(self.desk, x + width // 2, y + height * (2 * index + 1) // 4, 1)

    def test_icon_shows_our_image_in_the_tray(self):
        with Application(self.desk, APP) as app:
            app.wait_window()
            _, (x, y, width, height) = wait_until(lambda: tray_icon(self.desk), timeout=30,
                                                  what="our icon in the tray")
            self.assertGreaterEqual(min(width, height), 16)
            # The image is drawn at its own size, centred in the slot the tray gives it; a
            # slot smaller than the image shows its middle.
            w, h = min(width, ICON_SIZE), min(height, ICON_SIZE)
            drawn_at = (x + (width - w) // 2, y + (height - h) // 2, w, h)

            def differences():
                with tempfile.TemporaryDirectory() as folder:
                    shot = self.desk.screenshot(os.path.join(folder, "root.png"))
                    # The tray's own background, just left of the icon, shows through the
                    # image's transparent corners.
                    background = rgb_pixels(shot, (x - 3, y + height // 2, 1, 1), (1, 1))[0]
                    reference = rgb_pixels(ICON_PNG, ((ICON_SIZE - w) // 2,
                                                      (ICON_SIZE - h) // 2, w, h), (w, h),
                                           background)
                    drawn = rgb_pixels(shot, drawn_at, (w, h))
                    blank = rgb_pixels(shot, (x - w - 3, drawn_at[1], w, h), (w, h))
                return mean_difference(drawn, reference), mean_difference(blank, reference)

            try:
                wait_until(lambda: differences()[0] < 8, timeout=10, what="our image")
            except TimeoutError:
                self.fail("the icon's pixels differ from icons/32x32.png by %.1f" %
                          differences()[0])
            # The measure tells the image from the bare tray beside it.
            self.assertGreater(differences()[1], 30)

    def test_close_hides_and_clicks_bring_the_window_back(self):
        with Application(self.desk, APP) as app:
            window = app.wait_window()
            self.close_main_window(app, window)

            # A left click on the icon shows the window again and gives it the focus.
            click(self.desk, *self.icon_centre(), 1)
            self.assertEqual(app.wait_window(timeout=10), window)
            wait_until(lambda: active_window(self.desk) == window, timeout=10,
                       what="the window to get the focus")
            self.assertIsNone(menu_window(self.desk), "a left click opens no menu")

            # A right click opens the menu and leaves the hidden window hidden.
            self.close_main_window(app, window)
            menu = self.open_menu()
            self.assertFalse(app.window_ids(), "the right click shows no window")

            # "Abrir Zenquil Corvane", the first item, shows it.
            self.choose(menu, app, 0)
            self.assertEqual(app.wait_window(timeout=10), window)
            wait_until(lambda: active_window(self.desk) == window, timeout=10,
                       what="the window to get the focus")
            wait_until(lambda: menu_window(self.desk) is None, timeout=10,
                       what="the menu to close")
            self.assertIsNone(app.process.poll())

    def test_quit_item_ends_the_process_with_status_zero(self):
        with Application(self.desk, APP) as app:
            window = app.wait_window()
            self.close_main_window(app, window)
            menu = self.open_menu()
            self.choose(menu, app, 1)  # "Sair"
            self.assertEqual(app.wait_exit(), 0)

    def test_quit_item_ends_the_process_while_another_window_is_open(self):
        with Driver() as driver, Application(self.desk, DRIVER_APP) as app:
            driver.wait_for_page(main_page)
            opened = driver.invoke("plugin:webview|create_webview_window",
                                   {"label": "conv-1", "url": "index.html?popout=1"}, main_page)
            self.assertTrue(opened["ok"], f"no second window: {opened.get('error')!r}")
            driver.wait_for_page(lambda href: "popout=1" in href)
            menu = self.open_menu()
            self.choose(menu, app, 1)  # "Sair"
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
