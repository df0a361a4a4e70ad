#!/usr/bin/env bash
# Installs every Debian package the engine, its tests and its demo need.
# Safe to run again: it does nothing when all packages are already present.
set -euo pipefail

PACKAGES=(
    build-essential cmake pkg-config
    libboost-dev liblua5.1-0-dev
    libsdl2-dev libx11-dev
    libgl1-mesa-dri libegl-mesa0
    libfreetype-dev libfontconfig-dev
    libpng-dev libjpeg-dev zlib1g-dev
    libogg-dev libvorbis-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 curl
    xvfb libxtst6
    # The X server's core fonts: SDL's message boxes draw with them (a play test looks at one).
    xfonts-base
    fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg -s "$p" >/dev/null 2>&1; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
