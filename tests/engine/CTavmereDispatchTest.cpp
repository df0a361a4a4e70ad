// Scenario loading, the running step, parameter evaluation and its trace, unknown tags, macros with their
// local variables, calls and returns, and the already-read bookkeeping.
#include "EngineTestSupport.h"

#include "files/CPackFile.h"
#include "foundation/PackArchiveWriter.h"
#include "platform/QuitRequest.h"

#include <algorithm>
#include <functional>

namespace tavmere
{
namespace test
{
namespace
{

const std::string UNKNOWN = "未知のタグ、または未定義のマクロです。";

using DispatchTest = EngineTest;

TEST_F(DispatchTest, BareNameLoadsTheFileWithExtensionOnceAndKeepsIt)
{
    Write("main.iet", "[jump file=x label=go]\n");
    Write("x.iet", "*go\n[jump file=x.iet label=again]\n*again\n[exit]\n");
    ASSERT_FALSE(Start("main.iet"));
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    ASSERT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("x.iet"), 1u);
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("x"), 0u);
    EXPECT_EQ(Engine().GetCaret().m_fileName, "x.iet");

    // A stored file is never read again: the edit on disk is not seen.
    Write("x.iet", "*go\n*again\n[unseen]\n");
    std::string name = "x";
    EXPECT_FALSE(Engine().GetServices().scenarioStore.Load(name));
    EXPECT_EQ(name, "x.iet");
    EXPECT_FALSE(Engine().Jump("x.iet", "again"));
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    EXPECT_TRUE(LinesWith("unseen").empty());
}

TEST_F(DispatchTest, MissingFileFailsToLoad)
{
    std::string name = "absent";
    EXPECT_TRUE(Engine().GetServices().scenarioStore.Load(name));
    EXPECT_EQ(name, "absent");
    EXPECT_TRUE(Start("absent.iet"));
    EXPECT_EQ(Engine().GetCaret().m_fileName, "");
}

TEST_F(DispatchTest, ScenarioIsReadFromThePackArchive)
{
    testing::WriteFileBytes("game.pfs",
                            testing::BuildPackArchive(testing::PACK_KIND::PF0, {{"packed.iet", "*top\n[exit]\n"}}));
    CPackFile::ClearCache();
    CPackFile::SetCurrentArchivePath("game.pfs");
    const bool failed = Start("packed");
    CPackFile::SetCurrentArchivePath("");
    CPackFile::ClearCache();
    ASSERT_FALSE(failed);
    EXPECT_EQ(Engine().GetCaret().m_fileName, "packed.iet");
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
}

TEST_F(DispatchTest, ParserErrorsAreLoggedWithTheFileName)
{
    RunScenario("[stop]\n[/loop]\n");
    const std::vector<std::string> errors = LinesWith(CTavmereParser::MSG_ENDLOOP_WITHOUT_LOOP);
    ASSERT_EQ(errors.size(), 1u) << DebuggerText(Engine());
    EXPECT_EQ(errors.front().rfind("main.iet(2)", 0), 0u) << errors.front();
}

TEST_F(DispatchTest, DoubleDollarEvaluatesTwiceAndTracesTheValueAsWritten)
{
    Engine().GetVariables().SetString("a", "b");
    Engine().GetVariables().SetInt("b", 5);
    RunScenario("[jump label=$$a]\n[exit]\n*5\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(HasLine("main.iet(1): jump label=\"$$a\"(5)")) << DebuggerText(Engine());
}

TEST_F(DispatchTest, ParameterEvaluationCases)
{
    // The "tag" tag passes its data on, so the trace of the built block shows what the handler saw.
    struct Case
    {
        const char *value;
        const char *expectedTrace;
    };
    const Case cases[] = {
        {"$", "tag data=\"$\"()"},     {"$1+2*3", "tag data=\"$1+2*3\"(7)"}, {"$'x'", "tag data=\"$'x'\"(x)"},
        {"$1+", "tag data=\"$1+\"()"}, {"plain", "tag data=\"plain\""},
    };
    for (const Case &c : cases)
    {
        DebuggerText(Engine()).clear();
        CScriptBlock block("tag", "data", c.value, 4);
        Engine().DispatchTag(block, false);
        EXPECT_TRUE(HasLine(std::string("(4): ") + c.expectedTrace)) << c.value << "\n" << DebuggerText(Engine());
    }
}

