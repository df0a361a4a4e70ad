// The bundled demo game played on a software stage: by clicks, by automode from the A key, and by skipping from
// the Shift or Ctrl key, each to its last page, which waits for the player's choice, with nothing reported; closed
// part-way and started again at its bookmark; the backlog over a hidden page and hidden figures, and the text
// hidden by the Space key; every page laid out clear of the figures; and its first page drawn with the title
// picture, the text and the page glyph.
#include "PresentationTestSupport.h"

#include "graphics/BoundsPolygon.h"
#include "graphics/CUISlider.h"
#include "text/CBackLog.h"

#include "win32/graphics/CVideo.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

class DemoGameTest : public PresentationTagTest
{
protected:
    // The demo's files in the scratch game folder, its settings on the board, and the engine booted on a screen of
    // the demo's size, on the software renderer or on the GPU renderer (skipped when that does not start). The
    // demo's own message layer is kept.
    void BootDemo(bool gpu = false)
    {
        namespace fs = std::filesystem;
        const fs::path demo = fs::path(TAVMERE_TEST_SOURCE_DIR) / ".." / "demo";
        const auto overwrite = fs::copy_options::overwrite_existing | fs::copy_options::recursive;
        for (const char *file :
             {"main.iet", "macro.iet", "layers.iet", "menu.iet", "media.iet", "effects.iet", "image", "sound", "movie"})
            fs::copy(demo / file, m_directory.Path() + "/" + file, overwrite);
        // The demo plays music: without a chosen driver SDL would try the machine's sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        OpenScreen(640, 480, gpu, "utf-8", WARNING);
        m_engine = std::make_unique<CMessageEngine>(m_window.get());
        if (gpu && Stage().IsSoftwareRenderer())
        {
            if (IsGpuRequired())
                FAIL() << "OpenGL is required here";
            GTEST_SKIP() << "no OpenGL on this machine";
        }
        if (gpu)
            KeepGraphicsDriversLoaded();
        ASSERT_FALSE(m_engine->Boot());
    }

    // What the demo printed with "debugprint", in order, and every line that is not the demo's own.
    std::vector<std::string> Progress() const { return DebugPrints(Lines()); }
    std::vector<std::string> Reported() const { return WithoutDebugPrints(Lines()); }

    // Near-white pixels (text) in a rectangle of a screenshot.
    static int WhitePixels(ISurface &screen, int left, int top, int right, int bottom)
    {
        int white = 0;
        for (int x = left; x < right; ++x)
            for (int y = top; y < bottom; ++y)
                white += Channel(Rgb(screen, x, y), 0) > 220 && Channel(Rgb(screen, x, y), 16) > 220 ? 1 : 0;
        return white;
    }

    // Frames of 16 ms with no key.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }

    // PlayUntil the last page waits at its links (or the game ends).
    int PlayToTheEnd(int key)
    {
        return PlayUntil(key, [this]() { return AtTheEnd() || Engine().GetStatus() == STATUS::END; });
    }

    // The last page shows and waits for the player's choice.
    bool AtTheEnd()
    {
        return Engine().GetStatus() == STATUS::STOP && !Progress().empty() && Progress().back() == "the demo ends";
    }

    // The last page waits at its two links; the window stays open.
    void ExpectTheLastPageWaits()
    {
        EXPECT_TRUE(AtTheEnd()) << int(Engine().GetStatus());
        EXPECT_EQ(Text().GetLinks().size(), 2u) << "play again, quit";
        Frames(120);
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "nothing but a choice moves the last page on";
    }

    // The middle of the first character of a link of the current page, where a click reaches it.
    std::pair<int, int> LinkPoint(size_t link)
    {
        const CTextLayer::COneChar *target = Text().GetLinks().at(link)->GetChars().front();
        for (const auto &line : Text().GetLines())
            for (const auto &block : line->GetBlocks())
                for (const auto &c : block->GetBaseChars())
                    if (c.get() == target)
                        return {100, int(line->GetY()) + line->GetHeight() / 2};
        return {-1, -1};
    }

