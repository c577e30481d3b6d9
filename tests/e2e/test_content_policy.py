"""The content-security policy as the real web view enforces it, on the probes page of
fixtures/csp (the driver page plus probes): hashed and edited inline scripts, inline
styles, evaluation of strings, object elements, where plain HTTP may go, and the types
of files whose bytes look like something else."""
import contextlib
import os
import subprocess
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from harness import Application, Desktop, Driver, main_page, wait_until

CSP_APP = os.environ["CORVANE_CSP_APP"]
GREEN = "rgb(0, 160, 0)"  # what the fixture's inline style elements and attribute set
PASSED, FAILED = (26, 127, 55), (180, 35, 24)  # the probe boxes' colours in probes.css
SCREENSHOT = os.path.join(os.environ.get("CORVANE_BINARY_DIR", "."), "e2e-content-policy.png")


def colour_count(path, rgb):
    """How many pixels of the image have exactly this colour."""
    colour = "rgb(%d,%d,%d)" % rgb
    out = subprocess.run(["convert", path, "-depth", "8", "-fill", "black", "+opaque", colour,
                          "-fill", "white", "-opaque", colour, "-colorspace", "gray",
                          "-format", "%[fx:mean*w*h]", "info:"],
                         capture_output=True, text=True, check=True).stdout
    return round(float(out))


class LoopbackServer:
    """An HTTP server on a free port of 127.0.0.1 that any origin may read."""

    def __init__(self):
        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"ok")

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class ContentPolicy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with contextlib.ExitStack() as stack:
            desk = stack.enter_context(Desktop())
            cls.driver = stack.enter_context(Driver())
            app = stack.enter_context(Application(desk, CSP_APP))
            cls.driver.wait_for_page(main_page)
            outcome = cls.driver.hook("results", target=main_page)
            if not outcome["ok"]:
                raise AssertionError(f"the probes failed: {outcome}")
            cls.results = outcome["value"]
            window = app.wait_window()
            # Fourteen boxes of about 430 x 50 pixels, once the page has painted them.
            wait_until(lambda: colour_count(desk.screenshot(SCREENSHOT, window), PASSED) +
                       colour_count(SCREENSHOT, FAILED) > 14 * 15000, timeout=20,
                       what="the probe boxes")
            cls.failed_pixels = colour_count(SCREENSHOT, FAILED)
            cls.resources = stack.pop_all()

    @classmethod
    def tearDownClass(cls):
        cls.resources.close()

    def test_the_page_shows_every_probe_passed(self):
        self.assertEqual(self.failed_pixels, 0, f"a red box in {SCREENSHOT}")

    def fetch(self, url):
        outcome = self.driver.hook("fetch", {"url": url}, target=main_page)
        self.assertTrue(outcome["ok"], outcome)
        return outcome["value"]

    def test_inline_scripts_run_only_with_the_text_the_build_hashed(self):
        scripts = self.results["scripts"]
        self.assertEqual(scripts["hashedRuns"], 1, "the page's hashed inline script ran")
        self.assertEqual(scripts["afterCopy"], 2, "a new element with the same text runs")
        self.assertTrue(scripts["editedDiffers"])
        self.assertEqual(scripts["afterEdited"], 2, "the edited copy did not run")
        self.assertTrue(any(v["directive"].startswith("script-src")
                            for v in scripts["refusals"]), scripts["refusals"])

    def test_every_style_element_and_attribute_applies(self):
        styles = self.results["styles"]
        self.assertEqual(styles["nonce"], GREEN)
        self.assertEqual(styles["plain"], GREEN, "a style element without the nonce")
        self.assertEqual(styles["attribute"], GREEN, "a style attribute")
        self.assertEqual(styles["file"], "rgb(0, 0, 160)", "the stylesheet file applies")
        # A nonce beside 'unsafe-inline' would switch it off: the header names none.
        style_src = [d.strip() for d in self.results["startPolicy"].split(";")
                     if d.strip().startswith("style-src ")]
        self.assertEqual(style_src, ["style-src 'self' 'unsafe-inline'"])

    def test_a_stylesheet_opening_with_a_markup_comment_applies(self):
        self.assertEqual(self.results["styles"]["comment"], GREEN)

    def test_a_data_file_sniffed_as_a_page_carries_the_policy(self):
        sniffed = self.results["sniffed"]
        self.assertEqual(sniffed["type"], "text/html")
        self.assertIn("script-src 'self'", sniffed["policy"] or "")
        self.assertIn("sniffed", sniffed["loaded"], "its script file ran, so it is a page")
        self.assertNotIn("sniffed-inline", sniffed["loaded"], "its inline script was refused")

    def test_strings_do_not_become_code(self):
        outcome = self.driver.run({"op": "eval", "code": "return 6 * 7"}, main_page)
        self.assertFalse(outcome["ok"], outcome)
        self.assertIn("EvalError", outcome["error"])
        self.assertIn("unsafe-eval", outcome["error"])
        self.assertIn("error", self.results["evaluated"], "the page's own attempt fails too")

    def test_object_elements_do_not_load(self):
        embedded = self.results["embedded"]
        # The same page loads in a frame, so only the element kind keeps it out.
        self.assertIn("frame", embedded["loaded"])
        self.assertNotIn("object", embedded["loaded"])
        self.assertTrue(embedded["objectViolations"], "the policy refused the object")

    def test_plain_http_reaches_this_machine_on_any_port(self):
        server = LoopbackServer()
        self.addCleanup(server.close)
        self.assertEqual(self.results["local"]["status"], 200)  # the driver's own port
        for url in (f"http://127.0.0.1:{server.port}/", f"http://localhost:{server.port}/"):
            with self.subTest(url=url):
                answer = self.fetch(url)
                self.assertEqual(answer.get("status"), 200, answer)

    def test_plain_http_elsewhere_is_refused_by_the_policy(self):
        self.assertTrue(self.results["remote"]["violations"])  # http://example.invalid/
        for url in ("http://example.invalid/", "http://10.255.255.1/"):
            with self.subTest(url=url):
                answer = self.fetch(url)
                self.assertIn("error", answer)
                self.assertEqual([v["directive"] for v in answer["violations"]],
                                 ["connect-src"], answer)
        # A failure of the network itself is no refusal: the report is the policy's.
        closed = self.fetch("http://127.0.0.1:1/")
        self.assertIn("error", closed)
        self.assertEqual(closed["violations"], [])


if __name__ == "__main__":
    unittest.main()
