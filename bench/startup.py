#!/usr/bin/env python3
"""Start-up of the application against a bare WebKitGTK program showing the same start
page: time from exec to the page's first paint and the peak memory of all processes of
the program (the web view's helper processes included). Each run starts a test desktop
of its own; the two programs take turns and the figures are the medians of the runs.

    bench/startup.py [--build build] [--runs 5] [--settle 3]

First paint is seen the same way for both: the screen is polled until the splash icon of
the start page (the blue of its speech bubble) shows in the middle of the window, which
neither window's own background has. Memory is sampled from /proc every 50 ms while the
program starts and for --settle seconds after the first paint. Needs a build with GTK on
(the application and bare_webview). Target: both figures within 10 % of the bare
program's. The record the application builds at start is measured on its own by the
Google Benchmark build/bench/app_record_bench.
"""
import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop import Desktop  # noqa: E402
from processes import process_tree  # noqa: E402

SCREEN_W, SCREEN_H = 1600, 1000
START_PAGE_FOLDER = os.path.join(ROOT, "ui", "assets")
# Where the splash icon (96 x 96, above the middle of the window) is drawn.
PROBE = (SCREEN_W // 2 - 80, SCREEN_H // 2 - 140, 160, 160)
PAINTED_PIXELS = 1000


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads pixels of the root window straight from the X server, fast enough to poll."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def icon_pixels(self):
        """How many pixels of the probe area have the icon's blue."""
        x, y, width, height = PROBE
        image = self.x11.XGetImage(self.display, self.root, x, y, width, height,
                                   0xFFFFFFFF, 2)  # all planes, ZPixmap
        if not image:
            return 0
        try:
            info = image.contents
            if info.bits_per_pixel != 32 or info.bytes_per_line != width * 4:
                raise RuntimeError("the benchmark reads unpadded 32-bit pixels only")
            data = ctypes.string_at(info.data, info.bytes_per_line * info.height)
        finally:
            self.x11.XFree(image.contents.data)
            self.x11.XFree(image)
        # Little-endian B, G, R, X rows of exactly `width` pixels: the bubble is about
        # (91, 107, 255).
        return sum(1 for b, g, r in zip(data[0::4], data[1::4], data[2::4])
                   if b > 200 and r < 140 and g < 150)


def memory_kib(pids):
    """(sum of RSS, sum of PSS, largest RSS) of the processes, in KiB."""
    rss_sum = pss_sum = largest = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                values = {}
                for line in f:
                    parts = line.split()
                    if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                        values[parts[0][:-1]] = int(parts[1])
        except OSError:
            continue
        rss = values.get("Rss", 0)
        rss_sum += rss
        pss_sum += values.get("Pss", 0)
        largest = max(largest, rss)
    return rss_sum, pss_sum, largest


def measure(argv, settle):
    """One start on a fresh desktop: (seconds to first paint, peak memory triple)."""
    with Desktop(keyring=False) as desk:
        screen = Screen(desk.env["DISPLAY"])
        peak = (0, 0, 0)
        try:
            start = time.monotonic()
            process = subprocess.Popen(argv, env=desk.env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                painted_at = None
                last_sample = 0.0
                while True:
                    now = time.monotonic()
                    if painted_at is None and screen.icon_pixels() >= PAINTED_PIXELS:
                        painted_at = time.monotonic()
                    if now - last_sample > 0.05:
                        sample = memory_kib(process_tree(process.pid))
                        peak = tuple(max(a, b) for a, b in zip(peak, sample))
                        last_sample = now
                    if painted_at is not None and now - painted_at > settle:
                        break
                    if process.poll() is not None:
                        raise RuntimeError(f"{argv[0]} ended with status {process.returncode}")
                    if now - start > 60:
                        raise RuntimeError(f"{argv[0]} painted nothing within 60 s")
                    # Leave the processors to the program under test.
                    time.sleep(0.003 if painted_at is None else 0.05)
            finally:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        finally:
            screen.close()
    return painted_at - start, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=3.0)
    args = parser.parse_args()

    programs = {
        "application": [os.path.join(args.build, "bin", "zenquil-corvane")],
        "bare WebKitGTK": [os.path.join(args.build, "bench", "bare_webview"), START_PAGE_FOLDER],
    }
    results = {name: [] for name in programs}
    for run in range(args.runs):
        for name, argv in programs.items():
            seconds, (rss, pss, largest) = measure(argv, args.settle)
            results[name].append((seconds, rss, pss, largest))
            print(f"run {run + 1} {name}: first paint {seconds * 1000:.0f} ms, "
                  f"RSS {rss / 1024:.1f} MiB, PSS {pss / 1024:.1f} MiB, "
                  f"largest {largest / 1024:.1f} MiB", flush=True)

    medians = {name: [statistics.median(r[i] for r in rows) for i in range(4)]
               for name, rows in results.items()}
    print()
    print(f"{'':16} {'first paint':>12} {'RSS sum':>10} {'PSS sum':>10} {'largest':>10}")
    for name, (seconds, rss, pss, largest) in medians.items():
        print(f"{name:16} {seconds * 1000:9.0f} ms {rss / 1024:6.1f} MiB {pss / 1024:6.1f} MiB "
              f"{largest / 1024:6.1f} MiB")
    app, bare = medians["application"], medians["bare WebKitGTK"]
    ratios = [a / b if b else float("nan") for a, b in zip(app, bare)]
    print(f"{'ratio':16} {ratios[0]:12.2f} {ratios[1]:10.2f} {ratios[2]:10.2f} "
          f"{ratios[3]:10.2f}   (target at most 1.10)")
    print("record building at start: build/bench/app_record_bench")


if __name__ == "__main__":
    main()
