#!/usr/bin/env python3
"""The guide's first game played with the pointer and keys: a click reads on, a click on "Left" follows the link,
Return reads on to the end, and the game ends by itself at its "exit". The window's title is the caption's.

    PlayFirstGame.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    tavmere, _, scratch = sys.argv[1:4]
    game_folder = os.path.join(HERE, "..", "..", "..", "docs", "first-game")
    failures = []
    with PlayX11.Game(tavmere, game_folder, scratch, name="first-game") as game:
        # Each press waits for the game's word that it listens: a press before that is lost.
        game.wait_for_click_wait(1)
        title = PlayX11.wait_until(lambda: game.property("_NET_WM_NAME")[0] == b"My first game")
        if not title:
            title, kind = game.property("_NET_WM_NAME")
            failures.append(f"the window's title is {title!r} ({kind})")
        game.click(300, 150)
        game.wait_for_stop(1)
        game.save_png(os.path.join(scratch, "menu.png"))
        # "Left" is the third line of the text box (top 310, lines 32 px apart).
        game.click(60, 392)
        for wait in (2, 3):
            game.wait_for_click_wait(wait)
            if wait == 2:
                game.save_png(os.path.join(scratch, "left.png"))
            game.key("Return")
        try:
            game.process.wait(timeout=PlayX11.GUARD)
        except Exception:
            failures.append("the game did not reach its end with a click, a link and Return")
        output = game.end(failures)
    return PlayX11.report(failures, output, "first game: played to its end")


if __name__ == "__main__":
    sys.exit(main())
