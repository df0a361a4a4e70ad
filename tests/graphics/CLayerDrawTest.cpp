// The software layer's draw pass, checked on an off-screen target against values worked out by hand
// from the blend and resampling formulas.
#include "graphics/BoundsPolygon.h"
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "win32/graphics/CNullRenderer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace tavmere;

namespace
{

uint32_t Pixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24;
}

std::shared_ptr<CSurface> MakeSurface(int w, int h, ISurface::PIXEL_BITS bits, uint32_t fill)
{
    auto s = std::make_shared<CSurface>();
    s->Init(w, h, bits, 0);
    s->Fill(fill);
    return s;
}

void SetPixel(ISurface &s, int x, int y, uint32_t value)
{
    uint8_t *p = s.GetLine(y) + x * s.GetBytesPerPixel();
    for (int i = 0; i < s.GetBytesPerPixel(); ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// A renderer with a cleared 16 x 12 target of its own.
struct Stage
{
    std::shared_ptr<CNullRenderer> renderer = std::make_shared<CNullRenderer>();
    CSurface target;
    Stage(int w = 16, int h = 12)
    {
        target.Init(w, h, ISurface::BITS_32, 0);
        target.Fill(0);
        renderer->SetRenderTarget(&target);
    }
    uint32_t At(int x, int y) { return target.GetPixel(CPoint(x, y)); }
};

} // namespace

TEST(CLayerDraw, UntransformedLayerBlitsItsOwnSurfaceAndMovesWithoutRebuild)
{
    Stage stage;
    CLayer layer(stage.renderer);
    auto image = MakeSurface(3, 2, ISurface::BITS_32, Pixel(10, 20, 30, 255));
    layer.SetSurface(image);
    layer.SetLeft(2);
    layer.SetTop(1);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(layer.GetDrawSurface(), image);
    EXPECT_EQ(layer.GetDestinationRect().GetX(), 2);
    EXPECT_EQ(layer.GetDestinationRect().GetRight(), 4);
    // BlitAlpha with a = 255: d + ((s - d) * 255 >> 8) gives 9, 19, 29 from black; the fourth byte stays.
    EXPECT_EQ(stage.At(2, 1), Pixel(9, 19, 29, 0));
    EXPECT_EQ(stage.At(4, 2), Pixel(9, 19, 29, 0));
    EXPECT_EQ(stage.At(5, 1), 0u);
    EXPECT_EQ(stage.At(2, 3), 0u);

    layer.SetLeft(7);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(layer.GetDrawSurface(), image); // moved, not rebuilt
    EXPECT_EQ(stage.At(7, 1), Pixel(9, 19, 29, 0));

    layer.SetXScale(131072);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_NE(layer.GetDrawSurface(), image); // the shape changed: resampled
}

TEST(CLayerDraw, ANegativePositionStartsThePictureThere)
{
    // Pixel centres at -9.5 .. 9.5 lie in the target's pixels -10 .. 9: the picture starts at -10 on either axis, and
    // its column or row 10 lands on the target's first, as at any other place.
    for (const bool vertical : {false, true})
    {
        SCOPED_TRACE(vertical ? "top" : "left");
        Stage stage;
        CLayer layer(stage.renderer);
        auto image = MakeSurface(vertical ? 1 : 20, vertical ? 20 : 1, ISurface::BITS_24, 0);
        for (int i = 0; i < 20; ++i)
            SetPixel(*image, vertical ? 0 : i, vertical ? i : 0, Pixel(uint8_t(i), 0, 0, 0));
        layer.SetSurface(image);
        if (vertical)
            layer.SetTop(-10);
        else
            layer.SetLeft(-10);
        layer.Draw(CMatrix2D(), 255.0f);
        const CRect &shown = layer.GetDestinationRect();
        EXPECT_EQ(vertical ? shown.GetY() : shown.GetX(), -10);
        EXPECT_EQ(vertical ? shown.GetBottom() : shown.GetRight(), 9);
        // BlitCopy also copies the fourth byte.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(stage.At(vertical ? 0 : i, vertical ? i : 0), Pixel(uint8_t(10 + i), 0, 0, 0)) << i;
        EXPECT_EQ(stage.At(vertical ? 0 : 10, vertical ? 10 : 0), 0u);
    }
}

TEST(CLayerDraw, KernelFollowsModeSourceKindAndOpacity)
{
    // Destination grey 100 everywhere (fourth byte 7); a source pixel of 200 with alpha 128.
    struct Case
    {
        const char *name;
        IDisplayObject::LAYER_MODE mode;
        ISurface::PIXEL_BITS bits;
        int alpha;
        uint8_t expected;
    };
    const Case cases[] = {
        // NORMAL, alpha source, opacity 255: BlitAlpha: 100 + ((100 * 128) >> 8) = 150.
        {"alpha", IDisplayObject::NORMAL, ISurface::BITS_32, 255, 150},
        // opacity 128: BlitAlphaOpacity: 100 + (((100 * 128 >> 8) * 128) >> 8) = 100 + 25 = 125.
        {"alpha opacity", IDisplayObject::NORMAL, ISurface::BITS_32, 128, 125},
        // BITS_24 is opaque: BlitCopyOpacity: 100 + (100 * 128 >> 8) = 150.
        {"copy opacity", IDisplayObject::NORMAL, ISurface::BITS_24, 128, 150},
        // ADD alpha: clamp(100 + (200 * 128 >> 8)) = 200.
        {"add alpha", IDisplayObject::ADD, ISurface::BITS_32, 255, 200},
        // MULTIPLY opaque: 100 * 200 >> 8 = 78.
        {"multiply", IDisplayObject::MULTIPLY, ISurface::BITS_24, 255, 78},
        // SCREEN opaque: clamp(100 + 200 - (200 * 100 >> 8)) = 222.
        {"screen", IDisplayObject::SCREEN, ISurface::BITS_24, 255, 222},
        // 8-bit pictures are never drawn.
        {"8 bit", IDisplayObject::NORMAL, ISurface::BITS_8, 255, 100},
    };
    for (const Case &c : cases)
    {
        Stage stage(4, 4);
        stage.target.Fill(Pixel(100, 100, 100, 7));
        CLayer layer(stage.renderer);
        layer.SetSurface(MakeSurface(2, 2, c.bits, c.bits == ISurface::BITS_8 ? 200 : Pixel(200, 200, 200, 128)));
        layer.SetLayerMode(c.mode);
        layer.SetAlpha(c.alpha);
        layer.Draw(CMatrix2D(), 255.0f);
        const uint32_t p = stage.At(1, 1);
        EXPECT_EQ(p & 255, c.expected) << c.name;
        EXPECT_EQ(p >> 24, 7u) << c.name;
        EXPECT_EQ(stage.At(2, 2), Pixel(100, 100, 100, 7)) << c.name;
    }
}

TEST(CLayerDraw, ColourKeySkipsKeyedPixels)
{
    Stage stage(2, 1);
    stage.target.Fill(Pixel(1, 2, 3, 4));
    CLayer layer(stage.renderer);
    auto image = MakeSurface(2, 1, ISurface::BITS_32, 0);
    SetPixel(*image, 0, 0, Pixel(255, 0, 255, 9)); // magenta: the key
    SetPixel(*image, 1, 0, Pixel(50, 60, 70, 0));
    layer.SetSurface(image);
    layer.SetLayerMode(IDisplayObject::COLORKEY);
    layer.SetColorKey(0xFF00FF);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(stage.At(0, 0), Pixel(1, 2, 3, 4));
    EXPECT_EQ(stage.At(1, 0), Pixel(50, 60, 70, 4)); // copied without blending, even at alpha 0
}

TEST(CLayerDraw, MaskGivesOpaqueSurfaceAnAlpha)
{
    Stage stage(2, 1);
    stage.target.Fill(Pixel(0, 0, 0, 0));
    CLayer layer(stage.renderer);
    auto image = MakeSurface(2, 1, ISurface::BITS_24, Pixel(200, 200, 200, 255));
    auto mask = MakeSurface(2, 1, ISurface::BITS_8, 0);
    SetPixel(*mask, 0, 0, 127);
    SetPixel(*mask, 1, 0, 0);
    layer.SetSurface(image);
    layer.SetMask(mask);
    ASSERT_EQ(layer.GetMask(), mask);
    layer.Draw(CMatrix2D(), 255.0f);
    // The mask gives alpha = 255 * (127 + 1) >> 8 = 127; then BlitAlpha:
    // 200 * 127 >> 8 = 99. Mask 0 gives alpha 255 * 1 >> 8 = 0: untouched.
    EXPECT_EQ(stage.At(0, 0) & 255, 99u);
    EXPECT_EQ(stage.At(1, 0), 0u);
}

TEST(CLayerDraw, ATwentyFourBitPictureUnderAMaskIsOpaqueWhereTheMaskIs)
{
    // Its fourth bytes are no alpha (0 here, as a blank colour layer has them): the mask alone decides, drawn
    // directly and through the masked copy that a clip makes.
    for (int way = 0; way < 2; ++way)
    {
        Stage stage;
        CLayer layer(stage.renderer);
        layer.SetSurface(MakeSurface(4, 1, ISurface::BITS_24, Pixel(0, 0, 200, 0)));
        auto mask = MakeSurface(4, 1, ISurface::BITS_8, 0);
        SetPixel(*mask, 0, 0, 255);
        SetPixel(*mask, 1, 0, 255);
        layer.SetMask(mask);
        if (way == 1)
            layer.SetClip(CRect(0, 0, 4, 1, true));
        layer.Draw(CMatrix2D(), 255.0f);
        SCOPED_TRACE(way);
        EXPECT_GE((stage.At(0, 0) >> 16) & 255u, 198u) << "the blend divides by 256";
        EXPECT_EQ(stage.At(3, 0), 0u);
    }
}

TEST(CLayerDraw, AMaskedLayerOnTheTargetDrawsAsItsMaskedCopyWouldAndFollowsItsMask)
{
    // The same random picture and mask through the direct masked draw (no clip) and through the masked copy that a
    // clip of the whole picture forces, in every mode, kind of picture and opacity.
    std::mt19937 rng(11);
    for (ISurface::PIXEL_BITS bits : {ISurface::BITS_24, ISurface::BITS_32})
    {
        for (int mode = 0; mode <= 4; ++mode)
        {
            for (float opacity : {255.0f, 100.0f})
            {
                auto image = MakeSurface(9, 5, bits, 0);
                auto mask = MakeSurface(9, 5, ISurface::BITS_8, 0);
                for (int y = 0; y < 5; ++y)
                {
                    for (int i = 0; i < 36; ++i)
                        image->GetLine(y)[i] = uint8_t(rng());
                    for (int x = 0; x < 9; ++x)
                        mask->GetLine(y)[x] = uint8_t(rng());
                }
                Stage direct, copied;
                for (int y = 0; y < 12; ++y)
                {
                    for (int i = 0; i < 64; ++i)
                        direct.target.GetLine(y)[i] = uint8_t(rng());
                    std::copy(direct.target.GetLine(y), direct.target.GetLine(y) + 64, copied.target.GetLine(y));
                }
                CLayer plain(direct.renderer), clipped(copied.renderer);
                for (CLayer *layer : {&plain, &clipped})
                {
                    layer->SetSurface(image);
                    layer->SetMask(mask);
                    layer->SetLeft(3);
                    layer->SetTop(4);
                    layer->SetColorKey(int(rng() & 0xffffff));
                    layer->SetLayerMode(IDisplayObject::LAYER_MODE(mode));
                }
                clipped.SetClip(CRect(0, 0, 9, 5, true));
                plain.Draw(CMatrix2D(), opacity);
                clipped.Draw(CMatrix2D(), opacity);
                EXPECT_EQ(plain.GetDrawSurface(), image) << "drawn through its mask, no copy";
                EXPECT_NE(clipped.GetDrawSurface(), image);
                for (int y = 0; y < 12; ++y)
                    for (int x = 0; x < 16; ++x)
                        ASSERT_EQ(direct.At(x, y), copied.At(x, y))
                            << "bits " << bits << " mode " << mode << " opacity " << opacity << " at " << x << "," << y;
            }
        }
    }

    // A mask written between frames shows in the next frame.
    Stage stage;
    CLayer layer(stage.renderer);
    auto mask = MakeSurface(2, 1, ISurface::BITS_8, 0);
    layer.SetSurface(MakeSurface(2, 1, ISurface::BITS_24, Pixel(0, 0, 200, 255)));
    layer.SetMask(mask);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(stage.At(0, 0), 0u);
    mask->Fill(255);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(stage.At(0, 0), Pixel(0, 0, 199, 0));
}

TEST(CLayerDraw, MaskIsTakenOnlyWhenItFits)
{
    Stage stage;
    CLayer layer(stage.renderer);
    auto mask8 = MakeSurface(2, 2, ISurface::BITS_8, 0);
    layer.SetMask(mask8); // before any surface: ignored
    EXPECT_EQ(layer.GetMask(), nullptr);
    layer.SetSurface(MakeSurface(2, 2, ISurface::BITS_32, 0));
    layer.SetMask(MakeSurface(2, 2, ISurface::BITS_32, 0)); // 32-bit mask: ignored
    EXPECT_EQ(layer.GetMask(), nullptr);
    layer.SetMask(MakeSurface(3, 2, ISurface::BITS_8, 0)); // other size: ignored
    EXPECT_EQ(layer.GetMask(), nullptr);
    layer.SetMask(mask8);
    EXPECT_EQ(layer.GetMask(), mask8);
    layer.SetSurface(MakeSurface(2, 2, ISurface::BITS_32, 0)); // a new surface drops the mask
    EXPECT_EQ(layer.GetMask(), nullptr);
    CLayer eight(stage.renderer);
    eight.SetSurface(MakeSurface(2, 2, ISurface::BITS_8, 0));
    eight.SetMask(mask8); // only on 24- or 32-bit pictures
    EXPECT_EQ(eight.GetMask(), nullptr);
}

TEST(CLayerDraw, DoubledLayerIsResampledBilinearly)
{
    Stage stage(6, 6);
    CLayer layer(stage.renderer);
    auto image = MakeSurface(2, 2, ISurface::BITS_32, 0);
    SetPixel(*image, 0, 0, Pixel(0, 0, 0, 255));
    SetPixel(*image, 1, 0, Pixel(255, 0, 0, 255));
    SetPixel(*image, 0, 1, Pixel(0, 0, 0, 255));
    SetPixel(*image, 1, 1, Pixel(255, 0, 0, 255));
    layer.SetSurface(image);
    layer.SetXScale(131072);
    layer.SetYScale(131072);
    layer.Draw(CMatrix2D(), 255.0f);
    // The picture's edges map to 0 and 4: a 4 x 4 image at (0, 0), every pixel sampled at its centre.
    const CRect &dest = layer.GetDestinationRect();
    EXPECT_EQ(dest.GetX(), 0);
    EXPECT_EQ(dest.GetY(), 0);
    EXPECT_EQ(dest.GetWidth(), 4);
    EXPECT_EQ(dest.GetHeight(), 4);
    // Centres 0.5, 1.5, 2.5, 3.5 sample 0.25, 0.75, 1.25, 1.75: the edge pixel, a quarter and three quarters of
    // the way from black to blue (255 / 4 = 63.75 and 191.25, rounded), the edge pixel again.
    auto drawn = layer.GetDrawSurface();
    ASSERT_TRUE(drawn);
    const uint8_t blues[4] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(drawn->GetPixel(CPoint(x, y)), Pixel(blues[x], 0, 0, 255)) << x << "," << y;
    // BlitAlpha on black: 191 * 255 >> 8 = 190.
    EXPECT_EQ(stage.At(2, 1), Pixel(190, 0, 0, 0));
    EXPECT_EQ(stage.At(4, 4), 0u);
}

TEST(CLayerDraw, QuarterTurnRotatesClockwise)
{
    Stage stage(8, 8);
    CLayer layer(stage.renderer);
    auto image = MakeSurface(2, 1, ISurface::BITS_24, 0);
    SetPixel(*image, 0, 0, Pixel(11, 0, 0, 0));
    SetPixel(*image, 1, 0, Pixel(22, 0, 0, 0));
    layer.SetSurface(image);
    layer.SetLeft(4);
    layer.SetRotate(90);
    layer.Draw(CMatrix2D(), 255.0f);
    // (x, y) maps to (4 - y, x): the two pixels stand in column 3, the first on top, taken as they are (a quarter
    // turn covers whole pixels: the opaque picture stays opaque).
    EXPECT_EQ(stage.At(3, 0) & 255, 11u);
    EXPECT_EQ(stage.At(3, 1) & 255, 22u);
    EXPECT_EQ(stage.At(4, 0), 0u);
    EXPECT_EQ(stage.At(2, 0), 0u);
}

TEST(CLayerDraw, ClipIsCopiedNearestFromItsArea)
{
    Stage stage(4, 4);
    CLayer layer(stage.renderer);
    auto image = MakeSurface(4, 4, ISurface::BITS_24, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(*image, x, y, Pixel(uint8_t(x * 10 + y), 0, 0, 0));
    layer.SetSurface(image);
    layer.SetClip(CRect(1, 2, 2, 2, true));
    EXPECT_EQ(layer.GetWidth(), 2);
    EXPECT_EQ(layer.GetHeight(), 2);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(stage.At(0, 0) & 255, 12u);
    EXPECT_EQ(stage.At(1, 1) & 255, 23u);
    EXPECT_EQ(stage.At(2, 0), 0u);
}

TEST(CLayerDraw, ClipLargerThanItsSurfaceIsClipped)
{
    Stage stage(8, 8);
    stage.target.Fill(Pixel(5, 5, 5, 5));
    CLayer layer(stage.renderer);
    layer.SetSurface(MakeSurface(2, 2, ISurface::BITS_32, Pixel(90, 90, 90, 255)));
    // Reaches beyond the surface on every side.
    layer.SetClip(CRect(-3, -3, 8, 8, true));
    layer.Draw(CMatrix2D(), 255.0f);
    // Only the surface's own pixels are drawn, at their place inside the clip; the rest is transparent.
    EXPECT_EQ(stage.At(3, 3) & 255, 5u + ((85u * 255u) >> 8));
    EXPECT_EQ(stage.At(4, 4) & 255, 5u + ((85u * 255u) >> 8));
    EXPECT_EQ(stage.At(2, 2), Pixel(5, 5, 5, 5));
    EXPECT_EQ(stage.At(5, 5), Pixel(5, 5, 5, 5));
    EXPECT_EQ(stage.At(7, 7), Pixel(5, 5, 5, 5));
}

TEST(CLayerDraw, PartlyOutsideIsRebuiltClippedWhollyOutsideKeepsOldImage)
{
    Stage stage(10, 10);
    CLayer layer(stage.renderer);
    layer.SetSurface(MakeSurface(6, 6, ISurface::BITS_32, Pixel(200, 0, 0, 255)));
    layer.SetXScale(65536 * 2);
    layer.SetLeft(4);
    layer.Draw(CMatrix2D(), 255.0f);
    auto first = layer.GetDrawSurface();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 6); // the picture covers 4..15: clamped to 4..9
    layer.SetLeft(3);
    layer.Draw(CMatrix2D(), 255.0f);
    auto second = layer.GetDrawSurface();
    EXPECT_NE(second, first); // rebuilt because the last build was clamped
    EXPECT_EQ(second->GetWidth(), 7);

    stage.target.Fill(0);
    layer.SetLeft(40);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(layer.GetDrawSurface(), second); // nothing on the target: the old image stays
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(stage.At(x, 5), 0u);

    // A new shape while wholly off the target: the kept image (7 wide) must not show at the new place,
    // whose rectangle (half width: -5..-3) lies left of the target.
    layer.SetXScale(32768);
    layer.SetLeft(-5);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(layer.GetDrawSurface(), second);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(stage.At(x, 5), 0u) << x;
}

TEST(CLayerDraw, NothingWithoutSurfaceTargetOrVisibility)
{
    Stage stage(4, 4);
    CLayer empty(stage.renderer);
    empty.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetRight(), 0);

    auto renderer = std::make_shared<CNullRenderer>(); // no render target
    CLayer orphan(renderer);
    orphan.SetSurface(MakeSurface(2, 2, ISurface::BITS_32, 0xFFFFFFFF));
    orphan.SetXScale(65536 * 3);
    orphan.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(orphan.GetDrawSurface(), nullptr);

    CLayer hidden(stage.renderer);
    hidden.SetSurface(MakeSurface(2, 2, ISurface::BITS_32, 0xFFFFFFFF));
    hidden.SetVisible(false);
    hidden.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(stage.At(0, 0), 0u);
}

