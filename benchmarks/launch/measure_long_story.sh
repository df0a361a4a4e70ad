#!/bin/bash
# Measures what a long story costs to start: the processor time (user and system, as the scheduler counts it) and
# the peak resident memory from the engine's start to its exit after the first frame of the title, for the same
# story of about a million lines written four ways: in one scenario file or split over files of about 6,500 lines,
# and with plain pages or with a label before every page (made by make_long_novel.py). Each engine given is
# measured in the same rounds, one run of each after the other, and the median of the rounds is printed.
# Usage: measure_long_story.sh [--lines N] [--rounds N] <tavmere> [<another tavmere> ...]
# Needs GNU time (Debian package time). SDL's dummy drivers; saves go to a scratch folder.
set -eu
lines=1000000
rounds=5
while [ $# -gt 0 ]; do
    case $1 in
    --lines) lines=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--lines N] [--rounds N] <tavmere> [<tavmere> ...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" TAVMERE_FRAME_STATS=0
export XDG_DATA_HOME="$scratch/data"
mkdir -p "$XDG_DATA_HOME"

stories="one-plain split-plain one-labels split-labels"
for story in $stories; do
    options=()
    case $story in split-*) options+=(--split 6500) ;; esac
    case $story in *-labels) options+=(--labels) ;; esac
    python3 "$here/make_long_novel.py" "$scratch/$story" "$lines" "${options[@]}" >/dev/null
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One untimed run of each fills the disk cache and the save folder.
for engine in "$@"; do
    for story in $stories; do
        "$engine" "$scratch/$story" >/dev/null 2>&1 || { echo "$engine $story: the engine failed" >&2; exit 1; }
    done
done
for ((round = 0; round < rounds; ++round)); do
    n=0
    for engine in "$@"; do
        for story in $stories; do
            /usr/bin/time -f "%U %S %M" -a -o "$scratch/figures-$n-$story" "$engine" "$scratch/$story" \
                >/dev/null 2>&1 || true
        done
        n=$((n + 1))
    done
done
n=0
for engine in "$@"; do
    echo "$engine"
    for story in $stories; do
        cpu=$(grep -E '^[0-9.]+ [0-9.]+ [0-9]+$' "$scratch/figures-$n-$story" | awk '{ print $1 + $2 }' | median)
        rss=$(grep -E '^[0-9.]+ [0-9.]+ [0-9]+$' "$scratch/figures-$n-$story" | awk '{ print $3 }' | median)
        awk -v s="$story" -v c="$cpu" -v r="$rss" -v n="$rounds" \
            'BEGIN { printf "  %-13s processor %7.3f s, peak resident %6.1f MB (median of %d)\n", s, c, r / 1024, n }'
    done
    n=$((n + 1))
done
