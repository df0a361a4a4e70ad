// Content versions: one counter for every surface of the run (the engine draws on one thread).
#include "graphics/ISurface.h"

namespace tavmere
{

uint64_t ISurface::NextContentVersion()
{
    static uint64_t s_last = 0;
    return ++s_last;
}

} // namespace tavmere
