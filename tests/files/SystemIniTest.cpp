/*
 * Checks how SystemIniLoad fills the shared variable board with the ini.* settings: every default
 * first, then the WINDOWS section of a system.ini read from a loose file or from the current pack
 * archive. It also checks how SystemIniParse lays one section over a given board without writing
 * defaults. Each test writes its input, runs the load, then reads the board and, where it matters,
 * the log lines that LogCapture collects. The fixture resets the pack cache, the current archive
 * path and the board singleton around every test, so each test starts from an empty board and an
 * empty cache.
 */
#include "files/SystemIni.h"

#include "files/CPackFile.h"
#include "files/SettingsFile.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CIni.h"
#include "foundation/PackArchiveWriter.h"
#include "foundation/TempDirectory.h"
#include "support/FifoProbe.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

class SystemIniTest : public ::testing::Test
{
protected:
    // ReleaseInstance drops the board singleton, so the next Board() call builds an empty one;
    // SetUp and TearDown both do it, so settings never pass from one test to another.
    void SetUp() override
    {
        CPackFile::ClearCache();
        // Every test starts with root.pfs as the current archive; tests that switch to game.pfs
        // set it back themselves, because TearDown leaves the path alone.
        CPackFile::SetCurrentArchivePath("root.pfs");
        CDynamicVariables::ReleaseInstance();
    }
    void TearDown() override
    {
        CDynamicVariables::ReleaseInstance();
        CPackFile::ClearCache();
    }

    // Board goes through GetInstance on every call, so after a ReleaseInstance inside a test loop
    // it returns the new, empty board.
    static CDynamicVariables &Board() { return *CDynamicVariables::GetInstance(); }

    TempDirectory m_dir;
};

} // namespace

TEST_F(SystemIniTest, WithoutSystemIniEverySettingHasItsDefault)
{
    SystemIniLoad();
    EXPECT_EQ(Board().GetInt("ini.Width"), 800);
    EXPECT_EQ(Board().GetInt("ini.Height"), 600);
    EXPECT_EQ(Board().GetString("ini.Boot"), "main.iet");
    EXPECT_EQ(Board().GetString("ini.Charset"), "Shift_JIS");
    EXPECT_EQ(Board().GetInt("ini.SavePathCSIDL"), -1);
    EXPECT_EQ(Board().GetInt("ini.FontCacheSize"), 0);
    EXPECT_EQ(Board().GetInt("ini.SurfaceCacheSize"), 0);
    EXPECT_FALSE(Board().GetBool("ini.ScreenSaver"));
    EXPECT_FALSE(Board().GetBool("ini.ForceSoftwareRender"));
    // ini.SidePicture is written even without a file, as an empty string, so TryGetString finds
    // it, returns false and overwrites "kept" with that empty value.
    std::string text = "kept";
    EXPECT_FALSE(Board().TryGetString("ini.SidePicture", text));
    EXPECT_EQ(text, "");
}

