#!/usr/bin/env python3
"""Writes the PNG fixtures of the image loader tests, byte by byte with zlib, and beside each decodable one
a .raw file holding the surface rows the engine must produce from it (B, G, R, X/A per pixel, or one grey
byte per pixel). Run from anywhere; files land next to this script. With --check, compares the stored rows
with ImageMagick's decoding of each fixture instead (needs ImageMagick 6)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 7, 5  # odd sizes catch stride mistakes


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    """rows: list of raw scanline bytes without the filter byte (already packed for the depth)."""
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\x00" + r for r in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def colour(x, y):
    return ((x * 37 + y * 11) & 255, (x * 5 + y * 53 + 20) & 255, (255 - x * 30 - y * 7) & 255)


def alpha(x, y):
    return (x * 40 + y * 60) & 255


def save(name, data, expected=None):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    if expected is not None:
        with open(os.path.join(HERE, name + ".raw"), "wb") as f:
            f.write(expected)


def main():
    # 8-bit RGB -> B, G, R, 0xFF
    rows, exp = [], b""
    for y in range(H):
        rows.append(b"".join(bytes(colour(x, y)) for x in range(W)))
        exp += b"".join(bytes((colour(x, y)[2], colour(x, y)[1], colour(x, y)[0], 255)) for x in range(W))
    save("rgb8.png", png(W, H, 8, 2, rows), exp)

    # 16-bit RGB: the high byte of each sample survives
    rows = []
    for y in range(H):
        rows.append(b"".join(struct.pack(">HHH", *(c * 256 + 200 for c in colour(x, y))) for x in range(W)))
    save("rgb16.png", png(W, H, 16, 2, rows), exp)

    # 8-bit RGBA
    rows, exp = [], b""
    for y in range(H):
        rows.append(b"".join(bytes(colour(x, y) + (alpha(x, y),)) for x in range(W)))
        exp += b"".join(bytes((colour(x, y)[2], colour(x, y)[1], colour(x, y)[0], alpha(x, y))) for x in range(W))
    save("rgba8.png", png(W, H, 8, 6, rows), exp)

    # The same RGBA image, Adam7-interlaced
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        xs = list(range(x0, W, dx))
        ys = list(range(y0, H, dy))
        if not xs or not ys:
            continue
        for y in ys:
            raw += b"\x00" + b"".join(bytes(colour(x, y) + (alpha(x, y),)) for x in xs)
    ihdr = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 1)
    save("rgba8_interlaced.png",
         b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""), exp)

    # 16-bit RGBA
    rows = []
    for y in range(H):
        rows.append(b"".join(struct.pack(">HHHH", *(c * 256 + 131 for c in colour(x, y) + (alpha(x, y),))) for x in range(W)))
    save("rgba16.png", png(W, H, 16, 6, rows), exp)

    # Grey 8-bit -> one byte per pixel
    grey = lambda x, y: (x * 31 + y * 17) & 255
    rows = [bytes(grey(x, y) for x in range(W)) for y in range(H)]
    save("grey8.png", png(W, H, 8, 0, rows), b"".join(rows))

    # Grey 16-bit
    rows16 = [b"".join(struct.pack(">H", grey(x, y) * 256 + 77) for x in range(W)) for y in range(H)]
    save("grey16.png", png(W, H, 16, 0, rows16), b"".join(rows))

    # Grey 1-bit: scaled up to 0 / 255; rows padded to whole bytes
    bit = lambda x, y: (x + y) % 3 == 0
    rows, exp = [], b""
    for y in range(H):
        value = 0
        for x in range(8):
            value = (value << 1) | (1 if x < W and bit(x, y) else 0)
        rows.append(bytes((value,)))
        exp += bytes(255 if bit(x, y) else 0 for x in range(W))
    save("grey1.png", png(W, H, 1, 0, rows), exp)

    # Grey with alpha -> grey copied into B, G, R
    rows, exp = [], b""
    for y in range(H):
        rows.append(b"".join(bytes((grey(x, y), alpha(x, y))) for x in range(W)))
        exp += b"".join(bytes((grey(x, y),) * 3 + (alpha(x, y),)) for x in range(W))
    save("greyalpha8.png", png(W, H, 8, 4, rows), exp)

    # Palette without and with transparency (entries past the tRNS list are opaque)
    palette = [(i * 50 % 256, 255 - i * 40, i * 25) for i in range(6)]
    plte = chunk(b"PLTE", b"".join(bytes(p) for p in palette))
    index = lambda x, y: (x + 2 * y) % 6
    rows = [bytes(index(x, y) for x in range(W)) for y in range(H)]
    exp = b""
    for y in range(H):
        exp += b"".join(bytes((palette[index(x, y)][2], palette[index(x, y)][1], palette[index(x, y)][0], 255))
                        for x in range(W))
    save("palette.png", png(W, H, 8, 3, rows, plte), exp)
    trns = [0, 128, 255]
    exp = b""
    for y in range(H):
        for x in range(W):
            i = index(x, y)
            exp += bytes((palette[i][2], palette[i][1], palette[i][0], trns[i] if i < len(trns) else 255))
    save("palette_trns.png", png(W, H, 8, 3, rows, plte + chunk(b"tRNS", bytes(trns))), exp)

    # Grey 2-bit and 4-bit: each value scaled up to 8 bits (v * 85, v * 17); rows padded to whole bytes
    for depth in (2, 4):
        top = (1 << depth) - 1
        level = lambda x, y: (x * 3 + y) % (top + 1)
        rows, exp = [], b""
        for y in range(H):
            bits, count = 0, 0
            for x in range(W):
                bits = (bits << depth) | level(x, y)
                count += depth
            pad = (-count) % 8
            rows.append((bits << pad).to_bytes((count + pad) // 8, "big"))
            exp += bytes(level(x, y) * (255 // top) for x in range(W))
        save("grey%d.png" % depth, png(W, H, depth, 0, rows), exp)

    # A transparency chunk on grey or RGB images adds no alpha: grey stays one byte, RGB stays opaque
    rows = [bytes(grey(x, y) for x in range(W)) for y in range(H)]
    save("grey8_trns.png", png(W, H, 8, 0, rows, chunk(b"tRNS", struct.pack(">H", grey(0, 0)))), b"".join(rows))
    rows, exp = [], b""
    for y in range(H):
        rows.append(b"".join(bytes(colour(x, y)) for x in range(W)))
        exp += b"".join(bytes((colour(x, y)[2], colour(x, y)[1], colour(x, y)[0], 255)) for x in range(W))
    save("rgb8_trns.png", png(W, H, 8, 2, rows, chunk(b"tRNS", struct.pack(">HHH", *colour(0, 0)))), exp)

    # 16-bit grey with alpha -> the high bytes, grey copied into B, G, R
    rows, exp = [], b""
    for y in range(H):
        rows.append(b"".join(struct.pack(">HH", grey(x, y) * 256 + 99, alpha(x, y) * 256 + 1) for x in range(W)))
        exp += b"".join(bytes((grey(x, y),) * 3 + (alpha(x, y),)) for x in range(W))
    save("greyalpha16.png", png(W, H, 16, 4, rows), exp)

    # 4-bit palette without and 2-bit palette with transparency
    rows, exp = [], b""
    for y in range(H):
        packed = bytearray()
        for x in range(0, W + 1, 2):
            hi = index(x, y) if x < W else 0
            lo = index(x + 1, y) if x + 1 < W else 0
            packed.append(hi << 4 | lo)
        rows.append(bytes(packed[: (W * 4 + 7) // 8]))
        exp += b"".join(bytes((palette[index(x, y)][2], palette[index(x, y)][1], palette[index(x, y)][0], 255))
                        for x in range(W))
    save("palette4.png", png(W, H, 4, 3, rows, plte), exp)
    small = palette[:4]
    index2 = lambda x, y: (x + y) % 4
    trns2 = [255, 0, 77]
    rows, exp = [], b""
    for y in range(H):
        bits = 0
        for x in range(8):
            bits = (bits << 2) | (index2(x, y) if x < W else 0)
        rows.append(bits.to_bytes(2, "big"))
        for x in range(W):
            i = index2(x, y)
            exp += bytes((small[i][2], small[i][1], small[i][0], trns2[i] if i < len(trns2) else 255))
    plte2 = chunk(b"PLTE", b"".join(bytes(p) for p in small))
    save("palette2_trns.png", png(W, H, 2, 3, rows, plte2 + chunk(b"tRNS", bytes(trns2))), exp)

    # Damaged files: each must fail cleanly.
    good = png(W, H, 8, 6, [b"".join(bytes(colour(x, y) + (alpha(x, y),)) for x in range(W)) for y in range(H)])
    save("bad_truncated.png", good[: len(good) // 2])
    save("bad_header_only.png", good[:33])
    idat = good.index(b"IDAT")
    damaged = bytearray(good)
    damaged[idat + 6] ^= 0x55  # inside the compressed data: the CRC no longer matches
    save("bad_crc.png", bytes(damaged))
    junk = chunk(b"IDAT", b"\x78\x9c" + bytes(range(200, 255)) * 3)
    save("bad_zlib.png", good[:idat - 4] + junk + chunk(b"IEND", b""))
    # IHDR says 100000 x 100000 pixels with a valid CRC
    save("bad_huge.png", png(100000, 100000, 8, 6, [b"\x00\x00\x00\x00"]))
    # Within libpng's limits but past the engine's byte cap (16384 x 16384 x 4 bytes)
    save("bad_big.png", png(16384, 16384, 8, 6, [b"\x00\x00\x00\x00"]))
    # RGB with a bit depth of 4 does not exist
    save("bad_depth.png", png(W, H, 4, 2, [b"\x00" * 11] * H))
    save("bad_signature.png", b"\x89PNX" + good[4:])


def check_with_imagemagick():
    """Decodes every fixture with ImageMagick and compares with the stored rows: 16-bit samples through their high
    byte, as the engine strips them; a transparency chunk of an RGB image only in its colour bytes, as the engine
    adds no alpha there."""
    import glob
    import subprocess
    convert = os.environ.get("CONVERT", "/usr/bin/convert-im6.q16")
    for raw_path in sorted(glob.glob(os.path.join(HERE, "*.png.raw"))):
        path = raw_path[: -len(".raw")]
        raw = open(raw_path, "rb").read()
        grey_rows = os.path.basename(path).startswith("grey") and "alpha" not in path
        fmt = "gray" if grey_rows else "rgba"
        out = subprocess.run([convert, path, "-depth", "16", "-endian", "MSB", fmt + ":-"], check=True,
                             capture_output=True).stdout[0::2]
        if grey_rows:
            ok = out == raw
        else:
            want = b"".join(bytes((raw[i + 2], raw[i + 1], raw[i], raw[i + 3])) for i in range(0, len(raw), 4))
            opaque = all(raw[i] == 255 for i in range(3, len(raw), 4))
            keep = (lambda b: bytes(x for i, x in enumerate(b) if i % 4 != 3)) if opaque else (lambda b: b)
            ok = keep(out) == keep(want)
        print(("ok   " if ok else "DIFF ") + os.path.basename(path))


if __name__ == "__main__":
    import sys
    if "--check" in sys.argv:
        check_with_imagemagick()
    else:
        main()
