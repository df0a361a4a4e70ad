#!/usr/bin/env python3
"""Packs a game folder into a pack archive that Tavmere reads ("pf0" to "pf3"), as docs/archives.md describes.

    python3 scripts/make-pack.py <folder> <archive> [--kind pf3] [--charset utf-8|shift_jis] [--key <40 hex digits>]

Every regular file below <folder> becomes an entry named by its path from <folder>, with "\\" between folders and
in the game's character set (the folder's own name is not part of the names). Letter case is kept as on disk: a
scenario must name each entry in exactly that case. A link to a regular file inside <folder> is packed under the
link's name; anything else (a link that leads out of the folder, to a folder, to nothing or round in a loop, a
FIFO, a device, a socket) is left out with a line on standard error saying why. A name the game's character set
cannot hold stops the script before anything is written, naming the file. The archive's name must be free or hold a
regular file: a link, FIFO, device or folder there is refused by name and left as it is.
Name the archive "root.pfs" and put it in the game folder (or name it after the executable with ".pfs");
"root.pfs.000" to "root.pfs.999" are patch archives made the same way.
"""
import argparse
import errno
import hashlib
import os
import shutil
import stat
import struct
import sys
import tempfile

# The key "pf3" indexes are scrambled with unless TAVMERE_PACK_KEY gives another.
DEFAULT_KEY = hashlib.sha1(b"Tavmere pack index key").digest()
# pf0 names live in fixed 260-byte fields, the last byte of which ends the name.
PF0_NAME_BYTES = 259
# Offsets and sizes are 32-bit.
ARCHIVE_LIMIT = 0xFFFFFFFF
COPY_CHUNK = 1 << 20


class PackError(Exception):
    """A reason to stop without writing the archive; its text is told as it is."""


def shown(path):
    """A path as a person can read it on a terminal, whatever bytes its name holds."""
    return os.fsdecode(path).encode("utf-8", "backslashreplace").decode("utf-8")


def skip(path, why):
    print("make-pack: left out %s: %s" % (shown(path), why), file=sys.stderr)


def kind_of(mode):
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    if stat.S_ISDIR(mode):
        return "a folder"
    return "not a regular file"


def inside(path, folder):
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


class Collector:
    """Walks the folder in a stable order and keeps (path, name, size) for each regular file to pack."""

    def __init__(self, folder, charset, skipped_files):
        self.folder = folder
        self.real_folder = os.path.realpath(folder)
        self.encoding = "cp932" if charset == "shift_jis" else "utf-8"
        self.charset = charset
        self.skipped_files = skipped_files
        self.entries = []
        self.unnamed = []

    def walk(self, directory):
        try:
            with os.scandir(directory) as listing:
                found = sorted(listing, key=lambda entry: entry.name)
        except OSError as error:
            raise PackError("cannot read the folder %s: %s" % (shown(directory), error.strerror))
        for entry in found:
            path = entry.path
            try:
                info = os.lstat(path)
            except OSError as error:
                skip(path, error.strerror)
                continue
            mode = info.st_mode
            if (info.st_dev, info.st_ino) in self.skipped_files:
                skip(path, "it is the archive being written")
                continue
            if stat.S_ISDIR(mode):
                self.walk(path)
            elif stat.S_ISLNK(mode):
                self.link(path)
            elif stat.S_ISREG(mode):
                self.add(path, path)
            else:
                skip(path, kind_of(mode))

    def link(self, path):
        try:
            target = os.path.realpath(path, strict=True)
        except OSError as error:
            if error.errno == errno.ELOOP:
                skip(path, "a link that leads round in a loop")
            elif error.errno == errno.ENOENT:
                skip(path, "a link to nothing")
            else:
                skip(path, "a link that cannot be followed (%s)" % error.strerror)
            return
        if not inside(target, self.real_folder):
            skip(path, "a link to %s, outside the folder" % shown(target))
            return
        try:
            info = os.stat(target)
        except OSError as error:
            skip(path, "a link that cannot be followed (%s)" % error.strerror)
            return
        if (info.st_dev, info.st_ino) in self.skipped_files:
            skip(path, "a link to the archive being written")
            return
        mode = info.st_mode
        if stat.S_ISDIR(mode):
            skip(path, "a link to a folder (links to folders are not followed)")
        elif stat.S_ISREG(mode):
            self.add(path, target)
        else:
            skip(path, "a link to " + kind_of(mode))

    def add(self, path, source):
        relative = os.path.relpath(path, self.folder)
        if "\\" in relative:
            raise PackError("%s: a name with \"\\\" would read as a folder inside the archive" % shown(path))
        try:
            name = relative.replace(os.sep, "\\").encode(self.encoding)
        except UnicodeEncodeError:
            self.unnamed.append(path)
            return
        self.entries.append((name, source, os.stat(source).st_size))


def collect(folder, charset, skipped_files=frozenset()):
    """The entries to pack, as (name in the game's character set, file to read, size); skipped_files holds the
    (device, inode) of files never to pack. Raises PackError when the folder cannot be read or a name cannot be
    written."""
    if not os.path.isdir(folder):
        raise PackError("%s is not a folder" % shown(folder))
    collector = Collector(folder, charset, skipped_files)
    collector.walk(collector.folder)
    if collector.unnamed:
        raise PackError("".join("%s: the name cannot be written in %s\n" % (shown(path), charset)
                                for path in collector.unnamed) +
                        "nothing was written: rename these files")
    return collector.entries


