// One message of 32 KB in command skip, printed page after page as the engine turns pages that overflow, every
// frame drawn on the software renderer of a 640 x 480 headless window. BM_LongMessageDigits prints random digits
// (one whole number as long as the message, wrapped between its characters), BM_LongMessageWords the same length
// of random words of 2 to 9 letters between blanks. The digits should cost no more than a few times the words.
#include "../support/HeadlessEngine.h"

#include "engine/CStage.h"
#include "engine/CTavmere.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

using namespace tavmere;

namespace
{

constexpr size_t kMessageBytes = 32 << 10;

std::string Digits()
{
    std::string text;
    uint32_t noise = 12345;
    while (text.size() < kMessageBytes)
    {
        noise = noise * 1103515245u + 12345u;
        text += char('0' + (noise >> 16) % 10);
    }
    return text;
}

std::string Words()
{
    std::string text;
    uint32_t noise = 12345;
    while (text.size() < kMessageBytes)
    {
        noise = noise * 1103515245u + 12345u;
        const uint32_t length = 2 + (noise >> 16) % 8;
        for (uint32_t i = 0; i < length && text.size() < kMessageBytes; ++i)
        {
            noise = noise * 1103515245u + 12345u;
            text += char('a' + (noise >> 16) % 26);
        }
        if (text.size() < kMessageBytes)
            text += ' ';
    }
    return text;
}

void RunLongMessage(benchmark::State &state, const std::string &message)
{
    CHeadlessEngine game;
    // A line that begins with an ASCII letter would be a line tag: the message opens with a bracket.
    game.folder.Write("main.iet", "(" + message + "\n[exit]\n");
    if (!game.Make(640, 480, "TavmereLongMessage") || !game.engine->GetServices().stage ||
        !game.engine->GetServices().stage->IsSoftwareRenderer())
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    uint32_t now = 1000;
    int64_t frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        game.engine->DispatchTag(CScriptBlock("skip", "unread", "1"), false);
        game.engine->GetServices().modeSwitches.SetCommandSkip(true, true);
        if (game.engine->Boot())
        {
            state.SkipWithError("the scenario did not load");
            return;
        }
        state.ResumeTiming();
        for (int frame = 0; frame < 100000 && game.engine->GetStatus() != CCaret::STATUS::END; ++frame)
        {
            now += 16;
            game.Frame(now);
            ++frames;
        }
        if (game.engine->GetStatus() != CCaret::STATUS::END)
        {
            state.SkipWithError("the message did not reach its end");
            return;
        }
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
}

void BM_LongMessageDigits(benchmark::State &state)
{
    RunLongMessage(state, Digits());
}
BENCHMARK(BM_LongMessageDigits)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongMessageWords(benchmark::State &state)
{
    RunLongMessage(state, Words());
}
BENCHMARK(BM_LongMessageWords)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
