#!/usr/bin/env python3
"""Writes sample_16.rft, a UTF-8 "rft3" pre-rendered font, with its own table and PNG writer (zlib only), so
that the engine's reader is checked against a file it did not write.

Glyph images are 8-bit grey PNGs, 16 pixels tall; pixel (x, y) of the glyph of code c is (7x + 13y + c) & 0xFF.
"""
import struct
import zlib

HEADER = (b"[FONT]\r\nCHARSET=UTF-8\r\nUNDERSCORE_POSITION=14\r\nUNDERSCORE_SIZE=1\r\n"
          b"STRIKEOUT_POSITION=8\r\nSTRIKEOUT_SIZE=2\r\n")
GLYPHS = {0x41: 8, 0x3042: 16, 0xE000: 16, 0xFFFF: 4}  # code -> width
RANGES = [(0, 0), (0x21, 0x7E), (0x80, 0xD7FF), (0xE000, 0xFFFF)]


def index(code):
    before = 0
    for first, last in RANGES:
        if first <= code <= last:
            return before + code - first
        before += last - first + 1
    raise ValueError(code)


def png(width, height, pixel):
    raw = b"".join(b"\0" + bytes(pixel(x, y) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    count = index(0xFFFF) + 1
    entries = [(0, 0)] * count
    body = b""
    table_end = 4 + 8 * count
    items = [(0, HEADER)] + [(c, png(w, 16, lambda x, y, c=c: (7 * x + 13 * y + c) & 0xFF))
                             for c, w in sorted(GLYPHS.items())]
    for code, data in items:
        entries[index(code)] = (table_end + len(body), len(data))
        body += data
    with open("sample_16.rft", "wb") as out:
        out.write(b"rft3" + b"".join(struct.pack("<II", o, n) for o, n in entries) + body)


if __name__ == "__main__":
    main()
