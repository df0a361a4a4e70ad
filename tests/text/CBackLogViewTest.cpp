// Showing the backlog: browsing page by page with the scenario's tweens, and the scrolling column (its layout,
// the scroll limits, which pages are rendered as the column moves, under any world matrix), with the store
// changing while something is shown.
#include "text/BackLogTestSupport.h"

#include "graphics/BoundsPolygon.h"
#include "graphics/CSurfaceManager.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/support/TestWindow.h"

#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

using INFO = CTextLayer::CTweenInfo;

const std::vector<std::string> kPageChars = SplitUtf8("あいうえおかきくけこさしすせそたちつてと");

// ---- page by page ----

class CBackLogBrowse : public CBackLogFixture
{
protected:
    // Three one-character pages are stored before the layer is made, so browsing starts at index 2
    // and can step back twice.
    void SetUp() override
    {
        CBackLogFixture::SetUp();
        AddTextPage("あ");
        AddTextPage("い");
        AddTextPage("う");
        shown = NewLayer();
    }

    // The text the bound layer shows, one string per line.
    std::string Shown()
    {
        shown->Layout();
        std::string text;
        for (const auto &line : PageText(*shown, SplitUtf8("あいう")))
            text += line;
        return text;
    }

    // The layer that ShowLastPage binds for browsing; it is reused by every step and by Close.
    std::shared_ptr<CLinkableTextLayer> shown;
};

TEST_F(CBackLogBrowse, StepsToBothEnds)
{
    // ShowLastPage returns false when it has bound the layer and shown a page; true means nothing
    // was shown, as NothingToShow checks.
    ASSERT_FALSE(backlog->ShowLastPage(shown));
    EXPECT_EQ(backlog->GetBoundLayer(), shown);
    // While browsing, the minimum holds the one shown page and the maximum stays -1; only the
    // column fills both.
    EXPECT_EQ(backlog->GetDisplayedPageMin(), 2);
    EXPECT_EQ(backlog->GetDisplayedPageMax(), -1);
    // Each rendered page's characters are numbered from 0 again, so the reader names them by the page.
    EXPECT_EQ(shown->GetCharCount(), 1);
    EXPECT_EQ(shown->GetLines()[0]->GetBlocks().size(), 1u);

    const char *older[] = {"い", "あ"};
    for (int i = 0; i < 2; ++i)
    {
        // Step(true, false) goes one page back and returns false while browsing goes on: the index
        // runs 2, then 1, then 0.
        EXPECT_FALSE(backlog->Step(true, false));
        EXPECT_EQ(backlog->GetDisplayedPageMin(), 1 - i);
        EXPECT_EQ(shown->GetCharCount(), 1) << older[i] << " alone";
    }
    // The oldest page: back does nothing.
    EXPECT_FALSE(backlog->Step(true, false));
    EXPECT_EQ(backlog->GetDisplayedPageMin(), 0);
    EXPECT_EQ(shown->GetCharCount(), 1);
    // With both directions asked for, back wins, so on the oldest page nothing moves instead of
    // going forward.
    EXPECT_FALSE(backlog->Step(true, true)) << "back is tested first";
    EXPECT_EQ(backlog->GetDisplayedPageMin(), 0);
    // Neither direction: the page stays and the backlog remains open.
    EXPECT_FALSE(backlog->Step(false, false));

    // Two forward steps climb from page 0 back to the newest page, 2.
    EXPECT_FALSE(backlog->Step(false, true));
    EXPECT_FALSE(backlog->Step(false, true));
    EXPECT_EQ(backlog->GetDisplayedPageMin(), 2);
    // Forward on the newest page: the engine closes the backlog.
    EXPECT_TRUE(backlog->Step(false, true));
    EXPECT_EQ(backlog->GetDisplayedPageMin(), 2);
}

