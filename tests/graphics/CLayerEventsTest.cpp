// Mouse events and dragging of image layers, driven through the platform's cursor and button state.
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/support/TestWindow.h"
#include "support/SceneInput.h"
#include "win32/graphics/CNullRenderer.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

class CLayerEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(window.Handle(), nullptr) << "no headless window";
        ASSERT_NE(window.Input(), nullptr);
        renderer->SetRenderTarget(&target);
        target.Init(64, 48, ISurface::BITS_32, 0);
        // 20 x 10 image at (10, 5): left half transparent (alpha 0), right half alpha 200.
        auto image = std::make_shared<CSurface>();
        image->Init(20, 10, ISurface::BITS_32, 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                reinterpret_cast<uint32_t *>(image->GetLine(y))[x] = x < 10 ? 0x00FFFFFFu : 0xC8FFFFFFu;
        layer = std::make_shared<CLayer>(renderer);
        layer->SetSceneInput(tavmere::testing::TheSceneInput());
        layer->SetSurface(image);
        layer->SetLeft(10);
        layer->SetTop(5);
        for (int type = 0; type < ILayer::EVENT_COUNT; ++type)
            names.push_back(std::to_string(type));
    }

    void Watch(ILayer::EVENT_TYPE type)
    {
        layer->SetEventHandler(type, [this, type] { events.push_back(names[type]); });
    }

    // One frame: the input poll, then the update pass.
    void Frame(int x, int y, bool down)
    {
        window.Frame(x, y, down);
        layer->Update(CMatrix2D(), 255.0f);
    }

    test::CTestWindow window{64, 48};
    std::shared_ptr<CNullRenderer> renderer = std::make_shared<CNullRenderer>();
    CSurface target;
    std::shared_ptr<CLayer> layer;
    std::vector<std::string> names;
    std::vector<std::string> events;
};

const char *const kClick = "0";
const char *const kOver = "1";
const char *const kOut = "2";
const char *const kDragIn = "3";
const char *const kDrag = "4";
const char *const kDragOut = "5";

} // namespace

TEST_F(CLayerEvents, ClickThresholdDecidesOnPixelAlpha)
{
    struct Case
    {
        int threshold;
        int x;
        bool clicks;
    };
    const Case cases[] = {
        {0, 12, true},                     // threshold 0: a fully transparent pixel inside the rectangle counts
        {128, 12, false},                  // alpha 0 < 128
        {128, 25, true},                   // alpha 200 >= 128
        {201, 25, false}, {-1, 25, false}, // compared unsigned: a negative threshold never hits
        {0, 9, false},                     // left of the layer
        {0, 30, false},                    // the right edge is 29
    };
    Watch(ILayer::CLICK);
    for (const Case &c : cases)
    {
        events.clear();
        layer->SetClickableThreshold(c.threshold);
        Frame(c.x, 8, false);
        Frame(c.x, 8, true); // the down edge
        Frame(c.x, 8, true); // held: no second click
        EXPECT_EQ(events.size(), c.clicks ? 1u : 0u) << c.threshold << " at " << c.x;
        Frame(c.x, 8, false);
    }
}

TEST_F(CLayerEvents, RolloverAndRolloutFireOncePerCrossing)
{
    Watch(ILayer::ROLLOVER);
    Watch(ILayer::ROLLOUT);
    Frame(0, 0, false);
    Frame(15, 8, false);
    Frame(16, 8, false); // resting on the layer: nothing repeats
    Frame(40, 40, false);
    Frame(41, 40, false);
    Frame(15, 9, false);
    EXPECT_EQ(events, (std::vector<std::string>{kOver, kOut, kOver}));
}

TEST_F(CLayerEvents, DisabledOrEmptyHandlersSkipTheHitTest)
{
    layer->SetEventHandler(ILayer::CLICK, [this] { events.push_back(kClick); });
    layer->SetEventEnabled(ILayer::CLICK, false);
    Frame(15, 8, false);
    Frame(15, 8, true);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(layer->IsHover()); // the pass returned before testing
    layer->SetEventEnabled(ILayer::CLICK, true);
    Frame(15, 8, false);
    Frame(15, 8, true);
    EXPECT_EQ(events, std::vector<std::string>{kClick});
}

TEST_F(CLayerEvents, RolloutHandlerOnQuietLayerStartsFromTheHitTest)
{
    layer->Update(CMatrix2D(), 255.0f); // world matrix ready
    Frame(15, 8, false);                // pointer over the layer; no handler yet, hover not tracked
    Watch(ILayer::ROLLOUT);             // hover taken from the hit test now
    EXPECT_TRUE(layer->IsHover());
    Frame(50, 40, false);
    EXPECT_EQ(events, std::vector<std::string>{kOut});
}

