// An expression that reads many names beginning with "$" (each a variable of its own, made at 0): the time of the
// tag that evaluates it, the warning that lists the names and the expression as it was meant included. Argument:
// the number of names. Each round is a new engine, for the warning is said once per place.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CTavmere.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tavmere;

namespace
{

void BM_DollarNames(benchmark::State &state)
{
    const int count = int(state.range(0));
    std::string expression = "$";
    for (int i = 0; i < count; ++i)
        expression += (i == 0 ? "$t.n" : "+$t.n") + std::to_string(i);
    testing::TempDirectory directory;
    directory.Write("main.iet", "[var name=t.sum data=\"" + expression + "\"]\n[stop]\n");
    for (auto _ : state)
    {
        CTavmere engine(nullptr);
        if (engine.Jump("main.iet", ""))
        {
            state.SkipWithError("main.iet does not load");
            return;
        }
        for (int step = 0; step < 4 && engine.GetStatus() == CCaret::STATUS::RUN; ++step)
            engine.RunStep();
        if (engine.GetStatus() != CCaret::STATUS::STOP)
        {
            state.SkipWithError("the scenario did not reach its stop");
            return;
        }
    }
    state.counters["names_per_s"] = benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DollarNames)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
