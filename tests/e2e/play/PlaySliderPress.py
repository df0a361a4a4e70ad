#!/usr/bin/env python3
"""A volume slider at a click wait, its left part over a panel with a click handler: dragging the knob (a 20 x 28
knob on a 300 x 12 track, grabbed by its part below the track) and pressing the track move the knob, and the press
reaches nothing else: the click wait goes on and the panel's click handler does not run. A click away from both
then reads on with the volume the drags left, and a click on the panel beside the slider runs its handler.

    PlaySliderPress.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
BACKGROUND, PANEL, TRACK, KNOB = 0x203040, 0x305070, 0x808080, 0xE04040
# The track spans x 170 to 469 and y 300 to 311; at 50 the knob stands at x 310 to 329, y 300 to 327. The panel
# spans x 120 to 299 and y 280 to 339: the knob's drag starts beside it, the track's on it.


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []
    game = PlayX11.Game(tavmere, os.path.join(HERE, "slider_press"), scratch)
    PlayX11.write_png(os.path.join(game.folder, "track.png"), 300, 12, [[TRACK] * 300 for _ in range(12)])
    PlayX11.write_png(os.path.join(game.folder, "knob.png"), 20, 28, [[KNOB] * 20 for _ in range(28)])
    with game:
        game.wait_for_output("at the click wait")
        game.wait_for_click_wait(1)
        knob = game.wait_for_pixel(320, 322, KNOB)
        game.save_png(os.path.join(scratch, "1-slider.png"))
        if knob != KNOB:
            failures.append("the knob's lower part is not at (320, 322) before the drag")

        # The knob by its lower part, below the track, dragged 100 pixels to the right: only the click wait is under
        # it.
        game.drag((320, 322), (420, 322))
        moved = game.wait_for_pixel(420, 322, KNOB), game.wait_for_pixel(320, 322, BACKGROUND)
        shot = os.path.join(scratch, "2-knob-dragged.png")
        game.save_png(shot)
        if moved != (KNOB, BACKGROUND):
            failures.append(f"the knob did not follow the drag by its lower part (see {shot})")
        # The track itself, pressed and dragged to the left, over the panel.
        game.drag((260, 305), (200, 305))
        knob = game.wait_for_pixel(200, 322, KNOB)
        shot = os.path.join(scratch, "3-track-dragged.png")
        game.save_png(shot)
        if knob != KNOB:
            failures.append(f"the knob did not follow the drag on the track (see {shot})")

        output = game.output()
        if "read on" in output:
            failures.append("a press on the slider read on past the click wait")
        if "the panel was clicked" in output:
            failures.append("a press on the slider reached the panel under it")

        # Away from the slider and the panel a click reads on; on the panel beside the slider it is the panel's.
        game.click(320, 100)
        game.expect_output("read on with the volume at 7", failures,
                            "a click away from the slider did not read on with the volume at 7 (knob at 190)")
        game.save_png(os.path.join(scratch, "4-read-on.png"))
        game.click(140, 330)
        game.expect_output("the panel was clicked", failures,
                            "a click on the panel beside the slider did not reach it")
        output = game.end(failures)
    return PlayX11.report(failures, output,
                          "slider press: the slider's alone, by the knob's whole picture and the track")


if __name__ == "__main__":
    sys.exit(main())
