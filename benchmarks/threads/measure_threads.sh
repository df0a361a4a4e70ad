#!/bin/sh
# Frames a second and processor time a frame of the software sprite scene (1280 x 720, N moving 256 x 256 sprites,
# not paced) on one drawing thread and on the default threads, beside no busy processes, beside as many as the
# machine has processors, beside three times as many, and beside a load that comes and goes (as many busy processes
# as processors for a second, then none for a second: "wave"), in interleaved rounds: each round runs every
# condition once, one process each, so that what the other programs on the machine do falls on every condition
# alike. The busy processes are started here, beside the benchmark's own case without any; each load is given a
# second to spread over the processors before the first run, and the runs of a round take turns going first (the
# first run after a load starts was seen to meet it unevenly spread). Where this script may make a control group
# with the cpu controller (as root), it also runs every program held to one processor's time, as a container given
# one processor is ("quota"): there threads that share a frame only wait for each other's turn.
# Usage: measure_threads.sh <bench_sprite_scene> [rounds] [seconds] [label=bench_sprite_scene ...]
# The first program is measured with TAVMERE_DRAW_THREADS=1 ("one") and with its default ("default"); each further
# label=program (another build of the same benchmark) with its default under that label. Prints a line per run, then
# per condition the median and range over the rounds of the frames a second, of the processor time a frame, and of
# the frames set against one thread's in the same round. SPRITES chooses the scenes ("100 200" unless given).
set -eu
bench=$1
rounds=${2:-5}
seconds=${3:-3}
shift $(( $# < 3 ? $# : 3 ))
entries="one:$bench:1 default:$bench:"
for other in "$@"; do
    entries="$entries ${other%%=*}:${other#*=}:"
done
busy=$(nproc)
runs=$(mktemp)
spinners=
waver=
# A control group held to one processor's time (version 1's cpu hierarchy or version 2's cpu.max), or "".
group=
if [ -w /sys/fs/cgroup/cpu ] && [ -f /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]; then
    group=/sys/fs/cgroup/cpu/tavmere-measure-$$
    { mkdir "$group" && echo 100000 > "$group/cpu.cfs_period_us" && echo 100000 > "$group/cpu.cfs_quota_us"; } ||
        group=
elif [ -w /sys/fs/cgroup ] && grep -qw cpu /sys/fs/cgroup/cgroup.subtree_control 2>/dev/null; then
    group=/sys/fs/cgroup/tavmere-measure-$$
    { mkdir "$group" && echo "100000 100000" > "$group/cpu.max"; } || group=
fi
[ -n "$group" ] || echo "(no control group can be made here: the quota condition is left out)" >&2
stop_load() {
    if [ -n "$waver" ]; then kill "$waver" 2>/dev/null || true; wait "$waver" 2>/dev/null || true; fi
    if [ -n "$spinners" ]; then kill $spinners 2>/dev/null || true; wait $spinners 2>/dev/null || true; fi
    spinners=; waver=
    return 0
}
trap 'stop_load; rm -f "$runs"; [ -z "$group" ] || rmdir "$group" 2>/dev/null || true' EXIT

# Starts a load: a number of busy processes, or "wave".
start_load() {
    if [ "$1" = quota ]; then
        return 0
    fi
    if [ "$1" = wave ]; then
        (
            trap 'kill $on 2>/dev/null; exit 0' TERM
            while :; do
                on=
                i=0
                while [ "$i" -lt "$busy" ]; do
                    sh -c 'while :; do :; done' &
                    on="$on $!"
                    i=$((i + 1))
                done
                sleep 1
                kill $on 2>/dev/null
                on=
                sleep 1
            done
        ) &
        waver=$!
        return 0
    fi
    i=0
    while [ "$i" -lt "$1" ]; do
        sh -c 'while :; do :; done' &
        spinners="$spinners $!"
        i=$((i + 1))
    done
}

# One run: label, program, sprites, busy processes, and the environment's TAVMERE_DRAW_THREADS ("" for the default).
run() {
    # Under the quota the run enters the group before it starts the program.
    out=$(sh -c '[ -z "$1" ] || echo $$ > "$1/cgroup.procs"; shift; exec "$@"' sh "$([ "$4" = quota ] && echo "$group")" \
        env ${5:+TAVMERE_DRAW_THREADS=$5} SDL_VIDEODRIVER=offscreen "$2" --benchmark_format=csv \
        --benchmark_min_time="$seconds" --benchmark_filter="^SpriteScene/gpu:0/sprites:$3/busy:0/" 2>/dev/null |
        grep '^"SpriteScene')
    # The CSV's counters follow its error columns: cpu_us, draw_us, fps, present_us.
    echo "$out" | awk -F, -v r="$round" -v l="$1" -v n="$3" -v b="$4" '{
        printf "%d %s %s %s %.1f %.0f\n", r, l, n, b, $(NF - 1), $(NF - 3) }' | tee -a "$runs"
}

echo "round label sprites busy fps cpu_us_per_frame"
round=1
while [ "$round" -le "$rounds" ]; do
    for sprites in ${SPRITES:-100 200}; do
        for load in 0 "$busy" "$((busy * 3))" wave ${group:+quota}; do
            start_load "$load"
            [ "$load" = 0 ] || sleep 1
            # This round's runs, each as label:program:threads, turned by the round's number.
            set -- $entries
            turn=0
            while [ "$turn" -lt $(( (round - 1) % $# )) ]; do
                first=$1; shift; set -- "$@" "$first"; turn=$((turn + 1))
            done
            for each in "$@"; do
                rest=${each#*:}
                run "${each%%:*}" "${rest%%:*}" "$sprites" "$load" "${rest#*:}"
            done
            stop_load
        done
    done
    round=$((round + 1))
done

echo
echo "sprites busy label: fps median (min-max) | cpu_us/frame median (min-max) | frames / one thread's median (min-max), rounds below"
awk '
    { key = $3 " " $4 " " $2; fps[key, ++n[key]] = $5; cpu[key, n[key]] = $6; one[$1 " " $3 " " $4] = $2 == "one" ? $5 : one[$1 " " $3 " " $4]
      row[NR] = $0; if (!(key in seen)) { seen[key] = 1; order[++keys] = key } }
    END {
        for (i = 1; i <= NR; ++i) { split(row[i], f, " "); k = f[3] " " f[4] " " f[2]; base = one[f[1] " " f[3] " " f[4]]
                                   rel[k, ++m[k]] = base > 0 ? f[5] / base : 0 }
        for (i = 1; i <= keys; ++i) { k = order[i]
            below = 0; for (j = 1; j <= m[k]; ++j) below += rel[k, j] < 1
            printf "%s: %s | %s | %s, below 1 in %d of %d\n", k, stats(fps, k, n[k]), stats(cpu, k, n[k]),
                stats(rel, k, m[k]), below, m[k] }
    }
    function stats(a, k, count,   j, l, t, v) {
        for (j = 1; j <= count; ++j) v[j] = a[k, j]
        for (j = 2; j <= count; ++j) { t = v[j]; for (l = j - 1; l >= 1 && v[l] > t; --l) v[l + 1] = v[l]; v[l + 1] = t }
        return sprintf("%.2f (%.2f-%.2f)", v[int((count + 1) / 2)], v[1], v[count])
    }
' "$runs"
