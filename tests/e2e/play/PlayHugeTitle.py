#!/usr/bin/env python3
"""A window title of 16 MiB set by a caption tag, then one of 4 MiB from Lua (a value from Lua holds at most 8 MiB),
in a real X11 window: the game goes on (the X server never sees the whole title, and nothing it refuses ends the game), the window's names hold the title's
start cut on a whole character, the cut is told, and a short title after it shows as written. The game ends with
exit code 0 and without an X error.

    PlayHugeTitle.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
HUGE = 16 * 1024 * 1024
# A title from Lua as long as a value from Lua may be and still far past the bound.
FROM_LUA = 4 * 1024 * 1024
# The most bytes of a title the game keeps, in its own character set (UTF-8 here).
BOUND = 4096
SHORT_TITLE = "Tavmere の続き"

# The scenario holds the tag's title itself; Lua makes its own.
SCENARIO = """[caption data="{huge}"]
[debugprint data="the long title is set"]
長い題名です。@
[caption data="{short}"]
[debugprint data="the short title is set"]
[lua]
function longTitle(lua)
  lua:tag({{'caption', data = string.rep('題', {count})}})
end
[/lua]
次は Lua から。@
[calllua function=longTitle]
[debugprint data="the title from Lua is set"]
[stop]
"""


def wait_for_name(game, wanted, timeout=PlayX11.GUARD):
    """_NET_WM_NAME once it is what wanted accepts (the last bytes read when it never is). The timeout is only a
    guard: a loaded machine writes later."""
    raw = None

    def read():
        nonlocal raw
        raw, _ = game.property("_NET_WM_NAME")
        return wanted(raw)

    PlayX11.wait_until(read, timeout, alive=lambda: game.process.poll() is None)
    return raw


def check_cut_title(game, character, failures, source):
    raw = wait_for_name(game, lambda raw: raw is not None and raw.startswith(character.encode() * 4))
    if raw is None or not raw.startswith(character.encode() * 4):
        failures.append(f"after the long title {source}, _NET_WM_NAME holds {raw[:40]!r}...")
        return
    if len(raw) > BOUND or len(raw) < BOUND - 3:
        failures.append(f"the long title {source} reached the window with {len(raw)} bytes, not about {BOUND}")
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError:
        failures.append(f"the long title {source} was cut inside a character: it ends in {raw[-4:]!r}")
    name = game.display.text_property(game.window, "WM_NAME")
    if name is None or not name.startswith(character * 4):
        failures.append(f"after the long title {source}, WM_NAME reads {str(name)[:40]!r}...")


def main():
    tavmere, _, scratch = sys.argv[1:4]
    PlayX11.use_utf8_locale()
    failures = []
    game = PlayX11.Game(tavmere, os.path.join(HERE, "huge_title"), scratch)
    with open(os.path.join(game.folder, "main.iet"), "w", encoding="utf-8") as scenario:
        scenario.write(SCENARIO.format(huge="語" * (HUGE // 3 + 1), short=SHORT_TITLE, count=FROM_LUA // 3 + 1))
    with game:
        game.wait_for_output("the long title is set")
        check_cut_title(game, "語", failures, "of the tag")
        game.wait_for_click_wait(1)
        game.click(160, 120)
        game.wait_for_output("the short title is set")
        raw = wait_for_name(game, lambda raw: raw == SHORT_TITLE.encode())
        if raw != SHORT_TITLE.encode():
            failures.append(f"the short title after the long one reads {raw[:40]!r}...")
        if game.display.text_property(game.window, "WM_NAME") != SHORT_TITLE:
            failures.append("WM_NAME does not read the short title after the long one")
        game.wait_for_click_wait(2)
        game.click(160, 120)
        game.wait_for_output("the title from Lua is set")
        check_cut_title(game, "題", failures, "from Lua")
        game.save_png(os.path.join(scratch, "huge-title.png"))
        output = game.end(failures)
    for told in ("main.iet(1): [caption] the title of 16777218 bytes is cut to its first 4095 bytes",
                 "[caption] the title of 4194306 bytes is cut to its first 4095 bytes"):
        if told not in output:
            failures.append(f"the game did not say {told!r}")
    return PlayX11.report(failures, output,
                          "a title of 16 MiB from a tag and of 4 MiB from Lua is cut, told, and the game goes on")


if __name__ == "__main__":
    sys.exit(main())
