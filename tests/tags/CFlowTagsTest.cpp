// The flow tags on a small context of their own: which moves of the caret, statuses, dispatches, reloads and resets
// each line asks of the engine, the place a failed jump or call tells, and the blocks "tag" builds from its list.
#include "tags/CFlowTags.h"
#include "tags/FamilyTestSupport.h"

#include "FakeEngineCalls.h"
#include "FakeTagMistakes.h"

#include "engine/TagFamily.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"

#include <gmock/gmock.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const char *StatusName(CCaret::STATUS status)
{
    switch (status)
    {
    case CCaret::STATUS::END:
        return "END";
    case CCaret::STATUS::STOP:
        return "STOP";
    case CCaret::STATUS::CLICK_WAIT:
        return "CLICK_WAIT";
    default:
        return "other";
    }
}

// The engine as the flow tags see it: each call written down in order ("jump file|label", "status END", ...), the
// files whose places are missing, a call stack of a set depth, and a call the engine refuses for its depth.
class CFakeFlowEngine : public CFakeEngineCalls
{
public:
    bool Jump(const std::string &file, const std::string &label) override
    {
        calls.push_back("jump " + file + "|" + label);
        return missing.count(file) != 0;
    }
    bool Call(const std::string &file, const std::string &label) override
    {
        calls.push_back("call " + file + "|" + label);
        return callStackFull || missing.count(file) != 0;
    }
    bool CanCallDeeper() const override { return !callStackFull; }
    std::string MissingPlaceMessage(const std::string &file) const override { return "no place in " + file; }
    bool PopCallStack() override
    {
        calls.push_back("return");
        if (depth == 0)
            return true;
        --depth;
        return false;
    }
    void SetStatus(CCaret::STATUS status) override { calls.push_back(std::string("status ") + StatusName(status)); }
    void Halt(CCaret::STATUS status) override { calls.push_back(std::string("halt ") + StatusName(status)); }
    void DispatchTag(CScriptBlock block, bool replay) override
    {
        calls.push_back(std::string(replay ? "replay " : "dispatch ") + TagText(block));
    }
    void ReloadScenarios() override { calls.push_back("reload"); }
    void ResetGame() override { calls.push_back("reset"); }

    std::vector<std::string> calls;
    std::set<std::string> missing;
    int depth = 0;
    bool callStackFull = false;
};

struct CFakeFlowParts
{
    CFakeTagMistakes mistakes;
    CFakeFlowEngine engine;
};

class CFakeFlowContext : public CFakeFlowParts, public IFlowTagContext
{
public:
    CFakeFlowContext() : IFlowTagContext(CFakeFlowParts::mistakes, CFakeFlowParts::engine) {}
};

class FlowTagsTest : public ::testing::Test
{
protected:
    // Runs the tag lines as the vocabulary runs them, each block on its own line of "main.iet".
    void Run(const std::string &lines, bool replay = false) { RunFamilyLines<CFlowTags>(*m_context, lines, replay); }
    static const CTagFamilyRow *Row(const std::string &name) { return FamilyRow<CFlowTags>(name); }

    // A context of its own for the next case of a table.
    void Fresh() { m_context = std::make_unique<CFakeFlowContext>(); }

    std::unique_ptr<CFakeFlowContext> m_context = std::make_unique<CFakeFlowContext>();
};

TEST_F(FlowTagsTest, EachTagAsksTheEngineForItsMove)
{
    struct Case
    {
        const char *line;
        int depth; // the call stack's depth before the line
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Absent parameters are empty: the current file, its first block.
        {"[jump]", 0, {"jump |"}},
        {"[jump file=a.iet label=top]", 0, {"jump a.iet|top"}},
        {"[jump label=top]", 0, {"jump |top"}},
        {"[call file=a.iet label=sub]", 0, {"call a.iet|sub"}},
        {"[call label=sub]", 0, {"call |sub"}},
        // A return with nothing to return to ends the game.
        {"[return]", 1, {"return"}},
        {"[return]", 0, {"return", "status END"}},
        {"[exit]", 0, {"status END"}},
        {"[stop]", 0, {"halt STOP"}},
        {"[@]", 0, {"halt CLICK_WAIT"}},
        {"[debugreload]", 0, {"reload"}},
        {"[reset]", 0, {"reset"}},
    };
    for (const Case &c : cases)
    {
        Fresh();
        m_context->engine.depth = c.depth;
        Run(c.line);
        EXPECT_EQ(m_context->engine.calls, c.calls) << c.line;
        EXPECT_THAT(m_context->mistakes.errors, IsEmpty()) << c.line;
    }
}

