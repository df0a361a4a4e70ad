// Layer tags through the engine's dispatcher on an engine without a screen, for the cost of the dispatch and of the
// way into the handler: "lytweendel" (which looks for its target and the layer records) and "flip" in turn. The
// iterations are fixed so that an instruction count (callgrind) compares between builds.
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"

#include <benchmark/benchmark.h>

using namespace tavmere;

namespace
{

void BM_LayerTagDispatch(benchmark::State &state)
{
    {
        CTavmere engine(nullptr);
        CScriptBlock tweenDeletion("lytweendel", 1);
        tweenDeletion.SetAttribute("id", "a");
        const CScriptBlock flip("flip", 2);
        for (auto _ : state)
        {
            engine.DispatchTag(tweenDeletion, false);
            engine.DispatchTag(flip, false);
        }
        state.counters["tags/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
    }
    CDynamicVariables::ReleaseInstance();
    TweenRegistryClear();
}
BENCHMARK(BM_LayerTagDispatch)->Iterations(100000);

} // namespace
