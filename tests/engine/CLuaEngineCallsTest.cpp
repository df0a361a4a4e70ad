// The engine's calls into Lua: "lua" blocks when their file loads, "calllua" and functions by dotted path,
// the click-wait hooks, the tag filter, "include" from loose files and archives, and errors raised anywhere
// in them, which are logged while the game goes on.
#include "engine/LuaEngineTestSupport.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/PackArchiveWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>

using namespace tavmere;
using namespace tavmere::test;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{

// The one text every call gives for a name that leads to no function; calllua, CallFunction and
// the hooks are all checked against it.
const std::string NOT_FOUND = "指定されたfunctionが見つかりません";

using EngineCallsTest = LuaTest;

// Lines of the file: 1 opens the first lua block, 4 is the stop, 5 opens the second block, 6 sets
// x and 7 raises, so the error is named main.iet(7) and carries "broken 1".
TEST_F(EngineCallsTest, LuaBlocksRunOnceWhenTheirFileLoads)
{
    RunScenario("[lua]\nloads = (loads or 0) + 1\n[/lua]\n[stop]\n[lua]\nlocal x = 1\nerror('broken ' .. x)\n[/lua]\n"
                "[jump label=again]\n*again\n[exit]\n");
    // Both chunks ran while the file loaded, and the scenario then reached its stop.
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The failing chunk is reported at the file's line of the failing statement; running the blocks does nothing.
    const std::vector<std::string> errors = LinesWith("[Lua]");
    ASSERT_EQ(errors.size(), 1u) << DebuggerText(Engine());
    EXPECT_EQ(errors[0], "main.iet(7): [Lua] broken 1");
    // Going on from the stop and jumping to a label in the same file runs no chunk again: loads
    // stays 1.
    Engine().SetStatus(STATUS::RUN);
    Run();
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    EXPECT_TRUE(LinesWith("未知のタグ").empty()) << DebuggerText(Engine());
    EXPECT_EQ(Eval("return loads"), "1");
    // No block of the loaded file keeps Lua source in its script attribute.
    for (const CScriptBlock &block : Engine().GetServices().scenarioStore.GetFiles().at("main.iet"))
    {
        EXPECT_EQ(block.GetAttribute("script"), "") << block.GetTagName();
    }
}

TEST_F(EngineCallsTest, AChunkThatJumpsIntoItsOwnFileWhileItLoadsRunsOnce)
{
    // A script that keeps the engine's object can use it from a chunk of a file that is still loading.
    ASSERT_FALSE(Lua().RunChunk("function keep(lua) saved = lua end"));
    Write("other.iet", "[lua]\nruns = (runs or 0) + 1\nsaved:tag({'jump', file = 'other.iet', label = 'here'})\n"
                       "saved:tag({'call', file = 'other.iet', label = 'here'})\n[/lua]\n[exit]\n*here\n[stop]\n");
    // keep stores the engine's object in the global saved, so the chunk in other.iet can reach it
    // while that file is still loading.
    RunScenario("[calllua function=keep]\n[jump file=other.iet]\n");
    EXPECT_EQ(Eval("return runs"), "1");
    EXPECT_TRUE(LinesWith("[Lua]").empty()) << DebuggerText(Engine());
    // The outer jump, made after the file loaded, has the last word.
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
}

// calllua passes the object and one table of every attribute, the function name included;
// mode=$1+2 is evaluated, so the table holds "3" and select counts 2 values.
TEST_F(EngineCallsTest, CallluaPassesTheObjectAndEveryParameter)
{
    ASSERT_FALSE(Lua().RunChunk("game = {start = function(...) local lua, p = ... "
                                "lua:debug(select('#', ...) .. ' ' .. describe(p)) end}"));
    RunScenario("[calllua function=game.start]\n[calllua function=game.start mode=$1+2 name=x]\n[stop]\n");
    EXPECT_THAT(Said(), ElementsAre(R"(2 {function="game.start"})", R"(2 {function="game.start",mode="3",name="x"})"));
}

// With no parameters or an empty list, Lua gets the object alone (1 value); one pair adds a table
// (2 values).
TEST_F(EngineCallsTest, CallFunctionPassesATableOnlyWhenThereAreParameters)
{
    ASSERT_FALSE(Lua().RunChunk("function count(...) (...):debug(tostring(select('#', ...))) end"));
    EXPECT_FALSE(Lua().CallFunction("count"));
    EXPECT_FALSE(Lua().CallFunction("count", {}));
    EXPECT_FALSE(Lua().CallFunction("count", {{"file", "saveg.dat"}}));
    EXPECT_THAT(Said(), ElementsAre("1", "1", "2"));
}

// The names cover a missing global, a missing or non-table step in the path, a field that is no
// function, empty names and steps, a trailing dot and a table itself.
TEST_F(EngineCallsTest, NamesThatLeadToNoFunctionFailWithOneText)
{
    ASSERT_FALSE(Lua().RunChunk("a = {b = {}}\nn = 5\ns = 'text'\nt = {f = 1}\nfunction ok() end"));
    for (const char *name : {"missing", "a.b.c", "a.x.c", "n.b", "s.len.x", "t.f", "", "a..b", "ok.", "t"})
    {
        // Leaving an earlier error in place shows that each failed call sets the error text anew.
        ASSERT_TRUE(Lua().RunChunk("error('earlier')"));
        EXPECT_TRUE(Lua().CallFunction(name)) << name;
        EXPECT_EQ(Error(), NOT_FOUND) << name;
    }
    EXPECT_FALSE(Lua().CallFunction("ok"));

    // From the scenario, the same text is logged at the calllua block's place and the game still
    // reaches its stop.
    RunScenario("[calllua function=a.b.c]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(HasLine("main.iet(1): [Lua] " + NOT_FOUND)) << DebuggerText(Engine());
}

// A string error, a table as error object, a runtime index error and an error raised by __index
// while the dotted path is resolved are each logged at their block's line.
TEST_F(EngineCallsTest, ErrorsInsideCalledFunctionsAreLoggedAndTheGameGoesOn)
{
    ASSERT_FALSE(Lua().RunChunk("function fails(lua) error('bad call') end\n"
                                "function throws(lua) error({}) end\n"
                                "function faulty(lua) local t = nil return t.x end\n"
                                "bad = setmetatable({}, {__index = function() error('no index') end})"));
    RunScenario("[calllua function=fails]\n[calllua function=throws]\n[calllua function=faulty]\n"
                "[calllua function=bad.f]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    const std::vector<std::string> errors = LinesWith("[Lua]");
    ASSERT_EQ(errors.size(), 4u) << DebuggerText(Engine());
    EXPECT_THAT(errors[0], AllOf(StartsWith("main.iet(1): [Lua] "), HasSubstr("bad call")));
    EXPECT_EQ(errors[1], "main.iet(2): [Lua] (error object is a table value)");
    EXPECT_THAT(errors[2], AllOf(StartsWith("main.iet(3): [Lua] "), HasSubstr("attempt to index")));
    EXPECT_THAT(errors[3], AllOf(StartsWith("main.iet(4): [Lua] "), HasSubstr("no index")));
}

// Each call of again dispatches another calllua for itself through the engine, so the nesting only
// ends when Lua reports a stack overflow; depth above 10 shows it went on for many calls first.
TEST_F(EngineCallsTest, EndlessRecursionThroughTheEngineEndsWithALuaError)
{
    ASSERT_FALSE(Lua().RunChunk("depth = 0\nfunction again(lua) depth = depth + 1 "
                                "lua:tag({'calllua', ['function'] = 'again'}) end"));
    RunScenario("[calllua function=again]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_THAT(LinesWith("[Lua]"), Contains(HasSubstr("stack overflow"))) << DebuggerText(Engine());
    EXPECT_EQ(Eval("return depth > 10"), "true");
}

// No game table is defined, so onClickWaitIn finds no function; out raises. Two rounds of entering
// and leaving click wait log only two errors, so each failing hook is reported once and then
// dropped.
TEST_F(EngineCallsTest, AFailingHookIsLoggedOnceAndDropped)
{
    ASSERT_FALSE(Lua().RunChunk("function out(lua) error('out failed') end"));
    Eval("lua:setEventHandler({onClickWaitIn = 'game.frame', onClickWaitOut = 'out'})");
    for (int i = 0; i < 2; ++i)
    {
        Engine().SetStatus(STATUS::CLICK_WAIT);
        Engine().SetStatus(STATUS::RUN);
    }
    const std::vector<std::string> errors = LinesWith("[Lua]");
    ASSERT_EQ(errors.size(), 2u) << DebuggerText(Engine());
    EXPECT_EQ(errors[0], "[Lua] onClickWaitIn game.frame: " + NOT_FOUND);
    EXPECT_THAT(errors[1], AllOf(StartsWith("[Lua] onClickWaitOut out: "), HasSubstr("out failed")));
}

// Each Update calls game.frame once, and select counts a single value: the object alone.
TEST_F(EngineCallsTest, TheFrameHookIsCalledEveryFrameWithTheObjectAlone)
{
    ASSERT_FALSE(Lua().RunChunk("game = {}\nfunction game.frame(...) (...):debug('frame ' .. select('#', ...)) end"));
    RunScenario("[stop]\n");
    Eval("lua:setEventHandler({onEnterFrame = 'game.frame'})");
    Engine().Update(16);
    Engine().Update(32);
    EXPECT_THAT(Said(), ElementsAre("(none)", "frame 1", "frame 1"));
    // A name that leads to no function is reported by the first frame and then dropped.
    Eval("lua:setEventHandler({onEnterFrame = 'game.missing'})");
    Engine().Update(48);
    Engine().Update(64);
    EXPECT_THAT(LinesWith("[Lua]"), ElementsAre("[Lua] onEnterFrame game.missing: " + NOT_FOUND));
}

// The ini values let Boot start from main.iet; all three hooks call hook, which would log a line
// if it ran.
TEST_F(EngineCallsTest, ABootClearsTheHooksAndKeepsTheLuaStateAndTheTagFilter)
{
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "main.iet");
    CDynamicVariables::GetInstance()->SetInt("ini.DebugMode", 2);
    CDynamicVariables::GetInstance()->SetInt("ini.DebugLevel", 3);
    Write("macro.iet", "*other\n[return]\n");
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Lua().RunChunk("function hook(lua) lua:debug('hook') end\nkept = 'yes'"));
    Eval("lua:setEventHandler({onEnterFrame = 'hook', onClickWaitIn = 'hook', onClickWaitOut = 'hook'}) "
         "lua:setTagFilter({other = function() return true end})");
    ASSERT_FALSE(Engine().Boot());
    // The lines logged before the boot are cleared, so the checks below see only what came after
    // it.
    DebuggerText(Engine()).clear();
    Engine().Update(16);
    Engine().SetStatus(STATUS::CLICK_WAIT);
    Engine().SetStatus(STATUS::RUN);
    EXPECT_TRUE(Said().empty()) << DebuggerText(Engine());
    EXPECT_EQ(Eval("return kept"), R"("yes")");
    // The filter still swallows the macro's tag.
    const size_t depth = Engine().GetCallStack().size();
    // The call stack keeps its depth, so the filter swallowed the block before the macro's label
    // was called.
    Engine().DispatchTag(CScriptBlock("other", 2), false);
    EXPECT_EQ(Engine().GetCallStack().size(), depth);
    // The shared variables are released so the next test does not see these ini values.
    CDynamicVariables::ReleaseInstance();
}

// Tag filter calls are counted by the filter functions themselves.
class TagFilterTest : public LuaTest
{
protected:
    // macro.iet gives say and other a label each, so a block that reaches its macro pushes the
    // call stack.
    void SetUp() override
    {
        LuaTest::SetUp();
        Write("macro.iet", "*say\n[return]\n*other\n[return]\n");
        Write("main.iet", "[stop]\n");
        ASSERT_FALSE(Start("main.iet"));
    }

    // True when the block reached its macro: it was not swallowed.
    bool Reached(const CScriptBlock &block, bool replay = false)
    {
        // The depth is compared and the pushed frame popped, so each call starts at the same
        // depth.
        const size_t depth = Engine().GetCallStack().size();
        Engine().DispatchTag(block, replay);
        const bool reached = Engine().GetCallStack().size() > depth;
        if (reached)
            Engine().PopCallStack();
        return reached;
    }
};

// An empty or missing data swallows the block, "hello" passes, and other has no entry; calls ends
// at 3, one for each say block.
TEST_F(TagFilterTest, AFilterFunctionPerTagMaySwallowItsBlocks)
{
    Eval("calls = 0\nlua:setTagFilter({say = function(lua, p) calls = calls + 1 "
         "return p.data == nil or p.data == '' end})");
    EXPECT_FALSE(Reached(CScriptBlock("say", "data", "", 3)));
    EXPECT_FALSE(Reached(CScriptBlock("say", 4)));
    EXPECT_TRUE(Reached(CScriptBlock("say", "data", "hello", 5)));
    // Tags without an entry pass without calling Lua.
    EXPECT_TRUE(Reached(CScriptBlock("other", "data", "", 6)));
    EXPECT_EQ(Eval("return calls"), "3");
    EXPECT_TRUE(LinesWith("[Lua]").empty()) << DebuggerText(Engine());
}

// saved is set in the same Eval after the filter, before any block runs, so lua == saved compares
// with the object the filter gets; $1+1 is evaluated to "2".
TEST_F(TagFilterTest, TheFunctionGetsTheObjectAndTheEvaluatedParameters)
{
    Eval("lua:setTagFilter({say = function(...) local lua, p = ... "
         "lua:debug(select('#', ...) .. ' ' .. tostring(lua == saved) .. ' ' .. describe(p)) end})\nsaved = lua");
    Reached(CScriptBlock("say", 3));
    Reached(CScriptBlock("say", "data", "$1+1", 4));
    EXPECT_THAT(Said(), ElementsAre("(none)", "2 true {}", R"(2 true {data="2"})"));
}

TEST_F(TagFilterTest, BlocksThatAreReplayedOrMadeByLuaAreNotFiltered)
{
    Eval("calls = 0\nlua:setTagFilter({say = function() calls = calls + 1 return true end})");
    EXPECT_TRUE(Reached(CScriptBlock("say", 3), true));
    EXPECT_TRUE(Reached(CScriptBlock("say", -1)));
    // Blocks built by the "tag" tag have line 0 and are filtered.
    EXPECT_FALSE(Reached(CScriptBlock("tag", "data", "say", 7)));
    EXPECT_FALSE(Reached(CScriptBlock("say", 0)));
    EXPECT_EQ(Eval("return calls"), "2");
}

// Only false, nil and no value let the block through; the first of several return values decides,
// so false, true passes and 1, 2, 3 swallows.
TEST_F(TagFilterTest, WhatTheFunctionReturnsIsReadByLuasTruth)
{
    const struct
    {
        const char *body;
        bool swallowed;
    } cases[] = {
        {"return true", true},
        {"return false", false},
        {"return nil", false},
        {"", false},
        {"return 0", true},
        {"return 'no'", true},
        {"return {}", true},
        {"return false, true", false},
        {"return print", true},
        {"return 1, 2, 3", true},
        {"return coroutine.create(function() end)", true},
    };
    for (const auto &c : cases)
    {
        Eval(std::string("lua:setTagFilter({say = function() ") + c.body + " end})");
        EXPECT_EQ(!Reached(CScriptBlock("say", 3)), c.swallowed) << c.body;
    }
    EXPECT_TRUE(LinesWith("[Lua]").empty()) << DebuggerText(Engine());
}

// Each filter here is no table or has no function for say, and every block passes with nothing
// logged.
TEST_F(TagFilterTest, FiltersThatAreNoTablesOrHaveNoFunctionLetEveryBlockPass)
{
    for (const char *filter :
         {"nil", "false", "true", "5", "'print'", "print", "{say = 1}", "{say = {}}",
          "setmetatable({}, {__index = function() return nil end})", "coroutine.create(function() end)"})
    {
        Eval(std::string("lua:setTagFilter(") + filter + ")");
        EXPECT_TRUE(Reached(CScriptBlock("say", 3))) << filter;
    }
    // A filter may find its functions through __index.
    Eval("lua:setTagFilter(setmetatable({}, {__index = {say = function() return true end}}))");
    EXPECT_FALSE(Reached(CScriptBlock("say", 3)));
    EXPECT_TRUE(LinesWith("[Lua]").empty()) << DebuggerText(Engine());
}

// Both say blocks log the same error and pass, so the failing filter stays installed; other
// reaches __index, which raises with its own text.
TEST_F(TagFilterTest, AFailingFilterIsLoggedForEveryBlockAndKept)
{
    Eval("lua:setTagFilter(setmetatable({say = function() error('filter broke') end}, "
         "{__index = function(t, k) error('no entry for ' .. k) end}))");
    EXPECT_TRUE(Reached(CScriptBlock("say", 3)));
    EXPECT_TRUE(Reached(CScriptBlock("say", 4)));
    EXPECT_TRUE(Reached(CScriptBlock("other", 5)));
    const std::vector<std::string> errors = LinesWith("[Lua]");
    ASSERT_EQ(errors.size(), 3u) << DebuggerText(Engine());
    EXPECT_THAT(errors[0], AllOf(StartsWith("[Lua] TagFilter say: "), HasSubstr("filter broke")));
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_THAT(errors[2], AllOf(StartsWith("[Lua] TagFilter other: "), HasSubstr("no entry for other")));
}

// The filter drops or replaces itself and forces a collection while it runs; its true still
// swallows this block, and the next block meets the new filter.
TEST_F(TagFilterTest, AFilterMayReplaceItselfWhileItRuns)
{
    Eval("lua:setTagFilter({say = function(lua) lua:setTagFilter(nil) collectgarbage() return true end})");
    EXPECT_FALSE(Reached(CScriptBlock("say", 3)));
    EXPECT_TRUE(Reached(CScriptBlock("say", 4)));
    Eval("lua:setTagFilter({say = function(lua) lua:setTagFilter({say = function() return false end}) "
         "collectgarbage() return true end})");
    EXPECT_FALSE(Reached(CScriptBlock("say", 3)));
    EXPECT_TRUE(Reached(CScriptBlock("say", 4)));
}

// "include" reads loose files first and the archive only when no loose file opens.
class IncludeTest : public LuaTest
{
protected:
    // The cache is cleared and the archive path set before the base set-up, so no archive from an
    // earlier test is read; runs counts how often each script ran.
    void SetUp() override
    {
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        LuaTest::SetUp();
        ASSERT_FALSE(Lua().RunChunk("runs = {}\nfunction ran(name) runs[name] = (runs[name] or 0) + 1 end"));
    }

    void TearDown() override
    {
        LuaTest::TearDown();
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
    }

    // The archive is written as root.pfs and the cache cleared again, so the next read finds the
    // new entries.
    void WriteArchive(const std::vector<tavmere::testing::PackEntry> &entries)
    {
        Write("root.pfs", tavmere::testing::BuildPackArchive(tavmere::testing::PACK_KIND::PF0, entries));
        CPackFile::ClearCache();
    }
};

TEST_F(IncludeTest, ALooseFileRunsOnce)
{
    Write("lib/util.lua", "ran('util')\nfunction util_twice(x) return x * 2 end\n");
    EXPECT_EQ(Eval("lua:include('lib\\\\util.lua') return util_twice(21), runs.util"), "42, 1");
    EXPECT_TRUE(LinesWith("[Lua]").empty()) << DebuggerText(Engine());
}

TEST_F(IncludeTest, AFileWithASyntaxErrorIsReportedOnceAndNotRunAgainFromTheArchive)
{
    Write("bad.lua", "ran('bad')\nlocal = 1\n");
    WriteArchive({{"bad.lua", "ran('packed bad')\n"}});
    EXPECT_EQ(Eval("lua:include('bad.lua') return runs.bad, runs['packed bad']"), "nil, nil");
    EXPECT_THAT(Error(), StartsWith("bad.lua:2: "));
    const std::vector<std::string> errors = LinesWith("[Lua]");
    ASSERT_EQ(errors.size(), 1u) << DebuggerText(Engine());
    EXPECT_EQ(errors[0], "[Lua] include bad.lua: " + Error());
}

TEST_F(IncludeTest, AFileThatRaisesHasItsSideEffectsOnce)
{
    Write("raises.lua", "ran('raises')\nerror('stop here')\nran('never')\n");
    WriteArchive({{"raises.lua", "ran('raises')\n"}});
    EXPECT_EQ(Eval("lua:include('raises.lua') return runs.raises, runs.never"), "1, nil");
    EXPECT_EQ(Error(), "raises.lua:2: stop here");
    EXPECT_EQ(LinesWith("[Lua]").size(), 1u) << DebuggerText(Engine());
}

// packed.lua exists only in the archive and runs there; both.lua opens as a loose file, so the
// archive copy never runs.
TEST_F(IncludeTest, TheArchiveIsAskedWhenNoLooseFileOpens)
{
    WriteArchive({{"packed.lua", "ran('packed')\nerror('packed error')\n"}, {"both.lua", "ran('archive copy')\n"}});
    Write("both.lua", "ran('loose copy')\n");
    EXPECT_EQ(Eval("lua:include('packed.lua') lua:include('both.lua') "
                   "return runs.packed, runs['loose copy'], runs['archive copy']"),
              "1, 1, nil");
    // Code from the archive is named by the file name alone.
    EXPECT_THAT(LinesWith("[Lua]"), ElementsAre("[Lua] include packed.lua: [string \"packed.lua\"]:2: packed error"));
}

TEST_F(IncludeTest, AMissingFileIsReported)
{
    // Nothing is found, and the log line names where the file was sought.
    EXPECT_EQ(Eval("lua:include('nothing.lua')"), "(none)");
    EXPECT_EQ(Error(), "includeで対象のファイルが見つかりません");
    EXPECT_THAT(LinesWith("[Lua]"), ElementsAre("[Lua] include nothing.lua: includeで対象のファイルが見つかりません "
                                                "(looked in: the game folder; there is no pack archive)"));
    // A folder is no file.
    Write("folder.lua/inner.lua", "ran('inner')\n");
    EXPECT_EQ(Eval("lua:include('folder.lua') return runs.inner"), "nil");
    EXPECT_EQ(Error(), "includeで対象のファイルが見つかりません");
}

TEST_F(IncludeTest, AFirstLineStartingWithAHashIsSkippedAndLinesStillCount)
{
    Write("script.lua", "#!/usr/bin/env lua\nran('script')\nerror('line three')\n");
    Eval("lua:include('script.lua')");
    EXPECT_EQ(Error(), "script.lua:3: line three");
    EXPECT_EQ(Eval("return runs.script"), "1");
}

TEST_F(IncludeTest, IncludesNestAndWorkFromLuaBlocks)
{
    Write("outer.lua", "ran('outer')\nsaved:include('inner.lua')\n");
    Write("inner.lua", "ran('inner')\n");
    // The lua block in second.iet runs when Jump loads it and includes outer.lua, which includes
    // inner.lua through the same saved object.
    ASSERT_FALSE(Lua().RunChunk("function keep(lua) saved = lua end"));
    RunScenario("[calllua function=keep]\n[jump file=second.iet]\n");
    Write("second.iet", "[lua]\nsaved:include('outer.lua')\n[/lua]\n[stop]\n");
    ASSERT_FALSE(Engine().Jump("second.iet", ""));
    EXPECT_EQ(Eval("return runs.outer, runs.inner"), "1, 1");
}

TEST_F(IncludeTest, NamesThatLeadOutOfTheGameAreNeitherRunNorRead)
{
    // A folder outside the game holds the script; a link inside the game leads there.
    char pattern[] = "/tmp/tavmere-outside-XXXXXX";
    // substr(5) drops the leading /tmp/, giving a name that climbs through .. into the outside
    // folder.
    const std::string outside = mkdtemp(pattern);
    tavmere::testing::WriteFileBytes(outside + "/evil.lua", "ran('evil')\n");
    std::filesystem::create_symlink(outside + "/evil.lua", "link.lua");
    std::filesystem::create_directory_symlink(outside, "linked");
    Write("inside.lua", "ran('inside')\n");
    for (const std::string &name :
         {outside + "/evil.lua", std::string("../") + outside.substr(5) + "/evil.lua", std::string("link.lua"),
          std::string("linked/evil.lua"), std::string("linked\\evil.lua"), std::string("sub/../inside.lua")})
    {
        // include and file both refuse each of the six names, even the one whose .. would land
        // back on inside.lua.
        EXPECT_EQ(Eval("lua:include([[" + name + "]]) return lua:file([[" + name + "]])"), "nil") << name;
        EXPECT_EQ(Error(), "指定されたファイルが見つかりません") << name;
    }
    EXPECT_EQ(Eval("return runs.evil, runs.inside"), "nil, nil");
    // One include error is logged for each of the six names.
    EXPECT_EQ(LinesWith("includeで対象のファイルが見つかりません").size(), 6u) << DebuggerText(Engine());
    std::filesystem::remove_all(outside);
}

TEST_F(IncludeTest, FileReadsFromTheArchiveWhenNoLooseFileOpens)
{
    // The entry holds a NUL byte, and the string file returns stops before it.
    WriteArchive({{"data\\packed.txt", std::string("packed\0tail", 11)}});
    EXPECT_EQ(Eval("return lua:file('data\\\\packed.txt')"), R"("packed")");
}

TEST_F(EngineCallsTest, TheStateClosesWithTheEngineWhateverScriptsKeep)
{
    // A finalizer that runs while the state closes may call the engine's object: it finds no engine.
    ASSERT_FALSE(Lua().RunChunk("function keep(lua) saved = lua end"));
    Lua().CallFunction("keep");
    // The proxy's finalizer calls the engine's object from saved; the CLua objects and a filter
    // table that holds itself stay reachable until the state closes.
    ASSERT_FALSE(Lua().RunChunk("guard = newproxy(true)\n"
                                "getmetatable(guard).__gc = function() saved:tag('exit') saved:debug('late') "
                                "saved:setTagFilter({}) saved:include('x.lua') end\n"
                                "objects = {CLua(), CLua()}\nfilter = {}\nfilter.self = filter\n"
                                "saved:setTagFilter(filter)"));
    // Resetting the engine closes the Lua state, running the finalizer after the engine is gone.
    m_engine.reset();
}

} // namespace