    // Frames of 16 ms, the key tapped at click waits (none when 0), until done says so (at most a minute of game
    // time); the frame count.
    int PlayUntil(int key, const std::function<bool()> &done)
    {
        int frames = 0;
        for (; frames < 60 * 60 && !done(); ++frames)
        {
            // What the movie player's helper thread asks of the loop while a movie plays.
            if (Engine().GetStatus() == STATUS::VIDEO)
                platform::SendMessage(m_window->GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0);
            if (key != 0 && Engine().GetStatus() == STATUS::CLICK_WAIT && frames % 8 == 0)
                Tap(key);
            else
                Frame();
        }
        return frames;
    }

    const std::vector<std::string> m_pages = {"the demo starts",
                                              "page: music, effects and a voice",
                                              "page: a movie",
                                              "the movie is over",
                                              "page: Japanese text with ruby",
                                              "page: English text",
                                              "page: the keys",
                                              "page: a timed wait",
                                              "page: a link menu",
                                              "page: fonts",
                                              "page: the glyph",
                                              "page: tweens, a rule transition and a slider",
                                              "page: a classic with ruby",
                                              "the demo ends"};
};

TEST_F(DemoGameTest, ClicksPlayItToItsEnd)
{
    BootDemo();
    PlayToTheEnd(KEY_RETURN);
    ExpectTheLastPageWaits();
    EXPECT_EQ(Progress(), m_pages);
    EXPECT_THAT(Reported(), IsEmpty());
    EXPECT_EQ(Engine().GetServices().backLog->GetPages().size(), 12u) << "every page went to the backlog";
}

TEST_F(DemoGameTest, AutomodeFromTheKeyPlaysItThroughWithoutClicks)
{
    BootDemo();
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Tap(KEY_A);
    EXPECT_EQ(Var("s.status.automode"), "1");
    const int frames = PlayToTheEnd(0);
    EXPECT_TRUE(AtTheEnd());
    EXPECT_EQ(Var("s.status.automode"), "0") << "the last page stops automode";
    EXPECT_EQ(Progress(), m_pages);
    EXPECT_THAT(Reported(), IsEmpty());
    // Fourteen click waits of a second each and the timed wait of two.
    EXPECT_GT(frames, 16 * 1000 / 16);
}

// A skip from the title, by a tap of Shift or by Ctrl held, runs through every page at one page a frame and stops
// at the last one, which waits with the window open, Ctrl still held or not: a skip never closes the demo.
TEST_F(DemoGameTest, ASkipFromTheTitleStopsAtTheLastPage)
{
    struct Skip
    {
        const char *name;
        int key;
        bool held;
        const char *variable;
    };
    for (const Skip &skip : {Skip{"Shift tapped", KEY_SHIFT, false, "s.status.commandskip"},
                             Skip{"Ctrl held", KEY_CTRL, true, "s.status.controlskip"}})
    {
        SCOPED_TRACE(skip.name);
        BootDemo();
        Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "the title";
        platform::SetKeyDown(skip.key, true);
        Frame();
        EXPECT_EQ(Var(skip.variable), "1");
        if (!skip.held)
            platform::SetKeyDown(skip.key, false);
        const int frames = PlayToTheEnd(0);
        EXPECT_LT(frames, 40) << "no click wait and no timed wait holds a skip";
        ExpectTheLastPageWaits();
        platform::SetKeyDown(skip.key, false);
        Frames(2);
        EXPECT_EQ(Var(skip.variable), "0");
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        EXPECT_EQ(Progress(), m_pages);
        EXPECT_THAT(Reported(), IsEmpty());
        Shutdown();
    }
}

