#!/usr/bin/env python3
"""Plays each game of this folder whose frame never ends, sends SIGTERM once it is stuck, and checks that the
engine quits with exit code 0, says where the game was stuck and writes the autosave of a normal close. Each game is
asked to quit once it is inside the work its case is about (a line the game writes there, or what the engine is
seen doing: a connection to the silent server, a copy under way, a save's list read), never after a fixed delay:
a loaded machine only makes the wait longer. The quit must take little of the processor's time (a second at most,
counted over all the engine's threads, which a loaded machine does not change), and end the process well within a
generous deadline; every run prints both. The games that would flood the terminal (a warning for each of
thousands of names, a note for each of a million lines, an error at one place run without end) must stay within a
bound on what they write. One game is asked to quit while its boot scenario loads: it must end as any other,
without a word that its boot failed. The games stuck inside a C function of Lua's, where nothing of the engine's
runs, are ended by the watchdog once the quit has waited its grace: their bound on the processor adds the grace, and
they write no autosave.

    RunRunaway.py <tavmere executable> <scratch folder> [game ...]
"""
import os
import select
import shutil
import signal
import socket
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import QuitBound  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# The game, and what its log must name: where it was stuck.
GAMES = {
    "label": "main.iet(10): the game ran",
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
    "deepload": "stopped there to quit",
    "luaslow": 'main.iet(8): [calllua function="spin"] has run 200 ms without returning; closing the window stops it',
    "bigvar": "[var name=\"big\"] refused: the value of data= is 150000000 bytes",
    "savehook": "[var name=\"kept\"] refused: the value of data= is 50000000 bytes",
    "luacfind": 'main.iet(8): [calllua function="spin"] did not return within 2 s of the quit',
    "luacrep": 'main.iet(10): [calllua function="spin"] did not return within 2 s of the quit',
    "luacfilter": "the tag filter on main.iet(12) [wait] did not return within 2 s of the quit",
    "bigscans": "(JPEG: 17 scans or more of 8000 x 8000 pixels: more decoding than the 1073741824 scan-pixels",
}
# What the log of a game must say exactly once: a long call is told once, however long it runs on.
ONCE = {"luaslow": ["has run", "stopped: the player quit"], "luacfind": ["has run", "did not return"],
        "luacrep": ["has run", "did not return"], "luacfilter": ["has run", "did not return"]}
# Settings of a game's environment: the Lua call is told after 200 ms, soon enough for a test.
ENVIRONMENTS = {"luaslow": {"TAVMERE_LUA_SLOW_MS": "200"}, "luacfind": {"TAVMERE_LUA_SLOW_MS": "200"},
                "luacrep": {"TAVMERE_LUA_SLOW_MS": "200"}, "luacfilter": {"TAVMERE_LUA_SLOW_MS": "200"}}
# What marks a game as inside its work, when it is a line of the engine's: the watchdog has told the call stuck
# inside a C function.
INSIDE_LINES = {"luacfind": "inside a C function where a quit cannot stop it",
                "luacrep": "inside a C function where a quit cannot stop it",
                "luacfilter": "inside a C function where a quit cannot stop it"}
# The games stuck inside a C function: the watchdog ends them once the quit has waited its grace (2 s, which the
# stuck call spends on the processor), with exit code 0 and without the save of a normal close.
ENDED_BY_WATCHDOG = {"luacfind", "luacrep", "luacfilter"}
WATCHDOG_GRACE = 2.0
# What the log of a game must never say.
FORBIDDEN = {"bootquit": ["could not be read", "起動スクリプト"]}
# The games asked to quit while they start, as soon as their quit signal is handled (they write no marker).
STARTING = {"bootquit"}
# Seconds a game may take to get inside its work, as a guard.
READY_DEADLINE = 120.0
# Bytes the game may write on standard output and error together (its debug log goes to standard output too).
OUTPUT_BOUNDS = {"macroflood": 64 << 10, "unclosed": 64 << 10, "errorloop": 64 << 10, "unknownflood": 64 << 10,
                 "bigvar": 64 << 10}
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
    elif game == "bigscans":
        with open(os.path.join(folder, "scans.jpg"), "wb") as picture:
            picture.write(repeated_scan_jpeg(8000, 1000))
    elif game == "deepload":
        deep = "dddd/" * DEEP_FOLDERS
        os.makedirs(os.path.join(folder, deep))
        with open(os.path.join(folder, deep, "pic.png"), "wb") as picture:
            picture.write(tiny_png())
        fill_in(folder, "@DEEP@", deep)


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


def reads_file(pid, path, below):
    """Whether the process has the file open and has read some of it, but less than below bytes."""
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                if os.readlink("/proc/%d/fd/%s" % (pid, fd)) != path:
                    continue
                with open("/proc/%d/fdinfo/%s" % (pid, fd)) as info:
                    position = int(info.readline().split()[1])
            except (OSError, ValueError, IndexError):
                continue
            if 0 < position < below:
                return True
    except OSError:
        pass
    return False


def waits_to_connect(server):
    """Whether a connection waits to be accepted by the silent server (which never accepts it)."""
    return bool(select.select([server], [], [], 0)[0])


