// What an author reads of Lua code in a scenario: its errors at the scenario file's own lines, with the place of the
// tag, block or hook that ran the code, and the tags that the code runs named by the code's place.
#include "engine/LuaEngineTestSupport.h"
#include "foundation/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tavmere;
using namespace tavmere::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace
{

// This is the engine's message for an unknown tag. The tests match it as a substring of log lines.
const std::string UNKNOWN_TAG = "未知のタグ、または未定義のマクロです。";

using LuaLinesTest = LuaTest;

TEST_F(LuaLinesTest, AnErrorInTheCodeOfALuaBlockIsToldAtTheFilesOwnLine)
{
    // The trailing numbers are the main.iet line on which each Lua line lies, and the expected
    // messages are checked against them.
    RunScenario("[lua]\n"                                           // 1
                "function setup(lua)\n"                             // 2
                "  local n = nil\n"                                 // 3
                "  return n + 1\n"                                  // 4
                "end\n"                                             // 5
                "function blame() error('wrong argument', 2) end\n" // 6
                "function callsBlame(lua)\n"                        // 7
                "  blame()\n"                                       // 8
                "end\n"                                             // 9
                "[/lua]\n"                                          // 10
                "[lua]\n"                                           // 11
                "x = = 1\n"                                         // 12
                "[/lua]\n"                                          // 13
                "[lua]\n"                                           // 14
                "function open()\n"                                 // 15
                "  if x then\n"                                     // 16
                "end\n"                                             // 17
                "[/lua]\n"                                          // 18
                "[lua]\n"                                           // 19
                "error({})\n"                                       // 20
                "[/lua]\n"                                          // 21
                "[lua] setup()\n"                                   // 22
                "[/lua]\n"                                          // 23
                "[calllua function=setup]\n"                        // 24
                "[calllua function=callsBlame]\n"                   // 25
                "[calllua function=nothing]\n"                      // 26
                "[stop]\n");
    // None of the Lua failures halts the scenario, which still reaches its [stop].
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_THAT(
        LinesWith("[Lua]"),
        ElementsAre("main.iet(12): [Lua] unexpected symbol near '='",
                    // A line the message names further on is the file's line too.
                    "main.iet(18): [Lua] 'end' expected (to close 'function' at line 15) near '<eof>'",
                    // A message that names no line: the block's own line, as always.
                    "main.iet(21): [Lua] (error object is a table value)",
                    // Code of another block says which block ran it; the block that runs says nothing more.
                    "main.iet(4): [Lua] attempt to perform arithmetic on local 'n' (a nil value) (called from "
                    "main.iet(22) [lua])",
                    "main.iet(4): [Lua] attempt to perform arithmetic on local 'n' (a nil value) (called from "
                    "main.iet(24) [calllua function=\"setup\"])",
                    "main.iet(8): [Lua] wrong argument (called from main.iet(25) [calllua function=\"callsBlame\"])",
                    "main.iet(26): [Lua] 指定されたfunctionが見つかりません"))
        << DebuggerText(Engine());
}

// The code moved the caret to another file before it failed: the failure is told at the calllua's own file.
TEST_F(LuaLinesTest, AFailingCallThatMovedTheCaretIsToldAtTheTagThatMadeIt)
{
    // other.iet must exist so that setScriptStack can move the caret there before the error is
    // raised.
    Write("other.iet", "[stop]\n");
    RunScenario("[lua]\n"
                "function move(lua)\n"
                "  lua:setScriptStack({file = 'other.iet', index = 0})\n"
                "  error({})\n"
                "end\n"
                "[/lua]\n"
                "[calllua function=move]\n");
    EXPECT_THAT(LinesWith("[Lua]"), ElementsAre("main.iet(7): [Lua] (error object is a table value)"))
        << DebuggerText(Engine());
}

TEST_F(LuaLinesTest, HooksTheTagFilterAndIncludedFilesAreToldByTheirCode)
{
    Write("lib.lua", "function fromFile(lua)\n  error('in the file')\nend\n");
    // The second text holds a *say label ending in [return], which the [say] tag in the scenario
    // relies on.
    RunScenario("[lua]\n"
                "function hook(lua) error('hook broke') end\n"
                "function filter(lua) error('filter broke') end\n"
                "function setup(lua)\n"
                "  lua:include('lib.lua')\n"
                "  lua:setEventHandler({onClickWaitIn = 'hook'})\n"
                "  lua:setTagFilter({say = filter})\n"
                "end\n"
                "[/lua]\n"
                "[calllua function=setup]\n"
                "[say]\n"
                "[calllua function=fromFile]\n"
                "[stop]\n",
                "*say\n[return]\n");
    // Entering the click wait by hand fires the onClickWaitIn hook. Its error has no "called from"
    // part because no tag ran it.
    Engine().SetStatus(STATUS::CLICK_WAIT);
    // The filter's line names the [say] it filtered as its caller, while the included file's error
    // keeps Lua's "lib.lua:2:" prefix after the calllua's place.
    EXPECT_THAT(LinesWith("[Lua]"),
                ElementsAre("main.iet(3): [Lua] TagFilter say: filter broke (called from main.iet(11) [say])",
                            // A file run by include keeps Lua's own name and line.
                            "main.iet(12): [Lua] lib.lua:2: in the file",
                            "main.iet(2): [Lua] onClickWaitIn hook: hook broke"))
        << DebuggerText(Engine());
}

TEST_F(LuaLinesTest, ATagThatLuaCodeRunsIsToldAtThatCodesLine)
{
    Write("lib.lua", "function fromFile(lua)\n  lua:tag({'fromfile'})\nend\n");
    const std::string unknown = "] " + UNKNOWN_TAG;
    RunScenario("[lua]\n"                                           // 1
                "function setup(lua)\n"                             // 2
                "  lua:tag({'first'})\n"                            // 3
                "  pcall(lua.tag, lua, {'caught'})\n"               // 4
                "  lua:include('lib.lua')\n"                        // 5
                "  fromFile(lua)\n"                                 // 6
                "  lua:tag({'calllua', ['function'] = 'inner'})\n"  // 7
                "  lua:setEventHandler({onClickWaitIn = 'hook'})\n" // 8
                "  lua:enqueueTag({'queued'})\n"                    // 9
                "end\n"                                             // 10
                "function inner(lua) lua:tag({'nested'}) end\n"     // 11
                "function hook(lua) lua:tag({'fromhook'}) end\n"    // 12
                "[/lua]\n"                                          // 13
                "[lua]\n"                                           // 14
                "local lua = ...\n"                                 // 15
                "[/lua]\n"                                          // 16
                "[calllua function=setup]\n"                        // 17
                "[stop]\n");
    Engine().SetStatus(STATUS::CLICK_WAIT);
    EXPECT_THAT(
        LinesWith(UNKNOWN_TAG),
        ElementsAreArray({
            "main.iet(3): a tag from Lua (called from main.iet(17) [calllua function=\"setup\"]): [first" + unknown,
            "main.iet(4): a tag from Lua (called from main.iet(17) [calllua function=\"setup\"]): [caught" + unknown,
            "lib.lua:2: a tag from Lua (called from main.iet(17) [calllua function=\"setup\"]): [fromfile" + unknown,
            // A "calllua" that Lua code runs is itself named by that code's line.
            "main.iet(11): a tag from Lua (called from main.iet(7) [calllua function=\"inner\"]): [nested" + unknown,
            // A queued tag runs after the code has ended: it is named by the line that queued it.
            "main.iet(9): a tag queued by Lua (called from main.iet(17) [calllua function=\"setup\"]): [queued" +
                unknown,
            "main.iet(12): a tag from Lua (called from the onClickWaitIn hook hook): [fromhook" + unknown,
        }))
        << DebuggerText(Engine());
}

// An engine with one more tag, whose handler fails the way another subsystem reports it.
class CSubsystemFailureEngine : public CTavmere
{
public:
    CSubsystemFailureEngine() : CTavmere(nullptr)
    {
        // The handler writes through the free Log function at LOG_ERROR, the way another subsystem
        // reports a failure, and not through the engine's own log call.
        m_tagTable["decode"] = [](CScriptBlock &, bool) { ::tavmere::Log(LOG_ERROR, "decoder: the data is broken"); };
    }
};

TEST_F(LuaLinesTest, AnErrorOfASubsystemWhileATagFromLuaRunsIsNamedTheSameWay)
{
    // The new engine has its own log settings and Lua state, so the debug mode, the level and the
    // test prelude are set again. RunChunk returns false on success, and Error() shows the message
    // when it does not.
    m_engine = std::make_unique<CSubsystemFailureEngine>();
    m_engine->GetServices().log.SetDebugMode(2);
    m_engine->GetServices().log.SetDebugLevel(TRACE);
    ASSERT_FALSE(Lua().RunChunk(LUA_TEST_PRELUDE)) << Error();
    // Standard error names the place of the tag that runs (the log keeps the subsystem's line as it is).
    ::testing::internal::CaptureStderr();
    RunScenario("[lua]\n"
                "function decode(lua)\n"
                "  lua:tag({'decode'})\n"
                "end\n"
                "[/lua]\n"
                "[decode]\n"
                "[calllua function=decode]\n"
                "[stop]\n");
    // On standard error each decoder line starts with the place of the tag that ran it. The second
    // line also carries the Lua line and the calllua that ran that code.
    EXPECT_THAT(LogLinesWith(::testing::internal::GetCapturedStderr(), "decoder:"),
                ElementsAre("main.iet(6): decoder: the data is broken",
                            "main.iet(3): a tag from Lua (called from main.iet(7) [calllua function=\"decode\"]): "
                            "decoder: the data is broken"));
}

TEST_F(LuaLinesTest, ATagFromLuaCodeWhosePlaceIsNotKnownIsNamedByWhatRanIt)
{
    // Code given to the bridge outside any scenario: its tags are named by the tag that ran it, or as before.
    ASSERT_FALSE(Lua().RunChunk("function outside(lua) lua:tag({'lost'}) end"));
    RunScenario("[calllua function=outside]\n[stop]\n");
    // Eval runs the function with no tag running, so the line gets the place -1 and no "called
    // from" part.
    Eval("outside(lua)");
    const std::string unknown = "] " + UNKNOWN_TAG;
    EXPECT_THAT(
        LinesWith(UNKNOWN_TAG),
        ElementsAre("main.iet(1): a tag from Lua (called from main.iet(1) [calllua function=\"outside\"]): [lost" +
                        unknown,
                    "main.iet(-1): a tag from Lua: [lost" + unknown))
        << DebuggerText(Engine());
    // Nothing is said of tags from Lua that do not fail.
    ASSERT_FALSE(Lua().RunChunk("function fine(lua) lua:tag({'var', name = 't.x', data = '1'}) end"));
    // This counts the lines that mention Lua before a tag from Lua succeeds, to show afterwards
    // that the successful tag added none.
    const size_t before = LinesWith("Lua").size();
    Write("fine.iet", "[calllua function=fine]\n[stop]\n");
    // Start returns false on success, the same as RunChunk.
    ASSERT_FALSE(Start("fine.iet"));
    Run();
    EXPECT_EQ(LinesWith("Lua").size(), before);
    EXPECT_EQ(Var("t.x"), "1");
}

TEST_F(LuaLinesTest, AFunctionOfABlockThatDidNotCompileIsToldWithThatBlock)
{
    RunScenario("[lua]\n"                          // 1
                "function spin(lua)\n"             // 2
                "  x = = 1\n"                      // 3
                "end\n"                            // 4
                "game = {}\n"                      // 5
                "game.start = function(lua) end\n" // 6
                "function game:stop() end\n"       // 7
                "local function hidden() end\n"    // 8
                "[/lua]\n"                         // 9
                "[calllua function=spin]\n"        // 10
                "[calllua function=game.start]\n"  // 11
                "[calllua function=game.stop]\n"   // 12
                "[calllua function=hidden]\n"      // 13
                "[stop]\n");
    // This is the engine's message for a calllua whose function is missing, and it ends each
    // expected report.
    const std::string notFound = "指定されたfunctionが見つかりません";
    EXPECT_THAT(
        LinesWith("[Lua]"),
        ElementsAreArray(std::vector<std::string>{
            "main.iet(3): [Lua] unexpected symbol near '='",
            "main.iet(10): [Lua] spin is defined in the [lua] block at main.iet(1), which did not compile: " + notFound,
            "main.iet(11): [Lua] game.start is defined in the [lua] block at main.iet(1), which did not "
            "compile: " +
                notFound,
            "main.iet(12): [Lua] game.stop is defined in the [lua] block at main.iet(1), which did not "
            "compile: " +
                notFound,
            // A local function is no global to call: nothing more is known of it.
            "main.iet(13): [Lua] " + notFound,
        }))
        << DebuggerText(Engine());
}

// The first run leaves spin undefined because its block did not compile.
TEST_F(LuaLinesTest, TheBlockMendedAndReadAgainDefinesItsFunctions)
{
    RunScenario("[lua]\nfunction spin(lua) x = = 1 end\n[/lua]\n[stop]\n");
    Write("main.iet", "[lua]\nfunction spin(lua) lua:debug('spun') end\n[/lua]\n[calllua function=spin]\n"
                      "[calllua function=gone]\n[stop]\n");
    // After the file is rewritten and reloaded, the block compiles and spin runs. The missing
    // function gone was never in a failed block, so it gets no "did not compile" note.
    Engine().ReloadScenarios();
    ASSERT_FALSE(Start("main.iet"));
    Run();
    EXPECT_THAT(Said(), ElementsAre("spun"));
    EXPECT_THAT(LinesWith("did not compile"), IsEmpty()) << DebuggerText(Engine());
}

TEST_F(LuaLinesTest, DebugWritesNumbersAndTruthAsToStringDoesAndVarTellsABrokenExpression)
{
    RunScenario("[lua]\n"                                     // 1
                "function check(lua)\n"                       // 2
                "  lua:debug(42)\n"                           // 3
                "  lua:debug(0.1 + 0.2)\n"                    // 4
                "  lua:debug(2^53)\n"                         // 5
                "  lua:debug(false)\n"                        // 6
                "  lua:debug({})\n"                           // 7
                "  lua:debug('[' .. lua:var('1 +') .. ']')\n" // 8
                "  lua:debug(lua:var('2 * 3'))\n"             // 9
                "end\n"                                       // 10
                "[/lua]\n"                                    // 11
                "[calllua function=check]\n"                  // 12
                "[stop]\n");
    EXPECT_THAT(Said(), ElementsAre("42", "0.3", "9.007199254741e+15", "false", "[]", "6"));
    EXPECT_THAT(LinesWith("lua:var"),
                ElementsAre("main.iet(8): lua:var(\"1 +\") the expression has no value (an operand or an operator is "
                            "missing, or it divides by 0): it reads as empty, 0 as a number"))
        << DebuggerText(Engine());
}

// lua:var and a tag's "$" value read an expression alike: the same value, and a warning for the one exactly when
// the other warns. Each case stands lower in its file than the one before, as a warning is told once per place.
TEST_F(LuaLinesTest, VarFromLuaWarnsOfAnExpressionExactlyAsATagDoes)
{
    // Each pass adds one more "; case" line above the block, so every case's code lies one line
    // lower than the case before and gets a warning place of its own.
    std::string above;
    for (const char *expression : {"1 +", "(2", "2)", "((1)", "1 / 0", "1 * * 2", "2 3", "(1 + 2) * 3", "a + 1"})
    {
        SCOPED_TRACE(expression);
        above += "; case\n";
        // This records the log size before the run, so that only this run's output is checked.
        const size_t logged = DebuggerText(Engine()).size();
        RunScenario(above + "[lua]\nfunction check(lua)\n  lua:debug('[' .. lua:var('" + expression +
                    "') .. ']')\nend\n[/lua]\n[var name=r data=\"$" + expression +
                    "\"]\n[calllua function=check]\n[stop]\n");
        ASSERT_EQ(SaidSince(logged).size(), 1u);
        // The value lua:var returns must equal what the tag's "$" expression stored in r.
        EXPECT_EQ(SaidSince(logged).front(), "[" + Var("r") + "]");
        const std::string log = DebuggerText(Engine()).substr(logged);
        const bool tagWarns = !LogLinesWith(log, "[var data=").empty();
        const bool luaWarns = !LogLinesWith(log, "lua:var(").empty();
        // Each expression must make both readers warn, or neither.
        EXPECT_EQ(luaWarns, tagWarns) << log;
    }
}

TEST_F(LuaLinesTest, AZeroByteInANameFromLuaIsShownAndEndsNoLine)
{
    // With debug mode 0 the lines are still written to standard error.
    Engine().GetServices().log.SetDebugMode(0);
    ::testing::internal::CaptureStderr();
    RunScenario("[lua]\n"
                "function odd(lua)\n"
                "  lua:tag({'fo\\0o'})\n"
                "  lua:tag({'bar'})\n"
                "end\n"
                "[/lua]\n"
                "[calllua function=odd]\n"
                "[stop]\n");
    // The zero byte in the first name is shown as the escape \0, and the line is not cut there.
    // The next tag's line follows as a line of its own.
    const std::string from = "a tag from Lua (called from main.iet(7) [calllua function=\"odd\"]): ";
    // On standard error the message is followed by an English gloss in parentheses.
    const std::string unknown = UNKNOWN_TAG + " (unknown tag or undefined macro)";
    EXPECT_THAT(
        LogLinesWith(::testing::internal::GetCapturedStderr(), UNKNOWN_TAG),
        ElementsAre("main.iet(3): " + from + "[fo\\0o] " + unknown, "main.iet(4): " + from + "[bar] " + unknown));
}

} // namespace
