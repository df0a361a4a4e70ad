#!/bin/sh
# Plays the demo headless through SDL's disk audio driver and waits until the sound it writes is not silent: the
# music its first tags start has reached the device. A loaded machine only makes that later; the demo, which ends
# by itself in automode, is then closed by SIGTERM and must end normally.
# Usage: demo_heard.sh <tavmere> <demo folder> <sound file>   (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE=<sound file>)
set -u
tavmere=$1
demo=$2
sound=$3
# Only a guard against a demo that never sounds, far past what a loaded machine takes (tenths of a second each).
guard_polls=3000
rm -f "$sound"
"$tavmere" "$demo" > /dev/null &
game=$!
heard=no
polls=0
while [ "$polls" -lt "$guard_polls" ]; do
    if [ -s "$sound" ] && [ "$(tr -d '\000' < "$sound" | head -c 1 | wc -c)" -gt 0 ]; then
        heard=yes
        break
    fi
    if ! kill -0 "$game" 2> /dev/null; then
        # Ended by itself: what it wrote is all there is.
        [ -s "$sound" ] && [ "$(tr -d '\000' < "$sound" | head -c 1 | wc -c)" -gt 0 ] && heard=yes
        break
    fi
    sleep 0.1
    polls=$((polls + 1))
done
kill -TERM "$game" 2> /dev/null
wait "$game"
code=$?
echo "exit code $code"
if [ "$heard" = yes ] && [ "$code" -eq 0 ]; then
    echo "the demo was heard"
elif [ "$heard" = no ]; then
    echo "the demo wrote only silence to $sound"
fi
