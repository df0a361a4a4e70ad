#!/usr/bin/env python3
"""Plays the games of this folder that make long values, and checks the bounds on them from outside the engine.

The games that end by themselves (joins, functions, budget) must end with exit code 0, say the lines of their case
(a value made, a value refused with its reason) and stay within a peak resident size: the idle game's peak and a
bound of their own, far below what a value past the bounds would take. The peak is the kernel's high-water mark of
the process (ru_maxrss), so it counts whatever the process held at its worst moment, however short. The games that
loop for ever or for long (joinloop, listloop, roundloop) are sent SIGTERM once they are inside their work (the
marker they write, and a fifth of a second of processor time spent after it), and must quit within a second of
processor time and write the autosave of a normal close.

    RunValues.py <tavmere executable> <scratch folder> [--no-rss] [game ...]

--no-rss leaves the peak resident size out (a sanitizer's quarantine and shadow memory grow it on purpose).
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import QuitBound  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The 80-byte text s joined to itself: 100,000 joins make 8,000,080 bytes, within the 8 MiB a value takes; 110,000
# make 8,800,080, past it. t is s ten times (800 bytes).
JOINS = {"@JOINS_OF_S@": ("s", 100000), "@JOINS_OF_T@": ("t", 3000), "@JOINS_PAST@": ("s", 110000)}
REFUSED_LONG = "refused: a text of %d bytes for \"%s\", more than the 8388608 (8 MiB) a value may take; the variable " \
    "keeps its value"
# The rounds of "$" of the roundloop game: each reads a megabyte, together far more than a second of processor time.
ROUNDS = 200000
# What the log of each game must say.
EXPECTED = {
    "idle": ["idle"],
    "joins": [
        "long 8000080",
        "wide 2400800",
        "refused: the expression joins a text longer than the 8388608 bytes (8 MiB) a value may take",
        "past 0",
    ],
    "functions": [
        REFUSED_LONG % (10473976, "b64"),
        "base64 7855480",
        REFUSED_LONG % (9437184, "url"),
        "url 7340032",
        REFUSED_LONG % (12582914, "joined"),
        "implode kept",
        "refused: huge.size is 200000000, more than the 100000 items a list may have; the variable keeps its value",
        "implode huge kept",
        "refused: source= splits into more than the 100000 items a list may have; the variables keep their values",
        "explode 0",
        "explode 100000",
    ],
    "budget": [
        "refused: storing \"g.b\" would bring the \"g.\" variables to",
        "more than the 12582912 (12 MiB) they may hold together; the variable keeps its value",
        "g.b 0",
        "refused: storing \"v4\" would bring the variables of the game (all but \"g.\" and \"s.\") to",
        "more than the 50331648 (48 MiB) they may hold together; the variable keeps its value",
        "v3 8388608",
        "v4 0",
        "saved",
    ],
    "joinloop": [],
    "listloop": [],
    "roundloop": [],
}
# The games that loop for ever (or for long), quit by SIGTERM once they write the marker and have spent a little
# processor time after it: the work is then under way.
LOOPING = {"joinloop", "listloop", "roundloop"}
WORK_UNDER_WAY = 0.2
# What the log of a game must never say.
FORBIDDEN = ["bad_alloc", "terminate called"]
# Bytes a game may hold at its peak beyond the idle game's. Before the bounds, the joins game took gigabytes (the
# partial texts of a chain were all kept) and the budget game several (three hundred values of 8 MiB); now the
# largest holds its 48 MiB of variables, a save of them and a few copies of one value of 8 MiB.
PEAK_BOUNDS = {"joins": 96 << 20, "functions": 128 << 20, "budget": 256 << 20}
# Seconds a game may take, as a guard only: a loaded machine makes them longer, never endless.
DEADLINE = 300.0
# The save file of the budget game: it holds the 40 MiB of variables kept, within the 64 MiB a save may have.
BIG_SAVE_LEAST = 40 << 20
BIG_SAVE_MOST = 64 << 20


def fill_in(folder):
    """Writes the chains of joins into the game's main.iet."""
    main = os.path.join(folder, "main.iet")
    with open(main, encoding="utf-8") as source:
        text = source.read()
    for placeholder, (name, joins) in JOINS.items():
        text = text.replace(placeholder, "$" + "+".join([name] * (joins + 1)))
    text = text.replace("@ROUNDS@", "$" * ROUNDS)
    with open(main, "w", encoding="utf-8") as target:
        target.write(text)


def play(tavmere, work, game, idle_peak):
    """Plays one game; its failures, and its peak resident size (None when not measured)."""
    folder = os.path.join(work, game)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, game), folder)
    fill_in(folder)
    process, lines, reader = QuitBound.start_game(tavmere, folder, work)
    failures = []
    peak = None
    try:
        if game in LOOPING:
            inside = QuitBound.wait_until(
                lambda: process.poll() is not None or any(b"spinning" in line for line in lines), DEADLINE)
            if inside and process.poll() is None:
                marked = QuitBound.processor_seconds(process.pid)
                inside = QuitBound.wait_until(
                    lambda: process.poll() is not None or
                    QuitBound.processor_seconds(process.pid) >= marked + WORK_UNDER_WAY, DEADLINE)
            QuitBound.quit_once_inside(process, game, failures, inside, "not inside its work after %g s" % DEADLINE)
        else:
            usage = QuitBound.wait_for_usage(process, DEADLINE)
            if usage is None:
                failures.append("still running after %g s" % DEADLINE)
            else:
                peak = usage.ru_maxrss * 1024
                print("%s: peak resident size %.1f MiB" % (game, peak / (1 << 20)))
    finally:
        QuitBound.finish(process, [reader], failures)
    output = b"".join(lines).decode("utf-8", "replace")
    for expected in EXPECTED[game]:
        if expected not in output:
            failures.append("the log does not say \"%s\"" % expected)
    for forbidden in FORBIDDEN:
        if forbidden in output:
            failures.append("the log says \"%s\"" % forbidden)
    if peak is not None and idle_peak is not None and game in PEAK_BOUNDS:
        if peak > idle_peak + PEAK_BOUNDS[game]:
            failures.append("peak resident size %.1f MiB, more than the idle game's %.1f MiB and %d MiB" %
                            (peak / (1 << 20), idle_peak / (1 << 20), PEAK_BOUNDS[game] >> 20))
    if game in LOOPING and not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    if game == "budget":
        big = os.path.join(folder, "big.dat")
        size = os.path.getsize(big) if os.path.isfile(big) else 0
        if not BIG_SAVE_LEAST <= size <= BIG_SAVE_MOST:
            failures.append("big.dat holds %d bytes, not the variables kept" % size)
    shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print("%s: %s" % (game, failure))
    if failures:
        print("%s: log:\n%s" % (game, output[:20000]))
    return failures, peak


def main():
    tavmere, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    only = [game for game in sys.argv[3:] if game != "--no-rss"]
    os.makedirs(work, exist_ok=True)
    # The idle game first: the others' peaks are measured against it.
    failures, idle_peak = play(tavmere, work, "idle", None)
    if "--no-rss" in sys.argv[3:]:
        idle_peak = None
    ok = not failures
    for game in EXPECTED:
        if game != "idle" and (not only or game in only):
            ok = not play(tavmere, work, game, idle_peak)[0] and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
