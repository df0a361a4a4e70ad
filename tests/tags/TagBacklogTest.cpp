// The backlog tags: how pages are written, whether and where the player may open the backlog and what it hides
// meanwhile, the backlog as a scrollable column in the layer tree with its queries, browsing it by the keys and
// the wheel, a voice link clicked on a backlog page, and all of it in a restored game.
#include "EventTestSupport.h"

#include "engine/CSaveData.h"
#include "graphics/CTavmereLayer.h"
#include "text/CBackLog.h"
#include "text/CLinkableTextLayer.h"

#include <gmock/gmock.h>

#include <set>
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

// Three pages of one, two and three characters in the backlog, then the game stops.
const std::string THREE_PAGES = "あ[rp]いう[rp]えおか[rp]\n";

class TagBacklogTest : public EventTagTest
{
protected:
    // The service is read on every call, because SaveAndLoad puts a new backlog in its place.
    const CBackLog &Backlog() { return *Engine().GetServices().backLog; }
    int Int(const std::string &name) { return Engine().GetVariables().GetInt(name); }
    // The message layer named by the backlog settings, on which the page being browsed is printed.
    CLinkableTextLayer &Shown()
    {
        return *Stage().GetMessageLayers()[Engine().GetServices().backlogSettings.layer].layer;
    }
};

TEST_F(TagBacklogTest, TheSwitchesOfWritingFollowTheirFlagRules)
{
    struct Case
    {
        const char *tags;
        bool write;
    };
    // Writing is on by default, as the last case shows; [writebacklog] without mode turns it off,
    // and an empty write= on backloglayer also reads as off.
    const Case cases[] = {
        {"[writebacklog]", false},
        {"[writebacklog][writebacklog mode=1]", true},
        {"[writebacklog mode=0]", false},
        {"[backloglayer write=]", false},
        {"[writebacklog][backloglayer write=1]", true},
        {"[backloglayer write=0]", false},
        {"[backloglayer includefont=1]", true},
    };
    for (const Case &c : cases)
    {
        // Each case writes one single-character page, so the page count shows whether writing was
        // on.
        Boot(std::string(c.tags) + "あ[rp]\n[stop]\n");
        Frame();
        EXPECT_EQ(Engine().GetServices().backlogSettings.write, c.write) << c.tags;
        EXPECT_EQ(Backlog().GetPages().size(), c.write ? 1u : 0u) << c.tags;
        Shutdown();
    }

    // An empty includefont on backloglayer and 0 on backlog both switch font keeping off, while
    // the tag dispatched next shows that backlog reads an empty value as on.
    Boot("[backloglayer includefont=][backlog includefont=0]\n[stop]\n");
    Frame();
    EXPECT_FALSE(Engine().GetServices().backlogSettings.includeFont);
    Engine().DispatchTag(CScriptBlock("backlog", "includefont", "", 1), false);
    EXPECT_TRUE(Engine().GetServices().backlogSettings.includeFont) << "\"backlog\" reads an empty value as on";
}

TEST_F(TagBacklogTest, TheBacklogTagSetsWhatTheBacklogShowsAndHides)
{
    // The indicator under the key "other" is set by hand before the tag runs, to show that backlog
    // changes only the entry under the empty key.
    Boot("[backlog layer=icon hide=bg,ui.panel]\n[stop]\n");
    Engine().GetServices().backlogSettings.icons["other"] = CIconInfo{};
    Engine().GetServices().backlogSettings.icons["other"].enabled = true;
    Engine().GetServices().backlogSettings.icons["other"].layer = "its";
    Frame();
    EXPECT_TRUE(Engine().GetServices().backlogSettings.allowed) << "allow is on unless it is 0";
    EXPECT_EQ(Engine().GetServices().backlogSettings.hide, (std::set<std::string>{"bg", "ui.panel"}));
    EXPECT_TRUE(Engine().GetServices().backlogSettings.icons[""].enabled);
    EXPECT_EQ(Engine().GetServices().backlogSettings.icons[""].layer, "icon");

    // A backlog tag without hide= or layer= turns the default indicator off but leaves the hide
    // list and the layer name alone.
    Engine().DispatchTag(CScriptBlock("backlog", "allow", "0", 2), false);
    EXPECT_FALSE(Engine().GetServices().backlogSettings.allowed);
    EXPECT_FALSE(Engine().GetServices().backlogSettings.icons[""].enabled) << "without layer= the indicator is off";
    EXPECT_EQ(Engine().GetServices().backlogSettings.icons[""].layer, "icon") << "and its layer is kept";
    EXPECT_TRUE(Engine().GetServices().backlogSettings.icons["other"].enabled) << "other message layers keep theirs";
    EXPECT_EQ(Engine().GetServices().backlogSettings.hide.size(), 2u) << "without hide= the list stays";

    const std::shared_ptr<CLinkableTextLayer> current = Stage().GetCurrentMessageLayer();
    // messagelayer= makes a message layer of that name for the backlog without making it current.
    Engine().DispatchTag(CScriptBlock("backlog", "messagelayer", "log", 3), false);
    EXPECT_EQ(Engine().GetServices().backlogSettings.layer, "log");
    EXPECT_EQ(Stage().GetMessageLayers().count("log"), 1u);
    EXPECT_EQ(Stage().GetCurrentMessageLayer(), current) << "the current message layer stays current";
}

