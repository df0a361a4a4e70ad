// Reading a long novel's scenario: the parser over one file of a novel of the guide's kind (message lines with
// line and page waits, layer tags with parameters, variables, an if/else, labels and links), per line and per byte
// and with the heap the kept blocks hold per line; and the engine opening a chapter file it has not read yet at a
// jump, as a game's frame does.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CTavmere.h"
#include "script/CTavmereParser.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

using namespace tavmere;

namespace
{

// About the given number of lines of a branching novel, chapter after chapter, in UTF-8 or Shift_JIS.
std::string MakeNovel(size_t lines, CHARSET charset)
{
    // "「こんにちは」"
    const std::string hello =
        charset == CHARSET::UTF8
            ? "\xE3\x80\x8C\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x8D"
            : "\x81\x75\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81\x76";
    std::string text = "[&linetag allow=0]\n*title\n[lyc id=10 width=640 height=480 color=ff203040]\n[flip]\n"
                       "[link label=chapter1]Begin[/link]\n[stop]\n";
    size_t written = 6;
    for (int chapter = 1; written < lines; ++chapter)
    {
        const std::string c = std::to_string(chapter);
        text += "*chapter" + c + "\n[lyc id=10 file=image/bg" + std::to_string(chapter % 20) + ".png]\n";
        text += "[lyc id=20 file=image/girl" + std::to_string(chapter % 5) +
                ".png left=" + std::to_string(100 + chapter % 200) + " top=40]\n[flip]\n";
        for (int page = 0; page < 6; ++page)
        {
            text += "The rain kept on falling over the harbour town, page " + std::to_string(page) + " of chapter " +
                    c + ".[r]\n";
            text += hello + " and she turned to look at the sea once more.@\n";
            text += "[var name=f.seen" + std::to_string(chapter % 50) + " data=" + std::to_string(page) + "]\n";
            text += "Nobody answered; the lamps went out one by one.[rp]\n";
        }
        text += "[if exp=\"f.seen" + std::to_string(chapter % 50) + "==3\"]\n[se file=sound/bell.ogg volume=80]\n";
        text += "[else]\n[wait time=200]\n[/if]\n";
        text += "[link label=chapter" + std::to_string(chapter + 1) + "]Go on[/link][rt]\n";
        text += "[link label=title]Back to the title[/link]\n[stop]\n";
        written += 36;
    }
    return text + "*chapter_end\n[exit]\n";
}

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The parser over one file, the blocks taken as the engine takes them; freeing them is not reading.
void BM_ReadScenario(benchmark::State &state)
{
    const auto lines = static_cast<size_t>(state.range(0));
    const std::string text = MakeNovel(lines, CHARSET::UTF8);
    size_t blocks = 0;
    double heldPerLine = 0;
    for (auto _ : state)
    {
        const size_t before = HeapInUse();
        auto taken = std::make_unique<CTavmereParser::BlockList>();
        {
            CTavmereParser parser(nullptr);
            parser.SetText(text.c_str(), CHARSET::UTF8);
            parser.Parse();
            parser.TakeBlocks(*taken);
        }
        state.PauseTiming();
        blocks = taken->size();
        heldPerLine = static_cast<double>(HeapInUse() - before) / static_cast<double>(lines);
        taken.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate);
    state.counters["held B/line"] = heldPerLine;
    state.counters["bytes/line"] = static_cast<double>(text.size()) / static_cast<double>(lines);
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_ReadScenario)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A jump into a chapter file the engine has not read: the whole step a frame takes for it. Each round has an
// engine of its own, made and ended outside the time.
void BM_OpenNewChapter(benchmark::State &state)
{
    const auto lines = static_cast<size_t>(state.range(0));
    testing::TempDirectory directory;
    directory.Write("main.iet", "[stop]\n");
    // The engine reads Shift_JIS unless a game's settings say otherwise.
    directory.Write("chapter.iet", MakeNovel(lines, CHARSET::SJIS));
    std::unique_ptr<CTavmere> engine;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine = std::make_unique<CTavmere>(nullptr);
        state.ResumeTiming();
        if (engine->Jump("chapter.iet", "chapter2"))
        {
            state.SkipWithError("the chapter does not open");
            break;
        }
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_OpenNewChapter)->Arg(170)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
