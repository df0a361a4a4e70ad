// A 2-D affine matrix of single-precision floats; carries position, anchor, rotation, scale and flips
// of a display object down the layer tree.
#pragma once

namespace tavmere
{

// Elements in the order a, b, tx, c, d, ty: (x, y) maps to (a*x + b*y + tx, c*x + d*y + ty).
// Every transforming operation snaps elements below 2^-23 in magnitude to 0, and equality tolerates
// differences below 2^-23, so rotations by right angles come out exact.
class CMatrix2D
{
public:
    CMatrix2D() = default;
    CMatrix2D(const CMatrix2D &other) = default;
    CMatrix2D(const CMatrix2D &other, bool invert);
    CMatrix2D &operator=(const CMatrix2D &other) = default;
    virtual ~CMatrix2D() = default;

    void SetIdentity();
    // Sets all six elements as given (no snapping).
    void Set(float a, float b, float tx, float c, float d, float ty);
    float GetA() const { return m_a; }
    float GetB() const { return m_b; }
    float GetTx() const { return m_tx; }
    float GetC() const { return m_c; }
    float GetD() const { return m_d; }
    float GetTy() const { return m_ty; }

    // Each multiplies on the right: M = M x T, M x S, M x R.
    void Translate(float x, float y);
    void Scale(float sx, float sy);
    void Rotate(float radians);
    // A singular matrix (determinant exactly 0) is left untouched.
    void Invert();
    void SnapToZero();

    void TransformPoint(float x, float y, float &outX, float &outY) const;
    // Exact test on the linear part; the translation is ignored.
    bool IsScaledOrRotated() const;

    bool operator==(const CMatrix2D &other) const;
    bool operator!=(const CMatrix2D &other) const { return !(*this == other); }
    // linearOnly compares a, b, c and d only.
    bool Equals(const CMatrix2D &other, bool linearOnly) const;

private:
    float m_a = 1.0f;
    float m_b = 0.0f;
    float m_tx = 0.0f;
    float m_c = 0.0f;
    float m_d = 1.0f;
    float m_ty = 0.0f;
};

} // namespace tavmere
