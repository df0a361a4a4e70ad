// The Lua tag filter inside the engine: a scenario of 100,000 tags run block by block through the dispatcher,
// with no filter, with a filter table that has no entry for the tag (a lookup only), and with a filter
// function for the tag; and that function's own cost, called from a Lua loop. The filter's overhead per
// tag is (with function - without filter - own work) / 100,000.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CLua.h"
#include "engine/CTavmere.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tavmere;

namespace
{

constexpr int kTags = 100000;

// Each tag jumps to the label right after it, the last one back to the first: every step dispatches one
// block with three parameters.
std::string Scenario()
{
    std::string text;
    for (int i = 0; i < kTags; ++i)
    {
        const int next = (i + 1) % kTags;
        text += "*l" + std::to_string(i) + "\n[jump label=l" + std::to_string(next) + " time=500 canskip=1]\n";
    }
    return text;
}

const char *const FILTERS = R"lua(
passing = {jump = function(lua, p) return p.label == nil end}
elsewhere = {print = function(lua, p) return true end}
function install(lua, p) lua:setTagFilter(_G[p.filter]) end
function ownWork(lua)
  local f, p = passing.jump, {label = 'l1', time = '500', canskip = '1'}
  for i = 1, 100000 do f(lua, p) end
end
)lua";

// filter: "" for none, else the global that becomes the filter.
void RunScenario(benchmark::State &state, const std::string &filter)
{
    testing::TempDirectory directory;
    directory.Write("main.iet", Scenario());
    CTavmere engine(nullptr);
    if (engine.GetLua().RunChunk(FILTERS) ||
        (!filter.empty() && engine.GetLua().CallFunction("install", {{"filter", filter}})) ||
        engine.Jump("main.iet", ""))
    {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kTags; ++i)
        {
            engine.RunStep();
        }
    }
    if (engine.GetStatus() != CCaret::STATUS::RUN)
    {
        state.SkipWithError("the scenario stopped");
    }
    state.SetItemsProcessed(state.iterations() * kTags);
}

void BM_ScenarioWithoutFilter(benchmark::State &state)
{
    RunScenario(state, "");
}
BENCHMARK(BM_ScenarioWithoutFilter)->Unit(benchmark::kMillisecond);

void BM_ScenarioFilterWithoutEntry(benchmark::State &state)
{
    RunScenario(state, "elsewhere");
}
BENCHMARK(BM_ScenarioFilterWithoutEntry)->Unit(benchmark::kMillisecond);

void BM_ScenarioFilterFunction(benchmark::State &state)
{
    RunScenario(state, "passing");
}
BENCHMARK(BM_ScenarioFilterFunction)->Unit(benchmark::kMillisecond);

// The filter function's own work for 100,000 tags, called from Lua with a ready table.
void BM_FilterFunctionOwnWork(benchmark::State &state)
{
    CTavmere engine(nullptr);
    if (engine.GetLua().RunChunk(FILTERS))
    {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(engine.GetLua().CallFunction("ownWork"));
    }
    state.SetItemsProcessed(state.iterations() * kTags);
}
BENCHMARK(BM_FilterFunctionOwnWork)->Unit(benchmark::kMillisecond);

} // namespace
