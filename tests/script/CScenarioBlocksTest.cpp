// The compact block store: blocks come back as they were appended, whatever CScriptBlock they are made into, a
// jump index takes its place among the parameters, and a comparison made without a map agrees with one made with it.
#include "script/CScenarioBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

CScenarioBlocks MakeBlocks()
{
    CScenarioBlocks blocks;
    blocks.Append("print", 1, "data", "Hello, world");
    blocks.Append("lyc", 2, CScriptBlock::AttributeMap{{"file", "bg.png"}, {"id", "10"}, {"left", ""}});
    blocks.Append("@", 2);
    // A jump index written in the scenario itself is replaced by the parser's, which sorts before the letters.
    blocks.Append("if", 3, CScriptBlock::AttributeMap{{CScenarioBlocks::JUMP_ATTRIBUTE, "99"}, {"estimate", "1"}});
    blocks.Append("loop", 4, CScriptBlock::AttributeMap{{"estimate", "$f.i<2"}});
    blocks.SetJump(3, 7);
    blocks.SetJump(4, 6);
    blocks.Append("lyc", 5, CScriptBlock::AttributeMap{{"file", "girl.png"}, {"id", "20"}, {"left", "100"}});
    return blocks;
}

TEST(CScenarioBlocksTest, BlocksComeBackAsAppendedWhateverTheyAreMadeInto)
{
    const CScenarioBlocks blocks = MakeBlocks();
    struct CCase
    {
        size_t index;
        CScriptBlock expected;
    };
    CScriptBlock ifBlock("if", 3);
    ifBlock.SetAttribute(CScenarioBlocks::JUMP_ATTRIBUTE, "7");
    ifBlock.SetAttribute("estimate", "1");
    CScriptBlock loop("loop", "estimate", "$f.i<2", 4);
    loop.SetAttribute(CScenarioBlocks::JUMP_ATTRIBUTE, "6");
    CScriptBlock lyc("lyc", "file", "bg.png", 2);
    lyc.SetAttribute("id", "10");
    lyc.SetAttribute("left", "");
    CScriptBlock lyc2("lyc", "file", "girl.png", 5);
    lyc2.SetAttribute("id", "20");
    lyc2.SetAttribute("left", "100");
    const std::vector<CCase> cases = {
        {0, CScriptBlock("print", "data", "Hello, world", 1)},
        {1, lyc},
        {2, CScriptBlock("@", 2)},
        {3, ifBlock},
        {4, loop},
        {5, lyc2},
    };
    ASSERT_EQ(blocks.size(), cases.size());
    // Each block made fresh, and made into a block that held every other block before it (the slot of a step
    // that keeps its storage): the same block either way.
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(blocks[c.index], c.expected);
        EXPECT_EQ(blocks.GetTagName(c.index), c.expected.GetTagName());
        EXPECT_EQ(blocks.GetLine(c.index), c.expected.GetLine());
        for (size_t before = 0; before < blocks.size(); ++before)
        {
            CScriptBlock slot = blocks[before];
            slot.GetAttributes()["stray"] = "x";
            blocks.CopyTo(before, slot);
            blocks.CopyTo(c.index, slot);
            EXPECT_EQ(slot, c.expected) << "after block " << before;
        }
        EXPECT_TRUE(blocks.Matches(c.index, c.expected, true));
    }
}

TEST(CScenarioBlocksTest, MatchesAgreesWithTheMadeBlock)
{
    const CScenarioBlocks blocks = MakeBlocks();
    struct CCase
    {
        const char *name;
        CScriptBlock block;
        bool withLine;
        bool withoutLine;
    };
    CScriptBlock moved("lyc", "file", "bg.png", 40);
    moved.SetAttribute("id", "10");
    moved.SetAttribute("left", "");
    CScriptBlock otherValue = moved;
    otherValue.SetAttribute("left", "1");
    CScriptBlock extra = moved;
    extra.SetAttribute("top", "0");
    CScriptBlock fewer("lyc", "file", "bg.png", 2);
    fewer.SetAttribute("id", "10");
    const std::vector<CCase> cases = {
        {"same step on another line", moved, false, true},
        {"another value", otherValue, false, false},
        {"a parameter more", extra, false, false},
        {"a parameter fewer", fewer, false, false},
        {"another tag", CScriptBlock("lyp", "file", "bg.png", 2), false, false},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocks.Matches(1, c.block, true), c.withLine);
        EXPECT_EQ(blocks.Matches(1, c.block, false), c.withoutLine);
        EXPECT_EQ(blocks[1] == c.block, c.withLine);
    }
}

