// How English lines end in a text layer of the fixed-metrics font (ASCII 12 px) in a 640-pixel box: hung full stops
// and commas before a line or page break, exact fits, blanks where a line wraps, and words wider than the line.
#include "text/TextLayerTestSupport.h"

#include "graphics/CLayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// 53 letters of 12 px fill 636 of the 640 pixels; one more character does not fit.
constexpr int kLettersPerLine = 53;

// One laid-out line: its base characters as text (a blank shows as "_") and the x of its first block.
struct CLineEnd
{
    std::string text;
    int firstX = 0;
    int width = 0;
    bool operator==(const CLineEnd &o) const { return text == o.text && firstX == o.firstX && width == o.width; }
};

std::ostream &operator<<(std::ostream &out, const CLineEnd &line)
{
    return out << "{\"" << line.text << "\", x " << line.firstX << ", w " << line.width << "}";
}

class CTextLayerLineEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFontRenderer::ResetGlyphCache();
        layer = MakeFixedBoxLayer(1, 10);
        layer->GetProperty().m_width = 640;
        layer->SetCharset(CHARSET::UTF8);
    }
    void TearDown() override
    {
        layer.reset();
        CFontRenderer::ResetGlyphCache();
    }

    // Prints text, a line feed standing for "rt"; every character is named by the text it came from.
    int Print(const std::string &text)
    {
        for (char c : text)
            if (c != '\n')
                printed.push_back(c == ' ' ? "_" : std::string(1, c));
        return layer->Print(text.c_str());
    }

    std::vector<CLineEnd> Lines()
    {
        layer->Layout();
        std::vector<CLineEnd> lines;
        for (const auto &line : layer->GetLines())
        {
            CLineEnd end;
            end.width = line->GetWidth();
            if (!line->GetBlocks().empty())
                end.firstX = line->GetBlocks().front()->GetOffsetX();
            for (const auto &block : line->GetBlocks())
                for (const auto &c : block->GetBaseChars())
                    end.text += CharAt(c->GetIndex());
            lines.push_back(end);
        }
        return lines;
    }

    // The character printed with an index; dropped blanks take no index.
    std::string CharAt(int index) const
    {
        int i = 0;
        for (const std::string &c : printed)
        {
            if (c == "_" && dropped.count(size_t(&c - printed.data())))
                continue;
            if (i++ == index)
                return c;
        }
        return "?";
    }

    CTweenRegistryGuard tweens;
    std::shared_ptr<CLinkableTextLayer> layer;
    std::vector<std::string> printed;
    std::set<size_t> dropped;
};

std::string Letters(int n, char c = 'a')
{
    return std::string(size_t(n), c);
}

} // namespace

