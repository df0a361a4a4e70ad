// The backlog's store: which pages are kept and which dropped, the font stack and tag list kept with each page,
// annotations, the page's bounds, and replaying a page with its fonts, ruby and voice links.
#include "text/BackLogTestSupport.h"

#include "graphics/ILayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

using CBackLogStore = CBackLogFixture;

// A stack's font sizes from the bottom entry up, so {16, 20, 24} means C is in force.
std::vector<int> Sizes(const CBackLog::FontStack &stack)
{
    std::vector<int> sizes;
    for (const auto &p : stack)
        sizes.push_back(p.m_size);
    return sizes;
}

std::vector<std::string> Names(const CBackLog::TagList &tags)
{
    std::vector<std::string> names;
    for (const auto &b : tags)
        names.push_back(b.GetTagName());
    return names;
}

// Three fonts A, B and C, told apart by their sizes; C is in force.
const CBackLog::FontStack kStackABC = {FontOfSize(16), FontOfSize(20), FontOfSize(24)};

} // namespace

// None of these pages prints text, so none is kept and all three queues stay empty.
TEST_F(CBackLogStore, PagesWithoutPrintedTextAreNotKept)
{
    AddPage({});
    AddPage({Tag("rt"), Tag("rt")});
    AddPage({Tag("font", {{"size", "30"}}), Tag("rt"), Tag("/font")});
    EXPECT_TRUE(backlog->GetPages().empty());
    EXPECT_TRUE(backlog->GetFontStacks().empty());
    EXPECT_TRUE(backlog->GetTagLists().empty());

    // A line break before the text does not stop the page from being kept.
    AddPage({Tag("rt"), PrintBlock("あ")});
    EXPECT_EQ(backlog->GetTagLists().size(), 1u);
}

TEST_F(CBackLogStore, PastOneHundredAndOnePagesTheOldestGo)
{
    for (int i = 0; i < 101; ++i)
        AddTextPage("あ", "p" + std::to_string(i));
    ASSERT_EQ(backlog->GetPages().size(), 101u);
    EXPECT_EQ(backlog->GetPages().front().GetAnnotation(), "p0");

    // The 102nd page pushes out p0; pages, stacks and tag lists each drop their oldest entry
    // together.
    AddTextPage("い", "p101");
    ASSERT_EQ(backlog->GetPages().size(), 101u);
    ASSERT_EQ(backlog->GetFontStacks().size(), 101u);
    ASSERT_EQ(backlog->GetTagLists().size(), 101u);
    // Page 0 went; every index moved down by one, the three queues together.
    EXPECT_EQ(backlog->GetPages().front().GetAnnotation(), "p1");
    EXPECT_EQ(backlog->GetTagLists().front()[0].GetAttribute("annotation"), "p1");
    EXPECT_EQ(backlog->GetPages().back().GetAnnotation(), "p101");
    EXPECT_EQ(backlog->GetTagLists().back()[0].GetAttribute("data"), Sjis("い"));

    // Pages 102 to 149 bring the total to 150; with 101 kept, 49 are dropped and p49 comes first.
    for (int i = 102; i < 150; ++i)
        AddTextPage("う", "p" + std::to_string(i));
    EXPECT_EQ(backlog->GetPages().size(), 101u);
    EXPECT_EQ(backlog->GetPages().front().GetAnnotation(), "p49");
    EXPECT_EQ(backlog->GetTagLists().front()[0].GetAttribute("annotation"), "p49");
}