TEST_F(CBackLogBrowse, ShowsTheTextOfEachPage)
{
    // Pages whose characters tell them apart by size.
    backlog->Clear();
    // The three pages print the same character at sizes 16, 20 and 24, so the base advance read
    // back names the page.
    for (int size : {16, 20, 24})
        AddPage({PrintBlock("あ")}, {FontOfSize(size)});
    ASSERT_FALSE(backlog->ShowLastPage(shown));
    // The newest page, size 24, comes first; each back step drops to the previous size, and a
    // forward step returns to 20.
    EXPECT_EQ(BaseAdvances(*shown), (std::vector<int>{24}));
    backlog->Step(true, false);
    EXPECT_EQ(BaseAdvances(*shown), (std::vector<int>{20}));
    backlog->Step(true, false);
    EXPECT_EQ(BaseAdvances(*shown), (std::vector<int>{16}));
    backlog->Step(false, true);
    EXPECT_EQ(BaseAdvances(*shown), (std::vector<int>{20}));
}

TEST_F(CBackLogBrowse, PlaysTheScenarioTweensOfEachDirection)
{
    // As the messages below show, the first flag picks the tweens of the leaving page and the
    // second the upward direction. Showing the last page and back steps play the down pair,
    // forward steps the up pair.
    backlog->GetScrollTweens(false, false).push_back(TweenInfo(INFO::ALPHA, -255, 100, 0));
    backlog->GetScrollTweens(false, true).push_back(TweenInfo(INFO::ALPHA, -255, 100, 0, true));
    backlog->GetScrollTweens(true, false).push_back(TweenInfo(INFO::ALPHA, -155, 100, 0));
    // The alpha of the first base character after a step tells which in-tween ran: 0 after the
    // down tweens, 100 after the up tweens.
    auto firstAlpha = [&] { return shown->GetLines()[0]->GetBlocks()[0]->GetBaseChars()[0]->GetAlpha(); };

    ASSERT_FALSE(backlog->ShowLastPage(shown));
    EXPECT_EQ(firstAlpha(), 0) << "down in";
    backlog->Step(true, false);
    EXPECT_EQ(firstAlpha(), 0) << "down in";
    EXPECT_FALSE(shown->GetFadingLines().empty()) << "down out: the old page fades while the new one comes";
    backlog->Step(false, true);
    EXPECT_EQ(firstAlpha(), 100) << "up in";
    EXPECT_TRUE(shown->GetFadingLines().empty()) << "up out is empty: the old page went at once";

    // The up-out tweens are added only now. The forward step above had none, so its old page left
    // at once, while Close plays them.
    backlog->GetScrollTweens(true, true).push_back(TweenInfo(INFO::ALPHA, -255, 100, 0, true));
    backlog->Close();
    EXPECT_EQ(shown->GetCharCount(), 0) << "closing clears the layer";
    EXPECT_FALSE(shown->GetFadingLines().empty()) << "with the up-out tweens";
    EXPECT_FALSE(backlog->GetBoundLayer());
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);
}

TEST_F(CBackLogBrowse, NothingToShow)
{
    // A null layer: nothing is bound and true comes back. Steps then also return true, since no
    // layer is bound to step in.
    EXPECT_TRUE(backlog->ShowLastPage(nullptr));
    EXPECT_FALSE(backlog->GetBoundLayer());
    EXPECT_TRUE(backlog->Step(true, false)) << "no bound layer";
    EXPECT_TRUE(backlog->Step(false, false));

    backlog->Clear();
    // An empty store reports nothing to show even with a real layer, which is left without
    // characters.
    EXPECT_TRUE(backlog->ShowLastPage(shown));
    EXPECT_FALSE(backlog->GetBoundLayer());
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);
    EXPECT_EQ(shown->GetCharCount(), 0);

    // Closing an idle backlog changes nothing.
    backlog->Close();
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);
    EXPECT_EQ(backlog->GetDisplayedPageMax(), -1);
}

TEST_F(CBackLogBrowse, ClearingWhileBrowsingLeavesNothingToStepTo)
{
    ASSERT_FALSE(backlog->ShowLastPage(shown));
    backlog->Step(true, false);
    // After Clear, steps in either direction return true, but the layer stays bound until Close
    // releases and empties it.
    backlog->Clear();
    EXPECT_TRUE(backlog->Step(true, false)) << "the engine closes the backlog";
    EXPECT_TRUE(backlog->Step(false, true));
    EXPECT_EQ(backlog->GetBoundLayer(), shown);
    backlog->Close();
    EXPECT_FALSE(backlog->GetBoundLayer());
    EXPECT_EQ(shown->GetCharCount(), 0);

    // Pages dropped from the front while browsing: the same page stays shown under its new index.
    for (int i = 0; i < 101; ++i)
        AddTextPage("あ", "p" + std::to_string(i));
    ASSERT_FALSE(backlog->ShowLastPage(shown));
    backlog->Step(true, false);
    AddTextPage("い", "p101");
    EXPECT_EQ(backlog->GetDisplayedPageMin(), 98);
    EXPECT_EQ(backlog->GetPages()[98].GetAnnotation(), "p99");
}

