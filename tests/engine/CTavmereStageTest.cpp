// The engine on a real stage: the click glyph with and without homing, layer events with and without penetration,
// events during a transition, fading layers, the automode indicator, the boot's new screen, a playing video.
#include "EngineTestSupport.h"
#include "StageTestSupport.h"
#include "support/ClipWriter.h"

#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "engine/IEngineStage.h"
#include "foundation/TTween.h"
#include "script/CTavmereVariables.h"
#include "text/CLinkableTextLayer.h"
#include "win32/graphics/CVideo.h"

#include <deque>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

// Colours are ARGB with full alpha. Rgb() on a screenshot gives the colour without alpha, so a
// pixel of RED is checked as 0xff0000.
constexpr uint32_t RED = 0xffff0000u, BLUE = 0xff0000ffu;
// RETURN ends click waits. CTRL held with RETURN skips. SPACE both hides the message window and
// triggers the push handler in the dialog test.
constexpr int KEY_RETURN = 13, KEY_CTRL = 17, KEY_SPACE = 32;

// Gives the tests direct handles on engine state that CTavmere keeps inside its message text state
// and layer events, so a test can set glyph and tween lists before a frame and inspect them after.
class CStageEngine : public CTavmere
{
public:
    explicit CStageEngine(CGameWindow *window) : CTavmere(window) {}

    // Each reference is bound when the object is built, after the CTavmere base exists, so it
    // aliases the live member for as long as the engine lives and dies with it.
    decltype(CMessageTextState::m_glyphLayer) &m_glyphLayer = m_messageText.m_glyphLayer;
    decltype(CMessageTextState::m_glyphs) &m_glyphs = m_messageText.m_glyphs;
    decltype(CMessageTextState::m_hideTweens) &m_hideTweens = m_messageText.m_hideTweens;
    decltype(CMessageTextState::m_inTweens) &m_inTweens = m_messageText.m_inTweens;
    // Aliases the deque of layer event blocks that the layer events hold back; the transition test
    // reads it to see a click queued rather than run.
    std::deque<CScriptBlock> &m_queuedEventBlocks = m_layerEvents.GetHeldBack();
    decltype(CMessageTextState::m_shownGlyph) &m_shownGlyph = m_messageText.m_shownGlyph;
    decltype(CMessageTextState::m_showTweens) &m_showTweens = m_messageText.m_showTweens;
    using CTavmere::m_tagTable;
};

class StageEngineTest : public StageFixture
{
protected:
    using STATUS = CCaret::STATUS;

    // The engine was made with a raw pointer to the fixture's window, so it is destroyed before
    // the fixture's own teardown runs.
    void TearDown() override
    {
        m_engine.reset();
        StageFixture::TearDown();
    }

    // The board values are written before the window and the engine exist, so the stage is built
    // at this size and with the software renderer. With the 160 by 120 default, a full-screen
    // Place covers the centre pixel (80, 60) that the screenshot checks read.
    void MakeEngine(int width = 160, int height = 120)
    {
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetInt("ini.Width", width);
        board.SetInt("ini.Height", height);
        board.SetBool("ini.ForceSoftwareRender", true);
        MakeWindow(width, height);
        m_engine = std::make_unique<CStageEngine>(m_window.get());
        m_engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        // Debug mode 2 and TRACE level make the log text that Markers() reads from the debugger
        // text.
        m_engine->GetServices().log.SetDebugMode(2);
        m_engine->GetServices().log.SetDebugLevel(TRACE);
    }

    // Writes main.iet and puts the caret at its first block.
    void Start(const std::string &main)
    {
        m_directory.Write("main.iet", main);
        // Jump reports failure as true. On success the caret sits at main.iet's first block, and
        // nothing runs until the first Frame.
        ASSERT_FALSE(m_engine->Jump("main.iet", ""));
    }

    CStage &Stage() { return *m_engine->GetServices().stage; }
    // This is a reference to the stage's own pointer, which Boot replaces. A test that compares
    // roots across a boot must copy it first, as the boot test does with `before`.
    const std::shared_ptr<CTavmereLayer> &Root() { return Stage().GetRootLayerSet(); }