TEST_F(CBackLogStore, KeepsTheFontsThePageClosesAndTheOneInForce)
{
    const CScriptBlock print = PrintBlock("あ");
    const CScriptBlock open = Tag("font", {{"size", "30"}});
    const CScriptBlock close = Tag("/font");
    // "kept" is the part of the stack the page can reach. The top font is always kept, and each
    // "/font" beyond the page's own opens reveals the one below. "closes two" needs A, B and C.
    // "closes its own, then one more" needs only B and C. Extra closes cannot reach below A, and
    // an empty stack stays empty.
    struct Case
    {
        const char *name;
        CBackLog::TagList tags;
        CBackLog::FontStack stack;
        std::vector<int> kept;
    } cases[] = {
        {"closes two", {print, close, print, close, print}, kStackABC, {16, 20, 24}},
        {"opens and closes its own", {open, print, close}, kStackABC, {24}},
        {"plain text", {print}, kStackABC, {24}},
        {"closes one", {close, print}, kStackABC, {20, 24}},
        {"closes more than there are", {close, close, close, close, print}, kStackABC, {16, 20, 24}},
        {"closes its own, then one more", {open, close, close, print}, kStackABC, {20, 24}},
        {"an open font closed twice", {open, print, close, close}, kStackABC, {20, 24}},
        {"no stack at the start", {print, close}, {}, {}},
    };
    for (const auto &c : cases)
    {
        // Cleared each time so the case's page is always at index 0.
        backlog->Clear();
        AddPage(c.tags, c.stack, true);
        ASSERT_EQ(backlog->GetFontStacks().size(), 1u) << c.name;
        EXPECT_EQ(Sizes(backlog->GetFontStacks()[0]), c.kept) << c.name;
        // With fonts included, the tag list is kept exactly as given.
        EXPECT_EQ(backlog->GetTagLists()[0], c.tags) << c.name;
    }
}

TEST_F(CBackLogStore, WithoutFontsThePageKeepsNoFontBlocksAndNoStack)
{
    const CBackLog::TagList tags = {Tag("fontinit"), Tag("font", {{"size", "30"}}),  PrintBlock("あ"), Tag("/font"),
                                    Tag("rt"),       Tag("voice", {{"file", "v1"}}), PrintBlock("い"), Tag("/voice")};
    AddPage(tags, kStackABC, false);
    ASSERT_EQ(backlog->GetTagLists().size(), 1u);
    // The fontinit, font and "/font" blocks are dropped; text, line breaks and voice blocks stay
    // in order.
    EXPECT_EQ(Names(backlog->GetTagLists()[0]), (std::vector<std::string>{"print", "rt", "voice", "print", "/voice"}));
    EXPECT_TRUE(backlog->GetFontStacks()[0].empty());
    // Such a page is drawn in the displaying layer's own style.
    EXPECT_EQ(RenderedAdvances(*backlog, 0), (std::vector<int>{24, 24}));
}

TEST_F(CBackLogStore, AnAnnotationGoesIntoThePageAndEveryPrintBlock)
{
    struct Case
    {
        const char *name;
        CBackLog::FontStack stack;
        bool includeFont;
        std::string annotation;
    } cases[] = {
        {"fonts kept", kStackABC, true, "chapter 1"},
        {"fonts dropped", kStackABC, false, "chapter 1"},
        {"fonts kept, no stack at the start", {}, true, "chapter 1"},
        {"empty annotation", kStackABC, true, ""},
    };
    // This print block already has an annotation, to show that it is overwritten rather than kept.
    CScriptBlock annotated = PrintBlock("い");
    annotated.SetAttribute("annotation", "old");
    const CBackLog::TagList tags = {PrintBlock("あ"), Tag("rt"), annotated, Tag("voice", {{"file", "v"}})};
    for (const auto &c : cases)
    {
        backlog->Clear();
        AddPage(tags, c.stack, c.includeFont, c.annotation);
        ASSERT_EQ(backlog->GetPages().size(), 1u) << c.name;
        EXPECT_EQ(backlog->GetPages()[0].GetAnnotation(), c.annotation) << c.name;
        const CBackLog::TagList &kept = backlog->GetTagLists()[0];
        ASSERT_EQ(kept.size(), 4u) << c.name;
        // An empty annotation still goes into the page, but no block is touched, so "old"
        // survives.
        if (c.annotation.empty())
        {
            EXPECT_EQ(kept, tags) << "an empty annotation changes no block";
            continue;
        }
        EXPECT_EQ(kept[0].GetAttribute("annotation"), c.annotation) << c.name;
        EXPECT_EQ(kept[2].GetAttribute("annotation"), c.annotation) << c.name << ": replaced";
        EXPECT_EQ(kept[2].GetAttribute("data"), Sjis("い")) << c.name;
        // Only print blocks receive the annotation; "rt" and "voice" are left as they were.
        EXPECT_FALSE(kept[1].HasAttribute("annotation")) << c.name;
        EXPECT_FALSE(kept[3].HasAttribute("annotation")) << c.name;
    }
}

