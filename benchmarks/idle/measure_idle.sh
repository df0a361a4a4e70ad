#!/bin/sh
# Measures what a game costs while it waits for a click: the engine's and the X server's CPU time over a span
# of seconds, and the engine's resident memory, on a private Xvfb display.
# Usage: measure_idle.sh <tavmere> <game folder> [seconds] [renderer: software|gpu] [switches for tavmere...]
# Needs Xvfb (Debian package xvfb). The game should reach a click wait within two seconds of its start.
# IDLE_DISPLAY chooses the private display (:97 unless given), for machines where that one is taken.
set -eu
tavmere=$1
game=$2
seconds=${3:-10}
renderer=${4:-software}
shift $(( $# < 4 ? $# : 4 ))
display=${IDLE_DISPLAY:-:97}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$engine" "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy TAVMERE_RENDERER=$renderer "$tavmere" "$game" "$@" \
    >/dev/null 2>&1 &
engine=$!
sleep 3
# Processor time in nanoseconds, summed over the process's threads (the scheduler's own count: clock ticks are too
# coarse for a process that sleeps almost all the time).
cputime() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'; }
e0=$(cputime "$engine"); x0=$(cputime "$xvfb")
sleep "$seconds"
e1=$(cputime "$engine"); x1=$(cputime "$xvfb")
rss=$(awk '/VmRSS/ {print $2}' "/proc/$engine/status")
awk -v e="$e0" -v e1="$e1" -v x="$x0" -v x1="$x1" -v s="$seconds" -v rss="$rss" -v r="$renderer" 'BEGIN {
    printf "renderer %s: engine %.3f %% of one core, X server %.3f %%, resident %.1f MB\n",
        r, 100 * (e1 - e) / 1e9 / s, 100 * (x1 - x) / 1e9 / s, rss / 1024 }'