    // A node in the shown tree (the image needs only a size and a colour).
    std::shared_ptr<CTavmereLayer> Place(const std::string &path, int width, int height, int x = 0, int y = 0)
    {
        // Solid builds through the stage fixture's own stage; here the engine's stage makes the layer.
        auto surface = std::make_shared<CSurface>();
        // The surface is filled with RED so that any check under the layer sees 0xff0000.
        surface->Init(width, height, ISurface::BITS_24, 0);
        surface->Fill(RED);
        std::shared_ptr<ILayer> layer = Stage().GetLayerFactory()->Create();
        layer->SetSurface(surface);
        layer->SetLeft(x);
        layer->SetTop(y);
        auto node = std::make_shared<CTavmereLayer>(Stage().GetSurfaceManager(), layer);
        // A dotted path such as "glyphs.page" nests the node. CommitBack makes it part of the
        // shown tree at once; the lyc tag in the load test skips this step and relies on a flip
        // instead.
        Root()->SetChild(path, node);
        Root()->CommitBack();
        return node;
    }

    // One frame: the input poll with the cursor and the left button, then the engine.
    void Frame(int x = 0, int y = 0, bool down = false)
    {
        // The cursor and button are set before Update so that this frame's poll sees them. Tests
        // give an up frame before a down frame so the press is a fresh edge.
        Mouse(x, y, down);
        // Time here is m_now. Tweens in these tests advance through explicit TweenRegistryUpdate
        // times, not through frames.
        m_engine->Update(m_now);
    }

    // The key is held through exactly one Update and released in the next, so a wait sees one
    // whole press and release.
    void Tap(int key)
    {
        platform::SetKeyDown(key, true);
        Frame();
        platform::SetKeyDown(key, false);
        Frame();
    }

    // The debugger text builds up across frames, so the markers list grows over a test; checks
    // compare the whole list or only its last entry.
    std::vector<std::string> Markers() const { return TraceMarkers(DebuggerText(*m_engine)); }

    // A layer event of the tag library's kind: the layer's click runs the event block.
    void OnClick(const std::shared_ptr<CTavmereLayer> &layer, bool penetration, const std::string &marker)
    {
        CScriptBlock block("setonclick");
        block.SetAttribute("handler", "tag");
        block.SetAttribute("data", marker);
        CTavmere *engine = m_engine.get();
        // The block is captured by value, so the handler keeps its own copy after this call
        // returns. The engine pointer must outlive every click the layer can still receive.
        layer->SetEventHandler(ILayer::CLICK, [engine, penetration, block] {
            engine->GetLayerEvents().OnLayerEvent(ILayer::CLICK, penetration, block);
        });
    }

    std::unique_ptr<CStageEngine> m_engine;
};

TEST_F(StageEngineTest, AnEngineWithAWindowDrawsThroughItsStage)
{
    MakeEngine();
    ASSERT_TRUE(m_engine->GetServices().stage);
    EXPECT_TRUE(Stage().HasRenderer());
    EXPECT_TRUE(Stage().IsSoftwareRenderer());
    // The glyph holder layer already exists once the engine is built with a window.
    EXPECT_TRUE(m_engine->m_glyphLayer);
    Place("bg", 160, 120);
    m_engine->Draw();
    Stage().TakeScreenshot();
    // Draw then TakeScreenshot must both run before the screenshot surface shows this frame.
    EXPECT_EQ(Rgb(*Stage().GetScreenshotSurface(), 80, 60), 0xff0000u);
}

TEST_F(StageEngineTest, TheVarTagReadsTheScreenSizeFromTheStage)
{
    MakeEngine(200, 100);
    // Both values are read from the stage's 200 by 100 screen and stored as strings.
    Start("[var name=w system=screen_width]\n[var name=h system=screen_height]\n[stop]\n");
    Frame();
    EXPECT_EQ(m_engine->GetVariables().GetString("w"), "200");
    EXPECT_EQ(m_engine->GetVariables().GetString("h"), "100");
}