TEST_F(SystemIniTest, KeysOfTheWindowsSectionOverrideDefaultsByKind)
{
    // The lines cover each way a value is read: WIDTH starts with a number, HEIGHT and
    // FIXED_ASPECT_RATIO are empty and keep their defaults, RESIZABLE=-1 is a non-zero flag and
    // reads as on, BOOT= replaces its default with an empty string, and SAVEPATH loses the spaces
    // around its value.
    m_dir.Write("system.ini", "[WINDOWS]\r\n"
                              "WIDTH=1280x\r\n"
                              "HEIGHT=\r\n"
                              "SIDECUT=1\r\n"
                              "FRAMELESS=yes\r\n"
                              "RESIZABLE=-1\r\n"
                              "FIXED_ASPECT_RATIO=\r\n"
                              "BOOT=\r\n"
                              "CHARSET=utf-8\r\n"
                              "SAVEPATH = save data \r\n"
                              "SAVEPATH_CSIDL=26\r\n"
                              "FONT_CACHE_SIZE=5\r\n"
                              "DEBUG_LEVEL=abc\r\n"
                              "SCREEN_SAVER_TITLE=Title");
    // Earlier values of these keys are replaced by the defaults first.
    Board().SetBool("ini.FixedAspectRatio", true);
    Board().SetInt("ini.DebugMode", 9);
    LogCapture log;
    SystemIniLoad();
    // "1280x", "yes" and "abc" are no plain numbers: told, and read as the number they start with (a word as 0).
    EXPECT_EQ(log.lines.size(), 3u);

    // ini.DebugMode and ini.DebugServer have no line in the file, so they show their defaults; the
    // 9 set above does not survive.
    struct
    {
        const char *key;
        int value;
    } const ints[] = {{"ini.Width", 1280},      {"ini.Height", 600},        {"ini.SavePathCSIDL", 26},
                      {"ini.FontCacheSize", 5}, {"ini.DebugLevel", 0},      {"ini.DebugMode", 0},
                      {"ini.DebugServer", 0},   {"ini.SurfaceCacheSize", 0}};
    for (const auto &c : ints)
    {
        EXPECT_EQ(Board().GetInt(c.key), c.value) << c.key;
    }
    struct
    {
        const char *key;
        bool value;
    } const flags[] = {
        {"ini.SideCut", true}, {"ini.Frameless", false}, {"ini.Resizable", true}, {"ini.FixedAspectRatio", false}};
    for (const auto &c : flags)
    {
        EXPECT_EQ(Board().GetBool(c.key), c.value) << c.key;
    }
    // An empty string key gives an empty string rather than main.iet, while an empty numeric key
    // such as HEIGHT keeps its default.
    EXPECT_EQ(Board().GetString("ini.Boot"), "");
    EXPECT_EQ(Board().GetString("ini.Charset"), "utf-8");
    EXPECT_EQ(Board().GetString("ini.SavePath"), "save data");
    EXPECT_EQ(Board().GetString("ini.ScreenSaverTitle"), "Title");
    EXPECT_EQ(Board().GetString("ini.SidePicture"), "");
}

TEST_F(SystemIniTest, OtherSectionsChangeNothing)
{
    // Only a section named exactly WINDOWS counts: a key before any section, the lower-case name
    // and the name with spaces inside the brackets are all ignored, so the width stays 800.
    m_dir.Write("system.ini", "WIDTH=1\n[windows]\nWIDTH=2\n[ WINDOWS ]\nWIDTH=3\n");
    SystemIniLoad();
    EXPECT_EQ(Board().GetInt("ini.Width"), 800);
}

TEST_F(SystemIniTest, SystemIniIsReadFromTheCurrentArchive)
{
    // No loose system.ini is written here, so the BOOT value can only have come from the file
    // inside game.pfs.
    WriteFileBytes("game.pfs", BuildPackArchive(PACK_KIND::PF2, {{"system.ini", "[WINDOWS]\nBOOT=first.iet"}}));
    CPackFile::SetCurrentArchivePath("game.pfs");
    SystemIniLoad();
    EXPECT_EQ(Board().GetString("ini.Boot"), "first.iet");
    // Puts back the SetUp value, since TearDown does not reset the archive path.
    CPackFile::SetCurrentArchivePath("root.pfs");
}

