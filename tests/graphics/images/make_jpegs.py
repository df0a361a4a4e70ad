#!/usr/bin/env python3
"""Writes the JPEG fixtures of the decoder tests with ImageMagick (an encoder and decoder independent of the
engine), and beside each a .raw file holding the surface rows ImageMagick's own decoding gives with the settings
the engine decodes with (fast integer IDCT, no fancy upsampling): B, G, R, 0xFF per pixel for colour images, one
grey byte per pixel for greyscale ones.

Needs ImageMagick 6 (convert-im6.q16) at build time of the fixtures only; the tests read the stored files.
Run from anywhere; files land next to this script."""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERT = os.environ.get("CONVERT", "/usr/bin/convert-im6.q16")
W, H = 37, 21  # neither a multiple of the 8-pixel blocks nor of the 16-pixel chroma-subsampled units


def colour(x, y):
    # Gradients with a hard-edged block, so that the chroma upsampling shows at the edges.
    if 10 <= x < 22 and 6 <= y < 15:
        return (230, 30, 60)
    return ((40 + x * 5) & 255, (200 - y * 8) & 255, (x * y * 3) & 255)


def grey(x, y):
    return 255 if (x - 18) ** 2 + (y - 10) ** 2 < 64 else (x * 6 + y * 2) & 255


def convert(*args):
    subprocess.run([CONVERT, *args], check=True)


def decode(path, raw_format):
    """ImageMagick's pixels of a JPEG, decoded as the engine decodes."""
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "pixels")
        convert("-define", "jpeg:dct-method=ifast", "-define", "jpeg:fancy-upsampling=false", path,
                "-depth", "8", raw_format + ":" + out)
        with open(out, "rb") as f:
            return f.read()


def write_colour(name, *options):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source.ppm")
        with open(source, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (W, H))
            f.write(b"".join(bytes(colour(x, y)) for y in range(H) for x in range(W)))
        path = os.path.join(HERE, name)
        convert(source, "-quality", "80", "-sampling-factor", "2x2", *options, path)
    rgb = decode(path, "rgb")
    assert len(rgb) == W * H * 3
    rows = b"".join(bytes((rgb[i + 2], rgb[i + 1], rgb[i], 255)) for i in range(0, len(rgb), 3))
    with open(path + ".raw", "wb") as f:
        f.write(rows)


def write_grey(name):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source.pgm")
        with open(source, "wb") as f:
            f.write(b"P5 %d %d 255\n" % (W, H))
            f.write(bytes(grey(x, y) for y in range(H) for x in range(W)))
        path = os.path.join(HERE, name)
        convert(source, "-quality", "90", "-colorspace", "Gray", "-type", "Grayscale", path)
    pixels = decode(path, "gray")
    assert len(pixels) == W * H
    with open(path + ".raw", "wb") as f:
        f.write(pixels)


def main():
    write_colour("photo.jpg")
    write_colour("photo_progressive.jpg", "-interlace", "JPEG")
    write_grey("mask.jpg")


if __name__ == "__main__":
    main()
