#!/usr/bin/env python3
"""The guide's first game played with the pointer and keys: a click reads on, a click on "Left" follows the link,
Return reads on to the end, and the game ends by itself at its "exit". The window's title is the caption's.

    PlayFirstGame.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys
import time

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    tavmere, _, scratch = sys.argv[1:4]
    game_folder = os.path.join(HERE, "..", "..", "..", "docs", "first-game")
    failures = []
    with PlayX11.Game(tavmere, game_folder, scratch, name="first-game") as game:
        game.settle(0.8)
        title, kind = game.property("_NET_WM_NAME")
        if title != b"My first game":
            failures.append(f"the window's title is {title!r} ({kind})")
        game.click(300, 150)
        game.settle(0.8)
        game.save_png(os.path.join(scratch, "menu.png"))
        # "Left" is the third line of the text box (top 310, lines 32 px apart).
        game.click(60, 392)
        game.settle(0.8)
        game.save_png(os.path.join(scratch, "left.png"))
        for _ in range(2):
            game.key("Return")
            game.settle(0.8)
        deadline = time.monotonic() + 5
        while game.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if game.process.poll() is None:
            failures.append("the game did not reach its end with a click, a link and Return")
        output = game.end(failures)
    return PlayX11.report(failures, output, "first game: played to its end")


if __name__ == "__main__":
    sys.exit(main())
