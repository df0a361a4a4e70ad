#!/usr/bin/env python3
"""Plays the games of this folder, which meet the bounds of the variables and of the save files, under the real
executable, and checks from outside the engine that nothing was lost.

loadroom: a save of 40 MiB of game variables loaded beside 8.1 MiB of "s." variables; every store after the load
succeeds and nothing is refused.
marks: a "saveg.dat" as an older engine wrote it (its read marks as single indices, four bytes each), with "g."
variables near their 12 MiB and 1.1 million marks; the game adds a "g." variable and closes, and the file written
then holds every "g." variable and every mark (read here from its bytes, runs decoded independently of the
engine); a second run finds the variables.

    RunBounds.py <tavmere executable> <scratch folder> [game ...]
"""
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import QuitBound  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# Seconds a run may take, as a guard only: a loaded machine makes them longer, never endless.
DEADLINE = 300.0
FORBIDDEN = ["bad_alloc", "terminate called", "refused:", "not written", "left out"]

# The older "saveg.dat" of the marks game: 2,200 scenario files of 1,000 blocks, every other one read, and eleven
# "g." variables of 1,100,000 bytes. As single indices the marks take 4.4 MB, the variables 12.1 MB: the file fits
# in the 16 MiB a load reads, but not with the 384 KiB the game adds.
MARK_FILES = 2200
MARK_BLOCKS = 1000
GLOBAL_VALUES = 11
GLOBAL_VALUE_BYTES = 1100000
ADDED_BYTES = 3 << 17
FILE_LIMIT = 16 << 20


def old_global_file():
    """The bytes of "saveg.dat" in the older layout: field 1 the marks as (name, [index ...]), field 2 the values."""
    def text(value):
        return struct.pack("<I", len(value)) + value

    marks = [struct.pack("<I", MARK_FILES)]
    for f in sorted("route/part%d.iet" % f for f in range(MARK_FILES)):
        indices = range(0, MARK_BLOCKS, 2)
        marks.append(text(f.encode()) + struct.pack("<I", len(indices)) + struct.pack("<%dI" % len(indices), *indices))
    marks = b"".join(marks)
    values = [struct.pack("<I", GLOBAL_VALUES)]
    for i in range(GLOBAL_VALUES):
        values.append(text(b"g.v%d" % i) + text(b"g" * GLOBAL_VALUE_BYTES))
    values = b"".join(values)
    index_size = 4 + 2 * 8
    body = struct.pack("<IIIII", 2, 1, index_size, 2, index_size + len(marks)) + marks + values
    return b"BOW" + b"G" + struct.pack("<I", 1000) + body


def read_number(data, at):
    value, shift = 0, 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def global_file_contents(data):
    """The marks (name -> set of indices) and the "g." values of a "saveg.dat" of either layout."""
    body = data[8:]
    (count,) = struct.unpack_from("<I", body, 0)
    index = {}
    for i in range(count):
        field, position = struct.unpack_from("<II", body, 4 + 8 * i)
        index[field] = position

    def text(at):
        (length,) = struct.unpack_from("<I", body, at)
        return body[at + 4:at + 4 + length], at + 4 + length

    marks = {}
    if 3 in index:
        at = index[3]
        (files,) = struct.unpack_from("<I", body, at)
        at += 4
        for _ in range(files):
            name, at = text(at)
            runs, at = text(at)
            indices, position, last = set(), 0, None
            while position < len(runs):
                start, position = read_number(runs, position)
                length, position = read_number(runs, position)
                first = ((start >> 1) ^ -(start & 1)) if last is None else last + 2 + start
                last = first + length
                indices.update(range(first, last + 1))
            marks.setdefault(name.decode(), indices)
    elif 1 in index:
        at = index[1]
        (files,) = struct.unpack_from("<I", body, at)
        at += 4
        for _ in range(files):
            name, at = text(at)
            (length,) = struct.unpack_from("<I", body, at)
            marks.setdefault(name.decode(), set(struct.unpack_from("<%dI" % length, body, at + 4)))
            at += 4 + 4 * length
    values = {}
    if 2 in index:
        at = index[2]
        (count,) = struct.unpack_from("<I", body, at)
        at += 4
        for _ in range(count):
            name, at = text(at)
            value, at = text(at)
            values.setdefault(name.decode(), value)
    return marks, values


def run(tavmere, work, folder, failures, name):
    """Plays the game in folder to its end; the lines it wrote."""
    process, lines, reader = QuitBound.start_game(tavmere, folder, work)
    if QuitBound.wait_for_usage(process, DEADLINE) is None:
        process.kill()
        failures.append("%s: still running after %g s" % (name, DEADLINE))
    reader.join(10)
    text = [line.decode("utf-8", "replace").rstrip() for line in lines]
    if process.returncode != 0:
        failures.append("%s: exit code %s" % (name, process.returncode))
    for line in text:
        if any(word in line for word in FORBIDDEN):
            failures.append("%s: %s" % (name, line[:300]))
    return text


def expect(lines, wanted, failures, name):
    for want in wanted:
        if not any(want in line for line in lines):
            failures.append("%s: no line with %r" % (name, want))


def play_loadroom(tavmere, work, folder, failures):
    lines = run(tavmere, work, folder, failures, "loadroom")
    expect(lines, ["s.b 131072", "stored after the load", "v4 8388608", "s.a 8388608", "layer []"], failures,
           "loadroom")
    if any("not loaded" in line or "lost after the load" in line for line in lines):
        failures.append("loadroom: " + " | ".join(lines[-5:]))


def play_marks(tavmere, work, folder, failures):
    old = old_global_file()
    assert len(old) <= FILE_LIMIT and len(old) + ADDED_BYTES > FILE_LIMIT
    with open(os.path.join(folder, "saveg.dat"), "wb") as target:
        target.write(old)
    old_marks, _ = global_file_contents(old)
    lines = run(tavmere, work, folder, failures, "marks, first run")
    expect(lines, ["set g.z %d" % ADDED_BYTES], failures, "marks, first run")
    with open(os.path.join(folder, "saveg.dat"), "rb") as source:
        written = source.read()
    if len(written) > FILE_LIMIT:
        failures.append("marks: saveg.dat of %d bytes, past what a load reads" % len(written))
    marks, values = global_file_contents(written)
    if len(values.get("g.z", b"")) != ADDED_BYTES or any(
            len(values.get("g.v%d" % i, b"")) != GLOBAL_VALUE_BYTES for i in range(GLOBAL_VALUES)):
        failures.append("marks: the written saveg.dat lacks \"g.\" variables: %s" % sorted(values))
    for name, indices in old_marks.items():
        if not indices <= marks.get(name, set()):
            failures.append("marks: the marks of %s were not all written" % name)
            break
    lines = run(tavmere, work, folder, failures, "marks, second run")
    expect(lines, ["g.z %d" % ADDED_BYTES, "g.v10 %d" % GLOBAL_VALUE_BYTES], failures, "marks, second run")


GAMES = {"loadroom": play_loadroom, "marks": play_marks}


def main():
    tavmere, work = sys.argv[1], sys.argv[2]
    chosen = sys.argv[3:] or sorted(GAMES)
    os.makedirs(work, exist_ok=True)
    failures = []
    for game in chosen:
        folder = os.path.join(work, game)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(os.path.join(HERE, game), folder)
        GAMES[game](tavmere, work, folder, failures)
        print("%s: played" % game)
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