TEST_F(CLayerEvents, DragMovesLayerAndFiresInOrder)
{
    Watch(ILayer::CLICK);
    Watch(ILayer::DRAGIN);
    Watch(ILayer::DRAG);
    Watch(ILayer::DRAGOUT);
    layer->SetDraggable(true);
    layer->SetLeft(100 - 90); // stays at (10, 5)
    Frame(15, 8, false);
    Frame(15, 8, true); // down edge on the layer: drag starts
    EXPECT_EQ(events, std::vector<std::string>{kDragIn});
    Frame(45, 8 - 3, true); // moved by (+30, -3)
    EXPECT_EQ(layer->GetX(), 40);
    EXPECT_EQ(layer->GetY(), 2);
    // The world matrix already shows the new place in this frame.
    float x, y;
    layer->GetWorldMatrix().TransformPoint(0, 0, x, y);
    EXPECT_EQ(x, 40.0f);
    EXPECT_EQ(y, 2.0f);
    Frame(46, 5, false); // released: DRAGOUT once
    EXPECT_EQ(layer->GetX(), 41);
    Frame(46, 5, false);
    EXPECT_EQ(events, (std::vector<std::string>{kDragIn, kDrag, kDragOut}));
    Frame(46, 5, true); // a new down edge on the layer starts again; a draggable layer never clicks
    EXPECT_EQ(events.back(), kDragIn);
    EXPECT_EQ(std::count(events.begin(), events.end(), kClick), 0);
}

TEST_F(CLayerEvents, HitTestFollowsTransformAndClip)
{
    Watch(ILayer::ROLLOVER);
    layer->SetClip(CRect(10, 0, 10, 10, true)); // only the opaque right half, shown at 10..19
    layer->SetClickableThreshold(150);
    layer->SetXScale(131072); // the 10 clip columns twice as wide: 10..29
    Frame(0, 0, false);
    Frame(25, 8, false); // local column 7, surface column 17
    EXPECT_EQ(events.size(), 1u);
    EXPECT_TRUE(layer->IsHover());
    Frame(30, 8, false);
    EXPECT_FALSE(layer->IsHover());
}

