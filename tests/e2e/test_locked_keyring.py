"""The session token when the login keyring is locked or missing: the desktop's own prompt
asks the person for the password while the command waits, and the command's answer follows
what they do with it."""
import os
import subprocess
import unittest

from harness import Application, Desktop, Driver, main_page
from keyring_prompt_helpers import (KEYRING_PASSWORD, default_collection_locked,
                                    default_collection_path, delete_default_collection,
                                    item_paths, lock_default_collection, press,
                                    prompt_windows, prompter_ever_started, type_into_prompt,
                                    wait_for_prompt, wait_prompt_gone)

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
SERVICE, ACCOUNT = "app.zenquil.corvane", "ccdvsex-rxuoh-a5"
NOT_PERSISTED = {"ok": False, "error": "cofre de credenciais indisponível; a sessão não foi persistida"}
NULL = {"ok": True, "value": None}


class LockedKeyring(unittest.TestCase):
    def setUp(self):
        self.desk = self.enterContext(Desktop())
        self.driver = self.enterContext(Driver())
        self.app = self.enterContext(Application(self.desk, DRIVER_APP))
        self.driver.wait_for_page(main_page)

    def invoke(self, name, args=None):
        return self.driver.invoke(name, args, main_page)

    def answered_through_prompt(self, name, args, answer):
        """Starts the command, waits for the prompt it raises, lets `answer` deal with the
        prompt, and gives the command's outcome."""
        job = {"op": "invoke", "name": name}
        if args is not None:
            job["args"] = args
        seq = self.driver.send(job, main_page)
        wait_for_prompt(self.desk)
        answer()
        wait_prompt_gone(self.desk)
        return self.driver.outcome(seq)

    def stored(self):
        result = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "account", ACCOUNT],
                                env=self.desk.env, capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else None

    def test_clear_on_a_locked_keyring_asks_nothing_and_keeps_the_item(self):
        self.assertEqual(self.invoke("save_token", {"token": "kept-while-locked"}), NULL)
        lock_default_collection(self.desk)

        self.assertEqual(self.invoke("clear_token"), NULL)
        self.assertFalse(prompter_ever_started(self.desk), "clear_token asked for a prompt")
        self.assertEqual(prompt_windows(self.desk), [])
        self.assertTrue(default_collection_locked(self.desk))
        unlocked, locked = item_paths(self.desk, SERVICE, ACCOUNT)
        self.assertEqual((len(unlocked), len(locked)), (0, 1))

    def test_save_unlocks_through_the_prompt_and_load_does_too(self):
        lock_default_collection(self.desk)
        password = lambda: type_into_prompt(self.desk, KEYRING_PASSWORD)  # noqa: E731

        self.assertEqual(self.answered_through_prompt("save_token", {"token": "sessão-após-desbloqueio"},
                                                      password), NULL)
        self.assertFalse(default_collection_locked(self.desk))
        self.assertEqual(self.stored(), "sessão-após-desbloqueio")
        # Unlocked now: no second prompt.
        self.assertEqual(self.invoke("load_token"), {"ok": True, "value": "sessão-após-desbloqueio"})

        lock_default_collection(self.desk)
        self.assertEqual(self.answered_through_prompt("load_token", None, password),
                         {"ok": True, "value": "sessão-após-desbloqueio"})

    def test_escape_dismisses_the_prompt_and_nothing_is_stored(self):
        lock_default_collection(self.desk)
        escape = lambda: press(self.desk, "Escape")  # noqa: E731

        self.assertEqual(self.answered_through_prompt("save_token", {"token": "never-kept"}, escape),
                         NOT_PERSISTED)
        self.assertTrue(default_collection_locked(self.desk))
        self.assertEqual(item_paths(self.desk, SERVICE, ACCOUNT), ([], []))

        self.assertEqual(self.answered_through_prompt("load_token", None, escape), NULL)
        self.assertTrue(default_collection_locked(self.desk))

    def test_a_missing_default_collection_is_created_for_save_only(self):
        delete_default_collection(self.desk)

        self.assertEqual(self.invoke("load_token"), NULL)
        self.assertEqual(self.invoke("clear_token"), NULL)
        self.assertFalse(prompter_ever_started(self.desk), "load or clear asked for a prompt")
        self.assertEqual(default_collection_path(self.desk), "/")

        new_password = "a-new-keyring"
        self.assertEqual(self.answered_through_prompt(
            "save_token", {"token": "in-a-new-keyring"},
            lambda: type_into_prompt(self.desk, new_password, new_password)), NULL)
        self.assertNotEqual(default_collection_path(self.desk), "/")
        self.assertEqual(self.stored(), "in-a-new-keyring")
        self.assertEqual(self.invoke("load_token"), {"ok": True, "value": "in-a-new-keyring"})


if __name__ == "__main__":
    unittest.main()
