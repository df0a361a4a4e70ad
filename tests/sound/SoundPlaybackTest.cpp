// End to end: a generated tone played through the channel manager with a fade-in, on SDL's disk driver, and the
// recorded output checked for its level and timing.
#include "SoundTestUtil.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/TempDirectory.h"
#include "foundation/TweenRegistry.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"
#include "sound/CVorbisLoader.h"
#include "sound/CWaveLoader.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Root mean square of the left channel over [from, from + count) frames.
double Rms(const std::vector<int16_t> &stereo, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
    {
        const double s = stereo.at(2 * i);
        sum += s * s;
    }
    return std::sqrt(sum / static_cast<double>(count));
}

} // namespace

TEST(SoundPlayback, ToneWithAFadeInIsRecordedAtItsLevelAndLength)
{
    TempDirectory dir;
    const std::string output = dir.Path() + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

    // 0.8 s of 441 Hz at amplitude 16000, mono 16-bit at 44.1 kHz.
    std::string pcm;
    for (int i = 0; i < 35280; ++i)
    {
        pcm += U16(
            static_cast<uint16_t>(static_cast<int16_t>(std::lround(16000.0 * std::sin(2 * kPi * 441 * i / 44100.0)))));
    }
    WaveFormat format;
    format.frequency = 44100;
    dir.Write("tone.wav", MakeWave(format, pcm));

    auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CTavmerePackFileFactory>());
    loaders->AddLoader(std::make_shared<CVorbisLoader>());
    loaders->AddLoader(std::make_shared<CWaveLoader>());
    TweenRegistryClear();
    bool finished = false;
    {
        CSoundManager manager(std::make_shared<CSoundPlayerFactory>(nullptr), loaders);
        const int id = manager.Load("tone", false);
        ASSERT_EQ(id, 1);
        ASSERT_TRUE(platform::IsAudioDeviceOpen());
        manager.SetFinishHandler(id, [&] { finished = true; });
        // The game's clock runs with the sound the device has written out, so that the fade is heard over its 300 ms
        // of the tone even where a loaded machine holds back the device's thread or the frames (on the wall clock the
        // two drift apart there, and the tone would start louder or quieter than the fade says).
        test::CFakeClock clock;
        const test::CScopedClock scopedClock(clock);
        const auto written = [&output] {
            std::error_code error;
            const uintmax_t bytes = std::filesystem::file_size(output, error);
            return error ? 0 : static_cast<uint32_t>(bytes / 4 * 1000 / 44100);
        };
        const uint32_t before = written();
        ASSERT_FALSE(manager.Play(id, 300, false));
        // The engine's frame loop: tweens first, then the sound managers.
        const auto start = std::chrono::steady_clock::now();
        // Two minutes are only a guard: the finish ends the wait, a loaded machine only makes it come later.
        while (!finished && std::chrono::steady_clock::now() - start < std::chrono::minutes(2))
        {
            clock.now = 1000 + written() - before;
            TweenRegistryUpdate(platform::GetMilliseconds());
            manager.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(finished);
        // The finish comes when the cursor has left the half with the tone's end: about a second after the start.
        EXPECT_GE(elapsed, std::chrono::milliseconds(900));
        EXPECT_EQ(manager.GetState(id), ISoundPlayer::STOPPED);
    }
    platform::CloseAudioDevice();
    TweenRegistryClear();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILE");

    const std::string bytes = ReadFileBytes(output);
    std::vector<int16_t> recorded(bytes.size() / 2);
    std::memcpy(recorded.data(), bytes.data(), recorded.size() * 2);
    size_t first = 0;
    while (first < recorded.size() / 2 && std::abs(recorded[2 * first]) < 30)
    {
        ++first;
    }
    size_t last = recorded.size() / 2;
    while (last > first && std::abs(recorded[2 * (last - 1)]) < 30)
    {
        --last;
    }
    // The tone stops at its full level, so its end is sharp and its start is found from it: the fade leaves the first
    // frames silent, the more so where a loaded machine holds the frame loop back while the device plays on (the
    // level is set once a frame, so the fade then rises in steps, never ahead of its time).
    ASSERT_GE(last, 35280u);
    const size_t start = last - 35280;
    EXPECT_GE(first, start) << "nothing is heard before the tone";
    const double steady = 16000.0 / std::sqrt(2.0);
    const size_t window = 882;       // 20 ms
    const size_t fadeFrames = 13230; // 300 ms
    // The device's buffer (1024 frames) may be written before the first frame of the loop starts the fade's clock.
    const size_t lead = 1024;
    const double early = Rms(recorded, start, window);
    EXPECT_LT(early, 0.25 * steady);
    for (size_t at = start; at + window < start + fadeFrames; at += window)
    {
        const double allowed = std::min(1.0, static_cast<double>(at - start + window + lead) / fadeFrames);
        EXPECT_LE(Rms(recorded, at, window), 1.02 * steady * allowed) << (at - start) * 1000 / 44100 << " ms";
    }
    EXPECT_LT(Rms(recorded, start + 6615, window), 0.8 * steady);              // 150 ms in
    for (size_t at = start + 17640; at + window < start + 30870; at += window) // 400 ms to 700 ms
    {
        EXPECT_NEAR(Rms(recorded, at, window), steady, 0.02 * steady) << (at - start) * 1000 / 44100 << " ms";
    }
    // The fade is heard: the tone's first 300 ms are quieter than the rest, and it is heard before they are over.
    EXPECT_LT(first, start + fadeFrames);
    // Both channels carry the mono tone.
    EXPECT_EQ(recorded[2 * (first + 20000)], recorded[2 * (first + 20000) + 1]);
}
