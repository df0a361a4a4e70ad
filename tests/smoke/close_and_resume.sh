#!/bin/sh
# Runs a game until its log shows a line, closes it the way the window's close does (SIGTERM, which SDL turns into
# a quit event; a job started in the background of a script ignores SIGINT), then runs it again in the foreground
# and prints its exit code.
# Arguments: the executable, the game folder, the folder the saves go to (emptied first), the line to wait for.
set -u
exe=$1 game=$2 saves=$3 line=$4
rm -rf "$saves"
mkdir -p "$saves"
log="$saves/first-run.log"
"$exe" "$game" >"$log" 2>&1 &
pid=$!
# Only a guard against a line that never comes (two minutes of polls at the least); the wait ends with the line.
tries=0
while ! grep -q "$line" "$log" && kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 1200 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
kill -TERM "$pid" 2>/dev/null
wait "$pid"
"$exe" "$game"
echo "exit code $?"
