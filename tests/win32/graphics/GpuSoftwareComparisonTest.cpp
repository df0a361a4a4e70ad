// The same scenes drawn through the GPU renderer and the software renderer, captured and compared pixel by
// pixel: every layer mode, 24- and 32-bit images, with and without a mask, at alpha 0, 128 and 255, plain,
// rotated, mirrored, turned and mirrored, and scaled.
//
// Tolerance, per channel of every pixel compared:
// - untransformed layers: 3 levels. The software kernels divide by 256 and floor, the GPU divides by 255 and
//   rounds; with both opacity and alpha below 255 that is up to 2 levels apart.
// - transformed layers: 10 levels. Both renderers resample, differently: the software path weighs the four
//   neighbours with 8-bit weights floored term by term (a few levels off in colour and in alpha alike) and samples
//   half a pixel from the pixel's centre; on the smooth test images (alpha ramps of 10 levels a pixel) that is
//   worth up to 9 levels in add mode, where colour and alpha errors multiply, and 6 elsewhere. Pixels whose
//   centre lies within 3 pixels of a sharp edge of the picture (the layer's outline, the key block) are not
//   compared: there the half-pixel offset shows in full. Where the software path's own quirks make a picture
//   differ outright (see Compare), those pixels are left out and the reason is given there.
#include "graphics/CLayer.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kImageWidth = 96;
constexpr int kImageHeight = 72;
constexpr int kKey = 0xFF00FF; // magenta
constexpr int kPlainTolerance = 3;
constexpr int kTransformedTolerance = 10;
constexpr float kEdgeBand = 3.0f;

enum TRANSFORM
{
    PLAIN,
    ROTATED,
    MIRRORED,
    TURNED_MIRRORED,
    SCALED,
};

const char *const kTransformNames[] = {"plain", "rotated 30", "mirrored", "turned 90 and mirrored", "scaled"};
const char *const kModeNames[] = {"normal", "add", "multiply", "colour key", "screen"};

struct CCase
{
    IDisplayObject::LAYER_MODE mode;
    ISurface::PIXEL_BITS bits;
    bool mask;
    int alpha;
    TRANSFORM transform;

    std::string Name() const
    {
        char text[160];
        std::snprintf(text, sizeof text, "%s, %d-bit, %s, alpha %d, %s", kModeNames[mode],
                      bits == ISurface::BITS_32 ? 32 : 24, mask ? "masked" : "no mask", alpha,
                      kTransformNames[transform]);
        return text;
    }
};

void Write(ISurface &surface, uint32_t (*pixel)(int x, int y))
{
    surface.Lock();
    for (int y = 0; y < surface.GetHeight(); ++y)
    {
        uint8_t *row = surface.GetLine(y);
        for (int x = 0; x < surface.GetWidth(); ++x)
        {
            const uint32_t value = pixel(x, y);
            if (surface.GetBytesPerPixel() == 1)
            {
                row[x] = uint8_t(value);
            }
            else
            {
                row[x * 4 + 0] = uint8_t(value);
                row[x * 4 + 1] = uint8_t(value >> 8);
                row[x * 4 + 2] = uint8_t(value >> 16);
                row[x * 4 + 3] = uint8_t(value >> 24);
            }
        }
    }
    surface.Unlock();
}

// Smooth pictures, so that sampling half a pixel apart changes little.
uint32_t Background(int x, int y)
{
    return 0xFF000000u | 128u << 16 | uint32_t(48 + y) << 8 | uint32_t(64 + x / 2);
}

constexpr int kKeyLeft = 32, kKeyTop = 24, kKeyRight = 56, kKeyBottom = 48;

bool InKeyBlock(int x, int y)
{
    return x >= kKeyLeft && x < kKeyRight && y >= kKeyTop && y < kKeyBottom;
}