TEST(CLayerDraw, HugeScalesAndDegenerateMatricesStayBounded)
{
    Stage stage(16, 12);
    CLayer layer(stage.renderer);
    layer.SetSurface(MakeSurface(4, 4, ISurface::BITS_32, Pixel(1, 2, 3, 255)));
    const int scales[] = {INT_MAX, 1, 65536 * 30000};
    for (int sx : scales)
        for (int rotate : {0, 45})
        {
            layer.SetXScale(sx);
            layer.SetYScale(sx == 1 ? INT_MAX : sx);
            layer.SetRotate(rotate);
            layer.SetLeft(-1000000);
            layer.Draw(CMatrix2D(), 255.0f);
            layer.SetLeft(3);
            layer.Draw(CMatrix2D(), 1.0e30f);
            if (auto drawn = layer.GetDrawSurface())
            {
                EXPECT_LE(drawn->GetWidth(), 16);
                EXPECT_LE(drawn->GetHeight(), 12);
            }
        }
    CMatrix2D zero;
    zero.Set(0, 0, 0, 0, 0, 0);
    layer.Draw(zero, 255.0f);
    CMatrix2D infinite;
    infinite.Set(1e38f, 1e38f, 1e38f, 1e38f, 1e38f, 1e38f);
    infinite.Scale(1e38f, 1e38f);
    layer.Draw(infinite, 255.0f);
    layer.SetXScale(65536);
    layer.SetYScale(65536);
    layer.SetRotate(0);
    layer.Draw(zero, 255.0f);
}

