// One reading-aid tag through the engine's dispatcher, for the cost of a dispatch and of the handler behind it:
// skipping allowed and the hiding rules set in turn ("skip" and "hide"), as a game's menu scenario does at each
// return. The iterations are fixed so that an instruction count (callgrind) compares between builds.
#include "../support/TagDispatch.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"

#include <benchmark/benchmark.h>

using namespace tavmere;

namespace
{

void BM_ModeTagDispatch(benchmark::State &state)
{
    {
        CTavmere engine(nullptr);
        const CScriptBlock::AttributeMap skip[2] = {{{"allow", "1"}, {"unread", "1"}}, {{"allow", "1"}}};
        const CScriptBlock::AttributeMap hide[2] = {{{"allow", "1"}, {"window", "face,name"}}, {{"allow", "0"}}};
        int turn = 0;
        for (auto _ : state)
        {
            DispatchTagLine(engine, "skip", skip[turn]);
            DispatchTagLine(engine, "hide", hide[turn]);
            turn ^= 1;
        }
        state.counters["tags/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
    }
    CDynamicVariables::ReleaseInstance();
    TweenRegistryClear();
}
BENCHMARK(BM_ModeTagDispatch)->Iterations(100000);

} // namespace