TEST_F(CBackLogStore, ThePageBoxIsTheTextsBoundsMovedToTheOrigin)
{
    auto layer = NewLayer();
    // The layer's offset of 30, 40 must not show in the box, which is moved to start at 0, 0.
    layer->GetProperty().m_left = 30;
    layer->GetProperty().m_top = 40;
    layer->Print(Sjis("あいう").c_str());
    layer->NewLine();
    layer->Print(Sjis("え").c_str());
    backlog->AddPage(*layer, {}, {PrintBlock("あいう"), Tag("rt"), PrintBlock("え")}, true, "");
    ASSERT_EQ(backlog->GetPages().size(), 1u);
    const CBackLog::CPage &page = backlog->GetPages()[0];
    // Three 24-pixel characters wide, two lines of 24-pixel text under 8 pixels of ruby space each; right and
    // bottom edges are inclusive.
    EXPECT_EQ(page.GetBox().minX, 0.0f);
    EXPECT_EQ(page.GetBox().minY, 0.0f);
    EXPECT_EQ(page.GetBox().maxX, 71.0f);
    // Two lines of 8 ruby pixels plus 24 pixels of text make 64; the bottom edge is inclusive,
    // hence 63 and a height of 64.
    EXPECT_EQ(page.GetBox().maxY, 63.0f);
    EXPECT_EQ(page.GetHeight(), 64);
    EXPECT_TRUE(page.GetViewBox().IsEmpty()) << "no place in a column yet";
    EXPECT_FALSE(page.GetObject());

    // A page whose text printed nothing visible: an empty box of height 0.
    backlog->AddPage(*NewLayer(), {}, {PrintBlock("")}, true, "");
    ASSERT_EQ(backlog->GetPages().size(), 2u);
    EXPECT_TRUE(backlog->GetPages()[1].GetBox().IsEmpty());
    EXPECT_EQ(backlog->GetPages()[1].GetHeight(), 0);
}

TEST_F(CBackLogStore, ReplayDrawsEachPassageInTheFontThenInForce)
{
    const CScriptBlock close = Tag("/font");
    // advances lists each base character's width in order, which reveals the font it was drawn in.
    // A stack of one never loses its entry. An excluded font is pushed so that its "/font" has
    // something to pop, but it changes nothing. A font tag that sets only a colour keeps the size
    // in force.
    struct Case
    {
        const char *name;
        CBackLog::TagList tags;
        CBackLog::FontStack stack;
        std::vector<int> advances;
    } cases[] = {
        {"closing the fonts of the page start",
         {PrintBlock("あ"), close, PrintBlock("い"), close, PrintBlock("う")},
         kStackABC,
         {24, 20, 16}},
        {"the last entry is never popped", {close, close, PrintBlock("あ")}, {FontOfSize(20)}, {20}},
        {"a font of the page",
         {PrintBlock("あ"), Tag("font", {{"size", "30"}}), PrintBlock("い"), close, PrintBlock("う")},
         {FontOfSize(20)},
         {20, 30, 20}},
        {"an excluded font changes nothing but is still popped",
         {Tag("font", {{"size", "30"}, {"exclude_backlog", "1"}}), PrintBlock("あ"), close, PrintBlock("い")},
         {FontOfSize(20)},
         {20, 20}},
        {"exclude_backlog=0 does not exclude",
         {Tag("font", {{"size", "30"}, {"exclude_backlog", "0"}}), PrintBlock("あ"), close, PrintBlock("い")},
         {FontOfSize(20)},
         {30, 20}},
        {"an empty stack keeps the layer's style", {PrintBlock("あ")}, {}, {24}},
        {"a font tag builds on the settings in force",
         {Tag("font", {{"color", "ff0000"}}), PrintBlock("あ")},
         {FontOfSize(20)},
         {20}},
        {"a line break", {PrintBlock("あ"), Tag("rt"), PrintBlock("い")}, {}, {24, 24}},
        {"other blocks are ignored",
         {Tag("fontinit"), Tag("indent"), Tag("link"), PrintBlock("あ"), Tag("/link"), Tag("scein")},
         {},
         {24}},
    };
    for (const auto &c : cases)
    {
        auto layer = NewLayer();
        backlog->RenderPage(layer.get(), c.stack, c.tags, false);
        EXPECT_EQ(BaseAdvances(*layer), c.advances) << c.name;
        // RenderPage leaves the layout invalid, so a caller must lay the layer out before reading
        // lines or positions.
        EXPECT_FALSE(layer->IsLayoutValid()) << c.name << ": invalidated";
    }
    // "rt" starts a new line.
    auto layer = NewLayer();
    backlog->RenderPage(layer.get(), {}, {PrintBlock("あ"), Tag("rt"), PrintBlock("い")}, false);
    // Lines exist only after a layout, which RenderPage does not run.
    layer->Layout();
    EXPECT_EQ(PageText(*layer, SplitUtf8("あい")), (std::vector<std::string>{"あ", "い"}));

    // No layer: nothing happens.
    backlog->RenderPage(nullptr, kStackABC, {PrintBlock("あ")}, false);
}