TEST(CLayer, ExtentAndCloneShareImages)
{
    Stage stage;
    CLayer layer(stage.renderer);
    auto image = MakeSurface(30, 20, ISurface::BITS_32, 0);
    layer.SetSurface(image);
    layer.SetLeft(5);
    layer.SetTop(6);
    EXPECT_EQ(layer.GetWidth(), 30);
    EXPECT_EQ(layer.GetRight(), 34);
    EXPECT_EQ(layer.GetBottom(), 25);
    layer.SetClip(CRect(0, 0, 10, 0, true)); // each axis on its own
    EXPECT_EQ(layer.GetWidth(), 10);
    EXPECT_EQ(layer.GetHeight(), 20);
    layer.SetColorKey(0x123456);
    layer.SetClickableThreshold(99);
    layer.SetDraggable(true);
    int clicks = 0;
    layer.SetEventHandler(ILayer::CLICK, [&] { ++clicks; });
    layer.SetEventEnabled(ILayer::DRAG, false);
    std::unique_ptr<IDisplayObject> copy(layer.Clone(true));
    auto *clone = dynamic_cast<CLayer *>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetSurface(), image);
    EXPECT_EQ(clone->GetX(), 5);
    EXPECT_EQ(clone->GetColorKey(), 0x123456);
    EXPECT_EQ(clone->GetClickableThreshold(), 99);
    EXPECT_TRUE(clone->IsDraggable());
    EXPECT_FALSE(clone->IsEventEnabled(ILayer::DRAG));
    clone->GetEventHandler(ILayer::CLICK)();
    EXPECT_EQ(clicks, 1);
    std::unique_ptr<IDisplayObject> blank(layer.Clone(false));
    EXPECT_EQ(dynamic_cast<CLayer &>(*blank).GetSurface(), nullptr);
    EXPECT_FALSE(layer.GetEventHandler(static_cast<ILayer::EVENT_TYPE>(6)));
    EXPECT_FALSE(layer.IsEventEnabled(static_cast<ILayer::EVENT_TYPE>(-1)));
    layer.SetEventHandler(static_cast<ILayer::EVENT_TYPE>(9), [] {});
}

