// For the font fuzz targets: reads back every pixel of a glyph cell (only its rectangle: cells share large
// atlas pages), so that a cell reaching outside its surface shows up under AddressSanitizer.
#pragma once

#include "graphics/ISurface.h"
#include "text/CFontRenderer.h"

namespace tavmere
{
namespace fuzzing
{

inline void TouchCell(const CFontRenderer::CClippedSurface &cell)
{
    if (cell.IsEmpty())
        return;
    const CRect &rect = cell.m_rect;
    unsigned sum = 0;
    for (int y = rect.GetY(); y < rect.GetY() + rect.GetHeight(); ++y)
    {
        const uint8_t *row = cell.m_surface->GetLine(y) + rect.GetX() * 4;
        for (int i = 0; i < rect.GetWidth() * 4; ++i)
            sum += row[i];
    }
    volatile unsigned sink = sum;
    (void)sink;
}

} // namespace fuzzing
} // namespace tavmere
