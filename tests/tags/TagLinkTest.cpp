// The link tags on a booted engine: a click on linked text jumps or calls to the place the link names, in the
// file that was current when the link was made, and runs its handler tag; links switched off and on; a link
// that runs on to the next one; links that work again after a save and load; a link cut by a full page, whose
// rest is a link on the next page; the glow of a pointed link; the guide's save menu, whose links work again
// after each save and load.
#include "GuideExamples.h"
#include "PresentationTestSupport.h"

#include "text/CBackLog.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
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

// A point inside the first character of the page (full-width cells of 24 pixels below a ruby row).
constexpr int FIRST_X = 12, FIRST_Y = 24;

class TagLinkTest : public PresentationTagTest
{
protected:
    // A click on the first character of the page, then the frames the scenario runs.
    void ClickFirstCharacter()
    {
        ClickAt(FIRST_X, FIRST_Y);
        FramesWhile(STATUS::RUN);
    }
};

TEST_F(TagLinkTest, AClickRunsTheLinksPlaceInTheFileWhereTheLinkWasMade)
{
    struct Case
    {
        const char *link;
        std::vector<std::string> markers;
    };
    const Case cases[] = {
        {"[link label=a]", {"start", "main a"}},
        // No label: the first block of the file.
        {"[link]", {"start", "start"}},
        {"[link file=other.iet label=a]", {"start", "other a"}},
        // The handler tag runs at the new place, with the link's parameters.
        {"[link label=a handler=tag data=handled]", {"start", "handled", "main a"}},
        // A call comes back to the click wait behind it.
        {"[link label=sub call=1]", {"start", "sub", "after"}},
    };
    m_directory.Write("other.iet", "*a\n[tag data=\"other a\"]\n[stop]\n*b\n[stop]\n[tag data=after]\n[stop]\n");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.link);
        // The caret moves to another file before the click.
        Play("[tag data=start]\n" + std::string(c.link) +
             "あい[/link]\n[jump file=other.iet label=b]\n"
             "*a\n[tag data=\"main a\"]\n[stop]\n*sub\n[tag data=sub]\n[return]\n");
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
        ASSERT_EQ(Engine().GetCaret().m_fileName, "other.iet");
        ASSERT_EQ(Text().GetLinks().size(), 1u);
        const bool fileGiven = std::string(c.link).find("file=") != std::string::npos;
        EXPECT_EQ(Records()[0].GetAttribute("file"), fileGiven ? "other.iet" : "main.iet")
            << "recorded with the file filled in";
        ClickFirstCharacter();
        if (Engine().GetStatus() == STATUS::STOP && c.markers.back() == "after")
        {
            Engine().SetStatus(STATUS::RUN);
            FramesWhile(STATUS::RUN);
        }
        EXPECT_EQ(Markers(), c.markers) << DebuggerText(Engine());
        Shutdown();
    }
}

TEST_F(TagLinkTest, DisabledLinksIgnoreClicksUntilTheyAreEnabledAgain)
{
    for (const char *enable : {"linkreset", "linkenable"})
    {
        SCOPED_TRACE(enable);
        Play("[link label=a]あい[/link][linkdisable]\n[stop]\n*a\n[tag data=a]\n[stop]\n");
        ClickFirstCharacter();
        EXPECT_THAT(Markers(), IsEmpty());
        Engine().DispatchTag(CScriptBlock(enable), false);
        ClickFirstCharacter();
        EXPECT_THAT(Markers(), ElementsAre("a"));
        EXPECT_THAT(RecordedTags(), ElementsAre("link", "print:あい", "/link")) << "the switches are not recorded";
        Shutdown();
    }
}

TEST_F(TagLinkTest, ALinkRunsOnUntilTheNextLinkOrItsEnd)
{
    Play("[link label=a]あ[link label=b]いう[/link]え\n[stop]\n");
    ASSERT_EQ(Text().GetLinks().size(), 2u);
    EXPECT_EQ(Text().GetLinks()[0]->GetChars().size(), 1u);
    EXPECT_EQ(Text().GetLinks()[1]->GetChars().size(), 2u);
}

TEST_F(TagLinkTest, LinksWorkAgainAfterASavedGameIsLoaded)
{
    m_directory.Write("other.iet", "[stop]\n");
    Play("[link label=a]あい[/link]\n[save file=one.dat]\n[jump file=other.iet]\n*a\n[tag data=a]\n[stop]\n");
    Load("one.dat");
    FramesWhile(STATUS::RUN);
    ASSERT_EQ(Text().GetLinks().size(), 1u) << "rebuilt from the page's records";
    EXPECT_THAT(RecordedTags(), ElementsAre("link", "print:あい", "/link"));
    ClickFirstCharacter();
    EXPECT_THAT(Markers(), ElementsAre("a"));
}

