/*
 * Tests CPoint and CRect, whose right and bottom edges are inclusive. CRect(x, y, w, h, true) sets
 * right = x + w - 1, while CRect(x, y, r, b, false) takes the edges directly, giving width r - x +
 * 1. The default rectangle is all zeros. Assign and Equals work through the IRect interface, which
 * FakeArea implements with its own fields. The cases cover setters that move one edge or shift the
 * whole rectangle, intersections that come out empty with zero or negative size, and extreme
 * coordinates where edges and area wrap.
 */
#include "foundation/CRect.h"
#include "foundation/CPoint.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tavmere;

namespace
{

// One expected rectangle: edges plus width and height, so each case states all six getters at
// once.
struct Edges
{
    int left, top, right, bottom, width, height;
};

void ExpectEdges(const CRect &r, const Edges &e)
{
    EXPECT_EQ(r.GetX(), e.left);
    EXPECT_EQ(r.GetY(), e.top);
    EXPECT_EQ(r.GetRight(), e.right);
    EXPECT_EQ(r.GetBottom(), e.bottom);
    EXPECT_EQ(r.GetWidth(), e.width);
    EXPECT_EQ(r.GetHeight(), e.height);
}

// A rectangle that is not a CRect, like a display object keeping its own fields.
class FakeArea : public IRect
{
public:
    FakeArea(int x, int y, int w, int h) : m_x(x), m_y(y), m_w(w), m_h(h) {}
    int GetX() const override { return m_x; }
    int GetY() const override { return m_y; }
    // Inclusive edges like CRect's, so Assign and Equals see the right and bottom a CRect of this
    // size would have.
    int GetRight() const override { return m_x + m_w - 1; }
    int GetBottom() const override { return m_y + m_h - 1; }
    int GetWidth() const override { return m_w; }
    int GetHeight() const override { return m_h; }

private:
    int m_x, m_y, m_w, m_h;
};

} // namespace

TEST(CPoint, HoldsAndCopiesCoordinates)
{
    CPoint p(3, -4);
    CPoint q;
    EXPECT_EQ(q.GetX(), 0);
    EXPECT_EQ(q.GetY(), 0);
    // Assignment copies the coordinates, so the later setters on p leave q at (3, -4).
    q = p;
    p.SetX(7);
    p.SetY(8);
    EXPECT_EQ(q.GetX(), 3);
    EXPECT_EQ(q.GetY(), -4);
    EXPECT_EQ(p.GetX(), 7);
    EXPECT_EQ(p.GetY(), 8);
}

TEST(CRect, ConstructorsKeepEdgesInclusive)
{
    ExpectEdges(CRect(), {0, 0, 0, 0, 0, 0});
    ExpectEdges(CRect(2, 3, 10, 20, true), {2, 3, 11, 22, 10, 20});
    ExpectEdges(CRect(2, 3, 10, 20, false), {2, 3, 10, 20, 9, 18});
    // A zero size gives right and bottom one step before the start, at 4. Equal edges make a
    // one-pixel rectangle.
    ExpectEdges(CRect(5, 5, 0, 0, true), {5, 5, 4, 4, 0, 0});
    ExpectEdges(CRect(-10, -10, -10, -10, false), {-10, -10, -10, -10, 1, 1});
    CRect copy(CRect(1, 2, 3, 4, true));
    ExpectEdges(copy, {1, 2, 3, 5, 3, 4});
}

TEST(CRect, EmptyRectangleIsInvalidWithZeroArea)
{
    CRect empty(5, 5, 0, 0, true);
    // IsValid needs positive width and height. A zero height or a negative width from size -3
    // fails, and 7 × 6 gives area 42.
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetArea(), 0);
    EXPECT_FALSE(CRect(0, 0, 10, 0, true).IsValid());
    EXPECT_FALSE(CRect(0, 0, -3, 5, true).IsValid());
    CRect one(0, 0, 1, 1, true);
    EXPECT_TRUE(one.IsValid());
    EXPECT_EQ(CRect(0, 0, 7, 6, true).GetArea(), 42);
}