// The last page's links: "play again" starts over from the title, without the skip that led there; "quit" ends
// the game.
TEST_F(DemoGameTest, TheLastPagePlaysAgainOrQuits)
{
    BootDemo();
    Frame();
    Tap(KEY_SHIFT);
    PlayToTheEnd(0);
    ASSERT_TRUE(AtTheEnd());
    const auto again = LinkPoint(0);
    ASSERT_GE(again.second, 0);
    ClickAt(again.first, again.second);
    PlayUntil(0, [this]() { return Engine().GetStatus() == STATUS::CLICK_WAIT; });
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(Var("s.status.commandskip"), "0");
    EXPECT_EQ(Progress().back(), "the demo starts") << "the title again";
    Frames(120);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "the title waits for a click";

    PlayToTheEnd(KEY_RETURN);
    ASSERT_TRUE(AtTheEnd());
    const auto quit = LinkPoint(1);
    ASSERT_GE(quit.second, 0);
    ClickAt(quit.first, quit.second);
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    EXPECT_THAT(Reported(), IsEmpty());
}

TEST_F(DemoGameTest, ClosedPartWayItGoesBackToThePageBeingRead)
{
    BootDemo();
    auto last = [this]() { return Progress().empty() ? std::string() : Progress().back(); };
    PlayUntil(KEY_RETURN, [&last]() { return last() == "page: the keys"; });
    ASSERT_EQ(last(), "page: the keys");
    // What closing the window does.
    Engine().SaveAutosaveOnClose();
    Shutdown();

    BootDemo();
    // The restored page shows its text over the page background again.
    for (int frames = 0; frames < 600 && Engine().GetStatus() != STATUS::CLICK_WAIT; ++frames)
        Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Stage().Draw();
    Stage().TakeScreenshot();
    ISurface &screen = *Stage().GetScreenshotSurface();
    EXPECT_GT(WhitePixels(screen, 24, 32, 300, 64), 100) << "the first line of the restored page";
    EXPECT_FALSE(Near(Rgb(screen, 100, 254), 0xffe08cu, 12)) << "the page background, not the title picture";
    PlayToTheEnd(KEY_RETURN);
    EXPECT_TRUE(AtTheEnd());
    EXPECT_THAT(Progress(), ElementsAre("the demo starts", "back to the bookmark of page 3", "page: the keys",
                                        "page: a timed wait", "page: a link menu", "page: fonts", "page: the glyph",
                                        "page: tweens, a rule transition and a slider", "page: a classic with ruby",
                                        "the demo ends"));
    EXPECT_THAT(Reported(), IsEmpty());
    // The restored page is the third one again, and the backlog holds the pages before it.
    EXPECT_EQ(Engine().GetServices().backLog->GetPages().size(), 12u);

    // Read to its end, the demo starts from its title next time.
    Shutdown();
    BootDemo();
    PlayToTheEnd(KEY_RETURN);
    EXPECT_EQ(Progress(), m_pages);
}

TEST_F(DemoGameTest, TheStoryShowsTheCharactersThatTheLayerTagsPlaced)
{
    BootDemo();
    PlayUntil(KEY_RETURN, [this]() {
        return !Progress().empty() && Progress().back() == "page: Japanese text with ruby" &&
               Engine().GetStatus() == STATUS::CLICK_WAIT;
    });
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Stage().Draw();
    Stage().TakeScreenshot();
    ISurface &screen = *Stage().GetScreenshotSurface();
    // The coat of the first figure in its own colours, and of the second, mirrored one through its blue tint.
    EXPECT_TRUE(Near(Rgb(screen, 430, 380), 0xbb4667u, 12)) << std::hex << Rgb(screen, 430, 380);
    EXPECT_TRUE(Near(Rgb(screen, 540, 388), 0x743666u, 12)) << std::hex << Rgb(screen, 540, 388);
    EXPECT_TRUE(Stage().GetRootLayerSet()->GetChild("star")) << "the twinkling star";
    EXPECT_THAT(Reported(), IsEmpty());
}

