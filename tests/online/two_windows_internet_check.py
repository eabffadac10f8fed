#!/usr/bin/env python3
"""Two games on one machine share the loopback health page of the internet check: the first
serves it. When the first closes, the second must still report a connection (its own check
takes the page over), and a configured address that nothing answers must still be reported
lost. Drives `carrom --headless --automation` over its command protocol.

usage: two_windows_internet_check.py CARROM_BINARY"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Game:
    def __init__(self, binary, tmp, name, url):
        data = os.path.join(tmp, name)
        os.makedirs(data)
        settings = os.path.join(tmp, name + ".json")
        with open(settings, "w") as f:
            json.dump({"internet_check_url": url, "internet_check_timeout_seconds": 2}, f)
        self.p = subprocess.Popen([binary, "--headless", "--automation", "--data", data, "--settings", settings],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def __call__(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        a = self.p.stdout.readline().strip()
        if not a.startswith("ok"):
            sys.exit(f"FAILED: '{line}' answered '{a}'")
        return a[3:]

    def to_home(self):
        """Past the sign-in screen (as a guest where it offers that)."""
        self("step 2")
        self.p.stdin.write("active SignIn/GuestBtn\n")
        self.p.stdin.flush()
        if self.p.stdout.readline().strip() == "ok true":
            self("click SignIn/GuestBtn")
        self("step 10")

    def recheck(self):
        """Leaves the home screen and comes back to it, which runs the check again; waits for it."""
        self("click Home/OnlineBtn")
        self("click Lobby/BackBtn")
        end = time.time() + 1.5  # a loopback answer or refusal takes milliseconds
        while time.time() < end:
            self("run 0.1")
            if self("active Persistent/NoInternet") == "true":
                return False
            time.sleep(0.02)
        return True  # no notice within the wait: the check answered

    def close(self):
        self("quit")
        self.p.wait(timeout=20)


def main():
    binary = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        url = f"http://127.0.0.1:{free_port()}/health"
        first = Game(binary, tmp, "first", url)
        first.to_home()
        second = Game(binary, tmp, "second", url)
        second.to_home()
        if not second.recheck():
            sys.exit("FAILED: the second window found no connection while the first served the page")
        first.close()
        if not second.recheck():
            sys.exit("FAILED: closing the first window was reported as a lost connection")
        second.close()
        # A configured address that nothing answers is still a loss.
        lost = Game(binary, tmp, "lost", f"http://127.0.0.2:{free_port()}/health")
        lost.to_home()
        if lost.recheck():
            sys.exit("FAILED: an unanswered address was reported as connected")
        lost.close()
    print("ok: the check survives the first window closing and still reports a real loss")


if __name__ == "__main__":
    main()
