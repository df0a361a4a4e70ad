// The slider: set-up and knob placement, and drags driven through the platform's cursor and button state.
#include "graphics/CUISlider.h"

#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "graphics/ILayer.h"
#include "graphics/support/SizedImageLoaders.h"
#include "graphics/support/TestWindow.h"
#include "support/SceneInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

class CUISliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(window.Handle(), nullptr) << "no headless window";
        ASSERT_NE(window.Input(), nullptr);
    }

    std::unique_ptr<CUISlider> Make()
    {
        return std::make_unique<CUISlider>(tavmere::testing::MakeInputLayerFactory(nullptr),
                                           std::make_shared<CSurfaceFactory>(), loaders);
    }

    // A 200 x 10 track at (10, 5) with a 20 x 10 knob, values 0 to 100, now 50; values go to `reported`.
    CUISlider::Parameters Horizontal()
    {
        return {{"width", 200},
                {"x", 10},
                {"y", 5},
                {"background_path", std::string("200x10")},
                {"controller_path", std::string("20x10")},
                {"var_min", 0},
                {"var_max", 100},
                {"var_now", 50},
                {"onslide", CUISlider::SlideHandler([this](int v) { reported.push_back(v); })}};
    }

    // One frame: the input poll with the pointer at (x, y), then the slider's update pass.
    void Frame(CUISlider &slider, int x, int y, bool down)
    {
        window.Frame(x, y, down);
        slider.Update(CMatrix2D(), 255.0f);
    }

    // One frame that takes in a press at (x, y) and the pointer's moves after it to (toX, toY) at once, as a slow
    // frame does.
    void FrameWithPressThenMove(CUISlider &slider, int x, int y, int toX, int toY)
    {
        window.Frame(x, y, false);
        slider.Update(CMatrix2D(), 255.0f);
        platform::POINT point{x, y};
        platform::ClientToScreen(window.Handle(), point);
        platform::SetCursorScreenPos(point);
        platform::SetKeyDown(platform::VK_LBUTTON, true);
        Frame(slider, toX, toY, true);
    }

    // Moves the pointer to (x, y) of the client area and sets the left button there, without a poll: events that
    // a slow frame takes in together.
    void Event(int x, int y, bool down)
    {
        platform::POINT point{x, y};
        platform::ClientToScreen(window.Handle(), point);
        platform::SetCursorScreenPos(point);
        platform::SetKeyDown(platform::VK_LBUTTON, down);
    }

    // The value a drag from (x, y) to (toX, toY) leaves, one frame per event: what a fast machine sees.
    int ValueOfAFrameByFrameDrag(int x, int y, int toX, int toY)
    {
        auto slider = Make();
        EXPECT_FALSE(slider->Setup(Horizontal()));
        reported.clear();
        Frame(*slider, x, y, true);
        Frame(*slider, toX, toY, true);
        Frame(*slider, toX, toY, false);
        const int value = reported.empty() ? -1 : reported.back();
        reported.clear();
        return value;
    }

    test::CTestWindow window{320, 240};
    std::shared_ptr<test::CSizedImageLoaders> loaders = std::make_shared<test::CSizedImageLoaders>();
    std::vector<int> reported;
};

} // namespace