TEST_F(DemoGameTest, TheMenusSecondLinkLeadsStraightToItsPage)
{
    BootDemo();
    auto last = [this]() { return Progress().empty() ? std::string() : Progress().back(); };
    PlayUntil(KEY_RETURN, [&]() { return last() == "page: a link menu" && !Engine().m_shownGlyph.empty(); });
    ASSERT_EQ(last(), "page: a link menu");
    ASSERT_EQ(Text().GetLinks().size(), 2u);
    const auto second = LinkPoint(1);
    ASSERT_GE(second.second, 0);
    ClickAt(second.first, second.second);
    PlayToTheEnd(KEY_RETURN);
    EXPECT_TRUE(AtTheEnd());
    // Every page but the one the first link leads to.
    std::vector<std::string> pages = m_pages;
    pages.erase(std::find(pages.begin(), pages.end(), "page: fonts"));
    EXPECT_EQ(Progress(), pages);
    EXPECT_THAT(Reported(), IsEmpty());
}

// The box around each polygon.
void AddBoxes(const std::vector<CBoundsPolygon> &polygons, std::vector<CBoundsEnvelope> &boxes)
{
    for (const auto &polygon : polygons)
    {
        CBoundsEnvelope box;
        for (const auto &point : polygon.shape.outer())
            box.AddPoint(point.x(), point.y());
        boxes.push_back(box);
    }
}

// The screen boxes of what an object shows (placed inside a parent on the screen, if any): one for each glyph,
// picture or block of text.
std::vector<CBoundsEnvelope> ScreenBoxes(IDisplayObject &object, const CDisplayObject *parent = nullptr)
{
    CMatrix2D place;
    if (parent)
        parent->ApplyTransform(place);
    std::vector<CBoundsPolygon> polygons;
    object.CollectBounds(polygons, place, false);
    std::vector<CBoundsEnvelope> boxes;
    AddBoxes(polygons, boxes);
    return boxes;
}

// The screen boxes of the click glyph that follows the text of a page.
std::vector<CBoundsEnvelope> GlyphBoxes(CTextLayer &text)
{
    std::vector<CBoundsEnvelope> boxes;
    CMatrix2D page;
    text.ApplyTransform(page);
    for (const auto &line : text.GetLines())
    {
        CMatrix2D atLine(page);
        line->ApplyTransform(atLine);
        for (const auto &block : line->GetBlocks())
        {
            if (!block->GetInlineGlyph())
                continue;
            CMatrix2D atBlock(atLine);
            block->ApplyTransform(atBlock);
            std::vector<CBoundsPolygon> polygons;
            block->GetInlineGlyph()->CollectBounds(polygons, atBlock, false);
            AddBoxes(polygons, boxes);
        }
    }
    return boxes;
}

// Boxes whose right and bottom edges are inside them.
bool Overlap(const CBoundsEnvelope &a, const CBoundsEnvelope &b)
{
    return a.GetMinX() <= b.GetMaxX() && b.GetMinX() <= a.GetMaxX() && a.GetMinY() <= b.GetMaxY() &&
           b.GetMinY() <= a.GetMaxY();
}

std::string Describe(const CBoundsEnvelope &box)
{
    return "(" + std::to_string(int(box.GetMinX())) + "," + std::to_string(int(box.GetMinY())) + ")-(" +
           std::to_string(int(box.GetMaxX())) + "," + std::to_string(int(box.GetMaxY())) + ")";
}

