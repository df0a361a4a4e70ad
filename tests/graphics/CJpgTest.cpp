/*
 * Tests the JPEG decoder by encoding small gradient pictures with a helper encoder, decoding them
 * through CJpg::Decode into CSurface objects, and checking format, size and closeness to the
 * source pixels. Decode returns false on success and true on failure. A grey JPEG passed as the
 * mask fills the fourth byte of a 32-bit surface. Refused inputs must fail, log and leave the
 * surface alone. A static scan-pixel budget and the platform quit flag bound the work, and files
 * decoded by another tool must match to within one level.
 */
#include "graphics/CJpg.h"

#include "ImageTestUtil.h"
#include "JpegWriter.h"
#include "foundation/CPoint.h"
#include "graphics/CSurface.h"
#include "platform/QuitRequest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

constexpr int W = 37; // not a multiple of the 8-pixel blocks
// 21 is not a multiple of 8 either, so both axes end in partial blocks.
constexpr int H = 21;

// Smooth gradients, which JPEG keeps within a few levels.
std::vector<uint8_t> ColourPixels(int w, int h)
{
    // Three bytes per pixel in R, G, B order, row by row. For 37 x 21 the channels stay within
    // 40..184, 80..200 and 60..172, so no value wraps.
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            rgb.push_back(uint8_t(40 + x * 4));
            rgb.push_back(uint8_t(200 - y * 6));
            rgb.push_back(uint8_t(60 + (x + y) * 2));
        }
    return rgb;
}

// One byte per pixel, row by row; at 37 x 21 the largest value is 20 + 36 * 3 + 20 * 4 = 208.
std::vector<uint8_t> GreyPixels(int w, int h)
{
    std::vector<uint8_t> grey;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            grey.push_back(uint8_t(20 + x * 3 + y * 4));
    return grey;
}

// Views the string's bytes without copying, so the pointer is valid only while the string lives.
const uint8_t *Bytes(const std::string &s)
{
    return reinterpret_cast<const uint8_t *>(s.data());
}

// The surface keeps four bytes per pixel in B, G, R order, while the source is R, G, B. So px[0]
// is compared with want[2]. The result is the largest channel difference, and the fourth byte is
// ignored.
int MaxDifference(ISurface &s, const std::vector<uint8_t> &rgb)
{
    int worst = 0;
    for (int y = 0; y < s.GetHeight(); ++y)
        for (int x = 0; x < s.GetWidth(); ++x)
        {
            const uint8_t *px = s.GetLine(y) + x * 4;
            const uint8_t *want = rgb.data() + (size_t(y) * s.GetWidth() + x) * 3;
            worst = std::max({worst, std::abs(px[0] - want[2]), std::abs(px[1] - want[1]), std::abs(px[2] - want[0])});
        }
    return worst;
}

} // namespace

TEST(CJpg, ColourImageBecomesBgrRowsCloseToTheEncodedPixels)
{
    // Baseline and progressive encodings of the same pixels must decode alike.
    for (bool progressive : {false, true})
    {
        SCOPED_TRACE(progressive);
        const auto rgb = ColourPixels(W, H);
        const std::string jpeg = EncodeJpeg(W, H, 3, rgb, 95, progressive);
        auto surface = std::make_shared<CSurface>();
        CJpg jpg;
        // The last two arguments give no mask.
        ASSERT_FALSE(jpg.Decode(surface, Bytes(jpeg), jpeg.size(), nullptr, 0));
        EXPECT_EQ(surface->GetPixelBits(), ISurface::BITS_24);
        EXPECT_EQ(surface->GetWidth(), W);
        EXPECT_EQ(surface->GetHeight(), H);
        // Quality 95 keeps every channel within 6 levels of the source.
        EXPECT_LE(MaxDifference(*surface, rgb), 6);
        EXPECT_EQ(surface->GetLine(H - 1)[(W - 1) * 4 + 3], 0xFF); // the fourth byte is opaque, not left over
    }
}

