// Frames per second of a 1280 x 720 scene through each renderer, drawn and presented headless under SDL's
// offscreen driver (OpenGL through EGL; Mesa's llvmpipe where there is no GPU): an opaque background and N
// moving 256 x 256 sprites with alpha (an opaque figure with a soft edge, transparent around it), moved by whole
// pixels every frame. The first argument selects the renderer (0 software, 1 GPU), the second is N. GPU frames
// are waited for, so that each measures the drawing and not only the asking. A video driver named in
// SDL_VIDEODRIVER is kept: with SDL_VIDEODRIVER=x11 (and DISPLAY) the frames go through a real X11 window, the
// way a player sees them, copies to the X server included. Counters: fps; cpu_us, the processor time of the whole
// process per frame (every thread's); draw_us, the time from the start of a frame to its last draw; present_us, the
// time its presenting took.
//
// PacedTween is a game at 60 frames a second, where more threads cannot buy a frame: the same window, the opaque
// background and a 640 x 480 half-transparent layer moving and fading over it, each frame drawn whole and then
// waited out. Its counters are cpu_pct, the share of one processor the process used, and cpu_us per frame.
#include "graphics/CLayer.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "platform/Window.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGpuLayer.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGpuSurface.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tavmere;

namespace
{

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSprite = 256;

struct CSprite
{
    std::shared_ptr<ILayer> layer;
    int x, y, dx, dy;
};

void Paint(ISurface &surface, bool sprite, std::mt19937 &rng)
{
    const uint32_t tint = rng();
    surface.Lock();
    for (int y = 0; y < surface.GetHeight(); ++y)
    {
        uint8_t *row = surface.GetLine(y);
        for (int x = 0; x < surface.GetWidth(); ++x)
        {
            uint8_t *p = row + x * 4;
            p[0] = uint8_t(x + (tint & 255));
            p[1] = uint8_t(y + ((tint >> 8) & 255));
            p[2] = uint8_t((x ^ y) + (tint >> 16));
            p[3] = 255;
            if (sprite)
            {
                const double u = (x - 127.5) / 110.0, v = (y - 127.5) / 125.0;
                const double inside = (1.0 - std::sqrt(u * u + v * v)) * 110.0 / 4.0;
                p[3] = uint8_t(inside >= 1.0 ? 255 : inside <= 0.0 ? 0 : int(inside * 255.0));
            }
        }
    }
    surface.Unlock();
}

double CpuSecondsSince(std::clock_t start)
{
    return double(std::clock() - start) / double(CLOCKS_PER_SEC);
}

struct CScene
{
    std::shared_ptr<IGraphicsRenderer> renderer;
    std::shared_ptr<CGpuRenderer> gpuRenderer;
    std::shared_ptr<ILayerFactory> layers;
    std::shared_ptr<ISurfaceFactory> surfaces;
    std::shared_ptr<ILayer> background;
    std::mt19937 rng{7};

    std::shared_ptr<ISurface> Picture(int width, int height, bool sprite)
    {
        auto picture = surfaces->Create();
        picture->Init(width, height, sprite ? ISurface::BITS_32 : ISurface::BITS_24, 0);
        Paint(*picture, sprite, rng);
        return picture;
    }
};

// A window, a renderer of the kind asked for and the opaque background, for run to draw with.
template <typename TRun> void WithScene(benchmark::State &state, bool gpu, TRun &&run)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    platform::RegisterClass("TavmereBenchmark", &platform::DefWindowProc);
    platform::SetOpenGLWindows(gpu);
    platform::WindowHandle window =
        platform::CreateWindow("TavmereBenchmark", "", platform::WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr);
    platform::SetOpenGLWindows(false);
    if (window == nullptr)
    {
        state.SkipWithError((std::string("no window: ") + SDL_GetError()).c_str());
        return;
    }
    platform::ShowWindow(window, platform::SW_SHOW);
    {
        CScene scene;
        if (gpu)
        {
            scene.gpuRenderer = std::make_shared<CGpuRenderer>();
            scene.renderer = scene.gpuRenderer;
            scene.layers = std::make_shared<CGpuLayerFactory>(scene.gpuRenderer);
            scene.surfaces = std::make_shared<CGpuSurfaceFactory>(scene.gpuRenderer);
        }
        else
        {
            auto gdi = std::make_shared<CGdiRenderer>();
            scene.renderer = gdi;
            scene.layers = std::make_shared<CLayerFactory>(gdi);
            scene.surfaces = std::make_shared<CSurfaceFactory>();
        }
        if (scene.renderer->Init(window))
        {
            state.SkipWithError(gpu ? scene.gpuRenderer->GetLastError().c_str() : "no software frame");
        }
        else
        {
            scene.background = scene.layers->Create();
            scene.background->SetSurface(scene.Picture(kWidth, kHeight, false));
            run(scene);
        }
    }
    platform::DestroyWindow(window);
    platform::Shutdown();
}

