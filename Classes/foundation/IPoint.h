// Read access to a point; display objects and plain points both answer it.
#pragma once

namespace tavmere
{

class IPoint
{
public:
    virtual ~IPoint() = default;
    virtual int GetX() const = 0;
    virtual int GetY() const = 0;
};

} // namespace tavmere
