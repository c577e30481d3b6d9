#!/usr/bin/env python3
"""What one page's call may cost the host, measured on the running application (the
benchmark page bench/web/limits, with a generated 24 MiB script):

- image: the longest main-loop stall while a 4096 x 4096 image is made from PNG bytes and
  while its pixels are read back with plugin:image|rgba;
- fetch: the host's peak memory for 200 concurrent fetches of the 24 MiB script against
  one fetch, and the same of the bare WebKitGTK program bench/bare_fetch answering them
  from one buffer in memory;
- churn: the host's memory over 1,600 windows opened and closed one after the other,
  against the bare WebKitGTK program bench/bare_churn doing the same churn.

    bench/call_limits.py [--build build] [--only image,fetch,churn] [--windows 1600]

The main loop is probed from outside: a D-Bus call to the application's own action group
(org.gtk.Actions.List) is answered on the main loop, so its latency is how long the loop
was busy when it came. The probe runs back to back during each call; its longest latency
less the median one is the stall. Memory is the resident set of the host process (the
web view's helper processes are its children and are given apart). Each part starts a
test desktop of its own. Needs a build with GTK on.
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import Application, Desktop, Driver, main_page  # noqa: E402
from processes import process_tree  # noqa: E402

APP_ID = "app.zenquil.corvane"
APP_PATH = "/app/zenquil/corvane"
LARGE = "/assets/large-Bench24.js"
LIMITS_FOLDER = os.path.join(ROOT, "bench", "web", "limits")


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} for {pid}")


def children_rss_kib(pid):
    """The summed resident set of the process's descendants."""
    tree = process_tree(pid) - {pid}
    total = 0
    for child in tree:
        try:
            total += status_kib(child, "VmRSS")
        except (OSError, RuntimeError):
            pass
    return total


class Session:
    """The benchmark application on a desktop of its own, its page polling the driver."""

    def __init__(self, build):
        self.desk = Desktop(keyring=False).__enter__()
        self.driver = Driver()
        self.app = Application(self.desk, os.path.join(build, "bench", "corvane-bench-limits"))
        self.driver.wait_for_page(main_page, timeout=60)
        self.pid = self.app.process.pid

    def hook(self, name, args, timeout=600):
        outcome = self.driver.hook(name, args, target=main_page, timeout=timeout)
        if not outcome["ok"]:
            raise RuntimeError(f"{name} failed: {outcome.get('error')}")
        return outcome["value"]

    def close(self):
        self.app.close()
        self.driver.close()
        self.desk.__exit__(None, None, None)


