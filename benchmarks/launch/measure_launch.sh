#!/bin/bash
# Measures what a game's start costs: the wall time from starting the engine to its exit after the first frame of
# its first page, and the engine's peak resident memory, over a number of runs with SDL's dummy video driver and
# then under a private Xvfb display with the x11 driver (the renderer chosen as a player's machine would).
# Usage: measure_launch.sh <tavmere> <game folder> [runs] [frame-stats seconds] [switches for tavmere...]
# The engine closes itself through TAVMERE_FRAME_STATS: 0 (the default) right after its first frame; an engine too
# old for that is measured with a short span instead (0.05), and so must the engine it is compared with.
# The times come from the shell's own clock around the engine alone; the resident memory from other runs under GNU
# time (a quarter as many), whose own start would otherwise count. TAVMERE_RENDERER and SDL_AUDIODRIVER (dummy
# unless set) pass through. Needs Xvfb (Debian package xvfb) and GNU time (package time). Saves go to a scratch
# folder that one run, not counted, fills first.
set -eu
tavmere=$1
game=$2
runs=${3:-20}
stats=${4:-0}
shift $(( $# < 4 ? $# : 4 ))
scratch=$(mktemp -d)
xvfb=
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export TAVMERE_FRAME_STATS=$stats
TIMEFORMAT=%3R

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One line of figures for runs under the video driver given, the display (if any) already set.
measure() {
    local label=$1
    export SDL_VIDEODRIVER=$2
    export XDG_DATA_HOME="$scratch/data-$2"
    shift 2
    mkdir -p "$XDG_DATA_HOME"
    # The first run fills the disk cache and the save folder.
    "$tavmere" "$game" "$@" >/dev/null 2>&1 || { echo "$label: the engine failed" >&2; return 1; }
    : > "$scratch/times"
    for ((i = 0; i < runs; ++i)); do
        { time "$tavmere" "$game" "$@" >/dev/null 2>&1 || true; } 2>> "$scratch/times"
    done
    : > "$scratch/rss"
    for ((i = 0; i < (runs + 3) / 4; ++i)); do
        /usr/bin/time -f %M -a -o "$scratch/rss" "$tavmere" "$game" "$@" >/dev/null 2>&1 || true
    done
    local time fastest rss
    time=$(median < "$scratch/times")
    fastest=$(sort -n "$scratch/times" | head -n 1)
    rss=$(grep -E '^[0-9]+$' "$scratch/rss" | median)
    awk -v label="$label" -v t="$time" -v f="$fastest" -v n="$runs" -v r="$rss" 'BEGIN {
        printf "%-11s median %6.1f ms, min %6.1f ms over %d runs; peak resident median %5.1f MB\n",
            label, t * 1000, f * 1000, n, r / 1024 }'
}

measure dummy dummy "$@"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
tries=0
while [ ! -s "$scratch/display" ] && [ "$tries" -lt 50 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"
measure "x11 (Xvfb)" x11 "$@"
