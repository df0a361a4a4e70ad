#!/usr/bin/env python3
"""Writes the PSD fixtures of the PSD loader tests with ImageMagick (a PSD writer independent of the engine), and
beside them the PNGs ImageMagick writes from the same sources, which the tests compare pixel by pixel with what the
engine loads from the PSDs.

  psd_rgb_{raw,rle}.psd     37 x 21 document without transparency      psd_rgb.png
  psd_rgba_{raw,rle}.psd    37 x 21 document with partial transparency psd_rgba.png
  psd_layers_{raw,rle}.psd  160 x 24 document: merged image psd_merged.png and the layers
                            "back" (160 x 24 at 0,0)    psd_layer_back.png
                            "sprite" (13 x 9 at 5,3)    psd_layer_sprite.png
                            "shade" (140 x 5 at 12,17)  psd_layer_shade.png
                            "edge" (6 x 4 at -3,-2)     psd_layer_edge.png

Rows wider than 128 pixels make ImageMagick's packed rows hold several runs. ImageMagick writes the merged image
as it is (its partly transparent colours are not blended with white) and ends every packed row with the PackBits
no-op byte 128. Blend modes are not set: for a list of layers this ImageMagick writes the blend keys with their
bytes reversed ("mron" for "norm"), which loads as normal; the tests build documents with blend keys themselves.

Needs ImageMagick 6 (convert-im6.q16) at build time of the fixtures only; the tests read the stored files.
Run from anywhere; files land next to this script."""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CONVERT = os.environ.get("CONVERT", "/usr/bin/convert-im6.q16")


def rgb_source(w, h):
    return bytes(v for y in range(h) for x in range(w)
                 for v in ((x * 7 + 3) & 255, (y * 11 + 40) & 255, (x * y * 5 + 90) & 255))


def rgba_source(w, h, seed):
    out = bytearray()
    for y in range(h):
        for x in range(w):
            r = (x * 9 + seed * 31) & 255
            g = (y * 13 + seed * 17) & 255
            b = (x * y + seed * 7) & 255
            # Fully transparent, opaque and partly transparent pixels, with runs for the packed rows.
            if x % 11 == 0:
                a = 0
            elif y % 5 == 1:
                a = 255
            else:
                a = (x * 17 + y * 29 + seed * 3) & 255
            out += bytes((r, g, b, a))
    return bytes(out)


def convert(*args):
    subprocess.run([CONVERT, *args], check=True)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        def source(name, data):
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(data)
            return path

        def out(name):
            return os.path.join(HERE, name)

        rgb = source("rgb", rgb_source(37, 21))
        rgba = source("rgba", rgba_source(37, 21, 1))
        for compression, suffix in (("None", "raw"), ("RLE", "rle")):
            convert("-size", "37x21", "-depth", "8", "rgb:" + rgb, "-type", "TrueColor", "-compress", compression,
                    out("psd_rgb_%s.psd" % suffix))
            convert("-size", "37x21", "-depth", "8", "rgba:" + rgba, "-type", "TrueColorAlpha", "-compress",
                    compression, out("psd_rgba_%s.psd" % suffix))
        convert("-size", "37x21", "-depth", "8", "rgb:" + rgb, "PNG24:" + out("psd_rgb.png"))
        convert("-size", "37x21", "-depth", "8", "rgba:" + rgba, "PNG32:" + out("psd_rgba.png"))

        layers = [
            ("back", 160, 24, 0, 0, 2),
            ("sprite", 13, 9, 5, 3, 3),
            ("shade", 140, 5, 12, 17, 4),
            ("edge", 6, 4, -3, -2, 5),
        ]
        merged = source("merged", rgba_source(160, 24, 9))
        args = ["-size", "160x24", "-depth", "8", "rgba:" + merged]
        for name, w, h, x, y, seed in layers:
            path = source(name, rgba_source(w, h, seed))
            convert("-size", "%dx%d" % (w, h), "-depth", "8", "rgba:" + path, "PNG32:" + out("psd_layer_%s.png" % name))
            args += ["(", "-size", "%dx%d" % (w, h), "-depth", "8", "rgba:" + path, "-set", "label", name,
                     "-repage", "%+d%+d" % (x, y), ")"]
        convert("-size", "160x24", "-depth", "8", "rgba:" + merged, "PNG32:" + out("psd_merged.png"))
        for compression, suffix in (("None", "raw"), ("RLE", "rle")):
            convert(*args, "-type", "TrueColorAlpha", "-compress", compression, out("psd_layers_%s.psd" % suffix))


if __name__ == "__main__":
    main()
