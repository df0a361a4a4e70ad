// The interface of everything shown on screen: position, extent, display properties, dirty flags and
// the two per-frame passes (update, then draw) over the display tree.
#pragma once

#include "foundation/CMatrix2D.h"
#include "foundation/CRect.h"
#include "foundation/IRect.h"

#include <vector>

namespace tavmere
{

struct CBoundsPolygon; // graphics/BoundsPolygon.h
class CBoundsSink;

class IDisplayObject : public IRect
{
public:
    // Fixed to int: scripts and callers may hand any number, which is stored as given (only 0..4 draw).
    enum LAYER_MODE : int
    {
        NORMAL = 0,
        ADD = 1,
        MULTIPLY = 2,
        COLORKEY = 3,
        SCREEN = 4,
    };

    // Dirty bits: the world matrix must be recomputed; the prepared image must be rebuilt; the
    // colour key or its surface changed.
    enum DIRTY
    {
        DIRTY_MATRIX = 1,
        DIRTY_SHAPE = 2,
        DIRTY_COLORKEY = 4,
    };

    ~IDisplayObject() override = default;

    // New object of the same class; the caller owns it.
    virtual IDisplayObject *Clone(bool copyProperties) const = 0;
    virtual void Update(const CMatrix2D &parent, float parentAlpha) = 0;
    virtual void Draw(const CMatrix2D &parent, float parentAlpha) = 0;

    virtual int GetAlpha() const = 0;
    virtual int GetAnchorX() const = 0;
    virtual int GetAnchorY() const = 0;
    virtual int GetXScale() const = 0;
    virtual int GetYScale() const = 0;
    virtual int GetRotate() const = 0;
    virtual bool GetReverseX() const = 0;
    virtual bool GetReverseY() const = 0;
    virtual const CRect &GetClip() const = 0;
    virtual LAYER_MODE GetLayerMode() const = 0;
    virtual bool GetVisible() const = 0;
    virtual int GetDirtyFlags() const = 0;

    virtual void SetLeft(int left) = 0;
    virtual void SetTop(int top) = 0;
    virtual void SetAlpha(int alpha) = 0;
    virtual void SetAnchorX(int anchorX) = 0;
    virtual void SetAnchorY(int anchorY) = 0;
    virtual void SetXScale(int xscale) = 0;
    virtual void SetYScale(int yscale) = 0;
    virtual void SetRotate(int degrees) = 0;
    virtual void SetReverseX(bool reverse) = 0;
    virtual void SetReverseY(bool reverse) = 0;
    virtual void SetClip(const IRect &clip) = 0;
    virtual void SetLayerMode(LAYER_MODE mode) = 0;
    virtual void SetVisible(bool visible) = 0;

    // Hands sink this object's extent and the matrix that places it (group nodes: one of each descendant).
    // Unless matrixIsFinal, the object's own transform is applied onto parent first.
    virtual void WalkBounds(CBoundsSink &sink, const CMatrix2D &parent, bool matrixIsFinal) = 0;
    // Appends this object's bounding polygon (group nodes: one per descendant), as WalkBounds gives them.
    void CollectBounds(std::vector<CBoundsPolygon> &out, const CMatrix2D &parent, bool matrixIsFinal);
};

// Receives the rectangles of a bounds walk, each with the matrix that maps it onto the walk's space.
class CBoundsSink
{
public:
    virtual ~CBoundsSink() = default;
    virtual void AddRect(const IRect &rect, const CMatrix2D &m) = 0;
};

// The smallest upright box holding the mapped corners of every rectangle handed to it (the points of
// TransformRectToPolygon, taken in the same order), without making a polygon for each.
class CBoundsEnvelope : public CBoundsSink
{
public:
    void AddRect(const IRect &rect, const CMatrix2D &m) override;
    void AddPoint(float x, float y);
    // False until the first point.
    bool HasPoints() const { return m_any; }
    float GetMinX() const { return m_minX; }
    float GetMinY() const { return m_minY; }
    float GetMaxX() const { return m_maxX; }
    float GetMaxY() const { return m_maxY; }

private:
    bool m_any = false;
    float m_minX = 0.0f;
    float m_minY = 0.0f;
    float m_maxX = 0.0f;
    float m_maxY = 0.0f;
};

// Maps the rectangle's corners (left, top), (right, top), (right, bottom), (left, bottom) through m.
CBoundsPolygon TransformRectToPolygon(const IRect &rect, const CMatrix2D &m);

} // namespace tavmere
