// Saving and loading through the tagged archive: a save-data sized variable map, and many small appends.
#include "foundation/CBinaryStream.h"
#include "foundation/CSerializer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

using namespace tavmere;

namespace
{

// Keys are distinct, "g.flag0" onward, and each value is seven times its index as text: index 3
// gives "g.flag3" = "21".
std::unordered_map<std::string, std::string> MakeVariables(int count)
{
    std::unordered_map<std::string, std::string> variables;
    for (int i = 0; i < count; ++i)
    {
        variables["g.flag" + std::to_string(i)] = std::to_string(i * 7);
    }
    return variables;
}

void BM_SaveVariableMap(benchmark::State &state)
{
    const auto variables = MakeVariables(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // A fresh archive each iteration, so every save starts from an empty buffer.
        CSerializer archive;
        archive.Write(variables, 2);
        benchmark::DoNotOptimize(archive.GetBuffer());
    }
    // Rates are per variable: range(0) entries are written in each iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveVariableMap)->Arg(100)->Arg(10000);

void BM_LoadVariableMap(benchmark::State &state)
{
    // The block is written once before the clock runs, so only the load is timed; its second
    // argument, 2, matches the one passed to Read below.
    CSerializer writer;
    writer.Write(MakeVariables(static_cast<int>(state.range(0))), 2);
    const auto block = writer.GetBuffer();
    for (auto _ : state)
    {
        CSerializer archive;
        archive.SetBuffer(block);
        std::unordered_map<std::string, std::string> variables;
        archive.Read(variables, 2);
        benchmark::DoNotOptimize(variables.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadVariableMap)->Arg(100)->Arg(10000);

void BM_StreamSmallAppends(benchmark::State &state)
{
    const uint32_t word = 0x12345678;
    for (auto _ : state)
    {
        // A new stream every iteration, so its buffer grows from empty through all 100,000
        // appends.
        CBinaryStream stream;
        for (int i = 0; i < 100000; ++i)
        {
            stream.Write(&word, 4);
        }
        benchmark::DoNotOptimize(stream.GetBuffer());
    }
    // 100,000 appends of 4 bytes each give the 400,000 bytes counted per iteration.
    state.SetBytesProcessed(state.iterations() * 400000);
}
BENCHMARK(BM_StreamSmallAppends);

} // namespace
