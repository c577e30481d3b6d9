"""What the end-to-end tests share: the page driver and the application under test."""
import json
import os
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "desktop"))
from desktop import Desktop, wait_until  # noqa: E402,F401

DRIVER_PORT = 38517


class ServedHTTP:
    """A loopback HTTP server answering on a thread of its own until closed."""

    def serve(self, server):
        self.server = server
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Driver(ServedHTTP):
    """The test's side of fixtures/driver/driver.js: hands jobs to pages, collects outcomes."""

    def __init__(self):
        self._lock = threading.Condition()
        self._jobs = []
        self._results = {}
        self._seq = 0
        self.pages = {}  # page id -> href of its last poll
        self._forgotten = set()  # pages of applications that are gone
        driver = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def handle(self):
                # A page that goes away mid-poll (its window closed, the process ended)
                # leaves a broken connection behind; that is no error of the test.
                try:
                    super().handle()
                except (BrokenPipeError, ConnectionResetError):
                    pass

            def _send(self, body):
                data = json.dumps(body).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                url = urlparse(self.path)
                if url.path == "/ping":
                    return self._send({"ok": True})
                query = parse_qs(url.query)
                page = query.get("page", [""])[0]
                href = query.get("href", [""])[0]
                self._send(driver._next_job(page, href))

            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                body = json.loads(self.rfile.read(length) or b"{}")
                if self.path == "/result":
                    driver._result(body)
                self._send({"ok": True})

        # The page knows one port; tests that run at once on one machine take turns on it.
        deadline = time.monotonic() + 600
        while True:
            try:
                server = ThreadingHTTPServer(("127.0.0.1", DRIVER_PORT), Handler)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.5)
        self.serve(server)

    def _next_job(self, page, href):
        deadline = time.monotonic() + 1.0
        with self._lock:
            # A poll that a stopped application sent just before it ended may reach us only
            # now; its page must not count as polling again, or it would take a job.
            if page in self._forgotten:
                return {"op": "none"}
            self.pages[page] = href
            self._lock.notify_all()
            while True:
                if page not in self.pages:
                    return {"op": "none"}  # forgotten: its application is gone
                for job in self._jobs:
                    if job["target"] is None or job["target"](href):
                        self._jobs.remove(job)
                        return job["job"]
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return {"op": "none"}
                self._lock.wait(remaining)

    def _result(self, body):
        with self._lock:
            self._results[body["seq"]] = body["outcome"]
            self._lock.notify_all()

    def forget_pages(self):
        """Hands no more jobs to the pages seen so far: a poll of an application that was
        just stopped may still be waiting here, and would swallow the next job."""
        with self._lock:
            self._forgotten.update(self.pages)
            self.pages.clear()
            self._lock.notify_all()

    def wait_for_page(self, target=None, timeout=30):
        """Waits until a page whose address `target` accepts is polling; gives its href."""
        with self._lock:
            deadline = time.monotonic() + timeout
            while True:
                for href in self.pages.values():
                    if target is None or target(href):
                        return href
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError("no page is polling the driver")
                self._lock.wait(remaining)

    def send(self, job, target=None):
        with self._lock:
            self._seq += 1
            job = dict(job, seq=self._seq)
            self._jobs.append({"job": job, "target": target})
            self._lock.notify_all()
            return self._seq

    def outcome(self, seq, timeout=30):
        with self._lock:
            deadline = time.monotonic() + timeout
            while seq not in self._results:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError(f"job {seq} got no outcome")
                self._lock.wait(remaining)
            return self._results.pop(seq)

    def run(self, job, target=None, timeout=30):
        return self.outcome(self.send(job, target), timeout)

    def record(self, target=None):
        """A page callback that keeps what it is given; gives its id for command arguments."""
        outcome = self.run({"op": "record"}, target)
        if not outcome.get("ok"):
            raise RuntimeError(f"no callback: {outcome}")
        return outcome["value"]

    def recorded(self, callback, target=None):
        """What the callback made by record() has been given so far, in order."""
        return self.run({"op": "recorded", "id": callback}, target)["value"]

    def invoke(self, name, args=None, target=None, timeout=30, raw_bytes=None):
        job = {"op": "invoke", "name": name}
        if args is not None:
            job["args"] = args
        if raw_bytes is not None:
            job["bytes"] = list(raw_bytes)
        return self.run(job, target, timeout)

    def hook(self, name, args=None, target=None, timeout=30):
        """Runs a function the page registered under window.driverHooks."""
        return self.run({"op": "hook", "name": name, "args": args}, target, timeout)


def main_page(href):
    """The main window's page: the start page without a query."""
    return "?" not in href


class Application:
    """The executable under test, started on a desktop."""

    def __init__(self, desktop, executable, args=(), env=None):
        self.desktop = desktop
        environment = dict(desktop.env)
        environment.update(env or {})
        self.stderr_path = os.path.join(desktop.home, f"stderr-{time.monotonic_ns()}.txt")
        self._stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([executable, *args], env=environment,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self._stderr)

    def window_ids(self, name="Zenquil Corvane"):
        out = self.desktop.output(["xdotool", "search", "--onlyvisible", "--name", name])
        return out.split()

    def wait_window(self, name="Zenquil Corvane", timeout=30):
        return wait_until(lambda: self.window_ids(name), timeout=timeout, what=f"window {name}")[0]

    def geometry(self, window):
        """(x, y, width, height) as the X server has it."""
        out = self.desktop.output(["xwininfo", "-id", window])
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_exit(self, timeout=20):
        return self.process.wait(timeout=timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