TEST_F(TagBacklogTest, ClearingKeepsOrEmptiesThePages)
{
    struct Case
    {
        const char *tag;
        size_t pages;
    };
    // [backlog] clears only for clear=1, while [backloglayer] clears whenever clear is given, even
    // as 0.
    for (const Case &c : {Case{"[backlog clear=0]", 3}, Case{"[backlog clear=1]", 0}, Case{"[backlog]", 3},
                          Case{"[backloglayer clear=0]", 0}, Case{"[backloglayer]", 3}})
    {
        Boot(THREE_PAGES + c.tag + "\n[stop]\n");
        Frame();
        EXPECT_EQ(Backlog().GetPages().size(), c.pages) << c.tag;
        Shutdown();
    }
}

TEST_F(TagBacklogTest, BindingPutsTheColumnIntoTheLayerTreeOnlyWithPages)
{
    // The first bind finds no pages, so it adds no column and its page count is 0; the annotation
    // variable set before ね is attached to the fourth page, and the second bind adds the column
    // with margins 10, 200 and 30.
    Boot("[backloglayer bind=1 get_page_size=empty]\n" + THREE_PAGES +
         "[var name=s.backlog.annotation data=fourth]ね[rp]\n"
         "[backloglayer bind=1 get_page_size=n set_margin_top=10 set_margin_middle=200 set_margin_bottom=30][flip]\n"
         "[stop]\n");
    Frame();
    EXPECT_EQ(Int("empty"), 0);
    EXPECT_EQ(Int("n"), 4);
    const std::shared_ptr<CTavmereLayer> node = std::dynamic_pointer_cast<CTavmereLayer>(Layer("backlog"));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetKind(), CLayerSet::DISPLAY);
    EXPECT_TRUE(node->IsFixed());
    Frame();

    // Several queries are given in one tag; page= picks the zero-based page read by the annotation
    // and offset queries.
    Engine().DispatchTag(CScriptBlock("backloglayer", "get_displayed_page_min", "lo", 5), false);
    CScriptBlock query("backloglayer", "get_displayed_page_max", "hi", 6);
    query.SetAttribute("get_scroll_max", "max");
    query.SetAttribute("page", "3");
    query.SetAttribute("get_page_annotation", "note");
    query.SetAttribute("get_page_offset", "offset");
    Engine().DispatchTag(query, false);
    EXPECT_EQ(Int("hi"), 3) << "the column starts at its newest page";
    EXPECT_LT(Int("max"), 0) << "four pages 200 pixels apart do not fit";
    EXPECT_EQ(Var("note"), "fourth");
    EXPECT_EQ(Int("offset"), Backlog().GetPages()[3].GetY());
    // The fourth page lies below three gaps of 200 plus the top margin of 10, so its offset is
    // past 600.
    EXPECT_GT(Int("offset"), 600);

    // page=4 is past the last index 3, so the variable keeps the value set just before.
    query.SetAttribute("page", "4");
    query.SetAttribute("get_page_annotation", "unchanged");
    Engine().GetVariables().SetString("unchanged", "kept");
    Engine().DispatchTag(query, false);
    EXPECT_EQ(Var("unchanged"), "kept") << "a page past the last reads nothing";

    // A drag or the wheel moves the column by its top, which stays between the scroll maximum and 0.
    node->SetTop(0);
    Frame();
    EXPECT_EQ(Backlog().GetDisplayedPageMin(), 0) << "scrolled to the oldest page";
    // The top is clamped, so a far negative value stops at the scroll maximum, where the newest
    // page shows.
    node->SetTop(-100000);
    EXPECT_EQ(node->GetY(), Backlog().GetScrollMax());
    Frame();
    EXPECT_EQ(Backlog().GetDisplayedPageMax(), 3);

    // Clearing is refused while a column shows the pages.
    Engine().DispatchTag(CScriptBlock("backloglayer", "clear", "", 7), false);
    EXPECT_EQ(Backlog().GetPages().size(), 4u) << "a column being shown is not cleared";

    // Unbinding takes the node out of the tree at once, and no page counts as displayed any more.
    Engine().DispatchTag(CScriptBlock("backloglayer", "bind", "0", 8), false);
    EXPECT_FALSE(Layer("backlog"));
    EXPECT_EQ(Backlog().GetDisplayedPageMin(), -1);
    // The node still shown until the next flip keeps the backlog it holds.
    Frame();
    // Frames before and after the flip check that the old node can still draw until the flip drops
    // it.
    Engine().DispatchTag(CScriptBlock("flip", 9), false);
    Frame();
}

