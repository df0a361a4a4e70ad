/*
 * Tests CDisplayObject's setters, dirty flags, world-matrix composition and visibility rules, plus
 * TransformRectToPolygon. CProbe records every hook call with the alpha, pass flags and world
 * matrix it was given. It also forwards Update and Draw to its own children, so a test can see
 * what a parent hands down. Flag value 1 tracks the matrix and is cleared by UpdateMatrix, value 2
 * tracks the shape and is cleared by a Draw pass, and value 4 marks colour-key mode. Most tests
 * clear the flags with UpdateMatrix and Draw before changing one property.
 */
#include "graphics/CDisplayObject.h"
#include "graphics/BoundsPolygon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// Records what each pass hands to the hooks.
class CProbe : public CDisplayObject
{
public:
    // One hook invocation: draw tells OnDraw from OnUpdate, and flags are the pass bits the base
    // class handed the hook.
    struct Call
    {
        bool draw;
        float alpha;
        int flags;
        CMatrix2D world;
    };
    // Hook calls in the order they happened, across both passes.
    std::vector<Call> calls;
    std::vector<std::shared_ptr<CProbe>> children;
    // Counts UpdateMatrix calls, so tests can see when the base class recomputes the matrix and
    // when it reuses the cached one.
    int matrixUpdates = 0;

    void UpdateMatrix() override
    {
        ++matrixUpdates;
        // Delegating after counting keeps the base behaviour, so counting changes nothing about
        // the results.
        CDisplayObject::UpdateMatrix();
    }
    void OnUpdate(const CMatrix2D &world, float alpha, int flags) override
    {
        calls.push_back({false, alpha, flags, world});
        // Passing this object's world and alpha makes children compose with the parent's
        // transform, as the child tests check.
        for (auto &child : children)
            child->Update(world, alpha);
    }
    void OnDraw(const CMatrix2D &world, float alpha, int flags) override
    {
        calls.push_back({true, alpha, flags, world});
        for (auto &child : children)
            child->Draw(world, alpha);
    }
};

void Map(const CMatrix2D &m, float x, float y, float &ox, float &oy)
{
    m.TransformPoint(x, y, ox, oy);
}

} // namespace

// Scale 65536 is 100 % (131072 is 200 % below), and flags start at 3 so the first pass computes
// both the matrix and the shape.
TEST(CDisplayObject, ConstructedState)
{
    CDisplayObject o;
    EXPECT_EQ(o.GetX(), 0);
    EXPECT_EQ(o.GetY(), 0);
    EXPECT_EQ(o.GetAlpha(), 255);
    EXPECT_EQ(o.GetXScale(), 65536);
    EXPECT_EQ(o.GetYScale(), 65536);
    EXPECT_EQ(o.GetRotate(), 0);
    EXPECT_FALSE(o.GetReverseX());
    EXPECT_TRUE(o.GetVisible());
    EXPECT_EQ(o.GetLayerMode(), IDisplayObject::NORMAL);
    EXPECT_EQ(o.GetClip().GetWidth(), 0);
    EXPECT_EQ(o.GetDirtyFlags(), 3);
    EXPECT_EQ(o.GetRight(), 0);
    EXPECT_EQ(o.GetWidth(), 0);
}

