// GPU layers: which masks they take, the colour key without touching shared pixels, turned and mirrored
// layers, point sampling of untransformed layers, vertex buffers, clones, and what is not drawn.
#include "win32/graphics/CGpuLayer.h"

#include "graphics/CSurface.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace tavmere;
using test::Rgb;

namespace
{

// Start(32, 32) runs before each test, so every screen coordinate read below lies in 0..31; each
// test returns early while IsSkipped() holds.
class CGpuLayerTest : public test::CGpuTest
{
protected:
    void SetUp() override { Start(32, 32); }

    // A 32-bit 8 x 8 picture whose pixel (x, y) has B = 30x, G = 30y, R = 200 and alpha 255.
    std::shared_ptr<CGpuSurface> Picture(ISurface::PIXEL_BITS bits = ISurface::BITS_32)
    {
        // The loop writes four bytes per pixel, B, G, R, A, whatever the requested depth; 30 * 7 =
        // 210 still fits a byte, so no channel wraps.
        auto surface = Surface(8, 8, bits, 0);
        surface->Lock();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                uint8_t *p = surface->GetLine(y) + x * 4;
                p[0] = uint8_t(30 * x);
                p[1] = uint8_t(30 * y);
                p[2] = 200;
                p[3] = 255;
            }
        surface->Unlock();
        return surface;
    }
};

// The expected 0xRRGGBB of Picture's pixel (x, y); for (3, 1) it gives R 200, G 30, B 90, that is
// 0xC81E5A.
uint32_t PictureRgb(int x, int y)
{
    return 200u << 16 | uint32_t(30 * y) << 8 | uint32_t(30 * x);
}

} // namespace

TEST_F(CGpuLayerTest, MasksOfEightOrThirtyTwoBitsAndTheSurfaceSizeAreTaken)
{
    if (IsSkipped())
        return;
    struct Case
    {
        const char *what;
        ISurface::PIXEL_BITS surfaceBits;
        bool withSurface;
        ISurface::PIXEL_BITS maskBits;
        int maskWidth;
        bool taken;
    };
    // Only 8- or 32-bit masks of the surface's own size on a 24- or 32-bit surface are taken; a
    // 24-bit mask, another width, an 8-bit surface or no surface are refused.
    const Case cases[] = {
        {"8-bit mask on 32-bit", ISurface::BITS_32, true, ISurface::BITS_8, 8, true},
        {"32-bit mask on 24-bit", ISurface::BITS_24, true, ISurface::BITS_32, 8, true},
        {"24-bit mask", ISurface::BITS_32, true, ISurface::BITS_24, 8, false},
        {"mask of another size", ISurface::BITS_32, true, ISurface::BITS_8, 7, false},
        {"mask on an 8-bit surface", ISurface::BITS_8, true, ISurface::BITS_8, 8, false},
        {"mask without surface", ISurface::BITS_32, false, ISurface::BITS_8, 8, false},
    };
    for (const Case &c : cases)
    {
        auto layer = Layer(c.withSurface ? Surface(8, 8, c.surfaceBits, 0) : nullptr);
        auto old = Surface(8, 8, ISurface::BITS_8, 0);
        // Where a mask is allowed, an earlier one is set first, so the new mask must replace an
        // existing mask rather than fill an empty slot.
        if (c.withSurface && c.surfaceBits != ISurface::BITS_8)
            layer->SetMask(old);
        auto mask = Surface(c.maskWidth, 8, c.maskBits, 0);
        layer->SetMask(mask);
        if (c.taken)
            EXPECT_EQ(layer->GetMask(), mask) << c.what;
        else
            EXPECT_NE(layer->GetMask(), mask) << c.what;
    }
    auto layer = Layer(Surface(8, 8, ISurface::BITS_32, 0));
    layer->SetMask(Surface(8, 8, ISurface::BITS_8, 0));
    // A null mask removes the one set just before.
    layer->SetMask(nullptr);
    EXPECT_EQ(layer->GetMask(), nullptr);
}

