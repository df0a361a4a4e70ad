// The player's request to end the program (the window's close button, SIGTERM, SIGINT), seen even while a frame
// never returns to the message loop: a game stuck in a loop that never waits must still let the player out.
#pragma once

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

// Raises or clears the flag (tests; a close the program starts itself).
void SetQuitRequested(bool requested);

} // namespace platform
} // namespace tavmere
