// Skip speed: a scenario of 1,000 pages of about 400 Japanese characters (with ruby), each ending in a click wait
// and a page break, run by the engine in command skip on the software renderer of a headless window, every frame
// drawn and presented as the main window does. While skipping a click wait lasts one frame, so each page is
// printed, laid out and drawn once. Argument: the screen width (640 x 480 or 1280 x 720); the message box takes
// most of the screen. Counters: pages_per_s, the scenario's pages per second; screens_per_s, the frames drawn per
// second (a page too long for the smaller box takes two). BM_CommandSkipPresentation runs the same book with the
// text presentation tags on every page: a font change pushed and popped, a link and the click glyph that follows
// the end of the text (1280 x 720 only). BM_CommandSkipBackgrounds changes the background every 5 pages, among 4
// photograph-like 1280 x 720 PNG pictures (1280 x 720 only). A second argument gives the surface cache a budget in MB
// (0: none, as a game without "SURFACE_CACHE_SIZE" runs). BM_CommandSkipDistinctBackgrounds shows a new background
// every 2 pages, 500 pictures none of which comes back (hard links to the 4 pictures under 500 names), and counts
// held_MiB_peak, the most the decoded pictures held after a frame, and rss_MiB_peak, the process's resident peak.
#include "../support/HeadlessEngine.h"
#include "../text/JapaneseBook.h"

#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "graphics/CSurfaceManager.h"
#include "text/CFontRenderer.h"
#include "text/CLinkableTextLayer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>

using namespace tavmere;

