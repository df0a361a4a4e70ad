#!/bin/bash
# Measures what one round of a scenario loop costs the engine's main thread, in instructions: a game runs
# [loop estimate="$t.i < N"][var name=t.i data="$t.i + 1"][/loop] under callgrind, once with N rounds and once with
# none, and the difference is divided by N, so that the start and the close count for nothing. Headless (SDL's dummy
# drivers). Needs valgrind.
# Usage: measure_loop_round.sh <tavmere> [rounds]
set -eu
tavmere=$(realpath "$1")
rounds=${2:-2000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# The main thread's instructions for a game of the given number of rounds.
instructions() {
    local game="$scratch/game$1"
    mkdir -p "$game"
    printf '[WINDOWS]\nWIDTH=320\nHEIGHT=240\nBOOT=main.iet\nCHARSET=utf-8\n' >"$game/system.ini"
    printf '[loop estimate="$t.i < %s"][var name=t.i data="$t.i + 1"][/loop]\n[exit]\n' "$1" >"$game/main.iet"
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$scratch/out$1" "$tavmere" "$game" \
        >/dev/null 2>&1 || true
    grep -h '^totals:\|^summary:' "$scratch/out$1-01" | head -1 | awk '{ print $2 }'
}

with=$(instructions "$rounds")
without=$(instructions 0)
echo "main thread: $with instructions with $rounds rounds, $without with none: $(( (with - without) / rounds )) a round"
