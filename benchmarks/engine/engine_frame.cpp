// The engine's share of a frame and of the start: one main-window frame (tween registry, input poll, engine
// frame, draw) while the game waits for a click, and building an engine and booting a small scenario.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CMainWindow.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "platform/Window.h"
#include "win32/CInput.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

using namespace tavmere;

namespace
{

void UseHeadlessDisplay()
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// Measures main-window frames (the update, then the draw it decides on) of a game booted from main, once settle has
// brought it to the frames measured; the game must then be waiting for a click.
template <typename Settle>
void MeasureFramesAtTheClickWait(benchmark::State &state, const std::string &main, Settle settle)
{
    UseHeadlessDisplay();
    testing::TempDirectory directory;
    directory.Write("main.iet", main);
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "main.iet");
    CDynamicVariables::GetInstance()->SetString("ini.Charset", "UTF-8");
    {
        CMainWindow window;
        if (window.CreateFitted(CWindow::CENTER, CWindow::CENTER, 800, 600, 1, "Tavmere", "",
                                platform::WS_OVERLAPPED | platform::WS_CAPTION, platform::SW_SHOW, nullptr) != 0)
        {
            state.SkipWithError("the window or the boot failed");
            return;
        }
        settle(window);
        for (auto _ : state)
        {
            window.Update();
            window.Draw();
        }
        if (window.GetEngine()->GetStatus() != CCaret::STATUS::CLICK_WAIT)
        {
            state.SkipWithError("the game does not wait");
        }
    }
    CInput::ReleaseInstance();
    CDynamicVariables::ReleaseInstance();
}

void BM_FrameWhileWaitingForAClick(benchmark::State &state)
{
    MeasureFramesAtTheClickWait(state, "[@]\n[exit]\n", [](CMainWindow &window) { window.Update(); });
}
BENCHMARK(BM_FrameWhileWaitingForAClick);

// The same frame over a scene at rest: a backdrop, a few pictures, a group and a page of message text. The
// update's pass still runs (the mouse reaches the layers through it) while the tree's digest is kept.
void BM_FrameAtRestWithLayersAndAMessage(benchmark::State &state)
{
    std::string main = "[lyc id=bg width=800 height=600 color=203040]\n";
    for (int i = 0; i < 6; ++i)
    {
        const std::string id = "pic" + std::to_string(i);
        main += "[lyc id=" + id + " width=120 height=160 color=80" + std::to_string(i) + "0c0]\n[lyprop id=" + id +
                " left=" + std::to_string(20 + 120 * i) + " top=100]\n";
    }
    main += "[lyc id=group.face width=64 height=64 color=ffe0c0][lyprop id=group left=600 top=40]\n";
    main += "[flip]\n雨はやんで、窓の下の通りはまた静かになった。@\n[exit]\n";
    // Until the whole message has appeared and the frames after it have settled (the engine's clock is real time
    // here).
    MeasureFramesAtTheClickWait(state, main, [](CMainWindow &window) {
        const auto start = std::chrono::steady_clock::now();
        auto settled = start;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10) &&
               (window.GetEngine()->GetStatus() != CCaret::STATUS::CLICK_WAIT ||
                std::chrono::steady_clock::now() - settled < std::chrono::milliseconds(300)))
        {
            if (window.GetEngine()->GetStatus() != CCaret::STATUS::CLICK_WAIT)
            {
                settled = std::chrono::steady_clock::now();
            }
            window.Update();
            window.Draw();
        }
    });
}
BENCHMARK(BM_FrameAtRestWithLayersAndAMessage);

void BM_BuildAndBoot(benchmark::State &state)
{
    testing::TempDirectory directory;
    std::string main;
    for (int i = 0; i < 200; ++i)
    {
        main += "[call label=l" + std::to_string(i) + "]\n";
    }
    for (int i = 0; i < 200; ++i)
    {
        main += "*l" + std::to_string(i) + "\n[return]\n";
    }
    directory.Write("main.iet", main);
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "main.iet");
    for (auto _ : state)
    {
        CTavmere engine(nullptr);
        if (engine.Boot())
        {
            state.SkipWithError("main.iet does not load");
            break;
        }
        benchmark::DoNotOptimize(engine.GetServices().scenarioStore.GetFiles().size());
    }
    CDynamicVariables::ReleaseInstance();
}
BENCHMARK(BM_BuildAndBoot)->Unit(benchmark::kMicrosecond);

} // namespace