class MainLoopProbe:
    """Calls into the main loop back to back from another process; keeps each latency."""

    def __init__(self, env):
        self.env = env
        self.latencies = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _call(self):
        start = time.monotonic()
        subprocess.run(["gdbus", "call", "--session", "--dest", APP_ID, "--object-path",
                        APP_PATH, "--method", "org.gtk.Actions.List", "--timeout", "120"],
                       env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return time.monotonic() - start

    def _run(self):
        while not self._stop.is_set():
            self.latencies.append(self._call())

    def __enter__(self):
        self._call()  # the answer is there before anything is measured
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()

    def stall_ms(self):
        return (max(self.latencies) - statistics.median(self.latencies)) * 1000


def bench_image(build, side):
    session = Session(build)
    try:
        env = session.desk.env
        with MainLoopProbe(env) as idle:
            time.sleep(1)
        with MainLoopProbe(env) as making:
            made = session.hook("makeImage", {"side": side})
            time.sleep(0.2)
        with MainLoopProbe(env) as reading:
            read = session.hook("rgba", {"rid": made["rid"]})
            time.sleep(0.2)
        if read["length"] != side * side * 4 or not read["isArray"]:
            raise RuntimeError(f"rgba answered {read}")
        print(f"image {side} x {side}: PNG of {made['pngBytes']} bytes")
        print(f"  idle:       longest probe {max(idle.latencies) * 1000:6.0f} ms, "
              f"median {statistics.median(idle.latencies) * 1000:.0f} ms")
        print(f"  from_bytes: main-loop stall {making.stall_ms():6.0f} ms "
              f"(call took {made['ms']:.0f} ms in the page)")
        print(f"  rgba:       main-loop stall {reading.stall_ms():6.0f} ms "
              f"(call took {read['ms']:.0f} ms in the page, {read['length']} numbers)")
        print(f"  host peak memory {status_kib(session.pid, 'VmHWM') / 1024:.0f} MiB")
    finally:
        session.close()


def peak_during(pid, run):
    """The peak resident set of process `pid` while run() runs, and what sampling saw of it:
    the largest heap (RssAnon) and shared memory (RssShmem, where the engine hands response
    bodies to the page's process) of the process and the largest sum of its helpers."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")  # resets the peak
    helpers = [0, 0, 0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            helpers[0] = max(helpers[0], children_rss_kib(pid))
            helpers[1] = max(helpers[1], status_kib(pid, "RssAnon"))
            helpers[2] = max(helpers[2], status_kib(pid, "RssShmem"))
            time.sleep(0.05)

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    try:
        result = run()
    finally:
        done.set()
        sampler.join()
    return status_kib(pid, "VmHWM"), helpers, result


def print_fetch_row(count, base, peak, helpers, ms):
    helpers, anon, shmem = helpers
    print(f"  {count:4d} at once: peak {peak / 1024:7.0f} MiB "
          f"(+{(peak - base) / 1024:.0f}; heap {anon / 1024:.0f}, shared with the "
          f"page's process {shmem / 1024:.0f}), helpers' peak {helpers / 1024:6.0f} MiB, "
          f"{ms:.0f} ms", flush=True)


def bench_fetch(build, counts):
    session = Session(build)
    try:
        session.hook("fetchMany", {"url": LARGE, "count": 1})  # warm: code and pools
        base = status_kib(session.pid, "VmRSS")
        print(f"fetch of {LARGE} (24 MiB); host resident before: {base / 1024:.0f} MiB")
        for count in counts:
            peak, helpers, result = peak_during(
                session.pid, lambda: session.hook("fetchMany", {"url": LARGE, "count": count}))
            if result["lengths"] != [25165824]:
                raise RuntimeError(f"fetches gave {result}")
            print_fetch_row(count, base, peak, helpers, result["ms"])
    finally:
        session.close()
    bench_bare_fetch(build, counts)


def bench_bare_fetch(build, counts):
    """The same fetches in bench/bare_fetch, the file answered from one buffer in memory, its
    process measured as the host's is."""
    large = os.path.join(build, "bench", "web-limits", LARGE.lstrip("/"))
    with Desktop(keyring=False) as desk:
        bare = subprocess.Popen([os.path.join(build, "bench", "bare_fetch"), large],
                                env=desk.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        try:
            def fetch(count):
                bare.stdin.write(f"{count}\n")
                bare.stdin.flush()
                answered, length, ms = (int(v) for v in bare.stdout.readline().split())
                if answered != count or length != 25165824:
                    raise RuntimeError(f"bare fetches gave {answered} {length}")
                return ms

            if bare.stdout.readline().strip() != "ready":
                raise RuntimeError("bare_fetch did not start")
            fetch(1)  # warm, as the host is
            base = status_kib(bare.pid, "VmRSS")
            print(f"bare WebKitGTK (bench/bare_fetch); resident before: {base / 1024:.0f} MiB")
            for count in counts:
                peak, helpers, ms = peak_during(bare.pid, lambda: fetch(count))
                print_fetch_row(count, base, peak, helpers, ms)
        finally:
            bare.stdin.close()
            bare.wait(timeout=60)


def bench_churn(build, windows, every):
    session = Session(build)
    app_rows = []
    try:
        app_rows.append((0, status_kib(session.pid, "VmRSS")))
        for first in range(0, windows, every):
            session.hook("churn", {"first": first, "count": every})
            app_rows.append((first + every, status_kib(session.pid, "VmRSS")))
            print(f"  application: {first + every:5d} windows, host {app_rows[-1][1] / 1024:.1f} MiB",
                  flush=True)
    finally:
        session.close()

    with Desktop(keyring=False) as desk:
        out = subprocess.run([os.path.join(build, "bench", "bare_churn"), LIMITS_FOLDER,
                              str(windows), str(every)], env=desk.env, check=True,
                             capture_output=True, text=True, timeout=3600).stdout
    bare_rows = [tuple(int(v) for v in line.split()) for line in out.splitlines() if line]
    print(f"churn of {windows} windows (resident set of the host process, MiB):")
    print(f"{'windows':>8} {'application':>12} {'bare':>8}")
    for (n, app_kib), (_, bare_kib) in zip(app_rows, bare_rows):
        print(f"{n:8d} {app_kib / 1024:12.1f} {bare_kib / 1024:8.1f}")
    for name, rows in (("application", app_rows), ("bare WebKitGTK", bare_rows)):
        # From the first batch on, so that what the first windows set up once is left out.
        (n0, k0), (n1, k1) = rows[1], rows[-1]
        print(f"{name:15}: {(k1 - k0) / max(n1 - n0, 1):.1f} KiB a window after the first {n0}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--only", default="image,fetch,churn")
    parser.add_argument("--side", type=int, default=4096)
    parser.add_argument("--fetches", default="1,200")
    parser.add_argument("--windows", type=int, default=1600)
    parser.add_argument("--every", type=int, default=100)
    args = parser.parse_args()
    parts = args.only.split(",")
    if "image" in parts:
        bench_image(args.build, args.side)
    if "fetch" in parts:
        bench_fetch(args.build, [int(c) for c in args.fetches.split(",")])
    if "churn" in parts:
        bench_churn(args.build, args.windows, args.every)


if __name__ == "__main__":
    main()
