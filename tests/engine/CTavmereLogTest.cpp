// The engine log: modes and levels, indentation by call depth, the line limit, the bound of the debugger text,
// the UTF-8 output of game text, the lines of the other subsystems, and the engine information variables.
#include "EngineTestSupport.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/Log.h"

#include <ctime>

namespace tavmere
{
namespace test
{
namespace
{

using LogTest = EngineTest;

TEST_F(LogTest, ConsoleModeWritesTheLevelsUpToTheDebugLevel)
{
    // Debug mode 1 sends lines to standard output rather than to the debugger text, and the debug
    // level is the highest level still written.
    Engine().GetServices().log.SetDebugMode(1);
    Engine().GetServices().log.SetDebugLevel(WARNING);
    ::testing::internal::CaptureStdout();
    Engine().Log(ALWAYS, "plain %d", 0);
    Engine().Log(ERROR, "error %d", 1);
    Engine().Log(WARNING, "warning %d", 2);
    Engine().Log(TRACE, "trace %d", 3);
    // ALWAYS, ERROR and WARNING are at or below the WARNING level and are written; the TRACE line
    // is above it and dropped.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "plain 0\nerror 1\nwarning 2\n");
    // In this mode nothing reaches the debugger text.
    EXPECT_EQ(DebuggerText(Engine()), "");
}

TEST_F(LogTest, DebugModeOffWritesNothing)
{
    Engine().GetServices().log.SetDebugMode(0);
    ::testing::internal::CaptureStdout();
    Engine().Log(ALWAYS, "nothing");
    // An unknown tag logs an error in other modes; with mode 0 even that line is dropped.
    RunScenario("[nosuchtag]\n[stop]\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(DebuggerText(Engine()), "");
}

TEST_F(LogTest, LinesAreIndentedByTheCallDepth)
{
    Write("a.iet", "[call file=b.iet]\n");
    Write("b.iet", "[nosuchtag]\n[stop]\n");
    RunScenario("[call file=a.iet]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    // rfind with position 0 checks that the line starts with this text. main.iet calls a.iet,
    // which calls b.iet, so the line is indented by four spaces for the depth reached through
    // those two calls.
    EXPECT_EQ(LinesWith("[nosuchtag]").at(0).rfind("    b.iet(1): [nosuchtag] ", 0), 0u);
    // The scenario stopped inside b.iet, so the call depth stays and a later plain line is
    // indented the same way.
    Engine().Log(ALWAYS, "deep");
    EXPECT_EQ(Lines().back(), "    deep");
}

TEST_F(LogTest, LongMessageIsCutAtTheLineLimit)
{
    const std::string text(20000, 'x');
    Engine().Log(ERROR, "%s", text.c_str());
    // A 20000-byte message is cut to LOG_BUFFER_SIZE - 1 characters, and the newline is added
    // after the cut.
    EXPECT_EQ(DebuggerText(Engine()), std::string(LOG_BUFFER_SIZE - 1, 'x') + "\n");
}

TEST_F(LogTest, DebuggerTextWithoutAChannelKeepsTheNewestLines)
{
    const std::string filler(9000, 'y');
    // Each line is just over 9000 bytes, so 400 lines add up to far more than the debugger text
    // may hold.
    const int lines = 400; // about 3.6 MB
    for (int i = 0; i < lines; ++i)
    {
        Engine().Log(ERROR, "%d %s", i, filler.c_str());
    }
    const std::string &text = DebuggerText(Engine());
    EXPECT_LE(text.size(), DEBUGGER_TEXT_LIMIT);
    // After a trim at least half the limit is kept; the 10000 margin allows for one line of just
    // over 9000 bytes.
    EXPECT_GE(text.size(), DEBUGGER_TEXT_LIMIT / 2 - 10000);
    const std::vector<std::string> kept = Lines();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), std::to_string(lines - 1) + " " + filler);
    // Whole lines only, in order.
    const int first = std::stoi(kept.front());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        EXPECT_EQ(kept[i], std::to_string(first + static_cast<int>(i)) + " " + filler);
    }
}

TEST_F(LogTest, GameTextLeavesTheEngineAsUtf8)
{
    // Shift_JIS "テスト" as a tag name.
    RunScenario("[\x83\x65\x83\x58\x83\x67]\n[stop]\n");
    // The Shift_JIS bytes of the tag name come back out in the log as UTF-8 text.
    EXPECT_TRUE(HasLine("main.iet(1): [テスト] 未知のタグ、または未定義のマクロです。")) << DebuggerText(Engine());
}

TEST_F(LogTest, LinesOfTheOtherSubsystemsFollowTheDebugLevel)
{
    Engine().GetServices().log.SetDebugLevel(WARNING);
    // The free Log function, which other subsystems use, is filtered by the same engine debug
    // level, so the LOG_TRACE line is dropped.
    Log(LOG_WARNING, "from %s", "below");
    Log(LOG_TRACE, "hidden");
    EXPECT_EQ(DebuggerText(Engine()), "from below\n");
}

TEST_F(LogTest, SystemVariables)
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    board.SetString("GameDataPath", "/games/demo");
    board.SetString("SaveDataPath", "/games/demo/save");
    CTavmereVariables &variables = Engine().GetVariables();
    variables.SetInt("s.engineversion", 1);
    variables.SetInt("s.status.automode", 1);
    variables.SetInt("s.bgmvol", 500);
    // The expected values below differ from the ones set above: engineversion goes from 1 to 1755
    // and automode from 1 to 0, so SetSystemVariables overwrites these. s.bgmvol is left at 500.
    Engine().SetSystemVariables();
    EXPECT_EQ(Var("s.opengles2capable"), "0");
    EXPECT_EQ(Var("s.engineversion"), "1755");
    EXPECT_EQ(Var("s.minimumsupportversion"), "1103");
    EXPECT_EQ(Var("s.savedataversion"), "1000");
    // The data path and the save path are read from the dynamic variable board set above.
    EXPECT_EQ(Var("s.datapath"), "/games/demo");
    EXPECT_EQ(Var("s.savepath"), "/games/demo/save");
    EXPECT_FALSE(Var("s.copyright").empty());
    EXPECT_EQ(Var("s.status.automode"), "0");
    EXPECT_EQ(Var("s.status.commandskip"), "0");
    EXPECT_EQ(Var("s.status.controlskip"), "0");
    EXPECT_EQ(Var("s.status.alreadyread"), "0");
    EXPECT_EQ(Var("s.bgmvol"), "500");
    const std::string date = Var("s.builddate");
    EXPECT_EQ(date.size(), 24u);
    // "Www Mmm dd hh:mm:ss yyyy": letters, a space-padded day, digits at the digit places.
    const std::string shape = "Aaa Aaa _9 99:99:99 9999";
    ASSERT_EQ(date.size(), shape.size());
    for (size_t i = 0; i < shape.size(); ++i)
    {
        const char c = date[i];
        const bool fits = shape[i] == 'A'   ? (c >= 'A' && c <= 'Z')
                          : shape[i] == 'a' ? (c >= 'a' && c <= 'z')
                          : shape[i] == '9' ? (c >= '0' && c <= '9')
                          : shape[i] == '_' ? (c == ' ' || (c >= '1' && c <= '3'))
                                            : c == shape[i];
        EXPECT_TRUE(fits) << date << " at " << i;
    }
    // The weekday agrees with the C library's calendar.
    std::tm day{};
    day.tm_year = std::stoi(date.substr(20)) - 1900;
    // find gives the month's offset, which is a multiple of 3. For example "Mar" is found at 6,
    // and 6 / 3 gives tm_mon 2.
    day.tm_mon = static_cast<int>(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(date.substr(4, 3)) / 3);
    day.tm_mday = std::stoi(date.substr(8, 2));
    // Noon keeps a daylight-saving shift from moving mktime's result into another day.
    day.tm_hour = 12;
    // mktime normalises the struct and fills in tm_wday from the date.
    std::mktime(&day);
    const char *weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    EXPECT_EQ(date.substr(0, 3), weekdays[day.tm_wday]);
    // The board is a shared instance that outlives the test, so both paths are emptied again.
    board.SetString("GameDataPath", "");
    board.SetString("SaveDataPath", "");
}

} // namespace
} // namespace test
} // namespace tavmere