TEST(CLayer, SurfaceAndColourKeyRaiseDirtyBits)
{
    Stage stage;
    CLayer layer(stage.renderer);
    layer.UpdateMatrix();
    layer.SetSurface(MakeSurface(2, 2, ISurface::BITS_32, 0));
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(layer.GetDirtyFlags(), 4);
    CLayer other(stage.renderer);
    other.SetColorKey(0);
    EXPECT_EQ(other.GetDirtyFlags() & 4, 0);
    other.SetColorKey(5);
    EXPECT_EQ(other.GetDirtyFlags() & 4, 4);
}

TEST(CLayer, BoundsAreTheLocalExtentUnderTheWorldTransform)
{
    Stage stage;
    CLayer layer(stage.renderer);
    layer.SetSurface(MakeSurface(30, 20, ISurface::BITS_32, 0));
    layer.SetLeft(5);
    layer.SetTop(6);
    std::vector<CBoundsPolygon> out;
    CMatrix2D parent;
    parent.Translate(100, 0);
    layer.CollectBounds(out, parent, false);
    ASSERT_EQ(out.size(), 1u);
    const auto &ring = out[0].shape.outer();
    ASSERT_EQ(ring.size(), 5u);
    // The offset (5, 6) enters once, through the layer's transform.
    const float expected[5][2] = {{105, 6}, {134, 6}, {134, 25}, {105, 25}, {105, 6}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(ring[i].x(), expected[i][0]) << i;
        EXPECT_FLOAT_EQ(ring[i].y(), expected[i][1]) << i;
    }
    out.clear();
    layer.CollectBounds(out, parent, true); // the matrix is already final: no own transform
    EXPECT_FLOAT_EQ(out[0].shape.outer()[0].x(), 100.0f);
}

