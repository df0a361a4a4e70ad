// The block-structure tags on a small context of their own: where "if", "elseif", "loop" and the parser's goto leave
// the caret, a block without the parser's index going on at the end of its file, and the list of macro files that
// "macroadd" and "macrodel" edit, with the mistakes they tell.
#include "tags/CBlockTags.h"

#include "FakeTagMistakes.h"

#include "engine/TagFamily.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TempDirectory.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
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

const std::string NOT_CLOSED = "対応する /if または /loop が見つかりません。";
const std::string FILE_NOT_FOUND = "指定されたファイルは見つかりません。";

// The engine's caret, scenario store and macro list, kept here; the list holds at most three files.
struct CFakeBlockParts
{
    CFakeTagMistakes mistakes;
    CCaret caret;
    IBlockTagContext::ScenarioStore scenarios;
    std::vector<std::string> macroFiles;
};

class CFakeBlockContext : private CFakeBlockParts, public IBlockTagContext
{
public:
    CFakeBlockContext()
        : IBlockTagContext(CFakeBlockParts::mistakes, CFakeBlockParts::caret, CFakeBlockParts::scenarios,
                           CFakeBlockParts::macroFiles, 3),
          store(CFakeBlockParts::scenarios), errors(CFakeBlockParts::mistakes.errors),
          warnings(CFakeBlockParts::mistakes.warnings)
    {}

    IBlockTagContext::ScenarioStore &store;
    std::vector<std::string> &errors;
    std::vector<std::string> &warnings;
};

class BlockTagsTest : public ::testing::Test
{
protected:
    void SetUp() override { CDynamicVariables::GetInstance()->SetString("GameDataPath", m_directory.Path()); }
    void TearDown() override { CDynamicVariables::ReleaseInstance(); }

    // The blocks of main.iet as the parser leaves them (the gotos and indices it writes), stored as the caret's
    // file, the caret at its start.
    std::vector<CScriptBlock> Read(const std::string &text)
    {
        CTavmereParser parser;
        parser.SetText(text.c_str(), CHARSET::UTF8);
        parser.Parse();
        CTavmereParser::BlockList blocks;
        parser.TakeBlocks(blocks);
        m_context->GetCaret().m_fileName = "main.iet";
        m_context->GetCaret().m_index = 0;
        std::vector<CScriptBlock> read;
        for (size_t i = 0; i < blocks.size(); ++i)
            read.push_back(blocks.Get(i));
        m_context->store["main.iet"] = std::move(blocks);
        return read;
    }
    // Runs the block as the vocabulary runs it, the caret past it as the run step leaves it.
    void Run(CScriptBlock block, int indexAfter = 0)
    {
        m_context->GetCaret().m_index = indexAfter;
        for (const CTagFamilyRow &row : CBlockTags::GetRows())
            for (const char *each : row.names)
                if (block.GetTagName() == each)
                    return row.handler(*m_context, block, false);
        FAIL() << block.GetTagName();
    }
    // Runs the lines, each a block of its own.
    void RunLines(const std::string &lines)
    {
        for (const CScriptBlock &block : Read(lines))
            Run(block);
    }
    int Index() const { return m_context->GetCaret().m_index; }
    const std::vector<std::string> &MacroFiles() const { return m_context->GetMacroFiles(); }

    testing::TempDirectory m_directory;
    std::unique_ptr<CFakeBlockContext> m_context = std::make_unique<CFakeBlockContext>();
};

TEST_F(BlockTagsTest, AnIfLeavesTheCaretInItsBranchExactlyWhenTheEstimateReadsAsANonZeroNumber)
{
    struct Case
    {
        const char *estimate;
        bool runs;
    };
    const Case cases[] = {
        {"estimate=0", false}, {"estimate=2", true},   {"estimate=-1", true},    {"estimate=abc", false},
        {"", false},           {"estimate=3px", true}, {"estimate=0x10", false},
    };
    for (const Case &c : cases)
    {
        // if, branch, after.
        const std::vector<CScriptBlock> blocks = Read(std::string("[if ") + c.estimate + "]\n[a]\n[/if]\n[after]\n");
        ASSERT_EQ(blocks[0].GetTagName(), "if");
        Run(blocks[0], 1);
        EXPECT_EQ(blocks[Index()].GetTagName(), c.runs ? "a" : "after") << c.estimate;
        EXPECT_THAT(m_context->errors, IsEmpty());
    }
}

