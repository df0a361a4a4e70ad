#!/usr/bin/env python3
"""scripts/make-pack.py on the folders authors have: each case lays out a folder, packs it, and checks the entries
the archive holds (read back here, by the layouts docs/archives.md gives), the lines that say what was left out or
refused, the exit code, and that no Python traceback reaches the author; and archive names that hold something other
than a regular file, which are refused and left as they were.

    MakePackTest.py <scratch folder>
"""
import os
import shutil
import stat
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_PACK = os.path.join(HERE, "..", "..", "scripts", "make-pack.py")
DEFAULT_KEY = bytes.fromhex("ee88b38af2beb9394784427ec1a8de324c59a665")
# Only a guard: a FIFO or a device read without end would hold the script for good, a loaded machine only for longer.
GUARD = 300


def read_archive(data, key=DEFAULT_KEY):
    """The entries of an archive as {name: bytes}, read by the layout of its kind."""
    kind = data[:3]
    u32 = lambda at: struct.unpack_from("<I", data, at)[0]
    entries = {}
    if kind == b"pf0":
        for i in range(u32(3)):
            record = 7 + 268 * i
            name = data[record:record + 260].split(b"\0", 1)[0]
            offset, size = struct.unpack_from("<II", data, record + 260)
            entries[name] = data[offset:offset + size]
        return entries
    length = u32(3)
    index = data[7:7 + length]
    if kind == b"pf3":
        index = bytes(byte ^ key[i % 20] for i, byte in enumerate(index))
    at = 8
    count = struct.unpack_from("<I", index, 4)[0]
    for _ in range(count):
        name_length = struct.unpack_from("<I", index, at)[0]
        name = index[at + 4:at + 4 + name_length]
        at += 4 + name_length
        if kind == b"pf1":
            offset, size = struct.unpack_from("<II", index, at)
            at += 8
        else:
            header_length = struct.unpack_from("<I", index, at)[0]
            offset, size = struct.unpack_from("<II", index, at + 4 + 8)
            at += 4 + header_length
        entries[name] = data[offset:offset + size]
    if at != length:
        raise ValueError("the index is %d bytes, its entries end at %d" % (length, at))
    return entries


