#!/usr/bin/env python3
"""The guide's settings screen called from the right-click menu, played as the guide writes it ("rclick.iet" and
"settings.iet" are taken from docs/guide.md). Its voice slider on s.segain.voice, never set, starts at full (the
knob at the right end); dragged to the left and set back by "Default", its knob returns to the right end. The
screen's own "Back" shows the menu again. Opened once more, the right button inside the screen leaves the menu: the
screen's layer, its slider and the menu's text go, and the story's next page comes in the story's own box
(s.current_message_layer empty again), not in the screen's message layer.

    PlayRclickSettings.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import re
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
GUIDE = os.path.join(HERE, "..", "..", "..", "docs", "guide.md")
BACKGROUND, SCREEN, TRACK, KNOB, STORY = 0x203040, 0x283848, 0x808080, 0xE04040, 0xFFE040
# The track spans x 170 to 469 and y 200 to 211; the 20 x 28 knob stands at x 170 to 189 at 0 and 450 to 469 at
# 1000. Links are lines of 32 pixels from the top-left corner of their message layer.
KNOB_AT_FULL, KNOB_AT_NONE = (460, 220), (180, 220)
LINE = lambda n: (30, 20 + 32 * n)  # noqa: E731
AWAY = (320, 300)


def guide_example(info):
    with open(GUIDE, encoding="utf-8") as guide:
        found = re.search(r"```" + re.escape(info) + r"\n(.*?)```", guide.read(), re.S)
    if not found:
        raise AssertionError(f"the guide has no example {info!r}")
    return found.group(1)


def story_pixels(image):
    """How many pixels of the story's yellow stand in the story's box, and how many anywhere above it."""
    width, height, rows = image
    inside = above = 0
    for y in range(height):
        for x in range(width):
            if PlayX11.near(rows[y][x], STORY, 40):
                if y >= 370:
                    inside += 1
                else:
                    above += 1
    return inside, above


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []
    game = PlayX11.Game(tavmere, os.path.join(HERE, "rclick_settings"), scratch)
    for name, info in (("rclick.iet", "iet rclicksettings"), ("settings.iet", "iet settingsscreen")):
        with open(os.path.join(game.folder, name), "w", encoding="utf-8") as scenario:
            scenario.write(guide_example(info))
    os.makedirs(os.path.join(game.folder, "image"), exist_ok=True)
    PlayX11.write_png(os.path.join(game.folder, "image", "slider_track.png"), 300, 12,
                      [[TRACK] * 300 for _ in range(12)])
    PlayX11.write_png(os.path.join(game.folder, "image", "slider_knob.png"), 20, 28, [[KNOB] * 20 for _ in range(28)])
    with game:
        game.wait_for_click_wait(1)
        game.click(*AWAY, button=3)
        game.wait_for_stop(1)
        game.save_png(os.path.join(scratch, "1-menu.png"))
        game.click(*LINE(0))
        game.wait_for_stop(2)
        shot = os.path.join(scratch, "2-settings.png")
        if game.wait_for_pixel(600, 300, SCREEN) != SCREEN:
            game.save_png(shot)
            failures.append(f"the settings screen's layer does not show (see {shot})")
        if game.wait_for_pixel(*KNOB_AT_FULL, KNOB) != KNOB:
            game.save_png(shot)
            failures.append(f"the slider of s.segain.voice, never set, does not start at full (see {shot})")
        game.save_png(shot)

        # Dragged to the silent end, then "Default": the slider made again shows the value stored.
        game.drag(KNOB_AT_FULL, (KNOB_AT_NONE[0] - 40, KNOB_AT_NONE[1]))
        if game.wait_for_pixel(*KNOB_AT_NONE, KNOB) != KNOB:
            failures.append("the knob did not follow the drag to the left end")
        game.click(*LINE(1))
        game.wait_for_stop(3)
        if game.wait_for_pixel(*KNOB_AT_FULL, KNOB) != KNOB:
            failures.append("after \"Default\" the knob is not back at full")
        game.save_png(os.path.join(scratch, "3-default.png"))

        # The screen's own "Back" takes it away and shows the menu; "Settings" opens it again, at the stored value.
        game.click(*LINE(2))
        game.wait_for_stop(4)
        if game.wait_for_pixel(600, 300, BACKGROUND) != BACKGROUND:
            failures.append("the screen's \"Back\" did not take its layer away")
        game.click(*LINE(0))
        game.wait_for_stop(5)
        if game.wait_for_pixel(*KNOB_AT_FULL, KNOB) != KNOB:
            failures.append("the screen opened again does not show the voice at full")

        # The right button inside the settings screen: back at the story's wait, everything of the menu gone.
        game.click(*AWAY, button=3)
        gone = game.wait_for_pixel(600, 300, BACKGROUND), game.wait_for_pixel(*KNOB_AT_FULL, BACKGROUND)
        shot = os.path.join(scratch, "4-left.png")
        game.save_png(shot)
        if gone[0] != BACKGROUND:
            failures.append(f"the settings screen's layer stayed after the right button (see {shot})")
        if gone[1] != BACKGROUND:
            failures.append(f"the settings screen's slider stayed after the right button (see {shot})")
        if "page two" in game.output():
            failures.append("the right button read on past the story's wait")

        game.click(*AWAY)
        game.expect_output("page two in [], voice at 1000", failures,
                           "the story's next page did not run in the first message layer with the voice at 1000")
        game.wait_for_click_wait(2, failures)
        shot = os.path.join(scratch, "5-page-two.png")
        game.wait_for_pixel(*AWAY, BACKGROUND)
        inside, above = story_pixels(game.image())
        game.save_png(shot)
        if inside == 0 or above != 0:
            failures.append(f"the story's next page is not in the story's box alone ({inside} of its pixels there, "
                            f"{above} above it; see {shot})")
        output = game.end(failures)
    return PlayX11.report(failures, output,
                          "right-click settings: the guide's screen left by the right button, its slider at full")


if __name__ == "__main__":
    sys.exit(main())
