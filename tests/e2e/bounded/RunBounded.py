#!/usr/bin/env python3
"""Plays the games of this folder where something outside the game goes wrong, and checks that nothing is lost and
nothing holds the process:

- closehook: an "onSave" hook that spins when the close after a quit (SIGTERM, SIGINT) hands it "autosave.dat" or
  "system.dat", inside a C function or in Lua code. The process must end within the quit's grace after the hook
  began (bounded by the processor time it spends, as QuitBound does), with exit code 0, one line naming the hook, and
  every save file in the folder whole (no temporary left, each file a save of the engine). A hook in Lua code is
  stopped, and the close's other saves are written after it; one stuck in a C function ends the process, with the
  saves written before it.
- closedpipe: standard output (the log and each wait told) or standard error read by a reader that goes away after
  a few lines. The game must run on past it, and the quit after it must write the autosave and the game's "g."
  variables as they were at the end.
- savefolder: the save folder replaced by a file while the game runs, then removed. Each save in between is refused
  with one line that says why, at the tag's place; then the folder is made again and every save is written, which a
  second run reads back.

Nothing is waited for by time: each step waits for the state it needs (a line, a file), with a generous deadline
that only a broken engine reaches.

    RunBounded.py <tavmere executable> <scratch folder> [case ...]
"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import QuitBound  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The quit's grace for a call it cannot stop, which the stuck call spends on the processor.
WATCHDOG_GRACE = 2.0
READY_DEADLINE = 120.0
# The hooks at the close: the file whose hook spins, how it spins, the signal that quits, and what must be in the
# save folder after (True: there and whole; False: not written).
CLOSE_HOOKS = {
    "c_autosave": ("autosave.dat", "c", signal.SIGTERM, {"autosave.dat": False, "saveg.dat": False}),
    "c_system": ("system.dat", "c", signal.SIGINT,
                 {"autosave.dat": True, "saveg.dat": True, "system.dat": False}),
    "lua_autosave": ("autosave.dat", "lua", signal.SIGTERM,
                     {"autosave.dat": True, "saveg.dat": True, "system.dat": True}),
    "pcall_system": ("system.dat", "pcall", signal.SIGINT,
                     {"autosave.dat": True, "saveg.dat": True, "system.dat": True}),
}
# The line that names the hook: the watchdog's end of a call stuck in C, or the stop of Lua code.
HOOK_ENDED = {"c": "tavmere: the onSave hook keep did not return within 2 s as the engine closed",
              "lua": "stopped: the player quit", "pcall": "stopped: the player quit"}
# Rounds the game must play after its reader went away, to show it runs on.
ROUNDS_AFTER_CLOSE = 20


def copy_game(work, game, case):
    folder = os.path.join(work, case)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, game), folder)
    return folder


def fill_in(folder, values):
    main = os.path.join(folder, "main.iet")
    with open(main, encoding="utf-8") as source:
        text = source.read()
    for placeholder, value in values.items():
        text = text.replace(placeholder, value)
    with open(main, "w", encoding="utf-8") as target:
        target.write(text)


def save_problems(folder):
    """What is wrong with the save files of a folder: a temporary left, a file that is no whole save."""
    problems = []
    for name in sorted(os.listdir(folder)):
        if ".part-" in name:
            problems.append("a temporary is left: %s" % name)
        elif name.endswith(".dat"):
            with open(os.path.join(folder, name), "rb") as save:
                if save.read(3) != b"BOW":
                    problems.append("%s is no save of the engine" % name)
    return problems


def holds_value(path, name, value):
    """Whether a variable file holds the variable with that value (names and values are kept as they are)."""
    with open(path, "rb") as save:
        data = save.read()
    at = data.find(name.encode())
    return at >= 0 and value.encode() in data[at:at + len(name) + 16 + len(value)]


def play_close_hook(tavmere, work, case):
    file, how, quit_signal, expected_files = CLOSE_HOOKS[case]
    folder = copy_game(work, "closehook", case)
    fill_in(folder, {"@FILE@": file, "@HOW@": how})
    process, lines, reader = QuitBound.start_game(tavmere, folder, work)
    failures = []
    try:
        inside = QuitBound.wait_until(lambda: process.poll() is not None or any(b"ready" in l for l in lines),
                                      READY_DEADLINE)
        if process.poll() is not None:
            failures.append("ended by itself with %d" % process.returncode)
        elif not inside:
            failures.append("not ready after %g s" % READY_DEADLINE)
        else:
            QuitBound.quit_on_sigterm(process, case, failures, " (%s hook on %s)" % (how, file), quit_signal,
                                      QuitBound.QUIT_CPU_BOUND + WATCHDOG_GRACE)
    finally:
        QuitBound.finish(process, [reader], failures)
    output = b"".join(lines).decode("utf-8", "replace")
    if output.count(HOOK_ENDED[how]) != 1:
        failures.append("the output says \"%s\" %d times, not once" % (HOOK_ENDED[how], output.count(HOOK_ENDED[how])))
    # The slow-call line comes after 3 s: a hook ended within the grace (2 s) never gets it.
    if how == "c" and "a quit ends the engine" in output:
        failures.append("the stuck hook ran on past the grace until it was told slow")
    failures += save_problems(folder)
    for name, written in expected_files.items():
        there = os.path.isfile(os.path.join(folder, name))
        if there != written:
            failures.append("%s %s" % (name, "is missing" if written else "was written"))
    if expected_files.get("saveg.dat") and not holds_value(os.path.join(folder, "saveg.dat"), "g.kept", "kept"):
        failures.append("saveg.dat does not hold g.kept as the game left it")
    return report(case, failures, output)


def play_closed_pipe(tavmere, work, case):
    """The reader of standard output (or error) reads three lines and goes; the other stream goes to a file."""
    folder = copy_game(work, "closedpipe", case)
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", TAVMERE_TELL_WAITS="1")
    other = open(os.path.join(work, case + ".other.txt"), "wb")
    piped = subprocess.PIPE
    if case == "stdout":
        process = subprocess.Popen([tavmere, folder], cwd=work, env=environment, stdout=piped, stderr=other)
        stream = process.stdout
    else:
        process = subprocess.Popen([tavmere, folder], cwd=work, env=environment, stdout=other, stderr=piped)
        stream = process.stderr
    other.close()
    failures = []
    rounds_file = os.path.join(folder, "rounds.txt")

    def rounds():
        try:
            with open(rounds_file) as marker:
                return int(marker.read() or 0)
        except (OSError, ValueError):
            return 0
    try:
        read = [stream.readline() for _ in range(3)]
        if not all(read):
            failures.append("fewer than three lines came before the end: %r" % read)
        stream.close()
        closed_at = rounds()
        ran_on = QuitBound.wait_until(
            lambda: process.poll() is not None or rounds() >= closed_at + ROUNDS_AFTER_CLOSE, READY_DEADLINE)
        if process.poll() is not None:
            failures.append("ended with %d after its reader went away" % process.returncode)
        elif not ran_on:
            failures.append("did not play on after its reader went away")
        else:
            QuitBound.quit_on_sigterm(process, case, failures)
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
    if process.returncode != 0 and not failures:
        failures.append("exit code %d" % process.returncode)
    if not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    saveg = os.path.join(folder, "saveg.dat")
    last = str(rounds())
    if not os.path.isfile(saveg) or not holds_value(saveg, "g.rounds", last):
        failures.append("saveg.dat does not hold g.rounds as %s, the last round" % last)
    failures += save_problems(folder)
    return report(case, failures, "")


def play_save_folder(tavmere, work, case):
    folder = copy_game(work, "savefolder", case)
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    failures = []
    runs = []
    for _ in range(2):
        try:
            run = subprocess.run([tavmere, folder], cwd=work, env=environment, capture_output=True,
                                 timeout=READY_DEADLINE)
        except subprocess.TimeoutExpired:
            failures.append("still running after %g s" % READY_DEADLINE)
            return report(case, failures, "")
        runs.append(run)
        if run.returncode != 0:
            failures.append("exit code %d" % run.returncode)
    first = runs[0].stderr.decode("utf-8", "replace")
    second = runs[1].stdout.decode("utf-8", "replace")
    save = os.path.realpath(os.path.join(folder, "save"))
    refusal = ("save file not written: slot2.dat (the save folder %s is gone and cannot be made again: %s is a "
               "file, not a folder)" % (save, save))
    # The two saves while the file stands there, each told once at its tag; nothing of the system data besides.
    for line in (24, 25):
        told = "main.iet(%d): %s" % (line, refusal)
        if first.count(told) != 1:
            failures.append("standard error says \"%s\" %d times, not once" % (told, first.count(told)))
    if first.count("save file not written") != 2:
        failures.append("standard error tells %d refused saves, not 2" % first.count("save file not written"))
    if "must stay inside the save directory" in first:
        failures.append("a save was refused for its name, not for the folder")
    for made in ("main.iet(28): the save folder %s was gone: made again for slot2.dat" % save,
                 "main.iet(32): the save folder %s was gone: made again for slot3.dat" % save):
        if made not in first:
            failures.append("standard error does not say \"%s\"" % made)
    if "second run: g.kept removed, s.kept back, slot3 1" not in second:
        failures.append("the second run did not find what the first kept")
    if "turn after" not in second:
        failures.append("the second run did not load slot3.dat")
    failures += save_problems(os.path.join(folder, "save"))
    return report(case, failures, first + second)


def report(case, failures, output):
    for failure in failures:
        print("%s: %s" % (case, failure))
    if failures and output:
        print("%s: output:\n%s" % (case, output[:20000]))
    return not failures


def main():
    tavmere, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    only = sys.argv[3:]
    os.makedirs(work, exist_ok=True)
    cases = [(case, play_close_hook) for case in CLOSE_HOOKS]
    cases += [("stdout", play_closed_pipe), ("stderr", play_closed_pipe), ("savefolder", play_save_folder)]
    results = [play(tavmere, work, case) for case, play in cases if not only or case in only]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