TEST_F(CGpuLayerTest, AnUntransformedLayerShowsItsPixelsExactly)
{
    if (IsSkipped())
        return;
    auto layer = Layer(Picture(ISurface::BITS_24));
    // At (3, 5) with no transform each source pixel must land on exactly one screen pixel, so the
    // exact comparison below shows no filtering.
    layer->SetLeft(3);
    layer->SetTop(5);
    auto shot = Frame({layer.get()});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(Rgb(*shot, 3 + x, 5 + y), PictureRgb(x, y)) << x << "," << y;
    // Columns 2 and 11 lie just left and right of the 8 drawn columns 3..10 and keep the cleared
    // black.
    EXPECT_EQ(Rgb(*shot, 2, 5), 0u);
    EXPECT_EQ(Rgb(*shot, 11, 5), 0u);
}

TEST_F(CGpuLayerTest, TurnedAndMirroredLayersAreDrawn)
{
    if (IsSkipped())
        return;
    // Every quarter turn, with and without each mirror: the picture must show, pixel for pixel.
    for (int rotate : {0, 90, 180, 270})
        for (int mirror = 0; mirror < 4; ++mirror)
        {
            auto layer = Layer(Picture());
            layer->SetLeft(12);
            layer->SetTop(12);
            // The anchor (4, 4) is the middle of the 8 x 8 picture.
            layer->SetAnchorX(4);
            layer->SetAnchorY(4);
            layer->SetRotate(rotate);
            layer->SetReverseX((mirror & 1) != 0);
            layer->SetReverseY((mirror & 2) != 0);
            auto shot = Frame({layer.get()});
            int shown = 0;
            for (int y = 12; y < 20; ++y)
                for (int x = 12; x < 20; ++x)
                    shown += (Rgb(*shot, x, y) >> 16) == 200u ? 1 : 0;
            EXPECT_EQ(shown, 64) << "rotate " << rotate << " mirror " << mirror;
        }
}

TEST_F(CGpuLayerTest, TheColourKeyLeavesASharedSurfaceAsItIs)
{
    if (IsSkipped())
        return;
    auto picture = Picture();
    picture->Lock();
    for (int x = 0; x < 8; ++x)
    {
        uint8_t *p = picture->GetLine(0) + x * 4;
        // B 0x33, G 0x22, R 0x11 equal the key 0x112233 set below.
        p[0] = 0x33, p[1] = 0x22, p[2] = 0x11, p[3] = 0x80; // row 0 in the key colour, alpha 128
    }
    picture->Unlock();
    auto keyed = Layer(picture);
    keyed->SetLayerMode(IDisplayObject::COLORKEY);
    keyed->SetColorKey(0x112233);
    auto shared = Layer(picture);
    shared->SetLeft(16);
    auto shot = Frame({keyed.get(), shared.get()});
    // Drawing the frame clears the layer's colour-key dirty flag.
    EXPECT_EQ(keyed->GetDirtyFlags() & IDisplayObject::DIRTY_COLORKEY, 0);
    // Row 0 is keyed out in the colour-key layer; other pixels are drawn whole.
    EXPECT_EQ(Rgb(*shot, 3, 0), 0u);
    EXPECT_EQ(Rgb(*shot, 3, 1), PictureRgb(3, 1));
    // The other layer still blends row 0 by its own alpha (128): 0x11 * 128 / 255 is 8 or 9.
    EXPECT_NEAR(int(Rgb(*shot, 19, 0) >> 16), 0x11 / 2, 1);
    picture->Lock();
    // The key is applied at drawing time, not written into the shared pixels.
    EXPECT_EQ(picture->GetPixel(CPoint(3, 0)), 0x80112233u) << "the pixels keep their alpha";
    EXPECT_EQ(picture->GetPixel(CPoint(3, 1)) >> 24, 255u);
    picture->Unlock();
}