TEST_F(CLayerEvents, ClipBeyondSurfaceNeverHitsOutsidePixels)
{
    Watch(ILayer::ROLLOVER);
    layer->SetClip(CRect(15, 0, 30, 10, true)); // reaches 25 columns past the surface
    Frame(0, 0, false);
    Frame(30, 8, false); // over a clip column that the surface lacks
    EXPECT_TRUE(events.empty());
    Frame(12, 8, false); // surface column 17
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(CLayerEvents, BecomingVisibleTakesHoverFromTheHitTest)
{
    Frame(50, 40, false); // world matrix ready, pointer away
    Watch(ILayer::ROLLOUT);
    layer->SetVisible(false);
    Frame(15, 8, false); // invisible: no pass reaches the events
    EXPECT_FALSE(layer->IsHover());
    layer->SetVisible(true); // the pointer is over it now
    EXPECT_TRUE(layer->IsHover());
    Frame(50, 40, false);
    EXPECT_EQ(events, std::vector<std::string>{kOut});
}

TEST_F(CLayerEvents, DragPausesWhileNotDraggable)
{
    Watch(ILayer::DRAG);
    layer->SetDraggable(true);
    Frame(15, 8, false);
    Frame(15, 8, true);
    layer->SetDraggable(false);
    Frame(30, 8, true);
    EXPECT_EQ(layer->GetX(), 10); // still dragging, not moving
    layer->SetDraggable(true);
    Frame(31, 8, true);
    EXPECT_EQ(layer->GetX(), 26); // follows the pointer from the original grip
    EXPECT_EQ(events, std::vector<std::string>{kDrag});
}

namespace
{

class CCountingLayer : public CLayer
{
public:
    using CLayer::CLayer;
    bool HitTest() override
    {
        ++hitTests;
        return CLayer::HitTest();
    }
    int hitTests = 0;
};

} // namespace

TEST_F(CLayerEvents, QuietLayerNeverHitTests)
{
    auto quiet = std::make_shared<CCountingLayer>(renderer);
    quiet->SetSceneInput(tavmere::testing::TheSceneInput());
    quiet->SetSurface(layer->GetSurface());
    window.Frame(5, 5, true);
    quiet->Update(CMatrix2D(), 255.0f);
    quiet->SetEventHandler(ILayer::DRAGIN, [] {}); // not draggable: a drag handler alone changes nothing
    quiet->Update(CMatrix2D(), 255.0f);
    EXPECT_EQ(quiet->hitTests, 0);
    quiet->SetEventHandler(ILayer::CLICK, [] {});
    quiet->Update(CMatrix2D(), 255.0f);
    EXPECT_EQ(quiet->hitTests, 1);
}

TEST_F(CLayerEvents, HandlersRunInOrderAndSeeEachOthersChanges)
{
    // The pointer arrives with the button's down edge: CLICK comes before ROLLOVER in the same pass.
    Watch(ILayer::CLICK);
    Watch(ILayer::ROLLOVER);
    Frame(0, 0, false);
    Frame(15, 8, true);
    EXPECT_EQ(events, (std::vector<std::string>{kClick, kOver}));

    // A handler that turns a later event off in the same pass stops it at once.
    events.clear();
    Frame(0, 0, false);
    layer->SetEventHandler(ILayer::CLICK, [this] {
        events.push_back(kClick);
        layer->SetEventEnabled(ILayer::ROLLOVER, false);
    });
    Frame(15, 8, true);
    EXPECT_EQ(events, std::vector<std::string>{kClick});
}

TEST_F(CLayerEvents, TransparentLayerStillReactsToTheMouse)
{
    Watch(ILayer::CLICK);
    layer->SetAlpha(0);
    Frame(15, 8, false);
    Frame(15, 8, true);
    EXPECT_EQ(events, std::vector<std::string>{kClick});
}

TEST_F(CLayerEvents, RotatedLayerIsDraggedInScreenPixelsAndDrawnThereAtOnce)
{
    // Turned a quarter about its top-left corner, the layer covers x 1..10, y 5..24 on the screen;
    // its opaque right half lies in rows 15..24.
    target.Clear();
    layer->SetRotate(90);
    layer->SetDraggable(true);
    Frame(5, 10, false);
    Frame(5, 10, true); // local pixel (5, 4)
    Frame(35, 0, true); // moved by (+30, -10)
    EXPECT_EQ(layer->GetX(), 40);
    EXPECT_EQ(layer->GetY(), -5);
    // This frame's draw shows it at the new place: x 30..39, the opaque half in rows 5..14.
    layer->Draw(CMatrix2D(), 255.0f);
    EXPECT_GT(target.GetPixel(CPoint(35, 10)) & 255, 150u);
    EXPECT_EQ(target.GetPixel(CPoint(35, 2)), 0u); // the transparent half
    EXPECT_EQ(target.GetPixel(CPoint(5, 20)), 0u); // nothing left at the old place
}

// Positions, clips and the mouse placed by scripts at the ends of the int range: the edges wrap as a
// rectangle's do, and hit tests and dragging stay defined (the sanitizer build checks the arithmetic).
TEST_F(CLayerEvents, ExtremeGeometryWrapsEdgesAndKeepsHitTestsAndDraggingDefined)
{
    // {left, top, clip, right, bottom}
    const std::vector<std::tuple<int, int, CRect, int, int>> cases = {
        {INT_MAX, INT_MAX - 3, CRect(0, 0, 0, 0, true), INT_MIN + 18, INT_MIN + 5}, // no clip: the 20 x 10 image
        {0, 0, CRect(0, 0, INT_MAX, INT_MAX, true), INT_MAX - 1, INT_MAX - 1},
        {5, -5, CRect(0, 0, INT_MAX, 2, true), INT_MIN + 3, -4},
        {INT_MIN, INT_MIN, CRect(0, 0, -1, -1, true), INT_MAX - 1, INT_MAX - 1},
    };
    for (const auto &[left, top, clip, right, bottom] : cases)
    {
        layer->SetLeft(left);
        layer->SetTop(top);
        layer->SetClip(clip);
        EXPECT_EQ(layer->GetRight(), right) << left;
        EXPECT_EQ(layer->GetBottom(), bottom) << top;
    }

    // A clip that starts near the end of the range has no pixel under the pointer.
    Watch(ILayer::ROLLOVER);
    layer->SetLeft(10);
    layer->SetTop(5);
    layer->SetClip(CRect(INT_MAX - 2, 0, 20, 10, true));
    Frame(0, 0, false);
    Frame(15, 8, false);
    EXPECT_TRUE(events.empty());

    // A script may put the pointer anywhere while a drag runs.
    layer->SetClip(CRect(0, 0, 0, 0, true));
    layer->SetDraggable(true);
    Frame(15, 8, false);
    Frame(15, 8, true); // the drag starts with the pointer 5 to the right of the layer's left edge
    window.Input()->SetMousePosition(INT_MAX, INT_MIN);
    window.Input()->Update(5000);
    layer->Update(CMatrix2D(), 255.0f);
    EXPECT_EQ(layer->GetX(), INT_MAX - 5);
    EXPECT_EQ(layer->GetY(), INT_MAX - 2); // 5 + INT_MIN - 8 wraps round
    EXPECT_EQ(window.Input()->GetMousePosition().GetX(), INT_MAX);
}