TEST_F(CBackLogStore, RubyCollectsItsBaseTextIntoOneUnit)
{
    auto layer = NewLayer();
    // The inner "ruby" is ignored while one is open, and the second "/ruby" has no open ruby to
    // close.
    backlog->RenderPage(layer.get(), {},
                        {Tag("ruby", {{"text", Sjis("かんじ")}}), PrintBlock("漢"), PrintBlock("字"),
                         Tag("ruby", {{"text", Sjis("ちがう")}}), Tag("/ruby"), Tag("/ruby"), PrintBlock("と")},
                        false);
    ASSERT_EQ(layer->GetLines().size(), 1u);
    const auto &blocks = layer->GetLines()[0]->GetBlocks();
    ASSERT_EQ(blocks.size(), 2u) << "the ruby base is one unit; the second \"/ruby\" prints nothing";
    EXPECT_EQ(blocks[0]->GetBaseChars().size(), 2u);
    EXPECT_EQ(blocks[0]->GetRubyChars().size(), 3u) << "the inner \"ruby\" was ignored";
    EXPECT_EQ(blocks[1]->GetBaseChars().size(), 1u);

    // Nothing of an unclosed ruby is printed.
    auto open = NewLayer();
    // Base text is held until its "/ruby", so a page that ends with a ruby still open prints none
    // of it.
    backlog->RenderPage(open.get(), {}, {Tag("ruby", {{"text", Sjis("か")}}), PrintBlock("漢")}, false);
    EXPECT_EQ(open->GetCharCount(), 0);
}

TEST_F(CBackLogStore, RenderingForTheColumnPutsTheTextAtTheTopOfItsPlace)
{
    CBackLog::FontStack stack = {FontOfSize(24)};
    // The stack's top of 100 is overridden by the page's own font tag of 50. For the column
    // (true), the top is forced to 0 so that the first line sits at y 0.
    stack[0].m_top = 100;
    const CBackLog::TagList tags = {PrintBlock("あ"), Tag("font", {{"top", "50"}}), PrintBlock("い")};

    auto paged = NewLayer();
    backlog->RenderPage(paged.get(), stack, tags, false);
    EXPECT_EQ(paged->GetProperty().m_top, 50);
    auto stacked = NewLayer();
    backlog->RenderPage(stacked.get(), stack, tags, true);
    EXPECT_EQ(stacked->GetProperty().m_top, 0);
    stacked->Layout();
    EXPECT_EQ(stacked->GetLines()[0]->GetY(), 0);

    // A page kept without fonts, in a layer whose box starts lower down.
    auto plain = NewLayer();
    // Even a page without fonts has the layer's own top of 300 replaced by 0 when rendered for the
    // column.
    plain->GetProperty().m_top = 300;
    backlog->RenderPage(plain.get(), {}, {PrintBlock("あ")}, true);
    EXPECT_EQ(plain->GetProperty().m_top, 0);
}

TEST_F(CBackLogStore, VoicePassagesBecomeLinksThatReplayTheVoice)
{
    const CScriptBlock voice = Tag("voice", {{"file", "v001"}, {"id", "3"}, {"size", "20"}});
    auto layer = NewLayer();
    backlog->RenderPage(layer.get(), {FontOfSize(24)},
                        {PrintBlock("あ"), voice, PrintBlock("いう"), Tag("/voice"), PrintBlock("え")}, false);
    // Text inside the voice passage uses the voice's size 20; after "/voice" it returns to the
    // stack's 24.
    EXPECT_EQ(BaseAdvances(*layer), (std::vector<int>{24, 20, 20, 24})) << "the voice's font, then back";
    ASSERT_EQ(layer->GetLinks().size(), 1u);
    const auto chars = layer->GetLinks()[0]->GetChars();
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_FALSE(layer->IsLinkOpen());

    // A click disables every link before it calls back; the replay turns them on again.
    layer->DisableLinks();
    EXPECT_FALSE(chars[0]->GetHoverLayer()->GetEventHandler(ILayer::CLICK));
    layer->GetLinks()[0]->GetCallback()();
    ASSERT_EQ(host.voices.size(), 1u);
    EXPECT_EQ(host.voices[0], voice);
    for (auto *c : chars)
        EXPECT_TRUE(c->GetHoverLayer()->GetEventHandler(ILayer::CLICK));

    // The link outlives the backlog that rendered it: the voice still plays through the engine.
    backlog.reset();
    // The callback still reaches the host after the backlog is gone, so it does not depend on the
    // backlog object.
    layer->GetLinks()[0]->GetCallback()();
    EXPECT_EQ(host.voices.size(), 2u);

    // ReplayVoice itself, with and without a layer.
    CBackLog other(&host, messageLayer);
    // With no layer, the voice still reaches the host; only the links are left alone.
    other.ReplayVoice(voice, nullptr);
    EXPECT_EQ(host.voices.size(), 3u);
}

