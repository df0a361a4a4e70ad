// The program's start-up in its fixed order and the releases at exit.
#include "engine/WinMain.h"

#include "engine/CMainWindow.h"
#include "engine/EngineMessages.h"
#include "engine/Usage.h"
#include "files/CFile.h"
#include "files/CGameFolders.h"
#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"
#include "files/SystemIni.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CFileName.h"
#include "foundation/Log.h"
#include "foundation/StandardStreams.h"
#include "foundation/StringUtil.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CSurface.h"
#include "platform/CTimer.h"
#include "platform/Charset.h"
#include "platform/Clock.h"
#include "platform/ConfinedPath.h"
#include "platform/Console.h"
#include "platform/Directory.h"
#include "platform/HostPath.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/QuitRequest.h"
#include "platform/Window.h"
#include "win32/CFrameStats.h"
#include "win32/CInput.h"
#include "win32/CommandLine.h"
#include "win32/SystemUtil.h"
#include "win32/graphics/RendererChain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tavmere
{

namespace
{

const char *const MSG_NO_WINDOW =
    "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。";
const char *const MSG_NO_GAME_FOLDER = "The game folder was not found: ";
constexpr int PATCH_ARCHIVE_COUNT = 1000;

bool Opens(const std::string &path)
{
    CFile file;
    if (file.Open(path))
    {
        return false;
    }
    file.Close();
    return true;
}

// Game text (settings) for a box or a host path.
std::string GameTextToUtf8(const std::string &text)
{
    return CharsetToUtf8(text, GetHostPathCharset());
}

void ReleaseSingletons()
{
    CDynamicVariables::ReleaseInstance();
    CInput::ReleaseInstance();
    CTimer::ReleaseInstance();
    TweenRegistryClear();
}

uint32_t WindowStyle(const CDynamicVariables &board)
{
    if (board.GetBool("ini.Frameless"))
    {
        return platform::WS_POPUP;
    }
    if (board.GetBool("ini.Resizable"))
    {
        return platform::WS_OVERLAPPEDWINDOW;
    }
    return platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;
}

} // namespace

std::string ChooseArchivePath(const std::string &executablePath, const std::string &homeDirectory)
{
    // Host paths: '/' separates.
    const CFileName executable(executablePath, '/');
    const std::string named =
        homeDirectory + "/" + CFileName(executable.GetFileName(), '/').GetPathWithoutExtension() + ".pfs";
    if (Opens(named))
    {
        return named;
    }
    const std::string root = homeDirectory + "/root.pfs";
    if (Opens(root))
    {
        return root;
    }
    return executablePath;
}

std::string MakeSaveDataPath(const std::string &homeDirectory)
{
    const CDynamicVariables &board = *CDynamicVariables::GetInstance();
    const std::string savePath = board.GetString("ini.SavePath");
    if (savePath.empty())
    {
        return homeDirectory;
    }
    const int csidl = board.GetInt("ini.SavePathCSIDL");
    std::string base = homeDirectory;
    if (csidl >= 0)
    {
        base = GetSpecialFolderPath(csidl);
        if (base.empty())
        {
            // A folder this system does not have: the saves stay with the game rather than at the root.
            Log(LOG_WARNING, "special folder %d does not exist here; saves go below the game folder", csidl);
            base = homeDirectory;
        }
    }
    // UTF-8, where '\' is never part of a character.
    const std::string path = base + "/" + ReplaceAll(GameTextToUtf8(savePath), "\\", "/");
    if (!platform::MakeDirectories(path))
    {
        Log(LOG_WARNING, "the save directory %s cannot be created", path.c_str());
    }
    // Stored resolved: every name meant for the save folder counts from this one path, and a ".." part or a
    // doubled '/' in it ("../savedata", "save//x/..") would be refused by the checks that confine a name to it.
    const std::string real = platform::RealFolderPath(path);
    return real.empty() ? path : real;
}

std::string ScreenSizeRefusal(int width, int height)
{
    // 0 or less takes the window's size, which is bounded by the window system.
    const int64_t w = width;
    const int64_t h = height;
    const int64_t pixels = std::max<int64_t>(w, 0) * std::max<int64_t>(h, 0);
    if (w <= CSurface::MAX_SIDE && h <= CSurface::MAX_SIDE && pixels * 4 <= CSurface::MAX_BYTES)
    {
        return std::string();
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "system.ini: WIDTH=%d HEIGHT=%d: the game's screen may be at most %d pixels a side and %lld pixels "
                  "in all (%d x %d)",
                  width, height, CSurface::MAX_SIDE, static_cast<long long>(CSurface::MAX_BYTES / 4),
                  CSurface::MAX_SIDE / 2, CSurface::MAX_SIDE / 2);
    return text;
}

std::string StartupFailureText()
{
    const CDynamicVariables &board = *CDynamicVariables::GetInstance();
    const std::string archive = CPackFile::GetCurrentArchivePath();
    std::string text = "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + archive;
    text += Opens(archive) ? " <OK>" : " <NG>";
    text += "\nパッチファイル状況: ";
    for (int i = 0; i < PATCH_ARCHIVE_COUNT; ++i)
    {
        char suffix[8];
        std::snprintf(suffix, sizeof(suffix), ".%03d", i);
        if (Opens(archive + suffix))
        {
            text += IntToString(i) + " ";
        }
    }
    const CGameFolders folders = CGameFolders::OfProcess();
    text += "\nホームディレクトリ: " + folders.GetGame();
    text += "\nセーブディレクトリ: " + folders.GetSave();
    text += "\n起動スクリプトパス: " + GameTextToUtf8(board.GetString("ini.Boot"));
    text += "\n";
    // A game that ran loose and stops once packed: the archive holds the boot scenario in another letter case.
    const std::string boot = board.GetString("ini.Boot");
    for (const std::string &candidate : {boot, boot + ".iet"})
    {
        CTavmerePackFile file;
        if (boot.empty() || !file.Open(candidate))
        {
            break;
        }
        const CPackFile::CSearch search = CPackFile::DescribeSearch(candidate);
        if (!search.caseName.empty())
        {
            std::string holder = search.caseArchive;
            const std::string home = folders.GetGame() + "/";
            if (holder.compare(0, home.size(), home) == 0)
            {
                holder.erase(0, home.size());
            }
            text += holder + " holds " + GameTextToUtf8(search.caseName) +
                    ": names inside a pack archive match letter case exactly; write BOOT= as the archive has it\n";
            break;
        }
    }
    return text;
}

int WinMain(const std::string &executablePath, const std::string &commandLine, int showCommand)
{
    const uint64_t started = platform::GetMicroseconds();
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    // Before the first box and before the window system starts, which then leaves these signals to us: a quit
    // asked while a box shows closes it.
    platform::InstallQuitSignalHandlers();
    platform::KeepRunningOnBrokenPipe();

    std::map<std::string, std::string> arguments;
    ParseCommandLine(commandLine.c_str(), arguments);
    board.SetMap("ApplicationArguments", arguments);
    board.SetString("ApplicationPath", executablePath);

    // The game's home: a folder given first on the command line, else the executable's. It is the current
    // directory before anything is read.
    std::string home = platform::GetDirectoryPart(executablePath);
    const auto given = arguments.find("0");
    if (given != arguments.end() && !given->second.empty())
    {
        if (!platform::IsDirectory(given->second) || !platform::SetCurrentDirectory(given->second))
        {
            // A quit that closed the box ends the program as any quit does.
            const bool told = platform::ShowMessageBox(TITLE_STARTUP_ERROR, MSG_NO_GAME_FOLDER + given->second,
                                                       platform::MESSAGE_BOX_KIND::ERROR);
            ReleaseSingletons();
            return told ? 1 : 0;
        }
        home = platform::GetCurrentDirectory();
    }
    else
    {
        platform::SetCurrentDirectory(home);
    }
    board.SetString("GameDataPath", home);
    // A key that cannot be read would leave the game's "pf3" archives empty, and the start-up would then fail on a
    // boot scenario that is not found: the author hears of the key first. An empty value counts as none.
    const char *packKey = std::getenv("TAVMERE_PACK_KEY");
    if (packKey != nullptr && *packKey != '\0')
    {
        uint8_t key[20];
        std::string problem;
        if (ParsePackIndexKey(packKey, key, problem))
        {
            board.SetString(kPackIndexKeySetting, packKey);
        }
        else
        {
            WriteStandardError("tavmere: TAVMERE_PACK_KEY " + problem +
                               "; \"pf3\" archives are read with the built-in key, and those made with another key "
                               "hold nothing\n");
        }
    }
    // Each wait for the player told on standard output, for a program that plays the game from outside.
    if (const char *tellWaits = std::getenv("TAVMERE_TELL_WAITS"))
    {
        board.SetInt("TellWaits", std::atoi(tellWaits));
    }
    // How long Lua code may run without returning before the terminal hears of it (milliseconds).
    if (const char *slowLua = std::getenv("TAVMERE_LUA_SLOW_MS"))
    {
        board.SetInt("LuaSlowCallMs", std::atoi(slowLua));
    }

    CPackFile::SetCurrentArchivePath(ChooseArchivePath(executablePath, home));
    SystemIniLoad();
    // Game file names are in the game's character set from here on.
    SetHostPathCharset(ToLower(board.GetString("ini.Charset")) == "utf-8" ? CHARSET::UTF8 : CHARSET::SJIS);

    // Started with no game folder where no game lies beside the executable (a build folder, say): say how to
    // start it rather than failing to boot a scenario that was never there.
    if ((given == arguments.end() || given->second.empty()) && !GameIsPresent(board.GetString("ini.Boot")))
    {
        WriteStandardError("tavmere: no game in " + home + ": give a game folder\n" + UsageLine());
        ReleaseSingletons();
        return 2;
    }

    if (board.GetBool("ini.ScreenSaver"))
    {
        // "p" asks for the preview in the settings dialog, "s" for the saver itself, anything else for its
        // settings. Switch names are case-sensitive.
        if (arguments.count("p") != 0 || arguments.count("P") != 0)
        {
            ReleaseSingletons();
            return 0;
        }
        if (arguments.count("s") == 0 && arguments.count("S") == 0)
        {
            platform::ShowMessageBox("", GameTextToUtf8(board.GetString("ini.ScreenSaverTitle")),
                                     platform::MESSAGE_BOX_KIND::INFORMATION);
            ReleaseSingletons();
            return 0;
        }
    }

    // A screen no surface can hold would start with none to draw on: said before a window is made.
    const std::string screenRefusal = ScreenSizeRefusal(board.GetInt("ini.Width"), board.GetInt("ini.Height"));
    if (!screenRefusal.empty())
    {
        const bool told =
            platform::ShowMessageBox(TITLE_STARTUP_ERROR, screenRefusal, platform::MESSAGE_BOX_KIND::ERROR);
        ReleaseSingletons();
        return told ? 1 : 0;
    }

    board.SetString("SaveDataPath", MakeSaveDataPath(home));

    int result = 0;
    {
        CMainWindow window;
        // 0 closes the window right after its first frame: the time a start costs, without a span of frames.
        const double statsSeconds = CFrameStats::ParseSeconds(std::getenv("TAVMERE_FRAME_STATS"));
        if (statsSeconds >= 0.0)
        {
            window.EnableFrameStats(statsSeconds, started);
        }
        // Windows are made able to carry the GPU renderer only when it will be tried: a window made for OpenGL
        // loads the driver's libraries even where nothing draws through them.
        PrepareRendererWindows(!WillTryOpenGL(GetRendererChoice()));
        if (window.CreateFitted(CWindow::CENTER, CWindow::CENTER, board.GetInt("ini.Width"), board.GetInt("ini.Height"),
                                1, "Tavmere", "", WindowStyle(board), showCommand, nullptr) != 0)
        {
            if (window.HasToldFailure())
            {
                result = window.WasFailureBoxConfirmed() ? 1 : 0;
            }
            else if (window.GetHwnd() == nullptr)
            {
                result = platform::ShowMessageBox(TITLE_STARTUP_ERROR, MSG_NO_WINDOW, platform::MESSAGE_BOX_KIND::ERROR)
                             ? 1
                             : 0;
            }
            else if (platform::IsQuitRequested())
            {
                // The player quit while the boot scenario loaded, which stopped the load: nothing failed.
                result = 0;
            }
            else
            {
                result = platform::ShowMessageBox(TITLE_STARTUP_ERROR, StartupFailureText(),
                                                  platform::MESSAGE_BOX_KIND::ERROR)
                             ? 1
                             : 0;
            }
        }
        else
        {
            window.Run();
            window.ReportFrameStats();
        }
    }
    ReleaseSingletons();
    return result;
}

} // namespace tavmere
