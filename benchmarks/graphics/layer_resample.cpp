// Speed of the software layer's prepared image: a 1024 x 576 picture with alpha built anew and drawn onto a
// 1280 x 720 target in every iteration, as a tween that changes the layer's shape does in every frame: enlarged
// by 150 %, turned by 30 degrees, mirrored, turned by a quarter, and cut at the target's left edge.
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "win32/graphics/CNullRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace tavmere;

namespace
{

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kImageWidth = 1024;
constexpr int kImageHeight = 576;

enum SHAPE
{
    ENLARGED,
    TURNED_30,
    MIRRORED,
    QUARTER_TURN,
    CUT_AT_EDGE,
};

void PrepareAndDraw(benchmark::State &state)
{
    auto renderer = std::make_shared<CNullRenderer>();
    CSurface screen;
    screen.Init(kScreenWidth, kScreenHeight, ISurface::BITS_32, 0);
    screen.Fill(0xFF204060);
    renderer->SetRenderTarget(&screen);
    auto image = std::make_shared<CSurface>();
    image->Init(kImageWidth, kImageHeight, ISurface::BITS_32, 0);
    for (int y = 0; y < kImageHeight; ++y)
    {
        uint8_t *row = image->GetLine(y);
        for (int x = 0; x < kImageWidth; ++x)
        {
            row[x * 4 + 0] = uint8_t(x);
            row[x * 4 + 1] = uint8_t(y);
            row[x * 4 + 2] = uint8_t(x ^ y);
            row[x * 4 + 3] = uint8_t(128 + (x + y) % 128);
        }
    }
    CLayer layer(renderer);
    layer.SetSurface(image);
    layer.SetLeft(100);
    layer.SetTop(60);
    layer.SetAnchorX(kImageWidth / 2);
    layer.SetAnchorY(kImageHeight / 2);
    switch (SHAPE(state.range(0)))
    {
    case ENLARGED:
        layer.SetXScale(98304);
        layer.SetYScale(98304);
        break;
    case TURNED_30:
        layer.SetRotate(30);
        break;
    case MIRRORED:
        layer.SetReverseX(true);
        break;
    case QUARTER_TURN:
        layer.SetRotate(90);
        break;
    case CUT_AT_EDGE:
        layer.SetLeft(-30);
        layer.SetTop(-7);
        layer.SetAnchorX(0);
        layer.SetAnchorY(0);
        break;
    }
    for (auto _ : state)
    {
        // A new surface of the same picture: the prepared image is built again.
        layer.SetSurface(image);
        layer.Draw(CMatrix2D(), 255.0f);
        benchmark::DoNotOptimize(screen.GetLine(0));
    }
}

} // namespace

BENCHMARK(PrepareAndDraw)->ArgNames({"shape"})->DenseRange(ENLARGED, CUT_AT_EDGE)->Unit(benchmark::kMillisecond);
