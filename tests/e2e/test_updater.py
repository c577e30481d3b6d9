"""Self-update from a page, end to end: the application checks a local HTTPS server (its test
certificate trusted through CORVANE_UPDATE_CA_FILE), downloads a release signed with a
throwaway minisign key, verifies it and installs it over its own executable. A copy of the
application runs from a folder of the test's, since installing replaces the executable.

The application is corvane-e2e-updater: the driver application whose update host and public
key come from CORVANE_TEST_UPDATE_HOST and CORVANE_TEST_UPDATE_PUBKEY."""
import base64
import hashlib
import json
import os
import platform
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from harness import Application, Desktop, Driver, main_page, wait_until

UPDATER_APP = os.environ["CORVANE_UPDATER_APP"]
HTTPS_SERVER = os.path.join(os.path.dirname(__file__), "..", "fixtures", "https_server.py")
PLATFORM = "linux-" + platform.machine()

# The new version: it writes what it was started with, so the test sees that it ran. The
# padding makes the download come in several pieces.
NEW_VERSION = ("#!/bin/sh\n"
               "printf '%s\\n' 0.3.9 \"$@\" > \"$CORVANE_TEST_MARKER\"\n"
               + "# padding\n" * 40000)


def run(argv, **kwargs):
    subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, **kwargs)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class MinisignKey:
    def __init__(self, folder, name):
        self.pub = os.path.join(folder, name + ".pub")
        self.key = os.path.join(folder, name + ".key")
        run(["minisign", "-G", "-W", "-p", self.pub, "-s", self.key])

    def pubkey_setting(self):
        """The record's form of the key: base64 of the whole public-key file."""
        with open(self.pub, "rb") as f:
            return base64.b64encode(f.read()).decode()

    def sign(self, path, comment):
        """The base64 of the .minisig file, as the release record carries it."""
        run(["minisign", "-S", "-s", self.key, "-m", path, "-x", path + ".minisig", "-t", comment])
        with open(path + ".minisig", "rb") as f:
            return base64.b64encode(f.read()).decode()


