// The first-light scene of the graphics tests drawn through the GPU renderer and the software renderer.
//
// Tolerance, as in GpuSoftwareComparisonTest: every channel within 3 levels where nothing is resampled (the
// renderers round their blends differently by a level or two) and within 10 inside the turned and doubled sprite
// (the software path's resampling loses a few levels on its own), except in the two-pixel bands along the
// sprite's outline and along the seam between its red and cyan halves: there the software path samples half a
// screen pixel away from the GPU and the sprite's hard edges show it in full.
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "graphics/support/FirstLightScene.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavmere;

namespace
{

std::shared_ptr<CSurface> SceneFrame(IGraphicsRenderer &renderer, test::CFirstLightScene &scene)
{
    renderer.RenderStart();
    renderer.Clear();
    scene.root.Update(CMatrix2D(), 255.0f);
    scene.root.Draw(CMatrix2D(), 255.0f);
    renderer.RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer.Capture(shot);
    return shot;
}

// The doubled sprite covers screen columns 16..31 and rows 6..21; its red and cyan halves meet on row 14.
bool InSprite(int x, int y)
{
    return x >= 16 && x <= 31 && y >= 6 && y <= 21;
}

bool OnSpriteEdge(int x, int y)
{
    const bool nearOutline = (x >= 14 && x <= 33 && y >= 4 && y <= 23) && !(x >= 18 && x <= 29 && y >= 8 && y <= 19);
    const bool nearSeam = x >= 14 && x <= 33 && y >= 12 && y <= 15;
    return nearOutline || nearSeam;
}

class GpuFirstLight : public test::CGpuTest
{};

} // namespace

TEST_F(GpuFirstLight, MatchesTheSoftwareFrame)
{
    Start(test::CFirstLightScene::WIDTH, test::CFirstLightScene::HEIGHT);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto gdiWindow = test::MakeWindow(test::CFirstLightScene::WIDTH, test::CFirstLightScene::HEIGHT, false);
    auto gdi = std::make_shared<CGdiRenderer>();
    ASSERT_FALSE(gdi->Init(gdiWindow->Handle()));
    CLayerFactory softwareLayers(gdi);
    CSurfaceFactory softwareSurfaces;
    test::CFirstLightScene softwareScene(softwareLayers, softwareSurfaces);
    test::CFirstLightScene gpuScene(*layers, *surfaces);

    auto expected = SceneFrame(*gdi, softwareScene);
    auto shot = SceneFrame(*renderer, gpuScene);
    ASSERT_EQ(shot->GetWidth(), test::CFirstLightScene::WIDTH);
    ASSERT_EQ(shot->GetHeight(), test::CFirstLightScene::HEIGHT);
    int compared = 0;
    for (int y = 0; y < shot->GetHeight(); ++y)
    {
        for (int x = 0; x < shot->GetWidth(); ++x)
        {
            if (OnSpriteEdge(x, y))
                continue;
            ++compared;
            const uint32_t a = test::Rgb(*shot, x, y);
            const uint32_t b = test::Rgb(*expected, x, y);
            for (int shift = 0; shift < 24; shift += 8)
            {
                const int difference = std::abs(int((a >> shift) & 255) - int((b >> shift) & 255));
                ASSERT_LE(difference, InSprite(x, y) ? 10 : 3)
                    << "at " << x << "," << y << std::hex << ": GPU " << a << " software " << b;
            }
        }
    }
    EXPECT_GT(compared, 64 * 48 * 3 / 4);
    // Inside the sprite, away from its edges: the red half over the background, the cyan half at alpha 128.
    EXPECT_EQ(test::Rgb(*shot, 24, 10), 0xFF0000u);
    EXPECT_EQ(test::Rgb(*expected, 24, 10) >> 16, 0xFEu);
}
