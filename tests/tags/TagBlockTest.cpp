// Branches and loops as the parser lays them out and the handlers follow them, an unclosed block that must not
// restart its file, and the list of macro files.
#include "TagTestSupport.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using Texts = std::vector<std::string>;

TEST_F(TagTest, IfRunsItsBranchExactlyWhenTheEstimateReadsAsANonZeroNumber)
{
    // {estimate as written, branch runs}
    const std::vector<std::tuple<std::string, bool>> cases = {
        {"estimate=0", false},
        {"estimate=2", true},
        {"estimate=-1", true},
        {"estimate=abc", false},
        {"", false},
        {"estimate=3px", true},
        {"estimate=\"$2 > 1\"", true},
        {"estimate=\"$1 - 1\"", false},
        {"estimate=\"$'x'\"", false},
    };
    for (const auto &[estimate, runs] : cases)
    {
        SetUp();
        RunScenario("[if " + estimate + "]\n[debugprint data=branch]\n[/if]\n[debugprint data=after]\n");
        EXPECT_EQ(Printed(), runs ? Texts({"branch", "after"}) : Texts({"after"})) << estimate;
        EXPECT_EQ(Engine().GetStatus(), STATUS::END) << estimate;
        TearDown();
    }
}

TEST_F(TagTest, OneBranchOfAnIfChainRunsAndTheCaretGoesOnAfterTheChain)
{
    const std::string chain = "[if estimate=$t.a]\n[debugprint data=A]\n"
                              "[elseif estimate=$t.b]\n[debugprint data=B]\n"
                              "[elseif estimate=$t.c]\n[debugprint data=C]\n"
                              "[else]\n[debugprint data=D]\n[/if]\n[debugprint data=after]\n";
    // {t.a, t.b, t.c, branch}
    const std::vector<std::tuple<int, int, int, std::string>> cases = {
        {1, 1, 1, "A"}, {0, 1, 1, "B"}, {0, 0, 1, "C"}, {0, 0, 0, "D"}, {1, 0, 0, "A"}, {0, 5, 0, "B"},
    };
    for (const auto &[a, b, c, branch] : cases)
    {
        SetUp();
        Engine().GetVariables().SetInt("t.a", a);
        Engine().GetVariables().SetInt("t.b", b);
        Engine().GetVariables().SetInt("t.c", c);
        RunScenario(chain);
        EXPECT_EQ(Printed(), Texts({branch, "after"})) << a << b << c;
        TearDown();
    }
}

TEST_F(TagTest, NestedIfsInsideAnElseBranch)
{
    Engine().GetVariables().SetInt("t.outer", 0);
    Engine().GetVariables().SetInt("t.inner", 1);
    RunScenario("[if estimate=$t.outer]\n[debugprint data=outer]\n[else]\n"
                "[if estimate=$t.inner]\n[debugprint data=inner]\n[else]\n[debugprint data=not-inner]\n[/if]\n"
                "[debugprint data=else-end]\n[/if]\n[debugprint data=after]\n");
    EXPECT_EQ(Printed(), Texts({"inner", "else-end", "after"}));
}

TEST_F(TagTest, ALoopRepeatsWhileItsEstimateStaysNonZeroAndEndsWhenItTurnsZero)
{
    // {start value, printed}
    const std::vector<std::tuple<int, Texts>> cases = {
        {3, {"3", "2", "1", "done"}},
        {1, {"1", "done"}},
        {0, {"done"}},
    };
    for (const auto &[start, printed] : cases)
    {
        SetUp();
        Engine().GetVariables().SetInt("t.n", start);
        RunScenario("[loop estimate=$t.n]\n[debugprint data=$t.n]\n[dec name=t.n]\n[/loop]\n"
                    "[debugprint data=done]\n");
        EXPECT_EQ(Printed(), printed) << start;
        EXPECT_EQ(Engine().GetStatus(), STATUS::END);
        TearDown();
    }
}