TEST_F(DispatchTest, TraceFormsAndWhenTheyAreWritten)
{
    // Line 0 (blocks built by "tag") has no position; internal parameters are neither traced nor evaluated.
    Engine().GetVariables().SetString("t.d", std::string("exit,\x0bx,$1+1,code,$2+2"));
    CScriptBlock block("tag", "data", "$t.d", 3);
    Engine().DispatchTag(block, false);
    EXPECT_TRUE(HasLine("(3): tag data=\"$t.d\"(exit,\x0bx,$1+1,code,$2+2)")) << DebuggerText(Engine());
    EXPECT_TRUE(HasLine("exit code=\"$2+2\"(4)")) << DebuggerText(Engine());
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);

    // Replayed blocks and blocks of the parser's own are not traced.
    DebuggerText(Engine()).clear();
    Engine().DispatchTag(CScriptBlock("calllua", "function", "f", 2), true);
    Engine().DispatchTag(CScriptBlock("\x0bgoto", "\x0bindex", "3", 2), false);
    EXPECT_TRUE(LinesWith("calllua function").empty());
    EXPECT_TRUE(LinesWith("goto \x0bindex").empty());

    // Debug level 2: evaluation happens, no trace is written.
    DebuggerText(Engine()).clear();
    Engine().GetServices().log.SetDebugLevel(WARNING);
    Engine().GetVariables().SetString("t.label", "there");
    Write("main.iet", "[jump label=$t.label]\n*there\n[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(DebuggerText(Engine()), "");
}