// ---- the column ----

class CBackLogColumn : public CBackLogFixture
{
protected:
    // Pages of the given heights (100 pixels wide), each printing one character of kPageChars.
    void MakePages(const std::vector<int> &heights)
    {
        // Pages and tag lists are written with the backlog's own field ids and loaded back, so
        // each page gets exactly the height asked for.
        std::deque<CBackLog::CPage> pages;
        std::deque<CBackLog::TagList> tags;
        for (size_t i = 0; i < heights.size(); ++i)
        {
            // Boxes are inclusive: a page of height 300 spans rows 0 to 299, and the width of 100
            // spans 0 to 99.
            CBackLog::CBox box{0.0f, 0.0f, 99.0f, static_cast<float>(heights[i] - 1)};
            pages.emplace_back(box, "page " + std::to_string(i));
            tags.push_back({PrintBlock(kPageChars[i % kPageChars.size()])});
        }
        CSerializer writer;
        writer.Write(pages, CBackLog::FIELD_PAGES);
        writer.Write(tags, CBackLog::FIELD_TAG_LISTS);
        LoadBackLog(*backlog, writer.GetBuffer());
        ASSERT_EQ(backlog->GetPages().size(), heights.size());
    }

    void Frame(const CMatrix2D &world = CMatrix2D())
    {
        // One frame: Update and then Draw, both under the same world matrix.
        backlog->Update(world, 255.0f);
        backlog->Draw(world, 255.0f);
    }

    // Pages that hold a rendered layer.
    std::vector<int> Rendered() const
    {
        // A page counts as rendered exactly when it holds an object.
        std::vector<int> out;
        for (size_t i = 0; i < backlog->GetPages().size(); ++i)
            if (backlog->GetPages()[i].GetObject())
                out.push_back(static_cast<int>(i));
        return out;
    }
    std::vector<int> Range(int first, int last) const
    {
        std::vector<int> out;
        for (int i = first; i <= last; ++i)
            out.push_back(i);
        return out;
    }
    void ExpectShown(int first, int last, const std::string &where)
    {
        EXPECT_EQ(backlog->GetDisplayedPageMin(), first) << where;
        EXPECT_EQ(backlog->GetDisplayedPageMax(), last) << where;
        // Both bounds and the rendered set are checked, so a page left rendered outside the shown
        // range also fails.
        EXPECT_EQ(Rendered(), Range(first, last)) << where << ": exactly the shown pages are rendered";
    }
};

TEST_F(CBackLogColumn, StacksPagesWithMarginsAndStartsAtTheNewest)
{
    // Page 0 lands at the top margin, 10. Page 1 lands at 10 + 300 + 20 = 330, and its view box
    // ends at 330 + 199 = 529.
    MakePages({300, 200});
    backlog->SetMarginTop(10);
    backlog->SetMarginMiddle(20);
    backlog->SetMarginBottom(30);
    ASSERT_FALSE(backlog->ResetView());
    Frame();
    EXPECT_EQ(backlog->GetPages()[0].GetY(), 10);
    EXPECT_EQ(backlog->GetPages()[1].GetY(), 330);
    EXPECT_EQ(backlog->GetPages()[1].GetViewBox().minY, 330.0f);
    EXPECT_EQ(backlog->GetPages()[1].GetViewBox().maxY, 529.0f);
    // 10 + 300 + 20 + 200 + 20 + 30 = 580 pixels on a 480-pixel screen.
    EXPECT_EQ(backlog->GetScrollMax(), -100);
    // The column opens at its scroll maximum, so the newest page's end meets the screen's bottom.
    EXPECT_EQ(backlog->GetY(), -100);
    ExpectShown(0, 1, "both pages meet the screen");
    EXPECT_EQ(backlog->GetPages()[1].GetObject()->GetY(), 330) << "a rendered page stands at its place";
    EXPECT_EQ(backlog->GetPages()[1].GetObject()->GetProperty().m_top, 0);

    // Scrolling stays between the newest page's end and the oldest page's start.
    struct Case
    {
        int set;
        int expected;
    } cases[] = {{-1000, -100}, {50, 0}, {-40, -40}, {-20, -20}, {-100, -100}, {-101, -100}};
    for (const auto &c : cases)
    {
        backlog->SetTop(c.set);
        EXPECT_EQ(backlog->GetY(), c.expected) << "set " << c.set;
    }

    // A column that fits on the screen does not scroll.
    MakePages({100, 100});
    ASSERT_FALSE(backlog->ResetView());
    Frame();
    EXPECT_GE(backlog->GetScrollMax(), 0);
    backlog->SetTop(-50);
    EXPECT_EQ(backlog->GetY(), 0);
    ExpectShown(0, 1, "short column");
}

