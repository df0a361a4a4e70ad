// Calling Lua from the engine: the tag filter's call (the engine's object and a table of three parameters
// through a filter table) over a scenario of 100,000 tags, a hook by dotted path, and the same Lua function
// called from a Lua loop, which is the function's own cost that the engine's overhead comes on top of.
#include "engine/LuaBinding.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

class CBenchObject
{
public:
    void Now(CLuaCall &call) { call.Return(CLuaValue::Number(1234)); }
};

// One state with the object registered and wrapped, and the filter and hook scripts loaded.
class CFixture
{
public:
    CFixture()
    {
        std::string error;
        if (m_state.Open(error) ||
            TLuaClass<CBenchObject>::Register(m_state, "CLua", {{"now", &CBenchObject::Now}}, error) ||
            TLuaClass<CBenchObject>::Wrap(m_state, &m_object, m_self, error) ||
            m_state.RunString("filter = {\n"
                              "  print = function(lua, p) return false end,\n"
                              "  wait = function(lua, p) return p.time == nil end,\n"
                              "}\n"
                              "game = {hooks = {onFrame = function(lua) end}}\n"
                              "function ownWork(n, lua, p) local f = filter.print for i = 1, n do f(lua, p) end end",
                              error) ||
            m_state.GetGlobal("filter", m_filter, error))
        {
            std::fprintf(stderr, "benchmark set-up failed: %s\n", error.c_str());
            std::abort();
        }
    }

    CBenchObject m_object;
    CLuaState m_state;
    CLuaObject m_self;
    CLuaObject m_filter;
};

const CLuaValue::StringMap PARAMETERS = {{"data", "Hello, world"}, {"time", "500"}, {"canskip", "1"}};

void BM_TagFilterCall(benchmark::State &state)
{
    CFixture fixture;
    const std::string tag = "print";
    std::string error;
    for (auto _ : state)
    {
        bool swallow = false;
        fixture.m_state.CallField(fixture.m_filter, tag, &fixture.m_self, &PARAMETERS, &swallow, error);
        benchmark::DoNotOptimize(swallow);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TagFilterCall);

// 100,000 tags of a scenario, most of them with a filter entry, some without (those never reach Lua code).
void BM_TagFilterScenario(benchmark::State &state)
{
    CFixture fixture;
    const std::vector<std::string> tags = {"print", "print", "wait", "print", "l", "print", "wait", "r"};
    std::string error;
    for (auto _ : state)
    {
        int swallowed = 0;
        for (int i = 0; i < 100000; ++i)
        {
            bool swallow = false;
            fixture.m_state.CallField(fixture.m_filter, tags[i % tags.size()], &fixture.m_self, &PARAMETERS, &swallow,
                                      error);
            swallowed += swallow;
        }
        benchmark::DoNotOptimize(swallowed);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_TagFilterScenario)->Unit(benchmark::kMillisecond);

void BM_HookCallByPath(benchmark::State &state)
{
    CFixture fixture;
    const std::string path = "game.hooks.onFrame";
    std::string error;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixture.m_state.CallPath(path, &fixture.m_self, nullptr, error));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HookCallByPath);

// The filter function's own cost: called from Lua with a ready table, 100,000 times per iteration.
void BM_FilterFunctionFromLua(benchmark::State &state)
{
    CFixture fixture;
    std::string error;
    if (fixture.m_state.RunString("function ownWorkRun(lua) ownWork(100000, lua, {data = 'Hello, world', "
                                  "time = '500', canskip = '1'}) end",
                                  error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixture.m_state.CallPath("ownWorkRun", &fixture.m_self, nullptr, error));
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_FilterFunctionFromLua)->Unit(benchmark::kMillisecond);

} // namespace
