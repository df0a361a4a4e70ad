// Block-copy clipping for the renderers.
#include "foundation/CBlitRect.h"

#include "foundation/CRect.h"

namespace tavmere
{

namespace
{

// Narrows an area by a clip in the area's local coordinates; false when they do not overlap.
bool Narrow(CRect &area, const IRect &clip)
{
    if (clip.GetX() >= area.GetWidth() || clip.GetY() >= area.GetHeight() || clip.GetRight() < 0 ||
        clip.GetBottom() < 0)
        return false;
    if (clip.GetX() > 0)
        area.SetLeft(area.GetX() + clip.GetX());
    if (clip.GetY() > 0)
        area.SetTop(area.GetY() + clip.GetY());
    // A clip that starts left of (or above) the area covers only up to its own right (bottom) edge.
    int width = clip.GetX() < 0 ? clip.GetRight() + 1 : clip.GetWidth();
    int height = clip.GetY() < 0 ? clip.GetBottom() + 1 : clip.GetHeight();
    if (width < area.GetWidth())
        area.SetWidth(width);
    if (height < area.GetHeight())
        area.SetHeight(height);
    return true;
}

} // namespace

CBlitRect::CBlitRect(const IRect &source, const IRect &destination, const IRect *sourceClip,
                     const IRect *destinationClip)
{
    CRect src(source.GetX(), source.GetY(), source.GetRight(), source.GetBottom(), false);
    CRect dst(destination.GetX(), destination.GetY(), destination.GetRight(), destination.GetBottom(), false);
    if (destinationClip && !Narrow(dst, *destinationClip))
        return;
    if (sourceClip && !Narrow(src, *sourceClip))
        return;
    CRect overlap;
    overlap.SetIntersection(dst, src);
    if (!overlap.IsValid())
        return;
    dstX = overlap.GetX() - destination.GetX();
    dstY = overlap.GetY() - destination.GetY();
    srcX = overlap.GetX() - source.GetX();
    srcY = overlap.GetY() - source.GetY();
    width = overlap.GetWidth();
    height = overlap.GetHeight();
    valid = true;
}

} // namespace tavmere
