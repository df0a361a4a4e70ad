// How the software layer samples its picture for a transformed draw: every target pixel takes the picture at the
// inverse of its centre, bilinearly with the picture's edge pixels repeated, as the GPU renderer's linear sampler
// does; pictures only moved, mirrored or turned by quarter turns are taken pixel for pixel.
#pragma once

#include "foundation/CMatrix2D.h"
#include "foundation/CRect.h"

#include <memory>

namespace tavmere
{

class ISurface;
class CSurface;

struct CLayerSampling
{
    // The picture and its 8-bit mask (or null); colour and mask are read inside [left, right] x [top, bottom], the
    // clip's part of the surface.
    ISurface *picture = nullptr;
    ISurface *mask = nullptr;
    int left = 0, top = 0, right = -1, bottom = -1;
    // The shown part: its left top corner on the surface (the clip's, which may lie beyond the surface) and size.
    int originX = 0, originY = 0, width = 0, height = 0;
    // Target position to the shown part's position, and the target pixels to fill.
    CMatrix2D inverse;
    CRect destination;
    // Bilinear between pixels; otherwise each pixel takes the picture's pixel its centre falls in.
    bool smooth = true;
    // An opaque picture turned off the axes: its image gets an alpha byte, clear beyond the picture's outline.
    bool clearOutside = false;
};

// The prepared image, the destination's size; null when it cannot be made (a singular matrix, no memory).
std::shared_ptr<CSurface> SampleLayerPicture(const CLayerSampling &sampling);

} // namespace tavmere
