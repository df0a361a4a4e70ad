#!/usr/bin/env python3
"""Plays each game of this folder whose frame never ends, sends SIGTERM once it is stuck, and checks that the
engine quits within a second with exit code 0, says where the game was stuck and writes the autosave of a
normal close. The games that wait inside a tag (on a silent server, on a copy of a large file) are given a
looser bound, so that a loaded machine does not fail them; every run prints the time it took. The games that
would flood the terminal (a warning for each of thousands of names, a note for each of a million lines) must
stay within a bound on what they write.

    RunRunaway.py <tavmere executable> <scratch folder>
"""
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# The game, and what its log must name: where it was stuck.
GAMES = {
    "label": "main.iet(5): the game ran",
    "luaload": "spin.iet(4): [Lua] stopped",
    "luaframe": "stopped: the player quit",
    "luapcall": "stopped: the player quit",
    "unison": "given up: the player quit",
    "bigcopy": "(stopped: the player quit)",
    "macroflood": 'main.iet(6): [macroadd file="m255.iet"] refused: the macro file list holds 256 files already',
    "unclosed": "stopped there to quit",
    "deepload": "stopped there to quit",
}
# Seconds from SIGTERM to the end of the process.
BOUNDS = {"unison": 5.0, "bigcopy": 5.0}
# Bytes the game may write on standard output and error together (its debug log goes to standard output too).
OUTPUT_BOUNDS = {"macroflood": 64 << 10, "unclosed": 64 << 10}
# The copied file: 4 GiB without disk.
BIG_FILE_SIZE = 4 << 30
# Lines of the scenario of tags without their "]".
UNCLOSED_LINES = 1000000
# Folders above the picture of the game that loads it again and again.
DEEP_FOLDERS = 400


def fill_in(folder, placeholder, value):
    """Puts value in place of the placeholder in the game's main.iet."""
    main = os.path.join(folder, "main.iet")
    with open(main, encoding="utf-8") as source:
        text = source.read()
    with open(main, "w", encoding="utf-8") as target:
        target.write(text.replace(placeholder, value))


def prepare(game, folder, server):
    """What a game needs beside its folder: the silent server's port, the large file, the deep folders."""
    if game == "unison":
        fill_in(folder, "@PORT@", str(server.getsockname()[1]))
    elif game == "bigcopy":
        with open(os.path.join(folder, "big.bin"), "wb") as big:
            big.truncate(BIG_FILE_SIZE)
    elif game == "unclosed":
        with open(os.path.join(folder, "unclosed.iet"), "w", encoding="utf-8") as scenario:
            scenario.write("[return]\n" + "[a [b]\n" * UNCLOSED_LINES)
    elif game == "deepload":
        deep = "dddd/" * DEEP_FOLDERS
        os.makedirs(os.path.join(folder, deep))
        with open(os.path.join(folder, deep, "pic.png"), "wb") as picture:
            picture.write(tiny_png())
        fill_in(folder, "@DEEP@", deep)


def tiny_png():
    """A grey 8 x 8 PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x80" * 8 for _ in range(8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def silent_server():
    """Accepts connections (the kernel does, from its backlog) and never reads or answers."""
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    return server


def play(tavmere, work, game, expected, server):
    folder = os.path.join(work, game)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, game), folder)
    prepare(game, folder, server)
    bound = BOUNDS.get(game, 1.0)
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
                process.wait(timeout=bound)
                print("%s: quit %.3f s after SIGTERM" % (game, time.monotonic() - sent))
            except subprocess.TimeoutExpired:
                failures.append("still running %g s after SIGTERM" % bound)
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
    written = sum(len(line) for line in lines)
    if written > OUTPUT_BOUNDS.get(game, written):
        failures.append("wrote %d bytes, more than %d" % (written, OUTPUT_BOUNDS[game]))
    if not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    for large in ("big.bin", "copy.bin", "unclosed.iet"):
        if os.path.exists(os.path.join(folder, large)):
            os.remove(os.path.join(folder, large))
    for failure in failures:
        print("%s: %s" % (game, failure))
    if failures:
        print("%s: log:\n%s" % (game, output[:20000]))
    return not failures


def main():
    tavmere, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    server = silent_server()
    try:
        results = [play(tavmere, work, game, expected, server) for game, expected in GAMES.items()]
    finally:
        server.close()
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
