#!/usr/bin/env python3
"""A name entry through the dialog tag, typed as a player types it: the dialog shows its message above the empty
field; the field takes eight letters and no more (two more typed change nothing on screen); Return stores the
eight letters shown.

    PlayNameDialog.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys
import time

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
# The message has 39 characters: the dialog's client area is 410 x 112, centred in the 640 x 480 window at (115,
# 184). The message stands at y 194 to 217, the field at y 224 to 249, the buttons from y 256.
DIALOG_LEFT, DIALOG_TOP, DIALOG_WIDTH = 115, 184, 410
MESSAGE_ROWS, FIELD_ROWS = (194, 218), (224, 250)


def dark_pixels(rows, top, bottom):
    """The pixels of text (dark on the controls' light faces) in the dialog's width between two rows."""
    return [(x, y) for y in range(top, bottom) for x in range(DIALOG_LEFT + 12, DIALOG_LEFT + DIALOG_WIDTH - 12)
            if max((rows[y][x] >> 16) & 255, (rows[y][x] >> 8) & 255, rows[y][x] & 255) < 100]


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []
    game = PlayX11.Game(tavmere, os.path.join(HERE, "name_dialog"), scratch)
    with game:
        game.wait_for_output("the dialog opens")

        def message_shows(rows):
            """The dialog's light face spans the message's rows from edge to edge, and the message's letters are on
            it."""
            face = all(min((rows[y][x] >> 16) & 255, (rows[y][x] >> 8) & 255, rows[y][x] & 255) > 200
                       for y in range(*MESSAGE_ROWS) for x in (DIALOG_LEFT + 4, DIALOG_LEFT + DIALOG_WIDTH - 4))
            return face and len(dark_pixels(rows, *MESSAGE_ROWS)) >= 100

        def field_columns():
            _, _, rows = game.image()
            return {x for x, _ in dark_pixels(rows, FIELD_ROWS[0] + 4, FIELD_ROWS[1] - 4)}

        PlayX11.wait_until(lambda: message_shows(game.image()[2]))
        shot = os.path.join(scratch, "1-dialog.png")
        game.save_png(shot)
        _, _, rows = game.image()
        if not message_shows(rows):
            failures.append(f"no message shows above the field (see {shot})")
        if dark_pixels(rows, FIELD_ROWS[0] + 4, FIELD_ROWS[1] - 4):
            empty = [x for x, _ in dark_pixels(rows, FIELD_ROWS[0] + 4, FIELD_ROWS[1] - 4)]
            if max(empty) - min(empty) > 2:
                failures.append(f"the field is not empty at first (see {shot})")

        # Each letter, once the dialog has shown the one before: it adds columns of text to the field, more than the
        # column or two of the blinking caret.
        for letter in "abcdefgh":
            shown = len(field_columns())
            game.key(letter)
            PlayX11.wait_until(lambda: len(field_columns()) >= shown + 3)
        shot = os.path.join(scratch, "2-eight-letters.png")
        game.save_png(shot)
        eight = field_columns()
        if len(eight) < 20:
            failures.append(f"the eight letters typed do not show in the field (see {shot})")
        for letter in "ij":
            game.key(letter)
        # Nothing may change here, so there is no state to wait for: the pause gives the dialog time to show a
        # letter it took wrongly (one it takes late is still caught by the name that Return stores).
        time.sleep(0.3)
        shot = os.path.join(scratch, "3-ten-letters.png")
        game.save_png(shot)
        _, _, rows = game.image()
        ten = {x for x, _ in dark_pixels(rows, FIELD_ROWS[0] + 4, FIELD_ROWS[1] - 4)}
        # The caret may blink between the pictures: a column or two of it aside, the field must be the same.
        if len(ten ^ eight) > 4:
            failures.append(f"the field took letters past its size of eight (see {shot})")

        game.key("Return")
        game.expect_output("name: [abcdefgh]", failures, "Return did not store the eight letters shown")
        output = game.end(failures)
    return PlayX11.report(failures, output,
                          "Name dialog: its message shows above the field, which stops at eight letters")


if __name__ == "__main__":
    sys.exit(main())