TEST_F(CUISliderTest, SetupPlacesTheKnobAtTheValue)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<std::string, std::any>> changes;
        bool vertical;
        int knobX, knobY;
    };
    const Case cases[] = {
        {"horizontal: 50 of 0..100 on 180 pixels", {}, false, 100, 5},
        {"width and height: horizontal", {{"height", 30}}, false, 100, 5},
        {"vertical",
         {{"width", std::any()},
          {"height", 30},
          {"background_path", std::string("10x200")},
          {"controller_path", std::string("10x20")}},
         true,
         10,
         95},
        {"a value beyond the maximum is not clamped", {{"var_now", 150}}, false, 280, 5},
        {"a reversed range", {{"var_min", 100}, {"var_max", 0}, {"var_now", 25}}, false, 145, 5},
        {"no value range", {{"var_min", 5}, {"var_max", 5}, {"var_now", 9}}, false, 10, 5},
        {"a knob as long as the track", {{"controller_path", std::string("200x10")}}, false, 10, 5},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        CUISlider::Parameters parameters = Horizontal();
        for (const auto &change : c.changes)
        {
            if (change.second.has_value())
                parameters[change.first] = change.second;
            else
                parameters.erase(change.first);
        }
        auto slider = Make();
        ASSERT_FALSE(slider->Setup(parameters));
        EXPECT_EQ(slider->IsVertical(), c.vertical);
        EXPECT_EQ(slider->GetTrack()->GetX(), 10);
        EXPECT_EQ(slider->GetTrack()->GetY(), 5);
        EXPECT_EQ(slider->GetKnob()->GetX(), c.knobX);
        EXPECT_EQ(slider->GetKnob()->GetY(), c.knobY);
    }
}

TEST_F(CUISliderTest, SetupFailures)
{
    struct Case
    {
        const char *what;
        const char *key;
        std::any value; // empty: the key is removed
    };
    const Case cases[] = {
        {"no width", "width", std::any()},
        {"no x", "x", std::any()},
        {"no var_now", "var_now", std::any()},
        {"no handler", "onslide", std::any()},
        {"x given as text", "x", std::string("10")},
        {"handler of another type", "onslide", 3},
        {"background does not load", "background_path", std::string("missing")},
        {"controller does not load", "controller_path", std::string("missing")},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        CUISlider::Parameters parameters = Horizontal();
        if (c.value.has_value())
            parameters[c.key] = c.value;
        else
            parameters.erase(c.key);
        EXPECT_TRUE(Make()->Setup(parameters));
    }
}

TEST_F(CUISliderTest, DraggingReportsValuesAlongTheTrack)
{
    auto slider = Make();
    ASSERT_FALSE(slider->Setup(Horizontal()));
    // The pointer's x less half the knob (10) and plus the pixel centre (0.5) is where the knob starts.
    Frame(*slider, 100, 8, true); // press on the track: the drag starts, nothing is reported yet
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_TRUE(reported.empty());
    Frame(*slider, 100, 8, true); // knob at 90: 80 of 180 pixels, 44 truncated
    EXPECT_EQ(slider->GetKnob()->GetX(), 90);
    Frame(*slider, 100, 8, true);  // the pointer did not move: nothing reported
    Frame(*slider, 300, 30, true); // past the end, off the track's rows: pinned at 190
    EXPECT_EQ(slider->GetKnob()->GetX(), 190);
    Frame(*slider, 0, 8, true); // before the start
    EXPECT_EQ(slider->GetKnob()->GetX(), 10);
    Frame(*slider, 110, 8, true); // knob at 100: 90 of 180 pixels
    EXPECT_EQ(reported, (std::vector<int>{44, 100, 0, 50}));
    Frame(*slider, 110, 8, false); // released wherever the pointer is
    EXPECT_FALSE(slider->IsDragging());

    // A new drag starting where the last one ended reports nothing until the pointer moves.
    reported.clear();
    Frame(*slider, 110, 8, true);
    Frame(*slider, 110, 8, true);
    EXPECT_TRUE(reported.empty());
    Frame(*slider, 111, 8, true);
    EXPECT_EQ(reported, std::vector<int>{50}); // knob at 101: 91 of 180 pixels
}

