// 2-D affine matrices in single precision.
#include "foundation/CMatrix2D.h"

#include <cmath>

namespace tavmere
{

namespace
{

// 2^-23: below this an element counts as 0, and two elements closer than this count as equal.
constexpr float kEpsilon = 1.1920928955078125e-07f;

// Flushes tiny residues: cos of the float nearest pi/2 is about -4.37e-8, which falls below 2^-23
// and becomes 0.
inline void Snap(float &value)
{
    if (std::fabs(value) < kEpsilon)
        value = 0.0f;
}

inline bool Near(float x, float y)
{
    float difference = x - y;
    return std::fabs(difference) < kEpsilon;
}

} // namespace

// Copies first, then inverts when asked; a singular source stays a plain copy.
CMatrix2D::CMatrix2D(const CMatrix2D &other, bool invert) : CMatrix2D(other)
{
    if (invert)
        Invert();
}

void CMatrix2D::SetIdentity()
{
    Set(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
}

void CMatrix2D::Set(float a, float b, float tx, float c, float d, float ty)
{
    m_a = a;
    m_b = b;
    m_tx = tx;
    m_c = c;
    m_d = d;
    m_ty = ty;
}

void CMatrix2D::Translate(float x, float y)
{
    // The offset passes through the current linear part before it is added (M x T): with a=2 and
    // d=3, Translate(1, 1) adds (2, 3) to (tx, ty).
    m_tx += m_a * x + m_b * y;
    m_ty += m_c * x + m_d * y;
    SnapToZero();
}

void CMatrix2D::Scale(float sx, float sy)
{
    // Scales the columns: a and c by sx, b and d by sy. The translation is unchanged.
    m_a *= sx;
    m_b *= sy;
    m_c *= sx;
    m_d *= sy;
    SnapToZero();
}

void CMatrix2D::Rotate(float radians)
{
    // Computed in double and rounded to float.
    const float cs = static_cast<float>(std::cos(static_cast<double>(radians)));
    const float sn = static_cast<float>(std::sin(static_cast<double>(radians)));
    const float a = m_a * cs + m_b * sn;
    const float b = m_b * cs - m_a * sn;
    const float c = m_c * cs + m_d * sn;
    const float d = m_d * cs - m_c * sn;
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
    SnapToZero();
}

void CMatrix2D::Invert()
{
    // The inverse of [a b; c d] is [d -b; -c a] / det, and the new translation is minus that times
    // (tx, ty). For a=2, d=4, tx=6, ty=8 this gives a=0.5, d=0.25, tx=-3, ty=-2.
    const float det = m_a * m_d - m_b * m_c;
    // Only an exact zero stops the inversion; a nearly singular matrix is still inverted.
    if (det == 0.0f)
        return;
    const float inv = 1.0f / det;
    const float a = m_a, b = m_b, tx = m_tx, c = m_c, d = m_d, ty = m_ty;
    m_tx = (b * ty - d * tx) * inv;
    m_ty = (c * tx - a * ty) * inv;
    m_b = -b * inv;
    m_c = -c * inv;
    m_a = d * inv;
    m_d = a * inv;
    SnapToZero();
}

void CMatrix2D::SnapToZero()
{
    Snap(m_a);
    Snap(m_b);
    Snap(m_tx);
    Snap(m_c);
    Snap(m_d);
    Snap(m_ty);
}

void CMatrix2D::TransformPoint(float x, float y, float &outX, float &outY) const
{
    outX = m_a * x + m_b * y + m_tx;
    outY = m_c * x + m_d * y + m_ty;
}

bool CMatrix2D::IsScaledOrRotated() const
{
    // Compared exactly, without the tolerance of operator==.
    return m_a != 1.0f || m_b != 0.0f || m_c != 0.0f || m_d != 1.0f;
}

bool CMatrix2D::operator==(const CMatrix2D &other) const
{
    return Near(m_a, other.m_a) && Near(m_b, other.m_b) && Near(m_tx, other.m_tx) && Near(m_c, other.m_c) &&
           Near(m_d, other.m_d) && Near(m_ty, other.m_ty);
}

bool CMatrix2D::Equals(const CMatrix2D &other, bool linearOnly) const
{
    if (!linearOnly)
        return *this == other;
    return Near(m_a, other.m_a) && Near(m_b, other.m_b) && Near(m_c, other.m_c) && Near(m_d, other.m_d);
}

} // namespace tavmere
