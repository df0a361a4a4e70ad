/*
 * Tests CMatrix2D, an affine transform whose six elements Set and ExpectElements take in the order
 * a, b, tx, c, d, ty. The tests check that quarter and half turns come out exact, without sine or
 * cosine residue. They check that Translate, Scale and Rotate multiply onto the right of the
 * current matrix, so the last call acts first on a point. Further tests cover inversion undoing a
 * transform while leaving a singular matrix alone, and snapping and equality both using a strict
 * 2^-23 threshold.
 */
#include "foundation/CMatrix2D.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavmere;

namespace
{

// EXPECT_EQ compares floats exactly, so every check made through this helper demands bit-exact
// elements.
void ExpectElements(const CMatrix2D &m, float a, float b, float tx, float c, float d, float ty)
{
    EXPECT_EQ(m.GetA(), a);
    EXPECT_EQ(m.GetB(), b);
    EXPECT_EQ(m.GetTx(), tx);
    EXPECT_EQ(m.GetC(), c);
    EXPECT_EQ(m.GetD(), d);
    EXPECT_EQ(m.GetTy(), ty);
}

// Rounded to float, kPi / 2 is not exactly a quarter turn, yet the tests below still expect exact
// 0 and ±1 elements.
const float kPi = 3.14159265358979323846f;

} // namespace

