#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the bundled demo game.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the game runs headless for a few seconds and
# prints its frame-pacing figures.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tavmere

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "no display: running the demo headless for 5 seconds"
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    export TAVMERE_FRAME_STATS="${TAVMERE_FRAME_STATS:-5}"
fi
exec build/tavmere demo "$@"
