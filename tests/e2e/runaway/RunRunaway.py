#!/usr/bin/env python3
"""Plays each game of this folder whose frame never ends, sends SIGTERM once it is stuck, and checks that the
engine quits within a second with exit code 0, says where the game was stuck and writes the autosave of a
normal close.

    RunRunaway.py <tavmere executable> <scratch folder>
"""
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The game, and what its log must name: where it was stuck.
GAMES = {
    "label": "main.iet(5): the game ran",
    "luaload": "spin.iet(4): [Lua] stopped",
    "luaframe": "stopped: the player quit",
}


def play(tavmere, work, game, expected):
    folder = os.path.join(work, game)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, game), folder)
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    process = subprocess.Popen([tavmere, folder], cwd=work, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    failures = []
    lines = []
    reader = threading.Thread(target=lambda: lines.extend(iter(process.stdout.readline, b"")), daemon=True)
    reader.start()
    try:
        # The marker comes just before the loop (a loaded machine may take seconds to get there); then no
        # frame ever ends.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and process.poll() is None and not any(b"spinning" in l for l in lines):
            time.sleep(0.05)
        time.sleep(0.5)
        if process.poll() is not None:
            failures.append("ended by itself with %d" % process.returncode)
        else:
            process.send_signal(signal.SIGTERM)
            sent = time.monotonic()
            try:
                process.wait(timeout=1.0)
                print("%s: quit %.3f s after SIGTERM" % (game, time.monotonic() - sent))
            except subprocess.TimeoutExpired:
                failures.append("still running 1 s after SIGTERM")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    reader.join(timeout=5)
    output = b"".join(lines).decode("utf-8", "replace")
    if process.returncode != 0 and not failures:
        failures.append("exit code %d" % process.returncode)
    if expected not in output:
        failures.append("the log does not say \"%s\"" % expected)
    if not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    for failure in failures:
        print("%s: %s" % (game, failure))
    if failures:
        print("%s: log:\n%s" % (game, output))
    return not failures


def main():
    tavmere, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    results = [play(tavmere, work, game, expected) for game, expected in GAMES.items()]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
