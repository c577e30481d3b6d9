"""What the tests of our own pages share: a stand-in for the user's default applications,
registered in the test desktop's own XDG folders, small local HTTP servers playing a
foreign site and a development server, and one application beside that site for a class."""
import functools
import json
import os
from http.server import BaseHTTPRequestHandler, SimpleHTTPRequestHandler, ThreadingHTTPServer

from harness import Application, Desktop, Driver, ServedHTTP, main_page

DESKTOP_ENTRY = "corvane-stand-in.desktop"
# Everything an address could be handed to: web and mail links, and what a file: or data:
# address would open with, so that a wrong hand-off shows up in the record too.
HANDLED_TYPES = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
                 "x-scheme-handler/file", "x-scheme-handler/data",
                 "x-scheme-handler/javascript", "text/html", "text/plain"]


class StandInBrowser:
    """The default application for HANDLED_TYPES; its command appends each address it is
    given to a record file."""

    def __init__(self, desk):
        self.desk = desk
        self.record = os.path.join(desk.home, "opened-addresses.jsonl")
        script = os.path.join(desk.home, "record-address")
        with open(script, "w") as f:
            f.write("#!/usr/bin/python3\nimport json, sys\n"
                    f"with open({self.record!r}, 'a') as f:\n"
                    "    f.write(json.dumps(sys.argv[1:]) + '\\n')\n")
        os.chmod(script, 0o755)
        applications = os.path.join(desk.env["XDG_DATA_HOME"], "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, DESKTOP_ENTRY), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Stand-in browser\n"
                    f"Exec={script} %u\nNoDisplay=true\nMimeType={';'.join(HANDLED_TYPES)};\n")
        config = desk.env["XDG_CONFIG_HOME"]
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for kind in HANDLED_TYPES:
                f.write(f"{kind}={DESKTOP_ENTRY}\n")

    def resolves(self, kind):
        """Whether GIO finds the stand-in as the default for `kind`."""
        return DESKTOP_ENTRY in self.desk.output(["gio", "mime", kind])

    def opened(self):
        """Every address handed over so far, in order."""
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return [address for line in f for address in json.loads(line)]


FOREIGN_PAGE = """<!doctype html><meta charset="utf-8"><title>foreign</title>
<script>
const shell = window.__CORVANE_SHELL__;
fetch("/ran?shell=" + typeof shell);
if (shell) shell.invoke("load_token").then((t) => fetch("/took?token=" + encodeURIComponent(t)));
</script>"""


class ForeignSite(ServedHTTP):
    """A site that is not ours on the loopback address; keeps every request it gets. Its
    page reports whether it ran with the bridge and sends back what it could take."""

    def __init__(self):
        self.requests = []
        site = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _keep(self, body=b""):
                site.requests.append({"method": self.command, "path": self.path,
                                      "headers": dict(self.headers), "body": body})

            def do_GET(self):
                self._keep()
                data = FOREIGN_PAGE.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                self._keep(self.rfile.read(length))
                self.send_response(204)
                self.end_headers()

        self.serve(ThreadingHTTPServer(("127.0.0.1", 0), Handler))
        self.port = self.server.server_address[1]
        self.origin = f"http://127.0.0.1:{self.port}"

    def received(self):
        return json.dumps(self.requests, default=repr)


class DevServer(ServedHTTP):
    """A development server on the loopback address serving the files of one folder."""

    def __init__(self, folder):
        class Handler(SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Handler, directory=folder)
        self.serve(ThreadingHTTPServer(("127.0.0.1", 0), handler))
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"


class BesideAForeignSite:
    """For a TestCase class: one desktop, a foreign site, the driver and the application
    `APP` on its first page, shared by all its cases. `prepare` readies the desktop before
    the rest starts; `started` follows once the page polls."""

    APP = None

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def started(cls):
        pass

    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop().__enter__()
        try:
            cls.prepare()
            cls.site = ForeignSite()
            cls.driver = Driver()
            cls.app = Application(cls.desk, cls.APP)
            cls.start = cls.driver.wait_for_page(main_page)
            cls.started()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for name in ("app", "driver", "site"):
            if hasattr(cls, name):
                getattr(cls, name).close()
        cls.desk.close()
