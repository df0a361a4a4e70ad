// An integer point in pixels (y grows downward).
#pragma once

#include "foundation/IPoint.h"

namespace tavmere
{

// Stores x and y as plain ints with no range checks; a default-constructed point is the origin.
class CPoint : public IPoint
{
public:
    CPoint() = default;
    CPoint(int x, int y) : m_x(x), m_y(y) {}
    CPoint(const CPoint &other) = default;
    CPoint &operator=(const CPoint &other) = default;
    ~CPoint() override = default;

    int GetX() const override { return m_x; }
    int GetY() const override { return m_y; }
    // Virtual, so a derived class may override them; here each setter only stores the value.
    virtual void SetX(int x) { m_x = x; }
    virtual void SetY(int y) { m_y = y; }

private:
    int m_x = 0;
    int m_y = 0;
};

} // namespace tavmere
