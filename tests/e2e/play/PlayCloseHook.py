#!/usr/bin/env python3
"""The window's close button pressed while the game stops, with an "onSave" hook stuck inside a C function when the
close hands it "autosave.dat": the engine must end within the quit's grace after the hook began (bounded by the
processor time it spends, QuitBound's measure, plus the grace), with exit code 0, one line naming the hook, and no
save file written half.

    PlayCloseHook.py <tavmere executable> <play folder> <scratch folder>
"""
import os
import sys

import PlayX11

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import QuitBound  # noqa: E402

# The quit's grace for a call it cannot stop, which the stuck hook spends on the processor.
WATCHDOG_GRACE = 2.0
HOOK_ENDED = "tavmere: the onSave hook keep did not return within 2 s as the engine closed"


def main():
    tavmere, _, scratch = sys.argv[1:4]
    failures = []
    game = PlayX11.Game(tavmere, os.path.join(HERE, "close_hook"), scratch)
    with game:
        game.wait_for_stop(1)
        used = QuitBound.processor_seconds(game.process.pid)
        game.display.close(game.window)
        ended = QuitBound.wait_with_usage(game.process, QuitBound.QUIT_DEADLINE)
        if ended is None:
            failures.append("still running %g s after the close button" % QuitBound.QUIT_DEADLINE)
        else:
            game.exit_code = game.process.returncode
            spent = max(ended - used, 0.0)
            print("close_hook: %.2f s of processor time after the close button" % spent)
            if spent > QuitBound.QUIT_CPU_BOUND + WATCHDOG_GRACE:
                failures.append("took %.2f s of processor time to close" % spent)
            if game.exit_code != 0:
                failures.append("exit code %d" % game.exit_code)
        output = game.output()
    if output.count(HOOK_ENDED) != 1:
        failures.append("the output says %r %d times, not once" % (HOOK_ENDED, output.count(HOOK_ENDED)))
    for name in os.listdir(game.folder):
        if ".part-" in name or name == "autosave.dat":
            failures.append("%s was left in the game folder" % name)
    return PlayX11.report(failures, output, "the close button ended a game stuck in its save hook")


if __name__ == "__main__":
    sys.exit(main())
