// Frames per second of a 1280 x 720 scene through each renderer, drawn and presented headless under SDL's
// offscreen driver (OpenGL through EGL; Mesa's llvmpipe where there is no GPU): an opaque background and N
// moving 256 x 256 sprites with alpha (an opaque figure with a soft edge, transparent around it), moved by whole
// pixels every frame. The first argument selects the renderer (0 software, 1 GPU), the second is N, the third the
// number of busy processes the case starts beside itself (each spins on a processor until the case ends, and is
// ended by its process id): 8 loads an 8-processor machine whole. Software frames are drawn as the stage draws
// them: the layers' draws are recorded, compared with the frame on screen, and the parts that changed are drawn
// again and shown. GPU frames are waited for, so that each measures the drawing and not only the asking. A video
// driver named in SDL_VIDEODRIVER is kept: with SDL_VIDEODRIVER=x11 (and DISPLAY) the frames go through a real
// X11 window, the way a player sees them, copies to the X server included. Counters: fps; cpu_us, the processor
// time of the whole process per frame (every thread's, the busy processes' not); draw_us, the time from the start
// of a frame to its last draw; present_us, the time its presenting took.
//
// The paced cases are games at 60 frames a second, run by the engine's own frame loop and pacing for three seconds,
// where more threads cannot buy a frame. PacedTween: the same window, the opaque background and a 640 x 480
// half-transparent layer moving and fading over it. PacedSprites: 100 half-transparent 256 x 256 sprites moving
// over the background. Counters: cpu_pct, the share of one processor the process used; cpu_us per frame drawn; fps,
// the frames drawn a second.
#include "engine/CStage.h"
#include "foundation/CRect.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "graphics/DrawList.h"
#include "graphics/FrameSignature.h"
#include "platform/Window.h"
#include "win32/CGameApplication.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGpuLayer.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGpuSurface.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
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

// sprite: an opaque figure with a soft edge, transparent around it; half: every pixel's alpha 128.
void Paint(ISurface &surface, bool sprite, std::mt19937 &rng, bool half = false)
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
            p[3] = half ? 128 : 255;
            if (sprite && !half)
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

