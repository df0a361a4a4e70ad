#!/usr/bin/env python3
"""A choice clicked together with Shift while the game's frames are busy: the frame that takes in both runs the choice
up to the first page's click wait, and the Shift pressed with the click still starts skipping there; the three pages
pass without a click and the game ends.

    PlayBusyChoice.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    tavmere, play, scratch = sys.argv[1:4]
    failures = []
    with PlayX11.Game(tavmere, os.path.join(play, "busy_choice"), scratch) as game:
        game.wait_for_stop(1)
        # The click and the key go in while a busy frame runs: the next frame takes both in at once.
        busy = game.output().count("a busy frame")
        game.wait_for_count("a busy frame", busy + 1)
        game.click(50, 32, hold=0.05)
        game.key("Shift_L", hold=0.05)
        game.expect_output("past three", failures, "Shift pressed with the click on the choice did not start skipping")
        try:
            game.process.wait(timeout=PlayX11.GUARD)
        except Exception:
            failures.append("the game did not reach its end")
        output = game.end(failures)
    return PlayX11.report(failures, output, "busy choice: Shift pressed with the click skips the pages it leads to")


if __name__ == "__main__":
    sys.exit(main())
