#!/usr/bin/env python3
"""Plays each game of this folder whose frame never ends, sends SIGTERM once it is stuck, and checks that the
engine quits within a second with exit code 0, says where the game was stuck and writes the autosave of a
normal close. The games that wait inside a tag (on a silent server, on a copy of a large file) are given a
looser bound, so that a loaded machine does not fail them; every run prints the time it took. The games that
would flood the terminal (a warning for each of thousands of names, a note for each of a million lines, an
error at one place run without end) must stay within a bound on what they write. One game is asked to quit while
its boot scenario loads: it must end as any other, without a word that its boot failed.

    RunRunaway.py <tavmere executable> <scratch folder> [game ...]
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
    "errorloop": "main.iet(6): [foo]",
    "unknownflood": "flood.iet: more than 100 errors of this file: the rest are counted, not written",
    "saveloop": "the game ran",
    "bigsave": "big.dat: the save lists 4100000 macro files, more than the 256 a game may have: 256 kept",
    "bootquit": "boot.iet",
}
# What the log of a game must never say.
FORBIDDEN = {"bootquit": ["could not be read", "起動スクリプト"]}
# The games asked to quit while they start, a moment after their quit signal is handled, without a marker.
STARTING = {"bootquit"}
# Seconds from SIGTERM to the end of the process.
BOUNDS = {"unison": 5.0, "bigcopy": 5.0}
# Bytes the game may write on standard output and error together (its debug log goes to standard output too).
OUTPUT_BOUNDS = {"macroflood": 64 << 10, "unclosed": 64 << 10, "errorloop": 64 << 10, "unknownflood": 64 << 10}
# The copied file: 4 GiB without disk.
BIG_FILE_SIZE = 4 << 30
# Lines of the scenario of tags without their "]".
UNCLOSED_LINES = 1000000
# The crafted save's macro files: 4.1 million names of 12 bytes, 65.6 MB, just under the 64 MiB a load reads.
BIG_SAVE_NAMES = 4100000
# The fields of a game save that list the macro files and keep the autosave on, and the save's header.
MACRO_FILES_FIELD = 36
AUTOSAVE_MODE_FIELD = 5
SAVE_HEADER = b"BOWS" + struct.pack("<I", 1000)
MOVIE = os.path.join(HERE, "..", "..", "..", "demo", "movie", "clip.mpg")


def prepare(game, folder, server):
    """What a game needs beside its folder: the silent server's port, or the large file."""
    if game == "unison":
        main = os.path.join(folder, "main.iet")
        with open(main, encoding="utf-8") as source:
            text = source.read()
        with open(main, "w", encoding="utf-8") as target:
            target.write(text.replace("@PORT@", str(server.getsockname()[1])))
    elif game == "bigcopy":
        with open(os.path.join(folder, "big.bin"), "wb") as big:
            big.truncate(BIG_FILE_SIZE)
    elif game == "unclosed":
        with open(os.path.join(folder, "unclosed.iet"), "w", encoding="utf-8") as scenario:
            scenario.write("[return]\n" + "[a [b]\n" * UNCLOSED_LINES)
    elif game == "unknownflood":
        with open(os.path.join(folder, "flood.iet"), "w", encoding="utf-8") as scenario:
            scenario.write("*load\n[return]\n*top\n" + "[a [b]\n" * UNCLOSED_LINES + "[jump label=top]\n")
    elif game == "bootquit":
        with open(os.path.join(folder, "boot.iet"), "w", encoding="utf-8") as scenario:
            scenario.write("[a [b]\n" * UNCLOSED_LINES + "*spin\n[jump label=spin]\n")
    elif game == "saveloop":
        shutil.copy(MOVIE, os.path.join(folder, "clip.mpg"))
    elif game == "bigsave":
        write_big_save(os.path.join(folder, "big.dat"))


def write_big_save(path):
    """A game save that holds only its autosave mode and its list of macro files: the field index, the mode, then
    the names."""
    with open(path, "wb") as save:
        save.write(SAVE_HEADER + struct.pack("<IIIII", 2, AUTOSAVE_MODE_FIELD, 20, MACRO_FILES_FIELD, 24) +
                   struct.pack("<iI", 1, BIG_SAVE_NAMES))
        for start in range(0, BIG_SAVE_NAMES, 100000):
            save.write(b"".join(struct.pack("<I", 12) + b"m%07d.iet" % i
                                for i in range(start, min(start + 100000, BIG_SAVE_NAMES))))


def handles_sigterm(pid):
    """Whether the process has its own handler of SIGTERM yet (before that, the signal would kill it)."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    except OSError:
        pass
    return False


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
        if game in STARTING:
            while time.monotonic() < deadline and process.poll() is None and not handles_sigterm(process.pid):
                time.sleep(0.01)
            time.sleep(0.2)
        else:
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
    for forbidden in FORBIDDEN.get(game, []):
        if forbidden in output:
            failures.append("the log says \"%s\"" % forbidden)
    written = sum(len(line) for line in lines)
    print("%s: wrote %d bytes" % (game, written))
    if written > OUTPUT_BOUNDS.get(game, written):
        failures.append("wrote %d bytes, more than %d" % (written, OUTPUT_BOUNDS[game]))
    if game not in STARTING and not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    for large in ("big.bin", "copy.bin", "unclosed.iet", "flood.iet", "boot.iet", "big.dat"):
        if os.path.exists(os.path.join(folder, large)):
            os.remove(os.path.join(folder, large))
    for failure in failures:
        print("%s: %s" % (game, failure))
    if failures:
        print("%s: log:\n%s" % (game, output[:20000]))
    return not failures


def main():
    tavmere, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    only = sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    server = silent_server()
    try:
        results = [play(tavmere, work, game, expected, server) for game, expected in GAMES.items()
                   if not only or game in only]
    finally:
        server.close()
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
