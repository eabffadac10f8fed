#!/usr/bin/env python3
"""The internet check asks the address it is given and reports what it finds: against the
test's own page the home screen shows no notice; once that page is gone the home screen shows
the notice, and a match against the computer still starts and charges its fee. Drives
`carrom --headless --automation` over its command protocol.

usage: internet_check.py CARROM_BINARY"""
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time


class NoContent(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class Game:
    def __init__(self, binary, tmp, url):
        data = os.path.join(tmp, "profile")
        os.makedirs(data)
        settings = os.path.join(tmp, "settings.json")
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

    def notice_after_recheck(self):
        """Leaves the home screen and comes back to it, which runs the check again; its answer."""
        self("click Home/OnlineBtn")
        self("click Lobby/BackBtn")
        end = time.time() + 4  # a refusal takes milliseconds, the time-out 2 s
        while time.time() < end:
            self("run 0.1")
            if self("active Persistent/NoInternet") == "true":
                return True
            time.sleep(0.02)
        return False

    def close(self):
        self("quit")
        self.p.wait(timeout=20)


def main():
    binary = sys.argv[1]
    page = http.server.ThreadingHTTPServer(("127.0.0.1", 0), NoContent)
    threading.Thread(target=page.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{page.server_address[1]}/generate_204"
    with tempfile.TemporaryDirectory() as tmp:
        game = Game(binary, tmp, url)
        game.to_home()
        if game.notice_after_recheck():
            sys.exit("FAILED: the notice shows while the check's page answers")
        page.shutdown()
        page.server_close()
        if not game.notice_after_recheck():
            sys.exit("FAILED: no notice once the check's page is gone")
        coins = int(game("prefs get Coins"))
        game("click Home/PlayComputerBtn")
        game("click City/Carousel/Delhi/PlayBtn")
        end = time.time() + 30  # the search's answer waits for the check, in real time
        while time.time() < end and game("active PlayArea") != "true":
            game("run 0.5")
        if game("active PlayArea") != "true":
            sys.exit("FAILED: offline, the match against the computer did not start")
        after = int(game("prefs get Coins"))
        if after >= coins:
            sys.exit(f"FAILED: offline the fee was not charged ({coins} -> {after})")
        game.close()
    print(f"ok: the notice follows the check's own page; offline the match started ({coins} -> {after} coins)")


if __name__ == "__main__":
    main()