def write(folder, path, data=b"x"):
    path = os.path.join(folder, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as handle:
        handle.write(data)


def plain(folder):
    write(folder, "system.ini", b"CHARSET=utf-8\n")
    write(folder, "scenario/main.iet", b"[stop]\n")


def links_out(folder):
    plain(folder)
    write(os.path.join(folder, ".."), "outside/secret.txt", b"not the game's")
    os.symlink("../../outside/secret.txt", os.path.join(folder, "scenario", "secret.txt"))
    os.symlink(os.path.abspath(os.path.join(folder, "..", "outside")), os.path.join(folder, "elsewhere"))


def links_inside(folder):
    plain(folder)
    os.symlink("main.iet", os.path.join(folder, "scenario", "again.iet"))
    os.symlink("scenario", os.path.join(folder, "chapters"))


def fifo(folder):
    plain(folder)
    os.mkfifo(os.path.join(folder, "scenario", "pipe"))
    os.symlink("scenario/pipe", os.path.join(folder, "to-pipe"))


def devices(folder):
    plain(folder)
    os.symlink("/dev/zero", os.path.join(folder, "zero"))
    os.symlink("/dev/null", os.path.join(folder, "null"))


def broken_links(folder):
    plain(folder)
    os.symlink("nowhere.png", os.path.join(folder, "dangling.png"))
    os.symlink("loop", os.path.join(folder, "loop"))
    os.symlink("ping", os.path.join(folder, "pong"))
    os.symlink("pong", os.path.join(folder, "ping"))


def unencodable_in_sjis(folder):
    plain(folder)
    write(folder, "image/café€.png", b"png")
    write(folder, "image/空.png", b"sky")


def japanese_in_sjis(folder):
    plain(folder)
    write(folder, "image/空.png", b"sky")


def bytes_not_utf8(folder):
    plain(folder)
    with open(os.path.join(os.fsencode(folder), b"image-\xff.png"), "wb") as handle:
        handle.write(b"png")


def long_pf0_name(folder):
    plain(folder)
    write(folder, "a" * 200 + "/" + "b" * 80, b"long")


def archive_inside(folder):
    plain(folder)
    write(folder, "root.pfs", b"an older archive")


def backslash(folder):
    plain(folder)
    write(folder, "image\\sky.png", b"sky")


PLAIN = {b"system.ini": b"CHARSET=utf-8\n", b"scenario\\main.iet": b"[stop]\n"}
LEFT_OUT = "make-pack: left out "

# name, how the folder is laid out, options, where the archive goes (in the scratch folder or in the game folder),
# exit code, entries expected ({} when no archive may be written), lines expected on standard error.
CASES = [
    ("a plain folder in every kind", plain, [], "beside", 0, PLAIN, []),
    ("links leading out of the folder", links_out, [], "beside", 0, PLAIN,
     ["secret.txt: a link to ", "outside the folder", "elsewhere: a link to "]),
    ("links inside the folder", links_inside, [], "beside", 0, {**PLAIN, b"scenario\\again.iet": b"[stop]\n"},
     ["chapters: a link to a folder"]),
    ("a FIFO and a link to it", fifo, [], "beside", 0, PLAIN, ["pipe: a FIFO", "to-pipe: a link to a FIFO"]),
    ("links to devices", devices, [], "beside", 0, PLAIN, ["zero: a link to /dev/zero, outside the folder",
                                                           "null: a link to /dev/null, outside the folder"]),
    ("dangling links and link loops", broken_links, [], "beside", 0, PLAIN,
     ["dangling.png: a link to nothing", "loop: a link that leads round in a loop",
      "ping: a link that leads round in a loop", "pong: a link that leads round in a loop"]),
    ("a name Shift_JIS cannot hold", unencodable_in_sjis, ["--charset", "shift_jis"], "beside", 1, {},
     ["café€.png: the name cannot be written in shift_jis", "nothing was written"]),
    ("a Japanese name in Shift_JIS", japanese_in_sjis, ["--charset", "shift_jis"], "beside", 0,
     {**PLAIN, "image\\空.png".encode("cp932"): b"sky"}, []),
    ("a name on disk that is not UTF-8", bytes_not_utf8, [], "beside", 1, {},
     ["image-\\udcff.png: the name cannot be written in utf-8"]),
    ("a name too long for pf0", long_pf0_name, ["--kind", "pf0"], "beside", 1, {},
     ["pf0 names are at most 259 bytes, this one has 281"]),
    ("the same long name in pf3", long_pf0_name, [], "beside", 0,
     {**PLAIN, b"a" * 200 + b"\\" + b"b" * 80: b"long"}, []),
    ("an archive made again inside the folder", archive_inside, [], "inside", 0, PLAIN,
     ["root.pfs: it is the archive being written"]),
    ("a backslash in a file's name", backslash, [], "beside", 1, {}, ["would read as a folder inside the archive"]),
]


def run_case(scratch, name, layout, options, where, code, expected, lines):
    failures = []
    case = os.path.join(scratch, name.replace(" ", "_"))
    folder = os.path.join(case, "game")
    os.makedirs(folder)
    layout(folder)
    archive = os.path.join(folder if where == "inside" else case, "root.pfs")
    kinds = ["pf0", "pf1", "pf2", "pf3"] if name.endswith("every kind") else [None]
    for kind in kinds:
        command = [sys.executable, MAKE_PACK, folder, archive] + options + (["--kind", kind] if kind else [])
        before = open(archive, "rb").read() if os.path.exists(archive) else None
        try:
            run = subprocess.run(command, capture_output=True, timeout=GUARD)
        except subprocess.TimeoutExpired:
            return ["%s: still running after %d s" % (name, GUARD)]
        err = run.stderr.decode(errors="replace")
        label = "%s%s" % (name, " (%s)" % kind if kind else "")
        if run.returncode != code:
            failures.append("%s: exit code %d, not %d\n%s" % (label, run.returncode, code, err))
        if "Traceback" in err:
            failures.append("%s: a Python traceback\n%s" % (label, err))
        for line in lines:
            if line not in err:
                failures.append("%s: standard error lacks %r\n%s" % (label, line, err))
        left_out = [line for line in err.splitlines() if line.startswith(LEFT_OUT)]
        if len(left_out) != len([line for line in lines if ": a " in line or "it is the archive" in line]):
            failures.append("%s: other things said to be left out\n%s" % (label, err))
        if code != 0:
            after = open(archive, "rb").read() if os.path.exists(archive) else None
            if after != before:
                failures.append("%s: an archive was written after a refusal" % label)
            if any(entry.startswith(".make-pack-") for entry in os.listdir(os.path.dirname(archive))):
                failures.append("%s: a half-written archive was left behind" % label)
            continue
        if run.returncode != 0 or not os.path.exists(archive):
            continue
        entries = read_archive(open(archive, "rb").read())
        if entries != expected:
            failures.append("%s: the archive holds %r, not %r" % (label, sorted(entries), sorted(expected)))
    return failures


def what_is(path):
    """What a name holds, told without following a link: kind, and the link's text or the file's bytes."""
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        return ("nothing", None)
    if stat.S_ISLNK(info.st_mode):
        return ("link", os.readlink(path))
    if stat.S_ISREG(info.st_mode):
        return ("file", open(path, "rb").read())
    return (stat.S_IFMT(info.st_mode), None)


# Names given as the archive that hold something other than a regular file: the script refuses each by name and
# leaves it as it was (a link keeps pointing where it did, its target untouched; a FIFO stays a FIFO, unopened).
# name, how the archive's name is laid out (given the case folder and the name), the line expected.
ARCHIVE_NAMES = [
    ("a FIFO", lambda case, name: os.mkfifo(name), "root.pfs is a FIFO, not a regular file"),
    ("a folder", lambda case, name: os.mkdir(name), "root.pfs is a folder, not a regular file"),
    ("a link to a device", lambda case, name: os.symlink("/dev/null", name), "root.pfs is a link"),
    ("a link to a regular file", lambda case, name: (write(case, "old.pfs", b"kept"), os.symlink("old.pfs", name)),
     "root.pfs is a link"),
    ("a dangling link", lambda case, name: os.symlink("nowhere.pfs", name), "root.pfs is a link"),
]


def run_archive_name_case(scratch, name, layout, line):
    case = os.path.join(scratch, "archive_" + name.replace(" ", "_"))
    folder = os.path.join(case, "game")
    os.makedirs(folder)
    plain(folder)
    archive = os.path.join(case, "root.pfs")
    layout(case, archive)
    before = what_is(archive)
    target = what_is(os.path.join(case, "old.pfs"))
    null = os.lstat("/dev/null").st_mode
    try:
        run = subprocess.run([sys.executable, MAKE_PACK, folder, archive], capture_output=True, timeout=GUARD)
    except subprocess.TimeoutExpired:
        return ["archive name %s: still running after %d s" % (name, GUARD)]
    err = run.stderr.decode(errors="replace")
    failures = []
    if run.returncode != 1:
        failures.append("archive name %s: exit code %d, not 1\n%s" % (name, run.returncode, err))
    if line not in err or "Traceback" in err:
        failures.append("archive name %s: standard error lacks %r\n%s" % (name, line, err))
    if what_is(archive) != before or what_is(os.path.join(case, "old.pfs")) != target:
        failures.append("archive name %s: it was replaced: %r, not %r" % (name, what_is(archive), before))
    if os.lstat("/dev/null").st_mode != null:
        failures.append("archive name %s: /dev/null is no longer the device" % name)
    if any(entry.startswith(".make-pack-") for entry in os.listdir(case)):
        failures.append("archive name %s: a half-written archive was left behind" % name)
    return failures


def main():
    scratch = sys.argv[1]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    failures = []
    for case in CASES:
        failures += run_case(scratch, *case)
    for case in ARCHIVE_NAMES:
        failures += run_archive_name_case(scratch, *case)
    for failure in failures:
        print("FAILED: " + failure)
    print("make-pack: %s" % ("failures above" if failures else "every folder packed or refused as it should be"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