TEST_F(CTextLayerLineEnd, LineEndsBeforeALineBreak)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::vector<CLineEnd> lines;
    };
    const std::string full = Letters(kLettersPerLine);
    const std::string almost = Letters(kLettersPerLine - 1);
    const Case cases[] = {
        {"a full stop hung past the edge ends the line; the break opens one new line",
         full + ".\n" + "b",
         {{full + ".", 0, 648}, {"b", 0, 12}}},
        {"a hung comma the same", full + ",\n" + "b", {{full + ",", 0, 648}, {"b", 0, 12}}},
        {"a full line without the stop", full + "\n" + "b", {{full, 0, 636}, {"b", 0, 12}}},
        {"a stop that fits", almost + ".\n" + "b", {{almost + ".", 0, 636}, {"b", 0, 12}}},
        {"text after the hung stop wraps to one new line", full + ".b", {{full + ".", 0, 648}, {"b", 0, 12}}},
        {"an explicit empty line stays", full + ".\n\nb", {{full + ".", 0, 648}, {"", 0, 0}, {"b", 0, 12}}},
        {"a second closing mark cannot hang as well: both begin the next line, the word being the line's first block",
         full + ".)",
         {{full, 0, 636}, {".)", 0, 24}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        printed.clear();
        EXPECT_GE(Print(c.text), 0);
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(CTextLayerLineEnd, AHungStopBeforeAPageBreakStaysOnTheFullPage)
{
    // Two lines of 24 px: the stop hangs off the second, where no third line could take it.
    layer->GetProperty().m_height = 48;
    const std::string full = Letters(kLettersPerLine);
    EXPECT_EQ(Print(full + "\n" + full + ","), 2 * kLettersPerLine + 1);
    EXPECT_EQ(Lines(), (std::vector<CLineEnd>{{full, 0, 636}, {full + ",", 0, 648}}));
    EXPECT_EQ(layer->GetTextHeight(), 48);
    // The page break that follows starts the next page at its top.
    layer->Clear();
    printed.clear();
    EXPECT_EQ(Print("b"), 1);
    layer->Layout();
    EXPECT_EQ(layer->GetLines().size(), 1u);
    EXPECT_EQ(layer->GetLines()[0]->GetY(), layer->GetProperty().m_top);
}

TEST_F(CTextLayerLineEnd, TheClickGlyphOfAHungLineGoesWhereTheNextLineBegins)
{
    const std::string full = Letters(kLettersPerLine);
    Print(full + ".");
    auto glyph = std::make_shared<CLayer>(nullptr);
    layer->SetEndGlyph(glyph);
    const auto &line = layer->GetLines()[size_t(layer->GetCurrentLine())];
    EXPECT_EQ(line->GetBlocks().front()->GetInlineGlyph(), glyph) << "below the line's first block";
}

TEST_F(CTextLayerLineEnd, ABlankWhereTheLineWrapsIsDropped)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::vector<size_t> droppedAt;
        std::vector<CLineEnd> lines;
    };
    const std::string full = Letters(kLettersPerLine);
    const std::string almost = Letters(kLettersPerLine - 1);
    const Case cases[] = {
        {"the next word starts at the left margin",
         full + " bc",
         {size_t(kLettersPerLine)},
         {{full, 0, 636}, {"bc", 0, 24}}},
        {"two blanks at the wrap",
         full + "  bc",
         {size_t(kLettersPerLine), size_t(kLettersPerLine) + 1},
         {{full, 0, 636}, {"bc", 0, 24}}},
        {"a blank that fits stays at the line end", almost + " bc", {}, {{almost + "_", 0, 636}, {"bc", 0, 24}}},
        {"a blank after a hung stop",
         full + ". bc",
         {size_t(kLettersPerLine) + 1},
         {{full + ".", 0, 648}, {"bc", 0, 24}}},
        {"a blank after a line break is kept as an indent", "ab\n bc", {}, {{"ab", 0, 24}, {"_bc", 0, 36}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        printed.clear();
        dropped = std::set<size_t>(c.droppedAt.begin(), c.droppedAt.end());
        const int count = Print(c.text);
        EXPECT_EQ(Lines(), c.lines);
        int chars = 0;
        for (char ch : c.text)
            chars += ch != '\n';
        EXPECT_EQ(count, chars - int(c.droppedAt.size())) << "a dropped blank takes no character index";
    }
}

TEST_F(CTextLayerLineEnd, AWordWiderThanTheLineIsBrokenWhereTheLineIsFull)
{
    const std::string word = Letters(126, 'w');
    EXPECT_EQ(Print("ab " + word + " cd"), 2 + 1 + 126 + 1 + 2);
    // "ab " takes 36 px, so 50 letters fill the first line, 53 the second, the last 23 share the third.
    EXPECT_EQ(Lines(),
              (std::vector<CLineEnd>{
                  {"ab_" + Letters(50, 'w'), 0, 636}, {Letters(53, 'w'), 0, 636}, {Letters(23, 'w') + "_cd", 0, 312}}));
    int shown = 0;
    for (const auto &line : layer->GetLines())
        for (const auto &block : line->GetBlocks())
            for (const auto &c : block->GetBaseChars())
                shown += c->GetGlyph() != nullptr && printed[size_t(c->GetIndex())] == "w";
    EXPECT_EQ(shown, 126) << "every letter of the word has its glyph on the page";
}

TEST_F(CTextLayerLineEnd, KinsokuHoldsWhereAWideWordIsBroken)
{
    // Custom lists that name letters: "x" may not begin a line, "y" may not end one.
    layer->SetKinsoku({"x"}, {"y"});
    layer->GetProperty().m_hung = false;
    const std::string word = Letters(kLettersPerLine - 1, 'w') + "yx" + "ww";
    EXPECT_GE(Print(word), 0);
    const std::vector<CLineEnd> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, Letters(kLettersPerLine - 1, 'w'));
    EXPECT_EQ(lines[1].text, "yxww") << "neither the y ends the line nor the x begins it";
}

TEST_F(CTextLayerLineEnd, AWideWordStopsAtTheCharacterThatFillsThePage)
{
    layer->GetProperty().m_height = 48;
    const std::string text = "ab " + Letters(126, 'w');
    const char *rest = nullptr;
    EXPECT_EQ(layer->PrintText(text.c_str(), &rest), CTextLayer::PRINT_PAGE_FULL);
    // Two lines take "ab " and 50 letters, then 53: the 104th letter starts the next page.
    EXPECT_EQ(rest, text.c_str() + 3 + 103);
    EXPECT_EQ(layer->GetCharCount(), 3 + 103);
    EXPECT_EQ(layer->GetLines().size(), 2u);
    layer->Clear();
    EXPECT_EQ(layer->PrintText(rest, nullptr), 23);
}

TEST_F(CTextLayerLineEnd, ACharacterWiderThanTheLineIsStillRefused)
{
    layer->GetProperty().m_width = 10;
    const std::string text = "w";
    const char *rest = nullptr;
    EXPECT_EQ(layer->PrintText(text.c_str(), &rest), CTextLayer::PRINT_TOO_WIDE);
    EXPECT_EQ(rest, text.c_str());
    EXPECT_EQ(layer->GetCharCount(), 0);
    // A line one letter wide takes a word letter by letter.
    layer->GetProperty().m_width = 12;
    EXPECT_EQ(layer->Print("ab"), 2);
    EXPECT_EQ(layer->GetLines().size(), 2u);
}
