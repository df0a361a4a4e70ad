// First light: a small layer tree (opaque background, rotated and scaled alpha sprite, multiply layer,
// clipped layer inside a moved group) composed through the software renderer in a headless window.
// Chosen pixels are checked against values worked out by hand from the blend and resampling rules;
// the whole frame is compared with a stored PNG.
//
// To regenerate tests/graphics/data/first_light.png after an intended change of the drawing, run
//   TAVMERE_WRITE_GOLDEN=1 SDL_VIDEODRIVER=dummy build/tests/tests_graphics --gtest_filter='FirstLight.*'
// and review the new image before committing it.
#include "files/CFile.h"
#include "graphics/CDisplayObject.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "graphics/support/FirstLightScene.h"
#include "graphics/support/TestWindow.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace tavmere;

namespace
{

struct Bgr
{
    int b, g, r;
};

Bgr At(ISurface &s, int x, int y)
{
    const uint8_t *p = s.GetLine(y) + x * 4;
    return {p[0], p[1], p[2]};
}

std::string Text(const Bgr &c)
{
    return std::to_string(c.b) + "," + std::to_string(c.g) + "," + std::to_string(c.r);
}

class FirstLight : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(window.Handle(), nullptr) << "no headless window";
        auto gdi = std::make_shared<CGdiRenderer>();
        chain.AddRenderer(gdi, std::make_shared<CLayerFactory>(gdi), std::make_shared<CSurfaceFactory>());
        ASSERT_FALSE(chain.Init(window.Handle()));
        ASSERT_EQ(chain.GetWidth(), 64);
        scene = std::make_unique<test::CFirstLightScene>(*chain.GetLayerFactory(), *chain.GetSurfaceFactory());
    }

    std::shared_ptr<CSurface> Frame()
    {
        chain.RenderStart();
        chain.Clear();
        scene->root.Update(CMatrix2D(), 255.0f);
        scene->root.Draw(CMatrix2D(), 255.0f);
        chain.RenderEnd();
        auto shot = std::make_shared<CSurface>();
        chain.Capture(shot);
        return shot;
    }

    test::CTestWindow window{64, 48};
    CGraphicsRenderer chain;
    std::unique_ptr<test::CFirstLightScene> scene;
};

} // namespace

TEST_F(FirstLight, ChosenPixelsMatchHandWorkedValues)
{
    auto shot = Frame();
    ASSERT_EQ(shot->GetWidth(), 64);
    ASSERT_EQ(shot->GetPixelBits(), ISurface::BITS_24);
    struct Case
    {
        const char *what;
        int x, y;
        Bgr expected;
    };
    const Case cases[] = {
        // Background copied as it is.
        {"background", 2, 3, {8, 15, 100}},
        {"background left of the sprite", 15, 7, {60, 35, 100}},
        // Sprite: its prepared image spans 16..31 x 6..21, the pixels whose centres lie on the picture; draw pixel
        // (x, y) samples the picture at its centre mapped back, ((y + 0.5 - 6) / 2, (31.5 - x) / 2). At (20, 9):
        // (1.75, 5.75), red all round: (0, 0, 255, a 255). BlitAlpha on (80, 45, 100):
        // 80 + (-80 * 255 >> 8) = 0, 45 + (-45 * 255 >> 8) = 0, 100 + (155 * 255 >> 8) = 254.
        {"sprite, red half", 20, 9, {0, 0, 254}},
        // (16, 7): the first column, (0.75, 7.75): the picture's edge pixels repeated, red.
        {"sprite, at its edge", 16, 7, {0, 0, 254}},
        // (22, 17): (5.75, 4.75), all cyan at alpha 128: (255, 255, 0, a 128). On (88, 85, 100):
        // 88 + (167 * 128 >> 8) = 171, 85 + (170 * 128 >> 8) = 170, 100 + (-100 * 128 >> 8) = 50.
        {"sprite, cyan half", 22, 17, {171, 170, 50}},
        // (20, 13): (3.75, 5.75), a quarter of the way from red x 3 to cyan x 4: weights 49152 and 16384 of 65536,
        // rounded: B = G = 255 / 4 = 64, R = 255 * 3 / 4 = 191, A = (255 * 3 + 128) / 4 = 223. On (80, 65, 100):
        // 80 + (-16 * 223 >> 8) = 66, 65 + (-1 * 223 >> 8) = 64, 100 + (91 * 223 >> 8) = 179.
        {"sprite, blended seam", 20, 13, {66, 64, 179}},
        {"right of the sprite", 32, 20, {128, 100, 100}},
        // Multiply alone on (160, 30, 100): 160 * 128 >> 8 = 80, 30 * 64 >> 8 = 7, 100 * 255 >> 8 = 99.
        {"multiply", 40, 6, {80, 7, 99}},
        // Over the sprite at (30, 8): sprite gives (0, 0, 254), then 254 * 255 >> 8 = 253.
        {"multiply over sprite", 30, 8, {0, 0, 253}},
        // Clipped layer at (10, 32) shows image (6, 6) = (96, 96, 0, a 255) at opacity 128 on (40, 160, 100):
        // 40 + (((56 * 128 >> 8) * 255) >> 8) = 67, 160 + (((-64 * 128 >> 8) * 255) >> 8) = 128,
        // 100 + (((-100 * 128 >> 8) * 255) >> 8) = 50.
        {"clipped", 10, 32, {67, 128, 50}},
        // (13, 34) shows image (9, 8) = (144, 128, 0) on (52, 170, 100): 97, 149, 50.
        {"clipped, last pixel", 13, 34, {97, 149, 50}},
        {"below the clip", 13, 35, {52, 175, 100}},
        {"right of the clip", 14, 30, {56, 150, 100}},
        {"left of the clip", 7, 30, {28, 150, 100}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(At(*shot, c.x, c.y)), Text(c.expected)) << c.what << " at " << c.x << "," << c.y;
}

TEST_F(FirstLight, WholeFrameMatchesStoredImage)
{
    auto shot = Frame();
    const std::string path = std::string(TAVMERE_TEST_SOURCE_DIR) + "/graphics/data/first_light.png";
    if (std::getenv("TAVMERE_WRITE_GOLDEN"))
    {
        CPng png;
        CPng::COutputBuffer buffer;
        ASSERT_FALSE(png.Encode(shot, buffer, 9));
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(buffer.data.get(), 1, buffer.size, out);
        std::fclose(out);
    }
    auto file = std::make_shared<CFile>();
    ASSERT_FALSE(file->Open(path)) << path;
    auto stored = std::make_shared<CSurface>();
    CPng png;
    ASSERT_FALSE(png.Load(stored, file));
    ASSERT_EQ(stored->GetWidth(), shot->GetWidth());
    ASSERT_EQ(stored->GetHeight(), shot->GetHeight());
    int differing = 0;
    for (int y = 0; y < shot->GetHeight(); ++y)
        for (int x = 0; x < shot->GetWidth(); ++x)
        {
            const Bgr a = At(*shot, x, y);
            const Bgr b = At(*stored, x, y);
            if (a.b != b.b || a.g != b.g || a.r != b.r)
            {
                if (++differing <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << Text(a) << " stored " << Text(b);
            }
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(FirstLight, SecondFrameWithoutChangesIsIdentical)
{
    auto first = Frame();
    auto second = Frame(); // prepared images reused, nothing rebuilt differently
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(Text(At(*first, x, y)), Text(At(*second, x, y))) << x << "," << y;
}