// A settings file is read whole, so one far beyond any real size is refused, loose or in an archive.
TEST_F(SystemIniTest, ASystemIniLargerThanTheCapIsRefusedWithALogLine)
{
    const std::string head = "[WINDOWS]\nWIDTH=1024\n;";
    // atCap is exactly kMaxSettingsFileSize bytes, with the padding after WIDTH=1024; one byte
    // more is refused whole, so the width falls back to 800 and the log names the size as 1048577.
    const std::string atCap = head + std::string(kMaxSettingsFileSize - head.size(), 'x');
    // {where it lies, its text, width read}
    const std::vector<std::tuple<const char *, std::string, int>> cases = {
        {"loose", atCap, 1024},
        {"loose", atCap + "x", 800},
        {"archive", atCap, 1024},
        {"archive", atCap + "x", 800},
    };
    for (const auto &[where, text, width] : cases)
    {
        SCOPED_TRACE(std::string(where) + " " + std::to_string(text.size()));
        // Removes the loose copy left by an earlier round, so the archive rounds can read only
        // game.pfs; the result of remove is not checked.
        std::remove("system.ini");
        // game.pfs is rebuilt with the same text every round, so the rounds differ only in whether
        // a loose copy sits beside it.
        WriteFileBytes("game.pfs", BuildPackArchive(PACK_KIND::PF2, {{"system.ini", text}}));
        if (std::string(where) == "loose")
        {
            WriteFileBytes("system.ini", text);
        }
        // Clearing the cache and the board each round keeps an archive cached by the last round,
        // or a width it set, from hiding a refusal.
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("game.pfs");
        CDynamicVariables::ReleaseInstance();
        LogCapture log;
        SystemIniLoad();
        EXPECT_EQ(Board().GetInt("ini.Width"), width);
        // A refused file gives exactly one log line; a file at the cap gives none.
        EXPECT_EQ(log.lines.size(), width == 800 ? 1u : 0u);
        if (!log.lines.empty())
        {
            EXPECT_NE(log.lines[0].text.find("system.ini has 1048577 bytes"), std::string::npos) << log.lines[0].text;
        }
    }
    CPackFile::SetCurrentArchivePath("root.pfs");
}

// A named pipe in place of the file is refused at once: start-up goes on with the defaults.
TEST_F(SystemIniTest, ASystemIniThatIsAFifoLeavesTheDefaults)
{
    ASSERT_TRUE(MakeFifo("system.ini"));
    // FinishesWithoutBlocking is given the pipe's path and the load to run; the load must return,
    // and the board then holds only defaults.
    EXPECT_TRUE(FinishesWithoutBlocking("system.ini", [] { SystemIniLoad(); }));
    EXPECT_EQ(Board().GetInt("ini.Width"), 800);
    EXPECT_EQ(Board().GetString("ini.Boot"), "main.iet");
}

TEST_F(SystemIniTest, ParseAppliesOverTheCurrentValues)
{
    // SystemIniParse gets a local board, not the singleton, and applies only the keys found in the
    // section its third argument names, here S.
    auto ini = std::make_shared<CIni>();
    ini->Parse("[S]\nHEIGHT=720\nBOOT=x.iet\n");
    CDynamicVariables board;
    // Width is set before parsing and S has no WIDTH key, so 1024 stays.
    board.SetInt("ini.Width", 1024);
    SystemIniParse(board, ini, "S");
    EXPECT_EQ(board.GetInt("ini.Width"), 1024);
    EXPECT_EQ(board.GetInt("ini.Height"), 720);
    EXPECT_EQ(board.GetString("ini.Boot"), "x.iet");
    // Keys absent from both keep the board's empty values.
    EXPECT_EQ(board.GetString("ini.Charset"), "");
}

TEST_F(SystemIniTest, FlagsKeepASetValueUnlessTheKeyHoldsText)
{
    struct
    {
        const char *line; // the SIDECUT line of the section, nullptr for none
        bool expected;    // over a current value of true
    } const cases[] = {
        {nullptr, true},        {"SIDECUT=", true},      {"SIDECUT=  ", true}, {"SIDECUT=0", false},
        {"SIDECUT=abc", false}, {"SIDECUT=true", false}, {"SIDECUT=2", true},  {"SIDECUT=-1", true},
    };
    // Empty or blank values keep true just as a missing key does; 0 and any text, "true" included,
    // read as 0 and give false; 2 and -1 are non-zero and give true.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.line ? c.line : "(missing)");
        auto ini = std::make_shared<CIni>();
        // A nullptr line leaves the section empty, so SIDECUT is missing.
        ini->Parse((std::string("[WINDOWS]\n") + (c.line ? c.line : "") + "\n").c_str());
        CDynamicVariables board;
        board.SetBool("ini.SideCut", true);
        // Collects the log lines of the text cases; this test does not check them.
        LogCapture log;
        board.SetString("ini.SidePicture", "side.png");
        SystemIniParse(board, ini, "WINDOWS");
        EXPECT_EQ(board.GetBool("ini.SideCut"), c.expected);
        // A string key that is missing keeps its value as well.
        EXPECT_EQ(board.GetString("ini.SidePicture"), "side.png");
    }
}

