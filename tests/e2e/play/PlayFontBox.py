#!/usr/bin/env python3
"""A menu printed under [font left=330 top=330 width=300 height=220 size=30 color=ffd080] and closed with [/font]
before its [stop] shows in its own box, in its colour and size, one link a line from 330,330; the question above
it stays in the story's box at 40,40. A click on a link picks it; the backlog shows the menu page the same way; the
next page is printed in the story's box; a game saved at the stop and loaded again shows the menu in its box and
its links still work.

    PlayFontBox.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys
import time

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
LINK = 0xFFD080
MENU_BOX = (330, 330, 630, 550)
STORY_LINE = (40, 40, 600, 72)
LINE = 38  # size 30 under the default ruby row of 8


def is_link(v):
    return all(abs(((v >> s) & 255) - ((LINK >> s) & 255)) <= 40 for s in (16, 8, 0))


def is_white(v):
    return min(v >> 16, (v >> 8) & 255, v & 255) > 200


def pixels(image, box, test):
    """(x, y) of every pixel in the box that passes the test."""
    _, _, rows = image
    left, top, right, bottom = box
    return [(x, y) for y in range(top, bottom) for x in range(left, right) if test(rows[y][x])]


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []

    def check_menu(image, shot, what, found=None):
        """The three links, one a line from the top of the menu's box; nothing of them elsewhere. The centre of each
        link, for clicking. What is wrong joins found (the test's failures when not given)."""
        wrong = failures if found is None else found
        width, height, _ = image
        inside = pixels(image, MENU_BOX, is_link)
        outside = [p for p in pixels(image, (0, 0, width, height), is_link)
                   if not (MENU_BOX[0] <= p[0] < MENU_BOX[2] and MENU_BOX[1] <= p[1] < MENU_BOX[3])]
        if outside:
            wrong.append(f"{what}: link-coloured text outside the menu's box, first at {outside[0]} (see {shot})")
        centres = []
        for line in range(3):
            band = [p for p in inside if MENU_BOX[1] + LINE * line <= p[1] < MENU_BOX[1] + LINE * (line + 1)]
            if not band:
                wrong.append(f"{what}: no link on line {line + 1} of the menu's box (see {shot})")
                centres.append(None)
                continue
            xs = [p[0] for p in band]
            ys = [p[1] for p in band]
            if min(xs) > MENU_BOX[0] + 12:
                wrong.append(f"{what}: link {line + 1} begins at x {min(xs)}, not at the box's left edge (see {shot})")
            centres.append(((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2))
        return centres

    def wait_for(game, test, timeout=PlayX11.GUARD):
        """The window's picture once the test passes on it (the last one when the guard ran out)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            image = game.image()
            if test(image):
                return image
            time.sleep(0.1)
        return game.image()

    def menu_whole(image):
        found = []
        check_menu(image, "", "", found)
        return not found

    with PlayX11.Game(tavmere, os.path.join(HERE, "font_box"), scratch) as game:
        game.move(790, 10)
        game.wait_for_output("page: menu")
        game.wait_for_stop(1)
        # The text appears at once; wait until the three links have drawn.
        image = wait_for(game, lambda im: len(pixels(im, MENU_BOX, is_link)) > 200)
        shot = os.path.join(scratch, "1-menu.png")
        PlayX11.write_png(shot, *image)
        centres = check_menu(image, shot, "the menu")
        if not pixels(image, STORY_LINE, is_white):
            failures.append(f"the question is not in the story's box at 40,40 (see {shot})")

        if centres[1] is not None:
            # As a player does: onto the link, then the click.
            game.move(*centres[1])
            game.settle(0.3)
            game.click(*centres[1])
            # Away from the links, whose glow would change their colour.
            game.move(790, 10)
            game.expect_output("picked pears", failures, "a click on the second link did not pick the pears")
            # The next page is printed in the story's box, and nothing is left in the menu's.
            image = wait_for(game, lambda im: pixels(im, STORY_LINE, is_white) and not pixels(im, MENU_BOX, is_link))
            shot = os.path.join(scratch, "2-next-page.png")
            PlayX11.write_png(shot, *image)
            if not pixels(image, STORY_LINE, is_white):
                failures.append(f"the page after the menu is not in the story's box (see {shot})")
            if pixels(image, MENU_BOX, is_link):
                failures.append(f"the links stay on the page after the menu (see {shot})")

            # The backlog shows the menu page as it was read (once the page being read has faded out under it).
            game.wait_for_click_wait(1)
            game.key("Up")
            image = wait_for(game, menu_whole)
            shot = os.path.join(scratch, "3-backlog.png")
            PlayX11.write_png(shot, *image)
            check_menu(image, shot, "the menu page in the backlog")
            game.key("Escape")
            wait_for(game, lambda im: not pixels(im, MENU_BOX, is_link))

            # The game loads the save made at the menu's stop. A Return that comes while the backlog is still
            # closing is the backlog's: the player presses again, at the stop a Return reads nothing on.
            deadline = time.monotonic() + PlayX11.GUARD
            while "loading the menu" not in game.output() and time.monotonic() < deadline:
                game.key("Return")
                try:
                    game.wait_for_output("loading the menu", timeout=1.0)
                except AssertionError:
                    pass
            game.wait_for_output("loading the menu")
            if not game.wait_for_count("page: menu", 2) or not game.wait_for_stop(2, failures):
                failures.append("the load did not come back to the menu")
            else:
                image = wait_for(game, lambda im: len(pixels(im, MENU_BOX, is_link)) > 200)
                shot = os.path.join(scratch, "4-loaded-menu.png")
                PlayX11.write_png(shot, *image)
                centres = check_menu(image, shot, "the loaded menu")
                if centres[2] is not None:
                    game.move(*centres[2])
                    game.settle(0.3)
                    game.click(*centres[2])
                    game.expect_output("picked plums", failures, "a click on the loaded menu's last link did nothing")
        output = game.end(failures)
    return PlayX11.report(failures, output, "a menu keeps its font's box after [/font]")


if __name__ == "__main__":
    sys.exit(main())