TEST(CLayerDraw, EighthTurnCoversTheDiamondOnly)
{
    // With or without alpha: an opaque picture leaves the rectangle's corners as they were too.
    for (const ISurface::PIXEL_BITS bits : {ISurface::BITS_32, ISurface::BITS_24})
    {
        SCOPED_TRACE(bits == ISurface::BITS_32 ? "alpha" : "opaque");
        Stage stage(32, 32);
        const uint32_t under = Pixel(70, 0, 0, 0);
        stage.target.Fill(under);
        CLayer layer(stage.renderer);
        layer.SetSurface(MakeSurface(8, 8, bits, Pixel(0, 200, 0, 255)));
        layer.SetLeft(16);
        layer.SetTop(16);
        layer.SetAnchorX(4);
        layer.SetAnchorY(4);
        layer.SetRotate(45);
        layer.Draw(CMatrix2D(), 255.0f);
        // The corners lie 4 * sqrt(2) = 5.66 from the pivot (20, 20), at 14.34 and 25.66: the pixels whose centres
        // lie between them are 14..25.
        const CRect &dest = layer.GetDestinationRect();
        EXPECT_EQ(dest.GetX(), 14);
        EXPECT_EQ(dest.GetRight(), 25);
        EXPECT_EQ(dest.GetY(), 14);
        EXPECT_EQ(dest.GetBottom(), 25);
        EXPECT_GT((stage.At(20, 20) >> 8) & 255, 190u); // inside the diamond
        EXPECT_LT(stage.At(20, 20) & 255, 2u);
        EXPECT_EQ(stage.At(14, 14), under); // the rectangle's corners lie outside the image
        EXPECT_EQ(stage.At(25, 25), under);
        EXPECT_EQ(stage.At(25, 14), under);
    }
}

