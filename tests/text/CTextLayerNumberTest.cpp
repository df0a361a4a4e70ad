// Numbers in a text layer of the fixed-metrics font (full-width characters 24 px, ASCII 12 px): a run of digits,
// letters with digits, and a number with '.', ',' or ':' between its digits are one unit that wraps whole, a run
// wider than the line breaks where the line is full, and the line-break rules hold around numbers.
#include "text/TextLayerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

class CTextLayerNumber : public ::testing::Test
{
protected:
    void SetUp() override { CFontRenderer::ResetGlyphCache(); }
    void TearDown() override
    {
        layer.reset();
        CFontRenderer::ResetGlyphCache();
    }

    // A box twenty ASCII characters (ten full-width ones) wide, UTF-8 text.
    void MakeLayer(bool hung)
    {
        layer = MakeFixedBoxLayer(10, 10);
        layer->SetCharset(CHARSET::UTF8);
        layer->GetProperty().m_hung = hung;
    }

    // Prints text (a line feed standing for "rt") and names every character by the text it came from, a blank
    // as "_". The cases drop no blank at a wrap, so the i-th character printed has index i.
    void Print(const std::string &text)
    {
        chars.clear();
        for (const std::string &c : SplitUtf8(text))
            if (c != "\n")
                chars.push_back(c == " " ? "_" : c);
        ASSERT_EQ(layer->Print(text.c_str()), int(chars.size()));
    }

    // The page's lines, their blocks separated by "|" when units is set.
    std::vector<std::string> Lines(bool units = false)
    {
        std::vector<std::string> lines;
        for (const auto &line : layer->GetLines())
        {
            std::string text;
            for (const auto &block : line->GetBlocks())
            {
                if (units && !text.empty())
                    text += "|";
                for (const auto &c : block->GetBaseChars())
                    text += size_t(c->GetIndex()) < chars.size() ? chars[size_t(c->GetIndex())] : "?";
            }
            lines.push_back(text);
        }
        return lines;
    }

    CTweenRegistryGuard tweens;
    std::shared_ptr<CLinkableTextLayer> layer;
    std::vector<std::string> chars;
};

} // namespace

TEST_F(CTextLayerNumber, NumbersAndWordsWithDigitsAreUnitsOfTheirOwn)
{
    struct Case
    {
        const char *text;
        const char *units;
    };
    const Case cases[] = {
        {"2024", "2024"},
        {"3.14", "3.14"},
        {"12:45:30.", "12:45:30|."},
        {"1,000,000", "1,000,000"},
        {"v1.2.3", "v1.2.3"},
        {"A4 x86_64", "A4|_|x86|_|64"},
        // A separator beside a letter, a doubled one and a sign are units of their own.
        {"a.1 1.a", "a|.|1|_|1|.|a"},
        {"1..2", "1|.|.|2"},
        {"-5 +3", "-|5|_|+|3"},
        {"50%", "50|%"},
        {"(10)", "(|10|)"},
        // Full-width digits are full-width characters: each one is a unit, as every Japanese character.
        {"２０２４年", "２|０|２|４|年"},
        {"第3章", "第|3|章"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        MakeLayer(true);
        Print(c.text);
        EXPECT_EQ(Lines(true), std::vector<std::string>{c.units});
    }
}

TEST_F(CTextLayerNumber, ARunLongerThanAUnitMayBeIsCutAt1023Bytes)
{
    MakeLayer(true);
    layer->GetProperty().m_width = 20000;
    Print(std::string(1030, '7'));
    ASSERT_EQ(layer->GetLines().size(), 1u);
    std::vector<size_t> units;
    for (const auto &block : layer->GetLines()[0]->GetBlocks())
        units.push_back(block->GetBaseChars().size());
    EXPECT_EQ(units, (std::vector<size_t>{1023u, 7u}));
}

TEST_F(CTextLayerNumber, ANumberWrapsWhole)
{
    struct Case
    {
        const char *name;
        std::string text;
        bool hung;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"digits", "the room is number 12345678.", true, {"the_room_is_number_", "12345678."}},
        {"a time", "we will meet at 12:45:30.", true, {"we_will_meet_at_", "12:45:30."}},
        {"a decimal", "the value of pi is 3.14159", true, {"the_value_of_pi_is_", "3.14159"}},
        {"thousands separators", "it costs about 1,000,000 yen", true, {"it_costs_about_", "1,000,000_yen"}},
        {"letters and digits", "open the file track01", true, {"open_the_file_", "track01"}},
        {"a number at the very start of a line, after a full one",
         "abcdefghijklmnopqrs 10:00 to 12:30",
         true,
         {"abcdefghijklmnopqrs_", "10:00_to_12:30"}},
        {"a number at the very start of a line, after a line break",
         "ab\n12:30 and 1,234,567 yen",
         true,
         {"ab", "12:30_and_1,234,567_", "yen"}},
        {"a number filling the first line exactly, its full stop hung",
         "12345678901234567890.",
         true,
         {"12345678901234567890."}},
        {"a number wider than the line fills it and goes on",
         "ab 1234567890123456789012345",
         true,
         {"ab_12345678901234567", "89012345"}},
        {"a wide number with separators: the comma at the break hangs",
         "ab 1,234,567,890,123,456",
         true,
         {"ab_1,234,567,890,123,", "456"}},
        {"the same without hanging: the comma does not begin the line",
         "ab 1,234,567,890,123,456",
         false,
         {"ab_1,234,567,890,12", "3,456"}},
        {"Japanese with a number", "今日の最高気温は123.45度です。", true, {"今日の最高気温は", "123.45度です。"}},
        {"an opening bracket goes down with the number",
         "あいうえおかきく（2024年）",
         true,
         {"あいうえおかきく", "（2024年）"}},
        {"a full stop after a number hangs", "気温は1234567890123。です", true, {"気温は1234567890123。", "です"}},
        {"without hanging it takes the whole number down",
         "気温は1234567890123。です",
         false,
         {"気温は", "1234567890123。です"}},
        {"a percent sign after a number hangs", "it rose by 123456789%", true, {"it_rose_by_123456789%"}},
        {"without hanging it takes the whole number down",
         "it rose by 123456789%",
         false,
         {"it_rose_by_", "123456789%"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeLayer(c.hung);
        Print(c.text);
        EXPECT_EQ(Lines(), c.lines);
    }
}

TEST_F(CTextLayerNumber, AFullPageStopsBeforeTheWholeNumber)
{
    MakeLayer(true);
    layer->GetProperty().m_height = 24;
    const std::string text = "the room is number 12345678.";
    const char *rest = nullptr;
    EXPECT_EQ(layer->PrintText(text.c_str(), &rest), CTextLayer::PRINT_PAGE_FULL);
    EXPECT_STREQ(rest, "12345678.") << "the next page begins with the whole number";
    chars = SplitUtf8("the_room_is_number_");
    EXPECT_EQ(Lines(), std::vector<std::string>{"the_room_is_number_"});
}
