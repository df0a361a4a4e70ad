// A 1280x720 movie at 30 pictures a second with stereo sound, played by the movie player through the software (or
// the GPU) renderer in a headless window the way the game's loop plays it (messages dispatched, 60 frames a second), in
// real time. Reported: the whole process's CPU time over the playing time, in percent of one core (decoding and
// its threads, conversion, presenting, the mixer's thread), and how many pictures were presented. A second
// benchmark decodes, converts and presents as fast as it can: the cost of one picture. Run with
// SDL_VIDEODRIVER=offscreen for the GPU renderer's cases (they are skipped under the dummy driver).
#include "../../tests/foundation/TempDirectory.h"
#include "../../tests/support/ClipWriter.h"
#include "../../tests/support/PlatformTestSupport.h"
#include "foundation/CDynamicVariables.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "platform/AudioDevice.h"
#include "platform/AudioMixer.h"
#include "platform/VideoDecoder.h"
#include "win32/CGameWindow.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGpuLayer.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGpuSurface.h"
#include "win32/graphics/CVideo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <thread>

using namespace tavmere;

namespace
{

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSeconds = 10;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Camera-like content: a drifting gradient, a moving box with edges, and film grain, at a bit rate movies of games
// are made with.
void PaintScene(int i, AVFrame *frame)
{
    static std::mt19937 grain(7);
    for (int y = 0; y < frame->height; ++y)
    {
        uint8_t *row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x)
        {
            int value = ((x + 2 * i) / 5 + (y + i) / 4) % 200 + 28;
            const int bx = (i * 12) % frame->width, by = (i * 5) % frame->height;
            if (x >= bx && x < bx + 200 && y >= by && y < by + 150)
                value = ((x / 16 + y / 16) & 1) ? 220 : 40;
            row[x] = static_cast<uint8_t>(value + static_cast<int>(grain() % 7) - 3);
        }
    }
    for (int plane = 1; plane < 3; ++plane)
    {
        for (int y = 0; y < frame->height / 2; ++y)
        {
            uint8_t *row = frame->data[plane] + y * frame->linesize[plane];
            for (int x = 0; x < frame->width / 2; ++x)
                row[x] = static_cast<uint8_t>(128 + (plane == 1 ? (x + i) % 40 - 20 : (y - i) % 30));
        }
    }
}

struct CCodec
{
    const char *file;
    const char *muxer;
    const char *video;
    const char *audio;
    const char *options;
};

const CCodec kCodecs[] = {
    {"movie.mp4", "mp4", "libx264", "aac", "preset=veryfast"},
    {"movie.avi", "avi", "mpeg4", "libmp3lame", ""},
    {"movie.mpg", "mpeg", "mpeg1video", "mp2", ""},
    {"movie.webm", "webm", "libvpx-vp9", "libopus", "deadline=realtime:cpu-used=8"},
};

// The clips are made once per run, in a folder that is the game's directory while the benchmarks run.
struct CClips
{
    tavmere::testing::TempDirectory dir;
    std::map<std::string, std::string> errors;

    CClips()
    {
        CDynamicVariables::GetInstance()->SetString("GameDataPath", dir.Path());
        for (const CCodec &codec : kCodecs)
        {
            test::CClipSpec spec;
            spec.muxer = codec.muxer;
            spec.videoEncoder = codec.video;
            spec.audioEncoder = codec.audio;
            spec.videoOptions = codec.options;
            spec.width = kWidth;
            spec.height = kHeight;
            spec.fps = 30;
            spec.frames = 30 * kSeconds;
            spec.qscale = 0;
            spec.bitRate = 3000000;
            spec.paint = PaintScene;
            errors[codec.file] = test::WriteClip(dir.Path() + "/" + codec.file, spec);
        }
    }
};

CClips &Clips()
{
    static CClips clips;
    return clips;
}

// A game window of the given client size with the software or the GPU renderer and the player, as the stage builds
// them.
struct CScreen
{
    test::CFakeMetrics metrics;
    test::CScopedMetrics scoped{metrics};
    CGameWindow window;
    std::shared_ptr<CGdiRenderer> renderer;
    std::shared_ptr<CGpuRenderer> gpu;
    std::unique_ptr<CVideo> video;

