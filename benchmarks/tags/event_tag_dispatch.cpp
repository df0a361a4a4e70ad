// The backlog and event tags through the engine's dispatcher, for the cost of a dispatch and of the handlers behind
// it: a key's handler set and taken away, a mode event's handler set, and the backlog's switches and indicator set
// in turn. The engine has no window, so nothing is drawn. The iterations are fixed so that an instruction count
// (callgrind) compares between builds.
#include "../support/TagDispatch.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"

#include <benchmark/benchmark.h>

using namespace tavmere;

namespace
{

void BM_EventTagDispatch(benchmark::State &state)
{
    {
        CTavmere engine(nullptr);
        const CScriptBlock::AttributeMap push = {{"key", "13"}, {"label", "pressed"}, {"file", "main.iet"}};
        const CScriptBlock::AttributeMap pushed = {{"key", "13"}};
        const CScriptBlock::AttributeMap hide = {{"label", "hidden"}, {"call", "1"}};
        const CScriptBlock::AttributeMap write[2] = {{{"mode", "0"}}, {{"mode", "1"}}};
        const CScriptBlock::AttributeMap backlog = {{"allow", "1"}, {"layer", "icon"}, {"includefont", "1"}};
        int turn = 0;
        for (auto _ : state)
        {
            DispatchTagLine(engine, "setonpush", push);
            DispatchTagLine(engine, "delonpush", pushed);
            DispatchTagLine(engine, "setonhidein", hide);
            DispatchTagLine(engine, "writebacklog", write[turn]);
            DispatchTagLine(engine, "backlog", backlog);
            turn ^= 1;
        }
        state.counters["tags/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * 5, benchmark::Counter::kIsRate);
    }
    CDynamicVariables::ReleaseInstance();
    TweenRegistryClear();
}
BENCHMARK(BM_EventTagDispatch)->Iterations(100000);

} // namespace
