/*
 * Checks CSurface's pixel buffer: its empty default state, the row layout of each pixel format,
 * how pixels read back, fills and clears, re-initialising, and the size limits. Init returns false
 * on success and true on refusal, as every assertion here reads it. After a refusal the surface
 * holds no line, so GetLine gives null, GetByteSize gives 0, and Fill and Clear have nothing to
 * write into. Reads and writes go through GetLine rows and GetPixel words, so each test pins down
 * the byte layout behind them.
 */
#include "graphics/CSurface.h"

#include "foundation/CPoint.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace tavmere;

TEST(CSurface, NewSurfaceHasNoPixelsAndThirtyTwoBitFormat)
{
    CSurface s;
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetHeight(), 0);
    EXPECT_EQ(s.GetPixelBits(), ISurface::BITS_32);
    EXPECT_EQ(s.GetBytesPerPixel(), 4);
    EXPECT_EQ(s.GetPitch(), 0);
    EXPECT_EQ(s.GetByteSize(), 0);
    EXPECT_EQ(s.GetLine(0), nullptr);
    // An empty surface reads 0xFFFFFFFF at any point, and Fill and Clear are called on it only to
    // show they write nothing.
    EXPECT_EQ(s.GetPixel(CPoint(0, 0)), 0xFFFFFFFFu);
    s.Fill(5);
    s.Clear();

    auto made = CSurfaceFactory().Create();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetPixelBits(), ISurface::BITS_32);
    EXPECT_EQ(made->GetLine(0), nullptr);
}

TEST(CSurface, LayoutOfEachFormat)
{
    struct Case
    {
        ISurface::PIXEL_BITS bits;
        int bpp;
    };
    for (const Case &c : {Case{ISurface::BITS_8, 1}, Case{ISurface::BITS_24, 4}, Case{ISurface::BITS_32, 4}})
    {
        SCOPED_TRACE(c.bits);
        CSurface s;
        ASSERT_FALSE(s.Init(3, 2, c.bits, ISurface::FLAG_RENDER_TARGET));
        EXPECT_EQ(s.GetBytesPerPixel(), c.bpp);
        EXPECT_EQ(s.GetPitch(), 3 * c.bpp);
        EXPECT_EQ(s.GetByteSize(), 6 * c.bpp);
        EXPECT_EQ(s.GetFlags(), ISurface::FLAG_RENDER_TARGET);
        ASSERT_NE(s.GetLine(0), nullptr);
        EXPECT_EQ(s.GetLine(1), s.GetLine(0) + 3 * c.bpp);
    }
}

TEST(CSurface, UnknownFormatLeavesNoPixels)
{
    CSurface s;
    ASSERT_FALSE(s.Init(2, 2, ISurface::BITS_32, 0));
    // Format 7 is none of the enumerators, so Init refuses it. The earlier 2 x 2 buffer is gone
    // afterwards, yet the bytes-per-pixel query still reports 4.
    EXPECT_TRUE(s.Init(4, 4, static_cast<ISurface::PIXEL_BITS>(7), 0));
    EXPECT_EQ(s.GetLine(0), nullptr);
    EXPECT_EQ(s.GetPixel(CPoint(1, 1)), 0xFFFFFFFFu);
    s.Fill(1);
    s.Clear();
    EXPECT_EQ(s.GetBytesPerPixel(), 4);
}

TEST(CSurface, PixelsReadBackAsLittleEndianWords)
{
    CSurface s;
    ASSERT_FALSE(s.Init(2, 2, ISurface::BITS_32, 0));
    s.Clear();
    uint8_t *row = s.GetLine(1);
    // Bytes 4 to 7 of row 1 are pixel (1, 1), and GetPixel assembles them low byte first.
    row[4] = 0x11; // blue
    row[5] = 0x22; // green
    row[6] = 0x33; // red
    row[7] = 0x44; // alpha
    EXPECT_EQ(s.GetPixel(CPoint(1, 1)), 0x44332211u);
    EXPECT_EQ(s.GetPixel(CPoint(0, 1)), 0u);

    CSurface grey;
    ASSERT_FALSE(grey.Init(3, 1, ISurface::BITS_8, 0));
    grey.Clear();
    grey.GetLine(0)[2] = 200;
    EXPECT_EQ(grey.GetPixel(CPoint(2, 0)), 200u);
}

