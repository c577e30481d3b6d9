"""The session token kept in the session's Secret Service, from a real page, across a
restart of the application."""
import os
import subprocess
import unittest

from harness import Application, Driver, main_page
from session_desktop import session_desktop

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
NOT_PERSISTED = "cofre de credenciais indisponível; a sessão não foi persistida"
ITEM = ["service", "app.zenquil.corvane", "account", "ccdvsex-rxuoh-a5"]


class SessionToken(unittest.TestCase):
    def test_token_survives_a_restart_and_the_legacy_file_goes(self):
        token = "sessão-\u00e9-token-123"
        with session_desktop() as desk, Driver() as driver:
            folder = os.path.join(desk.home, "Library", "Application Support",
                                  "app.zenquil.corvane")
            os.makedirs(folder)
            legacy = os.path.join(folder, "session.token")
            with open(legacy, "w") as f:
                f.write("old-token")

            with Application(desk, DRIVER_APP) as app:
                driver.wait_for_page(main_page)
                self.assertEqual(driver.invoke("save_token", {"token": token}, main_page),
                                 {"ok": True, "value": None})
                self.assertFalse(os.path.exists(legacy))
                driver.send({"op": "invoke", "name": "quit_app"}, main_page)
                self.assertEqual(app.wait_exit(), 0)

            stored = subprocess.run(["secret-tool", "lookup", *ITEM], env=desk.env,
                                    capture_output=True, text=True)
            self.assertEqual(stored.stdout, token)

            driver.forget_pages()
            with Application(desk, DRIVER_APP):
                driver.wait_for_page(main_page)
                self.assertEqual(driver.invoke("load_token", None, main_page)["value"], token)
                self.assertEqual(driver.invoke("clear_token", None, main_page)["value"], None)
                self.assertEqual(driver.invoke("load_token", None, main_page)["value"], None)
            # The token was never written to any file of the user.
            for root, _, files in os.walk(desk.home):
                for name in files:
                    path = os.path.join(root, name)
                    if "keyrings" in path or not os.path.isfile(path):
                        continue
                    with open(path, "rb") as f:
                        self.assertNotIn(token.encode(), f.read(), path)

    def test_a_huge_token_is_refused_and_the_host_goes_on(self):
        # 64 MiB is where the secret store's bus message used to end the process.
        huge = "t" * (64 << 20)
        with session_desktop() as desk, Driver() as driver, Application(desk, DRIVER_APP):
            driver.wait_for_page(main_page)
            self.assertEqual(driver.invoke("save_token", {"token": "kept"}, main_page),
                             {"ok": True, "value": None})

            self.assertEqual(driver.invoke("save_token", {"token": huge}, main_page, timeout=120),
                             {"ok": False, "error": NOT_PERSISTED})

            self.assertEqual(driver.invoke("load_token", None, main_page)["value"], "kept")
            self.assertTrue(driver.invoke("plugin:app|version", None, main_page)["ok"])
            stored = subprocess.run(["secret-tool", "lookup", *ITEM], env=desk.env,
                                    capture_output=True, text=True)
            self.assertEqual(stored.stdout, "kept")


if __name__ == "__main__":
    unittest.main()
