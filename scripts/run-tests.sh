#!/usr/bin/env bash
# Installs what is missing, builds the engine and its tests, and runs the tests headless.
# SANITIZE=1 builds into build-asan with AddressSanitizer and UndefinedBehaviorSanitizer.
# THREADS=1 builds the drawing tests into build-tsan with ThreadSanitizer and runs them: the software renderer's
# drawing threads and what they share (surfaces, frames, the frame loop's pace).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

if [ "${THREADS:-0}" = "1" ]; then
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVMERE_BUILD_BENCHMARKS=OFF \
        -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
    cmake --build build-tsan -j"$(nproc)" --target tests_graphics tests_win32
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}"
    # The GPU tests run Mesa's OpenGL, which is not built for the sanitizer: its own threads' accesses look like
    # races to it.
    exec ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" --timeout 300 \
        -R '^(graphics\.|win32\.(CGdiRenderer|CGameApplication|CFps))' -E 'Gpu'
fi

BUILD_DIR=build
EXTRA=()
if [ "${SANITIZE:-0}" = "1" ]; then
    BUILD_DIR=build-asan
    EXTRA+=(-DTAVMERE_SANITIZE=ON -DTAVMERE_BUILD_BENCHMARKS=OFF)
fi
if [ "${WERROR:-0}" = "1" ]; then
    EXTRA+=(-DTAVMERE_WERROR=ON)
fi

JOBS="$(nproc)"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${EXTRA[@]}"
cmake --build "$BUILD_DIR" -j"$JOBS"

# Every stage of the tests gathers a kept frame digest again and stops the run when the two differ (a change the
# tree did not count).
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TAVMERE_CHECK_KEPT_FRAMES=1
# The GPU renderer's tests switch to the offscreen driver (OpenGL through Mesa) themselves; here they must run,
# not skip.
export TAVMERE_REQUIRE_GPU="${TAVMERE_REQUIRE_GPU:-1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Leaks inside Mesa's OpenGL driver (tests that need GL run under SDL's offscreen driver) are not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Under the sanitizers the tests that play the whole demo (its movie and music decoded frame by frame) take longer
# than the time-out allows; the normal pass runs them.
SKIP=()
if [ "${SANITIZE:-0}" = "1" ]; then
    SKIP=(-E 'DemoGameTest\.')
fi
if ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$JOBS" --timeout 300 "${SKIP[@]}"; then
    exit 0
fi
# Under the sanitizers, LeakSanitizer's own thread tracer now and then crashes at exit while Mesa's driver threads
# shut down ("LeakSanitizer has encountered a fatal error", after the test itself passed). When that is the only
# failure of every failed test, those tests run once more; anything else fails the run.
if [ "${SANITIZE:-0}" = "1" ]; then
    failed=$(wc -l < "$BUILD_DIR/Testing/Temporary/LastTestsFailed.log")
    tracer=$(grep -c "LeakSanitizer has encountered a fatal error" "$BUILD_DIR/Testing/Temporary/LastTest.log" || true)
    if [ "$failed" -gt 0 ] && [ "$tracer" -ge "$failed" ]; then
        echo "$failed test(s) failed only in the leak checker's tracer: running them again"
        exec ctest --test-dir "$BUILD_DIR" --rerun-failed --output-on-failure --timeout 300
    fi
fi
exit 1
