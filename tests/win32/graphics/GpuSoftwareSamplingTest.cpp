// Pictures that are not drawn 1:1, through the GPU renderer and the software renderer, captured and compared pixel
// by pixel over the whole frame: a picture of 2-pixel black and white squares mirrored, turned by quarter turns
// and moved off the screen's edges must come out the same in both, level for level; enlarged, a picture of random
// colours (the hardest case for two resamplers) within 2 levels everywhere; turned by other angles within 3 (the
// GPU interpolates its texture coordinates across the quad in single precision, a hair off the exact centre, which
// noise of full contrast turns into a level more), except the pixels whose centres lie within a pixel of the
// outline, where a rasteriser's rounding decides what is covered.
#include "graphics/CLayer.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace tavmere;

namespace
{

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kSide = 64;

struct CShape
{
    const char *name;
    int left, top, anchorX, anchorY, xscale, yscale, rotate;
    bool reverseX, reverseY;
    bool checker;
    // The largest difference allowed anywhere it is measured.
    int tolerance;
};

void Paint(ISurface &surface, bool checker)
{
    std::mt19937 rng(11);
    surface.Lock();
    for (int y = 0; y < kSide; ++y)
    {
        uint8_t *row = surface.GetLine(y);
        for (int x = 0; x < kSide; ++x)
        {
            const uint8_t level = ((x / 2 + y / 2) % 2) != 0 ? 255 : 0;
            for (int k = 0; k < 3; ++k)
                row[x * 4 + k] = checker ? level : uint8_t(rng());
            row[x * 4 + 3] = 255;
        }
    }
    surface.Unlock();
}

std::shared_ptr<ILayer> Build(const CShape &shape, ILayerFactory &layers, ISurfaceFactory &surfaces)
{
    auto picture = surfaces.Create();
    picture->Init(kSide, kSide, ISurface::BITS_24, 0);
    Paint(*picture, shape.checker);
    auto layer = layers.Create();
    layer->SetSurface(picture);
    layer->SetLeft(shape.left);
    layer->SetTop(shape.top);
    layer->SetAnchorX(shape.anchorX);
    layer->SetAnchorY(shape.anchorY);
    layer->SetXScale(shape.xscale);
    layer->SetYScale(shape.yscale);
    layer->SetRotate(shape.rotate);
    layer->SetReverseX(shape.reverseX);
    layer->SetReverseY(shape.reverseY);
    return layer;
}

std::shared_ptr<CSurface> Draw(IGraphicsRenderer &renderer, ILayer &layer)
{
    renderer.RenderStart();
    renderer.Clear();
    layer.Draw(CMatrix2D(), 255.0f);
    renderer.RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer.Capture(shot);
    return shot;
}

class GpuSoftwareSampling : public test::CGpuAndSoftwareTest
{
protected:
    void SetUp() override { StartBoth(kWidth, kHeight); }

    void Check(const CShape &shape)
    {
        SCOPED_TRACE(shape.name);
        const std::shared_ptr<ILayer> gpuLayer = Build(shape, *layers, *surfaces);
        const std::shared_ptr<ILayer> softwareLayer = Build(shape, *softwareLayers, softwareSurfaces);
        auto gpuShot = Draw(*renderer, *gpuLayer);
        auto softwareShot = Draw(*gdi, *softwareLayer);
        ASSERT_EQ(gpuShot->GetWidth(), kWidth);
        ASSERT_EQ(softwareShot->GetWidth(), kWidth);
        if (std::getenv("TAVMERE_WRITE_FRAMES"))
        {
            // Raw frames for a look: 320 x 200, four bytes a pixel (B, G, R, X).
            for (auto &[shot, kind] : {std::pair{gpuShot, "gpu"}, std::pair{softwareShot, "software"}})
            {
                const std::string path = std::string(shape.name) + "-" + kind + ".bgrx";
                if (FILE *out = std::fopen(path.c_str(), "wb"))
                {
                    for (int y = 0; y < kHeight; ++y)
                        std::fwrite(shot->GetLine(y), 4, kWidth, out);
                    std::fclose(out);
                }
            }
        }
        const CMatrix2D inverse(dynamic_cast<CDisplayObject &>(*gpuLayer).GetWorldMatrix(), true);
        const bool turned = shape.rotate % 90 != 0;
        int worst = 0, compared = 0;
        std::string where;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                if (turned)
                {
                    float u, v;
                    inverse.TransformPoint(float(x) + 0.5f, float(y) + 0.5f, u, v);
                    const bool nearOutline = u > -1 && v > -1 && u < kSide + 1 && v < kSide + 1 &&
                                             (u < 1 || v < 1 || u > kSide - 1 || v > kSide - 1);
                    if (nearOutline)
                        continue;
                }
                ++compared;
                test::NoteWorstChannel(test::Rgb(*gpuShot, x, y), test::Rgb(*softwareShot, x, y), x, y, worst, where);
            }
        EXPECT_GT(compared, kWidth * kHeight / 2);
        EXPECT_LE(worst, shape.tolerance) << where;
    }
};

constexpr int kOne = 65536;

} // namespace

TEST_F(GpuSoftwareSampling, MirroredTurnedAndCutPicturesAreTheSamePixels)
{
    if (IsSkipped())
        return;
    const CShape shapes[] = {
        {"mirrored", 40, 30, 32, 32, kOne, kOne, 0, true, false, true, 0},
        {"upside down", 40, 30, 32, 32, kOne, kOne, 0, false, true, true, 0},
        {"turned 180", 40, 30, 32, 32, kOne, kOne, 180, false, false, true, 0},
        {"turned 90", 40, 30, 32, 32, kOne, kOne, 90, false, false, true, 0},
        {"turned 270 and mirrored", 40, 30, 32, 32, kOne, kOne, 270, true, false, true, 0},
        {"mirrored past the left top corner", -30, -7, 32, 32, kOne, kOne, 0, true, false, true, 0},
        {"turned 90 past the right edge", 290, 100, 32, 32, kOne, kOne, 90, false, false, true, 0},
        {"past the left top corner", -30, -7, 0, 0, kOne, kOne, 0, false, false, false, 0},
    };
    for (const CShape &shape : shapes)
        Check(shape);
}

TEST_F(GpuSoftwareSampling, EnlargedAndTurnedPicturesAreResampledAlike)
{
    if (IsSkipped())
        return;
    const CShape shapes[] = {
        {"checker enlarged 200 %", 190, 20, 0, 0, 2 * kOne, 2 * kOne, 0, false, false, true, 2},
        {"enlarged 200 %", 190, 20, 0, 0, 2 * kOne, 2 * kOne, 0, false, false, false, 2},
        {"enlarged 150 % past the left edge", -20, 10, 0, 0, kOne * 3 / 2, kOne * 3 / 2, 0, false, false, false, 2},
        {"enlarged and mirrored", 100, 40, 32, 32, kOne * 3 / 2, kOne * 5 / 4, 0, true, false, false, 2},
        {"turned 30", 120, 60, 32, 32, kOne, kOne, 30, false, false, false, 3},
        {"turned 45 and enlarged", 120, 60, 32, 32, kOne * 3 / 2, kOne * 3 / 2, 45, false, false, false, 3},
    };
    for (const CShape &shape : shapes)
        Check(shape);
}
