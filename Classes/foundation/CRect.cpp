// Integer rectangles with inclusive edges.
#include "foundation/CRect.h"

#include "foundation/WrappingInt.h"

#include <algorithm>
#include <cstdint>

namespace tavmere
{

// Example: (2, 3, 4, 5, true) gives right 5 and bottom 7, and (2, 3, 5, 7, false) gives width 4
// and height 5, the same rectangle.
CRect::CRect(int x, int y, int a, int b, bool sizeGiven) : m_left(x), m_top(y)
{
    if (sizeGiven)
    {
        m_width = a;
        m_height = b;
        m_right = WrapSub(WrapAdd(x, a), 1);
        m_bottom = WrapSub(WrapAdd(y, b), 1);
    }
    else
    {
        m_right = a;
        m_bottom = b;
        m_width = WrapAdd(WrapSub(a, x), 1);
        m_height = WrapAdd(WrapSub(b, y), 1);
    }
}

int CRect::GetArea() const
{
    // The unsigned multiply wraps modulo 2^32 instead of overflowing as signed ints, so the result
    // is the low 32 bits of the product.
    return static_cast<int>(static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height));
}

void CRect::SetLeft(int value, bool keepWidth)
{
    m_left = value;
    // Example with right 5 and width 4: SetLeft(0, true) moves right to 3, while SetLeft(0, false)
    // keeps right 5 and makes width 6.
    if (keepWidth)
        m_right = WrapSub(WrapAdd(value, m_width), 1);
    else
        m_width = WrapAdd(WrapSub(m_right, value), 1);
}

void CRect::SetTop(int value, bool keepHeight)
{
    m_top = value;
    if (keepHeight)
        m_bottom = WrapSub(WrapAdd(value, m_height), 1);
    else
        m_height = WrapAdd(WrapSub(m_bottom, value), 1);
}

void CRect::SetRight(int value, bool keepWidth)
{
    m_right = value;
    // Left is right + 1 - width, so right 5 with width 4 gives left 2.
    if (keepWidth)
        m_left = WrapSub(WrapAdd(value, 1), m_width);
    else
        m_width = WrapAdd(WrapSub(value, m_left), 1);
}

void CRect::SetBottom(int value, bool keepHeight)
{
    m_bottom = value;
    if (keepHeight)
        m_top = WrapSub(WrapAdd(value, 1), m_height);
    else
        m_height = WrapAdd(WrapSub(value, m_top), 1);
}

void CRect::SetWidth(int width)
{
    // Left stays put and only right follows; a negative width is stored as given.
    m_width = width;
    m_right = WrapSub(WrapAdd(m_left, width), 1);
}

void CRect::SetHeight(int height)
{
    m_height = height;
    m_bottom = WrapSub(WrapAdd(m_top, height), 1);
}

void CRect::Assign(const IRect &other)
{
    // Each one-argument setter recomputes the size from the current opposite edge, and the right
    // and bottom calls use the new left and top, so the result matches the other rectangle
    // whatever this one held before.
    SetLeft(other.GetX());
    SetTop(other.GetY());
    SetRight(other.GetRight());
    SetBottom(other.GetBottom());
}

// Only the four edges are compared, since the sizes follow from them.
bool CRect::Equals(const IRect &other) const
{
    return other.GetX() == m_left && other.GetY() == m_top && other.GetRight() == m_right &&
           other.GetBottom() == m_bottom;
}

void CRect::SetIntersection(const IRect &first, const IRect &second)
{
    // Example: (0,0)-(9,9) and (5,5)-(14,14) give (5,5)-(9,9), width 5.
    SetLeft(std::max(first.GetX(), second.GetX()));
    SetTop(std::max(first.GetY(), second.GetY()));
    SetRight(std::min(first.GetRight(), second.GetRight()));
    SetBottom(std::min(first.GetBottom(), second.GetBottom()));
}

} // namespace tavmere