TEST(CScenarioBlocksTest, AClearedValueIsEmptyAndAnAbsentOneIsNotAdded)
{
    CScenarioBlocks blocks;
    blocks.Append("lua", 4, "script", "x = 1\n");
    blocks.Append("lua", 9);
    EXPECT_TRUE(blocks.ClearValue(0, "script"));
    EXPECT_FALSE(blocks.ClearValue(1, "script"));
    EXPECT_EQ(blocks[0], CScriptBlock("lua", "script", "", 4));
    EXPECT_EQ(blocks[1], CScriptBlock("lua", 9));
}

// A block run again is copied from the block made at its last run: whatever the run did to its copy (values
// evaluated, parameters added or taken away, another tag, another block in between, one whose place it shares),
// the next copy is the block as appended, and a jump index or a cleared value set later is seen.
TEST(CScenarioBlocksTest, ABlockRunAgainComesBackAsStoredWhateverItsRunsDid)
{
    CScenarioBlocks blocks = MakeBlocks();
    // Blocks 6 and 70 share a place among the made blocks kept; 6 and 7 make a loop.
    for (int i = 6; i <= 70; ++i)
        blocks.Append("var", i, CScriptBlock::AttributeMap{{"data", "$t.i+" + std::to_string(i)}, {"name", "t.i"}});
    std::vector<CScriptBlock> expected;
    for (size_t i = 0; i < blocks.size(); ++i)
        expected.push_back(blocks[i]);
    struct CCase
    {
        const char *name;
        void (*run)(CScriptBlock &);
    };
    const std::vector<CCase> cases = {
        {"nothing", [](CScriptBlock &) {}},
        {"values evaluated",
         [](CScriptBlock &b) {
             for (auto &entry : b.GetAttributes())
                 entry.second = "12345678901234567890";
         }},
        {"a value emptied",
         [](CScriptBlock &b) {
             if (!b.GetAttributes().empty())
                 b.GetAttributes().begin()->second.clear();
         }},
        {"a parameter added", [](CScriptBlock &b) { b.SetAttribute("zz", "1"); }},
        {"a parameter taken away",
         [](CScriptBlock &b) {
             if (!b.GetAttributes().empty())
                 b.GetAttributes().erase(b.GetAttributes().begin());
         }},
        {"another tag and line",
         [](CScriptBlock &b) {
             b.SetTagName("other");
             b.SetLine(-1);
         }},
    };
    const std::vector<std::vector<size_t>> orders = {
        {6, 7, 6, 7, 6, 7}, {6, 70, 6, 70, 70, 6}, {4, 4, 3, 4, 3, 3}, {0, 1, 2, 1, 0, 1}};
    for (const CCase &c : cases)
    {
        for (const std::vector<size_t> &order : orders)
        {
            CScriptBlock slot;
            for (size_t index : order)
            {
                SCOPED_TRACE(std::string(c.name) + ", block " + std::to_string(index));
                blocks.CopyTo(index, slot);
                ASSERT_EQ(slot, expected[index]);
                EXPECT_EQ(blocks[index], expected[index]);
                c.run(slot);
            }
        }
    }

    // Changed after its runs: the block comes back changed.
    CScriptBlock slot;
    blocks.CopyTo(5, slot);
    blocks.CopyTo(5, slot);
    blocks.CopyTo(0, slot);
    blocks.CopyTo(0, slot);
    blocks.SetJump(5, 3);
    EXPECT_TRUE(blocks.ClearValue(0, "data"));
    blocks.CopyTo(5, slot);
    EXPECT_EQ(slot.GetAttribute(CScenarioBlocks::JUMP_ATTRIBUTE), "3");
    blocks.CopyTo(0, slot);
    EXPECT_EQ(slot, CScriptBlock("print", "data", "", 1));

    // A copy of the store, and the store cleared and filled again, answer with their own blocks.
    CScenarioBlocks copy = blocks;
    blocks.Clear();
    blocks.Append("wait", 1, "time", "10");
    blocks.CopyTo(0, slot);
    blocks.CopyTo(0, slot);
    EXPECT_EQ(slot, CScriptBlock("wait", "time", "10", 1));
    copy.CopyTo(6, slot);
    EXPECT_EQ(slot, expected[6]);
}

