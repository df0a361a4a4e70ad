// The Lua tags on a small context of their own: what "calllua" hands the engine's call into Lua (the function, the
// tag's parameters, the place and who runs the code), and the "lua" block that does nothing when it is reached.
#include "tags/CLuaTags.h"

#include "FakeTagMistakes.h"

#include "engine/TagFamily.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"

#include <gmock/gmock.h>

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

// The engine as the Lua tags see it: each call into Lua written down as "name {key=value ...} place | where |
// description"; a place inside a macro is named with its use.
class CFakeLuaContext : public ILuaTagContext
{
public:
    CFakeLuaContext() : ILuaTagContext(mistakes) {}

    std::string Where(const CPlace &place) const override { return place.Text() + " (in the macro \"m\")"; }
    bool CallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters, const CPlace &place,
                      const std::string &where, const std::string &description) override
    {
        std::string call = name + " {";
        for (const auto &parameter : parameters)
            call += parameter.first + "=" + parameter.second + ";";
        calls.push_back(call + "} " + place.Text() + place.tag + " | " + where + " | " + description);
        return true;
    }

    CFakeTagMistakes mistakes;
    std::vector<std::string> calls;
};

void RunLines(CFakeLuaContext &context, const std::string &lines)
{
    CTavmereParser parser;
    parser.SetText(lines.c_str(), CHARSET::UTF8);
    parser.Parse();
    CTavmereParser::BlockList blocks;
    parser.TakeBlocks(blocks);
    for (CScriptBlock block : blocks)
    {
        for (const CTagFamilyRow &row : CLuaTags::GetRows())
            for (const char *name : row.names)
                if (block.GetTagName() == name)
                    row.handler(context, block, false);
    }
}

TEST(LuaTagsTest, CallluaCallsTheFunctionWithEveryParameterAsTheTagAtItsPlace)
{
    CFakeLuaContext context;
    RunLines(context, "[calllua function=game.start x=1 name=\"a b\"]\n\n[calllua]\n");
    // The failure is the engine's to tell: the tag tells nothing of its own.
    EXPECT_THAT(context.calls,
                ElementsAre("game.start {function=game.start;name=a b;x=1;} main.iet(1) | main.iet(1) (in the macro "
                            "\"m\") | main.iet(1) (in the macro \"m\") [calllua function=\"game.start\"]",
                            " {} main.iet(3) | main.iet(3) (in the macro \"m\") | main.iet(3) (in the macro \"m\") "
                            "[calllua function=\"\"]"));
    EXPECT_THAT(context.mistakes.errors, IsEmpty());
}

TEST(LuaTagsTest, ALuaBlockReachedByTheCaretDoesNothing)
{
    CFakeLuaContext context;
    CScriptBlock block("lua", 4);
    CLuaTags(context).TagLua(block, false);
    EXPECT_THAT(context.calls, IsEmpty());
    EXPECT_THAT(context.mistakes.errors, IsEmpty());
}

} // namespace
} // namespace test
} // namespace tavmere
