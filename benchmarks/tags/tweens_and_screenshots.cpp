// Speed of the layer tweens under a rule transition and of the thumbnail screenshot, measured through whole
// main-window frames (tween registry, input poll, engine frame, draw and present) on the software renderer at
// 1280 x 720 under SDL's dummy driver:
//   BM_TweensUnderRuleTransition  100 image layers tweening at once (position with alpha, or with rotation) in
//                                 the picture that a rule transition reveals: the prepared picture is drawn
//                                 again in every frame;
//   BM_SaveThumbnail              "savess" of a 160 x 120 thumbnail of the last capture, written below the save
//                                 folder (scaling, PNG encoding, temporary file and rename).
// A frame of 60 fps has 16.7 ms; a quarter of one core is 4.2 ms a frame.
#include "../../tests/foundation/TempDirectory.h"
#include "../support/LargeDesktop.h"
#include "engine/CMainWindow.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "graphics/CPng.h"
#include "graphics/CSurface.h"
#include "platform/Window.h"
#include "script/CScriptBlock.h"
#include "win32/CFps.h"
#include "win32/CInput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace tavmere;

namespace
{

// A 1280 x 720 game in a fitting window on the software renderer; the scenario runs until it stands still.
struct Game
{
    testing::TempDirectory directory;
    CLargeDesktop desktop;
    std::unique_ptr<CMainWindow> window;

    bool Open(const std::string &main)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        platform::SetDisplayMetrics(&desktop);
        directory.Write("main.iet", main);
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("ini.Boot", "main.iet");
        board.SetString("ini.Charset", "UTF-8");
        board.SetInt("ini.Width", 1280);
        board.SetInt("ini.Height", 720);
        board.SetBool("ini.ForceSoftwareRender", true);
        window = std::make_unique<CMainWindow>();
        if (window->CreateFitted(CWindow::CENTER, CWindow::CENTER, 1280, 720, 1, "Tavmere", "", platform::WS_POPUP,
                                 platform::SW_SHOW, nullptr) != 0)
            return false;
        for (int i = 0; i < 20; ++i)
            Frame();
        return true;
    }

    // One frame as the application runs it, without waiting for the frame's slot: the clock is read (the tweens
    // move with it), then the frame and its picture.
    void Frame()
    {
        window->GetFps().GetTime();
        window->Update();
        window->Draw();
    }

    ~Game()
    {
        window.reset();
        CInput::ReleaseInstance();
        platform::SetDisplayMetrics(nullptr);
        CDynamicVariables::ReleaseInstance();
    }
};

// An 8-bit rule of a quarter of the screen, repeated by the transition.
void WriteRule(const testing::TempDirectory &directory)
{
    auto rule = std::make_shared<CSurface>();
    rule->Init(320, 180, ISurface::BITS_8, 0);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            rule->GetLine(y)[x] = uint8_t((x + y) * 255 / 500);
    CPng::COutputBuffer png;
    CPng().Encode(rule, png, -1);
    directory.Write("rule.png", std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
}

// Argument 0: each layer's position and alpha tween; 1: its rotation tweens too, so that every layer is resampled
// in every frame.
void BM_TweensUnderRuleTransition(benchmark::State &state)
{
    const bool rotate = state.range(0) != 0;
    std::string main = "[lyc id=bg width=1280 height=720 color=203040]\n[flip]\n"
                       "[lyc id=bg width=1280 height=720 color=402010]\n";
    for (int i = 0; i < 100; ++i)
    {
        const std::string id = "s" + std::to_string(i);
        main += "[lyc id=" + id + " width=64 height=64 color=" + (i % 2 ? "80ff8040]\n" : "40a0ff]\n");
        main += "[lytween id=" + id + " param=left from=0 to=1200 time=" + std::to_string(1000 + i * 10) +
                " loop=-1 ease=easeinout_sine]\n";
        main += "[lytween id=" + id + " param=top from=" + std::to_string(i * 6) +
                " to=" + std::to_string(700 - i * 6) + " time=1500 yoyo=-1]\n";
        main += rotate ? "[lytween id=" + id + " param=rotate from=0 to=360 time=3000 loop=-1]\n"
                       : "[lytween id=" + id + " param=alpha from=255 to=64 time=2000 yoyo=-1]\n";
    }
    main += "[trans type=2 rule=rule.png time=3600000 vague=32 input=0]\n[stop]\n";
    Game game;
    WriteRule(game.directory);
    if (!game.Open(main))
    {
        state.SkipWithError("the window or the boot failed");
        return;
    }
    if (game.window->GetEngine()->GetStatus() != CCaret::STATUS::WAIT)
    {
        state.SkipWithError("the transition did not start");
        return;
    }
    for (auto _ : state)
        game.Frame();
    state.SetLabel(rotate ? "1280x720 software, 100 layers moving and turning"
                          : "1280x720 software, 100 layers moving and fading");
}
BENCHMARK(BM_TweensUnderRuleTransition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SaveThumbnail(benchmark::State &state)
{
    Game game;
    if (!game.Open("[lyc id=bg width=1280 height=720 color=203040]\n[lyc id=a width=640 height=360 color=ff8000]\n"
                   "[flip]\n[wait time=20]\n[takess]\n[stop]\n"))
    {
        state.SkipWithError("the window or the boot failed");
        return;
    }
    for (int i = 0; i < 10000 && game.window->GetEngine()->GetStatus() != CCaret::STATUS::STOP; ++i)
        game.Frame();
    // The window's start chose a save folder of its own.
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", game.directory.Path());
    CScriptBlock savess("savess", "file", "thumbnails/slot01", 1);
    savess.SetAttribute("width", "160");
    savess.SetAttribute("height", "120");
    // The window's own engine is the engine class (IGameLoop::NewEngine).
    CTavmere &engine = *static_cast<CTavmere *>(game.window->GetEngine());
    for (auto _ : state)
        engine.DispatchTag(savess, false);
    if (!std::filesystem::exists(game.directory.Path() + "/thumbnails/slot01.png"))
        state.SkipWithError("no thumbnail was written");
}
BENCHMARK(BM_SaveThumbnail)->Unit(benchmark::kMillisecond);

} // namespace