// At every click wait of the demo and at its last page, neither the page's text, nor the click glyph, nor the volume
// slider runs over the figures or the twinkling star (the star that crosses the effects page flies over its text
// on purpose).
TEST_F(DemoGameTest, EveryPageIsLaidOutClearOfTheFigures)
{
    BootDemo();
    std::vector<std::string> overlaps;
    int waits = 0;
    auto check = [&]() {
        ++waits;
        const std::string page = Progress().back();
        std::vector<CBoundsEnvelope> shown = ScreenBoxes(Text());
        const size_t textBoxes = shown.size();
        for (const auto &box : GlyphBoxes(Text()))
            shown.push_back(box);
        if (!Engine().m_shownGlyph.empty() && shown.size() == textBoxes)
            overlaps.push_back(page + ": the click glyph is not at the end of the text");
        for (const auto &control : Stage().GetUIObjects())
            if (const auto *slider = dynamic_cast<const CUISlider *>(control.second.get()))
                for (const auto &part : {slider->GetTrack(), slider->GetKnob()})
                    for (const auto &box : ScreenBoxes(*part, slider))
                        shown.push_back(box);
        std::vector<std::string> figures = {"chara"};
        if (page.find("tweens") == std::string::npos)
            figures.push_back("star");
        for (const std::string &figure : figures)
        {
            const auto layer = Layer(figure);
            if (!layer || !layer->GetVisible() || layer->GetAlpha() == 0)
                continue;
            // One line for each page and figure: the box around everything of the page that overlaps it.
            CBoundsEnvelope over;
            for (const auto &figureBox : ScreenBoxes(*layer))
                for (const auto &box : shown)
                    if (Overlap(box, figureBox))
                    {
                        over.AddPoint(box.GetMinX(), box.GetMinY());
                        over.AddPoint(box.GetMaxX(), box.GetMaxY());
                    }
            const std::string overlap = page + ": " + Describe(over) + " over " + figure;
            if (over.HasPoints() && std::find(overlaps.begin(), overlaps.end(), overlap) == overlaps.end())
                overlaps.push_back(overlap);
        }
    };
    for (int frames = 0; frames < 60 * 60 && !AtTheEnd() && Engine().GetStatus() != STATUS::END; ++frames)
    {
        if (Engine().GetStatus() == STATUS::VIDEO)
            platform::SendMessage(m_window->GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0);
        if (Engine().GetStatus() == STATUS::CLICK_WAIT && !Engine().m_shownGlyph.empty())
        {
            check();
            Tap(KEY_RETURN);
        }
        else
            Frame();
    }
    ASSERT_TRUE(AtTheEnd());
    check();
    EXPECT_GT(waits, 20) << "every click wait was looked at";
    EXPECT_THAT(overlaps, IsEmpty());
}

TEST_F(DemoGameTest, TheWheelAndTheUpKeyShowThePagesReadSoFar)
{
    constexpr int KEY_UP = 38, KEY_ESC = 27;
    BootDemo();
    auto last = [this]() { return Progress().empty() ? std::string() : Progress().back(); };
    PlayUntil(KEY_RETURN, [&last]() { return last() == "page: English text"; });
    PlayUntil(0, [this]() { return Engine().GetStatus() == STATUS::CLICK_WAIT; });
    // The music and movie pages, then the two pages of text.
    ASSERT_EQ(Engine().GetServices().backLog->GetPages().size(), 4u);
    const CLinkableTextLayer &shown = *Stage().GetMessageLayers()["backlog"].layer;

    m_input->SetWheel(true);
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG) << "the wheel turned away opens the backlog";
    EXPECT_GT(shown.GetCharCount(), 0);
    m_input->SetWheel(false);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "turned back past the newest page it closes";
    Tap(KEY_UP);
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG) << "so does the Up key";
    Tap(KEY_ESC);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);

    PlayToTheEnd(KEY_RETURN);
    EXPECT_EQ(Progress(), m_pages);
    EXPECT_THAT(Reported(), IsEmpty());
}

// The alphas of the characters of the page being read, each once.
std::vector<int> PageAlphas(const CTextLayer &text)
{
    std::vector<int> alphas;
    for (const auto &line : text.GetLines())
        for (const auto &block : line->GetBlocks())
            for (const auto &c : block->GetBaseChars())
                if (std::find(alphas.begin(), alphas.end(), c->GetAlpha()) == alphas.end())
                    alphas.push_back(c->GetAlpha());
    return alphas;
}

