// "var" tags per second in scenario loops run by the engine's running step, without drawing: a counter set
// from an expression, texts set and read back, length, find, var_exist and random, a test stored as a flag,
// and a jump whose label the flag selects ("loop1" goes on). The rate counts only the "var" tags, against the
// time of the whole loop, jumps included.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CTavmere.h"
#include "script/CTavmereVariables.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tavmere;

namespace
{

void RunLoop(benchmark::State &state, const std::string &main, int varTags, int blocks,
             const std::string &macro = std::string())
{
    testing::TempDirectory directory;
    directory.Write("main.iet", main);
    directory.Write("macro.iet", macro);
    CTavmere engine(nullptr);
    engine.GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
    if (engine.Jump("main.iet", ""))
    {
        state.SkipWithError("main.iet does not load");
        return;
    }
    constexpr int kRounds = 100;
    for (auto _ : state)
    {
        for (int i = 0; i < kRounds * blocks; ++i)
        {
            engine.RunStep();
        }
    }
    if (engine.GetStatus() != CCaret::STATUS::RUN || engine.GetVariables().GetInt("t.i") == 0)
    {
        state.SkipWithError("the loop stopped");
    }
    const double rounds = static_cast<double>(state.iterations()) * kRounds;
    state.counters["var/s"] = benchmark::Counter(rounds * varTags, benchmark::Counter::kIsRate);
    state.counters["blocks/s"] = benchmark::Counter(rounds * blocks, benchmark::Counter::kIsRate);
}

// Set, read and test: 4 var tags and a jump.
void BM_VarCounterLoop(benchmark::State &state)
{
    RunLoop(state,
            "*loop1\n"
            "[var name=t.i data=$t.i+1]\n"
            "[var name=t.last data=$t.i]\n"
            "[var name=t.more data=$t.i!=0]\n"
            "[var name=t.label data=loop]\n"
            "[jump label=$t.label+t.more]\n"
            "*loop0\n",
            4, 5);
}
BENCHMARK(BM_VarCounterLoop);

// Every kind of work a game loop does with "var": 8 var tags and a jump.
void BM_VarMixedLoop(benchmark::State &state)
{
    RunLoop(state,
            "*loop1\n"
            "[var name=t.i data=$t.i+1]\n"
            "[var name=t.s data=\"abc,def\"]\n"
            "[var name=t.n system=length source=$t.s]\n"
            "[var name=t.f system=find source=$t.s string=def]\n"
            "[var name=t.e system=var_exist target=t.i]\n"
            "[var name=t.r system=random min=1 max=6]\n"
            "[var name=t.a system=explode source=$t.s]\n"
            "[var name=t.more data=$t.i>0&&t.e==1]\n"
            "[jump label=$'loop'+t.more]\n"
            "*loop0\n",
            8, 9);
}
BENCHMARK(BM_VarMixedLoop);

// The counter kept by a macro: each round calls it (a local frame with its argument), runs 3 var tags there and
// returns; 4 var tags and 3 other blocks per round.
void BM_VarMacroLoop(benchmark::State &state)
{
    RunLoop(state,
            "*loop1\n"
            "[count step=1]\n"
            "[var name=t.label data=loop]\n"
            "[jump label=$t.label+t.more]\n"
            "*loop0\n",
            4, 7,
            "*count\n"
            "[var name=t.i data=$t.i+step]\n"
            "[var name=t.local system=var_exist target=step local=1]\n"
            "[var name=t.more data=$t.local==1]\n"
            "[return]\n");
}
BENCHMARK(BM_VarMacroLoop);

} // namespace
