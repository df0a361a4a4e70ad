// Speed of one frame of a 1280 x 720 screen transition drawn by the stage and presented to a headless window under
// SDL's offscreen driver, on the software renderer and on the GPU renderer (OpenGL through EGL; Mesa's llvmpipe
// where there is no GPU; each GPU frame waits until it is drawn): a rule transition (the mask computed from the
// rule image, the prepared picture shown through it over the shown one) and, for comparison, a cross-fade and a
// frame without a transition; also the rule mask alone. The prepared picture is drawn once, as in a transition
// whose layers do not move.
#include "../support/LargeDesktop.h"
#include "engine/CStage.h"
#include "foundation/CDynamicVariables.h"
#include "graphics/CSurface.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "platform/Window.h"
#include "win32/CGameWindow.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

using namespace tavmere;

namespace
{

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Screen
{
    CLargeDesktop desktop;
    std::unique_ptr<CGameWindow> window;
    std::unique_ptr<CStage> stage;
    std::shared_ptr<CGpuRenderer> gpuRenderer;

    std::shared_ptr<CTavmereLayer> Picture(uint32_t seed)
    {
        std::shared_ptr<ISurface> image = stage->GetSurfaceFactory()->Create();
        image->Init(kWidth, kHeight, ISurface::BITS_24, 0);
        image->Lock();
        std::mt19937 rng(seed);
        for (int y = 0; y < kHeight; ++y)
        {
            uint32_t *row = reinterpret_cast<uint32_t *>(image->GetLine(y));
            for (int x = 0; x < kWidth; ++x)
                row[x] = rng() | 0xff000000u;
        }
        image->Unlock();
        std::shared_ptr<ILayer> layer = stage->GetLayerFactory()->Create();
        layer->SetSurface(image);
        return std::make_shared<CTavmereLayer>(stage->GetSurfaceManager(), layer);
    }

    // False when the window or the asked renderer could not be made.
    bool Open(int transition, bool gpu)
    {
        const char *driver = std::getenv("SDL_VIDEODRIVER");
        if (driver == nullptr || std::string(driver) != "offscreen")
        {
            platform::Shutdown();
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
        platform::SetDisplayMetrics(&desktop);
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetInt("ini.Width", kWidth);
        board.SetInt("ini.Height", kHeight);
        board.SetBool("ini.ForceSoftwareRender", !gpu);
        board.SetBool("ini.ForceGpuRender", gpu);
        window = std::make_unique<CGameWindow>();
        platform::SetOpenGLWindows(gpu);
        const int failed = window->Create(0, 0, kWidth, kHeight, 1, "TavmereStageBenchmark", "", platform::WS_POPUP,
                                          platform::SW_SHOW, nullptr);
        platform::SetOpenGLWindows(false);
        if (failed != 0)
            return false;
        stage = std::make_unique<CStage>(window.get());
        if (!stage->HasRenderer() || stage->IsSoftwareRenderer() == gpu)
            return false;
        gpuRenderer = std::dynamic_pointer_cast<CGpuRenderer>(stage->GetRenderer()->GetCurrentRenderer());
        const std::shared_ptr<CTavmereLayer> &root = stage->GetRootLayerSet();
        root->SetChild("bg", Picture(1));
        root->CommitBack();
        root->SetChild("bg", Picture(2));
        // A rule of soft diagonal stripes.
        CSurface &rule = *stage->GetRuleSurface();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                rule.GetLine(y)[x] = uint8_t((x + y) * 255 / (kWidth + kHeight));
        stage->SetTransitionState(transition);
        stage->SetTransitionVagueness(32);
        stage->GetTransitionLayer()->SetAlpha(128);
        // The first frames clear the screen and draw the prepared picture.
        stage->Draw();
        stage->Draw();
        return true;
    }

    ~Screen()
    {
        gpuRenderer.reset();
        stage.reset();
        window.reset();
        platform::SetDisplayMetrics(nullptr);
        CDynamicVariables::ReleaseInstance();
    }
};

// Argument 0: the software renderer; 1: the GPU renderer.
void Frame(benchmark::State &state, int transition)
{
    const bool gpu = state.range(0) != 0;
    state.SetLabel(gpu ? "gpu" : "software");
    Screen screen;
    if (!screen.Open(transition, gpu))
    {
        state.SkipWithError(gpu ? "the GPU renderer did not start" : "no headless window with the software renderer");
        return;
    }
    int value = -32;
    for (auto _ : state)
    {
        screen.stage->SetTransitionValue(value);
        value = value == 287 ? -32 : value + 1;
        screen.stage->Draw();
        if (screen.gpuRenderer)
            screen.gpuRenderer->Finish();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_RuleTransitionFrame(benchmark::State &state)
{
    Frame(state, CStage::TRANSITION_RULE);
}
BENCHMARK(BM_RuleTransitionFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FadeFrame(benchmark::State &state)
{
    Frame(state, CStage::TRANSITION_FADE);
}
BENCHMARK(BM_FadeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainFrame(benchmark::State &state)
{
    Frame(state, CStage::TRANSITION_NONE);
}
BENCHMARK(BM_PlainFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RuleMask(benchmark::State &state)
{
    CSurface rule, mask;
    rule.Init(kWidth, kHeight, ISurface::BITS_8, 0);
    mask.Init(kWidth, kHeight, ISurface::BITS_8, 0);
    std::mt19937 rng(3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            rule.GetLine(y)[x] = uint8_t(rng());
    int value = -32;
    for (auto _ : state)
    {
        CStage::ComputeRuleMask(mask, rule, value, 32);
        value = value == 287 ? -32 : value + 1;
        benchmark::DoNotOptimize(mask.GetLine(0));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RuleMask)->Unit(benchmark::kMillisecond);

} // namespace
