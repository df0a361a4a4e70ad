#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the bundled demo game.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the game runs headless; it prints the trace of its
# scenario and ends by itself.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tavmere

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "no display: running the demo headless"
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fi
exec build/tavmere demo "$@"
