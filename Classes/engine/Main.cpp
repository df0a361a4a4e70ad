// The program's entry point: reads the command line and the window settings, opens the game window and
// runs the paced frame loop until the window is closed.
//
// Setting TAVMERE_FRAME_STATS to a number of seconds makes the loop measure the intervals between
// frames for that long, log their statistics and close the window. Setting TAVMERE_PACK_KEY to 40 hex
// digits reads "pf3" archives made with that key instead of the built-in one. Setting TAVMERE_PLAY_SOUND to a sound's
// name (as a scenario names it, e.g. "sound\theme_a") plays it looped on SDL's default audio device from the start.
#include "foundation/CDynamicVariables.h"
#include "foundation/CPackFile.h"
#include "foundation/CTavmerePackFileFactory.h"
#include "foundation/Log.h"
#include "foundation/StringUtil.h"
#include "foundation/SystemIni.h"
#include "foundation/TweenRegistry.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/HostPath.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"
#include "sound/CVorbisLoader.h"
#include "sound/CWaveLoader.h"
#include "win32/CFps.h"
#include "win32/CGameApplication.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"
#include "win32/CTimer.h"
#include "win32/CommandLine.h"
#include "win32/SystemUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

struct CWindowSettings
{
    int width = 800;
    int height = 600;
    bool frameless = false;
    bool resizable = false;
    bool fixedAspectRatio = false;
};

// Frame-interval statistics for measuring the pacing.
class CFrameStats
{
public:
    explicit CFrameStats(double seconds) : m_duration(static_cast<uint64_t>(seconds * 1e6)) {}

    bool IsEnabled() const { return m_duration > 0; }

    // Records one frame; true once the measuring time is over.
    bool OnFrame(bool late)
    {
        const uint64_t now = platform::GetMicroseconds();
        if (m_start == 0)
        {
            m_start = now;
        }
        else
        {
            m_intervals.push_back(static_cast<double>(now - m_previous) / 1000.0);
            m_late += late ? 1 : 0;
        }
        m_previous = now;
        return now - m_start >= m_duration;
    }

    void Report(int width, int height) const
    {
        if (m_intervals.empty())
        {
            Log(LOG_PLAIN, "frame stats: no intervals measured");
            return;
        }
        double sum = 0.0;
        double minimum = m_intervals.front();
        double maximum = m_intervals.front();
        for (double interval : m_intervals)
        {
            sum += interval;
            minimum = interval < minimum ? interval : minimum;
            maximum = interval > maximum ? interval : maximum;
        }
        const double mean = sum / static_cast<double>(m_intervals.size());
        double squares = 0.0;
        for (double interval : m_intervals)
        {
            squares += (interval - mean) * (interval - mean);
        }
        const double deviation = std::sqrt(squares / static_cast<double>(m_intervals.size()));
        Log(LOG_PLAIN,
            "frame stats (window %dx%d): %zu intervals over %.3f s, mean %.4f ms (%.3f fps), standard deviation "
            "%.4f ms, min %.3f ms, max %.3f ms, late frames %d",
            width, height, m_intervals.size(), sum / 1000.0, mean, 1000.0 / mean, deviation, minimum, maximum, m_late);
    }

private:
    uint64_t m_duration;
    uint64_t m_start = 0;
    uint64_t m_previous = 0;
    std::vector<double> m_intervals;
    int m_late = 0;
};

// The game window with the paced loop. The engine object is not attached yet: a frame updates the
// input state only.
class CShellWindow : public CGameApplication, public CGameWindow
{
public:
    explicit CShellWindow(double statsSeconds) : CGameApplication(60), m_stats(statsSeconds) {}

    bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result) override
    {
        CGameWindow::OnMessage(window, message, wParam, lParam, result);
        switch (message)
        {
        case platform::WM_DESTROY:
            platform::PostQuitMessage(0);
            break;
        case platform::WM_MOUSEWHEEL:
        {
            const int delta = static_cast<int16_t>(platform::HiWord(wParam));
            if (CInput *input = CInput::GetInstance())
            {
                if (delta == platform::WHEEL_DELTA)
                {
                    input->SetWheel(true);
                }
                else if (delta == -platform::WHEEL_DELTA)
                {
                    input->SetWheel(false);
                }
            }
            break;
        }
        case platform::WM_SYSKEYDOWN:
            if (wParam == static_cast<WPARAM>(platform::VK_RETURN))
            {
                ToggleFullscreen();
                return false;
            }
            break;
        default:
            break;
        }
        return true;
    }

    // Plays the named sound looped until the window closes.
    void PlaySound(const std::string &name)
    {
        auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CTavmerePackFileFactory>());
        loaders->AddLoader(std::make_shared<CVorbisLoader>());
        loaders->AddLoader(std::make_shared<CWaveLoader>());
        m_sounds = std::make_unique<CSoundManager>(std::make_shared<CSoundPlayerFactory>(GetHwnd()), loaders);
        const int id = m_sounds->Load(name, false);
        if (id == 0 || m_sounds->Play(id, 0, true))
        {
            Log(LOG_ERROR, "sound \"%s\" could not be played", name.c_str());
            return;
        }
        Log(LOG_PLAIN, "playing sound \"%s\" on audio driver \"%s\"", name.c_str(),
            platform::GetAudioDriverName().c_str());
    }

    void Update() override
    {
        TweenRegistryUpdate(GetFps().GetLastTime());
        if (m_sounds)
        {
            m_sounds->Update();
        }
        if (m_stats.IsEnabled() && !m_closing && m_stats.OnFrame(GetFps().IsLate()))
        {
            m_stats.Report(GetWidth(), GetHeight());
            m_closing = true;
            platform::PostMessage(GetHwnd(), platform::WM_CLOSE, 0, 0);
        }
        if (CInput *input = CInput::GetInstance())
        {
            input->Update(GetFps().GetLastTime());
        }
    }

    void Draw() override {}

private:
    CFrameStats m_stats;
    bool m_closing = false;
    std::unique_ptr<CSoundManager> m_sounds;
};

// Records the process on the settings board, makes the game's directory current (the first positional
// argument when it names a directory, else the executable's) and reads "system.ini" there.
CWindowSettings LoadSettings(const std::map<std::string, std::string> &arguments)
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    board.SetMap("ApplicationArguments", arguments);
    const std::string executable = platform::GetExecutablePath();
    board.SetString("ApplicationPath", executable);
    std::string gameDirectory = platform::GetDirectoryPart(executable);
    auto given = arguments.find("0");
    if (given != arguments.end() && !given->second.empty() && platform::SetCurrentDirectory(given->second))
    {
        gameDirectory = platform::GetCurrentDirectory();
    }
    else
    {
        SetWorkingDirectory(gameDirectory);
    }
    board.SetString("GameDataPath", gameDirectory);
    if (const char *packKey = std::getenv("TAVMERE_PACK_KEY"))
    {
        board.SetString(kPackIndexKeySetting, packKey);
    }
    SystemIniLoad();
    // Game file names are in the game's character set from here on.
    if (ToLower(board.GetString("ini.Charset")) == "utf-8")
    {
        SetHostPathCharset(CHARSET::UTF8);
    }

    CWindowSettings settings;
    settings.width = board.GetInt("ini.Width");
    settings.height = board.GetInt("ini.Height");
    settings.frameless = board.GetBool("ini.Frameless");
    settings.resizable = board.GetBool("ini.Resizable");
    settings.fixedAspectRatio = board.GetBool("ini.FixedAspectRatio");
    return settings;
}

uint32_t WindowStyle(const CWindowSettings &settings)
{
    if (settings.frameless)
    {
        return platform::WS_POPUP;
    }
    if (settings.resizable)
    {
        return platform::WS_OVERLAPPEDWINDOW;
    }
    return platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::printf("usage: tavmere [game directory] [switches]\n");
            return 0;
        }
    }
    std::map<std::string, std::string> arguments;
    const std::string commandLine = BuildCommandLine(argc - 1, argv + 1);
    ParseCommandLine(commandLine.c_str(), arguments);

    const CWindowSettings settings = LoadSettings(arguments);
    const char *statsText = std::getenv("TAVMERE_FRAME_STATS");
    const double statsSeconds = statsText != nullptr ? std::atof(statsText) : 0.0;

    int result = 0;
    {
        CShellWindow window(statsSeconds > 0.0 ? statsSeconds : 0.0);
        window.SetFixedAspectRatio(settings.fixedAspectRatio);
        if (window.CreateFitted(CWindow::CENTER, CWindow::CENTER, settings.width, settings.height, 1, "Tavmere", "",
                                WindowStyle(settings), platform::SW_SHOWNORMAL, nullptr) != 0)
        {
            platform::ShowMessageBox("Tavmere", "The window could not be created.", platform::MESSAGE_BOX_KIND::ERROR);
            result = 1;
        }
        else
        {
            CInput::CreateInstance(window.GetHwnd());
            if (const char *sound = std::getenv("TAVMERE_PLAY_SOUND"))
            {
                window.PlaySound(sound);
            }
            result = window.Run();
        }
    }
    CDynamicVariables::ReleaseInstance();
    CInput::ReleaseInstance();
    CTimer::ReleaseInstance();
    TweenRegistryClear();
    platform::CloseAudioDevice();
    platform::Shutdown();
    return result;
}
