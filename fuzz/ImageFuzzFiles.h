// For the image fuzz targets: the in-memory files, and the check that reads back every decoded byte.
#pragma once

#include "MemoryFuzzFiles.h"
#include "graphics/ISurface.h"

namespace tavmere
{
namespace fuzzing
{

// Reads every decoded byte, so that a row shorter than the surface claims shows up under AddressSanitizer.
inline void TouchPixels(ISurface &surface)
{
    unsigned sum = 0;
    for (int y = 0; y < surface.GetHeight(); ++y)
    {
        const uint8_t *row = surface.GetLine(y);
        for (int i = 0; i < surface.GetPitch(); ++i)
            sum += row[i];
    }
    volatile unsigned sink = sum;
    (void)sink;
}

} // namespace fuzzing
} // namespace tavmere