TEST(CRect, SettersMoveOneEdgeOrKeepTheSize)
{
    struct Case
    {
        const char *name;
        void (*apply)(CRect &);
        Edges expected;
    };
    // Every case starts from (0, 0) at 10 × 10, with edges 0..9. Without the flag the opposite
    // edge stays and the size changes. With true the size stays and the opposite edge moves, so
    // SetRight(4, true) moves left to 4 - 10 + 1 = -5. SetLeft(12) past right 9 is kept as given
    // and leaves width 9 - 12 + 1 = -2.
    const Case cases[] = {
        {"SetLeft keeps right", [](CRect &r) { r.SetLeft(3); }, {3, 0, 9, 9, 7, 10}},
        {"SetLeft keeps width", [](CRect &r) { r.SetLeft(3, true); }, {3, 0, 12, 9, 10, 10}},
        {"SetLeft past right", [](CRect &r) { r.SetLeft(12); }, {12, 0, 9, 9, -2, 10}},
        {"SetTop keeps bottom", [](CRect &r) { r.SetTop(-5); }, {0, -5, 9, 9, 10, 15}},
        {"SetTop keeps height", [](CRect &r) { r.SetTop(-5, true); }, {0, -5, 9, 4, 10, 10}},
        {"SetRight keeps left", [](CRect &r) { r.SetRight(4); }, {0, 0, 4, 9, 5, 10}},
        {"SetRight keeps width", [](CRect &r) { r.SetRight(4, true); }, {-5, 0, 4, 9, 10, 10}},
        {"SetBottom keeps top", [](CRect &r) { r.SetBottom(19); }, {0, 0, 9, 19, 10, 20}},
        {"SetBottom keeps height", [](CRect &r) { r.SetBottom(19, true); }, {0, 10, 9, 19, 10, 10}},
        {"SetWidth zero", [](CRect &r) { r.SetWidth(0); }, {0, 0, -1, 9, 0, 10}},
        {"SetHeight", [](CRect &r) { r.SetHeight(3); }, {0, 0, 9, 2, 10, 3}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        CRect r(0, 0, 10, 10, true);
        c.apply(r);
        ExpectEdges(r, c.expected);
    }
}

TEST(CRect, AssignAndEqualsWorkThroughTheInterface)
{
    FakeArea area(4, 6, 20, 30);
    CRect r(100, 100, 1, 1, true);
    // FakeArea is not a CRect, so Assign must read it through IRect; its inclusive right 4 + 20 -
    // 1 = 23 is copied as is.
    r.Assign(area);
    ExpectEdges(r, {4, 6, 23, 35, 20, 30});
    EXPECT_TRUE(r.Equals(area));

    CRect assigned;
    assigned = r;
    EXPECT_TRUE(assigned.Equals(r));
    // Each rectangle differs from r in exactly one edge, so Equals must compare all four.
    const CRect different[] = {CRect(5, 6, 23, 35, false), CRect(4, 7, 23, 35, false), CRect(4, 6, 22, 35, false),
                               CRect(4, 6, 23, 36, false)};
    for (const CRect &d : different)
        EXPECT_FALSE(r.Equals(d));
}

TEST(CRect, IntersectionOfOverlappingTouchingAndDisjointRectangles)
{
    struct Case
    {
        const char *name;
        CRect first, second;
        bool valid;
        Edges expected;
    };
    // The intersection takes the larger left and top and the smaller right and bottom, and it is
    // stored even when empty. Touching columns give left 10 and right 9, so width 0. The disjoint
    // pair gives width 9 - 20 + 1 = -10 and height 9 - 30 + 1 = -20.
    const Case cases[] = {
        {"overlap", CRect(0, 0, 10, 10, true), CRect(5, 3, 10, 10, true), true, {5, 3, 9, 9, 5, 7}},
        {"contained", CRect(0, 0, 100, 100, true), CRect(10, 20, 5, 6, true), true, {10, 20, 14, 25, 5, 6}},
        {"touching columns", CRect(0, 0, 10, 10, true), CRect(10, 0, 10, 10, true), false, {10, 0, 9, 9, 0, 10}},
        {"touching rows", CRect(0, 0, 10, 10, true), CRect(0, 10, 10, 10, true), false, {0, 10, 9, 9, 10, 0}},
        {"disjoint", CRect(0, 0, 10, 10, true), CRect(20, 30, 5, 5, true), false, {20, 30, 9, 9, -10, -20}},
        {"single pixel", CRect(0, 0, 10, 10, true), CRect(9, 9, 10, 10, true), true, {9, 9, 9, 9, 1, 1}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // r starts with unrelated edges, showing that SetIntersection overwrites all of them.
        CRect r(50, 50, 3, 3, true);
        r.SetIntersection(c.first, c.second);
        ExpectEdges(r, c.expected);
        EXPECT_EQ(r.IsValid(), c.valid);
        CRect swapped;
        // Swapping the arguments must give the same rectangle.
        swapped.SetIntersection(c.second, c.first);
        EXPECT_TRUE(swapped.Equals(r));
    }
}

TEST(CRect, ExtremeEdgesWrapInsteadOfOverflowing)
{
    // INT_MAX + 2 - 1 wraps to INT_MIN, and INT_MIN + 2 - 1 gives INT_MIN + 1.
    CRect r(INT_MAX, INT_MIN, 2, 2, true);
    EXPECT_EQ(r.GetRight(), INT_MIN);
    EXPECT_EQ(r.GetBottom(), INT_MIN + 1);
    // From edges INT_MIN..INT_MAX, the width INT_MAX - INT_MIN + 1 wraps to 0, so the rectangle is
    // invalid.
    CRect wide(INT_MIN, 0, INT_MAX, 0, false);
    EXPECT_EQ(wide.GetWidth(), 0);
    EXPECT_FALSE(wide.IsValid());
    // 65536 × 65536 is 2^32, which wraps to 0 as a 32-bit area.
    CRect big(0, 0, 65536, 65536, true);
    EXPECT_EQ(big.GetArea(), 0);
}