TEST_F(DispatchTest, DebugModeOffStillEvaluates)
{
    Engine().GetServices().log.SetDebugMode(0);
    Engine().GetVariables().SetString("t.label", "there");
    RunScenario("[jump label=$t.label]\n[exit]\n*there\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(DebuggerText(Engine()), "");
}

TEST_F(DispatchTest, UnknownTagIsLoggedAndTheNextBlockRunsInTheSameFrame)
{
    RunScenario("\n[nosuchtag a=1]\n[JUMP label=x]\n[nosuchtag2]\n[stop]\n*x\n[exit]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(HasLine("main.iet(2): [nosuchtag] " + UNKNOWN)) << DebuggerText(Engine());
    // Names are case-sensitive.
    EXPECT_TRUE(HasLine("main.iet(3): [JUMP] " + UNKNOWN));
    EXPECT_TRUE(HasLine("main.iet(4): [nosuchtag2] " + UNKNOWN));
}

TEST_F(DispatchTest, UnknownTagsWithoutMacroFilesAreReported)
{
    Engine().GetServices().scenarioStore.GetMacroFiles().clear();
    Write("macro.iet", "*nosuchtag\n[exit]\n");
    RunScenario("[nosuchtag]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(HasLine("main.iet(1): [nosuchtag] " + UNKNOWN));
}

TEST_F(DispatchTest, MacroReadsItsParametersAsLocalVariablesUntilItReturns)
{
    RunScenario("[box width=10 height=20]\n[tag data=$width]\n[stop]\n",
                "*box\n[tag data=$width]\n[tag data=$height]\n[return]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    const std::vector<std::string> lines = Lines();
    // Inside the macro (indented by its depth) the arguments are there; after its return they are gone.
    EXPECT_TRUE(HasLine("  macro.iet(2): tag data=\"$width\"(10)")) << DebuggerText(Engine());
    EXPECT_TRUE(HasLine("  macro.iet(3): tag data=\"$height\"(20)"));
    EXPECT_TRUE(HasLine("main.iet(2): tag data=\"$width\"(0)"));
    EXPECT_EQ(Engine().GetVariables().GetLocalFrameCount(), 0u);
    EXPECT_TRUE(Engine().GetCallStack().empty());
}

TEST_F(DispatchTest, MacroFilesAreSearchedInOrder)
{
    Engine().GetServices().scenarioStore.GetMacroFiles() = {"missing.iet", "first.iet", "second.iet"};
    Write("first.iet", "*m\n[jump file=main.iet label=first]\n");
    Write("second.iet", "*m\n[jump file=main.iet label=second]\n");
    RunScenario("[m]\n*first\n[stop]\n*second\n[exit]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

// Loading a macro file is where a search takes its time: a player who wants out is not kept for it, and the tag
// is not reported, since it was not looked up. The file is not taken for missing either.
TEST_F(DispatchTest, AMacroSearchStopsAtAQuitRequestWithoutAWord)
{
    Engine().GetServices().scenarioStore.GetMacroFiles() = {"missing.iet", "late.iet"};
    Write("late.iet", "*m\n[debugprint data=late]\n[return]\n");
    RunScenario("[stop]\n");
    platform::SetQuitRequested(true);
    Engine().DispatchTag(CScriptBlock("m", 1), false);
    platform::SetQuitRequested(false);
    EXPECT_TRUE(LinesWith(UNKNOWN).empty());
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("late.iet"), 0u);
    EXPECT_TRUE(Engine().GetCallStack().empty());

    Engine().DispatchTag(CScriptBlock("m", 1), false);
    Run();
    EXPECT_TRUE(HasLine("  late.iet(2): debugprint late")) << DebuggerText(Engine());
    EXPECT_TRUE(LinesWith(UNKNOWN).empty());
}

TEST_F(DispatchTest, NestedMacrosAndCallsKeepTheirOwnArgumentsAndReturnInOrder)
{
    Write("sub.iet", "[tag data=$v]\n");
    RunScenario("[outer v=1]\n[tag data=$v]\n[stop]\n",
                "*outer\n[inner v=2]\n[tag data=$v]\n[call file=sub.iet]\n[return]\n"
                "*inner\n[tag data=$v]\n[return]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(HasLine("    macro.iet(7): tag data=\"$v\"(2)")) << DebuggerText(Engine());
    EXPECT_TRUE(HasLine("  macro.iet(3): tag data=\"$v\"(1)"));
    // A call opens a frame of its own: the caller's macro arguments are not seen there.
    EXPECT_TRUE(HasLine("    sub.iet(1): tag data=\"$v\"(0)"));
    EXPECT_TRUE(HasLine("main.iet(2): tag data=\"$v\"(0)"));
    EXPECT_TRUE(Engine().GetCallStack().empty());
}

TEST_F(DispatchTest, EndOfCalledFileReturnsAndEndOfFirstFileEnds)
{
    Write("sub.iet", "[tag data=insub]\n");
    RunScenario("[call file=sub]\n[tag data=back]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    EXPECT_TRUE(HasLine("  sub.iet(1): tag data=\"insub\"")) << DebuggerText(Engine());
    EXPECT_TRUE(HasLine("main.iet(2): tag data=\"back\""));
}

TEST_F(DispatchTest, CallReturnsToTheBlockAfterTheCall)
{
    RunScenario("[call label=sub]\n[stop]\n*sub\n[call file=other.iet label=deep]\n[return]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << DebuggerText(Engine());
    EXPECT_EQ(Engine().GetCaret().m_index, 2);
    EXPECT_TRUE(HasLine("  main.iet(4): [call file=\"other.iet\" label=\"deep\"] 指定されたファイルは見つかりません。 "
                        "(looked in: the game folder; there is no pack archive)"));
}

// A runaway recursion is refused at the deepest call; its log lines are indented by their depth only up to a
// bound, not by a blank for every level.
TEST_F(DispatchTest, TheLogIndentOfDeepCallsIsBounded)
{
    RunScenario("*r\n[call label=r]\n");
    const std::string text = DebuggerText(Engine());
    size_t deepest = 0;
    size_t lines = 0;
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        size_t blanks = 0;
        while (start + blanks < end && text[start + blanks] == ' ')
            ++blanks;
        deepest = std::max(deepest, blanks);
        ++lines;
        start = end + 1;
    }
    EXPECT_GT(lines, 0u);
    EXPECT_EQ(deepest, 64u) << "deep calls reach the bound and go no further";
}

TEST_F(DispatchTest, AlreadyReadTracking)
{
    Write("main.iet", "[tag data=a]\n[alreadyread]\n[tag data=b]\n[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    Engine().GetServices().modeSwitches.SetCommandSkip(true, false);
    Engine().RunStep();
    // The first pass over a block stops command skip.
    EXPECT_EQ(Var("s.status.commandskip"), "0");
    EXPECT_EQ(Var("s.status.alreadyread"), "");
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The "alreadyread" block itself is not tracked.
    EXPECT_EQ(Engine().GetAlreadyRead().GetMarks("main.iet"), (std::vector<int32_t>{0, 2, 3}));

    Engine().GetServices().modeSwitches.SetCommandSkip(true, false);
    ASSERT_FALSE(Engine().Jump("", ""));
    Engine().RunStep();
    EXPECT_EQ(Var("s.status.alreadyread"), "1");
    EXPECT_EQ(Var("s.status.commandskip"), "1");

    Write("other.iet", "[stop]\n");
    ASSERT_FALSE(Engine().Jump("other.iet", ""));
    Engine().RunStep();
    EXPECT_EQ(Var("s.status.alreadyread"), "0");
    EXPECT_EQ(Var("s.status.commandskip"), "0");
}

// Command skip stops at the story's unread text, not at the first run of an event block's call (a skip button's
// own [return]) or of the right-click scenario; a plain call or a jump from an event block is the story's, and
// unread text stops it everywhere (a handler that never returns leaves the story's text unskipped).
TEST_F(DispatchTest, SkipStopsAtTheStorysUnreadTextOnly)
{
    auto eventBlock = [this](const char *label, const char *call) {
        CScriptBlock block("lyevent");
        block.SetAttribute("file", "main.iet");
        block.SetAttribute("label", label);
        block.SetAttribute("call", call);
        return !Engine().RunEventBlock(block);
    };
    const struct
    {
        const char *what;
        std::function<bool()> enter;
        bool stopsInside;
    } cases[] = {
        {"an event block's call", [&] { return eventBlock("handler", "1"); }, false},
        {"an event block's call, at text", [&] { return eventBlock("text", "1"); }, true},
        {"an event block's jump", [&] { return eventBlock("handler", "0"); }, true},
        {"a call of the story", [this] { return !Engine().Call("main.iet", "handler"); }, true},
        {"the right-click scenario",
         [this] {
             const bool called = !Engine().Call("main.iet", "handler");
             Engine().GetRclickRun().Enter();
             return called;
         },
         false},
    };
    for (const auto &test : cases)
    {
        SCOPED_TRACE(test.what);
        TearDown();
        SetUp();
        Write("main.iet", "[&linetag allow=0]\n[stop]\n[tag data=story]\n[stop]\n*handler\n[tag "
                          "data=handler]\n[return]\n*text\nText.\n"
                          "[return]\n");
        ASSERT_FALSE(Start("main.iet"));
        Run();
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
        Engine().GetServices().modeSwitches.SetCommandSkip(true, true);
        ASSERT_TRUE(test.enter());
        Engine().RunStep();
        EXPECT_EQ(Var("s.status.commandskip"), test.stopsInside ? "0" : "1") << "the first unread block inside";
        if (test.stopsInside)
        {
            continue;
        }
        Engine().RunStep();
        EXPECT_EQ(Var("s.status.commandskip"), "1") << "its unread [return]";
        ASSERT_EQ(Engine().GetCallStack().size(), 0u);
        Engine().RunStep();
        EXPECT_EQ(Var("s.status.commandskip"), "0") << "the story's unread tag after the return";
    }
}

TEST_F(DispatchTest, FailingLuaBlocksAreReportedWithTheirFile)
{
    RunScenario("[stop]\n[lua]\nerror('x')\n[/lua]\n");
    const std::vector<std::string> lines = LinesWith("[Lua]");
    ASSERT_EQ(lines.size(), 1u) << DebuggerText(Engine());
    EXPECT_EQ(lines[0].rfind("main.iet(", 0), 0u);
    const CScenarioBlocks &blocks = Engine().GetServices().scenarioStore.GetFiles().at("main.iet");
    for (const CScriptBlock &block : blocks)
    {
        if (block.GetTagName() == "lua")
        {
            EXPECT_EQ(block.GetAttribute("script"), "");
        }
    }
}

TEST_F(DispatchTest, InjectedBlocksRunFirst)
{
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    Engine().GetCaret().m_injected.push_back(CScriptBlock("tag", "data", "", -1));
    Run();
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u) << DebuggerText(Engine());
    EXPECT_EQ(lines[0], "tag data=\"\"");
    EXPECT_EQ(lines[1], "main.iet(1): stop");
}

} // namespace
} // namespace test
} // namespace tavmere
