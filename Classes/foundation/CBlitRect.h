// The overlapping part of a source and a destination area for a block copy, as the renderers need it.
#pragma once

#include "foundation/IRect.h"

namespace tavmere
{

// Source and destination are two areas in one coordinate space; each clip, when given, is a rectangle
// in its area's local coordinates (0, 0 is the area's top-left pixel). When valid, srcX/srcY and
// dstX/dstY are offsets inside the source and destination areas of a width x height block.
// A valid block always lies inside both areas; when not valid the other fields stay 0.
struct CBlitRect
{
    CBlitRect(const IRect &source, const IRect &destination, const IRect *sourceClip, const IRect *destinationClip);

    int srcX = 0;
    int srcY = 0;
    int dstX = 0;
    int dstY = 0;
    int width = 0;
    int height = 0;
    bool valid = false;
};

} // namespace tavmere
