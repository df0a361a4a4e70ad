// One system tag through the engine's dispatcher, for the cost of a dispatch and of the handler behind it: a tag of
// another platform that does nothing ("vibrate"), and a log line below the debug level ("debugprint", not written).
// The iterations are fixed so that an instruction count (callgrind) compares between builds.
#include "../support/TagDispatch.h"
#include "engine/CTavmere.h"

#include <benchmark/benchmark.h>

using namespace tavmere;

namespace
{

void BM_VibrateDispatch(benchmark::State &state)
{
    CTavmere engine(nullptr);
    const CScriptBlock::AttributeMap attributes = {{"time", "100"}};
    for (auto _ : state)
    {
        DispatchTagLine(engine, "vibrate", attributes);
    }
}
BENCHMARK(BM_VibrateDispatch)->Iterations(100000);

void BM_DebugprintDispatch(benchmark::State &state)
{
    CTavmere engine(nullptr);
    const CScriptBlock::AttributeMap attributes = {{"data", "a line"}, {"level", "5"}};
    for (auto _ : state)
    {
        DispatchTagLine(engine, "debugprint", attributes);
    }
}
BENCHMARK(BM_DebugprintDispatch)->Iterations(100000);

} // namespace