TEST_F(CGpuLayerTest, ATurnedColourKeyLayerKeysBeforeFiltering)
{
    if (IsSkipped())
        return;
    // The surface is filled with the key colour; the loop then paints a border four pixels wide
    // from a four-byte literal, leaving an 8 x 8 keyed middle.
    auto picture = Surface(16, 16, ISurface::BITS_24, 0x00FF00FF);
    picture->Lock();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (x < 4 || x >= 12 || y < 4 || y >= 12)
                std::memcpy(picture->GetLine(y) + x * 4, "\x40\x80\xC0\xFF", 4);
    picture->Unlock();
    auto keyed = Layer(picture);
    keyed->SetLayerMode(IDisplayObject::COLORKEY);
    keyed->SetColorKey(0xFF00FF);
    keyed->SetLeft(8);
    keyed->SetTop(8);
    keyed->SetAnchorX(8);
    keyed->SetAnchorY(8);
    // At 30 degrees pixels are filtered, and keying after filtering would blend key colour into
    // the border; checking the border and the middle exactly shows the key comes first.
    keyed->SetRotate(30);
    auto shot = Frame({keyed.get()});
    // The middle of the key block shows the cleared screen, the middle of the frame's top the picture's colour.
    float x, y;
    // (8, 2) is the middle of the top border in layer coordinates; the world matrix gives its
    // screen point.
    keyed->GetWorldMatrix().TransformPoint(8.0f, 2.0f, x, y);
    EXPECT_EQ(Rgb(*shot, int(x), int(y)), 0xC08040u) << x << "," << y;
    // These screen points are expected to fall in the keyed middle, so they show the cleared
    // black.
    EXPECT_EQ(Rgb(*shot, 16, 16), 0u);
    EXPECT_EQ(Rgb(*shot, 15, 17), 0u);
}

TEST_F(CGpuLayerTest, EightBitPicturesAndUnknownModesDrawNothing)
{
    if (IsSkipped())
        return;
    // An 8-bit surface and a mode value cast from 5, outside the named modes, both draw nothing.
    auto coverage = Layer(Surface(8, 8, ISurface::BITS_8, 0xFF));
    auto unknown = Layer(Surface(8, 8, ISurface::BITS_24, 0x00FFFFFF));
    unknown->SetLeft(16);
    unknown->SetLayerMode(static_cast<IDisplayObject::LAYER_MODE>(5));
    auto shot = Frame({coverage.get(), unknown.get()});
    EXPECT_EQ(Rgb(*shot, 4, 4), 0u);
    EXPECT_EQ(Rgb(*shot, 20, 4), 0u);
}

TEST_F(CGpuLayerTest, AVertexBufferDrawsWhatMemoryDraws)
{
    if (IsSkipped())
        return;
    // A half-value mask and a 20 degree turn make both drawing paths blend and filter, which the
    // comparison below covers.
    auto mask = Surface(8, 8, ISurface::BITS_8, 0x80);
    auto layer = Layer(Picture());
    layer->SetMask(mask);
    layer->SetLeft(4);
    layer->SetTop(4);
    layer->SetRotate(20);
    EXPECT_TRUE(layer->IsDrawingFromMemory());
    EXPECT_TRUE(layer->IsZeroDepth());
    auto fromMemory = Frame({layer.get()});
    layer->ToggleVertexBuffer();
    EXPECT_FALSE(layer->IsDrawingFromMemory());
    // After this call, with the vertex buffer on, the first vertex's z reads 1.0, as checked
    // below.
    layer->SetZeroDepth(false);
    auto fromBuffer = Frame({layer.get()});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Rgb(*fromBuffer, x, y), Rgb(*fromMemory, x, y)) << x << "," << y;
    EXPECT_EQ(layer->GetQuad()[0].z, 1.0f);
    // The third vertex of the second quad has its tu1 coordinate at 1.0.
    EXPECT_EQ(layer->GetQuad2()[2].tu1, 1.0f);
    layer->ToggleVertexBuffer();
    EXPECT_TRUE(layer->IsDrawingFromMemory());
}