// Every numeric setting is read by one reader: a plain decimal number (white space, one sign, digits) within what
// the setting takes, or the line is told once, naming the setting, its value and the value used instead.
TEST_F(SystemIniTest, ANumericSettingThatIsNotAPlainNumberIsTold)
{
    // Byte settings refuse a minus sign, units, hex, exponents, inner spaces and anything past
    // 2147483647, then use their default; decimal settings take the number a value starts with,
    // 1280 from 1280px, or the default when it starts with none. Accepted values include a plus
    // sign, leading zeros with spaces around them, 0, 2147483647 and, for decimal settings,
    // -2147483648; an empty value keeps the default with no line.
    struct
    {
        const char *line;
        const char *boardKey;
        int expected;
        const char *told; // the line on standard error, nullptr for none
    } const cases[] = {
        {"SCENARIO_CACHE_SIZE=32MB", "ini.ScenarioCacheSize", 33554432,
         "tavmere: system.ini: SCENARIO_CACHE_SIZE=32MB is not a number of bytes (digits alone, without a unit, from 0 "
         "to 2147483647); 33554432 is used instead"},
        {"SCENARIO_CACHE_SIZE=abc", "ini.ScenarioCacheSize", 33554432, "SCENARIO_CACHE_SIZE=abc is not a number of"},
        {"SCENARIO_CACHE_SIZE=-5", "ini.ScenarioCacheSize", 33554432, "SCENARIO_CACHE_SIZE=-5 is not a number of"},
        {"SCENARIO_CACHE_SIZE=99999999999999999999999", "ini.ScenarioCacheSize", 33554432,
         "=99999999999999999999999 is not a number of bytes"},
        {"SCENARIO_CACHE_SIZE=2147483648", "ini.ScenarioCacheSize", 33554432, "=2147483648 is not"},
        {"SCENARIO_CACHE_SIZE=0x1000000", "ini.ScenarioCacheSize", 33554432, "=0x1000000 is not"},
        {"SCENARIO_CACHE_SIZE=1e7", "ini.ScenarioCacheSize", 33554432, "=1e7 is not"},
        {"SCENARIO_CACHE_SIZE=33 554 432", "ini.ScenarioCacheSize", 33554432, "=33 554 432 is not"},
        {"SURFACE_CACHE_SIZE=-1", "ini.SurfaceCacheSize", 0, "SURFACE_CACHE_SIZE=-1 is not a number of bytes"},
        {"FONT_CACHE_SIZE=8k", "ini.FontCacheSize", 0, "FONT_CACHE_SIZE=8k is not a number of bytes"},
        {"WIDTH=1280px", "ini.Width", 1280,
         "tavmere: system.ini: WIDTH=1280px is not a decimal number (digits alone, from -2147483648 to 2147483647); "
         "1280 is used instead"},
        {"WIDTH=wide", "ini.Width", 800,
         "WIDTH=wide is not a decimal number (digits alone, from -2147483648 to "
         "2147483647); 800 is used instead"},
        {"SAVEPATH_CSIDL=-2147483649", "ini.SavePathCSIDL", -1, "SAVEPATH_CSIDL=-2147483649 is not"},
        {"DEBUG_LEVEL=all", "ini.DebugLevel", 0, "DEBUG_LEVEL=all is not a decimal number"},
        {"FRAMELESS=yes", "ini.Frameless", 0,
         "tavmere: system.ini: FRAMELESS=yes is not a number (0 is off, 1 is on); off is used instead"},
        // What was read before stays so.
        {"SCENARIO_CACHE_SIZE=+4096", "ini.ScenarioCacheSize", 4096, nullptr},
        {"SCENARIO_CACHE_SIZE= 0042 ", "ini.ScenarioCacheSize", 42, nullptr},
        {"SCENARIO_CACHE_SIZE=0", "ini.ScenarioCacheSize", 0, nullptr},
        {"SCENARIO_CACHE_SIZE=2147483647", "ini.ScenarioCacheSize", 2147483647, nullptr},
        {"SCENARIO_CACHE_SIZE=", "ini.ScenarioCacheSize", 33554432, nullptr},
        {"WIDTH=-1", "ini.Width", -1, nullptr},
        {"SAVEPATH_CSIDL=-2147483648", "ini.SavePathCSIDL", INT_MIN, nullptr},
        {"FRAMELESS=2", "ini.Frameless", 1, nullptr},
        {"FRAMELESS=-1", "ini.Frameless", 1, nullptr},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.line);
        m_dir.Write("system.ini", std::string("[WINDOWS]\r\n") + c.line + "\r\n");
        // Releasing the board each case makes a refused value show the setting's default, not the
        // previous case's result.
        CDynamicVariables::ReleaseInstance();
        LogCapture log;
        SystemIniLoad();
        // ini.Frameless is a bool on the board, so it is read with GetBool and turned into 0 or 1
        // to share the int column.
        const bool flag = std::string(c.boardKey) == "ini.Frameless";
        EXPECT_EQ(flag ? int{Board().GetBool(c.boardKey)} : Board().GetInt(c.boardKey), c.expected);
        if (!c.told)
        {
            // The front() text is only streamed when the expectation fails, which is when the list
            // is not empty.
            EXPECT_TRUE(log.lines.empty()) << log.lines.front().text;
            continue;
        }
        // ASSERT ends the test before lines[0] is indexed when the count is wrong.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].level, LOG_ERROR);
        // told holds only a part of the message, so it is looked for as a substring.
        EXPECT_NE(log.lines[0].text.find(c.told), std::string::npos) << log.lines[0].text;
    }
}