// Position and anchor raise 1, scale, rotation and flips raise 3, and clip raises 2. Setting a
// value equal to the current one raises nothing, nor do alpha and visible. SetRotate(720) reduces
// to 0, which equals the current rotation, so it raises no bit.
TEST(CDisplayObject, SettersRaiseDirtyBitsOnlyOnChange)
{
    struct Case
    {
        const char *name;
        void (*set)(CDisplayObject &);
        int expected;
    };
    const Case cases[] = {
        {"left same", [](CDisplayObject &o) { o.SetLeft(0); }, 0},
        {"left", [](CDisplayObject &o) { o.SetLeft(5); }, 1},
        {"top", [](CDisplayObject &o) { o.SetTop(-5); }, 1},
        {"alpha", [](CDisplayObject &o) { o.SetAlpha(10); }, 0},
        {"anchorx", [](CDisplayObject &o) { o.SetAnchorX(3); }, 1},
        {"anchory", [](CDisplayObject &o) { o.SetAnchorY(3); }, 1},
        {"xscale", [](CDisplayObject &o) { o.SetXScale(32768); }, 3},
        {"xscale same", [](CDisplayObject &o) { o.SetXScale(65536); }, 0},
        {"yscale", [](CDisplayObject &o) { o.SetYScale(1); }, 3},
        {"rotate", [](CDisplayObject &o) { o.SetRotate(-30); }, 3},
        {"rotate 720 is 0", [](CDisplayObject &o) { o.SetRotate(720); }, 0},
        {"reversex", [](CDisplayObject &o) { o.SetReverseX(true); }, 3},
        {"reversey", [](CDisplayObject &o) { o.SetReverseY(true); }, 3},
        {"clip", [](CDisplayObject &o) { o.SetClip(CRect(1, 2, 3, 4, true)); }, 2},
        {"clip same", [](CDisplayObject &o) { o.SetClip(CRect()); }, 0},
        {"colour key mode", [](CDisplayObject &o) { o.SetLayerMode(IDisplayObject::COLORKEY); }, 4},
        {"add mode", [](CDisplayObject &o) { o.SetLayerMode(IDisplayObject::ADD); }, 0},
        {"visible", [](CDisplayObject &o) { o.SetVisible(true); }, 0},
    };
    for (const Case &c : cases)
    {
        CDisplayObject o;
        o.UpdateMatrix();            // clears bit 0
        o.Draw(CMatrix2D(), 255.0f); // clears bit 1
        ASSERT_EQ(o.GetDirtyFlags(), 0) << c.name;
        c.set(o);
        EXPECT_EQ(o.GetDirtyFlags(), c.expected) << c.name;
    }
}

TEST(CDisplayObject, RotateIsReducedKeepingSign)
{
    // The reduction follows C++ %, whose remainder takes the dividend's sign: -450 % 360 = -90,
    // and INT_MIN stays negative rather than overflowing on negation.
    const int cases[][2] = {{-450, -90}, {720, 0}, {-30, -30}, {359, 359}, {360, 0}, {INT_MIN, INT_MIN % 360}};
    for (const auto &c : cases)
    {
        CDisplayObject o;
        o.SetRotate(c[0]);
        EXPECT_EQ(o.GetRotate(), c[1]) << c[0];
    }
}

// Entering COLORKEY from NORMAL raises 4. Leaving it leaves the flags exactly as they were.
TEST(CDisplayObject, ColourKeyModeRaisesOnlyOnEntering)
{
    CDisplayObject o;
    o.UpdateMatrix();
    o.Draw(CMatrix2D(), 255.0f);
    o.SetLayerMode(IDisplayObject::COLORKEY);
    EXPECT_EQ(o.GetDirtyFlags(), 4);
    o.Draw(CMatrix2D(), 255.0f);
    o.SetLayerMode(IDisplayObject::COLORKEY);
    EXPECT_EQ(o.GetDirtyFlags(), 4); // bit 2 is only consumed by the GPU layer
    CDisplayObject p;
    p.SetLayerMode(IDisplayObject::COLORKEY);
    p.UpdateMatrix();
    p.Draw(CMatrix2D(), 255.0f);
    const int before = p.GetDirtyFlags();
    p.SetLayerMode(IDisplayObject::NORMAL);
    EXPECT_EQ(p.GetDirtyFlags(), before);
}

// A fresh object would report 3, but while hidden, fully transparent or scaled to zero or below,
// GetDirtyFlags reports 0.
TEST(CDisplayObject, DirtyFlagsHiddenWhileObjectCannotShow)
{
    const std::vector<void (*)(CDisplayObject &)> hide = {
        [](CDisplayObject &o) { o.SetVisible(false); }, [](CDisplayObject &o) { o.SetAlpha(0); },
        [](CDisplayObject &o) { o.SetAlpha(-3); },      [](CDisplayObject &o) { o.SetXScale(0); },
        [](CDisplayObject &o) { o.SetYScale(-65536); },
    };
    for (auto h : hide)
    {
        CDisplayObject o;
        h(o);
        EXPECT_EQ(o.GetDirtyFlags(), 0);
    }
}

