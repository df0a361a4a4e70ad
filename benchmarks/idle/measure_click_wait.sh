#!/bin/sh
# Measures what a click wait costs the processor under each video driver: SDL's dummy and offscreen drivers (the
# tests', CI's and headless runs'), and X11 on a private Xvfb display. Each program (label=path, builds of the
# engine to set side by side) runs the game under every driver once a round, in interleaved rounds, so that what
# the other programs on the machine do falls on every build alike. Per run: the processor time of the whole process
# (utime + stime of /proc/<pid>/stat, and the scheduler's own count in nanoseconds, finer than the clock ticks) as a
# share of one core over the span; with STRACE=1 also the system calls a second of the wait makes.
# Usage: measure_click_wait.sh <game folder> [rounds] [seconds] label=tavmere [label=tavmere ...]
# Needs Xvfb (Debian package xvfb), and strace for STRACE=1. The game should reach a click wait within three seconds
# of its start; its saves go to a temporary folder. IDLE_DISPLAY chooses the private display (:96 unless given).
set -eu
game=$1
rounds=${2:-3}
seconds=${3:-20}
shift $(( $# < 3 ? $# : 3 ))
display=${IDLE_DISPLAY:-:96}
saves=$(mktemp -d)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
engine=
trap 'kill $engine "$xvfb" 2>/dev/null || true; rm -rf "$saves"' EXIT
sleep 1
ticks=$(getconf CLK_TCK)

ticks_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
nanos_of() { cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'; }

# One run: label, program, driver.
run() {
    rm -rf "${saves:?}"/*
    DISPLAY=$display XDG_DATA_HOME=$saves SDL_VIDEODRIVER=$3 SDL_AUDIODRIVER=dummy "$2" "$game" >/dev/null 2>&1 &
    engine=$!
    sleep 3
    t0=$(ticks_of "$engine"); n0=$(nanos_of "$engine")
    calls=-
    if [ "${STRACE:-0}" = 1 ]; then
        strace -c -f -p "$engine" -o "$saves/.strace" 2>/dev/null &
        tracer=$!
        sleep "$seconds"
        kill -INT "$tracer"; wait "$tracer" 2>/dev/null || true
        calls=$(awk '$NF == "total" { print $(NF - 2) }' "$saves/.strace")
        calls=$(awk -v c="$calls" -v s="$seconds" 'BEGIN { printf "%.0f", c / s }')
    else
        sleep "$seconds"
    fi
    t1=$(ticks_of "$engine"); n1=$(nanos_of "$engine")
    kill "$engine"; wait "$engine" 2>/dev/null || true
    engine=
    awk -v r="$round" -v l="$1" -v d="$3" -v t="$((t1 - t0))" -v hz="$ticks" -v n="$((n1 - n0))" -v s="$seconds" \
        -v c="$calls" 'BEGIN { printf "%d %s %s %.3f %.3f %s\n", r, l, d, 100 * t / hz / s, 100 * n / 1e9 / s, c }'
}

runs=$(mktemp)
echo "round label driver cpu_pct_ticks cpu_pct_sched syscalls_per_s"
round=1
while [ "$round" -le "$rounds" ]; do
    for driver in dummy offscreen x11; do
        for program in "$@"; do
            run "${program%%=*}" "${program#*=}" "$driver" | tee -a "$runs"
        done
    done
    round=$((round + 1))
done
echo
echo "driver label: % of a core by ticks median (min-max) | by the scheduler's count median (min-max)"
sort -k3,3 -k2,2 -k5,5n "$runs" | awk '
    { k = $3 " " $2; v[k, ++n[k]] = $5; t[k, n[k]] = $4; if (!(k in seen)) { seen[k] = 1; order[++keys] = k } }
    END { for (i = 1; i <= keys; ++i) { k = order[i]; c = n[k]
        split("", s); for (j = 1; j <= c; ++j) s[j] = t[k, j]; m = sorted(s, c)
        printf "%s: %s | %.3f (%.3f-%.3f)\n", k, m, v[k, int((c + 1) / 2)], v[k, 1], v[k, c] } }
    function sorted(a, c,   j, l, x) {
        for (j = 2; j <= c; ++j) { x = a[j]; for (l = j - 1; l >= 1 && a[l] > x; --l) a[l + 1] = a[l]; a[l + 1] = x }
        return sprintf("%.3f (%.3f-%.3f)", a[int((c + 1) / 2)], a[1], a[c])
    }'
rm -f "$runs"
