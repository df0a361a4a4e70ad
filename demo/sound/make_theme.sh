#!/usr/bin/env bash
# Makes the demo's music with sox: a short rising intro ("theme_a.ogg") and the phrase that loops after it
# ("theme_b.ogg"). Run from this folder; the outputs are committed.
set -euo pipefail
cd "$(dirname "$0")"

notes() { # output, then note:seconds pairs
    local output=$1
    shift
    local chain=()
    for note in "$@"; do
        [ ${#chain[@]} -gt 0 ] && chain+=(:)
        chain+=(synth "${note#*:}" pluck "${note%%:*}" fade 0 "${note#*:}" 0.05)
    done
    sox -D -n -r 44100 -c 2 -C 0 "$output" "${chain[@]}" gain -6
}

notes theme_a.ogg C4:0.25 E4:0.25 G4:0.25 C5:0.75
notes theme_b.ogg A3:0.5 C4:0.5 E4:0.5 C4:0.5 F3:0.5 A3:0.5 C4:0.5 A3:0.5 G3:0.5 B3:0.5 D4:0.5 G4:0.5 C4:1.0 E4:1.0
