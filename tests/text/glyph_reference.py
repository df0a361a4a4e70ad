#!/usr/bin/env python3
"""Expected cells of the glyph-compositing tests, computed here apart from the engine's code.

Prints C++ initialisers (one 0xAARRGGBB word per pixel, rows top to bottom) for CFontRendererTest.cpp.
A cell pixel is [B, G, R, A]; colours are 0xRRGGBB; '>> 8' is an integer shift.
"""

COLOR, SHADOW, OUTLINE = 0x00FF80, 0x804020, 0x102030


def bgr(rgb):
    return [rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF]


def render(glyph, shadow, outline, underline=None, strikeout=None, mono=False):
    """glyph: dict(rows=list of rows of coverage (grey) / 0-1 (mono) / [b,g,r,a] (colour), x, y, advance, height)."""
    rows, x, y = glyph['rows'], glyph['x'], glyph['y']
    h = len(rows)
    w = len(rows[0]) if rows else 0
    extra = (1 if shadow else 0) + (2 if outline else 0)
    W, H = glyph['advance'] + extra, glyph['height'] + extra
    cell = [[[0, 0, 0, 0] for _ in range(W)] for _ in range(H)]
    o = 1 if outline else 0
    s = 3 if outline else 1
    lines = [l for l in (underline, strikeout) if l]

    def line_rows(offset):
        out = []
        for pos, size in lines:
            for k in range(size):
                r = pos + offset + k
                if r < 0 or r >= H:
                    break
                out.append(r)
        return out

    def cov(v):
        return v[3] if isinstance(v, list) else v

    def fill_rows(rs, colour):
        for r in rs:
            for px in range(W):
                cell[r][px] = bgr(colour) + [255]

    if mono:
        if shadow:
            for i in range(h):
                for j in range(w):
                    if rows[i][j]:
                        cell[y + i + s][x + j + s] = bgr(SHADOW) + [255]
            fill_rows(line_rows(s), SHADOW)
        if outline:
            for i in range(h):
                for j in range(w):
                    if rows[i][j]:
                        for dy in range(3):
                            for dx in range(3):
                                if (dx, dy) != (1, 1):
                                    cell[y + i + dy][x + j + dx] = bgr(OUTLINE) + [255]
            for r in line_rows(0):
                fill_rows([r] + ([r + 2] if r + 2 < H else []), OUTLINE)
        for i in range(h):
            for j in range(w):
                if rows[i][j]:
                    cell[y + i + o][x + j + o] = bgr(COLOR) + [255]
        fill_rows(line_rows(o), COLOR)
        return cell

    if shadow:
        for i in range(h):
            for j in range(w):
                g = cov(rows[i][j])
                cell[y + i + s][x + j + s] = [c * g >> 8 for c in bgr(SHADOW)] + [g]
        fill_rows(line_rows(s), SHADOW)
    if outline:
        mask = [[0] * W for _ in range(H)]
        for i in range(h):
            for j in range(w):
                g = cov(rows[i][j])
                if g > 0:
                    for dy in range(3):
                        for dx in range(3):
                            if (dx, dy) != (1, 1):
                                mask[y + i + dy][x + j + dx] = max(mask[y + i + dy][x + j + dx], g)
        for r in line_rows(0):
            mask[r] = [255] * W
            if r + 2 < H:
                mask[r + 2] = [255] * W
        for py in range(H):
            for px in range(W):
                m = mask[py][px]
                p = cell[py][px]
                if shadow:
                    cell[py][px] = [(oc * m >> 8) + (c * (255 - m) >> 8) for oc, c in zip(bgr(OUTLINE), p[:3])] + \
                        [m + ((255 - m) * p[3] >> 8)]
                else:
                    cell[py][px] = [oc * m >> 8 for oc in bgr(OUTLINE)] + [m]
    if not shadow and not outline:
        for i in range(h):
            for j in range(w):
                v = rows[i][j]
                cell[y + i][x + j] = list(v) if isinstance(v, list) else bgr(COLOR) + [v]
    else:
        for i in range(h):
            for j in range(w):
                v = rows[i][j]
                g = cov(v)
                src = v[:3] if isinstance(v, list) else bgr(COLOR)
                p = cell[y + i + o][x + j + o]
                a = g + ((255 - g) * p[3] >> 8)
                if a == 0:
                    p[3] = 0
                    continue
                if a == 255:
                    cell[y + i + o][x + j + o] = list(src) + [255]
                    continue
                cell[y + i + o][x + j + o] = [min(255, int(((sc * g >> 8) + (c * (255 - g) >> 8)) / (a / 255.0)))
                                              for sc, c in zip(src, p[:3])] + [a]
    fill_rows(line_rows(o), COLOR)
    return cell


def emit(name, cell):
    words = []
    for row in cell:
        words.append(', '.join('0x%08X' % (b | g << 8 | r << 16 | a << 24) for b, g, r, a in row))
    print('const std::vector<uint32_t> %s = {' % name)
    for line in words:
        print('    ' + line + ',')
    print('};')


GREY = dict(rows=[[255, 128], [0, 64]], x=1, y=1, advance=4, height=4)
COLOUR = dict(rows=[[[10, 20, 30, 255], [200, 100, 50, 128]]], x=0, y=1, advance=3, height=3)
MONO = dict(rows=[[1, 0, 1], [0, 1, 0]], x=0, y=0, advance=3, height=3)
UNDER, STRIKE = (3, 1), (1, 1)

emit('kGreyPlain', render(GREY, False, False))
emit('kGreyShadow', render(GREY, True, False))
emit('kGreyOutline', render(GREY, False, True))
emit('kGreyShadowOutline', render(GREY, True, True))
emit('kGreyShadowLines', render(GREY, True, False, UNDER, STRIKE))
emit('kGreyOutlineLines', render(GREY, False, True, UNDER, STRIKE))
emit('kColourShadow', render(COLOUR, True, False))
emit('kMonoShadowOutlineUnderline', render(MONO, True, True, (2, 1), None, mono=True))
emit('kGreyOutlineLowLine', render(GREY, False, True, (4, 2), None))