class HttpsServer:
    def __init__(self, root, cert, key):
        self.process = subprocess.Popen([sys.executable, HTTPS_SERVER, "--root", root,
                                         "--cert", cert, "--key", key],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().strip()
        if not line:
            self.close()
            raise RuntimeError("the HTTPS test server did not start")
        self.port = int(line)

    def close(self):
        if self.process.stdin:
            self.process.stdin.close()  # the server ends when its input closes
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Updates(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="corvane-e2e-update-")
        cls.root = os.path.join(cls.folder, "www")
        os.makedirs(os.path.join(cls.root, "corvane-updates"))
        cls.cert = os.path.join(cls.folder, "cert.pem")
        key = os.path.join(cls.folder, "cert.key.pem")
        run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-days", "2", "-subj", "/CN=corvane-test",
             "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
             "-keyout", key, "-out", cls.cert])
        cls.ours = MinisignKey(cls.folder, "ours")
        cls.theirs = MinisignKey(cls.folder, "theirs")
        cls.server = HttpsServer(cls.root, cls.cert, key)
        cls.desktop = Desktop().__enter__()
        cls.driver = Driver()

    @classmethod
    def tearDownClass(cls):
        cls.driver.close()
        cls.desktop.close()
        cls.server.close()
        shutil.rmtree(cls.folder, ignore_errors=True)

    # -- a release on the server -------------------------------------------------------
    def publish(self, record_version, signed_version=None, key=None, tamper=False):
        """Puts a release of NEW_VERSION on the server and the record that offers it."""
        name = f"release-{self.id().rsplit('.', 1)[-1]}"
        path = os.path.join(self.root, "corvane-updates", name)
        with open(path, "w") as f:
            f.write(NEW_VERSION)
        comment = f"version:{signed_version or record_version} platform:{PLATFORM}"
        signature = (key or self.ours).sign(path, comment)
        if tamper:
            with open(path, "a") as f:
                f.write("echo and something more\n")
        record = {
            "version": record_version,
            "notes": "Novidades da versão",
            "pub_date": "2025-06-01T12:00:00Z",
            "platforms": {PLATFORM: {
                "url": f"https://localhost:{self.server.port}/corvane-updates/{name}",
                "signature": signature,
            }},
        }
        with open(os.path.join(self.root, "corvane-updates", "latest.json"), "w") as f:
            json.dump(record, f)
        return path

    # -- the application ---------------------------------------------------------------
    def start_app(self, trust_test_certificate=True):
        """A copy of the application in a folder of its own, started and polling."""
        folder = tempfile.mkdtemp(dir=self.folder)
        executable = os.path.join(folder, "zenquil-corvane")
        shutil.copy2(UPDATER_APP, executable)
        self.marker = os.path.join(folder, "started.txt")
        env = {
            "CORVANE_TEST_UPDATE_HOST": f"localhost:{self.server.port}",
            "CORVANE_TEST_UPDATE_PUBKEY": self.ours.pubkey_setting(),
            "CORVANE_TEST_MARKER": self.marker,
        }
        # Empty: the system's certificates, which do not include the test's.
        env["CORVANE_UPDATE_CA_FILE"] = self.cert if trust_test_certificate else ""
        app = Application(self.desktop, executable, env=env)
        self.addCleanup(app.close)
        self.driver.forget_pages()
        self.driver.wait_for_page(main_page)
        return app, executable

    def invoke(self, name, args=None, timeout=60):
        return self.driver.invoke(name, args, main_page, timeout=timeout)

    def assert_nothing_installed(self, executable, before):
        self.assertEqual(digest(executable), before, "the installed application is unchanged")
        self.assertEqual(os.listdir(os.path.dirname(executable)), ["zenquil-corvane"],
                         "no file is left beside it")

    # -- the cases ---------------------------------------------------------------------
    def test_a_good_update_is_offered_downloaded_with_progress_and_installed(self):
        release = self.publish("0.3.9")
        app, executable = self.start_app()

        offer = self.invoke("plugin:updater|check")
        self.assertEqual(offer, {"ok": True, "value": {
            "version": "0.3.9", "currentVersion": "0.3.8", "notes": "Novidades da versão",
            "date": "2025-06-01T12:00:00Z"}})

        callback = self.driver.record(main_page)
        downloaded = self.invoke("plugin:updater|download", {"onEvent": callback})
        self.assertEqual(downloaded, {"ok": True, "value": None})
        progress = self.driver.recorded(callback, main_page)
        size = os.path.getsize(release)
        self.assertTrue(progress, "the page heard of the download's progress")
        self.assertEqual(progress[-1], {"downloaded": size, "total": size})
        counts = [p["downloaded"] for p in progress]
        self.assertEqual(counts, sorted(counts))

        # Downloading installs nothing yet.
        self.assertEqual(digest(executable), digest(UPDATER_APP))
        self.assertEqual(self.invoke("plugin:updater|install"), {"ok": True, "value": None})
        self.assertEqual(digest(executable), digest(release))
        self.assertTrue(os.stat(executable).st_mode & stat.S_IXUSR)
        self.assertEqual(os.listdir(os.path.dirname(executable)), ["zenquil-corvane"])
        self.assertIsNone(app.process.poll(), "the running application goes on until restarted")

        # Installed once: there is nothing left to install, and until the restart the
        # installed release is the current one, which the endpoint offers no more.
        again = self.invoke("plugin:updater|install")
        self.assertFalse(again["ok"])
        self.assertIn("there is no downloaded update to install", again["error"])
        self.assertEqual(self.invoke("plugin:updater|check"), {"ok": True, "value": None})
        reinstall = self.invoke("plugin:updater|download_and_install")
        self.assertEqual(reinstall, {"ok": False,
                                     "error": "there is no update to download; check for one first"})
        self.assertEqual(digest(executable), digest(release))

    def test_progress_stops_at_the_page_that_asked_for_it(self):
        """A download outlives a reload of its page; the page after it hears nothing."""
        self.publish("0.3.9")
        record_path = os.path.join(self.root, "corvane-updates", "latest.json")
        with open(record_path) as f:
            record = json.load(f)
        # Two thousand bytes, one each 5 ms: progress for about ten seconds, above the
        # client's floor for that long.
        record["platforms"][PLATFORM]["url"] = (f"https://localhost:{self.server.port}"
                                                "/slow?size=2000&every=0.005")
        with open(record_path, "w") as f:
            json.dump(record, f)
        app, executable = self.start_app()
        self.assertIsNotNone(self.invoke("plugin:updater|check")["value"])

        callback = self.driver.record(main_page)
        self.driver.run({"op": "start", "name": "plugin:updater|download",
                         "args": {"onEvent": callback}}, main_page)
        wait_until(lambda: self.driver.recorded(callback, main_page), what="the first progress")

        def page_b(href):
            return "page=b" in href
        self.driver.run({"op": "navigate", "url": "index.html?page=b"}, main_page)
        self.driver.wait_for_page(page_b)
        callbacks = [self.driver.record(page_b) for _ in range(callback + 2)]
        self.assertIn(callback, callbacks)

        def finished():
            answer = self.driver.invoke("plugin:updater|check", None, page_b)
            return answer["ok"] or "still busy" not in answer["error"]
        self.assertFalse(finished(), "the download still runs once page B's callbacks exist")
        wait_until(finished, timeout=60, interval=0.2, what="the download to end")
        for number in callbacks:
            with self.subTest(callback=number):
                self.assertEqual(self.driver.recorded(number, page_b), [])

    def test_only_the_test_executable_reads_a_trust_store_from_the_environment(self):
        with open(os.environ["CORVANE_APP"], "rb") as f:
            product = f.read()
        with open(UPDATER_APP, "rb") as f:
            test_app = f.read()
        self.assertIn(b"CORVANE_UPDATE_CA_FILE", test_app)
        self.assertNotIn(b"CORVANE_UPDATE_CA_FILE", product)

    def test_a_second_operation_while_one_runs_is_refused(self):
        self.publish("0.3.9")
        app, executable = self.start_app()
        self.assertIsNotNone(self.invoke("plugin:updater|check")["value"])
        both = self.driver.run({"op": "invokeAll", "calls": [
            {"name": "plugin:updater|download"}, {"name": "plugin:updater|check"}]},
            main_page, timeout=60)["value"]
        self.assertEqual(both[0], {"ok": True, "value": None})
        self.assertEqual(both[1], {"ok": False, "error": 'the updater is still busy with '
                                   '"download"; "check" can start once it has finished'})
        # Once it has finished, the next one runs.
        self.assertEqual(self.invoke("plugin:updater|install"), {"ok": True, "value": None})

    def test_restart_after_download_and_install_runs_the_new_version(self):
        self.publish("0.3.9")
        app, executable = self.start_app()
        self.assertIsNotNone(self.invoke("plugin:updater|check")["value"])
        self.assertEqual(self.invoke("plugin:updater|download_and_install"),
                         {"ok": True, "value": None})

        seq = self.driver.send({"op": "invoke", "name": "plugin:process|restart"}, main_page)

        # The restart may answer null first (the process ends after the loop), never an
        # error; then the installed executable starts.
        def restarted_or_failed():
            if os.path.exists(self.marker):
                return "restarted"
            with self.driver._lock:
                answer = self.driver._results.get(seq)
            if answer is not None and not answer.get("ok"):
                return "failed"
            return None
        outcome = wait_until(restarted_or_failed, timeout=30, what="the restart")
        if outcome == "failed":
            self.fail(f"the restart failed: {self.driver.outcome(seq)}")
        with open(self.marker) as f:
            self.assertEqual(f.readline().strip(), "0.3.9", "the installed version ran")
        self.assertEqual(app.wait_exit(timeout=20), 0)

    def test_a_tampered_archive_installs_nothing(self):
        self.publish("0.3.9", tamper=True)
        self.assert_refused("the update's signature does not match the downloaded file")

    def test_an_archive_signed_with_another_key_installs_nothing(self):
        self.publish("0.3.9", key=self.theirs)
        self.assert_refused("the update is signed with another key")

    def test_an_older_build_offered_as_a_new_version_installs_nothing(self):
        self.publish("0.3.9", signed_version="0.3.7")
        self.assert_refused("the update's signature was made for another release")

    def test_an_older_version_is_not_offered_and_installs_nothing(self):
        self.publish("0.3.7")
        app, executable = self.start_app()
        before = digest(executable)
        self.assertEqual(self.invoke("plugin:updater|check"), {"ok": True, "value": None})
        answer = self.invoke("plugin:updater|download_and_install")
        self.assertFalse(answer["ok"])
        self.assertEqual(answer["error"], "there is no update to download; check for one first")
        self.assert_nothing_installed(executable, before)

    def test_a_server_whose_certificate_nobody_trusts_is_refused(self):
        self.publish("0.3.9")
        self.start_app(trust_test_certificate=False)
        answer = self.invoke("plugin:updater|check")
        self.assertFalse(answer["ok"])
        self.assertIn("the certificate of the update server is not trusted", answer["error"])

    def assert_refused(self, reason):
        app, executable = self.start_app()
        before = digest(executable)
        self.assertIsNotNone(self.invoke("plugin:updater|check")["value"])
        answer = self.invoke("plugin:updater|download_and_install")
        self.assertFalse(answer["ok"], answer)
        self.assertIn(reason, answer["error"])
        self.assert_nothing_installed(executable, before)
        # Nothing was kept from the refused download either.
        install = self.invoke("plugin:updater|install")
        self.assertFalse(install["ok"])
        self.assertEqual(digest(executable), before)


if __name__ == "__main__":
    unittest.main()
