#!/usr/bin/env python3
"""Makes the demo's pictures with nothing but the standard library (zlib and struct write the PNG files):

  image/title.png       640 x 480  the title screen: a dark gradient with "TAVMERE" and "DEMO" in block letters
  image/bg.png          640 x 480  the background of the story pages
  image/glyph.png        16 x 16   the click glyph that follows the text (a triangle pointing down)
  image/glyph_page.png   16 x 16   the glyph of a click wait before a page break (a diamond)
  image/chara.png       120 x 240  a character's figure on a transparent ground (the layer tags place, mirror
                                   and tint it)
  image/star1.png ... star3.png  32 x 32  the frames of a twinkling star (the "anime" tag plays them)
  image/bg_effects.png  640 x 480  the background of the effects page (effects.iet)
  image/rule.png        160 x 120  8-bit grey rule of the effects page's transition, repeated across the screen
  image/star.png         64 x 64   the star that the effects page moves with tweens
  image/slider_track.png 300 x 16  the volume slider's track, and image/slider_knob.png 16 x 24 its knob

The text needs no file of its own: the message layer's default face (MS Gothic) is drawn with the installed IPA
Gothic through the engine's font rules. The script checks that a Japanese face is installed and says which.

Run from anywhere; the outputs are committed.
"""
import math
import os
import shutil
import struct
import subprocess
import zlib

WIDTH, HEIGHT = 640, 480
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "image")

# A 5 x 7 block font for the title's letters.
LETTERS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
}


def write_png(path, width, height, rows, alpha, grey=False):
    """rows: one bytes object per row, 3 (RGB) or 4 (RGBA) bytes a pixel, or 1 (grey). Each row is filtered with
    "Up", which leaves the smooth gradients as runs of zeros for zlib."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    previous = bytes(len(rows[0]))
    for row in rows:
        raw.append(2)
        raw.extend((a - b) & 0xFF for a, b in zip(row, previous))
        previous = row
    header = struct.pack(">IIBBBBB", width, height, 8, 0 if grey else 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def gradient(top, bottom, glow_y, glow):
    """A vertical gradient with a soft band of light around glow_y."""
    pixels = []
    for y in range(HEIGHT):
        colour = mix(top, bottom, y / (HEIGHT - 1))
        band = max(0.0, 1.0 - abs(y - glow_y) / 90.0) ** 2
        colour = mix(colour, glow, band * 0.35)
        pixels.append([list(colour) for _ in range(WIDTH)])
    return pixels


def stars(pixels, count, seed):
    """Fixed pseudo-random points of light (a linear congruential sequence, the same on every run)."""
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        x = state % WIDTH
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        y = state % (HEIGHT * 2 // 3)
        level = 120 + (state >> 8) % 120
        pixels[y][x] = [max(c, level) for c in pixels[y][x]]


def block_text(pixels, text, left, top, cell, top_colour, bottom_colour):
    """Block letters, each 5 x 7 cells of cell pixels with one cell between letters, and a shadow."""
    height = 7 * cell
    for shadow in (True, False):
        offset = cell // 3 if shadow else 0
        for index, letter in enumerate(text):
            for row, pattern in enumerate(LETTERS[letter]):
                for column, mark in enumerate(pattern):
                    if mark != "#":
                        continue
                    x0 = left + (index * 6 + column) * cell + offset
                    y0 = top + row * cell + offset
                    for y in range(y0, y0 + cell):
                        colour = (8, 8, 16) if shadow else mix(top_colour, bottom_colour, (y - top) / height)
                        for x in range(x0, x0 + cell):
                            pixels[y][x] = list(colour)


def rgb_rows(pixels):
    return [bytes(c for pixel in row for c in pixel) for row in pixels]


def small_image(size, inside):
    """A size x size RGBA picture: inside(x, y) gives the coverage 0..1 of the pixel's centre."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            # Four samples a pixel for smooth edges.
            cover = sum(inside(x + dx, y + dy) for dx in (0.25, 0.75) for dy in (0.25, 0.75)) / 4.0
            shade = int(255 - 40 * y / size)
            row.extend((shade, shade, 255, int(235 * cover)))
        rows.append(bytes(row))
    return rows


def figure(width, height):
    """A standing figure in RGBA rows: hair, a face, a coat widening to the hem, with soft edges."""

    def part(x, y):
        head = ((x - 60) / 26.0) ** 2 + ((y - 46) / 30.0) ** 2
        if head <= 1.0:
            return (70, 40, 30) if y < 40 or abs(x - 60) > 19 else (250, 220, 196)
        if 78 <= y <= 236:
            half = 22 + (y - 78) * 0.22
            if abs(x - 60) <= half:
                shade = int(30 * (y - 78) / 158)
                return (200 - shade, 70, 90 + shade) if abs(x - 60) > 4 else (240, 230, 220)
        return None

    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            samples = [part(x + dx, y + dy) for dx in (0.25, 0.75) for dy in (0.25, 0.75)]
            hits = [c for c in samples if c is not None]
            colour = hits[0] if hits else (0, 0, 0)
            row.extend((*colour, int(255 * len(hits) / 4)))
        rows.append(bytes(row))
    return rows


