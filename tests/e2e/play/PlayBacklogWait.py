#!/usr/bin/env python3
"""The story never moves on behind the backlog or the hidden text. A click starts a figure's entrance that the
scenario waits for (600 ms); after it the name plate goes and the next line is read. Up (the backlog) or Space
(hiding) pressed a quarter of a second after the click does nothing while the figure comes in: the entrance ends
and the plate goes. At the next click wait the same key opens the backlog or hides the text, and the story stays
there until the player comes back.

On a busy machine the key's frame may fall on a click wait instead (with the click, or after the entrance); the
aid then opens there, and the story must wait behind it all the same.

    PlayBacklogWait.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys
import time

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
BACKGROUND, FIGURE, PLATE, WINDOW = 0x204060, 0xE0C040, 0x40C0E0, 0x101830
AT_FIGURE, AT_PLATE, AT_WINDOW = (500, 140), (120, 260), (600, 450)
ENTRANCE = 0.6


def wait_for_count(game, text, count, timeout=PlayX11.GUARD):
    return game.wait_for_count(text, count, timeout)


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []

    with PlayX11.Game(tavmere, os.path.join(HERE, "backlog_wait"), scratch) as game:
        # Past the first page with a click, which the window under the pointer takes at once (a key sent before the
        # window has the keyboard would be lost, and one sent again could read on twice), once the game waits for it
        # (a click before that is taken by the start and lost). Round n waits at click waits 2n and 2n + 1.
        game.wait_for_click_wait(1)
        game.click(*AT_WINDOW)
        if not wait_for_count(game, "before the entrance", 1):
            failures.append("a click did not read on past the first page")
        for n, (name, open_key, close_key) in enumerate((("backlog", "Up", "Escape"), ("hiding", "space", "space")),
                                                      start=1):
            def held(what, text, count, picture):
                """The aid shows: the story writes nothing more while it does, and goes on once it closes."""
                shot = os.path.join(scratch, f"{n}-{name}-{picture}.png")
                game.save_png(shot)
                written = game.output().count(text)
                time.sleep(ENTRANCE + 0.4)
                if game.output().count(text) != written:
                    failures.append(f"{what}: the story went on behind the {name} (see {shot})")
                game.key(close_key)
                if not game.wait_for_colour(AT_WINDOW, WINDOW):
                    failures.append(f"{what}: the window did not come back after the {name}")

            if not wait_for_count(game, "before the entrance", n):
                failures.append(f"round {n}: the game never came to the entrance")
                break
            game.wait_for_colour(AT_PLATE, PLATE)
            if not game.wait_for_click_wait(2 * n, failures):
                break
            game.click(320, 100)
            # The player's key a quarter of a second after the click, meant to fall during the entrance (a loaded
            # machine may put it on a click wait instead; both are judged below).
            time.sleep(0.25)
            entered_before_key = game.output().count("entrance over") >= n
            game.key(open_key)
            if game.wait_for_colour(AT_WINDOW, BACKGROUND, timeout=ENTRANCE + 1.5):
                # The key fell on a click wait: with the click (the entrance has not begun) or after the entrance.
                held(f"the {name} opened by the key", "read on" if entered_before_key else "entrance over",
                     n, "opened-by-the-key")
                # The aid closed where it opened, at a click wait: still the one before the entrance when the entrance
                # has not been written (the click went with the key), and then the entrance waits for a click.
                if game.output().count("entrance over") < n:
                    game.click(320, 100)
            if not wait_for_count(game, "entrance over", n):
                failures.append(f"the entrance never ended after the {name} key")
                break
            shot = os.path.join(scratch, f"{n}-{name}-after-the-entrance.png")
            figure_in = game.wait_for_colour(AT_FIGURE, FIGURE)
            plate_gone = game.wait_for_colour(AT_PLATE, BACKGROUND)
            game.save_png(shot)
            if not figure_in or not plate_gone:
                failures.append(f"after the entrance the figure is not in or the plate not gone (see {shot})")

            # At the click wait after the entrance the key opens the aid, and the story stays there.
            if game.output().count("read on") < n:
                game.wait_for_colour(AT_WINDOW, WINDOW)
                if not game.wait_for_click_wait(2 * n + 1, failures):
                    break
                game.key(open_key)
                if not game.wait_for_colour(AT_WINDOW, BACKGROUND):
                    failures.append(f"the {name} did not open at the click wait")
                else:
                    held(f"the {name} at the click wait", "read on", n, "at-the-click-wait")
                game.key("Return")
            if not wait_for_count(game, "read on", n):
                failures.append(f"a click after the {name} did not read on")
                break
        output = game.end(failures)
    return PlayX11.report(failures, output, "the story waits behind the backlog and the hidden text")


if __name__ == "__main__":
    sys.exit(main())
