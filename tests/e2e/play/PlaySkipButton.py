#!/usr/bin/env python3
"""A SKIP button acts from its first press, as Shift does. The story's three pages are read once; on the second
pass one click on the button (a layer whose click calls [exec command=skip][return], tags that run for the first
time then) skips the read pages without another click, and the skip stops at the first page
not read before, which then waits for a click as usual.

    PlaySkipButton.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
BUTTON = (570, 40)
AWAY = (300, 300)


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []
    with PlayX11.Game(tavmere, os.path.join(HERE, "skip_button"), scratch) as game:
        # The first pass, read with a click at each page: the story's text is then read, the handler never run.
        for page in (1, 2, 3):
            game.wait_for_click_wait(page)
            game.click(*AWAY)
        game.wait_for_output("page one, pass 2")
        game.wait_for_click_wait(4)
        game.click(*BUTTON)
        game.expect_output("the skip button was pressed", failures, "the button's click did not run its handler")
        game.expect_output("skipping at the unread page: 0", failures,
                           "one press of the button did not skip the read pages up to the unread one")
        output = game.output()
        for page in ("page two, pass 2", "page three, pass 2"):
            if page not in output:
                failures.append(f"the skip passed over {page!r} without running it")
        # The skip stopped at the unread page, which waits for a click.
        if game.wait_for_click_wait(5, failures):
            if "read on past the unread page" in game.output():
                failures.append("the skip went on past the unread page")
            game.save_png(os.path.join(scratch, "unread-page.png"))
            game.click(*AWAY)
            game.expect_output("read on past the unread page", failures,
                               "a click at the unread page did not read on")
        output = game.end(failures)
    return PlayX11.report(failures, output, "skip button: skips from its first press, stops at unread text")


if __name__ == "__main__":
    sys.exit(main())
