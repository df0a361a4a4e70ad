// The audio output on SDL2: one device in signed 16-bit stereo whose callback runs our mixer on SDL's audio thread,
// or, when none opens, a silent thread that keeps the mixer's time.
#include "platform/AudioDevice.h"

#include "foundation/Log.h"
#include "foundation/StandardStreams.h"
#include "platform/AudioMixer.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tavmere
{
namespace platform
{
namespace
{

constexpr uint32_t kPreferredFrequency = 44100;
// About 23 ms at 44.1 kHz: short enough for sound effects to start promptly.
constexpr uint16_t kDeviceFrames = 1024;
constexpr auto kSilentTick = std::chrono::milliseconds(10);

// Drains the mixer in real time when there is no device.
class CSilentOutput
{
public:
    explicit CSilentOutput(std::shared_ptr<CAudioMixer> mixer) : m_mixer(std::move(mixer))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~CSilentOutput()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Run()
    {
        const uint32_t frequency = m_mixer->GetOutputFrequency();
        const auto start = std::chrono::steady_clock::now();
        uint64_t mixed = 0;
        std::vector<int16_t> scratch;
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, kSilentTick, [this] { return m_stop; }))
        {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
            const uint64_t due = static_cast<uint64_t>(elapsed.count()) * frequency / 1000000u;
            // A long stall is not made up for all at once.
            const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(due - mixed, frequency));
            mixed = due;
            scratch.resize(static_cast<size_t>(frames) * 2);
            lock.unlock();
            m_mixer->Mix(scratch.data(), frames);
            lock.lock();
        }
    }

    std::shared_ptr<CAudioMixer> m_mixer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

std::shared_ptr<CAudioMixer> g_mixer;
SDL_AudioDeviceID g_device = 0;
// What the callback mixes: set after the device is opened (it starts paused), when its rate is known.
std::atomic<CAudioMixer *> g_deviceMixer{nullptr};
std::string g_driver;
std::unique_ptr<CSilentOutput> g_silent;
bool g_silenceReported = false;

// A process that ends without closing the device (a script's os.exit, a test program) would otherwise destroy the
// mixer above while the device's thread still mixes from it: defined after the others, this closes it first.
struct CCloseAtExit
{
    ~CCloseAtExit() { CloseAudioDevice(); }
} g_closeAtExit;

void Callback(void *, Uint8 *stream, int length)
{
    g_deviceMixer.load()->Mix(reinterpret_cast<int16_t *>(stream),
                              static_cast<uint32_t>(length) / (2 * sizeof(int16_t)));
}

// Standard error sent to /dev/null while it lives. The sound libraries below SDL (ALSA above all) print their own
// complaints there when a machine has no sound card; the engine says it once, in its own words.
class CQuietStandardError
{
public:
    CQuietStandardError()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
        {
            dup2(null, STDERR_FILENO);
        }
        if (null >= 0)
        {
            close(null);
        }
    }
    ~CQuietStandardError()
    {
        if (m_saved >= 0)
        {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
    }
    CQuietStandardError(const CQuietStandardError &) = delete;
    CQuietStandardError &operator=(const CQuietStandardError &) = delete;

private:
    int m_saved = -1;
};

// Opens SDL's default device; true on failure, with the reason in SDL's error text.
bool OpenSdlDevice()
{
    const CQuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        return true;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kPreferredFrequency);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = kDeviceFrames;
    wanted.callback = Callback;
    // The mixer runs at whatever rate the device prefers; SDL converts any other format the device wants.
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return true;
    }
    const char *driver = SDL_GetCurrentAudioDriver();
    g_driver = driver != nullptr ? driver : "";
    g_mixer = std::make_shared<CAudioMixer>(static_cast<uint32_t>(obtained.freq));
    g_deviceMixer = g_mixer.get();
    g_device = device;
    SDL_PauseAudioDevice(device, 0);
    return false;
}

} // namespace

std::shared_ptr<CAudioMixer> GetAudioMixer()
{
    if (g_mixer)
    {
        return g_mixer;
    }
    if (!OpenSdlDevice())
    {
        Log(LOG_TRACE, "audio output on SDL driver \"%s\" at %u Hz", g_driver.c_str(), g_mixer->GetOutputFrequency());
        return g_mixer;
    }
    if (!g_silenceReported)
    {
        g_silenceReported = true;
        Log(LOG_WARNING, "no audio device could be opened (%s): sound is silent", SDL_GetError());
        WriteStandardError("tavmere: sound is off: no audio device could be opened\n");
    }
    g_mixer = std::make_shared<CAudioMixer>(kPreferredFrequency);
    g_silent = std::make_unique<CSilentOutput>(g_mixer);
    return g_mixer;
}

bool IsAudioDeviceOpen()
{
    return g_device != 0;
}

std::string GetAudioDriverName()
{
    return g_driver;
}

void CloseAudioDevice()
{
    if (g_device != 0)
    {
        // Returns once the callback has finished for good.
        SDL_CloseAudioDevice(g_device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_device = 0;
        g_deviceMixer = nullptr;
    }
    g_silent.reset();
    g_driver.clear();
    g_mixer.reset();
}

} // namespace platform
} // namespace tavmere
