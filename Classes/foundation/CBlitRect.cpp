// Block-copy clipping for the renderers.
#include "foundation/CBlitRect.h"

#include "foundation/CRect.h"
#include "foundation/WrappingInt.h"

#include <cstdint>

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
        area.SetLeft(WrapAdd(area.GetX(), clip.GetX()));
    if (clip.GetY() > 0)
        area.SetTop(WrapAdd(area.GetY(), clip.GetY()));
    // A clip that starts left of (or above) the area covers only up to its own right (bottom) edge.
    int width = clip.GetX() < 0 ? WrapAdd(clip.GetRight(), 1) : clip.GetWidth();
    int height = clip.GetY() < 0 ? WrapAdd(clip.GetBottom(), 1) : clip.GetHeight();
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
    // The overlap is checked in 64 bits: at the ends of the int range a 32-bit width can wrap to a
    // positive value for rectangles that do not meet. A valid block always lies inside both areas.
    const int64_t w = int64_t(overlap.GetRight()) - overlap.GetX() + 1;
    const int64_t h = int64_t(overlap.GetBottom()) - overlap.GetY() + 1;
    const int64_t dx = int64_t(overlap.GetX()) - destination.GetX();
    const int64_t dy = int64_t(overlap.GetY()) - destination.GetY();
    const int64_t sx = int64_t(overlap.GetX()) - source.GetX();
    const int64_t sy = int64_t(overlap.GetY()) - source.GetY();
    auto inside = [](int64_t offset, int64_t size, int first, int last) {
        return offset >= 0 && offset + size <= int64_t(last) - first + 1;
    };
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX ||
        !inside(dx, w, destination.GetX(), destination.GetRight()) ||
        !inside(dy, h, destination.GetY(), destination.GetBottom()) ||
        !inside(sx, w, source.GetX(), source.GetRight()) || !inside(sy, h, source.GetY(), source.GetBottom()))
        return;
    dstX = static_cast<int>(dx);
    dstY = static_cast<int>(dy);
    srcX = static_cast<int>(sx);
    srcY = static_cast<int>(sy);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    valid = true;
}

} // namespace tavmere
