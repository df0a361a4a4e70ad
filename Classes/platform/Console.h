// The terminal the program may have been started from.
#pragma once

namespace tavmere
{
namespace platform
{

// Whether standard output and standard error are one and the same terminal (a line written to both would be
// seen twice).
bool StandardStreamsShareTerminal();

// Makes a write to a pipe whose reader has gone fail with EPIPE instead of ending the process by SIGPIPE: a log read
// through "| head" must not cost the game its saves (the writes then give that stream up, see StandardStreams.h).
// A handler that does nothing rather than SIG_IGN, so that the programs the engine starts get the usual SIGPIPE.
void KeepRunningOnBrokenPipe();

} // namespace platform
} // namespace tavmere