TEST_F(BlockTagsTest, ElseifLoopAndTheParsersGotoGoWhereTheParserPointed)
{
    // [if][a][elseif][b][else][c][/if][after]: the parser puts a goto at the end of each branch.
    const std::vector<CScriptBlock> chain = Read("[if estimate=0]\n[a]\n[elseif estimate=0]\n[b]\n[else]\n[c]\n[/if]\n"
                                                 "[after]\n");
    std::vector<std::string> names;
    for (const CScriptBlock &block : chain)
        names.push_back(block.GetTagName());
    const auto at = [&](const std::string &name) {
        return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    Run(chain[0], 1);
    EXPECT_EQ(names[Index()], "elseif");
    const int elseif = Index();
    Run(chain[elseif], elseif + 1);
    EXPECT_EQ(names[Index()], "c") << "past the else's goto";
    // The goto after a branch leads past the chain.
    const int gotoAfterA = at("a") + 1;
    ASSERT_EQ(names[gotoAfterA], "\x0bgoto");
    Run(chain[gotoAfterA], gotoAfterA + 1);
    EXPECT_EQ(names[Index()], "after");

    // [loop][body][/loop][after]: the loop's end goes back to the loop, which leaves when its estimate is 0.
    const std::vector<CScriptBlock> loop = Read("[loop estimate=0]\n[body]\n[/loop]\n[after]\n");
    ASSERT_EQ(loop[2].GetTagName(), "\x0bgoto");
    Run(loop[2], 3);
    EXPECT_EQ(Index(), 0);
    Run(loop[0], 1);
    EXPECT_EQ(loop[Index()].GetTagName(), "after");
    EXPECT_THAT(m_context->errors, IsEmpty());
}

// A block without the parser's index (built by Lua or by "tag") would read as index 0 and restart its file forever.
TEST_F(BlockTagsTest, ABlockWithoutAnIndexGoesOnAtTheEndOfTheCaretsFileAndIsTold)
{
    Read("[a]\n[b]\n[c]\n");
    CScriptBlock loop("loop", "estimate", "0", 4);
    Run(loop, 1);
    EXPECT_EQ(Index(), 3);
    Run(CScriptBlock("\x0bgoto", 5), 1);
    EXPECT_EQ(Index(), 3);
    EXPECT_THAT(m_context->errors, ElementsAre("main.iet(4): [loop] " + NOT_CLOSED, "main.iet:  " + NOT_CLOSED));

    // A file the store does not hold ends at once.
    m_context->GetCaret().m_fileName = "gone.iet";
    Run(CScriptBlock("if", 2), 1);
    EXPECT_EQ(Index(), 0);
}

TEST_F(BlockTagsTest, MacroaddAppendsNewNamesExactlyAndMacrodelRemovesThem)
{
    m_directory.Write("a.iet", "*m\n[return]\n");
    m_directory.Write("A.iet", "*m\n[return]\n");
    m_directory.Write("b.iet", "*m\n[return]\n");
    RunLines("[macroadd file=a.iet]\n[macroadd file=A.iet]\n[macroadd file=a.iet]\n[macrodel file=A.iet]\n"
             "[macrodel file=none.iet]\n[macroadd file=b]\n");
    EXPECT_THAT(MacroFiles(), ElementsAre("a.iet", "b"));
    EXPECT_THAT(m_context->errors, IsEmpty()) << "b is found as b.iet";
    EXPECT_THAT(m_context->warnings, IsEmpty());
}

TEST_F(BlockTagsTest, AMacroFileThatIsNotThereIsListedAndToldUnlessItIsStored)
{
    m_context->store["stored.iet"];
    RunLines("[macroadd file=missing.iet]\n[macroadd file=stored.iet]\n[macroadd file=stored]\n");
    EXPECT_THAT(MacroFiles(), ElementsAre("missing.iet", "stored.iet", "stored"));
    EXPECT_THAT(m_context->errors, ElementsAre("main.iet(1): [macroadd file=\"missing.iet\"] " + FILE_NOT_FOUND +
                                               MissingFileNote(0, "missing.iet", {"iet"})));
}

TEST_F(BlockTagsTest, AFullMacroListRefusesNewNamesWithOneWarningAtThePlace)
{
    for (const char *name : {"a.iet", "b.iet", "c.iet", "d.iet", "e.iet"})
        m_directory.Write(name, "*m\n[return]\n");
    const std::vector<CScriptBlock> blocks =
        Read("[macroadd file=a.iet]\n[macroadd file=b.iet]\n[macroadd file=c.iet]\n[macroadd file=d.iet]\n"
             "[macroadd file=e.iet]\n[macroadd file=a.iet]\n");
    for (const CScriptBlock &block : blocks)
        Run(block);
    Run(blocks[3]);
    EXPECT_THAT(MacroFiles(), ElementsAre("a.iet", "b.iet", "c.iet"));
    EXPECT_THAT(
        m_context->warnings,
        ElementsAre("main.iet(4): [macroadd file=\"d.iet\"] refused: the macro file list holds 3 files already",
                    "main.iet(5): [macroadd file=\"e.iet\"] refused: the macro file list holds 3 files already"));
    // Room made again takes the next name.
    Run(CScriptBlock("macrodel", "file", "b.iet", 7));
    Run(blocks[3]);
    EXPECT_THAT(MacroFiles(), ElementsAre("a.iet", "c.iet", "d.iet"));
}

} // namespace
} // namespace test
} // namespace tavmere
