#!/usr/bin/env python3
"""Packs the game of this folder with scripts/make-pack.py, as docs/archives.md tells an author to, and plays it
headless from its archive alone: every kind the script writes ("pf0" to "pf3"), patch archives 000 and 002 (the
later wins), a loose file beside the archive (it wins), and a "pf3" archive made with a key of its own, read with
TAVMERE_PACK_KEY and refused without it.

    RunPacked.py <tavmere executable> <scratch folder>
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_PACK = os.path.join(HERE, "..", "..", "..", "scripts", "make-pack.py")
OWN_KEY = "00112233445566778899aabbccddeeff00112233"

# What the game prints from its archive, in this order.
PLAYED = [
    "debugprint booted from the archive",
    "Lua: a Lua file included from the archive",
    "Lua: a name in the game's character set",
    None,  # the note: which copy depends on the case
    "debugprint a chapter in a folder of the archive",
]


def pack(folder, archive, kind, key=None):
    command = [sys.executable, MAKE_PACK, folder, archive, "--kind", kind]
    if key:
        command += ["--key", key]
    subprocess.run(command, check=True)


def play(tavmere, game, environment=None):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.pop("TAVMERE_PACK_KEY", None)
    env.update(environment or {})
    run = subprocess.run([tavmere, game], capture_output=True, text=True, timeout=120, env=env)
    return run.returncode, run.stdout, run.stderr


def check_played(name, result, note):
    code, out, err = result
    failures = []
    if code != 0:
        failures.append("exit code %d" % code)
    at = 0
    for line in PLAYED:
        line = line or "Lua: " + note
        found = out.find(line, at)
        if found < 0:
            failures.append("missing or out of order: " + line)
        else:
            at = found + len(line)
    if failures:
        return ["%s: %s\nstandard output:\n%s\nstandard error:\n%s" % (name, "; ".join(failures), out, err)]
    return []


def main():
    tavmere, scratch = sys.argv[1:3]
    shutil.rmtree(scratch, ignore_errors=True)
    failures = []

    def fresh_game(name):
        folder = os.path.join(scratch, name)
        os.makedirs(folder)
        return folder

    for kind in ["pf0", "pf1", "pf2", "pf3"]:
        game = fresh_game(kind)
        archive = os.path.join(game, "root.pfs")
        pack(os.path.join(HERE, "game"), archive, kind)
        pack(os.path.join(HERE, "patch0"), archive + ".000", kind)
        pack(os.path.join(HERE, "patch2"), archive + ".002", kind)
        failures += check_played(kind + " with patches 000 and 002", play(tavmere, game), "the note of patch 2")

    game = fresh_game("loose")
    pack(os.path.join(HERE, "game"), os.path.join(game, "root.pfs"), "pf3")
    os.makedirs(os.path.join(game, "text"))
    with open(os.path.join(game, "text", "note.txt"), "w") as handle:
        handle.write("the loose note")
    failures += check_played("a loose file beside the archive", play(tavmere, game), "the loose note")

    game = fresh_game("own_key")
    pack(os.path.join(HERE, "game"), os.path.join(game, "root.pfs"), "pf3", OWN_KEY)
    failures += check_played("a key of its own", play(tavmere, game, {"TAVMERE_PACK_KEY": OWN_KEY}),
                             "the note of the archive")
    code, out, err = play(tavmere, game)
    if code != 1 or "booted from the archive" in out or "起動エラー" not in err:
        failures.append("a key of its own without TAVMERE_PACK_KEY should fail to start (exit code %d)\n%s" %
                        (code, err))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
