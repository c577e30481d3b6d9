"""Launch at login from a page, through the autostart family and the host's own commands,
and the session's autostart runner starting what they registered."""
import os
import signal
import subprocess
import shutil
import tempfile
import time
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until

DRIVER_APP = os.environ["CORVANE_DRIVER_APP"]
ENTRY_NAME = "Zenquil Corvane.desktop"


def autostart_folder(desk):
    return os.path.join(desk.env["XDG_CONFIG_HOME"], "autostart")


def live_members(group):
    """The processes of a process group that have not ended (zombies have)."""
    members = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                # The name in parentheses may hold blanks; the fields after it do not.
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            members.append(int(pid))
    return members


class AutostartRunner:
    """One run of Debian's `dex --autostart` on the test desktop, as a session starts its
    entries at login: it reads $XDG_CONFIG_HOME/autostart and, in place of the system's
    /etc/xdg/autostart, an empty folder, so only the test's entry can run. What it starts
    stays in the runner's process group after the runner has ended."""

    def __init__(self, test, desk):
        system_folders = tempfile.mkdtemp(dir=desk.home, prefix="xdg-config-dirs-")
        env = dict(desk.env, XDG_CONFIG_DIRS=system_folders)
        self.output_path = os.path.join(desk.home, f"dex-{time.monotonic_ns()}.txt")
        with open(self.output_path, "wb") as out:
            self.process = subprocess.Popen(["dex", "--autostart", "--verbose"], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT, start_new_session=True)
        test.addCleanup(self.stop)
        self.process.wait(timeout=30)

    def output(self):
        with open(self.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def started(self):
        return live_members(self.process.pid)

    def stop(self):
        if self.started():
            os.killpg(self.process.pid, signal.SIGTERM)
            wait_until(lambda: not self.started(), timeout=10, what="the started application to end")


class LaunchAtLogin(unittest.TestCase):
    def call(self, driver, name, args=None):
        answer = driver.invoke(name, args, main_page)
        self.assertTrue(answer["ok"], f"{name}: {answer}")
        return answer["value"]

    def test_enable_and_disable_are_what_is_autostart_reports(self):
        with Desktop() as desk, Driver() as driver, Application(desk, DRIVER_APP):
            driver.wait_for_page(main_page)
            folder = autostart_folder(desk)
            item = os.path.join(folder, ENTRY_NAME)
            self.assertFalse(self.call(driver, "plugin:autostart|is_enabled"))
            # A file where the autostart folder belongs: the facility's error reaches the
            # page as it is.
            os.makedirs(os.path.dirname(folder))
            with open(folder, "w") as f:
                f.write("not a folder")
            refused = driver.invoke("plugin:autostart|enable", None, main_page)
            self.assertEqual(refused, {"ok": False, "error": "could not create the folder "
                                       + folder + ": File exists (os error 17)"})
            self.assertEqual(driver.invoke("set_autostart", {"enabled": True}, main_page),
                             refused)
            os.remove(folder)

            self.assertIsNone(self.call(driver, "plugin:autostart|enable"))
            self.assertTrue(os.path.isfile(item))
            self.assertTrue(self.call(driver, "plugin:autostart|is_enabled"))
            self.assertTrue(self.call(driver, "is_autostart"))
            self.assertIsNone(self.call(driver, "set_autostart", {"enabled": False}))
            self.assertFalse(self.call(driver, "plugin:autostart|is_enabled"))
            self.assertIsNone(self.call(driver, "plugin:autostart|disable"),
                              "nothing to remove is no error")
            self.assertFalse(os.path.exists(item))
            self.assertIsNone(self.call(driver, "set_autostart", {"enabled": True}))
            self.assertTrue(self.call(driver, "plugin:autostart|is_enabled"))
            self.assertIsNone(self.call(driver, "plugin:autostart|disable"))
            self.assertFalse(self.call(driver, "is_autostart"))

    def test_the_session_starts_the_registered_application_at_login(self):
        with Desktop() as desk, Driver() as driver:
            # Installed where a person might put it: a folder with a blank in its name.
            installed = os.path.join(desk.home, "Zenquil Apps", "corvane e2e driver")
            os.makedirs(os.path.dirname(installed))
            try:
                os.link(DRIVER_APP, installed)
            except OSError:  # another file system
                shutil.copy2(DRIVER_APP, installed)
            item = os.path.join(autostart_folder(desk), ENTRY_NAME)

            with Application(desk, installed) as app:
                driver.wait_for_page(main_page)
                self.assertIsNone(self.call(driver, "set_autostart", {"enabled": True}))
                with open(item, encoding="utf-8") as f:
                    entry = f.read()
                self.assertIn(f'\nExec="{installed}"\n', entry)
                checked = subprocess.run(["desktop-file-validate", item], capture_output=True,
                                         text=True)
                self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
                driver.send({"op": "invoke", "name": "quit_app"}, main_page)
                self.assertEqual(app.wait_exit(), 0)
            driver.forget_pages()

            # The next login: the runner starts the application, whose page connects.
            login = AutostartRunner(self, desk)
            self.assertIn(f"Executing command: {installed}", login.output())
            driver.wait_for_page(main_page)
            self.assertTrue(login.started(), login.output())
            self.assertTrue(self.call(driver, "is_autostart"))
            self.assertTrue(self.call(driver, "plugin:autostart|is_enabled"))
            self.assertIsNone(self.call(driver, "set_autostart", {"enabled": False}))
            self.assertFalse(os.path.exists(item))
            self.assertFalse(self.call(driver, "plugin:autostart|is_enabled"))
            driver.send({"op": "invoke", "name": "quit_app"}, main_page)
            wait_until(lambda: not login.started(), what="the application to quit")
            driver.forget_pages()

            # And the one after it starts nothing.
            next_login = AutostartRunner(self, desk)
            self.assertNotIn("Executing command", next_login.output())
            self.assertEqual(next_login.started(), [])
            self.assertEqual(driver.pages, {})


if __name__ == "__main__":
    unittest.main()
