#!/usr/bin/env python3
"""Makes the fixtures of LayerSamplingTest: an opaque 40 x 30 picture of random colours (picture.rgb, three bytes a
pixel, rows top to bottom) and what a bilinear resampler outside the engine (Pillow) makes of it on a 96 x 96
target (one .rgb file per case, black where the picture does not reach):

  enlarged150  enlarged by 150 %, its left top corner at (5, 7)
  enlarged200  enlarged by 200 %, its left top corner at (3, 4)
  turned30     turned by 30 degrees (clockwise on screen) about its centre, which lies at (48, 48)
  turned45     the same by 45 degrees

Pillow samples at pixel centres with edge pixels repeated, as the GPU renderer's linear sampler does. Run it from
this folder: python3 make_references.py
"""
import math
import random

from PIL import Image

WIDTH, HEIGHT, TARGET = 40, 30, 96


def picture():
    rng = random.Random(90)
    image = Image.new("RGB", (WIDTH, HEIGHT))
    image.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(WIDTH * HEIGHT)])
    return image


def enlarged(image, scale, left, top):
    target = Image.new("RGB", (TARGET, TARGET))
    size = (round(WIDTH * scale), round(HEIGHT * scale))
    target.paste(image.resize(size, Image.BILINEAR), (left, top))
    return target


def turned(image, degrees):
    # Target position to picture position: back from the centre at (48, 48), turned back, onto the picture's centre.
    r = math.radians(degrees)
    cs, sn = math.cos(r), math.sin(r)
    cx, cy = TARGET / 2, TARGET / 2
    ax, ay = WIDTH / 2, HEIGHT / 2
    a, b = cs, sn
    d, e = -sn, cs
    c = ax - a * cx - b * cy
    f = ay - d * cx - e * cy
    return image.transform((TARGET, TARGET), Image.AFFINE, (a, b, c, d, e, f), resample=Image.BILINEAR)


def main():
    image = picture()
    with open("picture.rgb", "wb") as out:
        out.write(image.tobytes())
    cases = {
        "enlarged150": enlarged(image, 1.5, 5, 7),
        "enlarged200": enlarged(image, 2.0, 3, 4),
        "turned30": turned(image, 30),
        "turned45": turned(image, 45),
    }
    for name, result in cases.items():
        with open(name + ".rgb", "wb") as out:
            out.write(result.tobytes())


if __name__ == "__main__":
    main()
