#!/usr/bin/env bash
# Checks that every source file of the engine, its tests, benchmarks and fuzz targets is as the project's
# .clang-format writes it; lists those that are not.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
    echo "clang-format is not installed: the format check is skipped"
    exit 0
fi
mapfile -t files < <(git ls-files 'Classes/*.cpp' 'Classes/*.h' 'Classes/*.inc' 'tests/*.cpp' 'tests/*.h' \
    'benchmarks/*.cpp' 'benchmarks/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/tavmere-format.$$; then
    grep -o '^[^:]*:[0-9]*:[0-9]*: \(warning\|error\)' /tmp/tavmere-format.$$ | cut -d: -f1 | sort -u |
        sed 's/$/: not as .clang-format writes it/'
    rm -f /tmp/tavmere-format.$$
    echo "run: clang-format -i <file> (clang-format $(clang-format --version | grep -o '[0-9][0-9.]*' | head -1))"
    exit 1
fi
rm -f /tmp/tavmere-format.$$
echo "format: ${#files[@]} files as .clang-format writes them"
