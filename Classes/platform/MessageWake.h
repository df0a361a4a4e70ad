// The message loop's own sleep, for the video drivers that cannot wait for an event (dummy, offscreen: SDL would
// look into its queue every millisecond): it sleeps until its deadline or until something wakes it.
#pragma once

#include <cstdint>

namespace tavmere
{
namespace platform
{

// Ends the loop's sleep at once, or the next one if it is not sleeping: a message posted from another thread, a
// quit request. Safe in a signal handler and on any thread.
void WakeMessageWait();
// Sleeps up to milliseconds or until woken; true when woken. A wake-up given while the loop was not sleeping ends
// its next sleep at once (the loop may have looked into its queue before the message came, never after): no
// wake-up is lost, at the cost of a frame now and then that finds nothing new.
bool SleepUntilMessageWake(uint32_t milliseconds);

} // namespace platform
} // namespace tavmere
