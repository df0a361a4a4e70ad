/*
 * Tests CBlitRect, which takes a source rectangle, a destination rectangle and an optional clip
 * for each, and gives the block to copy: its offset within the source, its offset within the
 * destination, its size and whether it is valid. Every case with no overlap gives valid false and
 * every number 0. CRect takes x, y, width and height when its last argument is true, and inclusive
 * left, top, right and bottom when it is false, as the one-pixel-column case shows.
 */
#include "foundation/CBlitRect.h"
#include "foundation/CRect.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

using namespace tavmere;

namespace
{

struct Expected
{
    bool valid;
    int srcX, srcY, dstX, dstY, width, height;
};

void ExpectBlit(const CBlitRect &b, const Expected &e)
{
    EXPECT_EQ(b.valid, e.valid);
    EXPECT_EQ(b.srcX, e.srcX);
    EXPECT_EQ(b.srcY, e.srcY);
    EXPECT_EQ(b.dstX, e.dstX);
    EXPECT_EQ(b.dstY, e.dstY);
    EXPECT_EQ(b.width, e.width);
    EXPECT_EQ(b.height, e.height);
}

} // namespace

TEST(CBlitRect, OverlapOfSourceAndDestinationAreas)
{
    struct Case
    {
        const char *name;
        CRect source, destination;
        Expected expected;
    };
    // Worked example, partial at the top left: the source spans -5 to 15 across and -7 to 13 down,
    // so the overlap with the destination is 15 by 13, starting 5 and 7 into the source. A source
    // starting at x 640 only touches the 640-wide destination and gives no block.
    const Case cases[] = {
        {"destination inside source",
         CRect(0, 0, 100, 100, true),
         CRect(10, 20, 50, 40, true),
         {true, 10, 20, 0, 0, 50, 40}},
        {"source inside destination",
         CRect(30, 40, 8, 6, true),
         CRect(0, 0, 640, 480, true),
         {true, 0, 0, 30, 40, 8, 6}},
        {"partial at the top left",
         CRect(-5, -7, 20, 20, true),
         CRect(0, 0, 640, 480, true),
         {true, 5, 7, 0, 0, 15, 13}},
        {"partial at the bottom right",
         CRect(630, 470, 20, 20, true),
         CRect(0, 0, 640, 480, true),
         {true, 0, 0, 630, 470, 10, 10}},
        {"touching", CRect(640, 0, 20, 20, true), CRect(0, 0, 640, 480, true), {false, 0, 0, 0, 0, 0, 0}},
        {"disjoint", CRect(-100, -100, 20, 20, true), CRect(0, 0, 640, 480, true), {false, 0, 0, 0, 0, 0, 0}},
        {"empty source", CRect(10, 10, 0, 5, true), CRect(0, 0, 640, 480, true), {false, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectBlit(CBlitRect(c.source, c.destination, nullptr, nullptr), c.expected);
    }
}

TEST(CBlitRect, ClipsNarrowTheirAreaInLocalCoordinates)
{
    // Destination 50 x 40 at (10, 20) over a large source at the origin.
    const CRect source(0, 0, 100, 100, true);
    const CRect destination(10, 20, 50, 40, true);
    struct Case
    {
        const char *name;
        std::optional<CRect> sourceClip, destinationClip;
        Expected expected;
    };
    // Clips are given relative to their own area. In both clips, the source clip covers 12 to 22;
    // the destination clip, moved by the destination's (10, 20), covers 10 to 15 across and 20 to
    // 25 down; so the block is 3 by 3, at 12, 22 in the source and 2, 2 in the destination.
    const Case cases[] = {
        {"destination clip inside", std::nullopt, CRect(5, 5, 10, 10, true), {true, 15, 25, 5, 5, 10, 10}},
        {"clip left edge at the width", std::nullopt, CRect(50, 0, 5, 5, true), {false, 0, 0, 0, 0, 0, 0}},
        {"clip top edge at the height", std::nullopt, CRect(0, 40, 5, 5, true), {false, 0, 0, 0, 0, 0, 0}},
        {"clip right edge -1", std::nullopt, CRect(-5, 0, -1, 10, false), {false, 0, 0, 0, 0, 0, 0}},
        {"clip bottom edge -1", std::nullopt, CRect(0, -5, 10, -1, false), {false, 0, 0, 0, 0, 0, 0}},
        {"one pixel column", std::nullopt, CRect(0, 0, 0, 39, false), {true, 10, 20, 0, 0, 1, 40}},
        {"clip larger than the area", std::nullopt, CRect(0, 0, 500, 500, true), {true, 10, 20, 0, 0, 50, 40}},
        {"clip reaching past the right", std::nullopt, CRect(45, 35, 20, 20, true), {true, 55, 55, 45, 35, 5, 5}},
        // A clip that starts left of and above its area covers only up to its own right and bottom edges.
        {"clip starting outside", std::nullopt, CRect(-2, -3, 2, 3, false), {true, 10, 20, 0, 0, 3, 4}},
        {"source clip", CRect(20, 30, 10, 10, true), std::nullopt, {true, 20, 30, 10, 10, 10, 10}},
        {"source clip outside the overlap", CRect(0, 0, 5, 5, true), std::nullopt, {false, 0, 0, 0, 0, 0, 0}},
        {"source clip past the source", CRect(100, 0, 5, 5, true), std::nullopt, {false, 0, 0, 0, 0, 0, 0}},
        {"both clips", CRect(12, 22, 10, 10, true), CRect(0, 0, 5, 5, true), {true, 12, 22, 2, 2, 3, 3}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // An absent optional becomes a null clip pointer, which leaves that side unclipped.
        const IRect *sc = c.sourceClip ? &*c.sourceClip : nullptr;
        const IRect *dc = c.destinationClip ? &*c.destinationClip : nullptr;
        ExpectBlit(CBlitRect(source, destination, sc, dc), c.expected);
    }
}

TEST(CBlitRect, ExtremeCoordinatesNeverGiveABlockOutsideTheAreas)
{
    // Areas at the two ends of the int range: a 32-bit overlap width would wrap to 20.
    const CRect farRight(INT_MAX - 9, INT_MAX - 9, 10, 10, true);
    const CRect farLeft(INT_MIN, INT_MIN, 10, 10, true);
    const CRect clip(-5, -5, 100, 100, false);
    const CRect hugeClip(-5, -5, INT_MAX, INT_MAX, false);
    struct Case
    {
        const char *name;
        const CRect &source, &destination;
        const CRect *clip;
        Expected expected;
    };
    // hugeClip reaches from -5 to INT_MAX inclusive, INT_MAX + 6 pixels, more than an int holds,
    // and gives no block; at the top end, the 106-wide clip gives the full 10 by 10 without
    // overflowing.
    const Case cases[] = {
        {"apart", farRight, farLeft, nullptr, {false, 0, 0, 0, 0, 0, 0}},
        {"apart, clipped", farLeft, farRight, &clip, {false, 0, 0, 0, 0, 0, 0}},
        {"same area at the top end", farRight, farRight, &clip, {true, 0, 0, 0, 0, 10, 10}},
        {"same area at the bottom end", farLeft, farLeft, nullptr, {true, 0, 0, 0, 0, 10, 10}},
        {"clip too large to measure", farRight, farRight, &hugeClip, {false, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // One clip serves as both the source and the destination clip.
        ExpectBlit(CBlitRect(c.source, c.destination, c.clip, c.clip), c.expected);
    }
}