def is_inside(game, process, folder, lines, server):
    """Whether the game is inside the work its case is about, so that the quit comes there."""
    if game in STARTING:
        return handles_sigterm(process.pid)
    if game == "unison":
        # Connected to the server and waiting for its answer.
        return waits_to_connect(server)
    if game == "bigcopy":
        # Copying, with more than half of the large file still to go.
        return reads_file(process.pid, os.path.join(folder, "big.bin"), BIG_FILE_SIZE // 2)
    if game in ("bigsave", "unknownflood", "luaslow", "bigscans"):
        # The save's list has been read once (each load starts the game again, which loads it again); the file's
        # errors have reached their limit and are counted from now on; the long Lua call has been told.
        return any(GAMES[game].encode() in line for line in lines)
    if game in INSIDE_LINES:
        return any(INSIDE_LINES[game].encode() in line for line in lines)
    # The games write the marker once they are inside their work.
    return any(b"spinning" in line for line in lines)


def tiny_png():
    """A grey 8 x 8 PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + b"\x80" * 8 for _ in range(8))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def repeated_scan_jpeg(side, repeats):
    """A grey progressive JPEG of side x side pixels, all of one grey, whose last scan (an AC refinement) is repeated
    repeats times more: 8000 x 8000 with 1,000 repeats is 242 KB. Written by hand: every coefficient is zero, so the
    DC scan takes one bit a block and each AC scan a few end-of-band runs of up to 32767 blocks; the decoder still
    passes over every block in every scan."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body

    class Bits:
        def __init__(self):
            self.out = bytearray()
            self.value = 0
            self.count = 0

        def put(self, value, length):
            for i in range(length - 1, -1, -1):
                self.value = (self.value << 1) | ((value >> i) & 1)
                self.count += 1
                if self.count == 8:
                    self.out.append(self.value)
                    if self.value == 0xFF:
                        self.out.append(0)  # stuffed
                    self.value = 0
                    self.count = 0

        def flush(self):
            while self.count:
                self.put(1, 1)
            return bytes(self.out)

    blocks = ((side + 7) // 8) ** 2
    # Huffman tables: the counts of codes of each length 1..16, then the symbols. DC: category 0 as the one-bit code
    # 0. AC: the end-of-band runs EOB0..EOB14 (2^r blocks plus r extra bits) as the 4-bit codes 0..14.
    dc = bytes([1] + [0] * 15) + b"\x00"
    ac = bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15))

    def dc_scan():
        bits = Bits()
        for _ in range(blocks):
            bits.put(0, 1)
        return bits.flush()

    def ac_scan():
        bits = Bits()
        left = blocks
        while left:
            run = min(left, 32767)
            r = run.bit_length() - 1
            bits.put(r, 4)
            bits.put(run - (1 << r), r)
            left -= run
        return bits.flush()

    def sos(first, last, high, low):
        return segment(0xDA, bytes([1, 1, 0x00, first, last, (high << 4) | low]))

    out = b"\xff\xd8" + segment(0xDB, b"\x00" + bytes([1] * 64))
    out += segment(0xC2, struct.pack(">BHHB", 8, side, side, 1) + bytes([1, 0x11, 0]))
    out += segment(0xC4, b"\x00" + dc) + segment(0xC4, b"\x10" + ac)
    out += sos(0, 0, 0, 0) + dc_scan() + sos(1, 63, 0, 1) + ac_scan()
    return out + (sos(1, 63, 1, 0) + ac_scan()) * (1 + repeats) + b"\xff\xd9"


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
    process, lines, reader = QuitBound.start_game(tavmere, folder, work, ENVIRONMENTS.get(game, {}))
    failures = []
    try:
        started = time.monotonic()
        inside = QuitBound.wait_until(
            lambda: process.poll() is not None or is_inside(game, process, folder, lines, server), READY_DEADLINE)
        QuitBound.quit_once_inside(process, game, failures, inside,
                                   "not inside its work after %g s" % READY_DEADLINE,
                                   " (%.1f s to get inside)" % (time.monotonic() - started),
                                   QuitBound.QUIT_CPU_BOUND + (WATCHDOG_GRACE if game in ENDED_BY_WATCHDOG else 0))
    finally:
        QuitBound.finish(process, [reader], failures)
    output = b"".join(lines).decode("utf-8", "replace")
    if expected not in output:
        failures.append("the log does not say \"%s\"" % expected)
    for once in ONCE.get(game, []):
        if output.count(once) != 1:
            failures.append("the log says \"%s\" %d times, not once" % (once, output.count(once)))
    for forbidden in FORBIDDEN.get(game, []):
        if forbidden in output:
            failures.append("the log says \"%s\"" % forbidden)
    written = sum(len(line) for line in lines)
    print("%s: wrote %d bytes" % (game, written))
    if written > OUTPUT_BOUNDS.get(game, written):
        failures.append("wrote %d bytes, more than %d" % (written, OUTPUT_BOUNDS[game]))
    if game not in STARTING | ENDED_BY_WATCHDOG and not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    for large in ("big.bin", "copy.bin", "unclosed.iet", "flood.iet", "boot.iet", "big.dat", "hook.dat", "scans.jpg"):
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