// Transparent on the outer ring, ramping to opaque over 26 pixels.
uint32_t ImagePixel(int x, int y)
{
    const int inside = std::min({x, y, kImageWidth - 1 - x, kImageHeight - 1 - y});
    const uint32_t alpha = uint32_t(std::min(255, inside * 10));
    if (InKeyBlock(x, y))
        return alpha << 24 | uint32_t(kKey);
    return alpha << 24 | uint32_t(60 + x + y) << 16 | uint32_t(40 + 2 * y) << 8 | uint32_t(200 - 2 * x);
}

uint32_t OpaqueImagePixel(int x, int y)
{
    return 0xFF000000u | (ImagePixel(x, y) & 0xFFFFFFu);
}

uint32_t MaskPixel(int, int y)
{
    return uint32_t(40 + 3 * y);
}

struct CScene
{
    std::shared_ptr<ILayer> background;
    std::shared_ptr<ILayer> layer;
};

CScene Build(const CCase &c, ILayerFactory &layers, ISurfaceFactory &surfaces)
{
    CScene scene;
    auto background = surfaces.Create();
    background->Init(kWidth, kHeight, ISurface::BITS_24, 0);
    Write(*background, Background);
    scene.background = layers.Create();
    scene.background->SetSurface(background);

    auto image = surfaces.Create();
    image->Init(kImageWidth, kImageHeight, c.bits, 0);
    Write(*image, c.bits == ISurface::BITS_32 ? ImagePixel : OpaqueImagePixel);
    auto layer = layers.Create();
    layer->SetSurface(image);
    if (c.mask)
    {
        auto mask = surfaces.Create();
        mask->Init(kImageWidth, kImageHeight, ISurface::BITS_8, 0);
        Write(*mask, MaskPixel);
        layer->SetMask(mask);
    }
    layer->SetLayerMode(c.mode);
    layer->SetColorKey(kKey);
    layer->SetAlpha(c.alpha);
    layer->SetLeft(40);
    layer->SetTop(36);
    layer->SetAnchorX(kImageWidth / 2);
    layer->SetAnchorY(kImageHeight / 2);
    switch (c.transform)
    {
    case ROTATED:
        layer->SetRotate(30);
        break;
    case MIRRORED:
        layer->SetReverseX(true);
        break;
    case TURNED_MIRRORED:
        layer->SetRotate(90);
        layer->SetReverseY(true);
        break;
    case SCALED:
        layer->SetXScale(98304); // 150 %
        layer->SetYScale(81920); // 125 %
        break;
    default:
        break;
    }
    scene.layer = layer;
    return scene;
}