TEST_F(CGpuLayerTest, ClonesDrawTheSamePictureFromMemory)
{
    if (IsSkipped())
        return;
    auto layer = Layer(Picture());
    layer->SetLeft(2);
    layer->SetAlpha(128);
    layer->ToggleVertexBuffer();
    // The clone keeps the surface and alpha but draws from memory even though the source uses a
    // vertex buffer; Clone(false) below gives no surface.
    std::unique_ptr<IDisplayObject> clone(layer->Clone(true));
    auto *gpuClone = dynamic_cast<CGpuLayer *>(clone.get());
    ASSERT_NE(gpuClone, nullptr);
    EXPECT_TRUE(gpuClone->IsDrawingFromMemory()) << "a vertex buffer belongs to one layer";
    EXPECT_EQ(gpuClone->GetSurface(), layer->GetSurface());
    EXPECT_EQ(gpuClone->GetAlpha(), 128);
    auto original = Frame({layer.get()});
    auto copied = Frame({clone.get()});
    EXPECT_EQ(Rgb(*copied, 5, 5), Rgb(*original, 5, 5));
    std::unique_ptr<IDisplayObject> blank(layer->Clone(false));
    EXPECT_EQ(dynamic_cast<CGpuLayer *>(blank.get())->GetSurface(), nullptr);
    // A factory built on the fixture's renderer makes GPU layers.
    CGpuLayerFactory factory(renderer);
    EXPECT_NE(std::dynamic_pointer_cast<CGpuLayer>(factory.Create()), nullptr);
}

TEST_F(CGpuLayerTest, DrawingOnlyTheVisiblePartsGivesTheWholeQuadsPixels)
{
    if (IsSkipped())
        return;
    // Transparent around, a ramp of alpha, an opaque middle off centre: what an untransformed layer draws in
    // parts (the opaque middle unblended) must equal the whole quad drawn through a vertex buffer.
    auto picture = Surface(24, 20, ISurface::BITS_32, 0);
    picture->Lock();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
        {
            // inside is the distance to the nearest edge of the rectangle x 2..21, y 1..18;
            // negative gives alpha 0, otherwise 60 * inside + 15 capped at 255, so 0, 1, 2, 3, 4
            // give 15, 75, 135, 195, 255.
            const int inside = std::min({x - 2, y - 1, 21 - x, 18 - y});
            uint8_t *p = picture->GetLine(y) + x * 4;
            // The channels stay in a byte for every x and y here: 10 * 23 = 230, 12 * 19 = 228 and
            // 255 - 9 * 23 = 48.
            p[0] = uint8_t(10 * x), p[1] = uint8_t(12 * y), p[2] = uint8_t(255 - 9 * x);
            p[3] = uint8_t(inside < 0 ? 0 : std::min(255, 60 * inside + 15));
        }
    picture->Unlock();
    auto background = Surface(32, 32, ISurface::BITS_24, 0);
    background->Lock();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            std::memcpy(background->GetLine(y) + x * 4, "\x20\x90\x50\xFF", 4),
                background->GetLine(y)[x * 4] += uint8_t(x * 7);
    background->Unlock();
    auto under = Layer(background);
    // Three modes, two alphas and clip on or off give 12 combinations.
    for (IDisplayObject::LAYER_MODE mode : {IDisplayObject::NORMAL, IDisplayObject::ADD, IDisplayObject::SCREEN})
        for (int alpha : {255, 128})
            for (bool clipped : {false, true})
            {
                auto parts = Layer(picture);
                parts->SetLeft(5);
                parts->SetTop(7);
                parts->SetLayerMode(mode);
                parts->SetAlpha(alpha);
                if (clipped)
                    parts->SetClip(CRect(1, 3, 20, 14, true));
                // The clone carries the same position, mode, alpha and clip, so the only
                // difference between the two frames is the drawing path.
                std::unique_ptr<IDisplayObject> copy(parts->Clone(true));
                auto *whole = dynamic_cast<CGpuLayer *>(copy.get());
                whole->ToggleVertexBuffer();
                ASSERT_FALSE(whole->IsDrawingFromMemory());
                // Both frames draw the same background layer first, so blending is compared over
                // the same pixels.
                auto inParts = Frame({under.get(), parts.get()});
                auto asWhole = Frame({under.get(), whole});
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x)
                        ASSERT_EQ(Rgb(*inParts, x, y), Rgb(*asWhole, x, y))
                            << x << "," << y << " mode " << mode << " alpha " << alpha << " clipped " << clipped;
            }
}
