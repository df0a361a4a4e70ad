// A page typed out: 120 Japanese characters fading in one after another (each over 150 ms, 30 ms apart) over a
// 1280 x 720 background and a figure, on the software renderer of a headless window, every frame updated, drawn
// and presented as the main window does, until the page has appeared. BM_TypingPage/0 draws and shows only the
// damaged parts of each frame (as the engine does); /1 asks for the whole frame every time (as it did before).
// Counters: s_per_frame, the engine's time for one frame; shown_share, the part of the screen presented per frame.
#include "../support/HeadlessEngine.h"
#include "../text/JapaneseBook.h"

#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "foundation/TweenRegistry.h"
#include "text/CLinkableTextLayer.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kChars = 120;
// Enough frames for the last character to start (120 x 30 ms) and finish (150 ms), at 16 ms a frame.
constexpr int kFrames = (kChars * 30 + 150) / 16 + 4;

std::string Scenario()
{
    std::string text = "[lyc id=0 width=1280 height=720 color=203040][lyc id=1 width=420 height=640 color=c08060]"
                       "[lyprop id=1 left=430 top=40][flip]"
                       "[scetween mode=add type=in param=alpha diff=-255 time=150 delay=30]";
    const std::vector<std::vector<CUnit>> book = MakeJapaneseBook(1, kChars, 0);
    for (const CUnit &unit : book[0])
        text += unit.text;
    return text + "@\n[exit]\n";
}

void BM_TypingPage(benchmark::State &state)
{
    const bool whole = state.range(0) != 0;
    CHeadlessEngine game;
    game.folder.Write("main.iet", Scenario());
    if (!game.Make(kWidth, kHeight, "TavmereTypingBenchmark") || !game.engine->GetServices().stage ||
        !game.engine->GetServices().stage->IsSoftwareRenderer())
    {
        state.SkipWithError("no headless window with the software renderer");
        return;
    }
    CTavmere &engine = *game.engine;
    auto screen =
        std::dynamic_pointer_cast<CGdiRenderer>(engine.GetServices().stage->GetRenderer()->GetCurrentRenderer());
    uint32_t now = 1000;
    int64_t frames = 0;
    uint64_t shown = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (engine.Boot())
        {
            state.SkipWithError("the scenario did not load");
            break;
        }
        CTextLayer::CProperty &p = engine.GetServices().stage->GetCurrentMessageLayer()->GetProperty();
        p.m_left = 40;
        p.m_top = 500;
        p.m_width = kWidth - 80;
        p.m_height = 200;
        const uint64_t before = screen->GetPresentedPixels();
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            now += 16;
            TweenRegistryUpdate(now);
            game.input->Update(now);
            engine.Update(now);
            if (whole)
                engine.GetServices().stage->ForceRedraw();
            engine.Draw();
        }
        frames += kFrames;
        shown += screen->GetPresentedPixels() - before;
    }
    state.counters["s_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["shown_share"] = frames > 0 ? double(shown) / double(frames) / (double(kWidth) * kHeight) : 0.0;
}
BENCHMARK(BM_TypingPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
