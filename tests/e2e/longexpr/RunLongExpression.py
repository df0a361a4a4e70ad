#!/usr/bin/env python3
"""Plays a game whose loop evaluates an expression of 10,000 names that each begin with "$", sends SIGTERM as soon
as the loop runs, and checks that the engine quits within a second with exit code 0 and the autosave of a normal
close, and that the author was told of the names, once per place (standard output and error stay within 64 KB).

    RunLongExpression.py <tavmere executable> <scratch folder>
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import QuitBound  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = 10000
OUTPUT_BOUND = 64 << 10
# The line names the place and quotes the expression (the rest of so long a line is cut).
TOLD = 'main.iet(5): [var data="$$t.n0+$t.n1+'


def main():
    tavmere, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    folder = os.path.join(work, "dollarnames")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    shutil.copytree(os.path.join(HERE, "dollarnames"), folder)
    expression = "$" + "+".join("$t.n%d" % i for i in range(NAMES))
    main_iet = os.path.join(folder, "main.iet")
    with open(main_iet, encoding="utf-8") as source:
        text = source.read()
    with open(main_iet, "w", encoding="utf-8") as target:
        target.write(text.replace("@EXPRESSION@", expression))
    process, lines, reader = QuitBound.start_game(tavmere, folder, work)
    failures = []
    try:
        # The marker comes after the first evaluation, just before the loop; the quit is asked while the loop's
        # evaluation may still run.
        def marked():
            return any(b"spinning" in line for line in lines)

        QuitBound.wait_until(lambda: process.poll() is not None or marked(), 120)
        QuitBound.quit_once_inside(process, "dollarnames", failures, True, "")
    finally:
        QuitBound.finish(process, [reader], failures)
    output = b"".join(lines).decode("utf-8", "replace")
    if TOLD not in output:
        failures.append("the author was not told of the names")
    written = sum(len(line) for line in lines)
    print("dollarnames: wrote %d bytes" % written)
    if written > OUTPUT_BOUND:
        failures.append("wrote %d bytes, more than %d" % (written, OUTPUT_BOUND))
    if not os.path.isfile(os.path.join(folder, "autosave.dat")):
        failures.append("no autosave.dat: the close was not the normal one")
    for failure in failures:
        print("dollarnames: " + failure)
    if failures:
        print("dollarnames: log:\n" + "\n".join(line[:300] for line in output.splitlines()[:40]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