def index_bytes(entries, kind, key):
    """The archive's header and index, built in one pass and joined once."""
    u32 = struct.Struct("<I").pack
    if kind == "pf0":
        # 268-byte records: the name in 260 bytes (zero-padded), the data's offset from the archive's start, its size.
        position = 7 + 268 * len(entries)
        parts = [b"pf0", u32(len(entries))]
        for name, source, size in entries:
            if len(name) > PF0_NAME_BYTES:
                raise PackError("%s: pf0 names are at most %d bytes, this one has %d (use --kind pf1, pf2 or pf3)" %
                                (shown(source), PF0_NAME_BYTES, len(name)))
            parts += [name.ljust(260, b"\0"), u32(position), u32(size)]
            position += size
        check_size(position)
        return b"".join(parts)

    def block(data_start):
        # A field count of 0, the entry count, then each name with its offset (from the start of the file) and size;
        # pf2 and pf3 wrap offset and size in a small header that also names an archive (ignored when read).
        parts = [u32(0), u32(len(entries))]
        position = data_start
        for name, _, size in entries:
            parts += [u32(len(name)), name]
            if kind == "pf1":
                parts += [u32(position), u32(size)]
            else:
                parts += [u32(16), u32(0), u32(0), u32(position), u32(size)]
            position += size
        return b"".join(parts), position

    length = len(block(0)[0])
    index, end = block(7 + length)
    check_size(end)
    if kind == "pf3":
        index = scramble(index, key)
    return kind.encode() + u32(len(index)) + index


def scramble(data, key):
    """data XOR the key repeated, as whole numbers rather than byte by byte."""
    if not data:
        return data
    repeated = (key * (len(data) // len(key) + 1))[:len(data)]
    return (int.from_bytes(data, "little") ^ int.from_bytes(repeated, "little")).to_bytes(len(data), "little")


def check_size(end):
    if end > ARCHIVE_LIMIT:
        raise PackError("an archive holds at most 4 GiB; these files need %d bytes" % end)


def copy_entry(source, size, out):
    """Copies exactly size bytes of the regular file source into out. The file is opened without following a last
    link and without waiting on a FIFO, in case it was swapped since the folder was walked."""
    try:
        fd = os.open(source, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError as error:
        raise PackError("cannot read %s: %s" % (shown(source), error.strerror))
    with os.fdopen(fd, "rb") as handle:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode) or info.st_size != size:
            raise PackError("%s changed while it was being packed; nothing was written" % shown(source))
        left = size
        while left > 0:
            chunk = handle.read(min(left, COPY_CHUNK))
            if not chunk:
                raise PackError("%s changed while it was being packed; nothing was written" % shown(source))
            out.write(chunk)
            left -= len(chunk)


def check_archive_name(archive):
    """The archive is made by renaming a new file over its name, which would turn a FIFO, a device, a folder or a
    link found there into a regular file (the link's target untouched, the device node gone): only a name that is
    free or holds a regular file is written. lstat, so that a link is seen as the link it is."""
    try:
        info = os.lstat(archive)
    except FileNotFoundError:
        return
    except OSError as error:
        raise PackError("cannot look at the archive %s: %s" % (shown(archive), error.strerror))
    if stat.S_ISLNK(info.st_mode):
        raise PackError("the archive %s is a link; nothing was written: name the file itself" % shown(archive))
    if not stat.S_ISREG(info.st_mode):
        raise PackError("the archive %s is %s, not a regular file; nothing was written" %
                        (shown(archive), kind_of(info.st_mode)))


def write_archive(archive, entries, kind, key):
    """Writes the archive through a temporary file beside it, renamed into place once whole: a failure leaves no
    half-written archive behind."""
    header = index_bytes(entries, kind, key)
    directory = os.path.dirname(os.path.abspath(archive))
    fd, temporary = tempfile.mkstemp(prefix=".make-pack-", dir=directory)
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(header)
            for _, source, size in entries:
                copy_entry(source, size, out)
        os.chmod(temporary, 0o644)
        # Again, right before the rename: something may have been put under the name while the folder was packed.
        check_archive_name(archive)
        os.replace(temporary, archive)
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    parser = argparse.ArgumentParser(description="Packs a game folder into a Tavmere pack archive.")
    parser.add_argument("folder")
    parser.add_argument("archive")
    parser.add_argument("--kind", choices=["pf0", "pf1", "pf2", "pf3"], default="pf3")
    parser.add_argument("--charset", choices=["utf-8", "shift_jis"], default="utf-8",
                        help="the game's CHARSET, which entry names are written in")
    parser.add_argument("--key", help="40 hex digits: scramble a pf3 index with this key instead of the built-in one")
    arguments = parser.parse_args()
    try:
        key = bytes.fromhex(arguments.key) if arguments.key else DEFAULT_KEY
    except ValueError:
        key = b""
    if len(key) != 20:
        sys.exit("make-pack: --key must be 40 hex digits")
    try:
        # An archive written again inside the folder it packs is not packed into itself (a new one is made only once
        # the folder has been walked).
        check_archive_name(arguments.archive)
        skipped = set()
        try:
            info = os.stat(arguments.archive)
            skipped.add((info.st_dev, info.st_ino))
        except OSError:
            pass
        entries = collect(arguments.folder, arguments.charset, frozenset(skipped))
        write_archive(arguments.archive, entries, arguments.kind, key)
    except PackError as error:
        sys.exit("make-pack: " + str(error))
    except OSError as error:
        where = " " + shown(error.filename) if error.filename else ""
        sys.exit("make-pack:%s: %s" % (where, error.strerror or error))
    except KeyboardInterrupt:
        sys.exit(130)


if __name__ == "__main__":
    main()