TEST_F(TagLinkTest, APointedLinkGlows)
{
    // A message layer of its own draws with the engine's fonts.
    Play("[chgmsg id=look][link label=a]国国[/link]\n[stop]\n*a\n[stop]\n");
    const int darkBefore = CountPixels(0, 0, 48, 40, 0x000000, 8);
    PointAt(FIRST_X, FIRST_Y);
    for (int i = 0; i < 20; ++i)
        Frame();
    const int darkGlowing = CountPixels(0, 0, 48, 40, 0x000000, 8);
    EXPECT_LT(darkGlowing, darkBefore - 200) << "the cells light up";
    PointAt(300, 200);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(CountPixels(0, 0, 48, 40, 0x000000, 8), darkBefore) << "and go dark again";
}

// A menu of five links on one line of a box two lines high, the third link cut by the full page after "きい".
const std::string CUT_MENU = "選んでください。[rt]\n"
                             "[link label=a]あかい[/link]　[link label=b]あおい[/link]　[link label=c]きいろ[/link]　"
                             "[link label=d]みどり[/link]　[link label=e]しろ[/link]\n"
                             "[stop]\n"
                             "*a\n[tag data=a]\n[stop]\n*b\n[tag data=b]\n[stop]\n*c\n[tag data=c]\n[stop]\n"
                             "*d\n[tag data=d]\n[stop]\n*e\n[tag data=e]\n[stop]\n";

TEST_F(TagLinkTest, ALinkCutByAFullPageGoesOnAsALinkOnTheNextPage)
{
    Play(CUT_MENU, 240, 64);
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_TRUE(HasLine("main.iet(2): メッセージレイヤーがあふれました。(ろ)")) << "the warning stays";
    std::vector<std::string> queued;
    for (const CScriptBlock &block : Engine().GetCaret().m_injected)
        queued.push_back(block.GetTagName() + (block.HasAttribute("label") ? ":" + block.GetAttribute("label") : ""));
    EXPECT_THAT(queued, ElementsAre("rp", "link:c", "print"));
    ASSERT_EQ(Text().GetLinks().size(), 3u);
    EXPECT_EQ(Text().GetLinks()[2]->GetChars().size(), 2u) << "きい on the full page";

    // The player reads on: the rest of the menu is three links.
    Tap(KEY_RETURN);
    FramesWhile(STATUS::RUN);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_THAT(Units("ろ　みどり　しろ"), ElementsAre("ろ|　|み|ど|り|　|し|ろ"));
    std::vector<size_t> sizes;
    for (const auto &link : Text().GetLinks())
        sizes.push_back(link->GetChars().size());
    EXPECT_THAT(sizes, ElementsAre(1u, 3u, 2u));
    EXPECT_THAT(RecordedTags(), ElementsAre("link", "print:ろ", "/link", "print:　", "link", "print:みどり", "/link",
                                            "print:　", "link", "print:しろ", "/link"));
    EXPECT_EQ(Records()[0].GetAttribute("file"), "main.iet");

    // The backlog keeps the full page as it was shown and the next one as it is: the text once, in order.
    const auto &pages = Engine().GetServices().backLog->GetTagLists();
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> kept;
    for (const CScriptBlock &block : pages[0])
        kept.push_back(block.HasAttribute("data") ? block.GetTagName() + ":" + block.GetAttribute("data")
                                                  : block.GetTagName());
    EXPECT_EQ(kept.back(), "print:きい");
    EXPECT_EQ(kept[kept.size() - 2], "link");
}

TEST_F(TagLinkTest, EveryLinkOfACutMenuLeadsToItsLabelAlsoAfterALoad)
{
    struct Case
    {
        int x;
        bool saveAndLoad;
        const char *marker;
    };
    // On the next page "ろ" stands at 0, "みどり" from 48, "しろ" from 144.
    const Case cases[] = {{12, false, "c"}, {60, false, "d"}, {156, false, "e"},
                          {12, true, "c"},  {60, true, "d"},  {156, true, "e"}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.marker) + (c.saveAndLoad ? " after a load" : ""));
        Play(CUT_MENU, 240, 64);
        Tap(KEY_RETURN);
        FramesWhile(STATUS::RUN);
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
        if (c.saveAndLoad)
        {
            SaveAndLoad();
            FramesWhile(STATUS::RUN);
            ASSERT_EQ(Text().GetLinks().size(), 3u) << "rebuilt from the page's records";
        }
        ClickAt(c.x, FIRST_Y);
        FramesWhile(STATUS::RUN);
        EXPECT_THAT(Markers(), ElementsAre(c.marker)) << DebuggerText(Engine());
        Shutdown();
    }
}

