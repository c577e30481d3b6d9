#!/usr/bin/env python3
"""Page -> native -> page round trips per second through the application's page bridge,
against a bare WebKitGTK script-message echo running the same loop on the same kind of
page. Each run starts a test desktop of its own; the figures are the median of the runs.

    bench/bridge_roundtrip.py [--build build] [--runs 3] [--seconds 3]

Needs a build with GTK on (corvane-bench-roundtrip and bare_echo). Target: the bridge
within 20 % of the bare echo.
"""
import argparse
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import Application, Desktop, Driver, main_page  # noqa: E402

PAGE_FOLDER = os.path.join(ROOT, "bench", "web", "roundtrip")


def bridge_rates(build, names, seconds):
    app_path = os.path.join(build, "bench", "corvane-bench-roundtrip")
    with Desktop(keyring=False) as desk, Driver() as driver, Application(desk, app_path):
        driver.wait_for_page(main_page, timeout=60)
        rates = {}
        for name in names:
            outcome = driver.hook("roundtrip", {"name": name, "seconds": seconds},
                                  target=main_page, timeout=seconds * 10 + 60)
            if not outcome["ok"]:
                raise RuntimeError(f"the round-trip page failed: {outcome}")
            rates[name] = outcome["value"]
        return rates


def echo_rate(build, seconds):
    echo = os.path.join(build, "bench", "bare_echo")
    with Desktop(keyring=False) as desk:
        out = subprocess.run([echo, PAGE_FOLDER, str(seconds)], env=desk.env, check=True,
                             capture_output=True, text=True, timeout=seconds * 10 + 60).stdout
    return float(out.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=3)
    args = parser.parse_args()

    # "bench_noop" is a name nobody takes: the answer "not found" costs the bridge alone.
    names = ("bench_noop", "is_autostart")
    bridge = {name: [] for name in names}
    bare = []
    for run in range(args.runs):
        for name, rate in bridge_rates(args.build, names, args.seconds).items():
            bridge[name].append(rate)
        bare.append(echo_rate(args.build, args.seconds))
        print(f"run {run + 1}: " + ", ".join(f"{n} {bridge[n][-1]:.0f}/s" for n in names) +
              f", bare echo {bare[-1]:.0f}/s", flush=True)

    bare_median = statistics.median(bare)
    print(f"bare WebKitGTK echo:        {bare_median:10.0f} calls/s")
    for name in names:
        median = statistics.median(bridge[name])
        print(f"bridge, {name + ':':19} {median:10.0f} calls/s  "
              f"ratio {median / bare_median:.2f} of the bare echo (target at least 0.80)")


if __name__ == "__main__":
    main()
