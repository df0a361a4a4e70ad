// The font and layout tags on a booted engine: the per-layer font stack that "font" pushes or replaces and
// "/font" pops down to its bottom, the default settings of "fontinit" and "fontdefault", hanging indentation and
// forbidden line-head characters, the page's indentation block, all of it again after a save and load, and the
// look of a bold outlined font and of vertical text on the screen.
#include "PresentationTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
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

const std::string FONT_NOT_OPEN = "対になるfontタグが見つかりません。";

using TagFontTest = PresentationTagTest;

TEST_F(TagFontTest, FontTagsPushReplaceAndPopTheLayersStack)
{
    struct Case
    {
        const char *tags;
        size_t stack;
        int shownSize;
        std::vector<std::string> records;
        bool notice;
    };
    const Case cases[] = {
        // The second tag replaces the top that the first one pushed.
        {"[font size=30][font size=40 stack=0]", 2, 40, {"font", "font"}, false},
        {"[font size=30][font size=40 stack=0][/font]", 1, 24, {"font", "font", "/font"}, false},
        {"[font size=30][font size=40 stack=1][/font]", 2, 30, {"font", "font", "/font"}, false},
        {"[font size=30][font size=40][/font][/font]", 1, 24, {"font", "font", "/font", "/font"}, false},
        // The bottom entry is never popped: a notice, nothing recorded.
        {"[font size=30][fontinit][/font]", 1, 24, {"font", "fontinit"}, true},
        // New defaults show only from the next "fontinit".
        {"[font size=30][fontdefault size=50]", 2, 30, {"font"}, false},
        {"[font size=30][fontdefault size=50][fontinit]", 1, 50, {"font", "fontinit"}, false},
        // Keys that are no font keys change nothing.
        {"[font size=30 face=x bogus=1][font stack=0 nothing=1]", 2, 30, {"font", "font"}, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tags);
        Play(std::string(c.tags) + "\n[stop]\n");
        EXPECT_EQ(Engine().m_fontStacks[""].size(), c.stack);
        EXPECT_EQ(Text().GetProperty().m_size, c.shownSize);
        EXPECT_EQ(Engine().m_fontStacks[""].back().m_size, c.shownSize) << "the top is what the layer shows";
        EXPECT_EQ(RecordedTags(), c.records);
        EXPECT_EQ(HasLine("main.iet(1): [/font] " + FONT_NOT_OPEN), c.notice) << DebuggerText(Engine());
        Shutdown();
    }
}

TEST_F(TagFontTest, AFontChangeKeepsWhatItDoesNotName)
{
    Play("[font color=ff0000 style=bold,outline outlinecolor=00ff00][font size=30]\n[stop]\n");
    const CTextLayer::CProperty &shown = Text().GetProperty();
    EXPECT_EQ(shown.m_color, 0xff0000u);
    EXPECT_EQ(shown.m_outlineColor, 0x00ff00u);
    EXPECT_EQ(int(shown.m_style), int(CTextLayer::CProperty::STYLE::BOLD) | int(CTextLayer::CProperty::STYLE::OUTLINE));
    EXPECT_EQ(shown.m_size, 30);
    EXPECT_EQ(shown.m_width, 240) << "the layer's box was copied, not the defaults'";
}

TEST_F(TagFontTest, AFontStackThatIsNeverPoppedKeepsItsNewestEntries)
{
    std::string scenario;
    for (int size = 1; size <= 300; ++size)
        scenario += "[font size=" + std::to_string(size) + "]";
    Play(scenario + "\n[stop]\n");
    const std::deque<CFontProperty> &stack = Engine().m_fontStacks[""];
    ASSERT_EQ(stack.size(), 256u);
    EXPECT_EQ(stack.front().m_size, 300 - 255) << "the oldest entries went";
    EXPECT_EQ(stack.back().m_size, 300 % 256) << "sizes are kept in a byte";
    EXPECT_EQ(
        LinesWith("main.iet(1): [font] font stack of message layer : more than 256 entries, the oldest dropped").size(),
        300u + 1u - 256u);
}

TEST_F(TagFontTest, IndentationPairsAreTakenTwoCharactersAtATime)
{
    struct Case
    {
        const char *pair;
        std::vector<std::string> page;
    };
    // Ten characters a line: what wraps inside the brackets starts below the character after the opening one.
    const std::string text = "「あいうえおかきくけこ」さしすせそたちつてとな";
    const std::vector<std::string> plain = {"「あいうえおかきくけ", "こ」さしすせそたちつ", "てとな"};
    const std::vector<std::string> indented = {"「あいうえおかきくけ", ">こ」さしすせそたち", "つてとな"};
    // Blocks dispatched as they are: the scenario parser would take a cut-off character's bytes from what follows.
    const Case cases[] = {
        {nullptr, plain},
        {"「」", indented},
        // A last character without a partner, and one cut off by the end of the text, are ignored.
        {"「」【", indented},
        {"「」【\xE3\x80", indented},
        {"「」\xE3", indented},
        {"\xE3", plain},
        {"", plain},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.pair ? c.pair : "no indent");
        Play("[stop]\n");
        if (c.pair)
            Engine().DispatchTag(CScriptBlock("indent", "pair", c.pair, 1), false);
        Engine().DispatchTag(CScriptBlock("print", "data", text, 2), false);
        EXPECT_EQ(testing::PageText(Text(), testing::SplitUtf8(text)), c.page);
        Shutdown();
    }
}

