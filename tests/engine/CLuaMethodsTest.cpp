// The methods of the Lua class "CLua" as scripts call them on the engine's object: results and effects on
// the engine, the error text of every wrong argument (never a Lua error), and objects made from Lua, which
// have no engine.
#include "engine/LuaEngineTestSupport.h"
#include "platform/Input.h"
#include "support/PlatformTestSupport.h"
#include "win32/CInput.h"
#include "win32/CWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tavmere;
using namespace tavmere::test;
using ::testing::HasSubstr;

namespace
{

using MethodsTest = LuaTest;

TEST_F(MethodsTest, TheClassHasItsMethodsAndTheStateItsLibraries)
{
    EXPECT_EQ(Eval(R"(
        local names = {'include', 'debug', 'now', 'random', 'file', 'tag', 'enqueueTag', 'var', 'setTagFilter',
            'getScriptStatus', 'setScriptStatus', 'getScriptStack', 'setScriptStack', 'getScriptBlock',
            'setEventHandler', 'isPush', 'isDown', 'isDownEdge', 'isUpEdge', 'isDecide', 'getMousePoint'}
        local missing = {}
        for _, name in ipairs(names) do
            if type(lua[name]) ~= 'function' then missing[#missing + 1] = name end
        end
        local count = 0
        for _ in pairs(CLua) do count = count + 1 end
        return table.concat(missing, ','), count, getmetatable(lua),
            type(io.open), type(os.time), type(debug.traceback), type(package.loaded), type(string.format),
            type(math.floor), type(table.concat), pluto.unpersist({}, pluto.persist({}, {1, {a = 'b'}})))"),
              R"("", 21, "CLua", "function", "function", "function", "table", "function", "function", "function", )"
              R"({1=1,2={a="b"}})");
}

// Every bad call must return its case's fallback value and store its case's error text, with no
// Lua error raised. Afterwards the engine must be in the same state Start left it in.
TEST_F(MethodsTest, WrongArgumentsStoreTheirTextAndReturnWithoutAnError)
{
    // A one-line scenario gives the caret a file name, which the checks after the loop compare
    // against.
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    // Reading the cases: file, var and the five key queries fall back to nil, getScriptBlock to an
    // empty table, and the rest return nothing. enqueueTag stores the same text as tag.
    // setScriptStatus refuses a string, 14, -1 and 1e300, while a later test accepts 0 and 13.
    const struct
    {
        // Lua expression evaluated after a prepended "return".
        const char *call;
        // What Eval prints for the call's results; "(none)" when the call returns nothing.
        const char *result;
        // Exact text Error() must hold afterwards, so no position or traceback may be appended to
        // it.
        const char *error;
    } cases[] = {
        {"lua:include(1)", "(none)", "includeの引数が不正です"},
        {"lua:include()", "(none)", "includeの引数が不正です"},
        {"lua:debug({})", "(none)", "debugの引数が不正です"},
        {"lua:file(true)", "nil", "fileの引数が不正です"},
        {"lua:tag(5)", "(none)", "tagの引数が不正です"},
        {"lua:tag()", "(none)", "tagの引数が不正です"},
        {"lua:enqueueTag(false)", "(none)", "tagの引数が不正です"},
        {"lua:var(12)", "nil", "varの引数が不正です"},
        {"lua:setScriptStatus('1')", "(none)", "setScriptStatusの引数が不正です"},
        {"lua:setScriptStatus(14)", "(none)", "setScriptStatusの引数が不正です"},
        {"lua:setScriptStatus(-1)", "(none)", "setScriptStatusの引数が不正です"},
        {"lua:setScriptStatus(1e300)", "(none)", "setScriptStatusの引数が不正です"},
        {"lua:setScriptStack('main.iet')", "(none)", "setScriptStackの引数が不正です"},
        {"lua:getScriptBlock(3)", "{}", "getScriptBlockの引数が不正です"},
        {"lua:setEventHandler('onSave')", "(none)", "setEventHandlerの引数が不正です"},
        {"lua:isPush('13')", "nil", "isPushの引数が不正です"},
        {"lua:isDown(nil)", "nil", "isDownの引数が不正です"},
        {"lua:isDownEdge({})", "nil", "isDownEdgeの引数が不正です"},
        {"lua:isUpEdge(true)", "nil", "isUpEdgeの引数が不正です"},
        {"lua:isDecide('x')", "nil", "isDecideの引数が不正です"},
    };
    for (const auto &c : cases)
    {
        // RunChunk reports true when the chunk fails. Raising 'earlier' first fills the error slot
        // with another text, so the check below proves that each call overwrote it.
        ASSERT_TRUE(Lua().RunChunk("error('earlier')"));
        EXPECT_EQ(Eval(std::string("return ") + c.call), c.result) << c.call;
        EXPECT_EQ(Error(), c.error) << c.call;
    }
    // Nothing was dispatched, queued or changed.
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    // An empty injected queue shows that no enqueueTag block was queued. The unchanged file name
    // shows that setScriptStack moved nothing.
    EXPECT_TRUE(Engine().GetCaret().m_injected.empty());
    EXPECT_EQ(Engine().GetCaret().m_fileName, "main.iet");
    // The texts are not logged by the methods.
    EXPECT_TRUE(LinesWith("引数が不正").empty()) << DebuggerText(Engine());
}

// At level ALWAYS the message is logged with the prefix "Lua: " and kept literally, so "%s %d" is
// not used as a format. With debug mode 0, nothing is written.
TEST_F(MethodsTest, DebugWritesALogLineAtTheLowestLevel)
{
    Engine().GetServices().log.SetDebugLevel(ALWAYS);
    EXPECT_EQ(Eval("lua:debug('hello %s %d')"), "(none)");
    EXPECT_TRUE(HasLine("Lua: hello %s %d")) << DebuggerText(Engine());
    Engine().GetServices().log.SetDebugMode(0);
    // DebuggerText hands back the captured log itself, so clearing it here lets the final check
    // see only what the quiet call wrote.
    DebuggerText(Engine()).clear();
    Eval("lua:debug('quiet')");
    EXPECT_EQ(DebuggerText(Engine()), "");
}

TEST_F(MethodsTest, NowIsTheTimerAndRandomDrawsFromTheEngine)
{
    CFakeClock clock;
    clock.now = 123456;
    // The scoped clock installs the fake for this test's scope, so now() returns the fake's value,
    // 123456, unchanged.
    CScopedClock scoped(clock);
    EXPECT_EQ(Eval("return lua:now()"), "123456");
    // An out-of-range draw returns early with the value, so a failure shows the number. More than
    // 250 distinct values in 300 draws rules out a constant or narrow source.
    EXPECT_EQ(Eval(R"(
        local seen, count = {}, 0
        for i = 1, 300 do
            local r = lua:random()
            if r ~= math.floor(r) or r < 0 or r > 65535 then return 'out of range', r end
            if not seen[r] then seen[r] = true count = count + 1 end
        end
        return count > 250)"),
              "true");
}

TEST_F(MethodsTest, FileReadsUpToTheFirstZeroByte)
{
    // The explicit length of 7 keeps the zero byte and "def" in the written file; file() returns
    // only the three bytes before the zero.
    Write("data.txt", std::string("abc\0def", 7));
    Write("plain.txt", "one two");
    EXPECT_EQ(Eval("return lua:file('data.txt'), lua:file('plain.txt')"), R"("abc", "one two")");
    // A missing file returns nil and stores the not-found text rather than raising.
    EXPECT_EQ(Eval("return lua:file('missing.txt')"), "nil");
    EXPECT_EQ(Error(), "指定されたファイルが見つかりません");
}

TEST_F(MethodsTest, TagDispatchesAtOnceWithParametersFromTheTable)
{
    // The wait label ends in [return]. The dispatched wait therefore leaves a call entry, which
    // the loop pops after each case.
    Write("macro.iet", "*wait\n[return]\n");
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    // The traces show the tag name taken from [1]. Numbers are truncated toward zero (500.9 to
    // 500, -3.7 to -3) and clamped to the 32-bit range (1e12 to 2147483647). Only string keys with
    // string or number values survive, so nested, flag, [2] and [true] are dropped. Parameters
    // print in name order. A value starting with $ prints with its evaluated result in
    // parentheses. A plain string is a tag with no parameters.
    const struct
    {
        const char *tag;
        const char *trace;
    } cases[] = {
        {"{'wait', time = 500}", "wait time=\"500\""},
        {"{'wait', time = 500.9, name = 'x', nested = {}, flag = true, [2] = 'two', [true] = 'x'}",
         "wait name=\"x\" time=\"500\""},
        {"{time = -3.7, 'wait'}", "wait time=\"-3\""},
        {"{'wait', time = 1e12, low = -1e12}", "wait low=\"-2147483648\" time=\"2147483647\""},
        {"{'wait', time = '$1+1'}", "wait time=\"$1+1\"(2)"},
        {"'wait'", "wait"},
    };
    for (const auto &c : cases)
    {
        // Clearing the log first lets HasLine match only this case's trace.
        DebuggerText(Engine()).clear();
        EXPECT_EQ(Eval(std::string("lua:tag(") + c.tag + ")"), "(none)") << c.tag;
        // Blocks from Lua have line -1: their trace has no position.
        EXPECT_TRUE(HasLine(c.trace)) << c.tag << "\n" << DebuggerText(Engine());
        // Popping after each case keeps the stack the same for every case.
        Engine().PopCallStack();
    }
    // A table without a tag name builds an empty block, which is ignored.
    DebuggerText(Engine()).clear();
    EXPECT_EQ(Eval("lua:tag({time = 1})"), "(none)");
    // The only line is the one for the Eval itself, so no tag trace was written for the nameless
    // table.
    EXPECT_EQ(DebuggerText(Engine()), "Lua: (none)\n");

    // The dispatch happens inside the call: getScriptStatus in the same chunk already reads 13,
    // the status 'exit' leaves.
    EXPECT_EQ(Eval("lua:tag('exit') return lua:getScriptStatus()"), "13");
}

TEST_F(MethodsTest, BlocksFromLuaNeverReachTheTagFilter)
{
    // The filter function returns true for exit. The block dispatched next, from C++, is held back
    // by it, and the status stays RUN.
    Eval("lua:setTagFilter({exit = function() return true end})");
    Engine().DispatchTag(CScriptBlock("exit", 3), false);
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    // The same tag from Lua skips the filter and ends the engine.
    Eval("lua:tag('exit')");
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
}

TEST_F(MethodsTest, EnqueueTagRunsTheBlocksBeforeTheNextScenarioBlock)
{
    // A function called by calllua receives the engine's object and then the block's parameters as
    // a table. ['function'] is bracketed because function is a Lua keyword. RunChunk reports false
    // on success.
    ASSERT_FALSE(Lua().RunChunk("function mark(lua, p) lua:debug(p.n) end\n"
                                "function queue(lua) lua:enqueueTag({'calllua', ['function'] = 'mark', n = 1}) "
                                "lua:enqueueTag({'calllua', ['function'] = 'mark', n = '2'}) end"));
    // Queued blocks run after the current calllua and before the scenario's next line, giving the
    // order 1, 2, 3. The numeric n = 1 and the string n = '2' both arrive printable as text.
    RunScenario("[calllua function=queue]\n[calllua function=mark n=3]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_THAT(Said(), ::testing::ElementsAre("1", "2", "3"));
}

TEST_F(MethodsTest, VarEvaluatesAnExpressionOverTheScriptVariables)
{
    Engine().GetVariables().SetInt("a", 5);
    Engine().GetVariables().SetString("s.name", "tav");
    // The results come back as strings: a*2 gives "10", + joins strings, and a malformed or empty
    // expression gives an empty string rather than nil.
    EXPECT_EQ(Eval("return lua:var('a*2'), lua:var(\"s.name+'mere'\"), lua:var('1+'), lua:var('')"),
              R"("10", "tavmere", "", "")");
}

TEST_F(MethodsTest, ScriptStatusIsWrittenDirectlyWithoutSideEffects)
{
    // The click-wait hook is registered so that any path firing status hooks would leave "hook
    // ran" in the log.
    ASSERT_FALSE(Lua().RunChunk("function inwait(lua) lua:debug('hook ran') end"));
    Eval("lua:setEventHandler({onClickWaitIn = 'inwait'})");
    Engine().SetStatus(STATUS::STOP);
    // STOP reads as 3.
    EXPECT_EQ(Eval("return lua:getScriptStatus()"), "3");
    // 1.9 is truncated to 1.
    EXPECT_EQ(Eval("lua:setScriptStatus(1.9) return lua:getScriptStatus()"), "1");
    EXPECT_EQ(Engine().GetCaret().GetPreviousStatus(), STATUS::STOP);
    // No hook ran: the Lua write bypasses the hook-firing path that Engine().SetStatus takes in
    // the event-handler test.
    EXPECT_TRUE(LinesWith("hook ran").empty());
    // 13 and 0 are both accepted, while the argument test refused 14 and -1, so the accepted range
    // is 0 to 13.
    EXPECT_EQ(Eval("lua:setScriptStatus(13) return lua:getScriptStatus()"), "13");
    EXPECT_EQ(Eval("lua:setScriptStatus(0) return lua:getScriptStatus()"), "0");
}

TEST_F(MethodsTest, ScriptStackListsTheCallsOldestFirstAndTheCaretLast)
{
    // The list starts at key 0, with each entry holding file and index.
    ASSERT_FALSE(Lua().RunChunk("function show(lua) lua:debug(describe(lua:getScriptStack())) end"));
    Write("a.iet", "[call file=b.iet]\n");
    Write("b.iet", "[calllua function=show]\n[stop]\n");
    RunScenario("[calllua function=show]\n[call file=a.iet]\n");
    // Index is the next block to run. The calllua at block 0 of main.iet shows index 1. Inside
    // b.iet, main.iet's entry shows index 2 after its call at block 1, and a.iet and b.iet each
    // show index 1.
    EXPECT_THAT(Said(), ::testing::ElementsAre(R"({0={file="main.iet",index=1}})",
                                               R"({0={file="main.iet",index=2},1={file="a.iet",index=1},)"
                                               R"(2={file="b.iet",index=1}})"));
}

TEST_F(MethodsTest, SetScriptStackMovesTheCaretWithoutChecks)
{
    Write("main.iet", "[stop]\n[exit]\n");
    ASSERT_FALSE(Start("main.iet"));
    // 7.8 is truncated to 7. The extra key is ignored, and a file that does not exist is taken as
    // is.
    Eval("lua:setScriptStack({file = 'other.iet', index = 7.8, extra = 1})");
    EXPECT_EQ(Engine().GetCaret().m_fileName, "other.iet");
    EXPECT_EQ(Engine().GetCaret().m_index, 7);
    // Only a string file and a number index are taken.
    Eval("lua:setScriptStack({file = 3, index = '1'})");
    EXPECT_EQ(Engine().GetCaret().m_fileName, "other.iet");
    EXPECT_EQ(Engine().GetCaret().m_index, 7);
    // Index 1 of main.iet is [exit], so the Run that follows reaches END.
    Eval("lua:setScriptStack({file = 'main.iet', index = 1})");
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
}

TEST_F(MethodsTest, ScriptBlockReturnsAStoredBlockOrAnEmptyTable)
{
    Write("main.iet", "[jump label=x a=1]\n*x\n[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    // The not-found text is the argument text followed by a second sentence.
    const std::string missing = "getScriptBlockの引数が不正です。指定されたブロックは見つかりません";
    // Reading the cases: the index is truncated (1.5 to 1), and a non-number index reads as 0.
    // Index 2, past the end, index -1, an unknown file, a numeric file and an empty table all
    // return {} and store the not-found text.
    const struct
    {
        const char *argument;
        const char *result;
        std::string error;
    } cases[] = {
        {"{file = 'main.iet', index = 0}", R"({command="jump",line=1,parameter={a="1",label="x"}})", ""},
        {"{file = 'main.iet', index = 1.5}", R"({command="stop",line=3,parameter={}})", ""},
        {"{file = 'main.iet', index = 'z'}", R"({command="jump",line=1,parameter={a="1",label="x"}})", ""},
        {"{file = 'main.iet', index = 2}", "{}", missing},
        {"{file = 'main.iet', index = -1}", "{}", missing},
        {"{file = 'other.iet', index = 0}", "{}", missing},
        {"{file = 5, index = 0}", "{}", missing},
        {"{}", "{}", missing},
    };
    for (const auto &c : cases)
    {
        // As in the argument test, a failed chunk plants a different text first.
        ASSERT_TRUE(Lua().RunChunk("error('earlier')"));
        EXPECT_EQ(Eval(std::string("return lua:getScriptBlock(") + c.argument + ")"), c.result) << c.argument;
        // Only the failing cases check the error slot. A successful call is not required to clear
        // it.
        if (!c.error.empty())
        {
            EXPECT_EQ(Error(), c.error) << c.argument;
        }
    }
}

TEST_F(MethodsTest, EventHandlerNamesTheClickWaitHooks)
{
    // waitIn stores its first argument in the global lua and logs how many arguments it received.
    ASSERT_FALSE(Lua().RunChunk("hooks = {}\n"
                                "function hooks.waitIn(...) lua = ... lua:debug('in ' .. select('#', ...)) end\n"
                                "function hooks.waitOut(lua) lua:debug('out') end"));
    // onClickWait names the same hook as onClickWaitIn, and a dotted name reaches into a global
    // table. The key [1] and the non-string onSave are ignored without an error. "(none)" in the
    // log below comes from this Eval.
    Eval("lua:setEventHandler({onClickWait = 'hooks.waitIn', onClickWaitOut = 'hooks.waitOut', "
         "[1] = 'x', onSave = 5})");
    // Engine-side status changes fire the hooks: entering CLICK_WAIT runs waitIn, and leaving it
    // for RUN runs waitOut.
    Engine().SetStatus(STATUS::CLICK_WAIT);
    Engine().SetStatus(STATUS::RUN);
    // A hook gets the engine's object alone.
    EXPECT_THAT(Said(), ::testing::ElementsAre("(none)", "in 1", "out"));

    // An empty name turns a hook off; "onClickWaitIn" is the other name of the same hook.
    Eval("lua:setEventHandler({onClickWaitIn = '', onClickWaitOut = ''})");
    DebuggerText(Engine()).clear();
    Engine().SetStatus(STATUS::CLICK_WAIT);
    Engine().SetStatus(STATUS::RUN);
    // Both hooks were emptied, so neither status change logs anything.
    EXPECT_TRUE(Said().empty()) << DebuggerText(Engine());
    Eval("lua:setEventHandler({onClickWaitIn = 'hooks.waitIn'})");
    Engine().SetStatus(STATUS::CLICK_WAIT);
    EXPECT_EQ(Said().back(), "in 1");
}

TEST_F(MethodsTest, ObjectsMadeByScriptsHaveNoEngine)
{
    Write("inc.lua", "included = true\n");
    // Every method of a made object does nothing. now, random, file, var, getScriptStatus and
    // isDown return nil, while the stack, block and mouse queries return an empty table. include
    // does not run the file, so included stays nil. The object still prints with the "CLua: "
    // prefix.
    EXPECT_EQ(Eval(R"(
        local o = CLua()
        o:tag('exit')
        o:enqueueTag('exit')
        o:include('inc.lua')
        o:setTagFilter({stop = function() return true end})
        o:setEventHandler({onClickWaitIn = 'x'})
        o:setScriptStatus(3)
        o:setScriptStack({file = 'x.iet', index = 4})
        o:debug('from the object')
        return o:now(), o:random(), o:file('inc.lua'), o:var('1'), o:getScriptStatus(), o:getScriptStack(),
            o:getScriptBlock({file = 'main.iet', index = 0}), o:isDown(13), o:getMousePoint(), included,
            tostring(o):match('^CLua: ') ~= nil)"),
              "nil, nil, nil, nil, nil, {}, {}, nil, {}, nil, true");
    // The engine was untouched: no exit, nothing queued, and no log line from the object's debug.
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    EXPECT_TRUE(Engine().GetCaret().m_injected.empty());
    EXPECT_TRUE(LinesWith("from the object").empty());
    // stop still takes effect, so the object's setTagFilter installed nothing on the engine.
    Engine().DispatchTag(CScriptBlock("stop", 2), false);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // Collected at once, and again when the state closes with the engine.
    EXPECT_EQ(Eval("kept = CLua() collectgarbage() collectgarbage() return 'ok'"), R"("ok")");
}

// Keys and the mouse come from the input singleton, which the engine takes when it is built.
class InputMethodsTest : public LuaTest
{
protected:
    CFakeMetrics metrics;
    CScopedMetrics scoped{metrics};
    CWindow window;
    // Set by SetUp; the singleton it points to is released in TearDown.
    CInput *input = nullptr;

    // The window is created and its messages pumped before CInput is made on its handle. The base
    // SetUp runs last, so the engine is built after the singleton exists.
    void SetUp() override
    {
        platform::ResetKeyStates();
        // Create reports 0 on success.
        ASSERT_EQ(
            window.Create(100, 50, 640, 480, 1, "LuaInputTest", "", platform::WS_POPUP, platform::SW_SHOW, nullptr), 0);
        PumpMessages();
        input = CInput::CreateInstance(window.GetHwnd());
        platform::SetForegroundWindow(window.GetHwnd());
        LuaTest::SetUp();
    }

    // The engine is torn down before the input singleton it took is released.
    void TearDown() override
    {
        LuaTest::TearDown();
        CInput::ReleaseInstance();
        platform::ResetKeyStates();
    }

    // Returns the five queries for one key in the order push, down, down edge, up edge, decide.
    // The argument is spliced in as Lua text, so 13.7 and -1 arrive as number literals.
    std::string Keys(const char *key)
    {
        const std::string k = key;
        return Eval("return lua:isPush(" + k + "), lua:isDown(" + k + "), lua:isDownEdge(" + k + "), lua:isUpEdge(" +
                    k + "), lua:isDecide(" + k + ")");
    }
};

TEST_F(InputMethodsTest, KeyQueriesFollowTheInputState)
{
    platform::SetKeyDown(platform::VK_RETURN, true);
    // First update with Return down: pushed, down, down edge and decide are all true.
    input->Update(16);
    EXPECT_EQ(Keys("13"), "true, true, true, false, true");
    // Numbers are truncated to integers.
    EXPECT_EQ(Keys("13.7"), "true, true, true, false, true");
    // Held across a second update, Return is only down.
    input->Update(32);
    EXPECT_EQ(Keys("13"), "false, true, false, false, false");
    platform::SetKeyDown(platform::VK_RETURN, false);
    // Released at the next update, Return shows only the up edge.
    input->Update(48);
    EXPECT_EQ(Keys("13"), "false, false, false, true, false");
    // Codes outside 0 to 255 are never down.
    EXPECT_EQ(Keys("300"), "false, false, false, false, false");
    EXPECT_EQ(Keys("-1"), "false, false, false, false, false");
}

TEST_F(InputMethodsTest, MousePointIsInGameCoordinates)
{
    // At scale 0.5, the window point (60, 80) reads as (30, 40).
    input->SetScale(0.5f);
    PushMotion(window.GetHwnd(), 60, 80);
    PumpMessages();
    input->Update(16);
    EXPECT_EQ(Eval("return lua:getMousePoint()"), "{x=30,y=40}");
}

TEST_F(MethodsTest, WithoutAnInputDeviceNoKeyIsDownAndTheMouseIsAtTheOrigin)
{
    // This fixture makes no CInput, so the engine has none. The queries answer false rather than
    // the nil of a bad argument, and the point is the origin.
    ASSERT_EQ(CInput::GetInstance(), nullptr);
    EXPECT_EQ(Eval("return lua:isDown(13), lua:isUpEdge(13), lua:getMousePoint()"), "false, false, {x=0,y=0}");
}

} // namespace