TEST_F(StageEngineTest, TheClickGlyphShowsInPlaceAndHidesWhenTheWaitEnds)
{
    MakeEngine();
    Start("[@]\n[tag data=after]\n[@]\n[rp]\n");
    std::shared_ptr<CTavmereLayer> line = Place("line", 8, 8, 30, 40);
    std::shared_ptr<CTavmereLayer> page = Place("glyphs.page", 8, 8);
    line->SetVisible(false);
    page->SetVisible(false);
    // The key "" holds the glyph settings of the default message layer.
    CGlyphInfo &glyph = m_engine->m_glyphs[""];
    glyph.m_lineEnabled = glyph.m_pageEnabled = true;
    glyph.m_linePath = "line";
    glyph.m_pagePath = "glyphs.page";
    glyph.m_linePosition = CPoint(1, 2);

    // This frame reaches the first [@]. The glyph is shown only by the following frame.
    Frame();
    ASSERT_EQ(m_engine->GetStatus(), STATUS::CLICK_WAIT);
    Frame();
    EXPECT_TRUE(line->GetVisible());
    // m_linePosition (1, 2) is ignored without homing, so the glyph stays at the 30 it was placed
    // at.
    EXPECT_EQ(line->GetX(), 30) << "without homing the glyph keeps its place";
    EXPECT_FALSE(page->GetVisible());

    // Holding RETURN ends the wait in this frame, and the line glyph hides. The script runs the
    // tag and stops at the second [@] in the same frame, yet no glyph is recorded as shown yet.
    platform::SetKeyDown(KEY_RETURN, true);
    Frame();
    EXPECT_FALSE(line->GetVisible());
    ASSERT_EQ(m_engine->GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(m_engine->m_shownGlyph, "") << "the next wait's glyph waits for the next frame";
    platform::SetKeyDown(KEY_RETURN, false);
    // The second [@] is followed by [rp], so this frame shows the page glyph instead of the line
    // glyph.
    Frame();
    EXPECT_TRUE(page->GetVisible()) << "a page break next: the page glyph";
    EXPECT_FALSE(line->GetVisible());
}

TEST_F(StageEngineTest, AHomingGlyphTravelsWithTheTextAndComesBackInvisible)
{
    MakeEngine();
    Start("[@]\n[stop]\n");
    std::shared_ptr<CTavmereLayer> glyph = Place("ui.glyph", 8, 8, 30, 40);
    glyph->SetVisible(false);
    CGlyphInfo &settings = m_engine->m_glyphs[""];
    // With homing, the glyph layer is taken out of the tree into m_glyphLayer under the message
    // layer's key "", and placed relative to the text's end.
    settings.m_homing = true;
    settings.m_lineEnabled = true;
    settings.m_linePath = "ui.glyph";
    settings.m_linePosition = CPoint(3, 4);

    Frame();
    Frame();
    EXPECT_EQ(m_engine->m_shownGlyph, "ui.glyph");
    EXPECT_FALSE(Root()->GetChild("ui.glyph")) << "carried by the holder, not by the tree";
    ASSERT_EQ(m_engine->m_glyphLayer->GetChildren().count(""), 1u);
    EXPECT_EQ(m_engine->m_glyphLayer->GetChildren().at(""), glyph);
    EXPECT_TRUE(glyph->GetVisible());
    // No text was printed, so the end of the text is at the origin and m_linePosition (3, 4)
    // becomes the glyph's position.
    EXPECT_EQ(glyph->GetX(), 3) << "placed relative to the end of the text";
    EXPECT_EQ(glyph->GetY(), 4);
    m_engine->Draw();
    Stage().TakeScreenshot();
    // The 8 by 8 glyph at (3, 4) covers x 3 to 10 and y 4 to 11, so (5, 6) lies inside it.
    EXPECT_EQ(Rgb(*Stage().GetScreenshotSurface(), 5, 6), 0xff0000u) << "drawn by the message layer";

    // Ending the wait puts the layer back at its old path in the tree, hidden.
    Tap(KEY_RETURN);
    EXPECT_EQ(m_engine->m_shownGlyph, "");
    EXPECT_TRUE(m_engine->m_glyphLayer->GetChildren().empty());
    EXPECT_EQ(Root()->GetChild("ui.glyph"), glyph);
    EXPECT_FALSE(glyph->GetVisible());
}

TEST_F(StageEngineTest, AGlyphThatCouldNotBeShownCanBeShownAtTheNextWait)
{
    MakeEngine();
    Start("[@]\n[@]\n[stop]\n");
    CGlyphInfo &settings = m_engine->m_glyphs[""];
    settings.m_homing = true;
    settings.m_lineEnabled = true;
    settings.m_linePath = "glyph";
    Frame();
    Frame();
    // The name is recorded even though no layer named "glyph" exists to show.
    EXPECT_EQ(m_engine->m_shownGlyph, "glyph") << "no layer of that name yet";
    platform::SetKeyDown(KEY_RETURN, true);
    Frame();
    EXPECT_EQ(m_engine->m_shownGlyph, "") << "hiding forgets it all the same";

    std::shared_ptr<CTavmereLayer> glyph = Place("glyph", 8, 8);
    glyph->SetVisible(false);
    platform::SetKeyDown(KEY_RETURN, false);
    // Releasing the key lets the frame reach the second [@]. The layer now exists, so it is shown
    // and carried under "".
    Frame();
    ASSERT_EQ(m_engine->GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_TRUE(glyph->GetVisible());
    EXPECT_EQ(m_engine->m_glyphLayer->GetChildren().count(""), 1u);
}

TEST_F(StageEngineTest, TextAppearsThroughTheInListAndTheFirstClickCompletesIt)
{
    MakeEngine();
    Start("[@]\n[tag data=after]\n[@]\n[stop]\n");
    // An ALPHA tween of 1000 ms on the default message layer's in list. It is still running one
    // frame after printing.
    CTextLayer::CTweenInfo fade;
    fade.m_param = CTextLayer::CTweenInfo::ALPHA;
    fade.m_diff = -255;
    fade.m_time = 1000;
    m_engine->m_inTweens[""] = {fade};
    const std::shared_ptr<CLinkableTextLayer> &text = Stage().GetCurrentMessageLayer();
    text->Print("AB");
    Frame();
    ASSERT_EQ(m_engine->GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_FALSE(text->IsTweenDone()) << "the characters fade in";

    platform::SetKeyDown(KEY_RETURN, true);
    // The first press while characters still tween jumps them to their end and sets s.clickskip to
    // "1" instead of ending the wait.
    Frame();
    EXPECT_TRUE(text->IsTweenDone());
    EXPECT_EQ(m_engine->GetStatus(), STATUS::CLICK_WAIT) << "the first click only completes the text";
    EXPECT_EQ(m_engine->GetVariables().GetString("s.clickskip"), "1");
    platform::SetKeyDown(KEY_RETURN, false);
    Frame();
    // The text is complete now, so this press ends the wait: the tag runs and the script stops at
    // the second [@].
    Tap(KEY_RETURN);
    EXPECT_EQ(Markers(), std::vector<std::string>{"after"});

    // While skipping, text printed since the last start appears at once.
    text->Print("CD");
    // With CTRL held (skip), the newly printed "CD" skips its in tweens.
    platform::SetKeyDown(KEY_CTRL, true);
    Tap(KEY_RETURN);
    platform::SetKeyDown(KEY_CTRL, false);
    EXPECT_TRUE(text->IsTweenDone());
}

TEST_F(StageEngineTest, HidingTheMessageWindowPlaysItsHideListAndShowingItItsShowList)
{
    MakeEngine();
    Start("[@]\n[stop]\n");
    // Without m_hideAllowed, SPACE would not hide the message window.
    m_engine->GetServices().modes.m_hideAllowed = true;
    CTextLayer::CTweenInfo out;
    out.m_param = CTextLayer::CTweenInfo::ALPHA;
    out.m_diff = -255;
    out.m_time = 100;
    out.m_out = true;
    // The show tween copies the hide tween with m_out cleared.
    CTextLayer::CTweenInfo in = out;
    in.m_out = false;
    m_engine->m_hideTweens[""] = {out};
    m_engine->m_showTweens[""] = {in};
    const std::shared_ptr<CLinkableTextLayer> &text = Stage().GetCurrentMessageLayer();
    text->Print("AB");
    Frame();
    ASSERT_EQ(m_engine->GetStatus(), STATUS::CLICK_WAIT);
    // Reads the first character of the first block of the first line, whose alpha the hide and
    // show tweens change.
    auto alpha = [&text]() { return text->GetLines()[0]->GetBlocks()[0]->GetBaseChars()[0]->GetAlpha(); };
    EXPECT_EQ(alpha(), 255);

    Tap(KEY_SPACE);
    ASSERT_EQ(m_engine->GetStatus(), STATUS::HIDE);
    TweenRegistryUpdate(m_now);
    // The second update lies 200 ms after the first, beyond the tween's 100 ms, so the fade has
    // ended.
    TweenRegistryUpdate(m_now + 200);
    EXPECT_EQ(alpha(), 0) << "faded out by the hide list";
    // While hidden, RETURN only shows the window again, and the status returns to the click wait.
    Tap(KEY_RETURN);
    EXPECT_EQ(m_engine->GetStatus(), STATUS::CLICK_WAIT);
    TweenRegistryUpdate(m_now);
    TweenRegistryUpdate(m_now + 200);
    EXPECT_EQ(alpha(), 255) << "back by the show list";
}

TEST_F(StageEngineTest, OverlappingClickableLayersRunOneHandlerUnlessBothPenetrate)
{
    struct Case
    {
        const char *name;
        bool penetration;
        // The expected markers, in the order the handlers log them.
        std::vector<std::string> markers;
    };
    // b is named after a, so it lies on top and is reached first by the stage update.
    const Case cases[] = {
        {"without penetration", false, {"b"}},
        {"with penetration", true, {"a", "b"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeEngine();
        Start("[stop]\n");
        // a spans 0 to 40 and b spans 20 to 60, so (30, 30) lies on both and (5, 5) only on a.
        OnClick(Place("a", 40, 40, 0, 0), c.penetration, "a");
        OnClick(Place("b", 40, 40, 20, 20), c.penetration, "b");
        // An up frame first, so the following down frame is a new press.
        Frame(30, 30, false);
        ASSERT_EQ(m_engine->GetStatus(), STATUS::STOP);
        Frame(30, 30, true);
        EXPECT_EQ(Markers(), c.markers);
        EXPECT_EQ(m_engine->GetStatus(), STATUS::STOP) << "the handlers return to the interrupted stop";
        Frame(30, 30, false);
        Frame(5, 5, true);
        EXPECT_EQ(Markers().back(), "a") << "a click on a alone reaches it";
        m_engine.reset();
        m_window.reset();
        CInput::ReleaseInstance();
    }
}

TEST_F(StageEngineTest, AClickDuringATransitionRunsAfterItEnds)
{
    // The label *clicked is the target of the setonclick block's jump.
    MakeEngine();
    Start("[stop]\n*clicked\n[tag data=clicked]\n[stop]\n");
    std::shared_ptr<CTavmereLayer> button = Place("button", 40, 40);
    CScriptBlock jump("setonclick");
    jump.SetAttribute("label", "clicked");
    CTavmere *engine = m_engine.get();
    button->SetEventHandler(ILayer::CLICK,
                            [engine, jump] { engine->GetLayerEvents().OnLayerEvent(ILayer::CLICK, false, jump); });
    Frame();
    ASSERT_EQ(m_engine->GetStatus(), STATUS::STOP);

    // A transition as the transition tags start one.
    Stage().SetTransitionState(CStage::TRANSITION_FADE);
    // A 0 to 255 tween over 100 ms. Its completion calls OnTransitionEnd, as a finished transition
    // does.
    auto *fade = new TTween<int>([](int) {}, 0, 255, 100, 0);
    fade->SetOnComplete([engine] { engine->OnTransitionEnd(); });
    // The registry id of the tween becomes the transition tween.
    m_engine->GetServices().layerTweens.SetTransitionTween(TweenRegistryAdd(fade));
    m_engine->SetStatus(STATUS::TRANSITION);
    TweenRegistryUpdate(m_now);

    // The stage update of a frame (the button is also the decide key, which would cut the transition short).
    Mouse(10, 10, true);
    // Only the stage update runs here, not the engine's frame.
    Stage().Update();
    EXPECT_TRUE(m_engine->m_queuedEventBlocks.empty()) << "the layers stand still while the transition runs";
    // A click that reaches the engine all the same (a sound's or a tween's end rides on the same call).
    m_engine->GetLayerEvents().OnLayerEvent(ILayer::CLICK, true, jump);
    EXPECT_EQ(m_engine->m_queuedEventBlocks.size(), 1u);
    // A whole frame during the transition neither runs the held block nor leaves TRANSITION.
    Frame(10, 10, false);
    EXPECT_TRUE(Markers().empty());
    EXPECT_EQ(m_engine->GetStatus(), STATUS::TRANSITION);

    // 200 ms is past the tween's 100 ms. Its completion ends the transition, releases the held
    // block, and the caret returns to RUN before any frame.
    TweenRegistryUpdate(m_now + 200);
    EXPECT_EQ(Stage().GetTransitionState(), CStage::TRANSITION_NONE);
    EXPECT_TRUE(m_engine->m_queuedEventBlocks.empty());
    EXPECT_EQ(m_engine->GetStatus(), STATUS::RUN) << "back to the stop, then the block's jump";
    // This frame carries out the block's jump to *clicked and logs its tag.
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"clicked"});
}

TEST_F(StageEngineTest, LayersFadeOutAndBackInToTheirBaseAlpha)
{
    MakeEngine();
    Start("[stop]\n");
    std::shared_ptr<CTavmereLayer> window = Place("window", 8, 8);
    // 200 becomes the alpha that a fade in returns to.
    window->SetRestoreAlpha(200);
    TweenRegistryUpdate(5000);
    m_engine->GetServices().stageCalls->FadeOutLayer("window");
    TweenRegistryUpdate(5000);
    // The numbers fit a 1000 ms fade timed from the update at 5000: at 5500 it is halfway, and 255
    // × 500 / 1000 ≈ 127. By 6001 it is at 0.
    TweenRegistryUpdate(5500);
    EXPECT_NEAR(window->GetAlpha(), 127, 1);
    TweenRegistryUpdate(6001);
    EXPECT_EQ(window->GetAlpha(), 0);
    EXPECT_TRUE(window->GetVisible()) << "faded out, not hidden";

    m_engine->GetServices().stageCalls->FadeInLayer("window", false);
    EXPECT_EQ(window->GetAlpha(), 0);
    // Timed the same way, from 7000, it reaches the restore alpha of 200 by 8001.
    TweenRegistryUpdate(7000);
    TweenRegistryUpdate(8001);
    EXPECT_EQ(window->GetAlpha(), 200);

    // A fade cut short by the next one first ends where it was heading.
    m_engine->GetServices().stageCalls->FadeInLayer("window", false);
    TweenRegistryUpdate(9000);
    // The fade in still running is first brought to its target of 200 and replaced, so only the
    // new fade out remains.
    m_engine->GetServices().stageCalls->FadeOutLayer("window");
    EXPECT_EQ(window->GetAlpha(), 200);
    EXPECT_EQ(window->GetTweens().size(), 1u);
    TweenRegistryUpdate(9500);
    TweenRegistryUpdate(10000);
    // Timed from 9500, half of the 1000 ms fade out brings 200 down to 100.
    EXPECT_NEAR(window->GetAlpha(), 100, 1);
    // Fades on a name that has no layer are called only to see that the test goes on.
    m_engine->GetServices().stageCalls->FadeOutLayer("missing");
    m_engine->GetServices().stageCalls->FadeInLayer("missing", true);
}

// A fade in leaves a layer the game hid hidden; only the backlog's indicator, which it is there to show, is made
// visible.
TEST_F(StageEngineTest, AFadeInShowsALayerOnlyWhenAskedTo)
{
    MakeEngine();
    Start("[stop]\n");
    std::shared_ptr<CTavmereLayer> plate = Place("plate", 8, 8);
    plate->SetVisible(false);
    m_engine->GetServices().stageCalls->FadeOutLayer("plate");
    // A fade out does not change visibility.
    EXPECT_FALSE(plate->GetVisible());
    m_engine->GetServices().stageCalls->FadeInLayer("plate", false);
    TweenRegistryUpdate(20000);
    TweenRegistryUpdate(21001);
    // The layer had no restore alpha set, and the fade in took it to 255 while leaving it hidden.
    EXPECT_FALSE(plate->GetVisible());
    EXPECT_EQ(plate->GetAlpha(), 255);
    // Passing true makes the layer visible at once, without any update.
    m_engine->GetServices().stageCalls->FadeInLayer("plate", true);
    EXPECT_TRUE(plate->GetVisible());
}

TEST_F(StageEngineTest, TheAutomodeIndicatorShowsWhileAutomodeIsOn)
{
    MakeEngine();
    std::shared_ptr<CTavmereLayer> icon = Place("icon", 8, 8);
    icon->SetVisible(false);
    m_engine->GetServices().modes.m_autoModeIcons[""] = CIconInfo();
    m_engine->GetServices().modes.m_autoModeIcons[""].enabled = true;
    m_engine->GetServices().modes.m_autoModeIcons[""].layer = "icon";
    m_engine->GetServices().modeSwitches.SetAutoModeAllowed(true);
    m_engine->GetServices().modeSwitches.SetAutoMode(true, false);
    // Turning automode on shows the named layer straight away, with no frame.
    EXPECT_TRUE(icon->GetVisible());
    // Switched off, the named layer hides even when the indicator is no longer enabled.
    m_engine->GetServices().modes.m_autoModeIcons[""].enabled = false;
    // Switching off hides the layer even though the indicator is disabled by now.
    m_engine->GetServices().modeSwitches.SetAutoMode(false, false);
    EXPECT_FALSE(icon->GetVisible());
    // With the indicator disabled, switching automode on again leaves the layer hidden.
    m_engine->GetServices().modeSwitches.SetAutoMode(true, false);
    EXPECT_FALSE(icon->GetVisible());
}

TEST_F(StageEngineTest, BootGivesTheStageANewTreeAndTheGamesCharacterSet)
{
    // Both values are set before MakeEngine. Boot reads the character set and the boot script name
    // from the board.
    CDynamicVariables::GetInstance()->SetString("ini.Charset", "UTF-8");
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "main.iet");
    MakeEngine();
    m_directory.Write("main.iet", "[stop]\n");
    Place("old", 8, 8);
    const std::shared_ptr<CTavmereLayer> before = Root();
    Stage().GetMessageLayers()["gone"] = CStage::CMessageLayerEntry();
    // A 1000 ms tween cannot end on its own before the check, so only the boot can remove it.
    const int tween = TweenRegistryAdd(new TTween<int>([](int) {}, 0, 1, 1000, 0));
    Stage().GetTweenGroups()["gone"].insert(tween);
    ASSERT_FALSE(m_engine->Boot());
    EXPECT_NE(Root(), before);
    EXPECT_TRUE(Root()->GetChildren().empty());
    EXPECT_EQ(Stage().GetCharset(), CHARSET::UTF8);
    EXPECT_TRUE(Stage().GetTweenGroups().empty());
    // The "gone" layer added above is gone after the boot.
    ASSERT_EQ(Stage().GetMessageLayers().size(), 2u) << "exactly the backlog's and the default message layer";
    EXPECT_FALSE(Stage().GetMessageLayers().at("backlog").attached);
    EXPECT_FALSE(Stage().GetMessageLayers().at("").attached);
    EXPECT_EQ(Stage().GetCurrentMessageLayer(), Stage().GetMessageLayers().at("").layer);
    EXPECT_EQ(Stage().GetCurrentMessageLayer()->GetCharset(), CHARSET::UTF8);
    // The cancelled tween disappears from the registry by the next update.
    TweenRegistryUpdate(m_now);
    EXPECT_FALSE(TweenRegistryExists(tween)) << "the message layer's tweens are cancelled";
    EXPECT_TRUE(Stage().GetUIObjects().empty());
}

TEST_F(StageEngineTest, NothingIsComposedAndNoLayerIsClickedWhileAVideoPlays)
{
    // A silent movie of ten numbered pictures (black and white blocks), which never shows pure red.
    CClipSpec spec;
    spec.muxer = "avi";
    spec.videoEncoder = "mpeg4";
    spec.frames = 10;
    // WriteClip returns an error text, and an empty one means the file was written.
    ASSERT_EQ(WriteClip(m_directory.Path() + "/movie.avi", spec), "");
    // The data path points at the test directory before the engine is made, so "movie.avi" is
    // found there.
    CDynamicVariables::GetInstance()->SetString("GameDataPath", m_directory.Path());
    MakeEngine();
    Start("[stop]\n");
    std::shared_ptr<CTavmereLayer> bg = Place("bg", 160, 120);
    int clicks = 0;
    bg->SetEventHandler(ILayer::CLICK, [&clicks] { ++clicks; });
    auto shown = [this]() {
        m_engine->Draw();
        Stage().TakeScreenshot();
        return Rgb(*Stage().GetScreenshotSurface(), 80, 60);
    };
    EXPECT_EQ(shown(), 0xff0000u);

    // Play returns 0 once the movie has started.
    ASSERT_EQ(Stage().GetVideo()->Play("movie.avi"), 0);
    EXPECT_TRUE(m_engine->GetServices().stageCalls->IsVideoPlaying());
    EXPECT_NE(shown(), 0xff0000u) << "the movie's picture stays on the screen";
    // Down then up over the layer while the movie plays.
    Frame(5, 5, true);
    Frame(5, 5, false);
    EXPECT_EQ(clicks, 0) << "the click that skips a movie never presses a hidden layer";

    m_engine->GetServices().stageCalls->StopVideo();
    EXPECT_FALSE(m_engine->GetServices().stageCalls->IsVideoPlaying());
    EXPECT_EQ(shown(), 0xff0000u);
    // An up frame first, so the following down frame is a fresh press on the shown layer.
    Frame(5, 5, false);
    Frame(5, 5, true);
    EXPECT_EQ(clicks, 1) << "the layer takes clicks again once the game shows";
}

TEST_F(StageEngineTest, NoClickOrPushedKeyReachesTheSceneUnderAnOpenDialog)
{
    MakeEngine();
    Start("[stop]\n*pushed\n[tag data=pushed]\n[stop]\n");
    std::shared_ptr<CTavmereLayer> bg = Place("bg", 160, 120);
    int clicks = 0;
    bg->SetEventHandler(ILayer::CLICK, [&clicks] { ++clicks; });
    // A push handler for SPACE whose block jumps to *pushed.
    m_engine->GetServices().eventHandlers.push[KEY_SPACE] = CScriptBlock("setonpush", "label", "pushed");
    Frame();
    ASSERT_EQ(m_engine->GetStatus(), STATUS::STOP);

    // The returned token is the one that ends this wait.
    const uint32_t token = m_engine->GetCallbackWaits().BeginCallbackWait(CCaret::WAIT_KIND::DIALOG, STATUS::DIALOG);
    Frame(5, 5, true);
    Frame(5, 5, false);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(CInput::GetInstance()->IsSceneOpen());

    // The button that closes the dialog is still held when the game comes back: no layer takes it as a click.
    Mouse(5, 5, true);
    m_engine->GetCallbackWaits().EndCallbackWait(token);
    // The scene stays closed while that same button is held.
    m_engine->Update(m_now);
    EXPECT_EQ(m_engine->GetStatus(), STATUS::STOP);
    EXPECT_FALSE(CInput::GetInstance()->IsSceneOpen()) << "until the button is up";
    EXPECT_EQ(clicks, 0);

    // Releasing the button opens the scene. The next press counts as the layer's click.
    Frame(5, 5, false);
    EXPECT_TRUE(CInput::GetInstance()->IsSceneOpen());
    Frame(5, 5, true);
    EXPECT_EQ(clicks, 1);
    // The SPACE push runs the handler's jump to *pushed, and the frame after reaches its tag.
    Tap(KEY_SPACE);
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"pushed"});
}

