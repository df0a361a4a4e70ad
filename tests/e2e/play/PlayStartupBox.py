#!/usr/bin/env python3
"""The start-up error box of a game whose boot scenario is missing, played as a player meets it: the box is named as
the game's window is (WM_NAME typed COMPOUND_TEXT, found by a search by name as xdotool's, and _NET_WM_NAME in
UTF-8), and a click on OK ends the engine with exit code 1, with nothing of Xlib's on standard error. A picture of
the box is saved for a person to look at.

    PlayStartupBox.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = "起動エラー"


def find_box(game, timeout=PlayX11.GUARD):
    """The shown window whose _NET_WM_NAME is the box's title, once its WM_NAME is written as the game's window's
    is; or the window with that _NET_WM_NAME as it is when the guard runs out, or None. The guard is only a guard:
    a loaded machine shows the box later."""
    seen = None

    def named():
        nonlocal seen
        for window in game.display.shown_windows():
            raw, _ = game.display.property(window, "_NET_WM_NAME")
            if raw == TITLE.encode():
                seen = window
                if game.display.property(window, "WM_NAME")[1] == "COMPOUND_TEXT":
                    return window
        return None

    return PlayX11.wait_until(named, timeout, alive=lambda: game.process.poll() is None) or seen


def main():
    tavmere, _, scratch = sys.argv[1:4]
    PlayX11.use_utf8_locale()
    failures = []
    game = PlayX11.Game(tavmere, os.path.join(HERE, "startup_box"), scratch)
    with game:
        box = find_box(game)
        if box is None:
            failures.append(f"no box named {TITLE!r} showed (the X server needs xfonts-base for SDL's boxes)")
        else:
            width, height, rows = game.display.image(box)
            PlayX11.write_png(os.path.join(scratch, "startup-box.png"), width, height, rows)
            raw, kind = game.display.property(box, "WM_NAME")
            if kind != "COMPOUND_TEXT":
                failures.append(f"the box's WM_NAME is typed {kind} (bytes {raw!r}), not COMPOUND_TEXT")
            found = game.display.text_property(box, "WM_NAME", multibyte=True)
            if found != TITLE:
                failures.append(f"a search by name reads the box's WM_NAME as {found!r}, not {TITLE!r}")
            game.display.click_box_button(box, width, height, rows)
            try:
                game.exit_code = game.process.wait(timeout=PlayX11.GUARD)
            except Exception:
                failures.append("the engine still ran a minute after OK")
            if game.exit_code is not None and game.exit_code != 1:
                failures.append(f"exit code {game.exit_code} after OK, not 1")
        output = game.output()
        if "起動スクリプト" not in output:
            failures.append("standard error does not hold the start-up error's text")
        if "XIO" in output:
            failures.append("Xlib's complaint about its connection reached standard error")
        failures += [f"the game's output holds {marker!r}" for marker in game.fatal_markers()]
    return PlayX11.report(failures, output, "the start-up error box is named as the game's window is, and OK ends "
                          "the engine quietly")


if __name__ == "__main__":
    sys.exit(main())
