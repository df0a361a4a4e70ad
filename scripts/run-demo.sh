#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the bundled demo game with its music.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the game runs headless and plays itself through in automode
# (TAVMERE_DEMO_AUTO=1, which the demo reads; set it on a desktop too to watch it play by itself), printing its
# progress, and ends by itself.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tavmere

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "no display: running the demo headless in automode"
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TAVMERE_DEMO_AUTO=1
fi
exec build/tavmere demo "$@"
