#!/bin/sh
# Measures what a game costs while it waits for a click: the engine's and the X server's CPU time over a span
# of seconds, and the engine's resident memory, on a private Xvfb display.
# Usage: measure_idle.sh <tavmere> <game folder> [seconds] [renderer: software|gpu] [switches for tavmere...]
# Needs Xvfb (Debian package xvfb). The game should reach a click wait within two seconds of its start.
set -eu
tavmere=$1
game=$2
seconds=${3:-10}
renderer=${4:-software}
shift $(( $# < 4 ? $# : 4 ))
display=:97
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$engine" "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy TAVMERE_RENDERER=$renderer "$tavmere" "$game" "$@" \
    >/dev/null 2>&1 &
engine=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
e0=$(ticks "$engine"); x0=$(ticks "$xvfb")
sleep "$seconds"
e1=$(ticks "$engine"); x1=$(ticks "$xvfb")
rss=$(awk '/VmRSS/ {print $2}' "/proc/$engine/status")
awk -v e=$((e1 - e0)) -v x=$((x1 - x0)) -v s="$seconds" -v hz="$hz" -v rss="$rss" -v r="$renderer" 'BEGIN {
    printf "renderer %s: engine %.2f %% of one core, X server %.2f %%, resident %.1f MB\n",
        r, 100 * e / hz / s, 100 * x / hz / s, rss / 1024 }'
