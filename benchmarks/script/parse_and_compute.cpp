// Throughput of the scenario parser over a generated 5 MB Shift_JIS scenario (message text, tags, labels,
// line tags, comments, if/elseif/else and loop blocks), of the expression evaluator over 1,000,000
// expressions, and of long chains of joins.
#include "foundation/CIni.h"
#include "script/CTavmereParser.h"
#include "script/CTavmereVariables.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace tavmere;

std::string MakeScenario(size_t targetBytes)
{
    // Shift_JIS: "これはテストです。" and "表示" (whose second character has the trail byte 0x5C).
    const std::string sentence = "\x82\xB1\x82\xEA\x82\xCD\x83\x65\x83\x58\x83\x67\x82\xC5\x82\xB7\x81\x42";
    const std::string hyouji = "\x95\x5C\x8E\xA6";
    std::string text;
    text.reserve(targetBytes + 1024);
    uint32_t n = 0;
    while (text.size() < targetBytes)
    {
        ++n;
        text += "*scene" + std::to_string(n) + "\n";
        text += "; chapter " + std::to_string(n) + " set-up\n";
        text += "[bg storage=\"bg" + std::to_string(n % 40) + ".png\" time=500 method=crossfade]\n";
        text += "[chara id=" + std::to_string(n % 7) + " file=face" + std::to_string(n % 13) + " pos=center]\n";
        text += "msg " + hyouji + "," + sentence + "\n";
        text += sentence + hyouji + "ABC 123 " + sentence + "[r]\n";
        text += sentence + sentence + "@\n";
        text += "[if exp=\"f.flag" + std::to_string(n % 5) + "==1\"]\n";
        text += "\t" + sentence + " /* aside */ " + hyouji + "\n";
        text += "[elseif exp=\"f.count>" + std::to_string(n % 9) + "\"]\n";
        text += "\t" + hyouji + sentence + "\n";
        text += "[else]\n";
        text += "\t[jump target=*scene" + std::to_string(n) + "]\n";
        text += "[/if]\n";
        text += "[loop exp=\"f.i<3\"]\n";
        text += sentence + "\\[" + hyouji + "\\]@\n";
        text += "[eval exp=\"f.i=f.i+1\"]\n";
        text += "[/loop]\n";
        text += "\n";
    }
    return text;
}

void BM_ParseScenario(benchmark::State &state)
{
    const std::string text = MakeScenario(5u * 1024u * 1024u);
    auto ini = std::make_shared<CIni>();
    ini->Parse("[msg]\n0=name\n1=text\n");
    size_t blocks = 0;
    for (auto _ : state)
    {
        CTavmereParser::BlockList taken;
        {
            CTavmereParser parser(ini);
            parser.SetText(text.c_str(), CHARSET::SJIS);
            parser.Parse();
            // The engine takes the list over and keeps it while the scenario runs; freeing it is not parsing.
            parser.TakeBlocks(taken);
        }
        blocks = taken.size();
        benchmark::DoNotOptimize(blocks);
        state.PauseTiming();
        taken = CTavmereParser::BlockList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseScenario)->Unit(benchmark::kMillisecond);

void BM_ComputeMillion(benchmark::State &state)
{
    CTavmereVariables vars;
    vars.AddQuoteCharacter('\'');
    vars.SetInt("f.count", 12);
    vars.SetInt("f.flag1", 1);
    vars.SetString("f.name", "\x95\x5C\x8E\xA6");
    vars.SetInt("a2", 7);
    const std::vector<std::string> expressions = {
        "1+2*3",       "f.count*2+1 > 20 && f.flag1 == 1", "'ab'+f.count",  "(f.count+3)%5 - -2",
        "a(1+1)*0x10", "f.name=='\x95\x5C\x8E\xA6' || 0",  "100/7-f.count", "f.count",
    };
    const int kExpressions = 1000000;
    for (auto _ : state)
    {
        for (int i = 0; i < kExpressions; ++i)
            benchmark::DoNotOptimize(vars.Compute(expressions[static_cast<size_t>(i) % expressions.size()]));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kExpressions);
}
BENCHMARK(BM_ComputeMillion)->Unit(benchmark::kMillisecond);

// One chain of N joins of an 80-byte variable: its time and memory grow with N (the chain grows one text), where
// keeping every partial text grew both with N squared. 100,000 joins make 8,000,080 bytes, near the longest value.
void BM_JoinChain(benchmark::State &state)
{
    CTavmereVariables vars;
    vars.SetString("s", std::string(80, 'x'));
    std::string expression = "s";
    for (int64_t i = 0; i < state.range(0); ++i)
        expression += "+s";
    std::string result;
    for (auto _ : state)
    {
        vars.Compute(expression.c_str(), result);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(result.size()));
}
BENCHMARK(BM_JoinChain)->Arg(1500)->Arg(6000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
