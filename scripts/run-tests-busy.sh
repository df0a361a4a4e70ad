#!/usr/bin/env bash
# Runs the built tests again and again beside processes that keep every processor busy, as on a loaded machine, and
# prints each round's passed and failed counts. The tests must be built already (scripts/run-tests.sh, or by hand).
#
#     bash scripts/run-tests-busy.sh [ctest -R pattern]
#
# ROUNDS (3): how many times the tests run. BUSY (8): how many busy processes (each a loop that only uses the
# processor) run beside them; they are ended when the script ends, however it ends. SANITIZE=1 runs the tests of
# build-asan with the sanitizers' settings, BUILD_DIR another build. JOBS (the processor count): tests at once.
set -uo pipefail
cd "$(dirname "$0")/.."

ROUNDS="${ROUNDS:-3}"
BUSY="${BUSY:-8}"
JOBS="${JOBS:-$(nproc)}"
if [ "${SANITIZE:-0}" = "1" ]; then
    BUILD_DIR="${BUILD_DIR:-build-asan}"
else
    BUILD_DIR="${BUILD_DIR:-build}"
fi
PATTERN=()
if [ $# -gt 0 ]; then
    PATTERN=(-R "$1")
fi
SKIP=()
if [ "${SANITIZE:-0}" = "1" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
    # As in scripts/run-tests.sh: the demo's whole play is too slow under the sanitizers.
    SKIP=(-E 'DemoGameTest\.')
fi
if [ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
    echo "no tests built in $BUILD_DIR: build them first (scripts/run-tests.sh builds and runs them once)" >&2
    exit 2
fi
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export TAVMERE_REQUIRE_GPU="${TAVMERE_REQUIRE_GPU:-1}"
# Leaks inside Mesa's OpenGL driver are not ours (read only by a sanitizer build).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

BUSY_PIDS=()
stop_busy() {
    for pid in "${BUSY_PIDS[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for pid in "${BUSY_PIDS[@]}"; do
        wait "$pid" 2>/dev/null
    done
    BUSY_PIDS=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 "$BUSY"); do
    (while :; do :; done) &
    BUSY_PIDS+=($!)
done
echo "$BUSY busy processes; $ROUNDS rounds of the tests of $BUILD_DIR${PATTERN[*]:+ matching ${PATTERN[1]}}"

LOGS="$BUILD_DIR/Testing/busy"
mkdir -p "$LOGS"
failed_rounds=0
for round in $(seq 1 "$ROUNDS"); do
    log="$LOGS/round-$round.log"
    started=$(date +%s)
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$JOBS" --timeout 300 "${PATTERN[@]}" "${SKIP[@]}" \
        > "$log" 2>&1
    code=$?
    seconds=$(($(date +%s) - started))
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
    if [ -z "$summary" ]; then
        echo "round $round/$ROUNDS: ctest ended with $code without a summary (${seconds} s); see $log"
        failed_rounds=$((failed_rounds + 1))
        continue
    fi
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$summary")
    failed=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<< "$summary")
    echo "round $round/$ROUNDS: $((total - failed)) passed, $failed failed of $total (${seconds} s)"
    if [ "$failed" -gt 0 ] || [ "$code" -ne 0 ]; then
        failed_rounds=$((failed_rounds + 1))
        grep -E '^\s+[0-9]+ - .* \((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)' "$log" |
            sed 's/^/    /'
        echo "    output: $log"
    fi
done
echo "$((ROUNDS - failed_rounds)) of $ROUNDS rounds passed"
[ "$failed_rounds" -eq 0 ]
