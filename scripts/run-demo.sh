#!/usr/bin/env bash
# Installs what is missing, builds the engine and runs the bundled demo game.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target tavmere
cd demo
exec ../build/tavmere "$@"