std::shared_ptr<CSurface> Draw(IGraphicsRenderer &renderer, const CScene &scene)
{
    renderer.RenderStart();
    renderer.Clear();
    scene.background->Draw(CMatrix2D(), 255.0f);
    scene.layer->Draw(CMatrix2D(), 255.0f);
    renderer.RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer.Capture(shot);
    return shot;
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float length = dx * dx + dy * dy;
    float t = length > 0 ? ((px - ax) * dx + (py - ay) * dy) / length : 0.0f;
    t = std::max(0.0f, std::min(1.0f, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A rectangle of the image mapped by the layer's world matrix.
struct CQuad
{
    float corners[4][2];

    CQuad(const CMatrix2D &m, float left, float top, float right, float bottom)
    {
        const float local[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        for (int i = 0; i < 4; ++i)
            m.TransformPoint(local[i][0], local[i][1], corners[i][0], corners[i][1]);
    }

    // The pixel's centre lies within the band around the outline.
    bool Near(int x, int y) const
    {
        for (int i = 0; i < 4; ++i)
        {
            const int j = (i + 1) % 4;
            if (SegmentDistance(float(x) + 0.5f, float(y) + 0.5f, corners[i][0], corners[i][1], corners[j][0],
                                corners[j][1]) < kEdgeBand)
                return true;
        }
        return false;
    }

    bool Inside(int x, int y) const
    {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        int sign = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int j = (i + 1) % 4;
            const float cross = (corners[j][0] - corners[i][0]) * (py - corners[i][1]) -
                                (corners[j][1] - corners[i][1]) * (px - corners[i][0]);
            const int s = cross > 0 ? 1 : -1;
            if (sign != 0 && s != sign)
                return false;
            sign = s;
        }
        return true;
    }
};

class GpuSoftwareComparison : public test::CGpuAndSoftwareTest
{
protected:
    void SetUp() override { StartBoth(kWidth, kHeight); }

    // The largest channel difference outside the edge bands; the worst pixel is described in where.
    int Compare(const CCase &c, std::string &where)
    {
        const CScene gpuScene = Build(c, *layers, *surfaces);
        const CScene softwareScene = Build(c, *softwareLayers, softwareSurfaces);
        auto gpuShot = Draw(*renderer, gpuScene);
        auto softwareShot = Draw(*gdi, softwareScene);
        if (gpuShot->GetWidth() != kWidth || softwareShot->GetWidth() != kWidth)
        {
            where = "no capture";
            return 256;
        }
        auto *layer = dynamic_cast<CDisplayObject *>(gpuScene.layer.get());
        const CMatrix2D &world = layer->GetWorldMatrix();
        const CQuad outline(world, 0, 0, kImageWidth, kImageHeight);
        const CQuad keyBlock(world, kKeyLeft, kKeyTop, kKeyRight, kKeyBottom);
        const bool transformed = c.transform != PLAIN;
        // Kernels that ignore the source's alpha copy the software path's empty resampled corners (bytes 0)
        // around a rotated picture: black triangles the GPU does not draw.
        const bool opaqueKernel = c.mode == IDisplayObject::COLORKEY || (c.bits == ISurface::BITS_24 && !c.mask);
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                if (transformed && (outline.Near(x, y) || keyBlock.Near(x, y)))
                    continue;
                if (c.transform == ROTATED && opaqueKernel && !outline.Inside(x, y))
                    continue;
                // The software path resamples before it keys, and its resampling changes a uniform key colour
                // by a level or two, so that a turned or scaled key block is drawn instead of keyed.
                if (transformed && c.mode == IDisplayObject::COLORKEY && keyBlock.Inside(x, y))
                    continue;
                test::NoteWorstChannel(test::Rgb(*gpuShot, x, y), test::Rgb(*softwareShot, x, y), x, y, worst, where);
            }
        }
        return worst;
    }

    void CompareMode(IDisplayObject::LAYER_MODE mode)
    {
        for (ISurface::PIXEL_BITS bits : {ISurface::BITS_32, ISurface::BITS_24})
            for (bool mask : {false, true})
                for (int alpha : {0, 128, 255})
                    for (TRANSFORM transform : {PLAIN, ROTATED, MIRRORED, TURNED_MIRRORED, SCALED})
                    {
                        const CCase c{mode, bits, mask, alpha, transform};
                        std::string where;
                        const int difference = Compare(c, where);
                        const int tolerance = transform == PLAIN ? kPlainTolerance : kTransformedTolerance;
                        EXPECT_LE(difference, tolerance) << c.Name() << ": " << where;
                    }
    }
};

} // namespace

TEST_F(GpuSoftwareComparison, NormalLayers)
{
    if (!IsSkipped())
        CompareMode(IDisplayObject::NORMAL);
}

TEST_F(GpuSoftwareComparison, AddLayers)
{
    if (!IsSkipped())
        CompareMode(IDisplayObject::ADD);
}

TEST_F(GpuSoftwareComparison, MultiplyLayers)
{
    if (!IsSkipped())
        CompareMode(IDisplayObject::MULTIPLY);
}

TEST_F(GpuSoftwareComparison, ColorKeyLayers)
{
    if (!IsSkipped())
        CompareMode(IDisplayObject::COLORKEY);
}

TEST_F(GpuSoftwareComparison, ScreenLayers)
{
    if (!IsSkipped())
        CompareMode(IDisplayObject::SCREEN);
}
