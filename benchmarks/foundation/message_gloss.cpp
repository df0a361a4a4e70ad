// The English gloss of a line written to standard error, for lines of 10 KB: plain text (a long parameter value)
// with a message at its end, and text made of the beginnings of messages, where every character starts a near
// match. Its cost follows the line's length, not the length times the table.
#include "foundation/MessageGloss.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

using namespace tavmere;

void Gloss(benchmark::State &state, const std::string &line)
{
    size_t glossed = 0;
    for (auto _ : state)
    {
        glossed += MessageGloss(line).size();
        benchmark::DoNotOptimize(glossed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(line.size()));
}

void BM_GlossPlainLine(benchmark::State &state)
{
    Gloss(state, "main.iet(3): [lyc file=\"" + std::string(10000, 'x') +
                     "\"] 指定されたファイルは見つからないか、非対応形式です。");
}
BENCHMARK(BM_GlossPlainLine);

void BM_GlossLineOfMessageBeginnings(benchmark::State &state)
{
    std::string line = "main.iet(3): [var data=\"";
    while (line.size() < 10000)
    {
        line += "指定されたファイルは見つからない";
    }
    Gloss(state, line + "\"] 未知のタグ、または未定義のマクロです。");
}
BENCHMARK(BM_GlossLineOfMessageBeginnings);

} // namespace
