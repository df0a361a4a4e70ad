// The terminal the program may have been started from.
#pragma once

namespace tavmere
{
namespace platform
{

// Whether standard output and standard error are one and the same terminal (a line written to both would be
// seen twice).
bool StandardStreamsShareTerminal();

} // namespace platform
} // namespace tavmere