TEST_F(DemoGameTest, TheBacklogShowsOverAHiddenPageAndHiddenFigures)
{
    constexpr int KEY_UP = 38, KEY_ESC = 27;
    BootDemo();
    PlayUntil(KEY_RETURN, [this]() {
        return !Progress().empty() && Progress().back() == "page: Japanese text with ruby" &&
               Engine().GetStatus() == STATUS::CLICK_WAIT;
    });
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    const CLinkableTextLayer &page = *Stage().GetMessageLayers()[""].layer;
    const CLinkableTextLayer &backlog = *Stage().GetMessageLayers()["backlog"].layer;
    ASSERT_THAT(PageAlphas(page), ElementsAre(255));
    auto coat = [this]() {
        Stage().Draw();
        Stage().TakeScreenshot();
        return Rgb(*Stage().GetScreenshotSurface(), 430, 380);
    };
    ASSERT_TRUE(Near(coat(), 0xbb4667u, 12)) << std::hex << coat();

    Tap(KEY_UP);
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    // The figures fade over a second, the page faster.
    Frames(70);
    EXPECT_GT(backlog.GetCharCount(), 0);
    EXPECT_THAT(PageAlphas(page), ElementsAre(0)) << "the page being read no longer shows under the backlog";
    for (const char *figure : {"chara", "star"})
        EXPECT_EQ(Stage().GetRootLayerSet()->GetChild(figure)->GetAlpha(), 0) << figure;
    EXPECT_FALSE(Near(coat(), 0xbb4667u, 60)) << std::hex << coat();

    Tap(KEY_ESC);
    Frames(70);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_THAT(PageAlphas(page), ElementsAre(255));
    EXPECT_TRUE(Near(coat(), 0xbb4667u, 12)) << std::hex << coat();
    EXPECT_THAT(Reported(), IsEmpty());
}

TEST_F(DemoGameTest, TheSpaceKeyHidesTheTextAndAnyKeyBringsItBack)
{
    constexpr int KEY_SPACE = 32;
    BootDemo();
    PlayUntil(KEY_RETURN, [this]() {
        return !Progress().empty() && Progress().back() == "page: Japanese text with ruby" &&
               Engine().GetStatus() == STATUS::CLICK_WAIT;
    });
    const CLinkableTextLayer &page = *Stage().GetMessageLayers()[""].layer;
    Tap(KEY_SPACE);
    ASSERT_EQ(Engine().GetStatus(), STATUS::HIDE);
    Frames(30);
    EXPECT_THAT(PageAlphas(page), ElementsAre(0));
    EXPECT_EQ(Stage().GetRootLayerSet()->GetChild("chara")->GetAlpha(), 255) << "the figures stay to be seen";
    Tap(KEY_RETURN);
    Frames(30);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "the key that brings the text back does not advance";
    EXPECT_THAT(PageAlphas(page), ElementsAre(255));
    EXPECT_THAT(Reported(), IsEmpty());
}

// The title page with its picture, its text and the page glyph, on either renderer.
class DemoScreenTest : public DemoGameTest, public ::testing::WithParamInterface<bool>
{};

TEST_P(DemoScreenTest, TheTitlePageShowsThePictureTheTextAndThePageGlyph)
{
    std::unique_ptr<COffscreenVideo> video;
    if (GetParam())
        video = std::make_unique<COffscreenVideo>();
    BootDemo(GetParam());
    if (IsSkipped() || HasFailure())
        return;
    Frame();
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(Engine().m_shownGlyph, "glyph_page") << "a page break follows the title's click wait";
    Stage().Draw();
    Stage().TakeScreenshot();
    ISurface &screen = *Stage().GetScreenshotSurface();
    // The top of the title's "T" (74 to 134, from 250), the dark sky, white text on the line below the empty first
    // one, and the page glyph after the text on the fourth line (from 32 x 3 = 96 pixels down).
    EXPECT_TRUE(Near(Rgb(screen, 100, 254), 0xffe08cu, 12)) << std::hex << Rgb(screen, 100, 254);
    EXPECT_LT(Channel(Rgb(screen, 600, 20), 16), 60);
    EXPECT_GT(WhitePixels(screen, 24, 32, 300, 64), 100) << "the first line of text";
    int glyphLeft = 0;
    for (int x = 639; x > 0 && glyphLeft == 0; --x)
        if (WhitePixels(screen, x, 96, x + 1, 128) > 0)
            glyphLeft = x;
    EXPECT_GT(glyphLeft, 500) << "the glyph stands after the text, right of the last word";
}

INSTANTIATE_TEST_SUITE_P(Renderers, DemoScreenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Gpu" : "Software"; });

} // namespace
} // namespace test
} // namespace tavmere
