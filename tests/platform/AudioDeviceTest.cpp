// The audio output: SDL's disk driver records what the mixer plays; without a device the output is silent but keeps
// time, and says so once.
#include "platform/AudioDevice.h"

#include "foundation/TempDirectory.h"
#include "platform/AudioMixer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace tavmere;
using namespace tavmere::platform;

namespace
{

// Chooses the SDL audio driver for the test and closes the output afterwards, back on the dummy driver.
class CScopedAudioDriver
{
public:
    explicit CScopedAudioDriver(const char *driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
    ~CScopedAudioDriver()
    {
        CloseAudioDevice();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

// How long a wait for the output's state may last: only a guard, far past what a loaded machine takes.
constexpr auto GUARD = std::chrono::minutes(2);

// Polls the condition every 10 ms until it holds (true) or the guard has passed (false).
template <class Condition> bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + GUARD;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for the buffer to play out.
bool WaitForEnd(const CAudioMixer::CBuffer &buffer)
{
    return WaitUntil([&] { return !buffer.IsPlaying(); });
}

// The samples of a recording, and where its first sound begins (its size when it holds only silence).
std::vector<int16_t> Recorded(const std::string &file, size_t &start)
{
    const std::string bytes = tavmere::testing::ReadFileBytes(file);
    std::vector<int16_t> recorded(bytes.size() / 2);
    std::memcpy(recorded.data(), bytes.data(), recorded.size() * 2);
    start = 0;
    while (start < recorded.size() && recorded[start] == 0)
    {
        ++start;
    }
    return recorded;
}

AUDIO_FORMAT Stereo16(uint32_t frequency)
{
    AUDIO_FORMAT format;
    format.frequency = frequency;
    format.bitsPerSample = 16;
    format.channels = 2;
    return format;
}

} // namespace

TEST(AudioDevice, DiskDriverRecordsExactlyWhatWasPlayed)
{
    tavmere::testing::TempDirectory dir;
    CScopedAudioDriver driver("disk");
    const std::string output = dir.Path() + "/out.raw";
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    std::shared_ptr<CAudioMixer> mixer = GetAudioMixer();
    ASSERT_TRUE(IsAudioDeviceOpen());
    EXPECT_EQ(GetAudioDriverName(), "disk");
    EXPECT_EQ(GetAudioMixer(), mixer);
    ASSERT_EQ(mixer->GetOutputFrequency(), 44100u);

    // A tenth of a second of a square wave, 1000 on the left and -1000 on the right, flipping every 10 frames.
    std::vector<int16_t> samples;
    for (int frame = 0; frame < 4410; ++frame)
    {
        const int16_t sign = frame / 10 % 2 == 0 ? 1 : -1;
        samples.push_back(static_cast<int16_t>(1000 * sign));
        samples.push_back(static_cast<int16_t>(-1000 * sign));
    }
    auto buffer = mixer->CreateBuffer(Stereo16(44100), static_cast<uint32_t>(samples.size() * 2));
    ASSERT_FALSE(buffer->Write(0, samples.data(), static_cast<uint32_t>(samples.size() * 2)));
    buffer->Play(false);
    ASSERT_TRUE(WaitForEnd(*buffer));
    // The device writes what it played on its own thread: the recording is judged once it runs past the sound.
    size_t start = 0;
    EXPECT_TRUE(WaitUntil([&] {
        const size_t size = Recorded(output, start).size();
        return start + samples.size() < size;
    }));
    CloseAudioDevice();
    EXPECT_FALSE(IsAudioDeviceOpen());

    const std::vector<int16_t> recorded = Recorded(output, start);
    ASSERT_LT(start + samples.size(), recorded.size());
    EXPECT_EQ(start % 2, 0u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), recorded.begin() + static_cast<std::ptrdiff_t>(start)));
    for (size_t i = start + samples.size(); i < recorded.size(); ++i)
    {
        ASSERT_EQ(recorded[i], 0) << i;
    }
}

TEST(AudioDevice, WithoutADeviceTheOutputIsSilentButKeepsTime)
{
    CScopedAudioDriver driver("no-such-driver");
    tavmere::testing::LogCapture log;
    std::shared_ptr<CAudioMixer> mixer = GetAudioMixer();
    ASSERT_NE(mixer, nullptr);
    EXPECT_FALSE(IsAudioDeviceOpen());
    EXPECT_EQ(GetAudioDriverName(), "");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LOG_WARNING);
    EXPECT_NE(log.lines[0].text.find("silent"), std::string::npos);

    // Five hundredths of a second plays out in about that time.
    auto buffer = mixer->CreateBuffer(Stereo16(44100), 2205 * 4);
    const auto start = std::chrono::steady_clock::now();
    buffer->Play(false);
    ASSERT_TRUE(WaitForEnd(*buffer));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));

    // Said once for the whole run.
    CloseAudioDevice();
    EXPECT_NE(GetAudioMixer(), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
}
