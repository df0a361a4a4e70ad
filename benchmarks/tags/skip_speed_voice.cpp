// Skip speed: a scenario of 1,000 pages of about 400 Japanese characters (with ruby), each ending in a click wait
// and a page break, run by the engine in command skip on the software renderer of a headless window, every frame
// drawn and presented as the main window does. While skipping a click wait lasts one frame, so each page is
// printed, laid out and drawn once. Argument: the screen width (640 x 480 or 1280 x 720); the message box takes
// most of the screen. Counters: pages_per_s, the scenario's pages per second; screens_per_s, the frames drawn per
// second (a page too long for the smaller box takes two). A second argument of 1 puts a voice on every page, the
// demo's Ogg Vorbis intro (1.5 s of 44.1 kHz stereo) under a hundred names, so that each page's voice is a file
// of its own to open, as a game's are.
#include "../support/LargeDesktop.h"
#include "../text/JapaneseBook.h"

#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"
#include "platform/Window.h"
#include "text/CFontRenderer.h"
#include "text/CLinkableTextLayer.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace tavmere;

namespace
{

constexpr int kPages = 1000;
constexpr int kCharsPerPage = 400;
constexpr int kVoiceFiles = 100;

std::string ReadAll(const std::string &path)
{
    std::string bytes;
    if (std::FILE *file = std::fopen(path.c_str(), "rb"))
    {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

// The scenario: a background, then every page of the book with ruby, a click
// wait and a page break.
std::string Scenario(bool voices)
{
    std::string text = "[lyc id=0 width=1280 height=720 color=203040]\n[flip]\n";
    int number = 0;
    for (const std::vector<CUnit> &page : MakeJapaneseBook(kPages, kCharsPerPage, 25))
    {
        if (voices)
            text += "[voice id=v file=voice/v" + std::to_string(number++ % kVoiceFiles) + "]";
        for (const CUnit &unit : page)
        {
            if (unit.ruby.empty())
                text += unit.text;
            else
                text += "[ruby text=\"" + unit.ruby + "\"]" + unit.text + "[/ruby]";
        }
        text += voices ? "[/voice]@\n[rp]\n" : "@\n[rp]\n";
    }
    return text + "[exit]\n";
}

struct CGame
{
    CLargeDesktop desktop;
    std::string folder;
    std::unique_ptr<CGameWindow> window;
    std::unique_ptr<CTavmere> engine;
    CInput *input = nullptr;
    uint32_t now = 1000;

    // False when no headless window with the software renderer could be made.
    bool Open(int width, int height, bool voices)
    {
        // The demo's intro.
        const std::string voice = ReadAll(std::string(TAVMERE_SOURCE_DIR) + "/demo/sound/theme_a.ogg");
        if (voices && voice.empty())
            return false;
        char pattern[] = "/tmp/tavmere-skip-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        folder = pattern;
        if (chdir(folder.c_str()) != 0)
            return false;
        std::FILE *file = std::fopen("main.iet", "wb");
        const std::string scenario = Scenario(voices);
        std::fwrite(scenario.data(), 1, scenario.size(), file);
        std::fclose(file);
        if (voices)
        {
            std::filesystem::create_directory("voice");
            for (int i = 0; i < kVoiceFiles; ++i)
            {
                std::FILE *out = std::fopen(("voice/v" + std::to_string(i) + ".ogg").c_str(), "wb");
                std::fwrite(voice.data(), 1, voice.size(), out);
                std::fclose(out);
            }
        }
        if (std::getenv("SDL_VIDEODRIVER") == nullptr)
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (std::getenv("SDL_AUDIODRIVER") == nullptr)
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::SetDisplayMetrics(&desktop);
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetInt("ini.Width", width);
        board.SetInt("ini.Height", height);
        board.SetBool("ini.ForceSoftwareRender", true);
        board.SetString("ini.Boot", "main.iet");
        window = std::make_unique<CGameWindow>();
        if (window->Create(0, 0, width, height, 1, "TavmereSkipBenchmark", "", platform::WS_POPUP, platform::SW_SHOW,
                           nullptr) != 0)
            return false;
        input = CInput::CreateInstance(window->GetHwnd());
        engine = std::make_unique<CTavmere>(window.get());
        return engine->GetStage() && engine->GetStage()->IsSoftwareRenderer();
    }

    // Boots the game in command skip, which may pass text not read before (a boot keeps both), and gives the
    // message layer its box: 24-pixel text with a shadow, 10-pixel ruby.
    bool Boot(int width, int height)
    {
        engine->DispatchTag(CScriptBlock("skip", "unread", "1"), false);
        engine->SetCommandSkip(true, true);
        if (engine->Boot())
            return false;
        CTextLayer::CProperty &p = engine->GetStage()->GetCurrentMessageLayer()->GetProperty();
        p.m_left = 20;
        p.m_top = 20;
        p.m_width = width - 40;
        p.m_height = height - 40;
        p.m_rubySize = 10;
        p.m_style = CTextLayer::CProperty::STYLE::SHADOW;
        return true;
    }

    // One frame as the main window runs it: tweens, input, the engine, the drawing.
    void Frame()
    {
        now += 16;
        TweenRegistryUpdate(now);
        input->Update(now);
        engine->Update(now);
        engine->Draw();
    }

    ~CGame()
    {
        engine.reset();
        CInput::ReleaseInstance();
        window.reset();
        platform::SetDisplayMetrics(nullptr);
        CDynamicVariables::ReleaseInstance();
        TweenRegistryClear();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

void BM_CommandSkip(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int height = width == 640 ? 480 : width * 9 / 16;
    CGame game;
    if (!game.Open(width, height, state.range(1) != 0))
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    int64_t pages = 0;
    int64_t frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!game.Boot(width, height))
        {
            state.SkipWithError("the scenario did not load");
            return;
        }
        state.ResumeTiming();
        for (int frame = 0; frame < kPages * 4 && game.engine->GetStatus() != CTavmere::STATUS::END; ++frame)
        {
            game.Frame();
            ++frames;
        }
        pages += kPages;
    }
    if (game.engine->GetStatus() != CTavmere::STATUS::END)
        state.SkipWithError("the scenario did not reach its end");
    state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    // A page that does not fit the smaller screen's box takes two screens, each one frame.
    state.counters["screens_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["glyph_MiB"] = double(CFontRenderer::GetGlyphMemory()) / (1024 * 1024);
}
BENCHMARK(BM_CommandSkip)
    ->Args({640, 0})
    ->Args({1280, 0})
    ->Args({1280, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
