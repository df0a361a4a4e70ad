// Blocks dispatched per second by the running step, without drawing, in scenario loops of simple tags:
// a computed jump back to a label; a macro call whose argument becomes a local variable, its return and a
// computed jump; the same loop with the debug mode on at trace level, for the cost of the trace; a macro of the
// last file of a full list of macro files, the others missing; and a counter
// changed by "var" with an "if" around the jump back, with the debug mode off and on below the trace level.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CTavmere.h"
#include "script/CTavmereVariables.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// Runs main.iet's loop for the benchmark's iterations, a fixed number of blocks per iteration.
void RunSteps(benchmark::State &state, CTavmere &engine)
{
    if (engine.Jump("main.iet", ""))
    {
        state.SkipWithError("main.iet does not load");
        return;
    }
    constexpr int kBlocksPerIteration = 1000;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlocksPerIteration; ++i)
        {
            engine.RunStep();
        }
        // The trace collects in the debugger text; nothing takes it away here.
        engine.GetServices().log.GetDebuggerText().clear();
    }
    if (engine.GetStatus() != CCaret::STATUS::RUN)
    {
        state.SkipWithError("the loop stopped");
    }
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlocksPerIteration, benchmark::Counter::kIsRate);
}

// Runs the scenario's loop with the macro file.
void RunLoop(benchmark::State &state, const std::string &main, const std::string &macro, int debugMode,
             int debugLevel = TRACE)
{
    testing::TempDirectory directory;
    directory.Write("main.iet", main);
    directory.Write("macro.iet", macro);
    CTavmere engine(nullptr);
    engine.GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
    engine.GetServices().log.SetDebugMode(debugMode);
    engine.GetServices().log.SetDebugLevel(debugLevel);
    engine.GetVariables().SetString("t.target", "loop");
    engine.GetVariables().SetInt("t.n", 7);
    RunSteps(state, engine);
}

void BM_JumpLoop(benchmark::State &state)
{
    RunLoop(state, "*loop\n[jump label=loop]\n", "*unused\n[return]\n", 0);
}
BENCHMARK(BM_JumpLoop);

void BM_ComputedJumpLoop(benchmark::State &state)
{
    RunLoop(state, "*loop\n[jump label=$t.target]\n", "*unused\n[return]\n", 0);
}
BENCHMARK(BM_ComputedJumpLoop);

void BM_MacroLoop(benchmark::State &state)
{
    RunLoop(state, "*loop\n[bump n=$t.n+1]\n[jump label=$t.target]\n", "*bump\n[return]\n", 0);
}
BENCHMARK(BM_MacroLoop);

void BM_MacroLoopTraced(benchmark::State &state)
{
    RunLoop(state, "*loop\n[bump n=$t.n+1]\n[jump label=$t.target]\n", "*bump\n[return]\n", 2);
}
BENCHMARK(BM_MacroLoopTraced);

// A macro found in the last of a full list of macro files, every other of which is missing: each call looks past
// them without opening them again.
void BM_MacroInTheLastOfAFullMacroList(benchmark::State &state)
{
    testing::TempDirectory directory;
    directory.Write("main.iet", "*loop\n[bump]\n[jump label=loop]\n");
    directory.Write("last.iet", "*bump\n[return]\n");
    CTavmere engine(nullptr);
    std::vector<std::string> &files = engine.GetServices().scenarioStore.GetMacroFiles();
    files.clear();
    while (files.size() + 1 < CScenarioStore::MACRO_FILE_LIMIT)
    {
        files.push_back("missing" + std::to_string(files.size()) + ".iet");
    }
    files.push_back("last.iet");
    RunSteps(state, engine);
}
BENCHMARK(BM_MacroInTheLastOfAFullMacroList);

// A label, a variable change and a conditional jump: three blocks per round ("/if" leaves no block).
const char *const VAR_IF_LOOP = "*loop\n"
                                "[var name=t.i data=$t.i+1]\n"
                                "[if estimate=$t.i>0]\n"
                                "[jump label=loop]\n"
                                "[/if]\n";

void BM_VarIfJumpLoop(benchmark::State &state)
{
    RunLoop(state, VAR_IF_LOOP, "*unused\n[return]\n", 0, TRACE);
}
BENCHMARK(BM_VarIfJumpLoop);

// The debug mode is on but the level leaves the trace out: the trace must cost nothing then.
void BM_VarIfJumpLoopUntraced(benchmark::State &state)
{
    RunLoop(state, VAR_IF_LOOP, "*unused\n[return]\n", 1, ERROR);
}
BENCHMARK(BM_VarIfJumpLoopUntraced);

} // namespace
