#!/usr/bin/env python3
"""A game of play/cutmenu played with the pointer and keys: two pages whose numbers reach the ends of lines (in
English and Japanese), then a menu a line too long for its 150-pixel box. The engine warns that the box is full
and the player reads on to the next page, where the rest of the cut link and the two links after it are links
still: the carried part glows under the pointer, and a click on it goes to its label.

    PlayCutMenu.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))

# The text box: left 40, top 310, 560 wide; lines 32 pixels apart.
BOX_LEFT, BOX_RIGHT, BOX_TOP, LINE = 40, 600, 310, 32
# The links are drawn in this colour.
LINK_COLOUR = 0xFFD080


def line_box(line):
    return BOX_TOP + LINE * line, BOX_TOP + LINE * (line + 1)


def text_pixels(image, line, left=BOX_LEFT, right=BOX_RIGHT, near=None):
    """The x of every bright pixel on a line of the box (near a colour when given)."""
    _, _, rows = image
    top, bottom = line_box(line)
    found = []
    for y in range(top, bottom):
        for x in range(left, right + 16):
            v = rows[y][x]
            r, g, b = v >> 16, (v >> 8) & 0xFF, v & 0xFF
            if near is not None:
                if all(abs(c - n) <= 40 for c, n in zip((r, g, b), (near >> 16, (near >> 8) & 0xFF, near & 0xFF))):
                    found.append(x)
            elif min(r, g, b) > 160:
                found.append(x)
    return found


def brightness(image, left, top, right, bottom):
    _, _, rows = image
    return sum(sum(((v >> 16) + ((v >> 8) & 0xFF) + (v & 0xFF)) for v in rows[y][left:right])
               for y in range(top, bottom))


def picture_when(game, test):
    """The window's picture once test(picture) holds (or the last one when the guard ran out first)."""
    seen = []

    def look():
        seen[:] = [game.image()]
        return test(seen[0])

    PlayX11.wait_until(look)
    return seen[0]


def main():
    tavmere, play, scratch = sys.argv[1:4]
    failures = []
    with PlayX11.Game(tavmere, os.path.join(play, "cutmenu"), scratch, name="cutmenu") as game:
        # Numbers at the ends of lines: each goes down to the next line whole, so the first line ends well
        # before the box's right edge (a number cut there would run up to it).
        for wait, shot in ((1, "numbers.png"), (2, "japanese.png")):
            # The page waits for a click once all its text is out; the picture is judged once both lines show.
            game.wait_for_click_wait(wait)
            image = picture_when(game, lambda seen: text_pixels(seen, 0) and text_pixels(seen, 1))
            PlayX11.write_png(os.path.join(scratch, shot), *image)
            first = text_pixels(image, 0)
            if not first:
                failures.append(f"{shot}: no text on the first line")
            elif max(first) > BOX_RIGHT - 30:
                failures.append(f"{shot}: the first line runs to x {max(first)}: a number was cut at its end")
            if not text_pixels(image, 1, right=BOX_LEFT + 24):
                failures.append(f"{shot}: the second line does not begin at the box's left edge")
            game.key("Return")

        # The menu: the fourth link does not fit the box, the engine says so and waits for a click.
        game.wait_for_output("page: menu")
        game.wait_for_output("メッセージレイヤーがあふれました。(of Saltby)")
        game.wait_for_click_wait(3)
        game.save_png(os.path.join(scratch, "menu-full.png"))

        # The player reads on with a click beside the text; the carried page stops for a choice.
        game.click(600, 150)
        game.wait_for_stop(1)
        carried = picture_when(game, lambda seen: all(text_pixels(seen, line, near=LINK_COLOUR) for line in range(3)))
        PlayX11.write_png(os.path.join(scratch, "menu-carried.png"), *carried)
        for line in range(3):
            if not text_pixels(carried, line, near=LINK_COLOUR):
                failures.append(f"the carried page's line {line + 1} shows no link text")

        # The carried part of the link glows under the pointer, as a link does.
        top, bottom = line_box(0)
        before = brightness(carried, BOX_LEFT, top, BOX_LEFT + 100, bottom)
        game.move(BOX_LEFT + 40, top + 18)

        def glows(seen):
            return brightness(seen, BOX_LEFT, top, BOX_LEFT + 100, bottom) > before * 1.3

        glowing = picture_when(game, glows)
        PlayX11.write_png(os.path.join(scratch, "menu-glow.png"), *glowing)
        if not glows(glowing):
            failures.append("the carried link does not glow under the pointer")

        # A click on it goes to its label.
        game.click(BOX_LEFT + 40, top + 18)
        game.expect_output("went east", failures,
                            "a click on the carried link went nowhere: the player is stuck at the menu")
        if game.wait_for_click_wait(4, failures):
            game.save_png(os.path.join(scratch, "east.png"))

        output = game.end(failures)
    return PlayX11.report(failures, output, "cut menu: the carried link led to its label; numbers stayed whole")


if __name__ == "__main__":
    sys.exit(main())
