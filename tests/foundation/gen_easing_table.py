#!/usr/bin/env python3
"""Prints the expected easing-curve values used by EasingCurveTest.cpp.

The values follow Robert Penner's published easing equations (quadratic through bounce), evaluated in double
precision with the engine's constants: every non-trivial constant is the single-precision float nearest the
published literal, widened back to double. Run it and paste its output between the table markers of the test:

    python3 tests/foundation/gen_easing_table.py
"""
import math
import struct


def f32(x):
    """Nearest single-precision value, widened to double."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


HALF_PI = f32(math.pi / 2)
PI = f32(math.pi)
TWO_PI = f32(2 * math.pi)
BACK_S = f32(1.70158)
BACK_INOUT = f32(1.525)
ELASTIC_P = f32(0.3)
ELASTIC_P_INOUT = f32(f32(0.3) * f32(1.5))  # the product taken in single precision
B1, B2, B25 = f32(1 / 2.75), f32(2 / 2.75), f32(2.5 / 2.75)
B15, B225, B2625 = f32(1.5 / 2.75), f32(2.25 / 2.75), f32(2.625 / 2.75)

# The widened values the engine documents; a mismatch here means the generator itself is wrong.
assert HALF_PI == 1.5707963705062866 and PI == 3.1415927410125732 and TWO_PI == 6.2831854820251465
assert BACK_S == 1.7015800476074219 and BACK_INOUT == 1.524999976158142
assert ELASTIC_P == 0.30000001192092896 and ELASTIC_P_INOUT == 0.45000001788139343
assert (B1, B2, B25) == (0.3636363744735718, 0.7272727489471436, 0.9090909361839294)
assert (B15, B225, B2625) == (0.5454545617103577, 0.8181818127632141, 0.9545454382896423)


def linear(t, b, c, d, a, p):
    return b + t * (c / d)


def in_quad(t, b, c, d, a, p):
    t /= d
    return c * t * t + b


def out_quad(t, b, c, d, a, p):
    t /= d
    return -c * t * (t - 2) + b


def inout_quad(t, b, c, d, a, p):
    t /= d / 2
    if t < 1:
        return c / 2 * t * t + b
    t -= 1
    return -c / 2 * (t * (t - 2) - 1) + b


def in_cubic(t, b, c, d, a, p):
    t /= d
    return c * t * t * t + b


def out_cubic(t, b, c, d, a, p):
    t = t / d - 1
    return c * (t * t * t + 1) + b


def inout_cubic(t, b, c, d, a, p):
    t /= d / 2
    if t < 1:
        return c / 2 * t * t * t + b
    t -= 2
    return c / 2 * (t * t * t + 2) + b


def in_quart(t, b, c, d, a, p):
    t /= d
    return c * t * t * t * t + b


def out_quart(t, b, c, d, a, p):
    t = t / d - 1
    return -c * (t * t * t * t - 1) + b


def inout_quart(t, b, c, d, a, p):
    t /= d / 2
    if t < 1:
        return c / 2 * t * t * t * t + b
    t -= 2
    return -c / 2 * (t * t * t * t - 2) + b


def in_quint(t, b, c, d, a, p):
    t /= d
    return c * t * t * t * t * t + b


def out_quint(t, b, c, d, a, p):
    t = t / d - 1
    return c * (t * t * t * t * t + 1) + b


def inout_quint(t, b, c, d, a, p):
    t /= d / 2
    if t < 1:
        return c / 2 * t * t * t * t * t + b
    t -= 2
    return c / 2 * (t * t * t * t * t + 2) + b


def in_expo(t, b, c, d, a, p):
    return b if t == 0 else c * math.pow(2, 10 * (t / d - 1)) + b


def out_expo(t, b, c, d, a, p):
    return b + c if t == d else c * (-math.pow(2, -10 * t / d) + 1) + b


def inout_expo(t, b, c, d, a, p):
    if t == 0:
        return b
    if t == d:
        return b + c
    t /= d / 2
    if t < 1:
        return c / 2 * math.pow(2, 10 * (t - 1)) + b
    t -= 1
    return c / 2 * (-math.pow(2, -10 * t) + 2) + b


def in_circ(t, b, c, d, a, p):
    t /= d
    return -c * (math.sqrt(1 - t * t) - 1) + b


def out_circ(t, b, c, d, a, p):
    t = t / d - 1
    return c * math.sqrt(1 - t * t) + b


def inout_circ(t, b, c, d, a, p):
    t /= d / 2
    if t < 1:
        return -c / 2 * (math.sqrt(1 - t * t) - 1) + b
    t -= 2
    return c / 2 * (math.sqrt(1 - t * t) + 1) + b


def in_sine(t, b, c, d, a, p):
    return -c * math.cos(t / d * HALF_PI) + c + b


def out_sine(t, b, c, d, a, p):
    return c * math.sin(t / d * HALF_PI) + b


def inout_sine(t, b, c, d, a, p):
    return -c / 2 * (math.cos(PI * t / d) - 1) + b


def in_back(t, b, c, d, a, p):
    s = a if a != 0 else BACK_S
    t /= d
    return c * t * t * ((s + 1) * t - s) + b


def out_back(t, b, c, d, a, p):
    s = a if a != 0 else BACK_S
    t = t / d - 1
    return c * (t * t * ((s + 1) * t + s) + 1) + b


def inout_back(t, b, c, d, a, p):
    s = (a if a != 0 else BACK_S) * BACK_INOUT
    t /= d / 2
    if t < 1:
        return c / 2 * (t * t * ((s + 1) * t - s)) + b
    t -= 2
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b


def elastic_shape(c, a, p):
    # Penner compares the amplitude with abs() of an integer change.
    if a == 0 or a < abs(int(c)):
        return c, p / 4
    return a, p / TWO_PI * math.asin(c / a)


def in_elastic(t, b, c, d, a, p):
    if t == 0:
        return b
    t /= d
    if t == 1:
        return b + c
    p = p if p != 0 else d * ELASTIC_P
    a, s = elastic_shape(c, a, p)
    t -= 1
    return -(a * math.pow(2, 10 * t) * math.sin((t * d - s) * TWO_PI / p)) + b


def out_elastic(t, b, c, d, a, p):
    if t == 0:
        return b
    t /= d
    if t == 1:
        return b + c
    p = p if p != 0 else d * ELASTIC_P
    a, s = elastic_shape(c, a, p)
    return a * math.pow(2, -10 * t) * math.sin((t * d - s) * TWO_PI / p) + c + b


def inout_elastic(t, b, c, d, a, p):
    if t == 0:
        return b
    t /= d / 2
    if t == 2:
        return b + c
    p = p if p != 0 else d * ELASTIC_P_INOUT
    a, s = elastic_shape(c, a, p)
    t -= 1
    if t < 0:
        return -0.5 * (a * math.pow(2, 10 * t) * math.sin((t * d - s) * TWO_PI / p)) + b
    return a * math.pow(2, -10 * t) * math.sin((t * d - s) * TWO_PI / p) * 0.5 + c + b


def out_bounce(t, b, c, d, a=0, p=0):
    t /= d
    if t < B1:
        return c * (7.5625 * t * t) + b
    if t < B2:
        t -= B15
        return c * (7.5625 * t * t + 0.75) + b
    if t < B25:
        t -= B225
        return c * (7.5625 * t * t + 0.9375) + b
    t -= B2625
    return c * (7.5625 * t * t + 0.984375) + b


def in_bounce(t, b, c, d, a=0, p=0):
    return c - out_bounce(d - t, 0, c, d) + b


def inout_bounce(t, b, c, d, a, p):
    if t < d / 2:
        return in_bounce(t * 2, 0, c, d) * 0.5 + b
    return out_bounce(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b


CURVES = [linear,
          in_quad, out_quad, inout_quad, in_cubic, out_cubic, inout_cubic,
          in_quart, out_quart, inout_quart, in_quint, out_quint, inout_quint,
          in_expo, out_expo, inout_expo, in_circ, out_circ, inout_circ,
          in_sine, out_sine, inout_sine, in_back, out_back, inout_back,
          in_elastic, out_elastic, inout_elastic, in_bounce, out_bounce, inout_bounce]
assert len(CURVES) == 31


def curve(ease):
    return CURVES[ease] if 1 <= ease <= 30 else linear


def cases():
    # Every curve over one pass of 1000 ms from 100 by +250, at points across it (bounce thresholds included).
    for ease in range(31):
        for t in (0, 1, 180, 364, 500, 727, 909, 999, 1000):
            yield ease, t, 100, 250, 1000, 0, 0
    # A falling pass of another length.
    for ease in range(31):
        for t in (90, 300, 510):
            yield ease, t, 300, -200, 600, 0, 0
    # Own overshoot for the back curves; own amplitude (>= |c|, and < |c| where it is ignored) and period for the
    # elastic curves.
    for ease in (22, 23, 24):
        for t in (100, 300, 700):
            yield ease, t, 0, 100, 1000, 3.0, 0
    for ease in (25, 26, 27):
        for a, p in ((400.0, 200.0), (100.0, 0), (0, 120.0)):
            for t in (100, 300, 700):
                yield ease, t, 0, 250, 1000, a, p
    # Values outside 1..30 run linear.
    for ease in (-1, 31, 99):
        yield ease, 400, 100, 250, 1000, 0, 0
    # Examples: bounce out reaches the end 8 ms into a 22 ms pass; back in dips below its start.
    yield 29, 8, 0, 100, 22, 0, 0
    yield 22, 420, 0, 100, 1000, 0, 0


def main():
    for ease, t, b, c, d, a, p in cases():
        v = curve(ease)(float(t), float(b), float(c), float(d), float(a), float(p))
        print('    {%d, %d, %d, %d, %d, %r, %r, %s},' % (ease, t, b, c, d, float(a), float(p), repr(v)))


if __name__ == '__main__':
    main()
