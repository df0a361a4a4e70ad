// An integer rectangle with inclusive right and bottom edges, the measure of every drawing and input area.
#pragma once

#include "foundation/IRect.h"

namespace tavmere
{

// Every operation keeps right = left + width - 1 and bottom = top + height - 1, so a rectangle of
// width 0 has right = left - 1. Edge arithmetic wraps on 32 bits instead of overflowing.
class CRect : public IRect
{
public:
    CRect() = default;
    // With sizeGiven, a and b are the width and height; otherwise they are the right and bottom edges.
    CRect(int x, int y, int a, int b, bool sizeGiven);
    CRect(const CRect &other) = default;
    CRect &operator=(const CRect &other) = default;
    ~CRect() override = default;

    int GetX() const override { return m_left; }
    int GetY() const override { return m_top; }
    int GetRight() const override { return m_right; }
    int GetBottom() const override { return m_bottom; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }

    // width x height, without an overflow check (wraps).
    virtual int GetArea() const;
    // keepWidth moves the opposite edge along; otherwise the opposite edge stays and the size follows.
    virtual void SetLeft(int value, bool keepWidth);
    virtual void SetLeft(int value) { SetLeft(value, false); }
    virtual void SetTop(int value, bool keepHeight);
    virtual void SetTop(int value) { SetTop(value, false); }
    virtual void SetRight(int value, bool keepWidth);
    virtual void SetRight(int value) { SetRight(value, false); }
    virtual void SetBottom(int value, bool keepHeight);
    virtual void SetBottom(int value) { SetBottom(value, false); }
    virtual void SetWidth(int width);
    virtual void SetHeight(int height);

    // Takes the other rectangle's four edges, through this object's one-argument setters.
    void Assign(const IRect &other);
    bool Equals(const IRect &other) const;
    bool IsValid() const { return m_width > 0 && m_height > 0; }
    // The overlap of two rectangles; no overlap shows as width or height <= 0.
    void SetIntersection(const IRect &first, const IRect &second);

protected:
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    int m_right = 0;
    int m_bottom = 0;
};

} // namespace tavmere
