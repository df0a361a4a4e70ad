// The engine's Lua calls alone, over a real Lua bridge and a host that records: who runs Lua code is the one of the
// innermost call and comes back after each call however it ended, and a queued tag is named by where it was queued
// and by who ran that code, not by what runs when it is dispatched.
#include "engine/CEngineLuaCalls.h"
#include "engine/CCaret.h"
#include "engine/CLua.h"
#include "engine/CTavmereNames.h"
#include "engine/ILuaHost.h"
#include "script/CTavmereVariables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

// The bridge and the calls over one caret, as the engine keeps them. A tag that Lua code runs or that is taken from
// the caret's queue goes to onTag; the log lines go to lines.
class LuaCallsTest : public ::testing::Test
{
protected:
    class CCallsHost : public ILuaCallsHost
    {
    public:
        explicit CCallsHost(LuaCallsTest &test) : m_test(test) {}
        void LogAt(int, const CPlace &place, const std::string &line) override
        {
            m_test.lines.push_back(place.Text() + ": " + place.tag + ' ' + line);
        }
        void Log(int, const std::string &line) override { m_test.lines.push_back(line); }
        void DispatchTag(CScriptBlock &&block) override { m_test.onTag(block); }

    private:
        LuaCallsTest &m_test;
    };

    class CBridgeHost : public ILuaHost
    {
    public:
        explicit CBridgeHost(LuaCallsTest &test) : m_test(test) {}
        std::string GameText(const char *utf8) const override { return utf8; }
        void Log(int, const std::string &line) override { m_test.lines.push_back(line); }
        void WarnAtPlace(const CPlace &, const std::string &, const char *, const std::string &message) override
        {
            m_test.lines.push_back(message);
        }
        std::string MissingFileNote(const std::string &) const override { return std::string(); }
        int GetRandom() override { return 0; }
        void TellSlowCall(uint64_t milliseconds) override { m_test.calls.TellSlowCall(milliseconds); }
        void DispatchTag(CScriptBlock &&block) override { m_test.onTag(block); }
        void QueueTag(CScriptBlock &&block, const std::string &place) override
        {
            m_test.calls.NoteQueuedTag(block, place);
            m_test.caret.m_injected.push_back(std::move(block));
        }
        void LogAtTag(int, const CScriptBlock &, CShownParameters, const std::string &line) override
        {
            m_test.lines.push_back(line);
        }
        void SetHook(const std::string &, const std::string &) override {}
        CCaret &GetCaret() override { return m_test.caret; }
        const std::deque<CCaret> &GetCallStack() override { return m_callStack; }
        const CScenarioBlocks *FindScenario(const std::string &) override { return nullptr; }
        CTavmereVariables &GetVariables() override { return m_variables; }
        CInput *GetInput() override { return nullptr; }

    private:
        LuaCallsTest &m_test;
        std::deque<CCaret> m_callStack;
        CTavmereVariables m_variables;
    };

    void SetUp() override
    {
        caret.m_fileName = "main.iet";
        lua = std::make_shared<CLua>(std::make_unique<CBridgeHost>(*this));
    }

    // "tag | place | origin" as the lines of the tag running now would name it, or "tag | -" when they would not
    // say it came from Lua.
    std::string Named(const CScriptBlock &block) const
    {
        std::string place;
        std::string origin;
        if (!calls.GetTagPlace(place, origin))
        {
            return block.GetTagName() + " | -";
        }
        return block.GetTagName() + " | " + place + " | " + origin;
    }

    std::string Caller() const
    {
        std::string place;
        std::string description;
        calls.DescribeCaller(place, description);
        return place + " | " + description;
    }

    // Takes the caret's queue as the engine's step does, one block at a time.
    void RunQueue()
    {
        while (!caret.m_injected.empty())
        {
            CScriptBlock block = std::move(caret.m_injected.front());
            caret.m_injected.erase(caret.m_injected.begin());
            calls.DispatchQueuedBlock(std::move(block));
        }
    }

    CCaret caret;
    std::shared_ptr<CLua> lua;
    std::vector<std::string> lines;
    std::function<void(const CScriptBlock &)> onTag = [](const CScriptBlock &) {};
    CEngineLuaCalls calls{std::make_unique<CCallsHost>(*this), lua, caret};
};

const CEngineLuaCalls::CCaller OUTER{"main.iet(20)", "main.iet(20) [calllua function=\"outer\"]"};
const CEngineLuaCalls::CCaller INNER{"main.iet(30)", "main.iet(30) [calllua function=\"fails\"]"};