TEST_F(TagTest, NestedLoopsAndAnIfInsideALoop)
{
    Engine().GetVariables().SetInt("t.i", 2);
    RunScenario("[loop estimate=$t.i]\n"
                "  [debugprint data=\"$'i' + t.i\"]\n"
                "  [lastcheck]\n"
                "[/loop]\n",
                "*lastcheck\n"
                "[if estimate=\"$t.i == 1\"]\n[debugprint data=last]\n[/if]\n"
                "[dec name=t.i]\n[return]\n");
    EXPECT_EQ(Printed(), Texts({"i2", "i1", "last"}));

    SetUp();
    Engine().GetVariables().SetInt("t.i", 2);
    RunScenario("[loop estimate=$t.i]\n"
                "[debugprint data=$t.i]\n"
                "[eval exp=0]\n" // a tag missing from the table in the body: reported, and the loop goes on
                "[dec name=t.i]\n"
                "[/loop]\n");
    EXPECT_EQ(Printed(), Texts({"2", "1"}));
    EXPECT_EQ(LinesWith("[eval]").size(), 2u);
}

TEST_F(TagTest, ABlockWithoutItsClosingTagGoesOnAtTheEndOfTheFileInsteadOfRestartingIt)
{
    // {scenario, printed}; each would repeat the file forever if the missing index read as block 0. Whichever
    // way the block goes, the author hears of it once, at the line of the tag left open, when the file is read.
    const std::vector<std::tuple<std::string, Texts>> cases = {
        {"[debugprint data=top]\n[if estimate=0]\n[debugprint data=x]\n", {"top"}},
        {"[debugprint data=top]\n[if estimate=1]\n[debugprint data=x]\n", {"top", "x"}},
        {"[debugprint data=top]\n[loop estimate=0]\n[debugprint data=x]\n", {"top"}},
        {"[debugprint data=top]\n[loop estimate=1]\n[debugprint data=x]\n", {"top", "x"}},
        {"[debugprint data=top]\n[if estimate=1]\n[debugprint data=A]\n[else]\n[debugprint data=B]\n", {"top", "A"}},
        {"[debugprint data=top]\n[if estimate=0]\n[debugprint data=A]\n[else]\n[debugprint data=B]\n", {"top", "B"}},
        {"[debugprint data=top]\n[if estimate=0]\n[debugprint data=A]\n[elseif estimate=1]\n[debugprint data=B]\n"
         "[else]\n[debugprint data=C]\n",
         {"top", "B"}},
    };
    for (const auto &[scenario, printed] : cases)
    {
        SetUp();
        RunScenario(scenario);
        EXPECT_EQ(Printed(), printed) << scenario;
        EXPECT_EQ(Engine().GetStatus(), STATUS::END) << scenario;
        const std::vector<std::string> reported = LinesWith("対応する /if または /loop が見つかりません。");
        ASSERT_EQ(reported.size(), 1u) << scenario;
        const std::string tag = scenario.find("[loop") != std::string::npos ? "[loop]" : "[if]";
        EXPECT_EQ(reported[0], "main.iet(2): " + tag + " 対応する /if または /loop が見つかりません。") << scenario;
        TearDown();
    }

    // In a called file the end returns to the caller.
    SetUp();
    Write("sub.iet", "[if estimate=0]\n[debugprint data=x]\n");
    RunScenario("[call file=sub.iet]\n[debugprint data=back]\n");
    EXPECT_EQ(Printed(), Texts({"back"}));
    EXPECT_TRUE(HasLine("  sub.iet(1): [if] 対応する /if または /loop が見つかりません。"));
}