    CScreen(int width, int height, bool useGpu = false)
    {
        metrics.desktop = {1920, 1080};
        platform::SetOpenGLWindows(useGpu);
        const int created = window.Create(0, 0, width, height, 0, "TavmereVideoBenchmark", "", platform::WS_POPUP,
                                          platform::SW_SHOW, nullptr);
        platform::SetOpenGLWindows(false);
        if (created != 0)
            return;
        if (useGpu)
        {
            gpu = std::make_shared<CGpuRenderer>();
            if (gpu->Init(window.GetHwnd()))
                return;
            video = std::make_unique<CVideo>(&window, gpu, std::make_shared<CGpuLayerFactory>(gpu),
                                             std::make_shared<CGpuSurfaceFactory>(gpu));
            return;
        }
        renderer = std::make_shared<CGdiRenderer>();
        if (renderer->Init(window.GetHwnd()))
            return;
        video = std::make_unique<CVideo>(&window, renderer, std::make_shared<CLayerFactory>(renderer),
                                         std::make_shared<CSurfaceFactory>());
    }
    ~CScreen()
    {
        video.reset();
        window.Destroy();
        test::PumpMessages();
    }
};

void PlayInRealTime(benchmark::State &state, const char *file, int width, int height, bool useGpu = false)
{
    CClips &clips = Clips();
    if (!clips.errors[file].empty())
    {
        state.SkipWithError(clips.errors[file].c_str());
        return;
    }
    for (auto _ : state)
    {
        CScreen screen(width, height, useGpu);
        if (!screen.video || screen.video->Play(file) != 0)
        {
            state.SkipWithError(useGpu
                                    ? "no GPU renderer (run with SDL_VIDEODRIVER=offscreen) or the movie does not play"
                                    : "the movie does not play");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ProcessCpuSeconds();
        auto next = start;
        while (screen.video->IsPlaying())
        {
            test::PumpMessages();
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["pictures_presented"] = screen.video->GetPresentedFrames();
        state.counters["playing_seconds"] = wall;
    }
    platform::CloseAudioDevice();
}

// Decode, convert and present every picture as fast as the machine allows (no sound, no pacing).
void PresentEveryPicture(benchmark::State &state, const char *file)
{
    CClips &clips = Clips();
    if (!clips.errors[file].empty())
    {
        state.SkipWithError(clips.errors[file].c_str());
        return;
    }
    CScreen screen(kWidth, kHeight);
    platform::CVideoDecoder decoder;
    int64_t pictures = 0;
    double cpu = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        decoder.Open(clips.dir.Path() + "/" + file);
        state.ResumeTiming();
        const double cpuStart = ProcessCpuSeconds();
        int64_t time = 0;
        while (decoder.DecodeVideoFrame(time))
        {
            decoder.ShowDecodedFrame();
            screen.renderer->RenderStart();
            decoder.ConvertVideoFrame(screen.renderer->GetLine(0), screen.renderer->GetPitch(), kWidth, kHeight);
            screen.renderer->RenderEnd();
            ++pictures;
        }
        cpu += ProcessCpuSeconds() - cpuStart;
    }
    state.counters["cpu_ms_per_picture"] = pictures > 0 ? 1000.0 * cpu / static_cast<double>(pictures) : 0.0;
    state.counters["percent_of_one_core_at_30_per_second"] =
        pictures > 0 ? 100.0 * 30.0 * cpu / static_cast<double>(pictures) : 0.0;
}

} // namespace

BENCHMARK_CAPTURE(PlayInRealTime, h264_aac_mp4_720p, "movie.mp4", kWidth, kHeight)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PlayInRealTime, mpeg4_mp3_avi_720p, "movie.avi", kWidth, kHeight)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PlayInRealTime, mpeg1_mp2_mpg_720p, "movie.mpg", kWidth, kHeight)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PlayInRealTime, vp9_opus_webm_720p, "movie.webm", kWidth, kHeight)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PlayInRealTime, h264_aac_mp4_scaled_to_1920x1080, "movie.mp4", 1920, 1080)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
// The GPU renderer needs SDL_VIDEODRIVER=offscreen (OpenGL through EGL); on a machine without a GPU that is Mesa's
// llvmpipe, which draws in software.
BENCHMARK_CAPTURE(PlayInRealTime, gpu_h264_aac_mp4_720p, "movie.mp4", kWidth, kHeight, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PlayInRealTime, gpu_h264_aac_mp4_scaled_to_1920x1080, "movie.mp4", 1920, 1080, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(PresentEveryPicture, h264_720p, "movie.mp4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PresentEveryPicture, mpeg4_720p, "movie.avi")->Unit(benchmark::kMillisecond);
