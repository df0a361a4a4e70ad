// The sound tags through the real audio output. BM_SeplayToFirstSample: from dispatching "seplay" of a short effect
// to its first sample reaching the output file of SDL's disk driver (wall time; the effect is stopped and the output
// falls silent between runs). BM_SoundCpu: the process's CPU time per second of wall time while the engine runs 60
// frames a second with nothing playing (argument 0) or 16 looping effects and a looping Ogg Vorbis track (argument
// 1), the output going through the disk driver to /dev/null; the difference is what the sounds cost.
#include "../../tests/foundation/TempDirectory.h"
#include "../support/WaveFile.h"
#include "engine/CTavmere.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"
#include "platform/AudioDevice.h"
#include "script/CTavmereVariables.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavmere;

namespace
{

// A mono 16-bit WAVE file of frames samples at 44.1 kHz, a steady level with a slow wobble.
std::string Wave(int frames, int level)
{
    std::string pcm;
    for (int i = 0; i < frames; ++i)
        pcm += bench::U16(level + (i % 200) - 100);
    return bench::MonoWave(pcm);
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A game folder with the sounds, an engine over it (no window: nothing is drawn), and the disk driver writing to
// the given file.
struct CGame
{
    testing::TempDirectory folder;
    std::unique_ptr<CTavmere> engine;
    uint32_t now = 1000;

    bool Open(const std::string &output)
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        folder.Write("click.wav", Wave(4410, 6000));
        folder.Write("loop.wav", Wave(44100, 1000));
        const std::filesystem::path theme = std::filesystem::path(TAVMERE_SOURCE_DIR) / "demo/sound";
        std::filesystem::copy_file(theme / "theme_a.ogg", "theme_a.ogg");
        std::filesystem::copy_file(theme / "theme_b.ogg", "theme_b.ogg");
        CDynamicVariables::GetInstance()->SetString("GameDataPath", folder.Path());
        engine = std::make_unique<CTavmere>(nullptr);
        engine->GetVariables().SetInt("s.bgmvol", 1000);
        engine->GetVariables().SetInt("s.sevol", 1000);
        platform::GetAudioMixer();
        return platform::IsAudioDeviceOpen();
    }

    void Tag(const std::string &name, const CScriptBlock::AttributeMap &attributes)
    {
        CScriptBlock block(name, 1);
        block.SetAttributes(attributes);
        engine->DispatchTag(block, false);
    }

    // One engine frame: the tweens, then the engine (its sound managers and volume variables among it).
    void Frame()
    {
        now += 16;
        TweenRegistryUpdate(now);
        engine->Update(now);
    }

    ~CGame()
    {
        engine.reset();
        platform::CloseAudioDevice();
        CDynamicVariables::ReleaseInstance();
        TweenRegistryClear();
    }
};

// Whether the output file holds a sample other than silence from the offset on; the offset moves past what was
// read.
bool HeardSince(int fd, off_t &offset)
{
    uint8_t buffer[8192];
    for (;;)
    {
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0)
            return false;
        const ssize_t whole = n / 4 * 4;
        for (ssize_t i = 0; i < whole; ++i)
        {
            if (buffer[i] != 0)
                return true;
        }
        offset += whole;
        if (whole == 0)
            return false;
    }
}

void BM_SeplayToFirstSample(benchmark::State &state)
{
    const std::string output = "/tmp/tavmere-sound-output-" + std::to_string(getpid()) + ".raw";
    {
        CGame game;
        if (!game.Open(output))
        {
            state.SkipWithError("the disk driver did not open");
            return;
        }
        const int fd = open(output.c_str(), O_RDONLY);
        double worst = 0;
        for (auto _ : state)
        {
            // Silence first: whatever the last run left has been written out.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            struct stat status
            {};
            fstat(fd, &status);
            off_t offset = status.st_size / 4 * 4;
            const double start = Now();
            game.Tag("seplay", {{"id", "a"}, {"file", "click"}});
            while (!HeardSince(fd, offset) && Now() - start < 1.0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const double elapsed = Now() - start;
            worst = std::max(worst, elapsed);
            state.SetIterationTime(elapsed);
            game.Tag("sestop", {{"id", "a"}});
            game.Frame();
        }
        close(fd);
        state.counters["worst_ms"] = worst * 1000;
    }
    std::remove(output.c_str());
}
BENCHMARK(BM_SeplayToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SoundCpu(benchmark::State &state)
{
    CGame game;
    if (!game.Open("/dev/null"))
    {
        state.SkipWithError("the disk driver did not open");
        return;
    }
    if (state.range(0) != 0)
    {
        game.Tag("splay", {{"file", "theme_a"}});
        for (int i = 0; i < 16; ++i)
            game.Tag("seplay", {{"id", "e" + std::to_string(i)}, {"file", "loop"}, {"loop", "1"}, {"gain", "300"}});
    }
    double cpu = 0, wall = 0;
    for (auto _ : state)
    {
        // Two seconds of frames at 60 a second, paced by the wall clock as the main loop paces them.
        const double wallStart = Now(), cpuStart = CpuSeconds();
        for (int frame = 0; frame < 120; ++frame)
        {
            game.Frame();
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::microseconds(16667));
        }
        wall += Now() - wallStart;
        cpu += CpuSeconds() - cpuStart;
    }
    state.counters["cpu_percent_of_a_core"] = wall > 0 ? cpu / wall * 100 : 0;
}
BENCHMARK(BM_SoundCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
