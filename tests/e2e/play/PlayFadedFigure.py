#!/usr/bin/env python3
"""Figures faded in by tweens come back whole after the backlog and after hiding the text: "20" was faded in by a
tween the scenario waited for, "21" is still fading in when the backlog opens. Up opens the backlog and Esc closes
it; Space hides the text and Space again brings it back. Each time both figures fade out and back in to full.

    PlayFadedFigure.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
BACKGROUND, FIGURE_20, FIGURE_21 = 0x204060, 0xE0C040, 0x40C0E0
AT_20, AT_21 = (140, 320), (500, 320)
# The engine's fades take a second: the checks wait for their end (on a loaded machine, for longer).


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []

    def expect(game, what, where, colour, picture):
        got = game.wait_for_pixel(*where, lambda seen: PlayX11.near(seen, colour))
        if not PlayX11.near(got, colour):
            got_text = "nothing" if got is None else f"{got:06x}"
            failures.append(f"{what}: {got_text} at {where}, not {colour:06x} (see {picture})")

    with PlayX11.Game(tavmere, os.path.join(HERE, "faded_figure"), scratch) as game:
        game.wait_for_output("the figures are in")
        shot = os.path.join(scratch, "1-faded-in.png")
        expect(game, "figure 20 after its tween", AT_20, FIGURE_20, shot)
        game.save_png(shot)
        fading = game.wait_for_pixel(*AT_21, lambda seen: not PlayX11.near(seen, BACKGROUND))
        if PlayX11.near(fading, FIGURE_21) or PlayX11.near(fading, BACKGROUND):
            failures.append("figure 21 should be half-way through its eight-second fade")

        # The backlog and hiding open at a click wait: a key before the game waits there is lost.
        game.wait_for_click_wait(1)
        for name, open_key, close_key in (("backlog", "Up", "Escape"), ("hiding", "space", "space")):
            game.key(open_key)
            shot = os.path.join(scratch, f"2-{name}.png")
            expect(game, f"figure 20 during the {name}", AT_20, BACKGROUND, shot)
            expect(game, f"figure 21 during the {name}", AT_21, BACKGROUND, shot)
            game.save_png(shot)
            game.key(close_key)
            shot = os.path.join(scratch, f"3-after-{name}.png")
            expect(game, f"figure 20 after the {name}", AT_20, FIGURE_20, shot)
            expect(game, f"figure 21 after the {name} (its tween was finished)", AT_21, FIGURE_21, shot)
            game.save_png(shot)

        game.click(320, 100)
        game.expect_output("read on", failures,
                            "a click after all that did not read on")
        output = game.end(failures)
    return PlayX11.report(failures, output, "faded figures: back whole after the backlog and after hiding")


if __name__ == "__main__":
    sys.exit(main())
