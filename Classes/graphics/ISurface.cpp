// Content versions: one counter for every surface of the run, taken from by every thread that makes or draws.
#include "graphics/ISurface.h"

#include <atomic>

namespace tavmere
{

uint64_t ISurface::NextContentVersion()
{
    static std::atomic<uint64_t> s_last{0};
    return s_last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace tavmere
