// The program's start-up: the archive choice, the save directory, the start-up failure text, the game folder,
// the screen-saver switches, and whole runs of small games that end by themselves.
#include "engine/WinMain.h"

#include "files/CPackFile.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/PackArchiveWriter.h"
#include "foundation/TempDirectory.h"
#include "platform/Directory.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "win32/CWindow.h"
#include "win32/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tavmere
{
namespace test
{
namespace
{

class StartupTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CDynamicVariables::ReleaseInstance();
        CPackFile::SetCurrentArchivePath("root.pfs");
        CPackFile::ClearCache();
    }

    std::string Home() const { return m_directory.Path(); }
    CDynamicVariables &Board() { return *CDynamicVariables::GetInstance(); }

    // Runs the program on a game folder below the scratch directory; stderr is kept in m_errors.
    int Run(const std::vector<std::string> &arguments)
    {
        std::vector<const char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(argument.c_str());
        const std::string commandLine = BuildCommandLine(static_cast<int>(argv.size()), argv.data());
        ::testing::internal::CaptureStderr();
        const int result = WinMain(Home() + "/bin/tavmere", commandLine, platform::SW_SHOW);
        m_errors = ::testing::internal::GetCapturedStderr();
        return result;
    }

    testing::TempDirectory m_directory;
    std::string m_errors;
};

TEST_F(StartupTest, ArchiveNamedAfterTheExecutableWinsOverRootPfs)
{
    struct Case
    {
        std::vector<std::string> files;
        std::string executable;
        std::string chosen; // "" for the executable itself
    };
    const std::vector<Case> cases = {
        {{"game.pfs", "root.pfs"}, "game", "game.pfs"},
        {{"root.pfs"}, "game", "root.pfs"},
        {{"game.pfs"}, "game.bin", "game.pfs"},
        {{}, "game", ""},
        {{"other.pfs"}, "game", ""},
    };
    for (const Case &c : cases)
    {
        testing::TempDirectory home;
        for (const std::string &file : c.files)
            home.Write(file, "pf8");
        const std::string executable = "/opt/bin/" + c.executable;
        EXPECT_EQ(ChooseArchivePath(executable, home.Path()),
                  c.chosen.empty() ? executable : home.Path() + "/" + c.chosen)
            << c.files.size() << " " << c.executable;
    }
}

TEST_F(StartupTest, SaveDirectoryFollowsSavePathAndItsFolderNumber)
{
    const std::string dataHome = Home() + "/xdg-data";
    const char *previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    struct Case
    {
        std::string savePath;
        int csidl;
        std::string expected;
    };
    // A folder beside the game's, named after it so that no other run meets it.
    const std::string beside = std::filesystem::path(Home()).filename().string() + "-saves";
    const std::vector<Case> cases = {
        {"", -1, Home()},
        {"", 26, Home()}, // no save path: the game folder, whatever the number
        {"Company\\Game", -1, Home() + "/Company/Game"},
        {"Company\\Game", 26, dataHome + "/Company/Game"},
        {"Saves", 0x24, Home() + "/Saves"}, // a folder this system does not have
        // Stored resolved, so that the checks that keep a name inside the save folder see no ".." or "//" in it.
        {"../" + beside, -1, Home() + "/../" + beside},
        {"save//x/..", -1, Home() + "/save"},
        {"save\\.\\deep\\..\\", -1, Home() + "/save"},
    };
    for (const Case &c : cases)
    {
        Board().SetString("ini.SavePath", c.savePath);
        Board().SetInt("ini.SavePathCSIDL", c.csidl);
        const std::string made = MakeSaveDataPath(Home());
        EXPECT_EQ(made, c.savePath.empty() ? c.expected : std::filesystem::canonical(c.expected).string())
            << c.savePath << " " << c.csidl;
        EXPECT_EQ(made.find("/.."), std::string::npos) << made;
        EXPECT_EQ(made.find("//"), std::string::npos) << made;
        EXPECT_TRUE(platform::IsDirectory(c.expected)) << c.expected;
    }
    std::filesystem::remove_all(Home() + "/../" + beside);
    if (previous != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(StartupTest, FailureTextListsArchivePatchesAndFolders)
{
    m_directory.Write("game.pfs", "x");
    m_directory.Write("game.pfs.000", "x");
    m_directory.Write("game.pfs.002", "x");
    m_directory.Write("game.pfs.999", "x");
    CPackFile::SetCurrentArchivePath(Home() + "/game.pfs");
    Board().SetString("GameDataPath", "/games/a");
    Board().SetString("SaveDataPath", "/saves/a");
    Board().SetString("ini.Boot", "start.iet");
    EXPECT_EQ(StartupFailureText(), "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + Home() +
                                        "/game.pfs <OK>\nパッチファイル状況: 0 2 999 \nホームディレクトリ: "
                                        "/games/a\nセーブディレクトリ: /saves/a\n起動スクリプトパス: start.iet\n");
    CPackFile::SetCurrentArchivePath(Home() + "/none.pfs");
    EXPECT_NE(StartupFailureText().find("none.pfs <NG>\nパッチファイル状況: \n"), std::string::npos);
}

// A game that ran loose stops once packed when BOOT= names its scenario in another letter case than the archive
// holds it: the start-up error names the entry.
TEST_F(StartupTest, ABootScenarioTheArchiveHoldsInAnotherLetterCaseIsNamedInTheStartupError)
{
    m_directory.Write("game/root.pfs",
                      testing::BuildPackArchive(testing::PACK_KIND::PF2, {{"scenario\\title.iet", "[exit]\n"}}));
    m_directory.Write("game/system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nBOOT=Scenario\\Title\n");
    EXPECT_EQ(Run({Home() + "/game"}), 1);
    EXPECT_NE(m_errors.find("\nroot.pfs holds scenario\\title.iet: names inside a pack archive match letter case "
                            "exactly; write BOOT= as the archive has it\n"),
              std::string::npos)
        << m_errors;
    // Written as the archive has it, the game starts and says nothing of letter case.
    CPackFile::ClearCache();
    CDynamicVariables::ReleaseInstance();
    m_directory.Write("game/system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nBOOT=scenario\\title\n");
    EXPECT_EQ(Run({Home() + "/game"}), 0) << m_errors;
    EXPECT_EQ(m_errors.find("letter case"), std::string::npos) << m_errors;
}

TEST_F(StartupTest, AGameThatEndsByItselfRunsFromBootToItsEnd)
{
    m_directory.Write("game/system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nSAVEPATH=saves\n");
    m_directory.Write("game/main.iet", "[call label=sub]\n[exit]\n*sub\n[return]\n");
    EXPECT_EQ(Run({Home() + "/game"}), 0) << m_errors;
    EXPECT_EQ(platform::GetCurrentDirectory(), Home() + "/game") << "the game folder is the current directory";
    EXPECT_TRUE(platform::IsDirectory(Home() + "/game/saves"));
    EXPECT_EQ(CWindow::GetMainWindow(), nullptr);
}

TEST_F(StartupTest, AMissingGameFolderOrBootScenarioFailsWithItsBox)
{
    m_directory.Write("file.txt", "x");
    EXPECT_EQ(Run({Home() + "/file.txt"}), 1);
    EXPECT_NE(m_errors.find("was not found: " + Home() + "/file.txt"), std::string::npos) << m_errors;
    EXPECT_EQ(Run({Home() + "/none"}), 1);
    EXPECT_NE(m_errors.find("was not found"), std::string::npos) << m_errors;

    m_directory.Write("game/system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nBOOT=start.iet\n");
    EXPECT_EQ(Run({Home() + "/game"}), 1);
    EXPECT_NE(m_errors.find("起動エラー: 起動スクリプトの読み込みに失敗しました。"), std::string::npos) << m_errors;
    // Standard error's copy: each line followed by the gloss of its fixed text.
    EXPECT_NE(m_errors.find("ホームディレクトリ: " + Home() + "/game (the game folder)\n"), std::string::npos)
        << m_errors;
    EXPECT_NE(m_errors.find("起動スクリプトパス: start.iet (the boot scenario)\n"), std::string::npos) << m_errors;
}

// A screen no surface can hold is refused before a window is made, with one line naming both settings and the
// bound, and exit code 1: it once started with every screen surface refused and then wrote past a band surface.
// Sizes within the bound start.
TEST_F(StartupTest, AScreenPastWhatASurfaceHoldsIsRefusedWithOneLine)
{
    struct Case
    {
        int width, height;
        bool refused;
    };
    const Case cases[] = {
        {16385, 16, true},    {40000, 20, true}, {20000, 100, true}, {17000, 20, true},
        {70000, 70000, true}, {16, 16385, true}, {9000, 8000, true}, // each side fits, the whole does not
        {16384, 16, false},   {320, 240, false}, {0, 0, false},      // 0: the window's size
    };
    for (const Case &c : cases)
    {
        const std::string size = "WIDTH=" + std::to_string(c.width) + " HEIGHT=" + std::to_string(c.height);
        SCOPED_TRACE(size);
        CDynamicVariables::ReleaseInstance();
        m_directory.Write("game/system.ini", "[WINDOWS]\nWIDTH=" + std::to_string(c.width) + "\nHEIGHT=" +
                                                 std::to_string(c.height) + "\nFORCE_SOFTWARE_RENDER=1\n");
        m_directory.Write("game/main.iet", "[exit]\n");
        const int result = Run({Home() + "/game"});
        const std::string refusal = "system.ini: " + size +
                                    ": the game's screen may be at most 16384 pixels a side "
                                    "and 67108864 pixels in all (8192 x 8192)";
        EXPECT_EQ(ScreenSizeRefusal(c.width, c.height), c.refused ? refusal : "");
        EXPECT_EQ(m_errors.find("pixels refused"), std::string::npos) << m_errors;
        if (!c.refused)
        {
            EXPECT_EQ(m_errors.find("system.ini: WIDTH="), std::string::npos) << m_errors;
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(m_errors, "起動エラー: " + refusal + " (start-up error)\n");
    }
}

// A desktop too small for the software renderer's window is one box, titled as every start-up error, that says what
// failed; no box about a boot scenario that was never read follows.
TEST_F(StartupTest, ADesktopTooSmallIsOneStartupErrorBox)
{
    const platform::SIZE desktop = platform::GetDesktopSize();
    const std::string width = std::to_string(desktop.cx * 2);
    const std::string height = std::to_string(desktop.cy * 2);
    const std::string size = "WIDTH=" + width + " HEIGHT=" + height;
    m_directory.Write("game/system.ini",
                      "[WINDOWS]\nWIDTH=" + width + "\nHEIGHT=" + height + "\nFORCE_SOFTWARE_RENDER=1\n");
    m_directory.Write("game/main.iet", "[exit]\n");
    EXPECT_EQ(Run({Home() + "/game"}), 1);
    EXPECT_EQ(m_errors.rfind("起動エラー: デスクトップ解像度が不足しているため起動できません。", 0), 0u) << m_errors;
    EXPECT_NE(m_errors.find(size + "; the desktop holds a window of "), std::string::npos) << m_errors;
    EXPECT_EQ(m_errors.find("起動スクリプト"), std::string::npos) << m_errors;
}

TEST_F(StartupTest, ScreenSaverSwitches)
{
    // Software rendering: no word about a GPU renderer that the headless driver cannot start.
    m_directory.Write("game/system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=240\nSCREEN_SAVER=1\n"
                                         "SCREEN_SAVER_TITLE=My Saver\nFORCE_SOFTWARE_RENDER=1\n");
    m_directory.Write("game/main.iet", "[wait time=10]\n[exit]\n");
    const std::string game = Home() + "/game";
    struct Case
    {
        std::vector<std::string> switches;
        std::string errors;
    };
    const std::vector<Case> cases = {
        {{"/p"}, ""},         // preview: leave at once
        {{"-P", "1234"}, ""}, //
        {{}, ": My Saver\n"}, // settings: the title in a plain box
        {{"/c"}, ": My Saver\n"},
        {{"/s"}, ""}, // the saver runs the game, which ends
        {{"-S"}, ""},
    };
    for (const Case &c : cases)
    {
        std::vector<std::string> arguments = {game};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        EXPECT_EQ(Run(arguments), 0) << c.switches.size();
        EXPECT_EQ(m_errors, c.errors) << (c.switches.empty() ? "" : c.switches[0]);
    }
}

// A key that cannot be read is said at once: the archives read with the built-in key would hold nothing, and the
// game would only fail later on a boot scenario that is not found.
TEST_F(StartupTest, APackKeyThatIsNot40HexDigitsIsToldOnStandardError)
{
    m_directory.Write("game/system.ini", "[WINDOWS]\nWIDTH=320\nHEIGHT=240\n");
    m_directory.Write("game/main.iet", "[wait time=10]\n[exit]\n");
    const std::string line = "; \"pf3\" archives are read with the built-in key, and those made with another key "
                             "hold nothing\n";
    struct Case
    {
        const char *key;
        std::string told;
    };
    const Case cases[] = {
        {"00112233445566778899aabbccddeeff00112233", ""},
        {"00112233445566778899AABBCCDDEEFF00112233", ""},
        {"", ""}, // set and empty: no key given
        {"00112233445566778899aabbccddeeff001122", "tavmere: TAVMERE_PACK_KEY has 38 characters, not 40 hex digits"},
        {"00112233445566778899aabbccddeeff0011223344",
         "tavmere: TAVMERE_PACK_KEY has 42 characters, not 40 hex digits"},
        {"0x112233445566778899aabbccddeeff00112233",
         "tavmere: TAVMERE_PACK_KEY holds 'x' at character 2, not a hex digit"},
        {"00112233 445566778899aabbccddeeff00112233",
         "tavmere: TAVMERE_PACK_KEY holds byte 20 at character 9, not a hex digit"},
    };
    for (const Case &c : cases)
    {
        setenv("TAVMERE_PACK_KEY", c.key, 1);
        CDynamicVariables::ReleaseInstance();
        EXPECT_EQ(Run({Home() + "/game"}), 0) << c.key;
        EXPECT_EQ(m_errors, c.told.empty() ? std::string() : c.told + line) << c.key;
    }
    unsetenv("TAVMERE_PACK_KEY");
}

// A system.ini that is no file to read leaves the game in the built-in size and character set: said at start-up.
TEST_F(StartupTest, ASystemIniThatIsNoFileIsToldAtStartUp)
{
    m_directory.Write("game/main.iet", "[wait time=10]\n[exit]\n");
    const std::string ini = Home() + "/game/system.ini";
    ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
    EXPECT_EQ(Run({Home() + "/game"}), 0) << m_errors;
    EXPECT_NE(m_errors.find("tavmere: system.ini: it is a FIFO (a named pipe), not a file; the game starts with the "
                            "built-in settings (800 x 600, Shift_JIS, BOOT=main.iet)\n"),
              std::string::npos)
        << m_errors;

    unlink(ini.c_str());
    m_directory.Write("game/system.ini/inner", "");
    CDynamicVariables::ReleaseInstance();
    EXPECT_EQ(Run({Home() + "/game"}), 0) << m_errors;
    EXPECT_NE(m_errors.find("tavmere: system.ini: it is a folder, not a file; the game starts with the built-in "
                            "settings"),
              std::string::npos)
        << m_errors;
}

} // namespace
} // namespace test
} // namespace tavmere