// The anchor lands at (left + anchorX, top + anchorY) = (110, 60), and pixels turn about it. Pixel
// (10, 0) lies 10 above the anchor and ends 10 to its right at (120, 60), which is clockwise on a
// screen whose y grows downward.
TEST(CDisplayObject, TransformPlacesAnchorAndRotatesClockwise)
{
    CProbe o;
    o.SetLeft(100);
    o.SetTop(50);
    o.SetAnchorX(10);
    o.SetAnchorY(10);
    o.SetRotate(90);
    o.Update(CMatrix2D(), 255.0f);
    float x, y;
    Map(o.GetWorldMatrix(), 10, 0, x, y);
    EXPECT_FLOAT_EQ(x, 120.0f);
    EXPECT_FLOAT_EQ(y, 60.0f);
    Map(o.GetWorldMatrix(), 10, 10, x, y);
    EXPECT_FLOAT_EQ(x, 110.0f);
    EXPECT_FLOAT_EQ(y, 60.0f);
}

// EXPECT_EQ below compares floats bit for bit, so the rotation must match the single-rounded angle
// exactly.
TEST(CDisplayObject, RotationAngleIsRoundedToFloatOnce)
{
    // degrees x pi / 180 with pi in single precision, the whole product rounded to float once: for these
    // angles two float roundings (after the multiplication and after the division) give another value.
    const double pi = 3.1415927410125732;
    for (int degrees : {7, 11, 22, 102, 315, -358, 90})
    {
        CDisplayObject o;
        o.SetRotate(degrees);
        o.Update(CMatrix2D(), 255.0f);
        CMatrix2D expected;
        expected.Rotate(static_cast<float>(degrees * pi / 180.0));
        const CMatrix2D &world = o.GetWorldMatrix();
        EXPECT_EQ(world.GetA(), expected.GetA()) << degrees;
        EXPECT_EQ(world.GetB(), expected.GetB()) << degrees;
        EXPECT_EQ(world.GetC(), expected.GetC()) << degrees;
        EXPECT_EQ(world.GetD(), expected.GetD()) << degrees;
    }
}

// The anchor lands at (24, 32). In case 1, pixel (5, 2) lies (1, 0) from the anchor, doubles to
// (2, 0) and lands at (26, 32). In the last case, pixel (5, 3) lies (1, 1) away, doubles to (2,
// 2), flips to (-2, -2) and lands at (22, 30).
TEST(CDisplayObject, ScalesAndFlipsAboutTheAnchor)
{
    struct Case
    {
        int xscale, yscale;
        bool rx, ry;
        float px, py; // image pixel
        float ex, ey; // expected screen position
    };
    // left 20, top 30, anchor (4, 2)
    const Case cases[] = {
        {131072, 65536, false, false, 5, 2, 26, 32}, // 200 % horizontally
        {65536, 32768, false, false, 4, 6, 24, 34},  // 50 % vertically
        {65536, 65536, true, false, 0, 0, 28, 30},   // mirrored: 4 left of the anchor lands 4 right
        {65536, 65536, false, true, 4, 0, 24, 34},   {131072, 131072, true, true, 5, 3, 22, 30},
    };
    for (const Case &c : cases)
    {
        CDisplayObject o;
        o.SetLeft(20);
        o.SetTop(30);
        o.SetAnchorX(4);
        o.SetAnchorY(2);
        o.SetXScale(c.xscale);
        o.SetYScale(c.yscale);
        o.SetReverseX(c.rx);
        o.SetReverseY(c.ry);
        o.Update(CMatrix2D(), 255.0f);
        float x, y;
        Map(o.GetWorldMatrix(), c.px, c.py, x, y);
        EXPECT_FLOAT_EQ(x, c.ex);
        EXPECT_FLOAT_EQ(y, c.ey);
    }
}