// Control skip is held through a movie or the dialog: a held modifier, on either side, never keeps the scene closed.
TEST_F(StageEngineTest, AHeldModifierKeyDoesNotKeepTheSceneClosedAfterAWait)
{
    MakeEngine();
    Start("[stop]\n");
    std::shared_ptr<CTavmereLayer> bg = Place("bg", 160, 120);
    int clicks = 0;
    bg->SetEventHandler(ILayer::CLICK, [&clicks] { ++clicks; });
    Frame();
    // Shift, Ctrl and Alt, then left and right Shift, Ctrl and Alt.
    for (const int key : {16, 17, 18, 160, 161, 162, 163, 164, 165})
    {
        SCOPED_TRACE(key);
        const int before = clicks;
        // A fresh dialog wait for each key, with the modifier pressed while the wait is open.
        const uint32_t token =
            m_engine->GetCallbackWaits().BeginCallbackWait(CCaret::WAIT_KIND::DIALOG, STATUS::DIALOG);
        platform::SetKeyDown(key, true);
        Frame(5, 5, false);
        EXPECT_FALSE(CInput::GetInstance()->IsSceneOpen());
        m_engine->GetCallbackWaits().EndCallbackWait(token);
        Frame(5, 5, false);
        // The wait has ended, and the scene opens although the modifier is still held.
        EXPECT_TRUE(CInput::GetInstance()->IsSceneOpen()) << "with only the modifier held";
        Frame(5, 5, true);
        Frame(5, 5, false);
        EXPECT_EQ(clicks, before + 1);
        // The key is released before the next case so that only one modifier is ever held.
        platform::SetKeyDown(key, false);
        Frame(5, 5, false);
    }
}