TEST_F(CUISliderTest, OnlyAPressOnTheTrackOrTheKnobStartsADrag)
{
    // The track covers x 10 to 209 and y 5 to 14; a knob 28 high, standing at x 100 for the value 50, hangs
    // 18 pixels below it.
    CUISlider::Parameters parameters = Horizontal();
    parameters["controller_path"] = std::string("20x28");
    struct Case
    {
        const char *what;
        int x, y;
        bool drags;
    };
    const Case cases[] = {
        {"the middle of the track", 60, 8, true},
        {"the track's first pixel", 10, 5, true},
        {"the track's last pixel", 209, 14, true},
        {"just past the track's end", 210, 8, false},
        {"just before the track's start", 9, 8, false},
        {"the knob's lower part, below the track", 105, 30, true},
        {"the knob's last row", 119, 32, true},
        {"below the knob", 105, 33, false},
        {"beside the knob, below the track", 125, 30, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto slider = Make();
        ASSERT_FALSE(slider->Setup(parameters));
        Frame(*slider, c.x, c.y, false);
        Frame(*slider, c.x, c.y, true);
        EXPECT_EQ(slider->IsDragging(), c.drags);
        // The press the slider takes is its own: nothing after it sees a click, though the button is down.
        CInput &input = *window.Input();
        EXPECT_EQ(input.IsDecide(1), !c.drags);
        EXPECT_EQ(input.IsDownEdge(1), !c.drags);
        EXPECT_TRUE(input.IsDown(1));
        Frame(*slider, c.x + 40, c.y, true);
        Frame(*slider, c.x + 40, c.y, false);
        EXPECT_EQ(input.IsUpEdge(1), !c.drags) << "nor its release";
        EXPECT_FALSE(slider->IsDragging());
        Frame(*slider, 300, 200, true);
        EXPECT_TRUE(input.IsDecide(1)) << "the next press is nobody's until taken";
        Frame(*slider, 300, 200, false);
    }

    reported.clear();
    auto slider = Make();
    ASSERT_FALSE(slider->Setup(Horizontal()));
    Frame(*slider, 100, 8, false);
    Frame(*slider, 100, 40, true); // below the track
    Frame(*slider, 100, 8, true);  // held onto the track: the press was not in this frame
    Frame(*slider, 120, 8, true);
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_TRUE(reported.empty());
}

// A slow frame takes in the press and the drag's first moves together: the press counts where the button went
// down, not where the pointer stands at the frame's end.
TEST_F(CUISliderTest, APressIsJudgedWhereTheButtonWentDown)
{
    struct Case
    {
        const char *what;
        int x, y, toX, toY;
        bool drags;
    };
    const Case cases[] = {
        {"pressed on the knob, moved off the track", 100, 8, 250, 120, true},
        {"pressed on the track, moved along it", 60, 8, 150, 8, true},
        {"pressed below the track, moved onto it", 100, 60, 100, 8, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto slider = Make();
        ASSERT_FALSE(slider->Setup(Horizontal()));
        FrameWithPressThenMove(*slider, c.x, c.y, c.toX, c.toY);
        EXPECT_EQ(slider->IsDragging(), c.drags);
        EXPECT_EQ(window.Input()->IsDecide(1), !c.drags) << "a press the slider takes is no click";
        Frame(*slider, c.toX, c.toY, false);
    }
}

TEST_F(CUISliderTest, VerticalSliders)
{
    CUISlider::Parameters parameters = Horizontal();
    parameters.erase("width");
    parameters["height"] = 200;
    parameters["background_path"] = std::string("10x200");
    parameters["controller_path"] = std::string("10x20");
    auto slider = Make();
    ASSERT_FALSE(slider->Setup(parameters));
    Frame(*slider, 12, 100, true);
    Frame(*slider, 12, 100, true); // knob top at 90
    EXPECT_EQ(slider->GetKnob()->GetY(), 90);
    EXPECT_EQ(slider->GetKnob()->GetX(), 10);
    Frame(*slider, 12, 230, true);
    EXPECT_EQ(reported, (std::vector<int>{47, 100}));
}

TEST_F(CUISliderTest, DegenerateRangesDoNotDivideByZero)
{
    CUISlider::Parameters parameters = Horizontal();
    parameters["controller_path"] = std::string("200x10"); // no room to move
    auto slider = Make();
    ASSERT_FALSE(slider->Setup(parameters));
    Frame(*slider, 110, 8, true);
    Frame(*slider, 111, 8, true);
    Frame(*slider, 300, 8, true);
    EXPECT_EQ(reported, (std::vector<int>{0, 0}));
    EXPECT_EQ(slider->GetKnob()->GetX(), 10);

    reported.clear();
    parameters = Horizontal();
    parameters["var_min"] = 7;
    parameters["var_max"] = 7;
    slider = Make();
    ASSERT_FALSE(slider->Setup(parameters));
    Frame(*slider, 100, 8, false);
    Frame(*slider, 100, 8, true);
    Frame(*slider, 150, 8, true);
    EXPECT_EQ(reported, std::vector<int>{7});

    // The widest range an int allows does not overflow.
    reported.clear();
    parameters = Horizontal();
    parameters["var_min"] = INT_MIN;
    parameters["var_max"] = INT_MAX;
    slider = Make();
    ASSERT_FALSE(slider->Setup(parameters));
    Frame(*slider, 100, 8, false);
    Frame(*slider, 100, 8, true);
    Frame(*slider, 300, 8, true);
    EXPECT_EQ(reported, std::vector<int>{INT_MAX});
}

TEST_F(CUISliderTest, ClonesShareTheLayersAndTheHandler)
{
    auto slider = Make();
    ASSERT_FALSE(slider->Setup(Horizontal()));
    std::unique_ptr<IDisplayObject> copy(slider->Clone(true));
    auto *clone = dynamic_cast<CUISlider *>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetKnob(), slider->GetKnob());
    Frame(*clone, 100, 8, true);
    Frame(*clone, 100, 8, true);
    EXPECT_EQ(reported, std::vector<int>{44});

    std::unique_ptr<IDisplayObject> blank(slider->Clone(false));
    EXPECT_NE(dynamic_cast<CUISlider *>(blank.get())->GetKnob(), slider->GetKnob());
}

// A slow frame takes in the last moves of a drag and the release together, or the press, the moves and the release
// all at once: the drag ends where the button came up, as it does frame by frame, and not where the pointer went on
// to before the poll.
TEST_F(CUISliderTest, AReleaseIsJudgedWhereTheButtonCameUp)
{
    struct Case
    {
        const char *what;
        bool pressInTheSameFrame;
        int x, y, toX, toY;
        bool drags;
    };
    const Case cases[] = {
        {"press, drag and release in one frame", true, 100, 8, 145, 8, true},
        {"press, drag off the track and release in one frame", true, 100, 8, 250, 120, true},
        {"press on the track, drag back and release in one frame", true, 150, 8, 40, 8, true},
        {"the last moves and the release in one frame", false, 100, 8, 145, 8, true},
        {"press below the track, release on it in one frame", true, 100, 60, 145, 8, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const int expected = c.drags ? ValueOfAFrameByFrameDrag(c.x, c.y, c.toX, c.toY) : -1;
        ASSERT_NE(expected, 50) << "the drag must change the value";
        auto slider = Make();
        ASSERT_FALSE(slider->Setup(Horizontal()));
        Frame(*slider, c.x, c.y, false);
        if (!c.pressInTheSameFrame)
            Frame(*slider, c.x, c.y, true);
        Event(c.x, c.y, true);
        Event((c.x + c.toX) / 2, c.y, true);
        Event(c.toX, c.toY, true);
        Event(c.toX, c.toY, false);
        // The pointer goes on after the release, before the frame polls.
        Frame(*slider, 300, 230, false);
        Frame(*slider, 300, 230, false);
        EXPECT_FALSE(slider->IsDragging());
        EXPECT_EQ(reported.empty() ? -1 : reported.back(), expected);
        if (c.drags)
        {
            EXPECT_EQ(slider->GetKnob()->GetX(), std::min(190, std::max(10, c.toX - 10)));
        }
        reported.clear();
    }
}