TEST_F(CBackLogStore, ClearForgetsThePagesButKeepsTweensAndMargins)
{
    AddTextPage("あ");
    AddTextPage("い");
    backlog->GetScrollTweens(false, false).push_back(TweenInfo(CTextLayer::CTweenInfo::ALPHA, -255, 100, 0));
    backlog->SetMarginMiddle(12);
    // Clear empties the three page queues only; tween lists and the middle margin are settings
    // that outlast it.
    backlog->Clear();
    EXPECT_TRUE(backlog->GetPages().empty());
    EXPECT_TRUE(backlog->GetFontStacks().empty());
    EXPECT_TRUE(backlog->GetTagLists().empty());
    EXPECT_EQ(backlog->GetScrollTweens(false, false).size(), 1u);
    EXPECT_EQ(backlog->GetMarginMiddle(), 12);
}

TEST_F(CBackLogStore, ScrollTweenListsByDirectionAndWay)
{
    // The four lists are indexed by (up, out); each pair is distinct, and the same pair always
    // returns the same list.
    CBackLog::TweenList *downIn = &backlog->GetScrollTweens(false, false);
    CBackLog::TweenList *downOut = &backlog->GetScrollTweens(false, true);
    CBackLog::TweenList *upIn = &backlog->GetScrollTweens(true, false);
    CBackLog::TweenList *upOut = &backlog->GetScrollTweens(true, true);
    EXPECT_NE(downIn, downOut);
    EXPECT_NE(downIn, upIn);
    EXPECT_NE(downIn, upOut);
    EXPECT_NE(downOut, upIn);
    EXPECT_NE(downOut, upOut);
    EXPECT_NE(upIn, upOut);
    EXPECT_EQ(downIn, &backlog->GetScrollTweens(false, false)) << "the same list every time";
}

TEST_F(CBackLogStore, TheTemplateIsACleanCopyOfTheMessageLayer)
{
    // The template copies the message layer's settings (size 20) but not its text, and the message
    // layer keeps its own.
    messageLayer->GetProperty().m_size = 20;
    messageLayer->Print(Sjis("まえ").c_str());
    CBackLog copy(&host, messageLayer);
    EXPECT_EQ(messageLayer->GetCharCount(), 2) << "the message layer keeps its text";

    auto printed = NewLayer();
    printed->Print(Sjis("あ").c_str());
    copy.AddPage(*printed, {}, {PrintBlock("あ")}, false, "");
    host.area = {640, 480, 0.0f, 0.0f};
    // ResetView returns false when there are pages to place; the following Update is what renders
    // each page's object.
    ASSERT_FALSE(copy.ResetView());
    copy.Update(CMatrix2D(), 255.0f);
    const auto &object = copy.GetPages()[0].GetObject();
    ASSERT_TRUE(object);
    // The page was kept without fonts, so it takes the template's size of 20, not the printed
    // layer's 24.
    EXPECT_EQ(BaseAdvances(*object), (std::vector<int>{20})) << "the page in the template's style, alone";

    // Without a message layer nothing is rendered, and nothing breaks.
    CBackLog bare(&host, nullptr);
    bare.AddPage(*printed, {}, {PrintBlock("あ")}, false, "");
    ASSERT_FALSE(bare.ResetView());
    bare.Update(CMatrix2D(), 255.0f);
    bare.Draw(CMatrix2D(), 255.0f);
    EXPECT_FALSE(bare.GetPages()[0].GetObject());
}