TEST_F(StageEngineTest, ALoadedGameShowsItsPictureInTheFirstFrame)
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    // Game and save data both live in the test directory, so game.dat is written and read there.
    board.SetString("GameDataPath", m_directory.Path());
    board.SetString("SaveDataPath", m_directory.Path());
    board.SetString("ini.Boot", "main.iet");
    MakeEngine();
    Start("[stop]\n");
    // A layer tag as the layer tags build: into the prepared pages, shown by the next flip.
    m_engine->m_tagTable["lyc"] = [this](CScriptBlock &block, bool) {
        auto surface = std::make_shared<CSurface>();
        surface->Init(160, 120, ISurface::BITS_24, 0);
        surface->Fill(RED);
        std::shared_ptr<ILayer> layer = Stage().GetLayerFactory()->Create();
        layer->SetSurface(surface);
        Root()->SetChild(block.GetAttribute("id"), std::make_shared<CTavmereLayer>(Stage().GetSurfaceManager(), layer));
    };
    // The layer record list under "bg" holds the lyc block, which the save keeps and the load
    // replays.
    m_engine->GetServices().layerRecords.GetLists()["bg"] = {CScriptBlock("lyc", "id", "bg")};
    // SaveGame reports failure as true.
    ASSERT_FALSE(m_engine->GetServices().saveData->SaveGame("game.dat", false));

    CScriptBlock load("load", "file", "game.dat");
    // The load tag is called straight through the tag table, with no frame.
    m_engine->GetTagTable().at("load")(load, false);
    ASSERT_TRUE(Root()->GetChild("bg"));
    m_engine->Draw();
    Stage().TakeScreenshot();
    // The lyc layer was never committed, so red at the centre in the first Draw means the load
    // made the prepared tree shown.
    EXPECT_EQ(Rgb(*Stage().GetScreenshotSurface(), 80, 60), 0xff0000u) << "the restored picture, not the empty boot";
}

} // namespace
} // namespace test
} // namespace tavmere
