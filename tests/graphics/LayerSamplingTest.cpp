// How the software layer samples a transformed picture, against independent references: moved by whole pixels,
// mirrored and turned by quarter turns it must hold the picture's own pixels reordered; enlarged and turned by
// other angles it must match a bilinear resampler outside the engine (Pillow; the references and the script that
// makes them are in graphics/sampling).
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "win32/graphics/CNullRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// Side of the square target in pixels; cases place pictures partly outside it to test clipping.
constexpr int kTarget = 96;

// A null renderer bound to a 32-bit screen cleared to 0, so any pixel the layer never writes reads
// back as zero.
struct CTarget
{
    std::shared_ptr<CNullRenderer> renderer = std::make_shared<CNullRenderer>();
    CSurface screen;

    CTarget()
    {
        screen.Init(kTarget, kTarget, ISurface::BITS_32, 0);
        screen.Fill(0);
        renderer->SetRenderTarget(&screen);
    }
};

// Writes width * 4 bytes a row even for 24-bit surfaces, matching At's four bytes a pixel. A fixed
// seed gives the same picture on every run.
std::shared_ptr<CSurface> RandomPicture(int width, int height, ISurface::PIXEL_BITS bits, unsigned seed)
{
    auto picture = std::make_shared<CSurface>();
    picture->Init(width, height, bits, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
    {
        uint8_t *row = picture->GetLine(y);
        for (int i = 0; i < width * 4; ++i)
            row[i] = uint8_t(rng());
    }
    return picture;
}

// Packs a pixel's four bytes with byte 0 lowest, so a pixel stored B, G, R, A reads as 0xAARRGGBB.
uint32_t At(ISurface &surface, int x, int y)
{
    const uint8_t *p = surface.GetLine(y) + x * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct CPlacement
{
    const char *name;
    int left, top, anchorX, anchorY, rotate;
    bool reverseX, reverseY;
    // Where the picture's pixel (x, y) of a w x h picture lands on the target.
    void (*place)(int x, int y, int w, int h, int &tx, int &ty);
};

// The picture's pixels reordered exactly: the prepared image holds every pixel of the picture once, at the place
// worked out from the transform alone, and nothing else.
TEST(LayerSampling, WholeMovesMirrorsAndQuarterTurnsTakeThePicturesOwnPixels)
{
    // A 20 x 12 picture, anchored at its centre (10, 6) where an anchor applies.
    const CPlacement cases[] = {
        {"cut at the left top corner", -7, -5, 0, 0, 0, false, false,
         [](int x, int y, int, int, int &tx, int &ty) { tx = x - 7, ty = y - 5; }},
        {"cut at the right bottom corner", 85, 90, 0, 0, 0, false, false,
         [](int x, int y, int, int, int &tx, int &ty) { tx = x + 85, ty = y + 90; }},
        {"mirrored", 30, 40, 10, 6, 0, true, false,
         [](int x, int y, int w, int, int &tx, int &ty) { tx = 30 + w - 1 - x, ty = 40 + y; }},
        {"upside down", 30, 40, 10, 6, 0, false, true,
         [](int x, int y, int, int h, int &tx, int &ty) { tx = 30 + x, ty = 40 + h - 1 - y; }},
        {"turned 180", 30, 40, 10, 6, 180, false, false,
         [](int x, int y, int w, int h, int &tx, int &ty) { tx = 30 + w - 1 - x, ty = 40 + h - 1 - y; }},
        // A quarter turn clockwise about (40, 46): the picture's column x becomes the row 36 + x.
        {"turned 90", 30, 40, 10, 6, 90, false, false,
         [](int x, int y, int, int, int &tx, int &ty) { tx = 40 + 6 - 1 - y, ty = 46 - 10 + x; }},
        {"turned 270", 30, 40, 10, 6, 270, false, false,
         [](int x, int y, int, int, int &tx, int &ty) { tx = 40 - 6 + y, ty = 46 + 10 - 1 - x; }},
        {"turned 90 and mirrored", 30, 40, 10, 6, 90, true, false,
         [](int x, int y, int, int, int &tx, int &ty) { tx = 40 + 6 - 1 - y, ty = 46 + 10 - 1 - x; }},
        {"turned 90, cut at the left edge", -4, 40, 10, 6, 90, false, false,
         [](int x, int y, int, int, int &tx, int &ty) { tx = 6 + 6 - 1 - y, ty = 46 - 10 + x; }},
    };
    for (ISurface::PIXEL_BITS bits : {ISurface::BITS_32, ISurface::BITS_24})
    {
        for (const CPlacement &c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (bits == ISurface::BITS_32 ? ", 32-bit" : ", 24-bit"));
            // A fresh target for each case, so nothing drawn by an earlier case is left on the
            // screen.
            CTarget target;
            const int w = 20, h = 12;
            auto picture = RandomPicture(w, h, bits, 5);
            CLayer layer(target.renderer);
            layer.SetSurface(picture);
            layer.SetLeft(c.left);
            layer.SetTop(c.top);
            layer.SetAnchorX(c.anchorX);
            layer.SetAnchorY(c.anchorY);
            layer.SetRotate(c.rotate);
            layer.SetReverseX(c.reverseX);
            layer.SetReverseY(c.reverseY);
            layer.Draw(CMatrix2D(), 255.0f);
            // The prepared image and its destination rectangle on the target; image pixel (0, 0)
            // sits at the rectangle's top left.
            const std::shared_ptr<ISurface> image = layer.GetDrawSurface();
            ASSERT_TRUE(image);
            const CRect &place = layer.GetDestinationRect();
            // Every target pixel the picture covers, and only those.
            std::vector<int> source(size_t(kTarget * kTarget), -1);
            // Maps each target pixel to the picture pixel that must land there. In the "cut at the
            // left top corner" case picture pixel (7, 5) lands on target (0, 0), and anything
            // before it falls off.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    int tx = 0, ty = 0;
                    c.place(x, y, w, h, tx, ty);
                    // Picture pixels that land off the target are dropped, as the image is
                    // expected to be cut there.
                    if (tx >= 0 && ty >= 0 && tx < kTarget && ty < kTarget)
                        source[size_t(ty * kTarget + tx)] = y * w + x;
                }
            int covered = 0, wrong = 0;
            for (int ty = 0; ty < kTarget; ++ty)
                for (int tx = 0; tx < kTarget; ++tx)
                {
                    const int from = source[size_t(ty * kTarget + tx)];
                    // GetRight and GetBottom are inclusive, hence <= here.
                    const bool inside =
                        tx >= place.GetX() && tx <= place.GetRight() && ty >= place.GetY() && ty <= place.GetBottom();
                    if (from < 0)
                    {
                        // A target pixel no picture pixel reaches must lie outside the rectangle,
                        // so the rectangle holds nothing but the picture.
                        EXPECT_FALSE(inside) << "the image reaches " << tx << "," << ty;
                        continue;
                    }
                    ++covered;
                    ASSERT_TRUE(inside) << "the image misses " << tx << "," << ty;
                    // 24-bit pictures compare only the three colour bytes, since their fourth byte
                    // is not part of the picture.
                    const uint32_t mask = bits == ISurface::BITS_32 ? 0xFFFFFFFFu : 0xFFFFFFu;
                    const uint32_t got = At(*image, tx - place.GetX(), ty - place.GetY()) & mask;
                    const uint32_t expected = At(*picture, from % w, from / w) & mask;
                    // Reports at most three wrong pixels per case, so one misplaced picture does
                    // not flood the output.
                    if (got != expected && ++wrong <= 3)
                        ADD_FAILURE() << "at " << tx << "," << ty << ": " << std::hex << got << ", not " << expected;
                }
            // Guards against a placement that puts the whole picture off the target and would pass
            // trivially.
            EXPECT_GT(covered, 0);
        }
    }
}

