"""The dialog plugin from a real page: alert shows the native message dialog without
making the page wait, confirm gives a promise of the user's answer, and the message,
open and save commands answer what was pressed or chosen on the GTK dialogs."""
import os
import subprocess
import tempfile
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
PRODUCT = "Zenquil Corvane"


class Dialogs(unittest.TestCase):
    """One application for all cases; each case leaves no dialog open."""

    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop().__enter__()
        try:
            cls.driver = Driver()
            cls.app = Application(cls.desk, DRIVER_APP)
            cls.driver.wait_for_page(main_page)
            cls.main = cls.app.wait_window()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for name in ("app", "driver"):
            if hasattr(cls, name):
                getattr(cls, name).close()
        cls.desk.close()

    def tearDown(self):
        # A failed case must not leave a modal dialog in the next one's way.
        for window in self.dialogs():
            self.press(window, "Escape")
        wait_until(lambda: not self.dialogs(), timeout=10, what="the dialogs to close")

    # -- helpers ---------------------------------------------------------------------
    def dialogs(self, name=PRODUCT):
        """The application's visible windows of that title other than the main window."""
        return [w for w in self.app.window_ids(name) if w != self.main]

    def wait_dialog(self, name=PRODUCT):
        return wait_until(lambda: self.dialogs(name), timeout=15, what=f"a dialog {name}")[0]

    def press(self, window, key):
        # GTK ignores keys sent to a window directly: they go to the focused window, as
        # a user's do.
        self.desk.run_quiet(["xdotool", "windowactivate", "--sync", window])
        subprocess.run(["xdotool", "key", key], env=self.desk.env, check=True)

    def click_at(self, window, fx, dy_from_bottom):
        """Clicks at a fraction fx of the dialog's width, dy pixels above its bottom edge."""
        x, y, width, height = self.app.geometry(window)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + int(width * fx)),
                        str(y + height - dy_from_bottom), "click", "1"],
                       env=self.desk.env, check=True)

    def answered(self, seq):
        outcome = self.driver.outcome(seq, timeout=15)
        wait_until(lambda: not self.dialogs(), timeout=10, what="the dialog to close")
        return outcome

    # -- cases -----------------------------------------------------------------------
    def test_page_gets_the_replacements_and_no_originals(self):
        info = self.driver.run({"op": "info"}, main_page)["value"]
        self.assertEqual((info["alert"], info["confirm"]), ("replaced", "replaced"))
        self.assertEqual(info["originals"], [])

    def test_alert_returns_before_its_dialog_is_answered(self):
        outcome = self.driver.run({"op": "alert", "message": "Mensagem enviada"}, main_page)
        self.assertEqual(outcome, {"ok": True, "value": "undefined"})
        # The page has its answer while the dialog still waits for the user.
        dialog = self.wait_dialog()
        self.assertIn(f"window id # {int(self.main):#x}",
                      self.desk.output(["xprop", "-id", dialog, "WM_TRANSIENT_FOR"]))
        self.assertIn("_NET_WM_STATE_MODAL", self.desk.output(["xprop", "-id", dialog, "_NET_WM_STATE"]))
        self.press(dialog, "Return")
        wait_until(lambda: not self.dialogs(), timeout=10, what="the alert to close")

    def test_confirm_resolves_to_the_users_answer(self):
        # Cancel sits left of OK at the dialog's bottom edge.
        answers = [
            ("Return", True),
            ("Escape", False),
            ("click OK", True),
            ("click Cancel", False),
        ]
        for how, expected in answers:
            with self.subTest(how):
                seq = self.driver.send({"op": "confirm", "message": "Apagar a conversa?"}, main_page)
                dialog = self.wait_dialog()
                if how == "click OK":
                    self.click_at(dialog, 0.75, 15)
                elif how == "click Cancel":
                    self.click_at(dialog, 0.25, 15)
                else:
                    self.press(dialog, how)
                self.assertEqual(self.answered(seq), {"ok": True, "value": expected})

    def test_message_answers_the_pressed_buttons_name(self):
        cases = [
            ({"buttons": "YesNo"}, "Return", "Yes"),
            ({"buttons": "YesNo"}, "Escape", "No"),
            ({"buttons": "OkCancel", "kind": "warning"}, "Escape", "Cancel"),
            ({"kind": "error"}, "Escape", "Ok"),
            ({"buttons": {"OkCancelCustom": ["Sair", "Ficar"]}}, "Return", "Sair"),
        ]
        for extra, key, expected in cases:
            with self.subTest(extra=extra, key=key):
                args = dict(extra, message="Sair da chamada?", title="Pergunta")
                seq = self.driver.send({"op": "invoke", "name": "plugin:dialog|message",
                                        "args": args}, main_page)
                dialog = self.wait_dialog("Pergunta")
                self.press(dialog, key)
                self.assertEqual(self.driver.outcome(seq, timeout=15), {"ok": True, "value": expected})
                wait_until(lambda: not self.dialogs("Pergunta"), timeout=10, what="the dialog to close")

    def test_bad_arguments_are_refused_without_a_dialog(self):
        outcome = self.driver.invoke("plugin:dialog|confirm", {"message": 5}, main_page)
        self.assertFalse(outcome["ok"])
        self.assertIn("invalid args `message` for command `plugin:dialog|confirm`", outcome["error"])
        self.assertEqual(self.dialogs(), [])

    def test_open_and_save_answer_the_chosen_path_or_null(self):
        with tempfile.TemporaryDirectory(dir=self.desk.home) as folder:
            existing = os.path.join(folder, "notas.txt")
            with open(existing, "w") as f:
                f.write("x")
            target = os.path.join(folder, "exportado.txt")
            cases = [
                ("plugin:dialog|open", {"defaultPath": existing, "title": "Abrir"}, "Return", existing),
                ("plugin:dialog|open", {"defaultPath": existing, "title": "Abrir", "multiple": True},
                 "Return", [existing]),
                ("plugin:dialog|open", {"defaultPath": folder, "title": "Abrir"}, "Escape", None),
                ("plugin:dialog|save", {"defaultPath": target, "title": "Salvar",
                                        "filters": [{"name": "Texto", "extensions": ["txt"]}]},
                 "Return", target),
                ("plugin:dialog|save", {"defaultPath": target, "title": "Salvar"}, "Escape", None),
            ]
            for name, args, key, expected in cases:
                with self.subTest(name=name, args=args, key=key):
                    seq = self.driver.send({"op": "invoke", "name": name, "args": args}, main_page)
                    chooser = self.wait_dialog(args["title"])
                    self.press(chooser, key)
                    self.assertEqual(self.driver.outcome(seq, timeout=15), {"ok": True, "value": expected})
                    wait_until(lambda: not self.dialogs(args["title"]), timeout=10,
                               what="the chooser to close")


if __name__ == "__main__":
    unittest.main()
