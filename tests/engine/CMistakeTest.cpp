// A line about a place of a scenario, put together from its parts: the place, the tag, the Lua code that made the
// tag, the macro use, the message; and the kind the limits count a warning by.
#include "engine/CMistake.h"

#include "engine/CTavmereNames.h"
#include "script/CScriptBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace tavmere
{
namespace test
{
namespace
{

CMistake Mistake(const CPlace &place, const std::string &message, const CLuaOrigin &lua = CLuaOrigin(),
                 const std::string &macro = std::string())
{
    CMistake mistake;
    mistake.level = WARNING;
    mistake.place = place;
    mistake.luaCaller = lua;
    mistake.macroCaller = macro;
    mistake.message = message;
    return mistake;
}

TEST(CMistake, TheLineIsThePlaceTheTagAndTheMessageAndTheKindIsTheMessage)
{
    const std::string use = " (in the macro \"m\" used at main.iet(4))";
    const CLuaOrigin fromCode{true, "main.iet(3)", "a tag from Lua: "};
    const CLuaOrigin nowhere{true, "", "a tag from Lua: "};
    const struct
    {
        CMistake mistake;
        const char *line;
        std::string kind;
        const char *where;
    } cases[] = {
        {Mistake({}, "no place"), "no place", "no place", ""},
        {Mistake({"a.iet", CPlace::NO_LINE, ""}, "the file only"), "a.iet: the file only", "the file only", "a.iet"},
        {Mistake({"a.iet", 7, ""}, "page full (x)"), "a.iet(7): page full (x)", "page full (x)", "a.iet(7)"},
        {Mistake({"a.iet", 7, "[lyprop id=\"x\"]"}, "not found", {}, use), "a.iet(7): [lyprop id=\"x\"] not found",
         "not found" + use, "a.iet(7)"},
        {Mistake({"", CPlace::NO_LINE, "[Lua]"}, "hook broke"), "[Lua] hook broke", "hook broke", ""},
        // A tag that Lua code made: named by that code's place, else by its own; its kind keeps the words.
        {Mistake({"a.iet", -1, "[foo]"}, "unknown", fromCode), "main.iet(3): a tag from Lua: [foo] unknown",
         "a tag from Lua: [foo] unknown", "main.iet(3)"},
        {Mistake({"a.iet", -1, "[foo]"}, "unknown", nowhere), "a.iet(-1): a tag from Lua: [foo] unknown",
         "a tag from Lua: [foo] unknown", "a.iet(-1)"},
        {Mistake({}, "broken", nowhere), "a tag from Lua: broken", "a tag from Lua: broken", ""},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(c.mistake.Line(), c.line);
        EXPECT_EQ(c.mistake.Kind(), c.kind) << c.line;
        EXPECT_EQ(c.mistake.Where(), c.where) << c.line;
    }
    // The macro use follows the line as it is written, after the gloss of its message: it is not part of Line.
    EXPECT_EQ(cases[3].mistake.Line().find("macro"), std::string::npos);
}

TEST(CMistake, ATagIsWrittenWithTheParametersShownInTheirOrder)
{
    EXPECT_EQ(TagText("lyc"), "[lyc]");
    EXPECT_EQ(TagText("jump", {{"file", "a b.iet"}, {"label", ""}}), "[jump file=\"a b.iet\" label=\"\"]");
    CScriptBlock block("keyconfig", 3);
    block.SetAttribute("role", "9");
    block.SetAttribute("keys", "A");
    EXPECT_EQ(TagText(block), "[keyconfig keys=\"A\" role=\"9\"]");
}

} // namespace
} // namespace test
} // namespace tavmere
