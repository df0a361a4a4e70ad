// Read access to a size in pixels.
#pragma once

namespace tavmere
{

class ISize
{
public:
    virtual ~ISize() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
};

} // namespace tavmere
