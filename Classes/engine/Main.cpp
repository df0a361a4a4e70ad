// The program's entry point: reads the command line and the window settings, opens the game window and
// runs the paced frame loop until the window is closed.
//
// Setting TAVMERE_FRAME_STATS to a number of seconds makes the loop measure the intervals between
// frames for that long, log their statistics and close the window. Setting TAVMERE_PACK_KEY to 40 hex
// digits reads "pf3" archives made with that key instead of the built-in one.
#include "foundation/CDynamicVariables.h"
#include "foundation/CPackFile.h"
#include "foundation/StringUtil.h"
#include "foundation/SystemIni.h"
#include "platform/Clock.h"
#include "platform/HostPath.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "win32/CFps.h"
#include "win32/CFrameStats.h"
#include "win32/CGameApplication.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"
#include "win32/CTimer.h"
#include "win32/CommandLine.h"
#include "win32/SystemUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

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

// The game window with the paced loop. The engine object is not attached yet: a frame updates the
// input state only.
class CShellWindow : public CGameApplication, public CGameWindow
{
public:
    explicit CShellWindow(double statsSeconds) : CGameApplication(60), m_stats(statsSeconds, 60) {}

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

    void Update() override
    {
        if (m_stats.IsEnabled() && !m_closing && m_stats.OnFrame(platform::GetMicroseconds(), GetFps().IsLate()))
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
};

// Records the process on the settings board, makes the game's directory current (the first positional
// argument when there is one, else the executable's) and reads "system.ini" there. False, with the
// message shown, when the named game folder does not exist: running the executable's folder in its place
// would start another game, or none, without a word.
bool LoadSettings(const std::map<std::string, std::string> &arguments, CWindowSettings &settings)
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    board.SetMap("ApplicationArguments", arguments);
    const std::string executable = platform::GetExecutablePath();
    board.SetString("ApplicationPath", executable);
    std::string gameDirectory = platform::GetDirectoryPart(executable);
    auto given = arguments.find("0");
    if (given != arguments.end())
    {
        if (given->second.empty() || !platform::SetCurrentDirectory(given->second))
        {
            platform::ShowMessageBox("Tavmere", "The game folder was not found: " + given->second,
                                     platform::MESSAGE_BOX_KIND::ERROR);
            return false;
        }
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

    settings.width = board.GetInt("ini.Width");
    settings.height = board.GetInt("ini.Height");
    settings.frameless = board.GetBool("ini.Frameless");
    settings.resizable = board.GetBool("ini.Resizable");
    settings.fixedAspectRatio = board.GetBool("ini.FixedAspectRatio");
    return true;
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

    CWindowSettings settings;
    if (!LoadSettings(arguments, settings))
    {
        CDynamicVariables::ReleaseInstance();
        return 1;
    }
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
            result = window.Run();
        }
    }
    CDynamicVariables::ReleaseInstance();
    CInput::ReleaseInstance();
    CTimer::ReleaseInstance();
    platform::Shutdown();
    return result;
}