namespace
{

constexpr int kPages = 1000;
constexpr int kCharsPerPage = 400;
constexpr int kVoiceFiles = 100;
constexpr int kBackgrounds = 4;
constexpr int kPagesPerBackground = 5;
constexpr int kDistinctBackgrounds = 500;
constexpr int kPagesPerDistinctBackground = 2;

// A 1280 x 720 picture with gradients and fine grain, which compression does not flatten.
void WriteBackground(testing::TempDirectory &folder, const std::string &name, uint32_t seed)
{
    auto surface = std::make_shared<CSurface>();
    surface->Init(1280, 720, ISurface::BITS_24, 0);
    uint32_t noise = seed;
    for (int y = 0; y < 720; ++y)
    {
        uint8_t *row = surface->GetLine(y);
        for (int x = 0; x < 1280; ++x)
        {
            noise = noise * 1103515245u + 12345u;
            const int grain = int((noise >> 16) & 15);
            row[x * 4] = uint8_t(x / 5 + grain);
            row[x * 4 + 1] = uint8_t(y / 3 + grain + int(seed));
            row[x * 4 + 2] = uint8_t((x + y) / 8 + grain);
            row[x * 4 + 3] = 255;
        }
    }
    CPng::COutputBuffer png;
    CPng().Encode(surface, png, 6);
    folder.Write(name, std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
}

// The scenario: a background, then every page of the book with ruby, a click wait and a page break. With the
// presentation tags, the defaults are the box Boot gives the layer (so that "/font" returns to it), the click
// glyphs follow the text, and each page sets its colour, ends in a link and goes back to the default look.
std::string Scenario(int width, int height, bool presentation, bool voices, bool backgrounds, bool distinct)
{
    std::string text = "[lyc id=0 width=1280 height=720 color=203040]\n";
    if (presentation)
    {
        text += "[lyc id=glyph width=12 height=12 color=ffffff][lyc id=glyph_page width=12 height=12 color=ffcc00]\n"
                "[glyph layer=glyph left=2 top=8 rplayer=glyph_page rpleft=2 rptop=8 homing=1]\n"
                "[fontdefault left=20 top=20 width=" +
                std::to_string(width - 40) + " height=" + std::to_string(height - 40) +
                " rubysize=10 style=shadow]\n[fontinit]\n";
    }
    text += "[flip]\n";
    int number = 0;
    for (const std::vector<CUnit> &page : MakeJapaneseBook(kPages, kCharsPerPage, 25))
    {
        if (backgrounds && number % kPagesPerBackground == 0)
            text += "[lyc id=0 file=bg" + std::to_string(number / kPagesPerBackground % kBackgrounds) + ".png][flip]";
        if (distinct && number % kPagesPerDistinctBackground == 0)
            text += "[lyc id=0 file=bg" + std::to_string(number / kPagesPerDistinctBackground) + ".png][flip]";
        if (voices)
            text += "[voice id=v file=voice/v" + std::to_string(number % kVoiceFiles) + "]";
        ++number;
        if (presentation)
            text += "[font color=fff0e0]";
        for (const CUnit &unit : page)
        {
            if (unit.ruby.empty())
                text += unit.text;
            else
                text += "[ruby text=\"" + unit.ruby + "\"]" + unit.text + "[/ruby]";
        }
        if (presentation)
            text += "[link label=next]次へ[/link][/font]";
        text += voices ? "[/voice]@\n[rp]\n" : "@\n[rp]\n";
    }
    return text + "*next\n[exit]\n";
}

struct CGame
{
    CHeadlessEngine game;
    CTavmere *engine = nullptr;
    uint32_t now = 1000;

    // False when no headless window with the software renderer could be made.
    bool Open(int width, int height, bool presentation, bool voices, bool backgrounds, int cacheMegabytes,
              bool distinct)
    {
        CDynamicVariables::GetInstance()->SetInt("ini.SurfaceCacheSize", cacheMegabytes * 1024 * 1024);
        // The demo's intro.
        const std::string voice =
            voices ? testing::ReadFileBytes(std::string(TAVMERE_SOURCE_DIR) + "/demo/sound/theme_a.ogg") : "";
        if (voices && voice.empty())
            return false;
        game.folder.Write("main.iet", Scenario(width, height, presentation, voices, backgrounds, distinct));
        for (int i = 0; (backgrounds || distinct) && i < kBackgrounds; ++i)
            WriteBackground(game.folder, "bg" + std::to_string(i) + ".png", uint32_t(i) * 40u + 1u);
        for (int i = kBackgrounds; distinct && i < kDistinctBackgrounds; ++i)
        {
            const std::string folder = game.folder.Path();
            std::filesystem::create_hard_link(folder + "/bg" + std::to_string(i % kBackgrounds) + ".png",
                                              folder + "/bg" + std::to_string(i) + ".png");
        }
        if (voices)
        {
            for (int i = 0; i < kVoiceFiles; ++i)
                game.folder.Write("voice/v" + std::to_string(i) + ".ogg", voice);
        }
        if (std::getenv("SDL_AUDIODRIVER") == nullptr)
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!game.Make(width, height, "TavmereSkipBenchmark"))
            return false;
        engine = game.engine.get();
        return engine->GetServices().stage && engine->GetServices().stage->IsSoftwareRenderer();
    }

    // Boots the game in command skip, which may pass text not read before (a boot keeps both), and gives the
    // message layer its box: 24-pixel text with a shadow, 10-pixel ruby.
    bool Boot(int width, int height)
    {
        engine->DispatchTag(CScriptBlock("skip", "unread", "1"), false);
        engine->GetServices().modeSwitches.SetCommandSkip(true, true);
        if (engine->Boot())
            return false;
        CTextLayer::CProperty &p = engine->GetServices().stage->GetCurrentMessageLayer()->GetProperty();
        p.m_left = 20;
        p.m_top = 20;
        p.m_width = width - 40;
        p.m_height = height - 40;
        p.m_rubySize = 10;
        p.m_style = CTextLayer::CProperty::STYLE::SHADOW;
        return true;
    }

    // One frame, 16 ms after the last.
    void Frame()
    {
        now += 16;
        game.Frame(now);
    }
};

void RunCommandSkip(benchmark::State &state, bool presentation, bool voices, bool backgrounds = false,
                    bool distinct = false)
{
    const int width = int(state.range(0));
    const int height = width == 640 ? 480 : width * 9 / 16;
    CGame game;
    if (!game.Open(width, height, presentation, voices, backgrounds, state.range(1) > 0 ? int(state.range(1)) : 0,
                   distinct))
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    int64_t pages = 0;
    int64_t frames = 0;
    int64_t heldPeak = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!game.Boot(width, height))
        {
            state.SkipWithError("the scenario did not load");
            return;
        }
        state.ResumeTiming();
        for (int frame = 0; frame < kPages * 4 && game.engine->GetStatus() != CCaret::STATUS::END; ++frame)
        {
            game.Frame();
            ++frames;
            if (distinct)
                heldPeak = std::max(heldPeak, game.engine->GetServices().stage->GetSurfaceManager()->GetTotalBytes());
        }
        pages += kPages;
    }
    if (game.engine->GetStatus() != CCaret::STATUS::END)
        state.SkipWithError("the scenario did not reach its end");
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    // A page that does not fit the smaller screen's box takes two screens, each one frame.
    state.counters["screens_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["glyph_MiB"] = double(CFontRenderer::GetGlyphMemory()) / (1024 * 1024);
    if (distinct)
    {
        state.counters["held_MiB_peak"] = double(heldPeak) / (1024 * 1024);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["rss_MiB_peak"] = double(usage.ru_maxrss) / 1024;
    }
}

void BM_CommandSkip(benchmark::State &state)
{
    RunCommandSkip(state, false, false);
}
BENCHMARK(BM_CommandSkip)
    ->Args({640, 0})
    ->Args({1280, 0})
    ->Args({1280, 32})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_CommandSkipPresentation(benchmark::State &state)
{
    RunCommandSkip(state, true, false);
}
BENCHMARK(BM_CommandSkipPresentation)->Args({1280, 0})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CommandSkipVoice(benchmark::State &state)
{
    RunCommandSkip(state, false, true);
}
BENCHMARK(BM_CommandSkipVoice)->Args({1280, 0})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CommandSkipBackgrounds(benchmark::State &state)
{
    RunCommandSkip(state, false, false, true);
}
BENCHMARK(BM_CommandSkipBackgrounds)->Args({1280, 0})->Args({1280, 32})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CommandSkipDistinctBackgrounds(benchmark::State &state)
{
    RunCommandSkip(state, false, false, false, true);
}
BENCHMARK(BM_CommandSkipDistinctBackgrounds)->Args({1280, 0})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