// With no rotation or scale, the anchor is subtracted and added back, so the origin maps to (left,
// top) whatever the anchor.
TEST(CDisplayObject, ExtremeAnchorsCancelOut)
{
    // Anchors come from scenario attributes and may be any int: unturned and unscaled, the pivot moves
    // nothing, also at the ends of the range (positions in whole multiples of 256 stay exact in float there).
    for (int anchor : {INT_MIN, INT_MAX, -1})
    {
        CDisplayObject o;
        o.SetLeft(512);
        o.SetTop(-1024);
        o.SetAnchorX(anchor);
        o.SetAnchorY(anchor);
        o.Update(CMatrix2D(), 255.0f);
        float x, y;
        Map(o.GetWorldMatrix(), 0, 0, x, y);
        EXPECT_EQ(x, 512.0f) << anchor;
        EXPECT_EQ(y, -1024.0f) << anchor;
    }
}

// The parent's x scale of 2 also scales the child's position. Child pixel (1, 1) is local x 6,
// scaled to 12, plus 10 gives 22. Alphas multiply as 255 × 128/255 × 128/255 ≈ 64.25.
TEST(CDisplayObject, ChildrenComposeParentMatrixAndAlpha)
{
    CProbe parent;
    auto child = std::make_shared<CProbe>();
    parent.children.push_back(child);
    parent.SetLeft(10);
    parent.SetAlpha(128);
    parent.SetXScale(131072);
    child->SetLeft(5);
    child->SetAlpha(128);
    parent.Draw(CMatrix2D(), 255.0f);
    ASSERT_EQ(child->calls.size(), 1u);
    EXPECT_FLOAT_EQ(child->calls[0].alpha, 128.0f * 128.0f / 255.0f); // no rounding between levels
    float x, y;
    Map(child->calls[0].world, 1, 1, x, y);
    EXPECT_FLOAT_EQ(x, 10 + 2 * (5 + 1));
    EXPECT_FLOAT_EQ(y, 1);
}

// The flags a parent passes its children are the parent's pass bits: a move sends 1 and a rotation
// sends 3.
TEST(CDisplayObject, ParentMoveRaisesMatrixBitOnlyRotationRaisesShape)
{
    CProbe parent;
    auto child = std::make_shared<CProbe>();
    parent.children.push_back(child);
    parent.Draw(CMatrix2D(), 255.0f);
    ASSERT_EQ(child->GetDirtyFlags(), 0);
    child->calls.clear();

    parent.SetLeft(5);
    parent.Draw(CMatrix2D(), 255.0f);
    ASSERT_EQ(child->calls.size(), 1u);
    EXPECT_EQ(child->calls[0].flags, 1);

    parent.SetRotate(30);
    parent.Draw(CMatrix2D(), 255.0f);
    ASSERT_EQ(child->calls.size(), 2u);
    EXPECT_EQ(child->calls[1].flags, 3);
    EXPECT_EQ(child->GetDirtyFlags(), 0); // the pass bits stay local to the pass
}

// Only a raised matrix bit triggers UpdateMatrix: Update computes once and Draw reuses it, and
// SetTop raises the bit for one more computation.
TEST(CDisplayObject, MatrixRecomputedOnlyWhenDirty)
{
    CProbe o;
    o.Update(CMatrix2D(), 255.0f);
    o.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(o.matrixUpdates, 1);
    o.SetTop(3);
    o.Update(CMatrix2D(), 255.0f);
    o.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(o.matrixUpdates, 2);
}

// A zero or negative scale skips the hooks, the children and the matrix. Restoring 65536 brings
// back one recompute and one child draw.
TEST(CDisplayObject, ZeroOrNegativeScaleSkipsWholeSubtree)
{
    for (int scale : {0, -65536})
    {
        CProbe o;
        auto child = std::make_shared<CProbe>();
        o.children.push_back(child);
        o.SetXScale(scale);
        o.Update(CMatrix2D(), 255.0f);
        o.Draw(CMatrix2D(), 255.0f);
        EXPECT_TRUE(o.calls.empty());
        EXPECT_TRUE(child->calls.empty());
        EXPECT_EQ(o.matrixUpdates, 0);
        o.SetXScale(65536);
        o.Draw(CMatrix2D(), 255.0f);
        EXPECT_EQ(o.matrixUpdates, 1);
        EXPECT_EQ(child->calls.size(), 1u);
    }
}

