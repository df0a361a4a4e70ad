// Line layout of the text layer with a font of fixed metrics (full-width 24 px, ASCII 12 px): wrapping, kinsoku at
// line ends and starts, glued openers, hanging indents, pages that fill up, alignment, ruby placement and vertical
// lines.
#include "text/TextLayerTestSupport.h"

#include "graphics/BoundsPolygon.h"
#include "graphics/CLayer.h"
#include "graphics/ILayer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

class CTextLayerLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFontRenderer::ResetGlyphCache();
        layer = MakeFixedBoxLayer(5, 10);
    }
    void TearDown() override
    {
        layer.reset();
        CFontRenderer::ResetGlyphCache();
    }

    // Prints UTF-8 source text as Shift_JIS game text and keeps its characters for PageText.
    int Print(const std::string &utf8)
    {
        for (const std::string &c : SplitUtf8(utf8))
            if (c != "\n")
                chars.push_back(c);
        game = Sjis(utf8);
        return layer->PrintText(game.c_str(), &rest);
    }
    std::vector<std::string> Page() const { return PageText(*layer, chars); }
    // Left edges of the blocks of a line after layout.
    std::vector<int> BlockXs(size_t line)
    {
        layer->Layout();
        std::vector<int> xs;
        for (const auto &block : layer->GetLines()[line]->GetBlocks())
            xs.push_back(block->GetOffsetX());
        return xs;
    }

    CTweenRegistryGuard tweens;
    std::shared_ptr<CLinkableTextLayer> layer;
    std::vector<std::string> chars;
    std::string game;
    const char *rest = nullptr;
};

using Lines = std::vector<std::string>;

} // namespace

