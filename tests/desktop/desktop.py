#!/usr/bin/env python3
"""A test desktop of its own: virtual display, window manager, session bus, an unlocked
keyring and a system tray, started on demand and torn down afterwards.

As a module: `with Desktop(tray=True) as desk: ...` (desk.env is the environment for
programs on it). As a command: `desktop.py [--tray] [--no-keyring] -- COMMAND...` runs
COMMAND on a fresh desktop and exits with its status.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The password of the login keyring that start_keyring makes and unlocks.
KEYRING_PASSWORD = "corvane-test"


def wait_until(condition, timeout=20.0, interval=0.05, what="condition"):
    """Polls `condition` until it returns a true value; raises TimeoutError after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


class Desktop:
    def __init__(self, tray=False, keyring=True, window_manager=True, bus=True,
                 size="1600x1000x24", home=None):
        self.tray = tray
        self.keyring = keyring
        self.window_manager = window_manager
        self.bus = bus
        self.size = size
        self.processes = []
        self.home = home
        self._own_home = None
        self.env = None

    # -- lifecycle -------------------------------------------------------------------
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _spawn(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdin=kwargs.pop("stdin", subprocess.DEVNULL),
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL),
                                   start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def _session_env(self, also_unset=()):
        """The environment of a session of its own: nothing of the caller's display, bus or
        keyring, a home (made unless given) and a private runtime folder."""
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY",
                     "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK", "XDG_SESSION_TYPE", *also_unset):
            env.pop(name, None)
        if self.home is None:
            self._own_home = tempfile.mkdtemp(prefix="corvane-home-")
            self.home = self._own_home
        env["HOME"] = self.home
        # Compositors and the keyring put their sockets here and insist nobody else enters.
        env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(prefix="corvane-run-")
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        env["XDG_DATA_HOME"] = os.path.join(self.home, ".local", "share")
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        env["XDG_CACHE_HOME"] = os.path.join(self.home, ".cache")
        env["NO_AT_BRIDGE"] = "1"
        return env

    def _start_bus(self):
        """A session bus of the desktop's own, named in its environment."""
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1", "--nopidfile"], env=self.env, capture_output=True,
                             text=True, check=True)
        address, pid = bus.stdout.split()[:2]
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self._bus_pid = int(pid)

    def _start(self):
        env = self.env = self._session_env()

        # Display: Xvfb picks a free number and tells it on a pipe.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size,
                                 "-nolisten", "tcp", "-noreset"], env=env, pass_fds=(write_end,),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        env["DISPLAY"] = ":" + number
        wait_until(lambda: self.run_quiet(["xdpyinfo"]) == 0, what="the display")

        if self.bus:
            self._start_bus()
        else:
            self._bus_pid = None

        if self.window_manager:
            self._spawn(["openbox", "--sm-disable"])
            wait_until(lambda: self.run_quiet(["wmctrl", "-m"]) == 0, what="the window manager")

        if self.bus and self.keyring:
            self.start_keyring()

        if self.tray:
            self._spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                         "--width", "200", "--heighttype", "pixel", "--height", "32",
                         "--SetDockType", "true", "--expand", "false", "--transparent", "false",
                         "--tint", "0x202020"])
            wait_until(lambda: self.output(["xdotool", "search", "--class", "trayer"]).strip(),
                       what="the tray")

    def start_keyring(self, password=KEYRING_PASSWORD):
        # In the foreground it stays our child, so closing the desktop ends exactly it.
        keyring = self._spawn(["gnome-keyring-daemon", "--foreground", "--unlock",
                               "--components=secrets"], stdin=subprocess.PIPE)
        keyring.stdin.write(password.encode())
        keyring.stdin.close()
        wait_until(self.secrets_owned, what="the Secret Service")

    def secrets_owned(self):
        answer = self.output(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                              "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                              "string:org.freedesktop.secrets"])
        return "boolean true" in answer

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.processes = []
        if self.env is not None:
            # The bus forked away from us.
            if getattr(self, "_bus_pid", None):
                try:
                    os.kill(self._bus_pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            shutil.rmtree(self.env.get("XDG_RUNTIME_DIR", ""), ignore_errors=True)
        if self._own_home:
            shutil.rmtree(self._own_home, ignore_errors=True)
            self._own_home = None

    # -- helpers ---------------------------------------------------------------------
    def run_quiet(self, argv):
        return subprocess.run(argv, env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode

    def output(self, argv, check=False):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"{argv} failed: {result.stderr}")
        return result.stdout

    def screenshot(self, path, window=None):
        argv = ["import", "-window", window or "root", path]
        subprocess.run(argv, env=self.env, check=True, capture_output=True)
        return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tray", action="store_true")
    parser.add_argument("--no-keyring", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    with Desktop(tray=args.tray, keyring=not args.no_keyring, home=os.environ.get("HOME")) as desk:
        sys.exit(subprocess.run(command, env=desk.env).returncode)


if __name__ == "__main__":
    main()
