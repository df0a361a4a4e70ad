#!/usr/bin/env python3
"""Japanese in the window's title and in the engine's message box, with an environment that names no UTF-8 locale
(LC_ALL=C, as a bare session or a service may have): WM_NAME, which older tools and window lists read, holds the
title as text they can convert ("Tavmere デモ", not the UTF-8 bytes typed as Latin-1), and so does _NET_WM_NAME.
WM_NAME is typed as X11 clients expect it: COMPOUND_TEXT for the Japanese title, which a search by name (as
xdotool's, XmbTextPropertyToTextList) reads in a UTF-8 and in a C locale; STRING for a later Latin-1 title, which
XFetchName reads.
F5 in the debug mode reloads the scenario and says so in a box: the box is a window of its own whose title reads
"デバッグ" and its lines show (its picture is saved for a person to look at). A click on OK closes it and the
game goes on.

    PlayJapaneseTitle.py <tavmere executable> <play folder> <scratch folder>
"""
import locale
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE, BOX_TITLE, LATIN_TITLE = "Tavmere デモ", "デバッグ", "Café Tavmere"


def lit_pixels(rows, height):
    """Light pixels above a box's button row: its lines of text, light on dark."""
    return sum(1 for row in rows[:max(height - 50, 0)] for colour in row
               if min((colour >> 16) & 255, (colour >> 8) & 255, colour & 255) > 150)


def main():
    tavmere, _, scratch = sys.argv[1:4]
    PlayX11.use_utf8_locale()
    failures = []
    game = PlayX11.Game(tavmere, os.path.join(HERE, "japanese_title"), scratch)
    # The game runs in the C locale, whatever the test's own.
    for name in [name for name in game.env if name.startswith("LC_") or name == "LANG"]:
        del game.env[name]
    game.env["LC_ALL"] = "C"
    with game:
        game.wait_for_output("the title is set")
        # The title reaches the X server after the line that says it is set.
        PlayX11.wait_until(lambda: game.display.text_property(game.window, "WM_NAME") == TITLE)
        game.save_png(os.path.join(scratch, "1-game.png"))
        raw, kind = game.property("WM_NAME")
        title = game.display.text_property(game.window, "WM_NAME")
        if title != TITLE:
            failures.append(f"WM_NAME reads {title!r} (type {kind}, bytes {raw!r}), not {TITLE!r}")
        if kind != "COMPOUND_TEXT":
            failures.append(f"WM_NAME is typed {kind} (bytes {raw!r}), not COMPOUND_TEXT")
        found = game.display.text_property(game.window, "WM_NAME", multibyte=True)
        if found != TITLE:
            failures.append(f"a search by name in a UTF-8 locale reads WM_NAME as {found!r}, not {TITLE!r}")
        utf8_locale = locale.setlocale(locale.LC_CTYPE)
        locale.setlocale(locale.LC_CTYPE, "C")
        found = game.display.text_property(game.window, "WM_NAME", multibyte=True)
        locale.setlocale(locale.LC_CTYPE, utf8_locale)
        if found is None or not found.startswith("Tavmere "):
            failures.append(f"a search by name in the C locale reads WM_NAME as {found!r}, without \"Tavmere \"")
        raw, kind = game.property("_NET_WM_NAME")
        if raw != TITLE.encode() or kind != "UTF8_STRING":
            failures.append(f"_NET_WM_NAME holds {raw!r} ({kind})")

        # F5 reloads at the click wait: a key before the game waits there is lost.
        game.wait_for_click_wait(1)
        game.key("F5")

        def other_window():
            others = [window for window in game.display.shown_windows() if window != game.window]
            return others[0] if others else None

        box = PlayX11.wait_until(other_window)
        if box is None:
            failures.append("F5 showed no box (the X server needs its core fonts, xfonts-base, for SDL's boxes)")
        else:
            def box_drawn():
                """The box's picture once its title is set and its text shows, else None."""
                if game.display.text_property(box, "WM_NAME") is None:
                    return None
                width, height, rows = game.display.image(box)
                return (width, height, rows) if lit_pixels(rows, height) >= 500 else None

            width, height, rows = PlayX11.wait_until(box_drawn) or game.display.image(box)
            shot = os.path.join(scratch, "2-box.png")
            PlayX11.write_png(shot, width, height, rows)
            box_title = game.display.text_property(box, "WM_NAME")
            if box_title != BOX_TITLE:
                raw, kind = game.display.property(box, "WM_NAME")
                failures.append(f"the box's WM_NAME reads {box_title!r} (type {kind}, bytes {raw!r}) (see {shot})")
            raw, kind = game.display.property(box, "_NET_WM_NAME")
            if raw != BOX_TITLE.encode():
                failures.append(f"the box's _NET_WM_NAME holds {raw!r} ({kind})")
            # Its five lines of text, light on dark, above the button (a box that cannot convert them shows none).
            lit = lit_pixels(rows, height)
            if lit < 500:
                failures.append(f"the box shows {lit} pixels of text, not its five lines (see {shot})")
            game.display.click_box_button(box, width, height, rows)
            if not PlayX11.wait_until(lambda: box not in game.display.shown_windows()):
                failures.append("a click on OK did not close the box")

        game.click(320, 240)
        game.expect_output("read on", failures,
                            "after the box a click did not read on")
        game.wait_for_output("the Latin-1 title is set")
        PlayX11.wait_until(lambda: game.property("WM_NAME")[0] == LATIN_TITLE.encode("latin-1"))
        raw, kind = game.property("WM_NAME")
        if kind != "STRING" or raw != LATIN_TITLE.encode("latin-1"):
            failures.append(f"the Latin-1 title's WM_NAME holds {raw!r} ({kind}), not STRING")
        fetched = game.display.fetch_name(game.window)
        if fetched != LATIN_TITLE:
            failures.append(f"XFetchName reads {fetched!r}, not {LATIN_TITLE!r}")
        raw, kind = game.property("_NET_WM_NAME")
        if raw != LATIN_TITLE.encode() or kind != "UTF8_STRING":
            failures.append(f"the Latin-1 title's _NET_WM_NAME holds {raw!r} ({kind})")
        output = game.end(failures)
    return PlayX11.report(failures, output,
                          "Japanese title and box: WM_NAME (COMPOUND_TEXT, then STRING), _NET_WM_NAME and the box's "
                          "title read as written")


if __name__ == "__main__":
    sys.exit(main())
