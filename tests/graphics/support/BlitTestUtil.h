// Test helpers for the blit kernels: a block placed by hand, random surface contents and equality of every byte of
// every row.
#pragma once

#include "foundation/CBlitRect.h"
#include "foundation/CRect.h"
#include "graphics/ISurface.h"

#include <cstring>
#include <random>

namespace tavmere
{
namespace test
{

// A block of width x height from (srcX, srcY) of the source onto (dstX, dstY) of the target, as given.
inline CBlitRect Block(int srcX, int srcY, int dstX, int dstY, int width, int height)
{
    CRect area(0, 0, 1, 1, true);
    CBlitRect r(area, area, nullptr, nullptr);
    r.srcX = srcX;
    r.srcY = srcY;
    r.dstX = dstX;
    r.dstY = dstY;
    r.width = width;
    r.height = height;
    r.valid = true;
    return r;
}

inline void Randomise(ISurface &s, std::mt19937 &rng)
{
    for (int y = 0; y < s.GetHeight(); ++y)
    {
        uint8_t *row = s.GetLine(y);
        for (int i = 0; i < s.GetPitch(); ++i)
        {
            row[i] = uint8_t(rng());
        }
    }
}

inline bool SamePixels(ISurface &a, ISurface &b)
{
    for (int y = 0; y < a.GetHeight(); ++y)
    {
        if (std::memcmp(a.GetLine(y), b.GetLine(y), size_t(a.GetPitch())) != 0)
        {
            return false;
        }
    }
    return true;
}

} // namespace test
} // namespace tavmere
