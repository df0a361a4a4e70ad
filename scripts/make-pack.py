#!/usr/bin/env python3
"""Packs a game folder into a pack archive that Tavmere reads ("pf0" to "pf3"), as docs/archives.md describes.

    python3 scripts/make-pack.py <folder> <archive> [--kind pf3] [--charset utf-8|shift_jis] [--key <40 hex digits>]

Every file below <folder> becomes an entry named by its path from <folder>, with "\\" between folders and in the
game's character set (the folder's own name is not part of the names). Letter case is kept as on disk: a scenario
must name each entry in exactly that case. Name the archive "root.pfs" and put it in the game folder (or name it
after the executable with ".pfs"); "root.pfs.000" to "root.pfs.999" are patch archives made the same way.
"""
import argparse
import hashlib
import os
import struct
import sys

# The key "pf3" indexes are scrambled with unless TAVMERE_PACK_KEY gives another.
DEFAULT_KEY = hashlib.sha1(b"Tavmere pack index key").digest()


def entry_name(folder, path, charset):
    relative = os.path.relpath(path, folder).replace(os.sep, "\\")
    return relative.encode("cp932" if charset == "shift_jis" else "utf-8")


def collect(folder, charset):
    entries = []
    for root, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            with open(path, "rb") as handle:
                entries.append((entry_name(folder, path, charset), handle.read()))
    return entries


def build(entries, kind, key):
    u32 = lambda value: struct.pack("<I", value)
    if kind == "pf0":
        # 268-byte records: the name in 260 bytes (zero-padded), the data's offset from the archive's start, its size.
        position = 7 + 268 * len(entries)
        index = u32(len(entries))
        for name, data in entries:
            if len(name) >= 260:
                sys.exit("pf0 names are at most 259 bytes: " + name.decode(errors="replace"))
            index += name.ljust(260, b"\0") + u32(position) + u32(len(data))
            position += len(data)
        return b"pf0" + index + b"".join(data for _, data in entries)

    def block(data_start):
        # A field count of 0, the entry count, then each name with its offset (from the start of the file) and size;
        # pf2 and pf3 wrap offset and size in a small header that also names an archive (ignored when read).
        out = u32(0) + u32(len(entries))
        position = data_start
        for name, data in entries:
            out += u32(len(name)) + name
            if kind == "pf1":
                out += u32(position) + u32(len(data))
            else:
                header = u32(0) + u32(0) + u32(position) + u32(len(data))
                out += u32(len(header)) + header
            position += len(data)
        return out

    index = block(7 + len(block(0)))
    if kind == "pf3":
        index = bytes(byte ^ key[i % 20] for i, byte in enumerate(index))
    return kind.encode() + u32(len(index)) + index + b"".join(data for _, data in entries)


def main():
    parser = argparse.ArgumentParser(description="Packs a game folder into a Tavmere pack archive.")
    parser.add_argument("folder")
    parser.add_argument("archive")
    parser.add_argument("--kind", choices=["pf0", "pf1", "pf2", "pf3"], default="pf3")
    parser.add_argument("--charset", choices=["utf-8", "shift_jis"], default="utf-8",
                        help="the game's CHARSET, which entry names are written in")
    parser.add_argument("--key", help="40 hex digits: scramble a pf3 index with this key instead of the built-in one")
    arguments = parser.parse_args()
    key = bytes.fromhex(arguments.key) if arguments.key else DEFAULT_KEY
    if len(key) != 20:
        sys.exit("--key must be 40 hex digits")
    archive = build(collect(arguments.folder, arguments.charset), arguments.kind, key)
    if len(archive) > 0xFFFFFFFF:
        sys.exit("an archive holds at most 4 GiB")
    with open(arguments.archive, "wb") as handle:
        handle.write(archive)


if __name__ == "__main__":
    main()