TEST_F(CBackLogColumn, RendersOnlyThePagesThatMeetTheScreen)
{
    // No margins are set here, so pages stand back to back: 480 - 2000 = -1520. Rows 1520 to 1999
    // touch page 7 (1400 to 1599) through page 9.
    MakePages(std::vector<int>(10, 200)); // a column of 2000 pixels, pages at 0, 200, ... 1800
    ASSERT_FALSE(backlog->ResetView());
    Frame();
    EXPECT_EQ(backlog->GetScrollMax(), -1520);
    ExpectShown(7, 9, "the screen shows 1520..1999");

    // Rows 1000 to 1479 meet page 5 (1000 to 1199), page 6 and page 7 (from 1400).
    backlog->SetTop(-1000); // 1000..1479
    Frame();
    ExpectShown(5, 7, "scrolled up by about two pages");

    backlog->SetTop(-1100); // 1100..1579
    Frame();
    ExpectShown(5, 7, "a little down");

    backlog->SetTop(-1200); // 1200..1679: page 5 ends at 1199
    Frame();
    ExpectShown(6, 8, "page 5 left at the top, page 8 came in at the bottom");

    // More than a screen in one frame: the page that now meets the screen is found and rendered.
    backlog->SetTop(0);
    Frame();
    ExpectShown(0, 2, "jumped to the top");
    const auto *page0 = backlog->GetPages()[0].GetObject().get();
    ASSERT_NE(page0, nullptr);
    // Page 0 was rendered during the jump, with its one character laid out.
    EXPECT_EQ(BaseAdvances(*page0), (std::vector<int>{24}));

    backlog->SetTop(-1520);
    Frame();
    ExpectShown(7, 9, "jumped to the bottom");

    // Touching counts: a page that starts on the screen's last row is shown.
    backlog->SetTop(-1121); // 1121..1600: page 8 starts at 1600
    Frame();
    ExpectShown(5, 8, "page 8 touches the bottom row");
}

TEST_F(CBackLogColumn, LetterboxMarginsNarrowTheScreen)
{
    MakePages(std::vector<int>(10, 200));
    // A back buffer of 640 x 560 with a 40-pixel band above and below the picture.
    host.area = {640, 560, 0.0f, 40.0f};
    ASSERT_FALSE(backlog->ResetView());
    Frame();
    EXPECT_EQ(backlog->GetScrollMax(), -1520) << "the picture is 480 pixels high";
}

