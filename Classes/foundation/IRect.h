// Read access to a rectangle with inclusive right and bottom edges. Display objects derive from it,
// so every rectangle operation accepts them as well as plain rectangles.
#pragma once

#include "foundation/IPoint.h"
#include "foundation/ISize.h"

namespace tavmere
{

// GetX and GetY are the left and top edges. The right edge is GetX() + GetWidth() - 1, so an empty
// rectangle has its right edge left of its left edge.
class IRect : public IPoint, public ISize
{
public:
    ~IRect() override = default;
    virtual int GetRight() const = 0;
    virtual int GetBottom() const = 0;

protected:
    IRect() = default;
    // An interface carries no data: copying one copies nothing.
    IRect(const IRect &) = default;
    IRect &operator=(const IRect &) = default;
};

} // namespace tavmere
