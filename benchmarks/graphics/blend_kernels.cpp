// Speed of the software renderer's hot kernels on a full-HD frame, each beside a memcpy of the same bytes.
// The first argument selects the row code: 0 scalar, 1 SSE2, 2 AVX2. The second where the pixels come from:
// 0 one frame that stays in the cache, 1 a ring of frames larger than the last-level cache, a different frame
// each iteration, so both the kernel and memcpy run from memory. Random pixels are the worst case; sprite-like
// pixels (BlitAlphaSprite) are what games draw: 256 x 256 character sprites, transparent around an opaque figure
// with a soft edge a few pixels wide.
#include "foundation/CRect.h"
#include "graphics/BlendKernels.h"
#include "graphics/CSurface.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tavmere;

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Frame
{
    CSurface src, dst;
};

void RandomFrame(Frame &f)
{
    {
        std::mt19937 rng(1);
        for (int y = 0; y < kHeight; ++y)
        {
            uint8_t *s = f.src.GetLine(y);
            uint8_t *d = f.dst.GetLine(y);
            for (int i = 0; i < kWidth * 4; ++i)
            {
                s[i] = uint8_t(rng());
                d[i] = uint8_t(rng());
            }
        }
    }
}

// The source tiled with 256 x 256 sprites: an opaque ellipse (about 60 % of the tile) of random colours whose
// edge ramps from alpha 255 to 0 over four pixels, fully transparent around it.
void SpriteFrame(Frame &f)
{
    {
        std::mt19937 rng(2);
        for (int y = 0; y < kHeight; ++y)
        {
            uint8_t *s = f.src.GetLine(y);
            uint8_t *d = f.dst.GetLine(y);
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
}

// Twice the last-level cache the system reports (at least 256 MB, at most 2 GB) in frame pairs, so that every
// frame has left the cache before its turn comes again.
size_t RingLength()
{
    long cache = sysconf(_SC_LEVEL3_CACHE_SIZE);
    if (cache <= 0)
        cache = sysconf(_SC_LEVEL2_CACHE_SIZE);
    const size_t bytes = std::clamp<size_t>(size_t(std::max(cache, 0L)) * 2, size_t(256) << 20, size_t(2) << 30);
    const size_t pair = size_t(kWidth) * kHeight * 4 * 2;
    return (bytes + pair - 1) / pair;
}

// The frames of one kind of picture: one for the cached runs, a ring for the runs from memory (copies of the
// first, each in memory of its own). Made on first use.
class Frames
{
public:
    explicit Frames(void (*fill)(Frame &)) : m_fill(fill) {}

    // The frame for the next iteration: always the same one in the cache, the next in the ring from memory.
    Frame &Next(bool fromMemory)
    {
        if (m_ring.empty())
            Add();
        if (!fromMemory)
            return *m_ring[0];
        while (m_ring.size() < RingLength())
            Add();
        m_next = (m_next + 1) % m_ring.size();
        return *m_ring[m_next];
    }

private:
    void Add()
    {
        auto frame = std::make_unique<Frame>();
        frame->src.Init(kWidth, kHeight, ISurface::BITS_32, 0);
        frame->dst.Init(kWidth, kHeight, ISurface::BITS_32, 0);
        if (m_ring.empty())
        {
            m_fill(*frame);
        }
        else
        {
            TileSurface(frame->src, m_ring[0]->src);
            TileSurface(frame->dst, m_ring[0]->dst);
        }
        m_ring.push_back(std::move(frame));
    }

    void (*m_fill)(Frame &);
    std::vector<std::unique_ptr<Frame>> m_ring;
    size_t m_next = 0;
};

Frame &NextFrame(bool fromMemory)
{
    static Frames frames(RandomFrame);
    return frames.Next(fromMemory);
}

Frame &NextSpriteFrame(bool fromMemory)
{
    static Frames frames(SpriteFrame);
    return frames.Next(fromMemory);
}

CBlitRect WholeFrame()
{
    CRect area(0, 0, kWidth, kHeight, true);
    return CBlitRect(area, area, nullptr, nullptr);
}

// The same bytes as one kernel call reads from its source, copied onto the destination.
void Memcpy(benchmark::State &state)
{
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    NextFrame(state.range(0) != 0); // the ring is made before the clock runs
    for (auto _ : state)
    {
        Frame &f = NextFrame(state.range(0) != 0);
        std::memcpy(f.dst.GetLine(0), f.src.GetLine(0), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Runs draw(frame) once per iteration on the frames picture() hands out, with the row code of the first argument.
template <class Draw> void Measure(benchmark::State &state, Frame &(*picture)(bool), const Draw &draw)
{
    const auto path = static_cast<BLEND_PATH>(state.range(0));
    if (!SetBlendPath(path))
    {
        state.SkipWithError("row code not supported on this processor");
        return;
    }
    picture(state.range(1) != 0); // the ring is made before the clock runs
    for (auto _ : state)
    {
        draw(picture(state.range(1) != 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

template <void (*Kernel)(ISurface &, ISurface &, const CBlitRect &)> void Plain(benchmark::State &state)
{
    const CBlitRect rect = WholeFrame();
    Measure(state, NextFrame, [&](Frame &f) { Kernel(f.dst, f.src, rect); });
}

template <void (*Kernel)(ISurface &, ISurface &, const CBlitRect &, int)> void WithOpacity(benchmark::State &state)
{
    const CBlitRect rect = WholeFrame();
    Measure(state, NextFrame, [&](Frame &f) { Kernel(f.dst, f.src, rect, 180); });
}

void BlitAlphaSprite(benchmark::State &state)
{
    const CBlitRect rect = WholeFrame();
    Measure(state, NextSpriteFrame, [&](Frame &f) { BlitAlpha(f.dst, f.src, rect); });
}

void ScaleBilinear(benchmark::State &state)
{
    Measure(state, NextFrame,
            [](Frame &f) { ScaleSurfaceBilinear(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, f.src, f.dst); });
}

// With repetitions, the fastest run beside the median: on a machine shared with other work it is the steadier one.
double Fastest(const std::vector<double> &runs)
{
    return runs.empty() ? 0.0 : *std::min_element(runs.begin(), runs.end());
}

// Every row code, each from the cache and from memory.
void Paths(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"path", "memory"})->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);
    b->ComputeStatistics("min", Fastest);
}

} // namespace

BENCHMARK(Memcpy)
    ->ArgName("memory")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(Plain<BlitAlpha>)->Name("BlitAlpha")->Apply(Paths);
BENCHMARK(BlitAlphaSprite)->Apply(Paths);
BENCHMARK(WithOpacity<BlitAlphaOpacity>)->Name("BlitAlphaOpacity")->Apply(Paths);
BENCHMARK(Plain<BlitAdd>)->Name("BlitAdd")->Apply(Paths);
BENCHMARK(Plain<BlitMultiply>)->Name("BlitMultiply")->Apply(Paths);
BENCHMARK(ScaleBilinear)->Name("ScaleSurfaceBilinear")->Apply(Paths);