TEST_F(TagLinkTest, OnlyALinkStillOpenAtTheFullPageIsCarried)
{
    struct Case
    {
        const char *name;
        std::string scenario;
        std::vector<std::string> queued;
        std::vector<std::string> nextPage;
    };
    const std::string lines = "あいうえおかきくけこ[rt]さしすせそたちつてと";
    const Case cases[] = {
        {"a link ended before the page filled", "[link label=a]" + lines + "[/link]な", {"rp", "print"}, {"print:な"}},
        {"a ruby base in an open link",
         "[link label=a]" + lines + "[ruby text=かんじ][print data=漢字][/ruby][/link]",
         {"rp", "link", "/ruby"},
         {"link", "/ruby", "/link"}},
        {"a link begun just before the full page",
         lines + "[link label=a]な[/link]",
         {"rp", "link", "print"},
         {"link", "print:な", "/link"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Play(c.scenario + "\n[stop]\n*a\n[tag data=a]\n[stop]\n", 240, 64);
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        std::vector<std::string> queued;
        for (const CScriptBlock &block : Engine().GetCaret().m_injected)
            queued.push_back(block.GetTagName());
        EXPECT_EQ(queued, c.queued);
        Tap(KEY_RETURN);
        FramesWhile(STATUS::RUN);
        EXPECT_EQ(RecordedTags(), c.nextPage);
        Shutdown();
    }
}

// The guide's soft end: "Play again" fades the picture and the text to black over a second, the reset keeps the
// screen black for another second, and the first screen comes back as it showed at launch.
TEST_F(TagLinkTest, TheGuidesSoftEndFadesOutBeforeTheGameStartsOver)
{
    const std::string game = GuideExample("iet softend", "### Starting over").first;
    ASSERT_NE(game.find("[reset]"), std::string::npos);
    Play(game);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    // A patch of the picture below the text.
    const int patch = 200 * 60;
    EXPECT_EQ(CountPixels(60, 150, 200, 60, 0x3060a0, 4), patch);

    ClickAt(FIRST_X, FIRST_Y + 32);
    const uint32_t clicked = m_clock.now;
    while (m_clock.now < clicked + 480)
        Frame();
    EXPECT_EQ(CountPixels(60, 150, 200, 60, 0x18304f, 12), patch) << "halfway to black";
    FramesWhile(STATUS::WAIT);
    ASSERT_EQ(Engine().GetStatus(), STATUS::TRANSITION) << "the reset's second of black";
    EXPECT_EQ(CountPixels(0, 0, 320, 240, 0x000000, 0), 320 * 240) << "the picture and the text are gone";
    const uint32_t black = m_clock.now;
    FramesWhile(STATUS::TRANSITION);
    EXPECT_NEAR(double(m_clock.now - black), 1000.0, 40.0);
    FramesWhile(STATUS::RUN);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(CountPixels(60, 150, 200, 60, 0x3060a0, 4), patch) << "the first screen is back, at once";
    EXPECT_GT(Text().GetCharCount(), 0) << "with its text";
}

TEST_F(TagLinkTest, AClickOnALinkToAMissingLabelSaysSoWithTheLinksPlace)
{
    // The guide's own example, with the line it shows.
    const auto example = GuideExample("iet click");
    ASSERT_FALSE(example.first.empty());
    ASSERT_FALSE(example.second.empty());
    Play(example.first);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    ::testing::internal::CaptureStderr();
    ClickFirstCharacter();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, example.second);
    // The click did nothing else: the game still waits.
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(TagLinkTest, TheGuidesSaveMenuKeepsItsLinksWorkingAfterASaveOrALoad)
{
    // The guide's own example: links on the first three lines, "Save", "Load" and "Walk on".
    const std::string menu = GuideExample("iet savemenu", "### Saving and loading").first;
    ASSERT_FALSE(menu.empty());
    ASSERT_NE(menu.find("[linkreset]"), std::string::npos);
    auto clickLine = [&](int line) {
        ClickAt(FIRST_X, FIRST_Y + 32 * line);
        FramesWhile(STATUS::RUN);
    };
    enum : int
    {
        SAVE,
        LOAD,
        WALK
    };
    struct Case
    {
        std::string scenario;
        std::vector<int> clicks;
        bool walks;
    };
    std::string withoutReset = menu;
    for (size_t at; (at = withoutReset.find("[linkreset]\n")) != std::string::npos;)
        withoutReset.erase(at, std::string("[linkreset]\n").size());
    const Case cases[] = {
        {menu, {SAVE, WALK}, true},
        {menu, {SAVE, LOAD, WALK}, true},
        // Nothing saved yet: the load fails and comes back to the menu.
        {menu, {LOAD, WALK}, true},
        {menu, {SAVE, SAVE, LOAD, LOAD, WALK}, true},
        // Without the reset the first click leaves every link off, and the player is stuck.
        {withoutReset, {SAVE, WALK}, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario.size() == menu.size() ? "as in the guide" : "without linkreset");
        const std::filesystem::path saved = std::filesystem::path(m_directory.Path()) / "quick.dat";
        std::filesystem::remove(saved);
        Play(c.scenario);
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
        ASSERT_EQ(Text().GetLinks().size(), 3u);
        for (int click : c.clicks)
            clickLine(click);
        EXPECT_EQ(Engine().GetStatus(), c.walks ? STATUS::CLICK_WAIT : STATUS::STOP) << DebuggerText(Engine());
        EXPECT_EQ(LinesWith("print data=\"You walk on.\"").size(), c.walks ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(saved), c.clicks.front() == SAVE);
        if (c.walks)
        {
            // Every click reached its link.
            const auto clicked = [&](int link) {
                return static_cast<size_t>(std::count(c.clicks.begin(), c.clicks.end(), link));
            };
            EXPECT_EQ(LinesWith(": save file=").size(), clicked(SAVE));
            EXPECT_EQ(LinesWith(": load file=").size(), clicked(LOAD));
        }
        Shutdown();
    }
}

// The guide's right-click menu: a save on the first page, a load from the second; the loaded game is back at
// the first page's wait with the menu gone, and goes on from there. The menu that returns to its links after the
// save brings the loaded game back inside the menu instead.
TEST_F(TagLinkTest, TheGuidesRightClickMenuBringsALoadedGameBackToTheStory)
{
    const std::string menu = GuideExample("iet rclickmenu", "### A save and load menu on the right button").first;
    const std::string story = GuideExample("iet rclickstory", "### A save and load menu on the right button").first;
    ASSERT_NE(menu.find("[save file=menu.dat]\n[jump label=leave]"), std::string::npos);
    ASSERT_FALSE(story.empty());
    std::string obvious = menu;
    obvious.replace(obvious.find("[save file=menu.dat]\n[jump label=leave]"),
                    std::string("[save file=menu.dat]\n[jump label=leave]").size(),
                    "[save file=menu.dat]\n[linkreset]\n[jump label=menu]");
    enum : int
    {
        SAVE,
        LOAD,
        BACK
    };
    auto rightClick = [&] {
        platform::SetKeyDown(platform::VK_RBUTTON, true);
        Frame();
        platform::SetKeyDown(platform::VK_RBUTTON, false);
        Frame();
        FramesWhile(STATUS::RUN);
    };
    auto clickLink = [&](int line) {
        ASSERT_EQ(Var("s.current_message_layer"), "menu");
        ClickAt(FIRST_X, FIRST_Y + 32 * line);
        FramesWhile(STATUS::RUN);
    };
    auto clickPage = [&] {
        ClickAt(300, 230);
        FramesWhile(STATUS::RUN);
    };
    for (const bool asInTheGuide : {true, false})
    {
        SCOPED_TRACE(asInTheGuide ? "as in the guide" : "returning to the menu after the save");
        std::filesystem::remove(std::filesystem::path(m_directory.Path()) / "menu.dat");
        m_directory.Write("rclick.iet", asInTheGuide ? menu : obvious);
        Boot(story);
        // The menu's own message layer, laid out as the page's for the clicks.
        std::shared_ptr<CLinkableTextLayer> menuLayer = testing::MakeFixedLayer();
        menuLayer->SetCharset(Engine().GetCharset());
        menuLayer->GetProperty().m_width = 240;
        menuLayer->GetProperty().m_height = 96;
        Stage().GetMessageLayers()["menu"].layer = menuLayer;
        Frame();
        FramesWhile(STATUS::RUN);
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        ASSERT_EQ(Var("page"), "1");

        rightClick();
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP) << "the menu waits at its links";
        clickLink(SAVE);
        if (!asInTheGuide)
            clickLink(BACK);
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << DebuggerText(Engine());
        EXPECT_EQ(Var("s.current_message_layer"), "");
        clickPage();
        ASSERT_EQ(Var("page"), "2");

        rightClick();
        clickLink(LOAD);
        EXPECT_EQ(Var("page"), "1") << "the game of the save";
        if (asInTheGuide)
        {
            EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "back at the first page's wait";
            EXPECT_EQ(Var("s.current_message_layer"), "");
            const auto shown = Stage().GetMessageLayers().find("menu");
            ASSERT_NE(shown, Stage().GetMessageLayers().end());
            EXPECT_EQ(shown->second.layer->GetCharCount(), 0) << "the menu is gone";
            clickPage();
            EXPECT_EQ(Var("page"), "2") << "the story goes on";
        }
        else
        {
            EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "inside the menu";
            EXPECT_EQ(Var("s.current_message_layer"), "menu");
        }
        Shutdown();
    }
}

} // namespace
} // namespace test
} // namespace tavmere
