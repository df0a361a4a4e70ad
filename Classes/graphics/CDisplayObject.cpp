// The base display object: property storage, world matrix and the two per-frame passes.
#include "graphics/CDisplayObject.h"

#include "graphics/BoundsPolygon.h"
#include "graphics/FrameSignature.h"

#include <algorithm>

namespace tavmere
{

namespace
{

// Single-precision pi, as the rotation has always used it; changing it would move rotated images.
constexpr float kPi = 3.1415927410125732f;
// Below this effective alpha nothing is drawn.
constexpr float kMinimumAlpha = 1.1920928955078125e-07f;

} // namespace

IDisplayObject *CDisplayObject::Clone(bool copyProperties) const
{
    CDisplayObject *clone = new CDisplayObject();
    if (copyProperties)
        clone->CopyProperties(*this);
    return clone;
}

int CDisplayObject::GetDirtyFlags() const
{
    if (m_xscale > 0 && m_yscale > 0 && m_alpha > 0 && m_visible)
        return m_dirtyFlags;
    return 0;
}

void CDisplayObject::SetLeft(int left)
{
    if (left != m_left)
    {
        m_dirtyFlags |= DIRTY_MATRIX;
        CFrameSignature::NoteChange();
    }
    m_left = left;
}

void CDisplayObject::SetTop(int top)
{
    if (top != m_top)
    {
        m_dirtyFlags |= DIRTY_MATRIX;
        CFrameSignature::NoteChange();
    }
    m_top = top;
}

void CDisplayObject::SetAnchorX(int anchorX)
{
    if (anchorX != m_anchorX)
    {
        m_dirtyFlags |= DIRTY_MATRIX;
        CFrameSignature::NoteChange();
    }
    m_anchorX = anchorX;
}

void CDisplayObject::SetAnchorY(int anchorY)
{
    if (anchorY != m_anchorY)
    {
        m_dirtyFlags |= DIRTY_MATRIX;
        CFrameSignature::NoteChange();
    }
    m_anchorY = anchorY;
}

void CDisplayObject::SetXScale(int xscale)
{
    if (xscale != m_xscale)
    {
        m_dirtyFlags |= DIRTY_MATRIX | DIRTY_SHAPE;
        CFrameSignature::NoteChange();
    }
    m_xscale = xscale;
}

void CDisplayObject::SetYScale(int yscale)
{
    if (yscale != m_yscale)
    {
        m_dirtyFlags |= DIRTY_MATRIX | DIRTY_SHAPE;
        CFrameSignature::NoteChange();
    }
    m_yscale = yscale;
}

void CDisplayObject::SetRotate(int degrees)
{
    const int reduced = degrees % 360; // C++ remainder keeps the sign of the dividend
    if (reduced != m_rotate)
    {
        m_dirtyFlags |= DIRTY_MATRIX | DIRTY_SHAPE;
        CFrameSignature::NoteChange();
    }
    m_rotate = reduced;
}

void CDisplayObject::SetReverseX(bool reverse)
{
    if (reverse != m_reverseX)
    {
        m_dirtyFlags |= DIRTY_MATRIX | DIRTY_SHAPE;
        CFrameSignature::NoteChange();
    }
    m_reverseX = reverse;
}

void CDisplayObject::SetReverseY(bool reverse)
{
    if (reverse != m_reverseY)
    {
        m_dirtyFlags |= DIRTY_MATRIX | DIRTY_SHAPE;
        CFrameSignature::NoteChange();
    }
    m_reverseY = reverse;
}

void CDisplayObject::SetClip(const IRect &clip)
{
    if (!m_clip.Equals(clip))
    {
        m_dirtyFlags |= DIRTY_SHAPE;
        CFrameSignature::NoteChange();
    }
    m_clip.Assign(clip);
}

void CDisplayObject::SetLayerMode(LAYER_MODE mode)
{
    if (mode != m_layerMode)
    {
        CFrameSignature::NoteChange();
        if (mode == COLORKEY)
            m_dirtyFlags |= DIRTY_COLORKEY;
    }
    m_layerMode = mode;
}

void CDisplayObject::SetAlpha(int alpha)
{
    if (alpha != m_alpha)
        CFrameSignature::NoteChange();
    m_alpha = alpha;
}

void CDisplayObject::SetVisible(bool visible)
{
    if (visible != m_visible)
        CFrameSignature::NoteChange();
    m_visible = visible;
}

void CDisplayObject::CopyProperties(const CDisplayObject &other)
{
    CFrameSignature::NoteChange();
    m_left = other.m_left;
    m_top = other.m_top;
    m_alpha = other.m_alpha;
    m_anchorX = other.m_anchorX;
    m_anchorY = other.m_anchorY;
    m_xscale = other.m_xscale;
    m_yscale = other.m_yscale;
    m_rotate = other.m_rotate;
    m_reverseX = other.m_reverseX;
    m_reverseY = other.m_reverseY;
    m_clip = other.m_clip;
    m_layerMode = other.m_layerMode;
    m_visible = other.m_visible;
    m_dirtyFlags = other.m_dirtyFlags;
    m_world = other.m_world;
    m_parent = other.m_parent;
}

void CDisplayObject::ApplyTransform(CMatrix2D &m) const
{
    m.Translate(static_cast<float>(m_left), static_cast<float>(m_top));
    m.Translate(static_cast<float>(m_anchorX), static_cast<float>(m_anchorY));
    if (m_rotate == 0 && m_xscale == 65536 && m_yscale == 65536 && !m_reverseX && !m_reverseY)
    {
        // Neither turned nor scaled (every character of plain text): the turn by 0 and the scale by 1 would leave
        // the matrix as it is, the offsets alone place the object.
        m.Translate(-static_cast<float>(m_anchorX), -static_cast<float>(m_anchorY));
        return;
    }
    // The whole product is rounded to float once; rounding after the multiplication as well moves some
    // angles by a unit in the last place (358 degrees by 5e-7 in the sine).
    const float radians = static_cast<float>(static_cast<double>(m_rotate) * static_cast<double>(kPi) / 180.0);
    m.Rotate(radians);
    m.Scale(static_cast<float>(m_xscale) / 65536.0f, static_cast<float>(m_yscale) / 65536.0f);
    if (m_reverseX)
        m.Scale(-1.0f, 1.0f);
    if (m_reverseY)
        m.Scale(1.0f, -1.0f);
    // Negated as floats: the int negation of the lowest anchor would overflow.
    m.Translate(-static_cast<float>(m_anchorX), -static_cast<float>(m_anchorY));
}

void CDisplayObject::UpdateMatrix()
{
    m_world = m_parent;
    ApplyTransform(m_world);
    m_dirtyFlags &= ~DIRTY_MATRIX;
}

void CDisplayObject::Render(const CMatrix2D &parent, float parentAlpha, bool drawPass)
{
    if (m_xscale <= 0 || m_yscale <= 0)
        return;
    int flags = m_dirtyFlags;
    if (parent != m_parent)
    {
        flags |= DIRTY_MATRIX;
        if (!parent.Equals(m_parent, true))
            flags |= DIRTY_SHAPE;
        m_parent = parent;
    }
    if (flags & DIRTY_MATRIX)
        UpdateMatrix();
    if (!m_visible)
        return;
    const float alpha = static_cast<float>(static_cast<double>(m_alpha) * parentAlpha / 255.0);
    if (!drawPass)
    {
        if (CFrameSignature::IsGathering())
            AddToFrameSignature(alpha);
        OnUpdate(m_world, alpha, flags);
        return;
    }
    if (alpha >= kMinimumAlpha)
    {
        OnDraw(m_world, alpha, flags);
        m_dirtyFlags &= ~DIRTY_SHAPE;
    }
}

void CDisplayObject::OnUpdate(const CMatrix2D &, float, int) {}

void CDisplayObject::AddToFrameSignature(float alpha) const
{
    // Separate arrays of one type each: no padding bytes reach the digest.
    const void *const object = this;
    const float place[7] = {m_world.GetA(),  m_world.GetB(), m_world.GetTx(), m_world.GetC(), m_world.GetD(),
                            m_world.GetTy(), alpha};
    const int shape[5] = {static_cast<int>(m_layerMode), m_clip.GetX(), m_clip.GetY(), m_clip.GetWidth(),
                          m_clip.GetHeight()};
    CFrameSignature::AddValue(object);
    CFrameSignature::AddValue(place);
    CFrameSignature::AddValue(shape);
}

void CDisplayObject::OnDraw(const CMatrix2D &, float, int) {}

void CDisplayObject::WalkBounds(CBoundsSink &out, const CMatrix2D &parent, bool matrixIsFinal)
{
    if (GetWidth() == 0 || GetHeight() == 0)
        return;
    CMatrix2D m(parent);
    if (!matrixIsFinal)
        ApplyTransform(m);
    // The object's local extent, (0, 0) to (width - 1, height - 1): m already holds the translation
    // by (left, top), so passing the object's own edges would count the offset twice.
    const CRect local(0, 0, GetWidth(), GetHeight(), true);
    out.AddRect(local, m);
}

namespace
{

// Collects the polygon of every rectangle of a walk.
class CPolygonSink : public CBoundsSink
{
public:
    explicit CPolygonSink(std::vector<CBoundsPolygon> &out) : m_out(out) {}
    void AddRect(const IRect &rect, const CMatrix2D &m) override { m_out.push_back(TransformRectToPolygon(rect, m)); }

private:
    std::vector<CBoundsPolygon> &m_out;
};

// The corners of a rectangle in the order of its polygon's ring.
template <class F> void ForEachCorner(const IRect &rect, const CMatrix2D &m, F corner)
{
    const float x = static_cast<float>(rect.GetX());
    const float y = static_cast<float>(rect.GetY());
    const float r = static_cast<float>(rect.GetRight());
    const float b = static_cast<float>(rect.GetBottom());
    const float corners[4][2] = {{x, y}, {r, y}, {r, b}, {x, b}};
    for (const auto &c : corners)
    {
        float outX, outY;
        m.TransformPoint(c[0], c[1], outX, outY);
        corner(outX, outY);
    }
}

} // namespace

void IDisplayObject::CollectBounds(std::vector<CBoundsPolygon> &out, const CMatrix2D &parent, bool matrixIsFinal)
{
    CPolygonSink sink(out);
    WalkBounds(sink, parent, matrixIsFinal);
}

void CBoundsEnvelope::AddRect(const IRect &rect, const CMatrix2D &m)
{
    // The ring's closing point repeats the first and changes nothing.
    ForEachCorner(rect, m, [this](float x, float y) { AddPoint(x, y); });
}

void CBoundsEnvelope::AddPoint(float x, float y)
{
    if (!m_any)
    {
        m_minX = m_maxX = x;
        m_minY = m_maxY = y;
        m_any = true;
        return;
    }
    m_minX = std::min(m_minX, x);
    m_minY = std::min(m_minY, y);
    m_maxX = std::max(m_maxX, x);
    m_maxY = std::max(m_maxY, y);
}

CBoundsPolygon TransformRectToPolygon(const IRect &rect, const CMatrix2D &m)
{
    CBoundsPolygon polygon;
    auto &ring = polygon.shape.outer();
    ring.reserve(5);
    ForEachCorner(rect, m, [&ring](float x, float y) { ring.emplace_back(x, y); });
    ring.push_back(ring.front());
    return polygon;
}

} // namespace tavmere
