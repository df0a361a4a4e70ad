// The player's request to end the program (the window's close button, SIGTERM, SIGINT), seen even while a frame
// never returns to the message loop: a game stuck in a loop that never waits must still let the player out.
#pragma once

#include <cstdint>

namespace tavmere
{
namespace platform
{

// Installs the handlers of SIGTERM and SIGINT, which only raise the request flag (the frame loop turns it into
// a close of the game window, so the normal shutdown runs). Called as the program starts, before its first message
// box and before the window system starts (which then leaves these signals alone).
void InstallQuitSignalHandlers();

// Whether the player asked to quit: the flag, or, looked for at most every few dozen milliseconds, a close or
// quit event waiting in the window system's queue (left there for the message loop). Once seen, the request
// stays raised. Cheap enough for a loop to ask every few thousand steps.
bool IsQuitRequested();
// The flag alone, raised by a signal, another thread or a queue IsQuitRequested looked into: no clock read, for the
// steps of a loop between two IsQuitRequested.
bool IsQuitFlagRaised();

// Raises or clears the flag (tests; a close the program starts itself).
void SetQuitRequested(bool requested);

// The program closes: its window's close runs (the saves of the close, the hooks they call), which lowers the
// request as it honours it. From then on a watchdog counts its grace as for a raised request, and Lua code that runs
// on is stopped as after a quit, so that nothing the close calls can hold the process for good. Stays set; wakes a
// waiting watchdog. Cleared only by tests.
void SetClosing(bool closing = true);
bool IsClosing();

// For a watchdog thread: sleeps until the flag is raised anew (by a signal or SetQuitRequested), WakeQuitWaiter is
// called, or the time has passed, even while the flag stays raised; then whether it is raised. Only the flag counts:
// the window system's queue is the main thread's to look into. Of several waiters one may take a wake-up; the
// others see the flag once their time has passed.
bool WaitForQuitRequest(uint32_t milliseconds);
// Ends a WaitForQuitRequest at once (a watchdog asked to stop).
void WakeQuitWaiter();
// Ends the process now, with code, without the exit handlers and destructors (another thread may be in the middle
// of anything): standard error is flushed first.
[[noreturn]] void EndProcessAtOnce(int code);

} // namespace platform
} // namespace tavmere