TEST_F(TagBacklogTest, TheWheelAndTheKeysBrowseTheBacklogPageByPage)
{
    // The [backlog] tag allows the backlog, and き starts a new page that the backlog does not
    // show, so browsing begins at the page of three characters.
    Boot(THREE_PAGES + "[backlog]\nき\n[stop]\n");
    FramesWhile(STATUS::RUN);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);

    // Wheel(true) turns away from the player; each further turn moves one page older.
    Wheel(true);
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG) << "the wheel away from the player opens the backlog";
    EXPECT_EQ(Shown().GetCharCount(), 3) << "at the newest page";
    Wheel(true);
    EXPECT_EQ(Shown().GetCharCount(), 2);
    Wheel(true);
    EXPECT_EQ(Shown().GetCharCount(), 1);
    Wheel(true);
    EXPECT_EQ(Shown().GetCharCount(), 1) << "the oldest page stays";
    Wheel(false);
    Wheel(false);
    EXPECT_EQ(Shown().GetCharCount(), 3);
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    Wheel(false);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "past the newest page the backlog closes";

    struct Way
    {
        int open, close;
    };
    // Each way opens by the up key and closes by ESC or the right button; the up key pressed while
    // open moves one page older.
    for (const Way &way : {Way{KEY_UP, KEY_ESC}, Way{KEY_UP, platform::VK_RBUTTON}})
    {
        MoveTo(100, 100);
        Tap(way.open);
        ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG) << way.open;
        Tap(KEY_UP);
        EXPECT_EQ(Shown().GetCharCount(), 2);
        Tap(way.close);
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << way.close;
    }
    // Auto mode must be allowed first, so KEY_A toggling it shows the keys reach the game again.
    Engine().GetServices().modes.m_autoModeAllowed = true;
    Tap(KEY_A);
    EXPECT_TRUE(Engine().GetServices().modes.m_autoMode) << "the keys work after the backlog";
}

TEST_F(TagBacklogTest, TheBacklogIsOffUntilTheGameAllowsIt)
{
    // No [backlog] tag has run, so neither the wheel nor the up key opens it, and allow=0 keeps it
    // closed.
    Boot(THREE_PAGES + "[stop]\n");
    FramesWhile(STATUS::RUN);
    for (int i = 0; i < 3; ++i)
        Wheel(true);
    Tap(KEY_UP);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);

    Engine().DispatchTag(CScriptBlock("backlog", "allow", "0", 1), false);
    Wheel(true);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(TagBacklogTest, WhileTheBacklogShowsItsLayersAreHiddenAndItsIndicatorShown)
{
    // bg is hidden and icon is the indicator while the backlog shows; icon is made invisible
    // before opening to show that the backlog makes it visible again.
    Boot("[lyc id=bg width=8 height=8 color=ffff0000][lyc id=icon width=8 height=8 color=ff00ff00][flip]\n" +
         THREE_PAGES + "[backlog hide=bg layer=icon]\n[stop]\n");
    FramesWhile(STATUS::RUN);
    Layer("icon")->SetVisible(false);
    Wheel(true);
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    // 70 frames give the fades time to end, so the alphas read below are their end values.
    for (int i = 0; i < 70; ++i)
        Frame();
    EXPECT_EQ(Layer("bg")->GetAlpha(), 0);
    EXPECT_TRUE(Layer("icon")->GetVisible());
    EXPECT_EQ(Layer("icon")->GetAlpha(), 255);
    Tap(KEY_ESC);
    for (int i = 0; i < 70; ++i)
        Frame();
    EXPECT_EQ(Layer("bg")->GetAlpha(), 255);
    EXPECT_EQ(Layer("icon")->GetAlpha(), 0);
}

