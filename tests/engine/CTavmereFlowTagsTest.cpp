// The flow tags: jump and call with their failures, return, exit, stop and "@", the "tag" tag, calllua and the
// scenario reload; event blocks that call into a place and return to the interrupted wait.
#include "EngineTestSupport.h"

#include <cstdio>

namespace tavmere
{
namespace test
{
namespace
{

const std::string NOT_FOUND = "指定された場所は見つかりません。";
const std::string FILE_NOT_FOUND = "指定されたファイルは見つかりません。";
// Where a missing file was looked for, in a game without a pack archive.
const std::string LOOKED_IN = " (looked in: the game folder; there is no pack archive)";
const std::string BAD_PARAMETERS = "パラメータが不正です。";

using FlowTagsTest = EngineTest;

// With no file and no label, jump goes to the start of the current file.
TEST_F(FlowTagsTest, JumpWithoutParametersRestartsTheFile)
{
    Write("main.iet", "[tag data=once]\n[jump]\n");
    ASSERT_FALSE(Start("main.iet"));
    // The first step runs the tag, the second the jump, which puts the caret back at index 0 while
    // the status stays RUN.
    Engine().RunStep();
    Engine().RunStep();
    EXPECT_EQ(Engine().GetCaret().m_fileName, "main.iet");
    EXPECT_EQ(Engine().GetCaret().m_index, 0);
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
}

TEST_F(FlowTagsTest, JumpAndCallToAMissingPlaceAreLoggedAndTheNextBlockRuns)
{
    RunScenario("[jump file=nofile.iet label=a]\n[call label=nolabel]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The log line carries the file and line, the tag with its attributes quoted, then the
    // message; the missing-file case also says where it looked.
    EXPECT_TRUE(HasLine("main.iet(1): [jump file=\"nofile.iet\" label=\"a\"] " + FILE_NOT_FOUND + LOOKED_IN))
        << DebuggerText(Engine());
    // The logged call shows file="" because only a label was given.
    EXPECT_TRUE(HasLine("main.iet(2): [call file=\"\" label=\"nolabel\"] " + NOT_FOUND));
    // Neither failed tag pushed a frame.
    EXPECT_TRUE(Engine().GetCallStack().empty());
}

TEST_F(FlowTagsTest, AFailedJumpSaysWhetherTheFileOrTheLabelIsMissing)
{
    struct Case
    {
        const char *tag;
        const std::string message;
    };
    // A name that leads out of the game reads as a missing file, with the reason it was refused.
    const std::string ledOut = FILE_NOT_FOUND + " (it leads out of the folders a game may use)";
    const Case cases[] = {
        {"[jump file=nothere.iet]", FILE_NOT_FOUND + LOOKED_IN},
        {"[call file=nothere label=a]", FILE_NOT_FOUND + LOOKED_IN},
        {"[jump file=../main.iet]", ledOut},
        {"[jump label=nolabel]", NOT_FOUND},
        {"[jump file=main.iet label=nolabel]", NOT_FOUND},
        // Found with ".iet" added, and read: only its label is missing.
        {"[call file=other label=nolabel]", NOT_FOUND},
        {"[jump file=other.iet label=nolabel]", NOT_FOUND},
    };
    // Written once before the loop for the two cases that reach other.iet.
    Write("other.iet", "*a\n[stop]\n");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        // The fixture's own SetUp already ran once; each case calls SetUp and TearDown itself so
        // that it starts on a fresh engine.
        SetUp();
        RunScenario(std::string(c.tag) + "\n[stop]\n");
        // Picks out the one failure line, whose message begins right after the tag's closing
        // bracket.
        const std::vector<std::string> lines = LinesWith("] 指定された");
        ASSERT_EQ(lines.size(), 1u) << DebuggerText(Engine());
        // Only the end of the line is compared, since its front holds the file, line and tag.
        EXPECT_EQ(lines[0].substr(lines[0].size() - c.message.size()), c.message);
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "the scenario goes on after the tag";
        TearDown();
    }
}

TEST_F(FlowTagsTest, CallWithOnlyALabelCallsIntoTheCurrentFile)
{
    RunScenario("[call label=sub]\n[stop]\n*sub\n[tag data=insub]\n[return]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(HasLine("  main.iet(4): tag data=\"insub\"")) << DebuggerText(Engine());
    // The return lands on the [stop] at index 1; the caret rests past the block it waits on, at 2.
    EXPECT_EQ(Engine().GetCaret().m_index, 2);
}

TEST_F(FlowTagsTest, ReturnOnAnEmptyStackEndsAndExitEnds)
{
    RunScenario("[return]\n[stop]\n");
    // A return with nothing on the call stack ends the game instead of failing.
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);