// The pages that meet the visible picture, found independently of the column's own algorithm: each page's box is
// mapped forward onto the back buffer with the column's world matrix and tested against the picture.
std::vector<int> PagesOnScreen(const CBackLog &backlog, const CMatrix2D &parent, const IBackLogHost::CScreenArea &area)
{
    using Box = boost::geometry::model::box<BoundsPoint>;
    CMatrix2D world = parent;
    // The column's own transform is composed onto the parent, so the reference uses the same world
    // matrix the column draws with.
    backlog.ApplyTransform(world);
    const float left = std::trunc(area.offsetX);
    const float top = std::trunc(area.offsetY);
    // The picture box is inclusive and the bands come off both sides. With 960 x 600 and an
    // 80-pixel band, it spans x 80 to 879 and y 0 to 599.
    const Box screen(BoundsPoint(left, top),
                     BoundsPoint(left + std::trunc(float(area.width) - 2.0f * area.offsetX) - 1.0f,
                                 top + std::trunc(float(area.height) - 2.0f * area.offsetY) - 1.0f));
    std::vector<int> out;
    for (size_t i = 0; i < backlog.GetPages().size(); ++i)
    {
        const CBackLog::CBox &b = backlog.GetPages()[i].GetViewBox();
        const CRect rect(int(b.minX), int(b.minY), int(b.maxX), int(b.maxY), false);
        CBoundsPolygon mapped = TransformRectToPolygon(rect, world);
        // Turning or mirroring can reverse the ring's winding; correct() restores the orientation
        // and closure that Boost.Geometry expects before the test.
        boost::geometry::correct(mapped.shape);
        // intersects() also holds for shapes that only touch, matching the column's rule that a
        // page on the last row is shown.
        if (boost::geometry::intersects(mapped.shape, screen))
            out.push_back(static_cast<int>(i));
    }
    return out;
}

CMatrix2D Matrix(float tx, float ty, float degrees, float sx, float sy)
{
    CMatrix2D m;
    m.Translate(tx, ty);
    // Degrees are turned into radians before rotating.
    m.Rotate(degrees * 3.14159265f / 180.0f);
    m.Scale(sx, sy);
    return m;
}

TEST_F(CBackLogColumn, TheVisibleRangeFollowsAnyWorldMatrix)
{
    std::vector<int> heights;
    for (int i = 0; i < 14; ++i)
        heights.push_back(90 + (i * 37) % 120);
    struct Case
    {
        const char *name;
        CMatrix2D parent;
        IBackLogHost::CScreenArea area;
        int ownRotate;
        int ownScale;
    } cases[] = {
        {"identity", CMatrix2D(), {640, 480, 0.0f, 0.0f}, 0, 0x10000},
        {"picture scaled into a letterboxed back buffer",
         Matrix(80.0f, 0.0f, 0.0f, 1.25f, 1.25f),
         {960, 600, 80.0f, 0.0f},
         0,
         0x10000},
        {"scaled down and turned a quarter",
         Matrix(640.0f, 0.0f, 90.0f, 0.5f, 0.5f),
         {640, 480, 0.0f, 0.0f},
         0,
         0x10000},
        {"scaled and turned 30 degrees",
         Matrix(200.0f, -50.0f, 30.0f, 0.75f, 0.6f),
         {640, 480, 0.0f, 0.0f},
         0,
         0x10000},
        {"turned upside down", Matrix(640.0f, 480.0f, 180.0f, 1.0f, 1.0f), {640, 480, 0.0f, 0.0f}, 0, 0x10000},
        {"mirrored", Matrix(0.0f, 480.0f, 0.0f, 1.0f, -1.0f), {640, 480, 0.0f, 0.0f}, 0, 0x10000},
        {"the column itself turned", Matrix(900.0f, 0.0f, 0.0f, 1.0f, 1.0f), {640, 480, 0.0f, 0.0f}, 20, 0x10000},
    };
    for (const auto &c : cases)
    {
        // One backlog serves every case, so its own rotation and scale are set anew before the
        // pages are reloaded and laid out by ResetView.
        backlog->SetRotate(c.ownRotate);
        backlog->SetXScale(c.ownScale);
        backlog->SetYScale(c.ownScale);
        MakePages(heights);
        backlog->SetMarginTop(15);
        backlog->SetMarginMiddle(25);
        backlog->SetMarginBottom(35);
        host.area = c.area;
        ASSERT_FALSE(backlog->ResetView());
        Frame(c.parent);
        std::vector<int> expected = PagesOnScreen(*backlog, c.parent, c.area);
        ASSERT_FALSE(expected.empty()) << c.name;
        ExpectShown(expected.front(), expected.back(), std::string(c.name) + ", first frame");

        const int scrollMax = backlog->GetScrollMax();
        ASSERT_LT(scrollMax, 0) << c.name;
        // The tops come in a jumbled order, so the column makes jumps of more than a screen as
        // well as small moves, and ends at -1.
        for (int top : {scrollMax / 2, 0, scrollMax / 3, scrollMax + 40, scrollMax, scrollMax / 5, -1})
        {
            backlog->SetTop(top);
            Frame(c.parent);
            expected = PagesOnScreen(*backlog, c.parent, c.area);
            const std::string where = std::string(c.name) + " at " + std::to_string(top);
            // Under some matrices no page meets the picture at this top. The column then keeps
            // exactly one page shown and rendered.
            if (expected.empty())
            {
                // Off the screen altogether: the last page shown stays, alone.
                EXPECT_EQ(backlog->GetDisplayedPageMin(), backlog->GetDisplayedPageMax()) << where;
                EXPECT_EQ(Rendered().size(), 1u) << where;
                continue;
            }
            ExpectShown(expected.front(), expected.back(), where);
        }
    }
}