// Busy processes beside the measured one: shells that spin until the measuring process is gone, ended by their
// process ids when the case ends. They are spawned, not forked: a forked copy of this process would make every page
// it writes afterwards a copy-on-write fault, which on some virtual machines costs more than the frames measured.
class CBusyProcesses
{
public:
    explicit CBusyProcesses(int count)
    {
        const std::string loop = "while kill -0 " + std::to_string(getpid()) + " 2>/dev/null; do :; done";
        char shell[] = "/bin/sh", dashC[] = "-c";
        std::vector<char> script(loop.begin(), loop.end());
        script.push_back('\0');
        char *const arguments[] = {shell, dashC, script.data(), nullptr};
        for (int i = 0; i < count; ++i)
        {
            pid_t pid = 0;
            if (posix_spawn(&pid, shell, nullptr, nullptr, arguments, environ) == 0)
                m_pids.push_back(pid);
        }
    }
    ~CBusyProcesses()
    {
        for (const pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    CBusyProcesses(const CBusyProcesses &) = delete;
    CBusyProcesses &operator=(const CBusyProcesses &) = delete;

private:
    std::vector<pid_t> m_pids;
};

struct CScene
{
    std::shared_ptr<IGraphicsRenderer> renderer;
    std::shared_ptr<CGdiRenderer> software;
    std::shared_ptr<CGpuRenderer> gpuRenderer;
    std::shared_ptr<ILayerFactory> layers;
    std::shared_ptr<ISurfaceFactory> surfaces;
    std::shared_ptr<ILayer> background;
    std::mt19937 rng{7};
    // The software frame being drawn and the one on screen, as lists of their draws.
    CDrawList drawing, shown;
    bool drawnBefore = false;

    std::shared_ptr<ISurface> Picture(int width, int height, bool sprite, bool half = false)
    {
        auto picture = surfaces->Create();
        picture->Init(width, height, sprite ? ISurface::BITS_32 : ISurface::BITS_24, 0);
        Paint(*picture, sprite, rng, half);
        return picture;
    }

    // Draws a frame of what drawLayers draws and presents it; for the software renderer the way the stage does.
    // The time the drawing took goes to drawn, and the presenting's to presented.
    void DrawFrame(const std::function<void()> &drawLayers, double *drawn = nullptr, double *presented = nullptr)
    {
        const auto start = std::chrono::steady_clock::now();
        renderer->RenderStart();
        std::vector<CRect> parts;
        if (software)
        {
            const CFrameSignature::CWalk walk;
            drawing.Clear();
            {
                const CDrawList::CRecording recording(drawing, software.get());
                drawLayers();
            }
            parts = software->DrawChangedParts(drawing, shown, !drawnBefore, CStage::MAX_DAMAGE_PARTS);
            drawnBefore = true;
        }
        else
        {
            drawLayers();
        }
        const auto drawEnd = std::chrono::steady_clock::now();
        if (software)
            software->PresentRects(parts);
        else
            renderer->RenderEnd();
        if (drawn)
            *drawn += std::chrono::duration<double>(drawEnd - start).count();
        if (presented)
            *presented += std::chrono::duration<double>(std::chrono::steady_clock::now() - drawEnd).count();
        if (gpuRenderer)
            gpuRenderer->Finish();
    }
};

// Sprites bouncing inside the window.
struct CSprites
{
    std::vector<CSprite> sprites;

    CSprites(CScene &scene, int count, bool half)
    {
        std::mt19937 &rng = scene.rng;
        // A handful of sprite pictures shared by the sprites, as a game shows few characters many times.
        std::vector<std::shared_ptr<ISurface>> pictures;
        for (int i = 0; i < 8; ++i)
            pictures.push_back(scene.Picture(kSprite, kSprite, true, half));
        for (int i = 0; i < count; ++i)
        {
            CSprite sprite{scene.layers->Create(), int(rng() % (kWidth - kSprite)), int(rng() % (kHeight - kSprite)),
                           int(rng() % 7) - 3, int(rng() % 7) - 3};
            sprite.layer->SetSurface(pictures[size_t(i) % pictures.size()]);
            sprites.push_back(sprite);
        }
    }

    void Move()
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
    }

    void Draw(CScene &scene)
    {
        scene.background->Draw(CMatrix2D(), 255.0f);
        for (CSprite &sprite : sprites)
            sprite.layer->Draw(CMatrix2D(), 255.0f);
    }
};

// A game's frame loop as the engine runs it, at 60 frames a second: each frame updated and, unless it is late,
// drawn. It ends after a number of updates.
class CPacedGame : public CGameApplication
{
public:
    CPacedGame(int frames, std::function<void(int)> draw)
        : CGameApplication(60), m_frames(frames), m_draw(std::move(draw))
    {}
    void Update() override
    {
        if (++m_updated == m_frames)
            platform::PostQuitMessage(0);
    }
    void Draw() override { m_draw(m_drawn++); }
    int GetDrawn() const { return m_drawn; }

private:
    int m_frames;
    std::function<void(int)> m_draw;
    int m_updated = 0;
    int m_drawn = 0;
};

// Three seconds of a paced game whose frame number frame is drawn by draw, with the paced cases' counters.
void RunPaced(benchmark::State &state, const std::function<void(int)> &draw)
{
    CPacedGame game(180, draw);
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state)
        game.Run();
    const double cpu = CpuSecondsSince(cpuStart);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    state.counters["cpu_pct"] = cpu / wall * 100.0;
    state.counters["cpu_us"] = cpu / double(std::max(game.GetDrawn(), 1)) * 1e6;
    state.counters["fps"] = double(game.GetDrawn()) / wall;
}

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
            scene.software = gdi;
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
        CSprites sprites(scene, count, false);
        // The first frame is drawn whole and the first few touch their memory for the first time: they are drawn
        // before the measurement, which beside busy processes may last only a few frames.
        for (int i = 0; i < 10; ++i)
        {
            sprites.Move();
            scene.DrawFrame([&] { sprites.Draw(scene); });
        }
        const CBusyProcesses busy(int(state.range(2)));
        double drawT = 0, presentT = 0;
        const std::clock_t cpuStart = std::clock();
        for (auto _ : state)
        {
            sprites.Move();
            scene.DrawFrame([&] { sprites.Draw(scene); }, &drawT, &presentT);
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
        Paint(*picture, false, scene.rng, true);
        auto layer = scene.layers->Create();
        layer->SetSurface(picture);
        RunPaced(state, [&](int frame) {
            layer->SetLeft(320 + (frame % 120) * 2);
            layer->SetTop(120 + (frame % 60));
            const float opacity = float(128 + (frame % 128));
            scene.DrawFrame([&] {
                scene.background->Draw(CMatrix2D(), 255.0f);
                layer->Draw(CMatrix2D(), opacity);
            });
        });
    });
}

void PacedSprites(benchmark::State &state)
{
    WithScene(state, state.range(0) == 1, [&](CScene &scene) {
        CSprites sprites(scene, int(state.range(1)), true);
        RunPaced(state, [&](int) {
            sprites.Move();
            scene.DrawFrame([&] { sprites.Draw(scene); });
        });
    });
}

} // namespace

BENCHMARK(SpriteScene)
    ->ArgNames({"gpu", "sprites", "busy"})
    ->ArgsProduct({{0, 1}, {10, 50, 100, 200}, {0}})
    ->Args({0, 50, 8})
    ->Args({0, 100, 8})
    ->Args({0, 200, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// One run of 180 frames: three seconds at 60 frames a second.
BENCHMARK(PacedTween)->ArgNames({"gpu"})->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PacedSprites)
    ->ArgNames({"gpu", "sprites"})
    ->Args({0, 100})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