TEST(CLayerDraw, RandomTransformsAndClipsTouchOnlyTheDestinationRectangle)
{
    // Many shapes at once under the sanitizers: any over-read of the image, mask or clip shows there; any
    // write outside the destination rectangle shows here.
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round)
    {
        Stage stage(24, 20);
        stage.target.Fill(0x01020304);
        CLayer layer(stage.renderer);
        const int w = pick(1, 9), h = pick(1, 9);
        const auto bits = pick(0, 1) ? ISurface::BITS_32 : ISurface::BITS_24;
        auto image = MakeSurface(w, h, bits, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                SetPixel(*image, x, y, uint32_t(rng()));
        layer.SetSurface(image);
        if (pick(0, 2) == 0)
        {
            auto mask = MakeSurface(w, h, ISurface::BITS_8, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    SetPixel(*mask, x, y, uint32_t(rng()));
            layer.SetMask(mask);
        }
        if (pick(0, 1))
            layer.SetClip(CRect(pick(-4, 8), pick(-4, 8), pick(-2, 14), pick(-2, 14), true));
        layer.SetLeft(pick(-30, 30));
        layer.SetTop(pick(-30, 30));
        layer.SetAnchorX(pick(-5, 10));
        layer.SetAnchorY(pick(-5, 10));
        layer.SetRotate(pick(-720, 720));
        layer.SetXScale(pick(1, 6 * 65536));
        layer.SetYScale(pick(1, 6 * 65536));
        layer.SetReverseX(pick(0, 1));
        layer.SetReverseY(pick(0, 1));
        layer.SetLayerMode(static_cast<IDisplayObject::LAYER_MODE>(pick(0, 4)));
        layer.SetAlpha(pick(0, 255));
        for (int pass = 0; pass < 2; ++pass)
        {
            stage.target.Fill(0x01020304);
            layer.Draw(CMatrix2D(), 255.0f);
            const CRect &dest = layer.GetDestinationRect();
            auto drawn = layer.GetDrawSurface();
            for (int y = 0; y < 20; ++y)
            {
                for (int x = 0; x < 24; ++x)
                {
                    const bool inside =
                        drawn && x >= dest.GetX() && y >= dest.GetY() && x <= dest.GetRight() && y <= dest.GetBottom();
                    if (!inside)
                    {
                        ASSERT_EQ(stage.At(x, y), 0x01020304u) << "round " << round << " at " << x << "," << y;
                    }
                }
            }
            layer.SetLeft(layer.GetX() + pick(-3, 3)); // moves: reuse or rebuild
        }
    }
}

TEST(CLayerDraw, OpacityIsTheEffectiveAlphaRounded)
{
    // An opaque 200 over 100 with the copy kernels: 100 + (100 * opacity >> 8), or 200 at full opacity.
    struct Case
    {
        int alpha;
        float parentAlpha;
        uint8_t expected;
    };
    const Case cases[] = {
        {255, 127.5f, 150},  // 127.5 rounds up to 128
        {255, 127.49f, 149}, // 127.49 rounds down to 127
        {128, 128.0f, 125},  // 64.25 -> 64: 100 + 25
        {255, 254.5f, 200},  // 255: the plain copy
        {255, 254.49f, 199}, // 254: the opacity kernel
    };
    for (const Case &c : cases)
    {
        Stage stage(2, 2);
        stage.target.Fill(Pixel(100, 100, 100, 0));
        CLayer layer(stage.renderer);
        layer.SetSurface(MakeSurface(2, 2, ISurface::BITS_24, Pixel(200, 200, 200, 0)));
        layer.SetAlpha(c.alpha);
        layer.Draw(CMatrix2D(), c.parentAlpha);
        EXPECT_EQ(stage.At(1, 1) & 255, c.expected) << c.alpha << " under " << c.parentAlpha;
    }
}

TEST(CLayerDraw, ScrollingParentKeepsThePreparedImageTurningParentRebuildsIt)
{
    Stage stage(32, 32);
    CLayer layer(stage.renderer);
    layer.SetSurface(MakeSurface(4, 4, ISurface::BITS_32, Pixel(50, 60, 70, 255)));
    layer.SetXScale(131072); // resampled
    CMatrix2D parent;
    parent.Translate(4, 4);
    layer.Draw(parent, 255.0f);
    auto first = layer.GetDrawSurface();
    ASSERT_TRUE(first);
    const int left = layer.GetDestinationRect().GetX();

    parent.Translate(3, 2); // the parent scrolls: same image, new place
    layer.Draw(parent, 255.0f);
    EXPECT_EQ(layer.GetDrawSurface(), first);
    EXPECT_EQ(layer.GetDestinationRect().GetX(), left + 3);

    parent.Rotate(0.5f); // the parent turns: the image is rebuilt
    layer.Draw(parent, 255.0f);
    EXPECT_NE(layer.GetDrawSurface(), first);
}

TEST(CLayerDraw, UnknownLayerModeIsKeptAndDrawsNothing)
{
    // Modes are stored as given, also values that no kernel knows; such a layer leaves the target as it is.
    for (int mode : {5, 9, 255, -1})
    {
        Stage stage(2, 2);
        stage.target.Fill(Pixel(1, 2, 3, 4));
        CLayer layer(stage.renderer);
        layer.SetSurface(MakeSurface(2, 2, ISurface::BITS_32, Pixel(200, 200, 200, 255)));
        layer.SetLayerMode(static_cast<IDisplayObject::LAYER_MODE>(mode));
        EXPECT_EQ(static_cast<int>(layer.GetLayerMode()), mode);
        layer.Draw(CMatrix2D(), 255.0f);
        EXPECT_EQ(stage.At(1, 1), Pixel(1, 2, 3, 4)) << mode;
    }
}

TEST(CLayerDraw, ClippedCellsAtWholePixelsDrawAsTheirPreparedImageWould)
{
    // A 10 x 8 surface of distinct pixels with varied alpha; the cell is its 4 x 3 area at (3, 2). The reference
    // layer carries a mask of 255 everywhere, which keeps it on the prepared (resampled) path with the same
    // pixels.
    auto image = MakeSurface(10, 8, ISurface::BITS_32, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            SetPixel(*image, x, y, Pixel(uint8_t(x * 20), uint8_t(y * 30), uint8_t(x + y), uint8_t(100 + x * 15)));
    auto opaqueMask = MakeSurface(10, 8, ISurface::BITS_8, 0xFFFFFFFFu);
    const CRect cell(3, 2, 4, 3, true);
    struct Case
    {
        float x, y, alpha;
        int mode;
    };
    const Case cases[] = {{0, 0, 255, 0},   {5, 4, 255, 0},   {-2, -1, 255, 0}, {-10, 3, 255, 0},
                          {14, 10, 255, 0}, {13, 11, 128, 0}, {6, 5, 255, 1},   {2, 2, 200, 4}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Stage direct, prepared;
        direct.target.Fill(Pixel(40, 40, 40, 40));
        prepared.target.Fill(Pixel(40, 40, 40, 40));
        CLayer a(direct.renderer), b(prepared.renderer);
        for (CLayer *layer : {&a, &b})
        {
            layer->SetSurface(image);
            layer->SetClip(cell);
            layer->SetLayerMode(IDisplayObject::LAYER_MODE(c.mode));
        }
        b.SetMask(opaqueMask);
        ASSERT_EQ(b.GetMask(), opaqueMask);
        CMatrix2D place;
        place.Translate(c.x, c.y);
        a.Draw(place, c.alpha);
        b.Draw(place, c.alpha);
        EXPECT_EQ(a.GetDrawSurface(), nullptr) << "drawn straight from the surface";
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(direct.At(x, y), prepared.At(x, y)) << x << "," << y;
    }
}

TEST(CLayerDraw, ACellDrawnStraightIsPreparedOnceItIsTransformed)
{
    Stage stage;
    CLayer layer(stage.renderer);
    layer.SetSurface(MakeSurface(8, 8, ISurface::BITS_32, Pixel(0, 0, 200, 255)));
    layer.SetClip(CRect(2, 2, 2, 2, true));
    layer.SetLeft(1);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(stage.At(1, 0), Pixel(0, 0, 199, 0));
    layer.SetXScale(0x20000);
    layer.Draw(CMatrix2D(), 255.0f);
    EXPECT_NE(layer.GetDrawSurface(), nullptr);
    EXPECT_EQ(stage.At(4, 1), Pixel(0, 0, 199, 0));
    // Half a pixel off the grid: the prepared image again, over the pixels whose centres the cell covers
    // (1.5 to 3.5: the pixels 1 and 2, a centre on the left edge counting as inside, as a rasteriser counts it).
    stage.target.Fill(0);
    layer.SetXScale(0x10000);
    CMatrix2D half;
    half.Translate(0.5f, 0.0f);
    layer.Draw(half, 255.0f);
    EXPECT_NE(layer.GetDrawSurface(), nullptr);
    EXPECT_EQ(stage.At(0, 0), 0u);
    EXPECT_EQ(stage.At(1, 0), Pixel(0, 0, 199, 0));
    EXPECT_EQ(stage.At(2, 0), Pixel(0, 0, 199, 0));
    EXPECT_EQ(stage.At(3, 0), 0u);
}