// Reads a reference file's raw bytes; a missing file yields an empty vector, which the size checks
// then reject.
std::vector<uint8_t> Fixture(const std::string &name)
{
    std::ifstream in(std::string(TAVMERE_TEST_SOURCE_DIR) + "/graphics/sampling/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Scale is 16.16 fixed point: 65536 is 1, 98304 is 1.5 and 131072 is 2.
struct CResampled
{
    const char *reference;
    int left, top, anchorX, anchorY, scale, rotate;
};

// Each channel of every pixel the picture covers within 2 levels of the reference; turned, the pixels whose
// centres lie within a pixel of the outline are left out (a resampler's own choice of what to show there).
TEST(LayerSampling, EnlargementsAndTurnsMatchABilinearResamplerOutsideTheEngine)
{
    const int w = 40, h = 30;
    const std::vector<uint8_t> rgb = Fixture("picture.rgb");
    ASSERT_EQ(rgb.size(), size_t(w * h * 3));
    auto picture = std::make_shared<CSurface>();
    picture->Init(w, h, ISurface::BITS_24, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t *p = picture->GetLine(y) + x * 4;
            const uint8_t *q = &rgb[size_t((y * w + x) * 3)];
            // The fixture stores R, G, B a pixel; the surface stores B, G, R, A, so the bytes are
            // swapped and alpha is set opaque.
            p[0] = q[2], p[1] = q[1], p[2] = q[0], p[3] = 255;
        }
    const CResampled cases[] = {
        {"enlarged150", 5, 7, 0, 0, 98304, 0},
        {"enlarged200", 3, 4, 0, 0, 131072, 0},
        {"turned30", 28, 33, 20, 15, 65536, 30},
        {"turned45", 28, 33, 20, 15, 65536, 45},
    };
    for (const CResampled &c : cases)
    {
        SCOPED_TRACE(c.reference);
        const std::vector<uint8_t> reference = Fixture(std::string(c.reference) + ".rgb");
        ASSERT_EQ(reference.size(), size_t(kTarget * kTarget * 3));
        CTarget target;
        CLayer layer(target.renderer);
        layer.SetSurface(picture);
        layer.SetLeft(c.left);
        layer.SetTop(c.top);
        layer.SetAnchorX(c.anchorX);
        layer.SetAnchorY(c.anchorY);
        layer.SetXScale(c.scale);
        layer.SetYScale(c.scale);
        layer.SetRotate(c.rotate);
        layer.Draw(CMatrix2D(), 255.0f);
        const CMatrix2D &inverse = layer.GetInverseWorldMatrix();
        int worst = 0, compared = 0;
        std::string where;
        for (int y = 0; y < kTarget; ++y)
            for (int x = 0; x < kTarget; ++x)
            {
                float u, v;
                // Each target pixel's centre, not its corner, is carried back into picture
                // coordinates, as a bilinear resampler samples.
                inverse.TransformPoint(float(x) + 0.5f, float(y) + 0.5f, u, v);
                const bool inside = u >= 0 && v >= 0 && u < w && v < h;
                // Only turned cases skip the one-pixel band at the outline; enlargements are
                // compared right up to the picture's border.
                const bool edge = c.rotate != 0 && (u < 1 || v < 1 || u > w - 1 || v > h - 1);
                const uint32_t got = At(target.screen, x, y);
                if (!inside)
                {
                    // Outside the picture the screen must still hold the 0 it was filled with, in
                    // its colour bytes at least.
                    EXPECT_EQ(got & 0xFFFFFFu, 0u) << "drawn beyond the picture at " << x << "," << y;
                    continue;
                }
                if (edge)
                    continue;
                ++compared;
                const uint8_t *expected = &reference[size_t((y * kTarget + x) * 3)];
                for (int k = 0; k < 3; ++k)
                {
                    // Shifting by 16, 8 and 0 takes R, G and B from the packed value, in the order
                    // the reference stores them.
                    const int difference = std::abs(int((got >> (16 - 8 * k)) & 255u) - int(expected[k]));
                    if (difference > worst)
                    {
                        worst = difference;
                        where = "at " + std::to_string(x) + "," + std::to_string(y);
                    }
                }
            }
        // Every case has more than 900 comparable pixels; an enlargement by 1.5 alone covers 60 x
        // 45 = 2700.
        EXPECT_GT(compared, 900);
        // Only the largest channel difference is checked, with the first place it occurred.
        EXPECT_LE(worst, 2) << where;
    }
}

} // namespace
