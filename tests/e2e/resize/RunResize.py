#!/usr/bin/env python3
"""Plays a game whose picture changes every frame in a real X11 window (a private Xvfb, SDL's x11 driver, the
software renderer) and resizes that window about 50 times a second to sizes from 1 x 1 to 1300 x 980, as a player
dragging its corner or a tiling window manager would. The game must keep running and drawing, show its frame in
the window's final size, and end normally after SIGTERM (or its close button, for "resizable") within a second of
processor time, counted over all its threads (a loaded machine makes the close take longer, not that).

    RunResize.py <tavmere executable> <game folder> <scratch folder> <case> [seconds] [close bound]

case: "default", "window" or "own" (TAVMERE_FRAME_MEMORY), or "resizable" (RESIZABLE=1 in "system.ini").
close bound: the processor seconds the game may take to end once closed (1; a sanitizer build's leak check at the
end of the process takes longer).
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "play"))
from PlayX11 import Display, FATAL_MARKERS, processor_seconds, start_xvfb, wait_with_usage  # noqa: E402

RATE = 50
CLOSE_BOUND = 1.0
# Seconds to wait for what the test checks (the window, its first frame, its final size, the picture changing): only a
# guard, long enough for a machine with every processor busy.
GUARD = 120.0
# The two colours the game's picture takes in turn at its top left.
PICTURE = {0xFF3030, 0x3030FF}


def main():
    tavmere, source, scratch, case = sys.argv[1:5]
    seconds = float(sys.argv[5]) if len(sys.argv) > 5 else 20.0
    close_bound = float(sys.argv[6]) if len(sys.argv) > 6 else CLOSE_BOUND
    game = os.path.join(scratch, case)
    shutil.rmtree(game, ignore_errors=True)
    shutil.copytree(source, game, ignore=shutil.ignore_patterns("*.py"))
    env = dict(os.environ, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", TAVMERE_RENDERER="software")
    env.pop("TAVMERE_FRAME_MEMORY", None)
    if case in ("window", "own"):
        env["TAVMERE_FRAME_MEMORY"] = case
    elif case == "resizable":
        with open(os.path.join(game, "system.ini"), "a", encoding="utf-8") as ini:
            ini.write("RESIZABLE=1\n")
    server, display_name = start_xvfb()
    env["DISPLAY"] = display_name
    failures = []
    log_path = os.path.join(scratch, case + ".log")
    try:
        display = Display(display_name)
        with open(log_path, "w+b") as log:
            game_process = subprocess.Popen([tavmere, game], env=env, stdout=log, stderr=subprocess.STDOUT)
            window = None
            deadline = time.monotonic() + GUARD
            while window is None and time.monotonic() < deadline and game_process.poll() is None:
                shown = display.shown_windows()
                window = shown[0] if shown else None
                time.sleep(0.05)
            if window is None:
                failures.append("the game's window never showed")
            else:
                # Once the first frame is drawn, resize for the set time.
                deadline = time.monotonic() + GUARD
                while (display.pixel(window, 10, 10) not in PICTURE and time.monotonic() < deadline and
                       game_process.poll() is None):
                    time.sleep(0.02)
                rng = random.Random(53)
                resizes = 0
                start = time.monotonic()
                while time.monotonic() - start < seconds and game_process.poll() is None:
                    display.resize(window, rng.randint(1, 1300), rng.randint(1, 980))
                    resizes += 1
                    time.sleep(1.0 / RATE)
                print(f"{case}: {resizes} resizes in {time.monotonic() - start:.1f} s")
                if game_process.poll() is not None:
                    failures.append(f"the game ended during the resizes with exit code {game_process.returncode}")
                else:
                    # The final size: the frame at the top left, black beyond it, and frames still coming. Each is
                    # waited for: a loaded machine draws the frames of the new size later.
                    display.resize(window, 800, 600)
                    deadline = time.monotonic() + GUARD
                    while True:
                        attributes = display.attributes(window)
                        background = display.pixel(window, 600, 470)
                        beyond = display.pixel(window, 700, 550)
                        sized = attributes is not None and (attributes.width, attributes.height) == (800, 600)
                        if (sized and background == 0x204060 and beyond == 0) or time.monotonic() > deadline:
                            break
                        time.sleep(0.02)
                    if not sized:
                        failures.append("the window is not 800 x 600 after the last resize")
                    seen = set()
                    while not PICTURE <= seen and time.monotonic() < deadline:
                        seen.add(display.pixel(window, 10, 10))
                        time.sleep(0.02)
                    print(f"{case}: background {background!r:}, beyond the frame {beyond!r}, picture {sorted(seen)}")
                    if background != 0x204060:
                        failures.append(f"the frame's background shows {background!r}, not 0x204060")
                    if beyond != 0:
                        failures.append(f"beyond the frame the window shows {beyond!r}, not black")
                    if not PICTURE <= seen:
                        failures.append(f"the picture did not keep changing: {sorted(seen)}")
            if game_process.poll() is None:
                # The resizable window is closed with its close button, the others with SIGTERM.
                how = "the close button" if case == "resizable" and window is not None else "SIGTERM"
                used = processor_seconds(game_process.pid)
                sent = time.monotonic()
                if how == "SIGTERM":
                    game_process.send_signal(signal.SIGTERM)
                else:
                    display.close(window)
                ended = wait_with_usage(game_process, GUARD)
                if ended is None:
                    game_process.kill()
                    game_process.wait()
                    failures.append(f"the game did not end within {GUARD:g} s of {how}")
                else:
                    took = ended - used
                    code = game_process.returncode
                    print(f"{case}: ended {time.monotonic() - sent:.2f} s after {how} ({took:.2f} s of processor "
                          f"time) with exit code {code}")
                    if took > close_bound:
                        failures.append(f"{how} took {took:.2f} s of processor time")
                    if code != 0:
                        failures.append(f"exit code {code} after {how}")
            log.seek(0)
            output = log.read().decode(errors="replace")
    finally:
        server.terminate()
        server.wait()
    if "resize game running" not in output:
        failures.append("the game's scenario did not run")
    for marker in FATAL_MARKERS:
        if marker in output:
            failures.append(f"the game's output holds {marker!r}")
    if failures:
        print(output[-4000:])
        for failure in failures:
            print("FAILED: " + failure)
        return 1
    print(f"{case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
