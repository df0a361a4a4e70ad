// The process-wide tween registry: whoever starts an animation hands it over and keeps only the handle; the main
// loop updates every registered tween once per frame.
#pragma once

#include "foundation/ITween.h"

namespace tavmere
{

// Takes ownership; returns the tween's handle (from 1 upward, never reused; 0 never issued, so callers keep 0 for
// "no tween"). A tween added during TweenRegistryUpdate gets its first update in the next frame.
int TweenRegistryAdd(ITween *tween);
// True while the tween runs (also when it was added during the current update).
bool TweenRegistryExists(int handle);
// True when no tween runs (nor waits for its first update).
bool TweenRegistryIsEmpty();
// The tween, or null once it has ended.
ITween *TweenRegistryFind(int handle);
// Stops the tween where it is; the next update deletes it.
void TweenRegistryCancel(int handle);
// Moves the tween to its end value now and runs its completion callback.
void TweenRegistryFinish(int handle);
// One frame: every tween is updated with the time stamp and the finished ones are deleted.
void TweenRegistryUpdate(unsigned int now);
// Deletes every tween without calling setters or callbacks (at exit).
void TweenRegistryClear();

} // namespace tavmere