TEST_F(CBackLogColumn, BoundIntoTheLayerTreeItScrollsThroughTheNodesTop)
{
    MakePages(std::vector<int>(10, 200));
    // As "backloglayer bind=1" puts it there: a fixed display node holding the backlog itself.
    auto surfaces = std::make_shared<CSurfaceManager>(std::make_shared<CSurfaceFactory>(), nullptr, 1 << 20);
    auto root = std::make_shared<CTavmereLayer>(surfaces);
    auto node = std::make_shared<CTavmereLayer>(surfaces, backlog, true);
    ASSERT_FALSE(backlog->ResetView());
    root->SetChild("backlog", node);
    // CommitBack follows SetChild before the tree is updated, as it does again when the node is
    // removed.
    root->CommitBack();
    root->Update(CMatrix2D(), 255.0f);
    root->Draw(CMatrix2D(), 255.0f);
    // The tree's Update and Draw reach the backlog through the node, laying it out as Frame would.
    ExpectShown(7, 9, "laid out by the tree's update");

    // A top set on the node reaches the backlog and is held at its scroll maximum, -1520.
    node->SetTop(-5000); // "lyprop top=": kept at the oldest page
    EXPECT_EQ(backlog->GetY(), -1520);
    node->SetTop(0);
    root->Update(CMatrix2D(), 255.0f);
    root->Draw(CMatrix2D(), 255.0f);
    ExpectShown(0, 2, "scrolled to the top");

    root->SetChild("backlog", nullptr); // "bind=0"
    root->CommitBack();
    // Once unbound, Close still releases every rendered page.
    backlog->Close();
    EXPECT_TRUE(Rendered().empty());
}

TEST_F(CBackLogColumn, ClearingWhileShownEmptiesTheColumn)
{
    MakePages(std::vector<int>(10, 200));
    ASSERT_FALSE(backlog->ResetView());
    Frame();
    backlog->SetTop(-1000);
    Frame();
    ASSERT_EQ(backlog->GetDisplayedPageMax(), 7);

    backlog->Clear();
    // Clear empties the shown range at once, and later frames find nothing to lay out.
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);
    EXPECT_EQ(backlog->GetDisplayedPageMax(), -1);
    Frame();
    Frame();
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);
    backlog->SetTop(-300);
    // With no pages, the scroll range collapses and any top is held at 0.
    EXPECT_EQ(backlog->GetY(), 0);

    // New pages in the still-bound column are laid out afresh.
    for (int i = 0; i < 4; ++i)
        AddTextPage("あ");
    Frame();
    EXPECT_EQ(backlog->GetDisplayedPageMin(), 0);
    EXPECT_EQ(backlog->GetDisplayedPageMax(), 3);
    EXPECT_EQ(Rendered(), Range(0, 3));
    backlog->Close();
    EXPECT_TRUE(Rendered().empty());
}

TEST_F(CBackLogColumn, PagesAddedWhileShownWaitForTheNextLayout)
{
    MakePages({100, 100});
    ASSERT_FALSE(backlog->ResetView());
    Frame();
    // Pages already laid out keep their places, and the new page gets no view box until ResetView.
    AddTextPage("あ");
    Frame();
    ExpectShown(0, 1, "the new page has no place yet");
    EXPECT_TRUE(backlog->GetPages()[2].GetViewBox().IsEmpty());

    ASSERT_FALSE(backlog->ResetView());
    Frame();
    ExpectShown(0, 2, "after a reset");
}