    Write("exit.iet", "[exit]\n[stop]\n");
    ASSERT_FALSE(Engine().Jump("exit.iet", ""));
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    // Index 1 shows the caret stopped right after [exit] and the [stop] never ran.
    EXPECT_EQ(Engine().GetCaret().m_index, 1);
}

TEST_F(FlowTagsTest, ClickWaitAndStop)
{
    RunScenario("[@]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    // The caret rests past the [@] that waits.
    EXPECT_EQ(Engine().GetCaret().m_index, 1);
    Engine().SetStatus(STATUS::RUN);
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The caret remembers the status it left when the [stop] took over.
    EXPECT_EQ(Engine().GetCaret().GetPreviousStatus(), STATUS::RUN);
}

TEST_F(FlowTagsTest, StopEndsAutomodeWhileStopByStopIsOn)
{
    Engine().GetServices().modeSwitches.SetAutoModeAllowed(true);
    // Automode must be allowed before it can be switched on.
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    ASSERT_EQ(Var("s.status.automode"), "1");
    RunScenario("[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The [stop] tag switched automode off.
    EXPECT_EQ(Var("s.status.automode"), "0");
}

TEST_F(FlowTagsTest, ReturnFromAPlaceCalledDuringAClickWaitResumesTheWait)
{
    RunScenario("[@]\n[stop]\n*handler\n[tag data=inhandler]\n[return]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    CScriptBlock event("setonclick");
    event.SetAttribute("label", "handler");
    event.SetAttribute("call", "1");
    EXPECT_FALSE(Engine().RunEventBlock(event));
    Run();
    EXPECT_TRUE(HasLine("  main.iet(4): tag data=\"inhandler\"")) << DebuggerText(Engine());
    // The return brought back the CLICK_WAIT and its index instead of running on.
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(Engine().GetCaret().m_index, 1);

    // call=0 jumps instead: nothing is pushed.
    event.SetAttribute("call", "0");
    EXPECT_FALSE(Engine().RunEventBlock(event));
    EXPECT_TRUE(Engine().GetCallStack().empty());
    // Index 2 is where *handler stands: the jump placed the caret on the label and set RUN.
    EXPECT_EQ(Engine().GetCaret().m_index, 2);
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
}

TEST_F(FlowTagsTest, HandlerEventBlockRunsItsTagAndContinuesTheInterruptedPlace)
{
    RunScenario("[stop]\n[tag data=after]\n[stop]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    CScriptBlock event("setonclick");
    event.SetAttribute("handler", "tag");
    event.SetAttribute("data", "font,size,3");
    EXPECT_FALSE(Engine().RunEventBlock(event));
    // The handler is pushed as a call at once, before any frame runs.
    EXPECT_EQ(Engine().GetCallStack().size(), 1u);
    Run();
    // The handler's tag ran with the block's parameters on an empty caret, which then returned to the stop.
    EXPECT_TRUE(HasLine("  font size=\"3\"")) << DebuggerText(Engine());
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(Engine().GetCaret().m_index, 1);
    EXPECT_TRUE(Engine().GetCallStack().empty());

    // Both an empty block and one naming a missing file make RunEventBlock return true.
    EXPECT_TRUE(Engine().RunEventBlock(CScriptBlock()));
    CScriptBlock broken("setonclick");
    broken.SetAttribute("file", "nofile.iet");
    EXPECT_TRUE(Engine().RunEventBlock(broken));
}

TEST_F(FlowTagsTest, TagBuildsABlockFromACommaList)
{
    struct Case
    {
        const char *data;
        const char *expected;
    };
    // The list is a tag name and then name and value pairs: a backslash keeps a comma inside a
    // value, a repeated name keeps its last value, and a $ value is evaluated, here to xy.
    const Case cases[] = {
        {"font,size,32", "font size=\"32\""},
        {"print,data,a\\,b", "print data=\"a,b\""},
        {"font,size,1,size,2", "font size=\"2\""},
        {"jump,label,$'x'+'y'", "jump label=\"$'x'+'y'\"(xy)"},
    };
    for (const Case &c : cases)
    {
        DebuggerText(Engine()).clear();
        Engine().GetVariables().SetString("t.data", c.data);
        // The data comes from t.data through $, so the list is read after the variable is
        // expanded.
        Engine().DispatchTag(CScriptBlock("tag", "data", "$t.data", 2), false);
        // The built block has line 0: its trace carries no position.
        EXPECT_TRUE(HasLine(c.expected)) << c.data << "\n" << DebuggerText(Engine());
    }

    DebuggerText(Engine()).clear();
    Engine().DispatchTag(CScriptBlock("tag", "data", "font,size", 6), false);
    EXPECT_TRUE(HasLine("(6): " + BAD_PARAMETERS)) << DebuggerText(Engine());
    EXPECT_TRUE(LinesWith("font").size() == 1u) << "nothing is dispatched";
}

TEST_F(FlowTagsTest, CallluaOfAMissingFunctionIsLogged)
{
    // A missing Lua function is logged and the scenario goes on to the [stop].
    RunScenario("[calllua function=game.start]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(HasLine("main.iet(1): [Lua] 指定されたfunctionが見つかりません")) << DebuggerText(Engine());
}

TEST_F(FlowTagsTest, DebugreloadReadsTheFilesOfTheStackAndTheCaretAgain)
{
    Write("sub.iet", "[stop]\n[tag data=old]\n");
    Write("other.iet", "[tag data=other]\n");
    // other.iet runs and returns before the call into sub.iet, so only sub.iet and main.iet are on
    // the stack and caret at the [stop].
    RunScenario("[call file=other.iet]\n[call file=sub.iet]\n[stop]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    ASSERT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("other.iet"), 1u);

    Write("sub.iet", "[stop]\n[tag data=new]\n");
    Write("main.iet", "[call file=other.iet]\n[call file=sub.iet]\n[tag data=mainnew]\n[stop]\n");
    ::testing::internal::CaptureStderr();
    Engine().DispatchTag(CScriptBlock("debugreload", 9), false);
    // The reload's message box is also written to stderr, captured here.
    const std::string box = ::testing::internal::GetCapturedStderr();
    // The terminal's copy of the box: each line with its English gloss.
    EXPECT_NE(box.find("デバッグ: 読み込み済みのスクリプトを全て破棄し、 (debug: every loaded scenario was dropped)\n"
                       "現在のスクリプトを再読み込みしました。 (and the current one read again)"),
              std::string::npos)
        << box;
    // Only the files of the call stack and the caret are stored again.
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("other.iet"), 0u);
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("sub.iet"), 1u);
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("main.iet"), 1u);

    Engine().SetStatus(STATUS::RUN);
    Run();
    // The caret goes on at the same index in the edited file, then returns into the edited caller.
    EXPECT_TRUE(HasLine("  sub.iet(2): tag data=\"new\"")) << DebuggerText(Engine());
    EXPECT_TRUE(HasLine("main.iet(3): tag data=\"mainnew\""));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(FlowTagsTest, DebugreloadOfAVanishedFileEndsItsCaret)
{
    Write("gone.iet", "[stop]\n[tag data=never]\n");
    RunScenario("[call file=gone.iet]\n[stop]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    // std::remove returns 0 once the file is deleted.
    ASSERT_EQ(std::remove("gone.iet"), 0);
    ::testing::internal::CaptureStderr();
    Engine().ReloadScenarios();
    ::testing::internal::GetCapturedStderr();
    Engine().SetStatus(STATUS::RUN);
    // The caret whose file is gone ends and returns into main.iet, which runs its own [stop].
    Run();
    EXPECT_TRUE(LinesWith("never").empty());
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(Engine().GetCaret().m_fileName, "main.iet");
}

} // namespace
} // namespace test
} // namespace tavmere
