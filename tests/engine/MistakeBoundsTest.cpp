// What an author hears of mistakes over a whole run: a reload tells nothing twice, a file called under ever new
// spellings is one file (read and kept once), the log below its most detailed level keeps a repeated warning once,
// and a mistake inside a macro names the use of the macro, with a place of its own for each use.
#include "EngineTestSupport.h"

#include "foundation/Log.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class MistakeBoundsTest : public StandardErrorTest
{
protected:
    // What standard error says as the engine ends.
    std::vector<std::string> StandardErrorAtEnd()
    {
        ::testing::internal::CaptureStderr();
        TearDown();
        return LogLines(::testing::internal::GetCapturedStderr());
    }
};

const char *const UNKNOWN_GLOSSED = "未知のタグ、または未定義のマクロです。 (unknown tag or undefined macro)";
const char *const NOT_A_NUMBER = "the value is not a number: it reads as 0";

// A game that reloads its scenarios in a loop writes each mistake once, and the reload's notice once; the repeats
// are counted at the end.
TEST_F(MistakeBoundsTest, AReloadTellsNothingTwice)
{
    const std::string main = "[var name=t.i data=0]\n[loop estimate=\"$t.i < 3\"]\n[unknowntag]\n[font size=big]\n"
                             "[var name=t.i data=\"$t.i + 1\"]\n[/loop]\n[stop]\n";
    const std::string unknown = std::string("main.iet(3): [unknowntag] ") + UNKNOWN_GLOSSED;
    const std::string number = std::string("main.iet(4): [font size=\"big\"] ") + NOT_A_NUMBER;
    EXPECT_THAT(StandardErrorOf(main), ElementsAre(unknown, number));
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
    {
        Engine().ReloadScenarios();
        ASSERT_FALSE(Start("main.iet"));
        Run();
    }
    const std::string reloads = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(reloads.find("main.iet"), std::string::npos) << reloads;
    const std::string notice = "デバッグ: 読み込み済みのスクリプトを全て破棄し、";
    EXPECT_EQ(reloads.rfind(notice), 0u) << "the notice once: " << reloads;
    const std::vector<std::string> atEnd = StandardErrorAtEnd();
    EXPECT_THAT(atEnd, ::testing::Contains("repeated 11 more times: " + unknown));
    EXPECT_THAT(atEnd, ::testing::Contains(::testing::StartsWith("repeated 2 more times: " + notice)));
}

// "./sub.iet", "././sub.iet", ... lead to one file: it is read once and its mistakes are told once, by the name it
// is kept under.
TEST_F(MistakeBoundsTest, AFileCalledUnderEverNewSpellingsIsOneFile)
{
    Write("sub.iet", "[foo]\n[font size=big]\n[return]\n");
    const std::vector<std::string> told =
        StandardErrorOf("[var name=t.f data=sub.iet]\n[var name=t.i data=0]\n[loop estimate=\"$t.i < 50\"]\n"
                        "[var name=t.f data=\"$'./' + t.f\"]\n[call file=$t.f]\n[call file=\"$'.//' + t.f\"]\n"
                        "[var name=t.i data=\"$t.i + 1\"]\n[/loop]\n[stop]\n");
    EXPECT_THAT(told, ElementsAre(std::string("sub.iet(1): [foo] ") + UNKNOWN_GLOSSED,
                                  std::string("sub.iet(2): [font size=\"big\"] ") + NOT_A_NUMBER));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    std::vector<std::string> kept;
    for (const auto &scenario : Engine().GetServices().scenarioStore.GetFiles())
        kept.push_back(scenario.first);
    std::sort(kept.begin(), kept.end());
    EXPECT_THAT(kept, ElementsAre("main.iet", "sub.iet"));
}

