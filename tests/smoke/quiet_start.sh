#!/bin/sh
# Plays the demo headless and checks that it says nothing but its own lines: standard error stays empty and every
# line on standard output is one of the demo's "debugprint" lines or a line its Lua code logs.
# Usage: quiet_start.sh <tavmere> <demo folder> <scratch folder>
set -u
tavmere=$1
demo=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
"$tavmere" "$demo" > "$scratch/stdout.txt" 2> "$scratch/stderr.txt"
code=$?
echo "exit code $code"
if [ -s "$scratch/stderr.txt" ]; then
    echo "standard error is not empty:"
    cat "$scratch/stderr.txt"
    exit 1
fi
if grep -v -E '^ *([^ ]+\.iet\([0-9]+\): debugprint |Lua: )' "$scratch/stdout.txt" > "$scratch/other.txt"; then
    echo "standard output has lines that are not the demo's own:"
    cat "$scratch/other.txt"
    exit 1
fi
[ "$code" -eq 0 ] && echo "quiet start"
