// The engine's share of a frame and of the start: one main-window frame (tween registry, input poll, engine
// frame, draw) while the game waits for a click, and building an engine and booting a small scenario.
#include "../../tests/foundation/TempDirectory.h"
#include "engine/CMainWindow.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "platform/Window.h"
#include "win32/CInput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace tavmere;

namespace
{

void UseHeadlessDisplay()
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

void BM_FrameWhileWaitingForAClick(benchmark::State &state)
{
    UseHeadlessDisplay();
    testing::TempDirectory directory;
    directory.Write("main.iet", "[@]\n[exit]\n");
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "main.iet");
    {
        CMainWindow window;
        if (window.CreateFitted(CWindow::CENTER, CWindow::CENTER, 800, 600, 1, "Tavmere", "",
                                platform::WS_OVERLAPPED | platform::WS_CAPTION, platform::SW_SHOW, nullptr) != 0)
        {
            state.SkipWithError("the window or the boot failed");
            return;
        }
        window.Update();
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
BENCHMARK(BM_FrameWhileWaitingForAClick);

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
        benchmark::DoNotOptimize(engine.GetScenarios().size());
    }
    CDynamicVariables::ReleaseInstance();
}
BENCHMARK(BM_BuildAndBoot)->Unit(benchmark::kMicrosecond);

} // namespace