TEST(CSurface, FillStoresLowByteOrWholeWord)
{
    CSurface grey;
    ASSERT_FALSE(grey.Init(3, 2, ISurface::BITS_8, 0));
    // 260 is 0x104, so an 8-bit surface keeps only the low byte, 4, while the wider formats keep
    // the whole word.
    grey.Fill(260);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(grey.GetPixel(CPoint(x, y)), 4u);

    for (auto bits : {ISurface::BITS_24, ISurface::BITS_32})
    {
        CSurface s;
        ASSERT_FALSE(s.Init(3, 2, bits, 0));
        s.Fill(260);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(s.GetPixel(CPoint(x, y)), 260u);
        // Pixel (2, 1) starts at byte 8 of row 1. Stored low byte first, 0xFF102030 puts 0x30
        // there and 0xFF at byte 11, for the 24-bit layout as well as the 32-bit one.
        s.Fill(0xFF102030u);
        EXPECT_EQ(s.GetLine(1)[8], 0x30);
        EXPECT_EQ(s.GetLine(1)[11], 0xFF);
        s.Clear();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(s.GetPixel(CPoint(x, y)), 0u);
    }
}

// A surface made with no rows or no columns (a band thinner than half a pixel) or refused holds no line: filling
// and clearing it write nothing (a fill once wrote a whole row into its one-byte placeholder).
TEST(CSurface, FillingASurfaceWithoutRowsOrColumnsWritesNothing)
{
    tavmere::testing::LogCapture log;
    struct Case
    {
        int w, h;
    };
    const Case cases[] = {{CSurface::MAX_SIDE, 0}, {0, CSurface::MAX_SIDE}, {0, 0}, {CSurface::MAX_SIDE + 1, 16}};
    for (const Case &c : cases)
    {
        for (auto bits : {ISurface::BITS_8, ISurface::BITS_24, ISurface::BITS_32})
        {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " bits " + std::to_string(int(bits)));
            CSurface s;
            s.Init(c.w, c.h, bits, 0);
            // Either a zero side or a refusal leaves a zero-area surface, whichever bits are asked
            // for.
            EXPECT_EQ(s.GetWidth() * s.GetHeight(), 0);
            s.Fill(0xFF000000u);
            s.Clear();
        }
    }
}

TEST(CSurface, InitAgainReplacesTheBuffer)
{
    CSurface s;
    ASSERT_FALSE(s.Init(4, 4, ISurface::BITS_32, 0));
    s.Fill(0x12345678);
    // Re-initialising swaps a 4 x 4 32-bit buffer for an 8 x 2 8-bit one with pitch 8, so pixel
    // (7, 1) lies inside the new buffer.
    ASSERT_FALSE(s.Init(8, 2, ISurface::BITS_8, 0));
    EXPECT_EQ(s.GetWidth(), 8);
    EXPECT_EQ(s.GetHeight(), 2);
    EXPECT_EQ(s.GetPitch(), 8);
    s.Clear();
    EXPECT_EQ(s.GetPixel(CPoint(7, 1)), 0u);
}

TEST(CSurface, OversizedOrNegativeSizesFailWithALogLine)
{
    tavmere::testing::LogCapture log;
    struct Case
    {
        int w, h;
        ISurface::PIXEL_BITS bits;
    };
    const Case cases[] = {
        {-1, 10, ISurface::BITS_32},
        {10, -1, ISurface::BITS_8},
        {CSurface::MAX_SIDE + 1, 1, ISurface::BITS_8},
        {1, CSurface::MAX_SIDE + 1, ISurface::BITS_8},
        {CSurface::MAX_SIDE, CSurface::MAX_SIDE, ISurface::BITS_32}, // 1 GiB
        {65535, 65535, ISurface::BITS_32},                           // would overflow an int byte count
        // Sides whose product overflows even 64 bits: refused on the sides, before any product.
        {INT_MAX, INT_MAX, ISurface::BITS_32},
        {INT_MIN, INT_MIN, ISurface::BITS_32},
        {INT_MAX, INT_MIN, ISurface::BITS_8},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        CSurface s;
        // Lines are cleared for each case, so the count checks that each refusal logs exactly one
        // line.
        log.lines.clear();
        EXPECT_TRUE(s.Init(c.w, c.h, c.bits, 0));
        EXPECT_EQ(s.GetLine(0), nullptr);
        EXPECT_EQ(s.GetByteSize(), 0);
        EXPECT_EQ(log.lines.size(), 1u);
    }

    CSurface largest;
    // A full-side width with only 4096 rows is accepted while the full-side square is refused, so
    // the limit applies to the total size as well as to each side.
    EXPECT_FALSE(largest.Init(CSurface::MAX_SIDE, 4096, ISurface::BITS_32, 0));
}
