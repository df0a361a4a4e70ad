// Cost of one frame of the tween registry with a screen full of animations: 10,000 live tweens updated per frame.
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace tavmere;

namespace
{

constexpr int kTweens = 10000;

// Tweens that never end (endless round trips), spread over every curve and over different lengths and delays,
// each writing into its own slot as a layer property setter would.
void FillRegistry(std::vector<int> &sink, bool allCurves)
{
    for (int i = 0; i < kTweens; ++i)
    {
        int *slot = &sink[i];
        auto *tween = new TTween<int>([slot](int v) { *slot = v; }, i % 640, 640 - i % 640, 300 + i % 700, i % 100);
        tween->SetEaseType(allCurves ? i % 31 : EASE_TYPE::NONE);
        tween->SetRoundTripCount(-1);
        TweenRegistryAdd(tween);
    }
}

void RunFrames(benchmark::State &state, bool allCurves)
{
    std::vector<int> sink(kTweens);
    FillRegistry(sink, allCurves);
    unsigned int now = 1000;
    for (auto _ : state)
    {
        TweenRegistryUpdate(now);
        now += 16;
        benchmark::DoNotOptimize(sink.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
    TweenRegistryClear();
}

void BM_TweenRegistryUpdate_AllCurves(benchmark::State &state)
{
    RunFrames(state, true);
}

void BM_TweenRegistryUpdate_Linear(benchmark::State &state)
{
    RunFrames(state, false);
}

} // namespace

BENCHMARK(BM_TweenRegistryUpdate_AllCurves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenRegistryUpdate_Linear)->Unit(benchmark::kMicrosecond);