// Being invisible still recomputes the matrix and clears bit 1, so the origin maps to left 4, but
// neither hook runs.
TEST(CDisplayObject, InvisibleRecomputesMatrixButRunsNoHook)
{
    CProbe o;
    o.SetVisible(false);
    o.SetLeft(4);
    o.Update(CMatrix2D(), 255.0f);
    o.Draw(CMatrix2D(), 255.0f);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.matrixUpdates, 1);
    float x, y;
    Map(o.GetWorldMatrix(), 0, 0, x, y);
    EXPECT_EQ(x, 4.0f);
}

// With alpha 0, OnUpdate still runs but OnDraw does not. Bit 2 stays set because only a drawing
// pass clears it, and it shows again once alpha is raised.
TEST(CDisplayObject, TransparentObjectUpdatesButIsNotDrawnAndKeepsShapeBit)
{
    CProbe o;
    o.SetAlpha(0);
    o.Update(CMatrix2D(), 255.0f);
    o.Draw(CMatrix2D(), 255.0f);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_FALSE(o.calls[0].draw);
    o.SetAlpha(255);
    EXPECT_EQ(o.GetDirtyFlags() & 2, 2);
    o.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(o.GetDirtyFlags() & 2, 0);
}

// Clone(true) carries position, rotation, clip, flags and the cached world matrix. Clone(false) is
// in the constructed state: x 0 and flags 3.
TEST(CDisplayObject, CloneCopiesPropertiesOnRequest)
{
    CDisplayObject o;
    o.SetLeft(7);
    o.SetRotate(45);
    o.SetClip(CRect(1, 1, 2, 2, true));
    o.Update(CMatrix2D(), 100.0f);
    std::unique_ptr<IDisplayObject> copy(o.Clone(true));
    std::unique_ptr<IDisplayObject> blank(o.Clone(false));
    EXPECT_EQ(copy->GetX(), 7);
    EXPECT_EQ(copy->GetRotate(), 45);
    EXPECT_TRUE(copy->GetClip().Equals(o.GetClip()));
    EXPECT_EQ(copy->GetDirtyFlags(), o.GetDirtyFlags());
    EXPECT_TRUE(dynamic_cast<CDisplayObject &>(*copy).GetWorldMatrix() == o.GetWorldMatrix());
    EXPECT_EQ(blank->GetX(), 0);
    EXPECT_EQ(blank->GetDirtyFlags(), 3);
}

// Expects 3 calls: one OnUpdate and two OnDraws, including the draw under an all-zero parent
// matrix.
TEST(CDisplayObject, HugeScalesAndDegenerateMatricesDoNotCrash)
{
    CProbe o;
    o.SetXScale(INT_MAX);
    o.SetYScale(1);
    o.SetRotate(33);
    o.SetLeft(INT_MIN);
    o.SetAnchorX(INT_MAX);
    o.Update(CMatrix2D(), 255.0f);
    o.Draw(CMatrix2D(), 1e30f);
    CMatrix2D zero;
    zero.Set(0, 0, 0, 0, 0, 0);
    o.Draw(zero, 255.0f);
    EXPECT_EQ(o.calls.size(), 3u);
}

// Translate then scale maps (x, y) to (10 + 2x, 20 + 3y), so corners (1, 1) and (4, 2) become (12,
// 23) and (18, 26). The ring runs clockwise on screen and repeats its first point to close, which
// makes 5 points.
TEST(TransformRectToPolygon, RingOfFourCornersClosed)
{
    CMatrix2D m;
    m.Translate(10, 20);
    m.Scale(2, 3);
    const CBoundsPolygon p = TransformRectToPolygon(CRect(1, 1, 4, 2, true), m);
    const auto &ring = p.shape.outer();
    ASSERT_EQ(ring.size(), 5u);
    const float expected[5][2] = {{12, 23}, {18, 23}, {18, 26}, {12, 26}, {12, 23}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(ring[i].x(), expected[i][0]);
        EXPECT_FLOAT_EQ(ring[i].y(), expected[i][1]);
    }
}

// The base class contributes no bounds polygon, whatever its position.
TEST(CDisplayObject, PlainObjectHasNoBounds)
{
    CDisplayObject o;
    o.SetLeft(5);
    std::vector<CBoundsPolygon> out;
    o.CollectBounds(out, CMatrix2D(), false);
    EXPECT_TRUE(out.empty());
}