TEST(CMatrix2D, RightAngleRotationIsExact)
{
    CMatrix2D m;
    m.Rotate(kPi / 2);
    ExpectElements(m, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    float x = -1, y = -1;
    // With a = 0, b = -1, c = 1 and d = 0, the point (1, 0) maps to x = a·1 + b·0 + tx = 0 and y =
    // c·1 + d·0 + ty = 1.
    m.TransformPoint(1, 0, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 1.0f);

    CMatrix2D half;
    half.Rotate(kPi);
    ExpectElements(half, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f);
}

TEST(CMatrix2D, OperationsMultiplyOnTheRight)
{
    // Translate then Scale leaves the offset untouched. Scale then Translate scales the offset
    // too, giving tx = 2·10 = 20 and ty = 3·20 = 60.
    CMatrix2D translateThenScale;
    translateThenScale.Translate(10, 20);
    translateThenScale.Scale(2, 3);
    ExpectElements(translateThenScale, 2, 0, 10, 0, 3, 20);

    CMatrix2D scaleThenTranslate;
    scaleThenTranslate.Scale(2, 3);
    scaleThenTranslate.Translate(10, 20);
    ExpectElements(scaleThenTranslate, 2, 0, 20, 0, 3, 60);

    // Position, then rotation about it: the local x axis points down the screen.
    CMatrix2D placed;
    placed.Translate(100, 50);
    placed.Rotate(kPi / 2);
    placed.Translate(10, 0);
    float x = 0, y = 0;
    // Tracing the origin: Translate(10, 0) moves along local x, which after the quarter turn is
    // screen (0, 1). The point therefore lands at (100, 50 + 10).
    placed.TransformPoint(0, 0, x, y);
    EXPECT_EQ(x, 100.0f);
    EXPECT_EQ(y, 60.0f);

    // After a quarter turn the local y axis points left: b (not c) carries y into tx.
    CMatrix2D turned;
    turned.Rotate(kPi / 2);
    turned.Translate(3, 5);
    ExpectElements(turned, 0, -1, -5, 1, 0, 3);

    // Resetting a copy of placed checks SetIdentity on a matrix that held both translation and
    // rotation.
    CMatrix2D reset = placed;
    reset.SetIdentity();
    EXPECT_FALSE(reset.IsScaledOrRotated());
    ExpectElements(reset, 1, 0, 0, 0, 1, 0);
}

TEST(CMatrix2D, InvertUndoesTheTransform)
{
    CMatrix2D m;
    m.Set(2, 0, 10, 0, 4, 20);
    // The bool chooses between an inverted copy and a plain copy. For diagonal 2 and 4 with offset
    // (10, 20), the inverse is 1/2 and 1/4 with offset -(10/2, 20/4) = (-5, -5).
    CMatrix2D inverse(m, true);
    ExpectElements(inverse, 0.5f, 0, -5, 0, 0.25f, -5);
    CMatrix2D copy(m, false);
    EXPECT_TRUE(copy == m);

    // A determinant far below the snapping threshold is still not 0: the matrix inverts.
    CMatrix2D tiny;
    // small is 2^-12, so the determinant is 2^-24. The expected inverse is 1/small = 4096 on the
    // diagonal and tx = -1 × 4096.
    const float small = std::ldexp(1.0f, -12);
    tiny.Set(small, 0, 1, 0, small, 0);
    tiny.Invert();
    ExpectElements(tiny, 4096, 0, -4096, 0, 4096, 0);

    CMatrix2D general;
    general.Translate(30, -12);
    general.Rotate(0.7f);
    general.Scale(1.5f, -0.5f);
    CMatrix2D back(general, true);
    // The general case is checked by round-tripping a point rather than comparing elements, with
    // 1e-4 of slack for rounding through a 0.7 radian turn and a negative scale.
    float x = 0, y = 0, rx = 0, ry = 0;
    general.TransformPoint(7, 9, x, y);
    back.TransformPoint(x, y, rx, ry);
    EXPECT_NEAR(rx, 7.0f, 1e-4);
    EXPECT_NEAR(ry, 9.0f, 1e-4);
}

TEST(CMatrix2D, SingularMatrixIsLeftUntouchedByInvert)
{
    CMatrix2D m;
    // Determinant exactly 0; the tiny translation would be snapped by any transforming operation.
    m.Set(2, 4, 1e-9f, 1, 2, -1e-9f);
    m.Invert();
    // Exact comparison with the values passed to Set shows that no element was rewritten or
    // snapped.
    ExpectElements(m, 2, 4, 1e-9f, 1, 2, -1e-9f);
}

TEST(CMatrix2D, SnapToZeroClearsOnlyElementsStrictlyBelowTheThreshold)
{
    // Magnitudes equal to 2^-23 survive, either sign. One float step below it, as well as 1e-8 and
    // -1e-7, are cleared. 5e-7 is above the threshold and stays.
    const float threshold = std::ldexp(1.0f, -23);
    CMatrix2D m;
    m.Set(1e-8f, -1e-7f, threshold, -threshold, 5e-7f, std::nextafter(threshold, 0.0f));
    m.SnapToZero();
    ExpectElements(m, 0, 0, threshold, -threshold, 5e-7f, 0);
}

TEST(CMatrix2D, EqualityToleratesTinyDifferences)
{
    const float threshold = std::ldexp(1.0f, -23);
    // Strictly below 2^-23 is equal; a difference of exactly 2^-23 is not.
    const float nudges[] = {1e-8f, 1e-6f, std::nextafter(threshold, 0.0f), threshold};
    // Each of the six elements is nudged in turn by each size. operator==, operator!= and Equals
    // are all checked against the same strict threshold.
    for (int element = 0; element < 6; ++element)
    {
        for (float nudge : nudges)
        {
            SCOPED_TRACE(testing::Message() << "element " << element << " nudge " << nudge);
            // Elements of 0 so that the nudge survives single precision.
            float base[6] = {0, 0, 0, 0, 0, 0};
            float other[6] = {0, 0, 0, 0, 0, 0};
            other[element] = nudge;
            CMatrix2D m, n;
            m.Set(base[0], base[1], base[2], base[3], base[4], base[5]);
            n.Set(other[0], other[1], other[2], other[3], other[4], other[5]);
            const bool equal = nudge < threshold;
            EXPECT_EQ(m == n, equal);
            EXPECT_EQ(m != n, !equal);
            EXPECT_EQ(m.Equals(n, false), equal);
            // Equals with true ignores tx and ty (elements 2 and 5), so any nudge there still
            // compares equal.
            const bool translation = element == 2 || element == 5;
            EXPECT_EQ(m.Equals(n, true), equal || translation);
        }
    }
}

TEST(CMatrix2D, ScaledOrRotatedIgnoresTranslation)
{
    struct Case
    {
        const char *name;
        float a, b, tx, c, d, ty;
        bool expected;
    };
    // A 1e-9 shear is expected to count as scaled or rotated, although operator== would treat a
    // difference this small as equal.
    const Case cases[] = {
        {"identity", 1, 0, 0, 0, 1, 0, false},        {"translation", 1, 0, 250, 0, 1, -40, false},
        {"horizontal flip", -1, 0, 0, 0, 1, 0, true}, {"vertical scale", 1, 0, 0, 0, 2, 0, true},
        {"shear", 1, 0.5f, 0, 0, 1, 0, true},         {"tiny residue", 1, 1e-9f, 0, 0, 1, 0, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        CMatrix2D m;
        m.Set(c.a, c.b, c.tx, c.c, c.d, c.ty);
        EXPECT_EQ(m.IsScaledOrRotated(), c.expected);
    }
}