void SpriteScene(benchmark::State &state)
{
    const int count = int(state.range(1));
    WithScene(state, state.range(0) == 1, [&](CScene &scene) {
        std::mt19937 &rng = scene.rng;
        // A handful of sprite pictures shared by the sprites, as a game shows few characters many times.
        std::vector<std::shared_ptr<ISurface>> pictures;
        for (int i = 0; i < 8; ++i)
            pictures.push_back(scene.Picture(kSprite, kSprite, true));
        std::vector<CSprite> sprites;
        for (int i = 0; i < count; ++i)
        {
            CSprite sprite{scene.layers->Create(), int(rng() % (kWidth - kSprite)), int(rng() % (kHeight - kSprite)),
                           int(rng() % 7) - 3, int(rng() % 7) - 3};
            sprite.layer->SetSurface(pictures[size_t(i) % pictures.size()]);
            sprites.push_back(sprite);
        }
        double drawT = 0, presentT = 0;
        const std::clock_t cpuStart = std::clock();
        for (auto _ : state)
        {
            for (CSprite &sprite : sprites)
            {
                if (sprite.x + sprite.dx < 0 || sprite.x + sprite.dx > kWidth - kSprite)
                    sprite.dx = -sprite.dx;
                if (sprite.y + sprite.dy < 0 || sprite.y + sprite.dy > kHeight - kSprite)
                    sprite.dy = -sprite.dy;
                sprite.x += sprite.dx;
                sprite.y += sprite.dy;
                sprite.layer->SetLeft(sprite.x);
                sprite.layer->SetTop(sprite.y);
            }
            auto c0 = std::chrono::steady_clock::now();
            scene.renderer->RenderStart();
            scene.background->Draw(CMatrix2D(), 255.0f);
            for (CSprite &sprite : sprites)
                sprite.layer->Draw(CMatrix2D(), 255.0f);
            auto c1 = std::chrono::steady_clock::now();
            scene.renderer->RenderEnd();
            auto c2 = std::chrono::steady_clock::now();
            drawT += std::chrono::duration<double>(c1 - c0).count();
            presentT += std::chrono::duration<double>(c2 - c1).count();
            if (scene.gpuRenderer)
                scene.gpuRenderer->Finish();
        }
        state.counters["cpu_us"] = CpuSecondsSince(cpuStart) / double(state.iterations()) * 1e6;
        state.counters["draw_us"] = drawT / double(state.iterations()) * 1e6;
        state.counters["present_us"] = presentT / double(state.iterations()) * 1e6;
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    });
}

void PacedTween(benchmark::State &state)
{
    WithScene(state, state.range(0) == 1, [&](CScene &scene) {
        auto picture = scene.surfaces->Create();
        picture->Init(640, 480, ISurface::BITS_32, 0);
        Paint(*picture, false, scene.rng);
        // Half transparent: every pixel's alpha 128.
        picture->Lock();
        for (int y = 0; y < picture->GetHeight(); ++y)
            for (int x = 0; x < picture->GetWidth(); ++x)
                picture->GetLine(y)[x * 4 + 3] = 128;
        picture->Unlock();
        auto layer = scene.layers->Create();
        layer->SetSurface(picture);
        const auto frameTime = std::chrono::microseconds(16667);
        auto next = std::chrono::steady_clock::now();
        int frame = 0;
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            layer->SetLeft(320 + (frame % 120) * 2);
            layer->SetTop(120 + (frame % 60));
            const float opacity = float(128 + (frame % 128));
            ++frame;
            scene.renderer->RenderStart();
            scene.background->Draw(CMatrix2D(), 255.0f);
            layer->Draw(CMatrix2D(), opacity);
            scene.renderer->RenderEnd();
            if (scene.gpuRenderer)
                scene.gpuRenderer->Finish();
            next += frameTime;
            std::this_thread::sleep_until(next);
        }
        const double cpu = CpuSecondsSince(cpuStart);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.counters["cpu_pct"] = cpu / wall * 100.0;
        state.counters["cpu_us"] = cpu / double(state.iterations()) * 1e6;
    });
}

} // namespace

BENCHMARK(SpriteScene)
    ->ArgNames({"gpu", "sprites"})
    ->ArgsProduct({{0, 1}, {10, 50, 100, 200}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// 180 frames: three seconds at 60 frames a second.
BENCHMARK(PacedTween)->ArgNames({"gpu"})->Arg(0)->Iterations(180)->Unit(benchmark::kMillisecond)->UseRealTime();