// The mistakes of one file are each told, in the order of the settings, the values shown as written in the game's
// character set and cut when long.
TEST_F(SystemIniTest, TheMistakesOfOneFileAreEachToldInTheGamesCharacterSet)
{
    // "８００" in Shift_JIS; the cache size a run of 200 letters.
    m_dir.Write("system.ini", "[WINDOWS]\nWIDTH=\x82\x57\x82\x4f\x82\x4f\nSCENARIO_CACHE_SIZE=" +
                                  std::string(200, 'x') + "\nRESIZABLE=on\nHEIGHT=480\n");
    LogCapture log;
    SystemIniLoad();
    // Three lines, in the order WIDTH, SCENARIO_CACHE_SIZE, RESIZABLE; HEIGHT=480 is valid and
    // adds none.
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[0].text.find("WIDTH=８００ is not a decimal number"), std::string::npos) << log.lines[0].text;
    // The 200-letter value is shown as its first 64 letters followed by "...".
    EXPECT_NE(log.lines[1].text.find("SCENARIO_CACHE_SIZE=" + std::string(64, 'x') + "... is not"), std::string::npos)
        << log.lines[1].text;
    EXPECT_NE(log.lines[2].text.find("RESIZABLE=on is not a number"), std::string::npos) << log.lines[2].text;
    // The WIDTH value starts with no ASCII digit, so 800 stays, while the valid HEIGHT that
    // follows the bad lines still applies.
    EXPECT_EQ(Board().GetInt("ini.Width"), 800);
    EXPECT_EQ(Board().GetInt("ini.Height"), 480);
}
