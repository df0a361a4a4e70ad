// Speed of the software renderer's hot kernels on a full-HD frame, each beside a memcpy of the same bytes.
// The argument selects the row code: 0 scalar, 1 SSE2, 2 AVX2. Random pixels are the worst case; sprite-like
// pixels (BlitAlphaSprite) are what games draw: 256 x 256 character sprites, transparent around an opaque figure
// with a soft edge a few pixels wide.
#include "foundation/CRect.h"
#include "graphics/BlendKernels.h"
#include "graphics/CSurface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace tavmere;

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame
{
    CSurface src, dst;
    Frame()
    {
        src.Init(kWidth, kHeight, ISurface::BITS_32, 0);
        dst.Init(kWidth, kHeight, ISurface::BITS_32, 0);
        std::mt19937 rng(1);
        for (int y = 0; y < kHeight; ++y)
        {
            uint8_t *s = src.GetLine(y);
            uint8_t *d = dst.GetLine(y);
            for (int i = 0; i < kWidth * 4; ++i)
            {
                s[i] = uint8_t(rng());
                d[i] = uint8_t(rng());
            }
        }
    }
};

Frame &TheFrame()
{
    static Frame frame;
    return frame;
}

// The source tiled with 256 x 256 sprites: an opaque ellipse (about 60 % of the tile) of random colours whose
// edge ramps from alpha 255 to 0 over four pixels, fully transparent around it.
struct SpriteFrame
{
    CSurface src, dst;
    SpriteFrame()
    {
        src.Init(kWidth, kHeight, ISurface::BITS_32, 0);
        dst.Init(kWidth, kHeight, ISurface::BITS_32, 0);
        std::mt19937 rng(2);
        for (int y = 0; y < kHeight; ++y)
        {
            uint8_t *s = src.GetLine(y);
            uint8_t *d = dst.GetLine(y);
            for (int x = 0; x < kWidth; ++x)
            {
                const double u = ((x % 256) - 127.5) / 110.0;
                const double v = ((y % 256) - 127.5) / 125.0;
                const double inside = (1.0 - std::sqrt(u * u + v * v)) * 110.0 / 4.0; // pixels inside the edge / 4
                const int alpha = inside >= 1.0 ? 255 : inside <= 0.0 ? 0 : int(inside * 255.0);
                const uint32_t colour = rng();
                s[x * 4 + 0] = uint8_t(colour);
                s[x * 4 + 1] = uint8_t(colour >> 8);
                s[x * 4 + 2] = uint8_t(colour >> 16);
                s[x * 4 + 3] = uint8_t(alpha);
                for (int c = 0; c < 4; ++c)
                    d[x * 4 + c] = uint8_t(rng());
            }
        }
    }
};

SpriteFrame &TheSpriteFrame()
{
    static SpriteFrame frame;
    return frame;
}

CBlitRect WholeFrame()
{
    CRect area(0, 0, kWidth, kHeight, true);
    return CBlitRect(area, area, nullptr, nullptr);
}

bool ChoosePath(benchmark::State &state)
{
    const auto path = static_cast<BLEND_PATH>(state.range(0));
    if (!SetBlendPath(path))
    {
        state.SkipWithError("row code not supported on this processor");
        return false;
    }
    return true;
}

void Memcpy(benchmark::State &state)
{
    Frame &f = TheFrame();
    const size_t bytes = size_t(f.src.GetByteSize());
    for (auto _ : state)
    {
        std::memcpy(f.dst.GetLine(0), f.src.GetLine(0), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

template <void (*Kernel)(ISurface &, ISurface &, const CBlitRect &)> void Plain(benchmark::State &state)
{
    if (!ChoosePath(state))
        return;
    Frame &f = TheFrame();
    const CBlitRect rect = WholeFrame();
    for (auto _ : state)
    {
        Kernel(f.dst, f.src, rect);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.src.GetByteSize());
}

template <void (*Kernel)(ISurface &, ISurface &, const CBlitRect &, int)> void WithOpacity(benchmark::State &state)
{
    if (!ChoosePath(state))
        return;
    Frame &f = TheFrame();
    const CBlitRect rect = WholeFrame();
    for (auto _ : state)
    {
        Kernel(f.dst, f.src, rect, 180);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.src.GetByteSize());
}

void BlitAlphaSprite(benchmark::State &state)
{
    if (!ChoosePath(state))
        return;
    SpriteFrame &f = TheSpriteFrame();
    const CBlitRect rect = WholeFrame();
    for (auto _ : state)
    {
        BlitAlpha(f.dst, f.src, rect);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.src.GetByteSize());
}

void ScaleBilinear(benchmark::State &state)
{
    if (!ChoosePath(state))
        return;
    Frame &f = TheFrame();
    for (auto _ : state)
    {
        ScaleSurfaceBilinear(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, f.src, f.dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.src.GetByteSize());
}

} // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(Plain<BlitAlpha>)->Name("BlitAlpha")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlitAlphaSprite)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(WithOpacity<BlitAlphaOpacity>)->Name("BlitAlphaOpacity")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Plain<BlitAdd>)->Name("BlitAdd")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(Plain<BlitMultiply>)->Name("BlitMultiply")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleBilinear)->Name("ScaleSurfaceBilinear")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