// A mark set at a block run lately stays through its runs, and goes when another block takes its place, when the
// block changes (a jump index, a cleared value) or when the store is filled again; a block that never ran takes none.
TEST(CScenarioBlocksTest, AMarkStaysWithABlockRunAgainUntilItsPlaceOrItsBlockChanges)
{
    CScenarioBlocks blocks = MakeBlocks();
    // Block 70 shares block 6's place among the blocks run lately.
    for (int i = 6; i <= 70; ++i)
        blocks.Append("var", i, "name", "t.i");
    CScriptBlock slot;
    blocks.Mark(6);
    EXPECT_FALSE(blocks.IsMarked(6)) << "never ran";
    struct CCase
    {
        const char *name;
        void (*change)(CScenarioBlocks &, CScriptBlock &);
        bool kept;
    };
    const CCase cases[] = {
        {"runs again", [](CScenarioBlocks &b, CScriptBlock &s) { b.CopyTo(6, s), b.CopyTo(6, s); }, true},
        {"another block run", [](CScenarioBlocks &b, CScriptBlock &s) { b.CopyTo(7, s); }, true},
        {"its place taken", [](CScenarioBlocks &b, CScriptBlock &s) { b.CopyTo(70, s); }, false},
        {"a jump index set", [](CScenarioBlocks &b, CScriptBlock &) { b.SetJump(6, 2); }, false},
        {"a value cleared", [](CScenarioBlocks &b, CScriptBlock &) { b.ClearValue(6, "name"); }, false},
        {"another block's value cleared", [](CScenarioBlocks &b, CScriptBlock &) { b.ClearValue(7, "name"); }, true},
        {"filled again",
         [](CScenarioBlocks &b, CScriptBlock &) {
             b = MakeBlocks();
             for (int i = 6; i <= 70; ++i)
                 b.Append("var", i, "name", "t.i");
         },
         false},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        blocks.CopyTo(6, slot);
        blocks.Mark(6);
        ASSERT_TRUE(blocks.IsMarked(6));
        EXPECT_FALSE(blocks.IsMarked(7));
        c.change(blocks, slot);
        EXPECT_EQ(blocks.IsMarked(6), c.kept);
    }
}

// Names that share their length and their first and last bytes, met in turns and again after hundreds of others:
// each keeps its own number, and a copy of the store answers as the store does.
TEST(CScenarioBlocksTest, EveryNameKeepsItsNumberWhateverNamesComeBetween)
{
    CScenarioBlocks blocks;
    std::vector<std::string> names = {"axb", "ayb", "azb", "a", "", "\x0bgoto", "a name longer than eight bytes"};
    for (int i = 0; i < 500; ++i)
        names.push_back("k" + std::to_string(i) + "k");
    std::vector<uint32_t> ids;
    for (const std::string &name : names)
        ids.push_back(blocks.NameId(name));
    const CScenarioBlocks copy = blocks;
    CScenarioBlocks other = copy;
    for (int round = 0; round < 3; ++round)
    {
        for (size_t i = names.size(); i-- > 0;)
        {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(blocks.NameId(names[i]), ids[i]);
            EXPECT_EQ(other.NameId(names[i]), ids[i]);
            for (size_t j = 0; j < i; ++j)
                ASSERT_NE(ids[j], ids[i]);
        }
    }
}

// Tables of a long file grow past many large pages while blocks are appended: every block and value comes back.
TEST(CScenarioBlocksTest, LargeTablesKeepEveryBlockAsTheyGrow)
{
    CScenarioBlocks blocks;
    const uint32_t tag = blocks.NameId("print");
    const uint32_t key = blocks.NameId("data");
    const size_t count = 400000;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string value = "line " + std::to_string(i) + " of a long scenario";
        blocks.Append(tag, static_cast<int32_t>(i + 1));
        blocks.AddValue(key, value.data(), value.size());
    }
    blocks.ShrinkToFit();
    ASSERT_EQ(blocks.size(), count);
    for (size_t i = 0; i < count; i += 9973)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i], CScriptBlock("print", "data", "line " + std::to_string(i) + " of a long scenario",
                                          static_cast<int32_t>(i + 1)));
    }
    EXPECT_EQ(blocks.back().GetAttribute("data"), "line " + std::to_string(count - 1) + " of a long scenario");
}

} // namespace
} // namespace tavmere