TEST_F(CTextLayerLayout, KinsokuAtLineEndsAndStarts)
{
    struct Case
    {
        const char *name;
        bool hung;
        const char *text;
        Lines lines;
    };
    const Case cases[] = {
        {"a line filled exactly does not wrap", true, "あいうえお", {"あいうえお"}},
        {"one more character wraps", true, "あいうえおか", {"あいうえお", "か"}},
        {"a full stop hangs off a full line", true, "あいうえお。か", {"あいうえお。", "か"}},
        {"without hanging the last character comes down with it", false, "あいうえお。か", {"あいうえ", "お。か"}},
        {"a comma after the hung stop pulls two characters down", true, "あいうえお、。", {"あいうえ", "お、。"}},
        {"closing brackets may not begin a line either", false, "あいうえお」", {"あいうえ", "お」"}},
        {"an opener at the line end goes down with what follows", true, "あいうえ「か", {"あいうえ", "「か"}},
        {"two openers go down together", true, "あいう「『か", {"あいう", "「『か"}},
        {"an ASCII opener is glued like a full-width one", true, "あいうえa(b", {"あいうえa", "(b"}},
        {"an ASCII closer pulls a word down", false, "あいうえab)", {"あいうえ", "ab)"}},
        {"the first line never pulls or hangs", false, "。あいうえお", {"。あいうえ", "お"}},
        {"a full stop after a new line starts that line", true, "あ\n。い", {"あ", "。い"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        chars.clear();
        layer->GetProperty().m_hung = c.hung;
        EXPECT_GE(Print(c.text), 0);
        EXPECT_EQ(Page(), c.lines);
    }
}

TEST_F(CTextLayerLayout, FlagsOfOneCharacterBlocks)
{
    layer->GetProperty().m_width = 1000;
    layer->SetIndent({{Sjis("「"), Sjis("」")}}, false);
    struct Case
    {
        const char *text;
        int flags;
    };
    const Case cases[] = {
        {"。", CTextLayer::COneBlock::NOT_AT_LINE_START},
        {"『", CTextLayer::COneBlock::NOT_AT_LINE_END},
        {"「", CTextLayer::COneBlock::NOT_AT_LINE_END | CTextLayer::COneBlock::OPENS_INDENT},
        {"」", CTextLayer::COneBlock::NOT_AT_LINE_START | CTextLayer::COneBlock::CLOSES_INDENT},
        {"あ", 0},
        {"ab", 0},
        // Right after a new line the kinsoku flags are left off, the indent flags are not.
        {"\n「", CTextLayer::COneBlock::OPENS_INDENT},
        {"\n。", 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        Print(c.text);
        const auto &blocks = layer->GetLines()[size_t(layer->GetCurrentLine())]->GetBlocks();
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.back()->GetFlags(), c.flags);
    }
}

TEST_F(CTextLayerLayout, LoneOpenerKeepsItsLine)
{
    layer->GetProperty().m_width = 24;
    Print("「か");
    EXPECT_EQ(Page(), (Lines{"「", "か"}));
}

TEST_F(CTextLayerLayout, CustomKinsokuListsAndTheirReset)
{
    // Only "x" may not begin a line; the foot list stays built-in.
    layer->SetKinsoku({"x"}, {});
    layer->GetProperty().m_hung = false;
    Print("あいうえおx。");
    EXPECT_EQ(Page(), (Lines{"あいうえ", "おx。"}));
    EXPECT_TRUE(layer->GetNotAtLineEnd().count(Sjis("「")));
    EXPECT_FALSE(layer->GetNotAtLineStart().count(Sjis("。")));

    layer->SetCharset(CHARSET::UTF8);
    EXPECT_TRUE(layer->GetNotAtLineStart().count("。"));
    EXPECT_FALSE(layer->GetNotAtLineStart().count("x"));
    layer->SetCharset(CHARSET::EUC);
    EXPECT_TRUE(layer->GetNotAtLineStart().count("."));
    EXPECT_EQ(layer->GetNotAtLineStart().size(), 10u);
    EXPECT_EQ(layer->GetNotAtLineEnd().size(), 3u);
}

TEST_F(CTextLayerLayout, Utf8TextWrapsByTheUtf8Lists)
{
    layer->SetCharset(CHARSET::UTF8);
    layer->GetProperty().m_hung = false;
    const std::string text = "あいうえお。か";
    chars = SplitUtf8(text);
    EXPECT_GE(layer->Print(text.c_str()), 0);
    EXPECT_EQ(Page(), (Lines{"あいうえ", "お。か"}));
}

TEST_F(CTextLayerLayout, HangingIndentsFollowTheOpenerUntilItCloses)
{
    layer->SetIndent({{Sjis("「"), Sjis("」")}}, false);
    Print("「あいうえおかき」くけこさしす");
    EXPECT_EQ(Page(), (Lines{"「あいうえ", ">おかき」", "くけこさし", "す"}));
    EXPECT_EQ(BlockXs(1).front(), 0);
    EXPECT_EQ(layer->GetLines()[1]->GetBlocks().front()->GetWidth(), 24);
    EXPECT_TRUE(layer->GetIndentStack().empty());
}

TEST_F(CTextLayerLayout, IndentsNestOnlyWhenAllowed)
{
    struct Case
    {
        bool nest;
        Lines lines;
    };
    // With nesting the inner opener indents further; without it the first closer ends the only indent.
    const Case cases[] = {
        {true, {"「あ『いうえ", ">お』か", ">き」くけこ"}},
        {false, {"「あ『いうえ", ">お』かき」", "くけこ"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.nest ? "nest" : "no nest");
        SetUp();
        chars.clear();
        layer->GetProperty().m_width = 6 * 24;
        layer->SetIndent({{Sjis("「"), Sjis("」")}, {Sjis("『"), Sjis("』")}}, c.nest);
        Print("「あ『いうえお』かき」くけこ");
        EXPECT_EQ(Page(), c.lines);
    }
}

TEST_F(CTextLayerLayout, IndentsSurviveNewLinesAndClears)
{
    layer->SetIndent({{Sjis("「"), Sjis("」")}}, false);
    Print("あ「い\nう");
    EXPECT_EQ(Page(), (Lines{"あ「い", ">う"}));
    EXPECT_EQ(layer->GetLines()[1]->GetBlocks().front()->GetWidth(), 48);
    layer->Clear();
    chars.clear();
    Print("え");
    EXPECT_EQ(Page(), (Lines{">え"}));
}

TEST_F(CTextLayerLayout, AnIndentWithoutRoomForTheNextBlockIsGivenUp)
{
    layer->SetIndent({{Sjis("「"), Sjis("」")}}, false);
    Print("あいう「abcdefgh");
    // The word is 96 px: under the indent at 96 it cannot fit, so the new line starts at 0 (with the opener,
    // which may not end a line).
    EXPECT_EQ(Page(), (Lines{"あいう", "「abcdefgh"}));
    EXPECT_TRUE(layer->GetIndentStack().empty());
}

TEST_F(CTextLayerLayout, UnitsAreCharactersWordsAndSingleBytes)
{
    layer->GetProperty().m_width = 2000;
    Print("abc def12 !");
    const auto &blocks = layer->GetLines()[0]->GetBlocks();
    std::vector<size_t> sizes;
    for (const auto &block : blocks)
        sizes.push_back(block->GetBaseChars().size());
    // A word takes the digits that follow its letters.
    EXPECT_EQ(sizes, (std::vector<size_t>{3, 1, 5, 1, 1}));
    EXPECT_EQ(blocks[0]->GetWidth(), 36);
    EXPECT_EQ(layer->GetCharCount(), 11);
    // A blank has no image but keeps its advance.
    EXPECT_EQ(blocks[1]->GetWidth(), 12);
}

TEST_F(CTextLayerLayout, LongWordsAreCutIntoUnitsOf1023Letters)
{
    const std::string word(2000, 'w');
    layer->GetProperty().m_width = 1023 * 12;
    EXPECT_EQ(layer->Print(word.c_str()), 2000);
    ASSERT_EQ(layer->GetLines().size(), 2u);
    EXPECT_EQ(layer->GetLines()[0]->GetBlocks()[0]->GetBaseChars().size(), 1023u);
    EXPECT_EQ(layer->GetLines()[1]->GetBlocks()[0]->GetBaseChars().size(), 977u);

    // Units wider than the line are broken between their letters, none lost.
    layer->Clear();
    layer->GetProperty().m_width = 1000;
    layer->GetProperty().m_height = 100000;
    EXPECT_EQ(layer->Print(word.c_str()), 2000);
    size_t letters = 0;
    for (const auto &line : layer->GetLines())
    {
        EXPECT_LE(line->GetWidth(), 1000);
        for (const auto &block : line->GetBlocks())
            letters += block->GetBaseChars().size();
    }
    EXPECT_EQ(letters, 2000u);
}

TEST_F(CTextLayerLayout, ATextEndingInsideACharacterEndsThere)
{
    struct Case
    {
        int charset;
        std::vector<char> bytes; // exactly the text and its terminator, so reading past it shows under ASan
        int units;
    };
    const Case cases[] = {
        {CHARSET::SJIS, {'\x82', '\xa0', '\x82', '\0'}, 2},
        {CHARSET::UTF8, {'a', '\xe3', '\x81', '\0'}, 2},
        {CHARSET::UTF8, {'\xf0', '\0'}, 1},
        {CHARSET::EUC, {'\xa4', '\0'}, 1},
    };
    for (const Case &c : cases)
    {
        SetUp();
        layer->SetCharset(c.charset);
        auto heap = std::make_unique<char[]>(c.bytes.size());
        std::memcpy(heap.get(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(layer->Print(heap.get()), c.units);
        EXPECT_EQ(layer->GetLines()[0]->GetBlocks().size(), size_t(c.units));
    }
}

TEST_F(CTextLayerLayout, EmptyTextChangesNothing)
{
    EXPECT_EQ(layer->Print(""), 0);
    EXPECT_EQ(layer->GetLines().size(), 1u);
    EXPECT_TRUE(layer->GetLines()[0]->GetBlocks().empty());
}

TEST_F(CTextLayerLayout, AFullPageRefusesTheUnitAndKeepsWhatWasPrinted)
{
    layer->GetProperty().m_height = 2 * 24;
    EXPECT_EQ(Print("あいうえおかきくけこさし"), CTextLayer::PRINT_PAGE_FULL);
    EXPECT_EQ(rest, game.c_str() + 20) << "the unit that did not fit, the eleventh character";
    // The page is as it was before the refused unit: no empty line is left below the box.
    EXPECT_EQ(Page(), (Lines{"あいうえお", "かきくけこ"}));
    EXPECT_EQ(layer->GetTextHeight(), 48);
    EXPECT_EQ(layer->GetCharCount(), 10);
    // The refused unit left no trace: the next page prints it from the start.
    layer->Clear();
    chars.assign(chars.begin() + 10, chars.end());
    EXPECT_EQ(layer->PrintText(rest, nullptr), 2);
    EXPECT_EQ(Page(), (Lines{"さし"}));
}

TEST_F(CTextLayerLayout, CharactersMovedByAWrapStayWhenThePageIsFull)
{
    struct Case
    {
        const char *name;
        const char *text;
        bool indent;
        Lines lines;
        int count;
    };
    const Case cases[] = {
        // The opener was glued to the refused character and moved to a line the page has no room for.
        {"glued opener", "あいうえ「か", false, {"あいうえ「"}, 5},
        {"two glued openers", "あいう「『か", false, {"あいう「『"}, 5},
        // A wrap that gives up the open indent for a word too wide under it restores the indent as well.
        {"indent kept", "「あいうえabcdefghi", true, {"「あいうえ"}, 5},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        chars.clear();
        layer->GetProperty().m_height = 24;
        if (c.indent)
            layer->SetIndent({{Sjis("「"), Sjis("」")}}, false);
        EXPECT_EQ(Print(c.text), CTextLayer::PRINT_PAGE_FULL);
        EXPECT_EQ(Page(), c.lines);
        EXPECT_EQ(layer->GetCharCount(), c.count);
        EXPECT_EQ(layer->GetCurrentLine(), 0);
        EXPECT_EQ(layer->GetLines()[0]->GetWidth(), 120);
        EXPECT_EQ(layer->GetIndentStack().size(), c.indent ? 1u : 0u);
    }
}

TEST_F(CTextLayerLayout, ABoxLowerThanALineRefusesEveryUnitAsTooWide)
{
    layer->GetProperty().m_height = 20;
    EXPECT_EQ(Print("あい"), CTextLayer::PRINT_TOO_WIDE);
    EXPECT_EQ(rest, game.c_str());
    EXPECT_EQ(layer->GetCharCount(), 0);
    // The same page after a new line: the unit is refused as one that never fits, not as a full page.
    layer->NewLine();
    EXPECT_EQ(layer->PrintUnit(Sjis("あ").c_str(), ""), CTextLayer::PRINT_TOO_WIDE);
}

TEST_F(CTextLayerLayout, RubyBasesLongerThanAUnitAreRefused)
{
    layer->GetProperty().m_width = 100000;
    layer->GetProperty().m_rubySize = 8;
    const std::string base(2000, 'a');
    EXPECT_EQ(layer->PrintUnit(base.c_str(), "x"), CTextLayer::PRINT_TOO_WIDE);
    EXPECT_EQ(layer->GetCharCount(), 0);
    const std::string fits(1023, 'a');
    EXPECT_EQ(layer->PrintUnit(fits.c_str(), "x"), 1024);
}

TEST_F(CTextLayerLayout, NewLinesAndEmptyLines)
{
    Print("あ\n\nい");
    ASSERT_EQ(layer->GetLines().size(), 3u);
    layer->Layout();
    EXPECT_EQ(layer->GetLines()[1]->GetHeight(), 24) << "an empty line is as high as a block would be";
    EXPECT_EQ(layer->GetLines()[2]->GetY(), 48);
    EXPECT_EQ(layer->GetTextHeight(), 72);
    EXPECT_EQ(layer->GetTextWidth(), 24);
}

TEST_F(CTextLayerLayout, EveryAlignment)
{
    struct Case
    {
        int align;
        const char *text;
        std::vector<int> xs;
    };
    const Case cases[] = {
        {CTextLayer::CProperty::ALIGN_LEFT, "あいう", {0, 24, 48}},
        {CTextLayer::CProperty::ALIGN_CENTER, "あいう", {24, 48, 72}},
        {CTextLayer::CProperty::ALIGN_CENTER, "あ", {48}}, // (120 - 24) / 2
        {CTextLayer::CProperty::ALIGN_RIGHT, "あいう", {48, 72, 96}},
        {CTextLayer::CProperty::ALIGN_EQUALIZE, "あいう", {0, 48, 96}},
        {CTextLayer::CProperty::ALIGN_EQUALIZE, "あい", {0, 96}},
        {CTextLayer::CProperty::ALIGN_EQUALIZE, "あ", {0}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.align);
        SetUp();
        layer->GetProperty().m_align = c.align;
        Print(c.text);
        EXPECT_EQ(BlockXs(0), c.xs);
    }
}

TEST_F(CTextLayerLayout, EqualizeSpreadsWithFloatGaps)
{
    // Four blocks of 24 in 157 px: gap 61 / 3 = 20.333..; positions 0, 44.33, 88.67, 133.
    layer->GetProperty().m_width = 157;
    layer->GetProperty().m_align = CTextLayer::CProperty::ALIGN_EQUALIZE;
    Print("あいうえ");
    EXPECT_EQ(BlockXs(0), (std::vector<int>{0, 44, 88, 133}));
}

TEST_F(CTextLayerLayout, BlocksStandOnTheLineBottom)
{
    Print("あ");
    layer->GetProperty().m_size = 12;
    Print("い");
    layer->Layout();
    const auto &blocks = layer->GetLines()[0]->GetBlocks();
    EXPECT_EQ(layer->GetLines()[0]->GetHeight(), 24);
    EXPECT_EQ(blocks[0]->GetOffsetY(), 0);
    EXPECT_EQ(blocks[1]->GetOffsetY(), 12);
    EXPECT_EQ(blocks[1]->GetWidth(), 12);
}

TEST_F(CTextLayerLayout, RubyWiderAndNarrowerThanItsBase)
{
    struct Case
    {
        const char *name;
        const char *ruby;
        int width;
        std::vector<int> baseXs;
        std::vector<int> rubyXs;
    };
    const Case cases[] = {
        {"narrower ruby is spread", "かなもじを", 48, {0, 24}, {1, 10, 20, 29, 38}},
        {"wider ruby spreads the base", "かなもじをよむと", 64, {5, 34}, {0, 8, 16, 24, 32, 40, 48, 56}},
        {"equal rows stand side by side", "かなもじをよ", 48, {0, 24}, {0, 8, 16, 24, 32, 40}},
        {"no ruby", "", 48, {0, 24}, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        CTextLayer::CProperty &p = layer->GetProperty();
        p.m_rubySize = 8;
        p.m_spaceTop = 2;
        p.m_spaceMiddle = 3;
        p.m_spaceBottom = 4;
        EXPECT_EQ(layer->PrintUnit(Sjis("漢字").c_str(), Sjis(c.ruby).c_str()), 2 + int(SplitUtf8(c.ruby).size()));
        const auto &block = layer->GetLines()[0]->GetBlocks()[0];
        EXPECT_EQ(block->GetWidth(), c.width);
        EXPECT_EQ(block->GetHeight(), 8 + 2 + 3 + 24 + 4);
        std::vector<int> baseXs, rubyXs;
        for (const auto &ch : block->GetBaseChars())
        {
            baseXs.push_back(ch->GetOffsetX());
            EXPECT_EQ(ch->GetOffsetY(), 8 + 2 + 3);
        }
        for (const auto &ch : block->GetRubyChars())
        {
            rubyXs.push_back(ch->GetOffsetX());
            EXPECT_EQ(ch->GetOffsetY(), 2);
        }
        EXPECT_EQ(baseXs, c.baseXs);
        EXPECT_EQ(rubyXs, c.rubyXs);
        EXPECT_EQ(block->GetFlags(), 0) << "a ruby base never gets a line-break flag";
    }
}

TEST_F(CTextLayerLayout, KerningWidensCharactersButNotTheComparedRows)
{
    CTextLayer::CProperty &p = layer->GetProperty();
    p.m_rubySize = 8;
    p.m_kerning = 2;
    p.m_rubyKerning = 1;
    p.m_width = 1000;
    // base 26 + 26 (compared as 50), ruby 6 x 9 (compared as 53): the ruby is wider.
    layer->PrintUnit(Sjis("漢字").c_str(), Sjis("かなもじをよ").c_str());
    const auto &block = layer->GetLines()[0]->GetBlocks()[0];
    EXPECT_EQ(block->GetWidth(), 54);
    EXPECT_EQ(block->GetBaseChars()[0]->GetAdvance(), 26);
    EXPECT_EQ(block->GetRubyChars()[0]->GetAdvance(), 9);
    // gap 3 / 3 = 1: the base characters stand at 1 and 28.
    EXPECT_EQ(block->GetBaseChars()[0]->GetOffsetX(), 1);
    EXPECT_EQ(block->GetBaseChars()[1]->GetOffsetX(), 28);
}

TEST_F(CTextLayerLayout, ShadowAndOutlineWidenTheCell)
{
    CTextLayer::CProperty &p = layer->GetProperty();
    p.m_rubySize = 8;
    p.m_style = CTextLayer::CProperty::STYLE::SHADOW | CTextLayer::CProperty::STYLE::OUTLINE;
    Print("あ");
    const auto &block = layer->GetLines()[0]->GetBlocks()[0];
    EXPECT_EQ(block->GetHeight(), 8 + 24 + 2 + 4);
    EXPECT_EQ(block->GetBaseChars()[0]->GetOffsetY(), 8 + 1 + 2);
    EXPECT_EQ(block->GetBaseChars()[0]->GetAdvance(), 24 + 3) << "the cell is one plus two pixels wider";
}

TEST_F(CTextLayerLayout, SizeZeroMakesNoCharactersButKeepsTheHeight)
{
    CTextLayer::CProperty &p = layer->GetProperty();
    p.m_size = 0;
    p.m_rubySize = 8;
    EXPECT_EQ(layer->PrintUnit(Sjis("あ").c_str(), Sjis("か").c_str()), 1);
    const auto &block = layer->GetLines()[0]->GetBlocks()[0];
    EXPECT_TRUE(block->GetBaseChars().empty());
    EXPECT_EQ(block->GetRubyChars().size(), 1u);
    EXPECT_EQ(block->GetHeight(), 8);
    EXPECT_EQ(block->GetLastIndex(), 0) << "no base character: no last index, even with ruby";
}

TEST_F(CTextLayerLayout, VerticalLinesTurnAboutTheTextBoxOrigin)
{
    CTextLayer::CProperty &p = layer->GetProperty();
    p.m_vertical = true;
    p.m_left = 300;
    p.m_top = 50;
    p.m_anchorCenter = false;
    Print("あいうえおかき");
    layer->Update(CMatrix2D(), 255.0f);
    struct Case
    {
        size_t line, block;
        float x, y; // the character's top-left corner on screen
    };
    // Along a line the text runs down from the box top; each further line stands one line height to the left.
    const Case cases[] = {
        {0, 0, 300, 50},
        {0, 4, 300, 50 + 96},
        {1, 0, 300 - 24, 50},
        {1, 1, 300 - 24, 50 + 24},
    };
    for (const Case &c : cases)
    {
        const auto &ch = layer->GetLines()[c.line]->GetBlocks()[c.block]->GetBaseChars()[0];
        float x = 0, y = 0;
        ch->GetWorldMatrix().TransformPoint(0, 0, x, y);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_EQ(layer->GetLines()[c.line]->GetRotate(), 90);
    }
}

TEST_F(CTextLayerLayout, LayoutPlacesLinesAndTheWholeTextAnchor)
{
    struct Case
    {
        int align;
        int anchorX;
    };
    // Two lines, the widest 96 px, in a 120 px box: the anchor is the text's centre for left and right.
    const Case cases[] = {
        {CTextLayer::CProperty::ALIGN_LEFT, 48},
        {CTextLayer::CProperty::ALIGN_CENTER, 60},
        {CTextLayer::CProperty::ALIGN_RIGHT, 120 - 48},
        {CTextLayer::CProperty::ALIGN_EQUALIZE, 60},
    };
    for (const Case &c : cases)
    {
        SetUp();
        CTextLayer::CProperty &p = layer->GetProperty();
        p.m_left = 10;
        p.m_top = 20;
        p.m_align = c.align;
        Print("あいうえ\nか");
        layer->Layout();
        EXPECT_EQ(p.m_entireAnchorX, c.anchorX);
        EXPECT_EQ(p.m_entireAnchorY, 24);
        EXPECT_EQ(layer->GetLines()[1]->GetX(), 10);
        EXPECT_EQ(layer->GetLines()[1]->GetY(), 44);
        // Every block is anchored at the same point of the text box.
        const auto &line = layer->GetLines()[1];
        const auto &block = line->GetBlocks()[0];
        EXPECT_EQ(block->GetAnchorX() + block->GetX(), c.anchorX);
        EXPECT_EQ(block->GetAnchorY() + block->GetY() + line->GetY() - p.m_top, 24);
    }
}

TEST_F(CTextLayerLayout, TheWholeTextScalesAboutItsAnchor)
{
    CTextLayer::CProperty &p = layer->GetProperty();
    p.m_entireXScale = 0x20000;
    p.m_entireYScale = 0x20000;
    p.m_align = CTextLayer::CProperty::ALIGN_LEFT;
    Print("あい");
    layer->Update(CMatrix2D(), 255.0f);
    // The anchor is the text's centre (24, 12); doubled about it, the text spans -24..72 and -12..36.
    float x = 0, y = 0;
    layer->GetLines()[0]->GetBlocks()[1]->GetBaseChars()[0]->GetWorldMatrix().TransformPoint(0, 0, x, y);
    EXPECT_FLOAT_EQ(x, 24);
    EXPECT_FLOAT_EQ(y, -12);
}

TEST_F(CTextLayerLayout, EndGlyphFollowsTheText)
{
    auto glyph = std::make_shared<CLayer>(nullptr);
    auto image = std::make_shared<CSurface>();
    image->Init(20, 10, ISurface::BITS_32, 0);
    glyph->SetSurface(image);
    struct Case
    {
        const char *name;
        bool hung;
        const char *text;
        bool below;
    };
    const Case cases[] = {
        {"room left", false, "あいう", false},
        {"no room without hanging", false, "あいうえお", true},
        {"hanging lets it stick out", true, "あいうえお", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        layer->GetProperty().m_hung = c.hung;
        Print(c.text);
        layer->SetEndGlyph(glyph);
        const auto &blocks = layer->GetLines()[0]->GetBlocks();
        if (c.below)
        {
            EXPECT_EQ(blocks.front()->GetInlineGlyph(), glyph);
            EXPECT_EQ(glyph->GetX(), 0);
            EXPECT_EQ(glyph->GetY(), 24);
        }
        else
        {
            EXPECT_EQ(blocks.back()->GetInlineGlyph(), glyph);
            EXPECT_EQ(glyph->GetX(), 24);
            EXPECT_EQ(glyph->GetY(), 0);
        }
        layer->SetEndGlyph(nullptr);
        for (const auto &block : blocks)
            EXPECT_FALSE(block->GetInlineGlyph());
    }
    // An empty line holds it at its own origin.
    SetUp();
    Print("あ\n");
    layer->SetEndGlyph(glyph);
    EXPECT_EQ(layer->GetLines()[1]->GetEndGlyph(), glyph);
    layer->SetEndGlyph(nullptr);
    EXPECT_FALSE(layer->GetLines()[1]->GetEndGlyph());
}

TEST_F(CTextLayerLayout, ClearStartsAnEmptyPage)
{
    Print("あいうえおか");
    layer->Clear();
    EXPECT_EQ(layer->GetCharCount(), 0);
    EXPECT_EQ(layer->GetCurrentLine(), 0);
    EXPECT_EQ(layer->GetCurrentTop(), 0);
    ASSERT_EQ(layer->GetLines().size(), 1u);
    EXPECT_TRUE(layer->GetLines()[0]->GetBlocks().empty());
}

TEST_F(CTextLayerLayout, CloneCopiesThePageAndPrintsOn)
{
    layer->SetIndent({{Sjis("「"), Sjis("」")}}, false);
    Print("「あいうえおか");
    std::unique_ptr<IDisplayObject> copy(layer->Clone(true));
    auto *clone = dynamic_cast<CLinkableTextLayer *>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(PageText(*clone, chars), Page());
    EXPECT_EQ(clone->GetCharCount(), layer->GetCharCount());
    // The glyph layers are copies, not shared.
    const auto &original = layer->GetLines()[0]->GetBlocks()[1]->GetBaseChars()[0]->GetGlyph();
    const auto &copied = clone->GetLines()[0]->GetBlocks()[1]->GetBaseChars()[0]->GetGlyph();
    ASSERT_TRUE(copied);
    EXPECT_NE(original, copied);
    EXPECT_EQ(copied->GetSurface(), original->GetSurface());
    EXPECT_TRUE(copied->GetClip().Equals(original->GetClip()));
    // The copy goes on with the same indent.
    chars.push_back("き");
    EXPECT_EQ(clone->Print(Sjis("き").c_str()), 8);
    EXPECT_EQ(PageText(*clone, chars), (Lines{"「あいうえ", ">おかき"}));

    std::unique_ptr<IDisplayObject> bare(layer->Clone(false));
    auto *empty = dynamic_cast<CLinkableTextLayer *>(bare.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLines().size(), 1u);
    EXPECT_EQ(empty->Print("ab"), 2) << "without renderer and factory the characters have no glyph";
}

TEST_F(CTextLayerLayout, BoundsCoverBlocksAndGlyphsOfTheShownPage)
{
    layer->GetProperty().m_left = 100;
    layer->GetProperty().m_top = 10;
    Print("あい");
    std::vector<CBoundsPolygon> bounds;
    layer->CollectBounds(bounds, CMatrix2D(), false);
    // Each block, then its glyph: both the 24 x 24 cell at the block's place.
    ASSERT_EQ(bounds.size(), 4u);
    const float lefts[] = {100, 100, 124, 124};
    for (size_t i = 0; i < bounds.size(); ++i)
    {
        const auto &ring = bounds[i].shape.outer();
        ASSERT_EQ(ring.size(), 5u);
        EXPECT_FLOAT_EQ(ring[0].x(), lefts[i]);
        EXPECT_FLOAT_EQ(ring[0].y(), 10);
        EXPECT_FLOAT_EQ(ring[2].x(), lefts[i] + 23);
        EXPECT_FLOAT_EQ(ring[2].y(), 33);
    }
    // A page fading out under an empty one does not count.
    CTextLayer::CTweenInfo out;
    out.m_param = CTextLayer::CTweenInfo::ALPHA;
    out.m_diff = -255;
    out.m_time = 100;
    out.m_out = true;
    layer->ClearWithTweens({out});
    bounds.clear();
    layer->CollectBounds(bounds, CMatrix2D(), false);
    EXPECT_TRUE(bounds.empty());
}

// The backlog keeps only the box around a page's text; walked without polygons, the box is the one around every
// point of the polygons, to the last bit, for turned and scaled characters as for plain ones.
TEST_F(CTextLayerLayout, TheEnvelopeOfAWalkIsTheBoxOfTheBoundsPolygons)
{
    struct Look
    {
        int rotate, xScale, entireRotate, entireYScale;
    };
    for (const Look look : {Look{0, 0x10000, 0, 0x10000}, Look{33, 0x18000, 0, 0x10000}, Look{0, 0x10000, 300, 0x8000},
                            Look{-17, 0xC000, 91, 0x14000}})
    {
        layer->Clear();
        layer->GetProperty().m_left = 7;
        layer->GetProperty().m_top = 3;
        layer->GetProperty().m_rotate = look.rotate;
        layer->GetProperty().m_xScale = look.xScale;
        layer->GetProperty().m_entireRotate = look.entireRotate;
        layer->GetProperty().m_entireYScale = look.entireYScale;
        Print("あい");
        Print("うえお");
        for (bool final : {false, true})
        {
            CMatrix2D parent;
            parent.Translate(5.5f, -2.25f);
            std::vector<CBoundsPolygon> bounds;
            layer->CollectBounds(bounds, parent, final);
            ASSERT_FALSE(bounds.empty());
            CBoundsEnvelope fromPolygons;
            for (const auto &polygon : bounds)
                for (const auto &point : polygon.shape.outer())
                    fromPolygons.AddPoint(point.x(), point.y());
            CBoundsEnvelope walked;
            layer->WalkBounds(walked, parent, final);
            ASSERT_TRUE(walked.HasPoints());
            EXPECT_EQ(walked.GetMinX(), fromPolygons.GetMinX()) << look.rotate << " " << look.entireRotate;
            EXPECT_EQ(walked.GetMinY(), fromPolygons.GetMinY()) << look.rotate << " " << look.entireRotate;
            EXPECT_EQ(walked.GetMaxX(), fromPolygons.GetMaxX()) << look.rotate << " " << look.entireRotate;
            EXPECT_EQ(walked.GetMaxY(), fromPolygons.GetMaxY()) << look.rotate << " " << look.entireRotate;
        }
    }
    layer->Clear();
    CBoundsEnvelope none;
    layer->WalkBounds(none, CMatrix2D(), true);
    EXPECT_FALSE(none.HasPoints());
}

TEST_F(CTextLayerLayout, InvalidateLaysThePageOutAgainWithNewSettings)
{
    Print("あい");
    layer->Layout();
    EXPECT_EQ(BlockXs(0), (std::vector<int>{0, 24}));
    EXPECT_EQ(layer->GetLines()[0]->GetBlocks()[0]->GetAnchorX(), 24) << "the text's centre";
    layer->GetProperty().m_entireAnchorX = 7;
    layer->GetProperty().m_anchorCenter = false;
    layer->Layout();
    EXPECT_EQ(layer->GetLines()[0]->GetBlocks()[0]->GetAnchorX(), 24) << "nothing changed on the page: no new layout";
    layer->Invalidate();
    EXPECT_FALSE(layer->IsLayoutValid());
    layer->Layout();
    EXPECT_EQ(layer->GetLines()[0]->GetBlocks()[0]->GetAnchorX(), 7);
}

// Text keeps the box (left, top, width) and the alignment of the settings it was printed under, as it keeps its
// colour and size: a menu printed in a box of its own stays there when the settings go back to the story's box, and
// the story's text printed after it goes back to the story's box, below what was printed there before. Each box
// fills up by its own height.
TEST_F(CTextLayerLayout, LinesKeepTheBoxTheyWerePrintedIn)
{
    CTextLayer::CProperty &p = layer->GetProperty();
    p.m_left = 10;
    p.m_top = 20;
    p.m_height = 48;
    const CTextLayer::CProperty story = p;
    Print("あい\n");
    p.m_left = 200;
    p.m_top = 300;
    p.m_width = 72;
    p.m_align = CTextLayer::CProperty::ALIGN_RIGHT;
    Print("う\nえ");
    EXPECT_EQ(Print("\nお"), CTextLayer::PRINT_PAGE_FULL) << "the menu's box holds two lines";
    p = story;
    Print("か");
    layer->Layout();
    const auto &lines = layer->GetLines();
    ASSERT_EQ(lines.size(), 4u);
    const int expected[][2] = {{10, 20}, {200, 300}, {200, 324}, {10, 44}};
    for (size_t i = 0; i < lines.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]->GetX(), expected[i][0]);
        EXPECT_EQ(lines[i]->GetY(), expected[i][1]);
    }
    EXPECT_EQ(BlockXs(1), (std::vector<int>{48})) << "right-aligned in its own 72-pixel box";
    EXPECT_EQ(BlockXs(3), (std::vector<int>{0}));

    // A copy of the page keeps the boxes.
    std::unique_ptr<IDisplayObject> copy(layer->Clone(true));
    auto *cloned = dynamic_cast<CTextLayer *>(copy.get());
    ASSERT_NE(cloned, nullptr);
    cloned->Invalidate();
    cloned->Layout();
    EXPECT_EQ(cloned->GetLines()[2]->GetX(), 200);
    EXPECT_EQ(cloned->GetLines()[2]->GetY(), 324);

    // A new page starts in the box of the settings it is printed under.
    layer->Clear();
    Print("き");
    layer->Layout();
    EXPECT_EQ(layer->GetLines()[0]->GetX(), 10);
    EXPECT_EQ(layer->GetLines()[0]->GetY(), 20);
}