def star_frame(radius):
    """A four-pointed star of the given reach, warm white, on 32 x 32 pixels."""

    def inside(x, y):
        dx, dy = abs(x - 16), abs(y - 16)
        return 1.0 if (dx * dy) ** 0.5 * 2.2 + dx + dy <= radius else 0.0

    rows = []
    for row in small_image(32, inside):
        # small_image tints blue; the star is warm.
        pixels = bytearray(row)
        for i in range(0, len(pixels), 4):
            pixels[i], pixels[i + 1], pixels[i + 2] = 255, 236, 170
        rows.append(bytes(pixels))
    return rows
def effects_assets():
    """The pictures of the effects page: its background, the rule of its transition (soft diagonal waves, so the
    new picture sweeps in from the top left), the star its tweens move and the volume slider's two parts."""
    background = gradient((10, 30, 40), (20, 16, 46), 120, (50, 110, 120))
    stars(background, 160, 23)
    write_png(os.path.join(OUT, "bg_effects.png"), WIDTH, HEIGHT, rgb_rows(background), False)

    rule_w, rule_h = 160, 120
    rule = [bytes(min(255, (x + y) * 255 // (rule_w + rule_h - 2) + (x * 7 + y * 3) % 16) for x in range(rule_w))
            for y in range(rule_h)]
    write_png(os.path.join(OUT, "rule.png"), rule_w, rule_h, rule, False, grey=True)

    def star(x, y):
        dx, dy = x - 32, y - 32
        radius = (dx * dx + dy * dy) ** 0.5
        angle = math.atan2(dy, dx)
        # Five points: the edge's distance swings between an inner and an outer radius.
        edge = 14 + 14 * (0.5 + 0.5 * math.cos(5 * angle))
        return 1.0 if radius <= edge else 0.0

    write_png(os.path.join(OUT, "star.png"), 64, 64, small_image(64, star), True)

    track = [bytes(c for x in range(300) for c in ((90, 90, 120) if 6 <= y <= 9 else (0, 0, 0)) + (
        (200,) if 6 <= y <= 9 else (0,))) for y in range(16)]
    write_png(os.path.join(OUT, "slider_track.png"), 300, 16, track, True)

    def knob(x, y):
        return 1.0 if 2 <= x <= 14 and 1 <= y <= 23 else 0.0

    write_png(os.path.join(OUT, "slider_knob.png"), 16, 24, [row[:16 * 4] for row in small_image(24, knob)], True)


def check_fonts():
    if shutil.which("fc-list") is None:
        print("fc-list is missing: cannot tell which Japanese faces are installed")
        return
    families = subprocess.run(["fc-list", ":lang=ja", "family"], capture_output=True, text=True).stdout
    if "IPAGothic" in families:
        print("text face: IPAGothic draws the default face (MS Gothic)")
    elif families.strip():
        print("text face: IPA Gothic is missing; the engine falls back to " + families.splitlines()[0])
    else:
        print("no Japanese face is installed: install fonts-ipafont-gothic (scripts/install-deps.sh does)")


def main():
    os.makedirs(OUT, exist_ok=True)

    title = gradient((6, 8, 24), (40, 20, 52), 330, (120, 80, 150))
    stars(title, 260, 7)
    block_text(title, "TAVMERE", (WIDTH - 7 * 6 * 12 + 12) // 2, 250, 12, (255, 226, 140), (236, 130, 60))
    block_text(title, "DEMO", (WIDTH - 4 * 6 * 6 + 6) // 2, 360, 6, (200, 220, 255), (130, 150, 230))
    write_png(os.path.join(OUT, "title.png"), WIDTH, HEIGHT, rgb_rows(title), False)

    background = gradient((12, 18, 44), (34, 22, 50), 420, (90, 60, 110))
    stars(background, 120, 11)
    write_png(os.path.join(OUT, "bg.png"), WIDTH, HEIGHT, rgb_rows(background), False)

    # A triangle pointing down, its top edge 2 pixels below the glyph's top.
    def triangle(x, y):
        return 1.0 if 2 <= y <= 13 and abs(x - 8) <= (13 - y) * 0.55 else 0.0

    write_png(os.path.join(OUT, "glyph.png"), 16, 16, small_image(16, triangle), True)

    def diamond(x, y):
        return 1.0 if abs(x - 8) + abs(y - 8) <= 6 else 0.0

    write_png(os.path.join(OUT, "glyph_page.png"), 16, 16, small_image(16, diamond), True)

    write_png(os.path.join(OUT, "chara.png"), 120, 240, figure(120, 240), True)
    for index, radius in enumerate((8, 13, 17)):
        write_png(os.path.join(OUT, "star%d.png" % (index + 1)), 32, 32, star_frame(radius), True)
    effects_assets()
    check_fonts()


if __name__ == "__main__":
    main()
