// Entering families in a tag table: each name runs its own family's handler on that family's context, and a name
// two families claim stays the first one's and is told.
#include "engine/TagFamily.h"

#include "script/CScriptBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace tavmere
{
namespace
{

// A family whose context remembers which family it is, and whose one handler writes that into the block's run log.
struct CNamedContext : CTagFamilyContext
{
    explicit CNamedContext(std::string name) : name(std::move(name)) {}
    std::string name;
};

std::string g_ran;

void Mark(CTagFamilyContext &context, CScriptBlock &, bool)
{
    g_ran += static_cast<CNamedContext &>(context).name + ";";
}

template <int N> struct TFakeFamily
{
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &) { return nullptr; }
};

template <> const std::vector<CTagFamilyRow> &TFakeFamily<1>::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {{{"seplay", "sestop"}, "Play", &Mark, ""}};
    return rows;
}

template <> const std::vector<CTagFamilyRow> &TFakeFamily<2>::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {{{"print"}, "Print", &Mark, ""}, {{"seplay"}, "Again", &Mark, ""}};
    return rows;
}

TEST(TagFamilies, ASecondClaimOfANameIsRefusedAndTold)
{
    CTagTable table;
    CTagFamilyRun run;
    const std::vector<CTagFamily> families = {TagFamily<TFakeFamily<1>>("sound"), TagFamily<TFakeFamily<2>>("message")};
    const auto newContext = [](const CTagFamily &family) {
        return std::make_unique<CNamedContext>(family.name == std::string("sound") ? "first" : "second");
    };
    const std::vector<CTagClaimRefused> refused = EnterTagFamilies(families, newContext, table, run);

    ASSERT_EQ(refused.size(), 1u);
    EXPECT_STREQ(refused[0].tagName, "seplay");
    EXPECT_STREQ(refused[0].keptBy, "sound");
    EXPECT_STREQ(refused[0].refusedBy, "message");
    EXPECT_EQ(TagClaimRefusedLine(refused[0]),
              "the tag \"seplay\" is claimed by the sound family and again by the message family: the sound family's "
              "handler runs it, the message family's is left out");

    // Each name runs its own family's handler on its own family's context; the first claim stands.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(run.contexts.size(), 2u);
    CScriptBlock block;
    g_ran.clear();
    for (const char *name : {"seplay", "sestop", "print"})
    {
        table.at(name)(block, false);
    }
    EXPECT_EQ(g_ran, "first;first;second;");
}

} // namespace
} // namespace tavmere