TEST(CJpg, GreyImageBecomesAnEightBitSurface)
{
    const auto grey = GreyPixels(W, H);
    const std::string jpeg = EncodeJpeg(W, H, 1, grey);
    auto surface = std::make_shared<CSurface>();
    // A grey picture decodes to one byte per pixel, so each row is indexed by x alone.
    ASSERT_FALSE(CJpg().Decode(surface, Bytes(jpeg), jpeg.size(), nullptr, 0));
    EXPECT_EQ(surface->GetPixelBits(), ISurface::BITS_8);
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            worst = std::max(worst, std::abs(surface->GetLine(y)[x] - grey[size_t(y) * W + x]));
    EXPECT_LE(worst, 4);
}

TEST(CJpg, MaskGreyValuesBecomeTheAlphaBytes)
{
    const std::string image = EncodeJpeg(W, H, 3, ColourPixels(W, H));
    const std::string mask = EncodeJpeg(W, H, 1, GreyPixels(W, H));
    auto alone = std::make_shared<CSurface>();
    CJpg jpg;
    // The mask is decoded alone first. The alpha bytes must then equal these grey values exactly,
    // because the same decoder produces both.
    ASSERT_FALSE(jpg.Decode(alone, Bytes(mask), mask.size(), nullptr, 0));

    auto surface = std::make_shared<CSurface>();
    // The same CJpg instance is reused, so nothing from the previous decode may show in this one.
    ASSERT_FALSE(jpg.Decode(surface, Bytes(image), image.size(), Bytes(mask), mask.size()));
    EXPECT_EQ(surface->GetPixelBits(), ISurface::BITS_32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(surface->GetLine(y)[x * 4 + 3], alone->GetLine(y)[x]) << x << "," << y;
    EXPECT_LE(MaxDifference(*surface, ColourPixels(W, H)), 6);

    // A smaller image afterwards reuses the grown scratch buffer.
    const std::string small = EncodeJpeg(5, 3, 3, ColourPixels(5, 3));
    // 5 x 3 = 15 grey bytes, all 200.
    const std::string smallMask = EncodeJpeg(5, 3, 1, std::vector<uint8_t>(15, 200));
    ASSERT_FALSE(jpg.Decode(surface, Bytes(small), small.size(), Bytes(smallMask), smallMask.size()));
    // Checks the last pixel (4, 2), whose alpha must come from the new mask within JPEG rounding.
    EXPECT_NEAR(surface->GetLine(2)[4 * 4 + 3], 200, 2);
}

TEST(CJpg, RefusedInputsFail)
{
    const std::string colour = EncodeJpeg(W, H, 3, ColourPixels(W, H));
    const std::string grey = EncodeJpeg(W, H, 1, GreyPixels(W, H));
    // These masks are 8 pixels too narrow or too tall; a mask must match the picture's size, be
    // grey and be a JPEG, and the picture itself must be colour.
    const std::string smallMask = EncodeJpeg(W - 8, H, 1, GreyPixels(W - 8, H));
    const std::string tallMask = EncodeJpeg(W, H + 8, 1, GreyPixels(W, H + 8));
    std::string truncated = colour.substr(0, colour.size() / 2);
    std::string corruptHeader = colour;
    corruptHeader[3] = char(0x02); // the first segment's marker is no longer a marker
    struct Case
    {
        const char *what;
        std::string data, mask;
        bool hasMask;
    };
    const Case cases[] = {
        {"grey image with a mask", grey, grey, true},
        {"colour mask", colour, colour, true},
        {"narrower mask", colour, smallMask, true},
        {"taller mask", colour, tallMask, true},
        {"mask that is not a JPEG", colour, "not a jpeg at all", true},
        {"truncated image", truncated, "", false},
        {"truncated mask", colour, grey.substr(0, grey.size() / 2), true},
        {"header only", colour.substr(0, 20), "", false},
        {"damaged header", corruptHeader, "", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto surface = std::make_shared<CSurface>();
        CJpg jpg;
        EXPECT_TRUE(
            jpg.Decode(surface, Bytes(c.data), c.data.size(), c.hasMask ? Bytes(c.mask) : nullptr, c.mask.size()));
        // Each refusal must also write at least one log line.
        EXPECT_FALSE(log.lines.empty());
    }
}

TEST(CJpg, DataWithoutTheStartMarkerLeavesTheSurfaceAlone)
{
    auto surface = std::make_shared<CSurface>();
    // Init also returns false on success; the fill gives a known pixel to check afterwards.
    ASSERT_FALSE(surface->Init(2, 2, ISurface::BITS_32, 0));
    surface->Fill(0x01020304);
    const std::string png = ReadFileBytes(ImagePath("rgb8.png"));
    const uint8_t one[1] = {0xFF};
    CJpg jpg;
    // PNG bytes lack the JPEG start marker, a single 0xFF byte is too short, and the data or the
    // surface may be null. Each call fails and the 2 x 2 surface keeps its size and fill.
    EXPECT_TRUE(jpg.Decode(surface, Bytes(png), png.size(), nullptr, 0));
    EXPECT_TRUE(jpg.Decode(surface, one, 1, nullptr, 0));
    EXPECT_TRUE(jpg.Decode(surface, nullptr, 100, nullptr, 0));
    EXPECT_TRUE(jpg.Decode(nullptr, one, 1, nullptr, 0));
    EXPECT_EQ(surface->GetWidth(), 2);
    EXPECT_EQ(surface->GetPixel(CPoint(1, 1)), 0x01020304u);
}

TEST(CJpg, OversizedDimensionsAreRefusedBeforeDecoding)
{
    // A valid 8 x 8 JPEG whose frame header is patched to claim 60000 x 60000 pixels.
    std::string jpeg = EncodeJpeg(8, 8, 3, ColourPixels(8, 8));
    // After the two marker bytes come a 2-byte length and a 1-byte precision. So height and width
    // are big-endian 16-bit values at offsets 5 and 7.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    for (size_t i : {sof + 5, sof + 7})
    {
        jpeg[i] = char(0xEA);
        jpeg[i + 1] = char(0x60);
    }
    LogCapture log;
    auto surface = std::make_shared<CSurface>();
    EXPECT_TRUE(CJpg().Decode(surface, Bytes(jpeg), jpeg.size(), nullptr, 0));
    // The size is refused before any allocation, so the surface has no rows.
    EXPECT_EQ(surface->GetLine(0), nullptr);
    EXPECT_FALSE(log.lines.empty());
}

// The decoder's work is bounded by scans x pixels together: a progressive JPEG that repeats its last scan is
// refused at the scan that passes the budget, with the reason; the same picture with its own scans decodes; and a
// quit stops a decode that is under way. A smaller budget stands in for the real one (32 scans of 8192 x 8192), with
// the same arithmetic over a small picture.
TEST(CJpg, DecodingWorkIsBoundedByScansTimesPixelsAndByTheQuit)
{
    constexpr int SIDE = 256;
    constexpr int ALLOWED_SCANS = 16;
    struct CBudget
    {
        // Sets a budget of 16 * 256 * 256 = 1048576 scan-pixels and keeps the old value. The
        // destructor restores it and clears the quit flag even when an assertion leaves the test
        // early.
        int64_t before = CJpg::SetScanPixelBudget(int64_t(ALLOWED_SCANS) * SIDE * SIDE);
        ~CBudget()
        {
            CJpg::SetScanPixelBudget(before);
            platform::SetQuitRequested(false);
        }
    } budget;
    const std::string colour = EncodeJpeg(SIDE, SIDE, 3, ColourPixels(SIDE, SIDE), 90, true);
    const std::string grey = EncodeJpeg(SIDE, SIDE, 1, GreyPixels(SIDE, SIDE), 90, true);
    struct Case
    {
        const char *what;
        std::string data;
        bool quit;
        const char *reason; // nullptr: decodes
    };
    // The cases imply the grey picture has 6 scans of its own. Adding ALLOWED_SCANS - 6 = 10
    // copies reaches 16, exactly the budget, and one more copy makes 17, which is refused.
    const Case cases[] = {
        {"a colour picture with its own ten scans", colour, false, nullptr},
        {"a grey picture with its own scans", grey, false, nullptr},
        {"the last scan repeated just within the budget", RepeatLastScan(grey, ALLOWED_SCANS - 6), false, nullptr},
        {"the last scan repeated a thousand times", RepeatLastScan(colour, 1000), false,
         "17 scans or more of 256 x 256 pixels: more decoding than the 1048576 scan-pixels"},
        {"one scan past the budget", RepeatLastScan(grey, ALLOWED_SCANS - 5), false, "17 scans or more"},
        {"a quit while a picture is decoded", colour, true, "stopped: the player quit"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The flag is raised before decoding begins, and the decoder checks it while it works.
        platform::SetQuitRequested(c.quit);
        LogCapture log;
        auto surface = std::make_shared<CSurface>();
        CJpg jpg;
        const bool failed = jpg.Decode(surface, Bytes(c.data), c.data.size(), nullptr, 0);
        EXPECT_EQ(failed, c.reason != nullptr);
        if (c.reason == nullptr)
        {
            EXPECT_EQ(surface->GetWidth(), SIDE);
            // A successful decode leaves no failure text.
            EXPECT_EQ(jpg.GetFailure(), "");
            continue;
        }
        EXPECT_NE(jpg.GetFailure().find(c.reason), std::string::npos) << jpg.GetFailure();
        // Every failure message starts with "JPEG: ".
        EXPECT_EQ(jpg.GetFailure().rfind("JPEG: ", 0), 0u) << jpg.GetFailure();
    }
}

// Fixtures made and decoded by ImageMagick (make_jpegs.py) with the settings the engine decodes with: the fast
// integer IDCT and simple (not fancy) chroma upsampling of 2 x 2 subsampled colour. Either library build may run
// its own vector IDCT, whose rounding can differ from the plain one by a level.
TEST(CJpg, MatchesAnIndependentDecodingOfTheSameFiles)
{
    struct Case
    {
        const char *image;
        const char *mask; // nullptr: none
        ISurface::PIXEL_BITS bits;
    };
    const Case cases[] = {
        {"photo.jpg", nullptr, ISurface::BITS_24},
        {"photo_progressive.jpg", nullptr, ISurface::BITS_24},
        {"mask.jpg", nullptr, ISurface::BITS_8},
        {"photo.jpg", "mask.jpg", ISurface::BITS_32},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.image) + (c.mask ? " with mask" : ""));
        const std::string image = ReadFileBytes(ImagePath(c.image));
        const std::string mask = c.mask ? ReadFileBytes(ImagePath(c.mask)) : std::string();
        // Each .raw file holds the expected surface bytes, row after row at the surface pitch.
        std::string expected = ReadFileBytes(ImagePath(std::string(c.image) + ".raw"));
        if (c.mask)
        {
            const std::string alpha = ReadFileBytes(ImagePath(std::string(c.mask) + ".raw"));
            // The mask's .raw has one byte per pixel and the combined surface has four, so each
            // alpha byte goes into every fourth byte.
            ASSERT_EQ(alpha.size() * 4, expected.size());
            for (size_t i = 0; i < alpha.size(); ++i)
                expected[i * 4 + 3] = alpha[i];
        }
        auto surface = std::make_shared<CSurface>();
        CJpg jpg;
        ASSERT_FALSE(jpg.Decode(surface, Bytes(image), image.size(), c.mask ? Bytes(mask) : nullptr, mask.size()));
        ASSERT_EQ(surface->GetPixelBits(), c.bits);
        ASSERT_EQ(surface->GetWidth(), 37);
        ASSERT_EQ(surface->GetHeight(), 21);
        ASSERT_EQ(size_t(surface->GetByteSize()), expected.size());
        int worst = 0, differing = 0;
        for (int y = 0; y < 21; ++y)
        {
            // Compares every byte of each row up to the pitch, so the fourth bytes are checked as
            // well as the colours.
            for (int i = 0; i < surface->GetPitch(); ++i)
            {
                const int got = surface->GetLine(y)[i];
                const int want = uint8_t(expected[size_t(y) * surface->GetPitch() + i]);
                worst = std::max(worst, std::abs(got - want));
                differing += got != want;
            }
        }
        // Reports how many bytes differ, as well as the largest difference.
        EXPECT_LE(worst, 1) << differing << " of " << expected.size() << " bytes differ";
    }
}