TEST_F(LuaCallsTest, WhoRunsLuaCodeComesBackAfterEachCallHoweverItEnded)
{
    ASSERT_FALSE(calls.RunChunk("function outer(lua)\n"                // 1
                                "  lua:tag('probe')\n"                 // 2
                                "  lua:tag('nest')\n"                  // 3
                                "  lua:tag('probe')\n"                 // 4
                                "end\n"                                // 5
                                "function fails(lua)\n"                // 6
                                "  lua:tag('probe')\n"                 // 7
                                "  error('inner broke')\n"             // 8
                                "end\n"                                // 9
                                "function filter(lua)\n"               // 10
                                "  lua:tag('probe')\n"                 // 11
                                "  error('filter broke')\n"            // 12
                                "end\n"                                // 13
                                "function setup(lua)\n"                // 14
                                "  lua:setTagFilter({say = filter})\n" // 15
                                "end\n",                               // 16
                                "main.iet", 1));
    ASSERT_FALSE(calls.CallFunction("setup", {}, OUTER));
    std::vector<std::string> seen;
    onTag = [&](const CScriptBlock &block) {
        seen.push_back(Named(block));
        if (block.GetTagName() == "nest")
        {
            // A call made while another runs, failing: the outer one's caller is back for the rest of its code.
            EXPECT_TRUE(calls.CallFunction("fails", {}, INNER));
            seen.push_back("after fails: " + Caller());
        }
    };
    EXPECT_FALSE(calls.CallFunction("outer", {}, OUTER));
    EXPECT_EQ(Caller(), " | ");
    CScriptBlock say("say", 40);
    bool swallow = true;
    bool filtered = false;
    EXPECT_TRUE(calls.CallTagFilter(say, swallow, &filtered));
    EXPECT_FALSE(swallow);
    EXPECT_TRUE(filtered);
    EXPECT_EQ(Caller(), " | ");
    // A call that finds no function fails before any code runs: nothing is left of its caller either.
    EXPECT_TRUE(calls.CallFunction("missing", {}, INNER));
    EXPECT_EQ(Caller(), " | ");

    const std::string fromOuter = "a tag from Lua (called from main.iet(20) [calllua function=\"outer\"]): ";
    EXPECT_THAT(seen, ElementsAre("probe | main.iet(2) | " + fromOuter, "nest | main.iet(3) | " + fromOuter,
                                  "probe | main.iet(7) | a tag from Lua (called from main.iet(30) [calllua "
                                  "function=\"fails\"]): ",
                                  "after fails: main.iet(20) | main.iet(20) [calllua function=\"outer\"]",
                                  "probe | main.iet(4) | " + fromOuter,
                                  "probe | main.iet(11) | a tag from Lua (called from the tag filter on main.iet(40) "
                                  "[say]): "));
}

TEST_F(LuaCallsTest, AQueuedTagIsNamedByWhereItWasQueuedWhenItRuns)
{
    ASSERT_FALSE(calls.RunChunk("function queue(lua)\n"       // 1
                                "  lua:enqueueTag('first')\n" // 2
                                "  lua:enqueueTag('same')\n"  // 3
                                "  lua:enqueueTag('same')\n"  // 4
                                "end\n"                       // 5
                                "function again(lua)\n"       // 6
                                "  lua:enqueueTag('again')\n" // 7
                                "end\n",                      // 8
                                "main.iet", 1));
    std::vector<std::string> seen;
    onTag = [&](const CScriptBlock &block) { seen.push_back(Named(block)); };
    const CEngineLuaCalls::CCaller queueCaller{"main.iet(20)", "main.iet(20) [calllua function=\"queue\"]"};
    const CEngineLuaCalls::CCaller againCaller{"main.iet(30)", "the onLoad hook again"};
    const std::string words = "a tag queued by Lua (called from main.iet(20) [calllua function=\"queue\"]): ";

    // The code has ended when its tags run: they are named by the lines that queued them and the caller then, and
    // two tags alike by their own lines, in order.
    ASSERT_FALSE(calls.CallFunction("queue", {}, queueCaller));
    EXPECT_TRUE(calls.HasQueuedTags());
    RunQueue();
    EXPECT_THAT(seen, ElementsAre("first | main.iet(2) | " + words, "same | main.iet(3) | " + words,
                                  "same | main.iet(4) | " + words));
    EXPECT_FALSE(calls.HasQueuedTags());

    // A jump emptied the queue before its tags ran: the next code's tag is named by its own line, and a tag the
    // scenario put in the queue (it has a line) is no tag of Lua's.
    seen.clear();
    ASSERT_FALSE(calls.CallFunction("queue", {}, queueCaller));
    caret.m_injected.clear();
    ASSERT_FALSE(calls.CallFunction("again", {}, againCaller));
    caret.m_injected.insert(caret.m_injected.begin(), CScriptBlock("first", 9));
    RunQueue();
    EXPECT_THAT(seen, ElementsAre("first | -",
                                  "again | main.iet(7) | a tag queued by Lua (called from the onLoad hook again): "));
    EXPECT_FALSE(calls.HasQueuedTags());
    std::string place;
    std::string origin;
    EXPECT_FALSE(calls.GetTagPlace(place, origin));
}

} // namespace