TEST_F(TagFontTest, ALoneLeadByteAtTheEndOfAShiftJisTagTextEndsTheWalk)
{
    const std::string text = "「あいうえおかきくけこ」さしすせそたちつてとな";
    Boot("[stop]\n", 240, 96, true);
    Frame();
    Engine().DispatchTag(CScriptBlock("indent", "pair", testing::Sjis("「」【") + "\x81", 1), false);
    Engine().DispatchTag(CScriptBlock("prohibit", "head", testing::Sjis("さ") + "\x81", 1), false);
    Engine().DispatchTag(CScriptBlock("print", "data", testing::Sjis(text), 2), false);
    EXPECT_EQ(testing::PageText(Text(), testing::SplitUtf8(text)),
              (std::vector<std::string>{"「あいうえおかきくけ", ">こ」さしすせそたち", "つてとな"}));
}

TEST_F(TagFontTest, ForbiddenLineHeadsComeFromTheTagOrTheBuiltInList)
{
    struct Case
    {
        std::vector<std::string> heads;
        std::string secondLineStart;
    };
    // "さ" would begin the second line; forbidden there, it hangs at the end of the first.
    const std::string text = "あいうえおかきくけこさしす";
    const Case cases[] = {
        {{}, "さ"}, {{"さ"}, "し"}, {{"さ", ""}, "さ"}, {{"さ\xE3\x81"}, "し"}, {{"\xE3"}, "さ"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.heads.empty() ? "built in" : c.heads.back());
        Play("[stop]\n");
        for (const std::string &head : c.heads)
            Engine().DispatchTag(CScriptBlock("prohibit", "head", head, 1), false);
        Engine().DispatchTag(CScriptBlock("print", "data", text, 2), false);
        const std::vector<std::string> page = testing::PageText(Text(), testing::SplitUtf8(text));
        ASSERT_GE(page.size(), 2u);
        EXPECT_EQ(page[1].substr(0, 3), c.secondLineStart) << page[0] << " / " << page[1];
        Shutdown();
    }
}

TEST_F(TagFontTest, TheLaterIndentOrProhibitBlockIsThePagesIndentationBlock)
{
    Play("[indent pair=「」][prohibit head=あ]\n[stop]\n");
    const CSaveData::BlockMap &indents = Engine().GetServices().pageRecords.pageIndents;
    ASSERT_EQ(indents.count(""), 1u);
    EXPECT_EQ(indents.at("").GetTagName(), "prohibit");
    EXPECT_THAT(RecordedTags(), ElementsAre("indent", "prohibit"));
}

TEST_F(TagFontTest, FontsAndIndentationComeBackWithASavedGame)
{
    Play("[fontdefault size=20][font size=30 color=ff0000][font outlinecolor=00ff00][/font][indent pair=「」]あ\n"
         "[save file=one.dat]\n[stop]\n[font size=40][indent pair=()]\n[stop]\n");
    Engine().SetStatus(STATUS::RUN);
    FramesWhile(STATUS::RUN);
    ASSERT_EQ(Text().GetProperty().m_size, 40);
    Load("one.dat");
    EXPECT_EQ(Text().GetProperty().m_size, 30);
    EXPECT_EQ(Text().GetProperty().m_color, 0xff0000u);
    EXPECT_EQ(Text().GetProperty().m_outlineColor, 0u) << "the popped change stays popped";
    EXPECT_EQ(Engine().m_fontStacks[""].size(), 2u);
    EXPECT_EQ(Engine().m_defaultFont.m_size, 20);
    EXPECT_THAT(RecordedTags(), ElementsAre("font", "font", "/font", "indent", "print:あ"));
    Engine().DispatchTag(CScriptBlock("print", "data", "「い", 9), false);
    EXPECT_EQ(Text().GetIndentStack().size(), 1u) << "the indentation pairs were restored";
}

TEST_F(TagFontTest, ABoldOutlinedFontDrawsItsOutlineAroundThickerStrokes)
{
    // A message layer of its own gets the engine's fonts (the test layer "" draws nothing).
    auto pixels = [&](const std::string &font, uint32_t rgb) {
        Play("[chgmsg id=look]" + font + "[font size=48 color=ffffff]漢\n[stop]\n", 240, 96);
        const int count = CountPixels(0, 0, 64, 64, rgb);
        Shutdown();
        return count;
    };
    const int plainWhite = pixels("", 0xffffff);
    const int boldWhite = pixels("[font style=bold]", 0xffffff);
    EXPECT_GT(plainWhite, 50) << "the character is drawn";
    EXPECT_GT(boldWhite, plainWhite + plainWhite / 10) << "bold strokes are thicker";
    EXPECT_EQ(pixels("", 0xff0000), 0);
    EXPECT_GT(pixels("[font style=bold,outline outlinecolor=ff0000]", 0xff0000), 50) << "a red outline";
}

TEST_F(TagFontTest, VerticalTextRunsDownTheScreen)
{
    // The extent of the white ink on the screen: width and height.
    auto extent = [&](const std::string &font) {
        // A vertical line turns about the box's corner: the box stands right of the middle.
        Play("[chgmsg id=look][font left=160 top=10 size=40 width=150 height=200 color=ffffff" + font +
             "]国国国\n[stop]\n");
        Stage().Draw();
        Stage().TakeScreenshot();
        ISurface &screen = *Stage().GetScreenshotSurface();
        int left = 320, right = -1, top = 240, bottom = -1;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (Channel(Rgb(screen, x, y), 8) > 200)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        Shutdown();
        return std::make_pair(right - left, bottom - top);
    };
    const std::pair<int, int> across = extent("");
    EXPECT_GT(across.first, 100);
    EXPECT_LT(across.second, 50);
    const std::pair<int, int> down = extent(" vertical=1");
    EXPECT_LT(down.first, 50);
    EXPECT_GT(down.second, 100);
}

} // namespace
} // namespace test
} // namespace tavmere
