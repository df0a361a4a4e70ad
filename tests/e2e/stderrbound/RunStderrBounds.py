#!/usr/bin/env python3
"""Plays each game of this folder, a loop of an author's mistakes that never waits, until it reaches the round its
log names, then sends SIGTERM. What the game wrote on standard error and on standard output (its debug log) must
stay within a bound however long it ran, its resident size must stay flat between two rounds the log names, and it
must quit within a second of SIGTERM with exit code 0 and write the autosave of a normal close.

    RunStderrBounds.py <tavmere executable> <scratch folder> [--no-rss] [game ...]

--no-rss leaves the resident size out (a sanitizer's quarantine grows it on purpose).
"""
import os
import shutil
import struct
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import QuitBound  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The game, and the lines standard error must hold once each.
GAMES = {
    "reloadloop": ["main.iet(6): [foo]", "main.iet(7): [lyprop", "デバッグ: "],
    "spellings": ["sub.iet(2): [foo]", "sub.iet(3): [lyprop", "sub.iet(4): [font size=\"big\"]"],
    "soundflood": ["main.iet(11): [seplay file=\"chime.wav\"] not played: 128 looping sounds are held already"],
}
# The line of the log that says the game ran long enough to show a flood.
MARKER = b"spinning"
# Bytes of standard error and of standard output the game may write.
STDERR_BOUNDS = {"reloadloop": 64 << 10, "spellings": 1 << 20, "soundflood": 64 << 10}
STDOUT_BOUND = 64 << 10
# A line the debug log must hold once, however often its warning came.
LOG_ONCE = {"soundflood": "sound chime.wav not played: 128 looping sounds are held already"}
# The games whose resident size is compared between two rounds: the first round's line, and the growth allowed.
RSS_ROUNDS = {"spellings": (b"round 2000", 8 << 20)}
# Whatever the machine's load, a game that has not reached its marker by then is broken.
DEADLINE = 120


def write_wave(path):
    """A tenth of a second of a quiet tone: 8 kHz, 16-bit mono."""
    frames = b"".join(struct.pack("<h", 1000 if (i // 20) % 2 else -1000) for i in range(800))
    header = (b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16) + b"data" + struct.pack("<I", len(frames)))
    with open(path, "wb") as wave:
        wave.write(header + frames)


def resident_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def play(tavmere, work, game, check_rss):
    folder = os.path.join(work, game)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, game), folder)
    if game == "soundflood":
        write_wave(os.path.join(folder, "chime.wav"))
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    process = subprocess.Popen([tavmere, folder], cwd=work, env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    out_lines = []
    err_lines = []
    changed = threading.Condition()
    rss = {}
    rss_round = RSS_ROUNDS.get(game)

    def read(stream, lines):
        for line in iter(stream.readline, b""):
            # The resident size is read as the round is logged, before the game goes much further.
            if check_rss and rss_round and rss_round[0] in line and "first" not in rss:
                rss["first"] = resident_kib(process.pid)
            if check_rss and rss_round and MARKER in line:
                rss["last"] = resident_kib(process.pid)
            with changed:
                lines.append(line)
                changed.notify_all()

    readers = [threading.Thread(target=read, args=(process.stdout, out_lines), daemon=True),
               threading.Thread(target=read, args=(process.stderr, err_lines), daemon=True)]
    for reader in readers:
        reader.start()
    failures = []
    try:
        with changed:
            reached = changed.wait_for(lambda: process.poll() is not None or any(MARKER in l for l in out_lines),
                                       timeout=DEADLINE)
        QuitBound.quit_once_inside(process, game, failures, reached,
                                   "never logged \"%s\" in %d s" % (MARKER.decode(), DEADLINE))
    finally:
        QuitBound.finish(process, readers, failures)
    errors = b"".join(err_lines).decode("utf-8", "replace")
    log = b"".join(out_lines).decode("utf-8", "replace")
    for expected in GAMES[game]:
        told = sum(1 for line in errors.splitlines() if line.startswith(expected))
        if told != 1:
            failures.append("standard error says \"%s\" %d times, not once" % (expected, told))
    once = LOG_ONCE.get(game)
    if once:
        said = sum(1 for line in log.splitlines() if line.strip() == once)
        if said != 1:
            failures.append("the log says \"%s\" %d times, not once" % (once, said))
    written_err = sum(len(line) for line in err_lines)
    written_out = sum(len(line) for line in out_lines)
    print("%s: wrote %d bytes of standard error, %d of standard output" % (game, written_err, written_out))
    if written_err > STDERR_BOUNDS[game]:
        failures.append("wrote %d bytes of standard error, more than %d" % (written_err, STDERR_BOUNDS[game]))
    if written_out > STDOUT_BOUND:
        failures.append("wrote %d bytes of standard output, more than %d" % (written_out, STDOUT_BOUND))
    if check_rss and rss_round:
        if "first" not in rss or "last" not in rss:
            failures.append("the resident size was not read at both rounds")
        else:
            print("%s: resident %d KiB, then %d KiB" % (game, rss["first"], rss["last"]))
            if (rss["last"] - rss["first"]) * 1024 > rss_round[1]:
                failures.append("the resident size grew from %d to %d KiB" % (rss["first"], rss["last"]))
    if not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    for failure in failures:
        print("%s: %s" % (game, failure))
    if failures:
        print("%s: standard error:\n%s\n%s: log:\n%s" % (game, errors[:20000], game, log[:20000]))
    return not failures


def main():
    tavmere, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rest = sys.argv[3:]
    check_rss = "--no-rss" not in rest
    only = [game for game in rest if game != "--no-rss"]
    os.makedirs(work, exist_ok=True)
    results = [play(tavmere, work, game, check_rss) for game in GAMES if not only or game in only]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