TEST_F(TagTest, MacroFilesAreSearchedInListOrderAndEditedByMacroaddAndMacrodel)
{
    Write("extra.iet", "*greet\n[debugprint data=extra]\n[return]\n*only\n[debugprint data=only]\n[return]\n");
    RunScenario("[greet]\n[only]\n"
                "[macroadd file=extra.iet]\n[macroadd file=extra.iet]\n[greet]\n[only]\n"
                "[macrodel file=macro.iet]\n[greet]\n"
                "[macrodel file=missing.iet]\n[macrodel file=extra.iet]\n[greet]\n"
                "[debugprint data=end]\n",
                "*greet\n[debugprint data=macro]\n[return]\n");
    // Before macroadd "only" is unknown; after it the first file with the label wins.
    EXPECT_EQ(Printed(), Texts({"macro", "macro", "only", "extra", "end"}));
    EXPECT_EQ(LinesWith("[only] 未知のタグ、または未定義のマクロです。").size(), 1u);
    // With the list empty every tag missing from the table is reported.
    EXPECT_EQ(LinesWith("[greet] 未知のタグ、または未定義のマクロです。").size(), 1u);
    EXPECT_TRUE(Engine().GetServices().scenarioStore.GetMacroFiles().empty());
}

TEST_F(TagTest, MacroaddComparesNamesExactlyAndAppends)
{
    RunScenario("[macroadd file=a.iet]\n[macroadd file=A.iet]\n[macroadd file=a.iet]\n[macroadd file=b.iet]\n"
                "[macrodel file=A.iet]\n");
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetMacroFiles(), Texts({"macro.iet", "a.iet", "b.iet"}));
}

// Every tag the engine does not know is looked up through the macro files: a loop over new names must neither
// grow the list without end nor make each such tag open every file again.
TEST_F(TagTest, TwentyThousandMacroaddsStopAtTheLimitAndAMissingFileIsOpenedOnceUntilTheListChanges)
{
    Engine().GetServices().log.SetDebugLevel(WARNING);
    RunScenario("[var name=t.i data=0]\n[loop estimate=\"$t.i < 20000\"]\n"
                "[macroadd file=\"$'m' + t.i + '.iet'\"]\n[var name=t.i data=\"$t.i + 1\"]\n[/loop]\n[stop]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    const std::vector<std::string> &files = Engine().GetServices().scenarioStore.GetMacroFiles();
    ASSERT_EQ(files.size(), CScenarioStore::MACRO_FILE_LIMIT);
    EXPECT_EQ(files.front(), "macro.iet");
    EXPECT_EQ(files.back(), "m254.iet");
    // Said once for the place, not for each of the 19,745 names refused there.
    EXPECT_EQ(
        LinesWith("refused"),
        Texts({"main.iet(3): [macroadd file=\"m255.iet\"] refused: the macro file list holds 256 files already"}));

    // None of the files exists: after the first look each is known to be missing (what that saves each unknown tag
    // is measured in benchmarks/engine/scenario_dispatch.cpp).
    for (int i = 0; i < 5; ++i)
        Engine().DispatchTag(CScriptBlock("sparkle", 9), false);
    EXPECT_EQ(LinesWith("[sparkle] 未知のタグ、または未定義のマクロです。").size(), 5u);
    // So a file made now is not seen while the list stays as it is ...
    Write("m254.iet", "*sparkle\n[debugprint data=found]\n[return]\n");
    Engine().DispatchTag(CScriptBlock("sparkle", 9), false);
    EXPECT_EQ(LinesWith("[sparkle] 未知のタグ、または未定義のマクロです。").size(), 6u);
    // ... and is once the list changes.
    CScriptBlock remove("macrodel", 9);
    remove.SetAttribute("file", "m0.iet");
    Engine().DispatchTag(remove, false);
    Engine().DispatchTag(CScriptBlock("sparkle", 9), false);
    Run();
    EXPECT_EQ(Printed(), Texts({"found"}));
    EXPECT_EQ(LinesWith("[sparkle] 未知のタグ、または未定義のマクロです。").size(), 6u);
}

} // namespace
} // namespace test
} // namespace tavmere