TEST_F(TagBacklogTest, AVoiceLinkOnABacklogPageReplaysTheVoice)
{
    Boot("[backlog]\n[stop]\n");
    Frame();
    CScriptBlock voice("voice", "file", "v01", 1);
    // A page whose text sits between a voice tag and its closing tag, so its characters are linked
    // to the voice.
    Engine().GetServices().backLog->AddPage(
        Text(), {}, {voice, CScriptBlock("print", "data", "ああああ", 1), CScriptBlock("/voice", 1)}, true, "");
    Wheel(true);
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    // The voice plays through the effect tag, which reports that this one has no file.
    for (int x = 4; x < 200 && LinesWith("[voice file=\"v01\"]").empty(); x += 8)
    {
        Click(x, 12);
    }
    EXPECT_FALSE(LinesWith("[voice file=\"v01\"]").empty());
    EXPECT_EQ(Engine().GetStatus(), STATUS::BACKLOG) << "a click on the page does not close the backlog";
}

TEST_F(TagBacklogTest, ARestoredGameHasTheSettingsAndTheColumnItWasSavedWith)
{
    // The settings are saved after writebacklog has turned writing off, and the top margin is set
    // after the flip, so both must come back from the save.
    Boot(THREE_PAGES + "[backlog hide=bg layer=icon includefont=0 messagelayer=log][writebacklog]\n"
                       "[backloglayer id=column bind=1 set_margin_middle=7][flip][backloglayer set_margin_top=3]\n"
                       "[stop]\n");
    FramesWhile(STATUS::RUN);
    ASSERT_TRUE(Layer("column"));
    // A weak pointer lets the test see that the old backlog is freed by the load, not reused.
    const std::weak_ptr<CBackLog> saved = Engine().GetServices().backLog;
    SaveAndLoad();
    EXPECT_TRUE(saved.expired()) << "the restored game has a backlog of its own";
    EXPECT_TRUE(Engine().GetServices().backlogSettings.allowed);
    EXPECT_FALSE(Engine().GetServices().backlogSettings.write);
    EXPECT_FALSE(Engine().GetServices().backlogSettings.includeFont);
    // Binding with id=column replaced the earlier messagelayer=log as the backlog's layer.
    EXPECT_EQ(Engine().GetServices().backlogSettings.layer, "column");
    EXPECT_EQ(Engine().GetServices().backlogSettings.hide, (std::set<std::string>{"bg"}));
    EXPECT_EQ(Engine().GetServices().backlogSettings.icons[""].layer, "icon");
    ASSERT_EQ(Backlog().GetPages().size(), 3u);
    const std::shared_ptr<CLayerSet> column = Layer("column");
    ASSERT_TRUE(column) << "the column is bound again";
    EXPECT_EQ(Backlog().GetMarginTop(), 3);
    EXPECT_EQ(Backlog().GetMarginMiddle(), 7);
    Frame();
    Engine().DispatchTag(CScriptBlock("flip", 1), false);
    Frame();
    // Zero-based: 2 is the third and newest of the restored pages.
    EXPECT_EQ(Backlog().GetDisplayedPageMax(), 2) << "and shows the restored pages";

    // The column is unbound and the log layer chosen again, so the next save holds no column and
    // no log message layer.
    Engine().DispatchTag(CScriptBlock("backloglayer", "bind", "0", 1), false);
    Engine().DispatchTag(CScriptBlock("backlog", "messagelayer", "log", 1), false);
    SaveAndLoad();
    EXPECT_FALSE(Layer("column")) << "an unbound column stays unbound";
    EXPECT_EQ(Stage().GetMessageLayers().count("log"), 0u);
    Wheel(true);
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG) << "the backlog's message layer is made again when it opens";
    // The newly made log layer shows the newest page, the one of three characters.
    EXPECT_EQ(Stage().GetMessageLayers()["log"].layer->GetCharCount(), 3);
}

} // namespace
} // namespace test
} // namespace tavmere