TEST_F(FlowTagsTest, AJumpOrCallToAMissingPlaceIsToldAtTheTagAndARefusedCallIsNot)
{
    m_context->engine.missing = {"nofile.iet", ""};
    Run("[jump file=nofile.iet label=a]\n[call label=nolabel]\n[jump file=there.iet]\n");
    EXPECT_THAT(m_context->engine.calls, ElementsAre("jump nofile.iet|a", "call |nolabel", "jump there.iet|"));
    EXPECT_THAT(m_context->mistakes.errors,
                ElementsAre("main.iet(1): [jump file=\"nofile.iet\" label=\"a\"] no place in nofile.iet",
                            "main.iet(2): [call file=\"\" label=\"nolabel\"] no place in "));

    // The engine has told of a call refused because the call stack is full.
    Fresh();
    m_context->engine.missing = {"nofile.iet"};
    m_context->engine.callStackFull = true;
    Run("[call file=nofile.iet]\n");
    EXPECT_THAT(m_context->engine.calls, ElementsAre("call nofile.iet|"));
    EXPECT_THAT(m_context->mistakes.errors, IsEmpty());
}

TEST_F(FlowTagsTest, ALongFileNameIsShortenedInTheLineButJumpedToWhole)
{
    const std::string name(300, 'n');
    m_context->engine.missing = {name};
    Run("[jump file=" + name + "]\n");
    EXPECT_THAT(m_context->engine.calls, ElementsAre("jump " + name + "|"));
    EXPECT_THAT(m_context->mistakes.errors, ElementsAre("main.iet(1): [jump file=\"" + std::string(200, 'n') +
                                                        "... (300 bytes)\" label=\"\"] " + "no place in " + name));
}

TEST_F(FlowTagsTest, TagBuildsABlockFromACommaListAndDispatchesIt)
{
    struct Case
    {
        const char *data;
        const char *dispatched; // "" when nothing is
    };
    const Case cases[] = {
        {"font,size,32", "dispatch [font size=\"32\"]"},
        {"print,data,a\\,b", "dispatch [print data=\"a,b\"]"},
        {"font,size,1,size,2", "dispatch [font size=\"2\"]"},
        {"stop", "dispatch [stop]"},
        {"font,size", ""},
        // An empty list names a tag of no name, which the dispatch tells as unknown.
        {"", "dispatch []"},
    };
    for (const Case &c : cases)
    {
        Fresh();
        CScriptBlock block("tag", "data", c.data, 6);
        Row("tag")->handler(*m_context, block, false);
        if (c.dispatched[0] == '\0')
        {
            EXPECT_THAT(m_context->engine.calls, IsEmpty()) << c.data;
            EXPECT_THAT(m_context->mistakes.errors, ElementsAre("main.iet(6):  パラメータが不正です。")) << c.data;
        }
        else
        {
            EXPECT_THAT(m_context->engine.calls, ElementsAre(c.dispatched)) << c.data;
            EXPECT_THAT(m_context->mistakes.errors, IsEmpty()) << c.data;
        }
    }
    // A replayed "tag" replays what it builds.
    Fresh();
    Run("[tag data=font,size,3]\n", true);
    EXPECT_THAT(m_context->engine.calls, ElementsAre("replay [font size=\"3\"]"));
}

} // namespace
} // namespace test
} // namespace tavmere