TEST_F(CBackLogColumn, DroppingTheOldestPageKeepsTheSamePagesShown)
{
    // 101 pages fill the store, so the next page added drops page 0.
    MakePages(std::vector<int>(101, 200));
    ASSERT_FALSE(backlog->ResetView());
    Frame();
    ExpectShown(98, 100, "the newest pages");
    const auto *shown = backlog->GetPages()[100].GetObject().get();
    AddTextPage("あ");
    ASSERT_EQ(backlog->GetPages().size(), 101u);
    // The shift happens as the page is added, before any frame, and the rendered objects move down
    // with their pages.
    ExpectShown(97, 99, "the same pages, one index lower");
    EXPECT_EQ(backlog->GetPages()[99].GetObject().get(), shown);
    Frame();
    ExpectShown(97, 99, "and they stay");
}

TEST_F(CBackLogColumn, ResetAndClose)
{
    // ResetView returns true when there are no pages, and later frames show nothing.
    EXPECT_TRUE(backlog->ResetView()) << "no pages";
    backlog->SetTop(-10);
    Frame();
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);

    MakePages(std::vector<int>(10, 200));
    // A reset lets go of a layer bound for browsing.
    auto layer = NewLayer();
    ASSERT_FALSE(backlog->ShowLastPage(layer));
    Frame();
    // While a layer is bound for browsing, frames render no column page.
    EXPECT_TRUE(Rendered().empty()) << "the column shows nothing while browsing";
    // The reset unbinds the browsing layer and clears the shown range; the next frame lays the
    // column out.
    ASSERT_FALSE(backlog->ResetView());
    EXPECT_FALSE(backlog->GetBoundLayer());
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);
    Frame();
    ExpectShown(7, 9, "laid out");

    backlog->Close();
    EXPECT_EQ(backlog->GetDisplayedPageMin(), -1);
    EXPECT_EQ(backlog->GetDisplayedPageMax(), -1);
    // Close also sets the scroll maximum back to 0.
    EXPECT_EQ(backlog->GetScrollMax(), 0);
    EXPECT_TRUE(Rendered().empty());

    // A reset puts the column back to the top before the next layout.
    ASSERT_FALSE(backlog->ResetView());
    // Y is 0 right after the reset, before any frame has laid the column out again.
    EXPECT_EQ(backlog->GetY(), 0);
}

TEST_F(CBackLogColumn, AVoiceLinkOnAColumnPagePlaysTheVoiceWhenClicked)
{
    test::CTestWindow window{640, 480};
    ASSERT_NE(window.Handle(), nullptr) << "no headless window";
    ASSERT_NE(window.Input(), nullptr);
    const CScriptBlock voice = Tag("voice", {{"file", "v002"}});
    AddTextPage("あ");
    AddPage({PrintBlock("い"), voice, PrintBlock("う"), Tag("/voice")});
    backlog->SetMarginTop(100);
    ASSERT_FALSE(backlog->ResetView());
    // Each step feeds the pointer position and button state to the window, then runs one backlog
    // frame.
    auto frame = [&](int x, int y, bool down) {
        window.Frame(x, y, down);
        Frame();
    };
    // The first frame, with the pointer away from the text, lays out both pages; page 1 is the
    // newest.
    frame(600, 400, false);
    ASSERT_EQ(backlog->GetDisplayedPageMax(), 1);
    const int y = backlog->GetPages()[1].GetY();
    // "う" is the second character of the page, 24 pixels in; the page's line has 8 pixels of ruby space on top.
    frame(24 + 10, y + 8 + 10, false);
    // A press and a release over the voice span make one click, and the host records the voice tag
    // block itself.
    frame(24 + 10, y + 8 + 10, true);
    frame(24 + 10, y + 8 + 10, false);
    ASSERT_EQ(host.voices.size(), 1u);
    EXPECT_EQ(host.voices[0], voice);
    // The links answer clicks again.
    frame(24 + 10, y + 8 + 10, true);
    frame(24 + 10, y + 8 + 10, false);
    EXPECT_EQ(host.voices.size(), 2u);
    // A click beside the link plays nothing.
    frame(10, y + 8 + 10, true);
    frame(10, y + 8 + 10, false);
    EXPECT_EQ(host.voices.size(), 2u);
}

} // namespace
