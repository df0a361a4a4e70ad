#!/usr/bin/env python3
"""A name plate the game hid stays hidden after the backlog and after hiding the text: the plate is listed for both
with the window behind the text, and the game hides it with [lyprop id=plate visible=0] on a narration page. Up
then Esc, and Space twice, fade the window out and back in; the plate stays hidden. On the next speech the game
shows the plate again and both aids bring it back as usual. A game saved on the narration page and loaded again
keeps the plate hidden through both aids.

    PlayHiddenPlate.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
BACKGROUND, PLATE, WINDOW = 0x204060, 0xE0C040, 0x101830
AT_PLATE, AT_WINDOW = (120, 260), (600, 450)


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []

    def look(game, picture, plate, what):
        """The window is back: the plate shows as the game last set it."""
        shot = os.path.join(scratch, picture)
        if not game.wait_for_colour(AT_WINDOW, WINDOW):
            game.save_png(shot)
            failures.append(f"{what}: the window never came back (see {shot})")
            return
        # The window and the plate fade in together: by the time the window is whole, so is a shown plate.
        game.wait_for_colour(AT_PLATE, plate, timeout=1.5)
        game.save_png(shot)
        got = game.pixel(*AT_PLATE)
        if not PlayX11.near(got, plate):
            got_text = "nothing" if got is None else f"{got:06x}"
            failures.append(f"{what}: {got_text} where the plate is, not {plate:06x} (see {shot})")

    def both_aids(game, step, plate, page):
        for name, open_key, close_key in (("backlog", "Up", "Escape"), ("hiding", "space", "space")):
            game.key(open_key)
            if not game.wait_for_colour(AT_WINDOW, BACKGROUND):
                shot = os.path.join(scratch, f"{step}-{name}-open.png")
                game.save_png(shot)
                failures.append(f"{page}: the {name} did not fade the window out (see {shot})")
                continue
            game.save_png(os.path.join(scratch, f"{step}-{name}-open.png"))
            if PlayX11.near(game.pixel(*AT_PLATE), PLATE):
                failures.append(f"{page}: the plate shows during the {name}")
            game.key(close_key)
            look(game, f"{step}-after-{name}.png", plate, f"{page}, after the {name}")

    with PlayX11.Game(tavmere, os.path.join(HERE, "hidden_plate"), scratch) as game:
        # Each key waits for the game's word that it waits at the page's click wait: a key before that is lost.
        game.wait_for_output("page: speech")
        if not game.wait_for_colour(AT_PLATE, PLATE):
            failures.append("the plate does not show on the first speech")
        game.wait_for_click_wait(1)
        game.key("Return")

        game.wait_for_output("page: narration")
        game.wait_for_click_wait(2)
        look(game, "1-narration.png", BACKGROUND, "the narration page")
        both_aids(game, 2, BACKGROUND, "the narration page")

        game.key("Return")
        game.wait_for_output("page: speech again")
        game.wait_for_click_wait(3)
        look(game, "3-speech.png", PLATE, "the second speech")
        both_aids(game, 4, PLATE, "the second speech")

        # The game loads the save made on the narration page.
        game.key("Return")
        game.wait_for_output("loading")
        if not game.wait_for_count("page: narration", 2) or not game.wait_for_click_wait(4, failures):
            failures.append("the load did not come back to the narration page")
        else:
            look(game, "5-loaded.png", BACKGROUND, "the loaded narration page")
            both_aids(game, 6, BACKGROUND, "the loaded narration page")
        output = game.end(failures)
    return PlayX11.report(failures, output, "a hidden plate: stays hidden after the backlog and hiding, saves keep it")


if __name__ == "__main__":
    sys.exit(main())
