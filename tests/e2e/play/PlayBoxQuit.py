#!/usr/bin/env python3
"""A quit asked while one of the engine's boxes shows: the box goes and the engine ends within a second of processor
time (QuitBound's measure, which a loaded machine does not stretch), with exit code 0 as for any quit. The box of
F5's reload in the debug mode is ended by SIGTERM (the game then closes as always, autosave included); the start-up
error box of a game whose boot scenario is missing by SIGINT. Pictures of each box are saved for a person to look
at.

    PlayBoxQuit.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import signal
import sys
import time

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import QuitBound  # noqa: E402


def find_box(game, title, timeout=PlayX11.GUARD):
    """The shown window whose WM_NAME is title, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and game.process.poll() is None:
        for window in game.display.shown_windows():
            if game.display.text_property(window, "WM_NAME") == title:
                return window
        time.sleep(0.05)
    return None


def quit_while_box_shows(game, title, how, picture, failures):
    box = find_box(game, title)
    if box is None:
        failures.append(f"no box titled {title!r} showed (the X server needs xfonts-base for SDL's boxes)")
        return
    width, height, rows = game.display.image(box)
    PlayX11.write_png(picture, width, height, rows)
    if QuitBound.quit_on_sigterm(game.process, title, failures, how=how) is None:
        return
    game.exit_code = game.process.returncode
    if game.exit_code != 0:
        failures.append(f"exit code {game.exit_code} after {how.name} while the box showed")
    deadline = time.monotonic() + PlayX11.GUARD
    while box in game.display.shown_windows() and time.monotonic() < deadline:
        time.sleep(0.05)
    if box in game.display.shown_windows():
        failures.append("the box still shows after the engine ended")


def main():
    tavmere, _, scratch = sys.argv[1:4]
    PlayX11.use_utf8_locale()
    failures = []
    game = PlayX11.Game(tavmere, os.path.join(HERE, "box_quit", "reload"), scratch)
    with game:
        game.wait_for_click_wait(1)
        game.key("F5")
        quit_while_box_shows(game, "デバッグ", signal.SIGTERM, os.path.join(scratch, "reload-box.png"), failures)
        if not os.path.isfile(os.path.join(game.folder, "autosave.dat")):
            failures.append("no autosave.dat: the close after the box was not the normal one")
        if "read on" in game.output():
            failures.append("the game read on past its click wait after the quit")
        output = game.output()
    game = PlayX11.Game(tavmere, os.path.join(HERE, "box_quit", "noboot"), scratch)
    with game:
        quit_while_box_shows(game, "起動エラー", signal.SIGINT, os.path.join(scratch, "startup-box.png"), failures)
        output += game.output()
        if "起動スクリプト" not in game.output():
            failures.append("standard error does not hold the start-up error's text")
    return PlayX11.report(failures, output,
                          "a quit closes the reload box and the start-up error box within a second of processor time")


if __name__ == "__main__":
    sys.exit(main())
