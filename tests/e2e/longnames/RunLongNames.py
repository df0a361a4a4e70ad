#!/usr/bin/env python3
"""Plays games that name files past the system's path limit again and again: a picture 4,000 and 16,000 folders deep
(the folders are there), a name of 30,000 folders that are not, and names of 10,000 and 100,000 "./". Each name is
refused at once, before any folder of it is looked up: the picture, sound and scenario tags each say why on standard
error (once, however often the loop runs them), the game loops on, and SIGTERM ends it within a second with exit code
0 and the autosave of a normal close.

    RunLongNames.py <tavmere executable> <scratch folder> [game ...]
"""
import os
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import QuitBound  # noqa: E402

SYSTEM_INI = ("[WINDOWS]\nWIDTH=320\nHEIGHT=240\nBOOT=main.iet\nCHARSET=utf-8\nDEBUG_MODE=1\nDEBUG_LEVEL=2\n")
# The game's name of a file, and how many folders of it to make (each named "d").
GAMES = {
    "deep8k": ("d/" * 4000 + "pic", 4000),
    "deep32k": ("d/" * 16000 + "pic", 16000),
    "xfolders": ("image/" + "x/" * 30000 + "star", 0),
    "dots10k": ("./" * 10000 + "pic", 0),
    "dots100k": ("./" * 100000 + "pic", 0),
}
# What standard error must say of each tag's refusal.
REASON = "longer than the 4095 the system allows)"
# Each tag, and its line before the marker (the loop runs it again on a line of its own).
TAGS = (("[lyc file=", 2), ("[seplay file=", 3), ("[call file=", 4))
# Bytes the game may write on standard error: each refusal once.
ERROR_BOUND = 64 << 10


def scenario(name):
    """Each tag refused once before the marker, then again and again with everything looked up forgotten."""
    tags = ('[lyc id=0 file="%s"]\n[seplay id=0 file="%s"]\n[call file="%s"]\n' % (name, name, name))
    return ("[autosave allow=1]\n" + tags + "[debugprint data=spinning]\n*spin\n[file command=clear_cache]\n" + tags +
            "[flip]\n[jump label=spin]\n")


def make_folders(folder, depth):
    """depth folders named "d", one inside the other, made through descriptors (their path is longer than the system
    takes)."""
    parent = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(depth):
        os.mkdir("d", dir_fd=parent)
        child = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=parent)
        os.close(parent)
        parent = child
    os.close(parent)


def remove(folder):
    """rm walks trees of any depth (Python's own removal recurses once per folder)."""
    if os.path.exists(folder):
        subprocess.run(["rm", "-rf", folder], check=False)


def play(tavmere, work, game):
    name, depth = GAMES[game]
    folder = os.path.join(work, game)
    remove(folder)
    os.makedirs(folder)
    with open(os.path.join(folder, "system.ini"), "w", encoding="utf-8") as ini:
        ini.write(SYSTEM_INI)
    with open(os.path.join(folder, "main.iet"), "w", encoding="utf-8") as main:
        main.write(scenario(name))
    make_folders(folder, depth)
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    started = time.monotonic()
    process = subprocess.Popen([tavmere, folder], cwd=work, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    failures = []
    output = []
    errors = []
    readers = [threading.Thread(target=lambda: output.extend(iter(process.stdout.readline, b"")), daemon=True),
               threading.Thread(target=lambda: errors.extend(iter(process.stderr.readline, b"")), daemon=True)]
    for reader in readers:
        reader.start()
    try:
        # A generous guard only: the marker comes once each tag was refused.
        def marked():
            return any(b"spinning" in line for line in output)

        QuitBound.wait_until(lambda: process.poll() is not None or marked(), 120)
        if marked() and process.poll() is None:
            print("%s: three refusals %.3f s after the start" % (game, time.monotonic() - started))
        QuitBound.quit_once_inside(process, game, failures, marked(), "no marker within 120 s: a refusal is not quick")
    finally:
        QuitBound.finish(process, readers, failures)
    told = [line.decode("utf-8", "replace") for line in errors]
    for tag, line in TAGS:
        # Once at each place: before the marker, and in the loop when SIGTERM came after it got there.
        first = [text for text in told if text.startswith("main.iet(%d): %s" % (line, tag)) and REASON in text]
        every = [text for text in told if text.startswith("main.iet(") and tag in text]
        if len(first) != 1 or len(every) > 2:
            failures.append("standard error has %d lines of %s refused for its length before the marker and %d in "
                            "all, not 1 and at most 2" % (len(first), tag, len(every)))
    written = sum(len(line) for line in errors)
    print("%s: wrote %d bytes on standard error" % (game, written))
    if written > ERROR_BOUND:
        failures.append("wrote %d bytes on standard error, more than %d" % (written, ERROR_BOUND))
    if not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    for failure in failures:
        print("%s: %s" % (game, failure))
    if failures:
        print("%s: standard error:\n%s" % (game, "".join(told)[:4000]))
    remove(folder)
    return not failures


def main():
    tavmere, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    only = sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    results = [play(tavmere, work, game) for game in GAMES if not only or game in only]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