// A subsystem's warning repeated every time round a loop: the log on standard output keeps it once below the
// most detailed level, and counts the repeats at the end; at that level it keeps every line.
TEST_F(MistakeBoundsTest, TheLogKeepsARepeatedWarningOnceBelowItsMostDetailedLevel)
{
    struct Case
    {
        int level;
        size_t kept;
    };
    for (const Case c : {Case{WARNING, 1}, Case{TRACE, 500}})
    {
        SCOPED_TRACE(c.level);
        SetUp();
        Engine().GetServices().log.SetDebugMode(1);
        Engine().GetServices().log.SetDebugLevel(c.level);
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < 500; ++i)
            Log(LOG_WARNING, "sound chime.wav not played: 128 looping sounds are held already");
        // Another warning is not held up by the flood of the first.
        Log(LOG_WARNING, "sound bell.wav not played: 128 looping sounds are held already");
        TearDown();
        const std::vector<std::string> lines = LogLines(::testing::internal::GetCapturedStdout());
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "sound chime.wav not played: 128 looping sounds are held already"),
            static_cast<long>(c.kept));
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "sound bell.wav not played: 128 looping sounds are held already"),
            1);
        if (c.level < TRACE)
        {
            EXPECT_THAT(lines, ::testing::Contains("repeated 499 more times: sound chime.wav not played: 128 looping "
                                                   "sounds are held already"));
        }
    }
}

TEST_F(MistakeBoundsTest, AMistakeInsideAMacroNamesTheUseOfTheMacro)
{
    const std::string macro = "*speaker\n[font size=big]\n[nosuchtag]\n[return]\n"
                              "*scene\n[speaker]\n[return]\n"
                              "*fine\n[font size=20]\n[return]\n";
    struct Case
    {
        const char *scenario;
        std::vector<std::string> told;
    };
    const std::string number = std::string("macro.iet(2): [font size=\"big\"] ") + NOT_A_NUMBER;
    const std::string unknown = std::string("macro.iet(3): [nosuchtag] ") + UNKNOWN_GLOSSED;
    const Case cases[] = {
        // Each use is a place of its own; a use run again says nothing more.
        {"[speaker]\n[var name=t.i data=0]\n[loop estimate=\"$t.i < 5\"]\n[speaker]\n[var name=t.i "
         "data=\"$t.i + 1\"]\n[/loop]\n[stop]\n",
         {number + " (in the macro \"speaker\" used at main.iet(1))",
          unknown + " (in the macro \"speaker\" used at main.iet(1))",
          number + " (in the macro \"speaker\" used at main.iet(4))",
          unknown + " (in the macro \"speaker\" used at main.iet(4))"}},
        // A macro used inside another: the uses from the innermost out.
        {"\n[scene]\n[stop]\n",
         {number + " (in the macro \"speaker\" used at macro.iet(6), in the macro \"scene\" used at main.iet(2))",
          unknown + " (in the macro \"speaker\" used at macro.iet(6), in the macro \"scene\" used at main.iet(2))"}},
        // The right form says nothing; a mistake at the use itself is the use's own.
        {"[fine]\n[stop]\n", {}},
        {"[fine size=big]\n[nosuchmacro]\n[stop]\n", {std::string("main.iet(2): [nosuchmacro] ") + UNKNOWN_GLOSSED}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        EXPECT_THAT(StandardErrorOf(c.scenario, macro), ElementsAreArray(c.told));
        TearDown();
    }
}

// A macro that uses itself: the two innermost uses and the outermost are named, the ones between counted.
TEST_F(MistakeBoundsTest, ALongChainOfMacroUsesIsCutInItsMiddle)
{
    const std::vector<std::string> told = StandardErrorOf(
        "[var name=t.d data=0]\n[deep]\n[stop]\n",
        "*deep\n[var name=t.d data=\"$t.d + 1\"]\n[if estimate=\"$t.d < 6\"]\n[deep]\n[/if]\n[font size=big]\n"
        "[return]\n");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0], std::string("macro.iet(6): [font size=\"big\"] ") + NOT_A_NUMBER +
                           " (in the macro \"deep\" used at macro.iet(4), in the macro \"deep\" used at macro.iet(4), "
                           "through 3 more uses, in the macro \"deep\" used at main.iet(2))");
    EXPECT_EQ(told.size(), 6u) << "one place for each length of the chain";
}

} // namespace
} // namespace test
} // namespace tavmere
