// The engine's frame and status machine driven frame by frame with keys of a headless window: blocks per frame,
// click waits with text still appearing, timed waits at their deadline (also across the clock's wrap), the wait
// kinds, skip and auto modes with their keys, the right-click scenario, hiding, pushed keys, transitions,
// videos and the debug server's step.
#include "ProbeEngine.h"

#include "engine/CEngineSound.h"
#include "engine/CEngineSystem.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CSerializer.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "platform/QuitRequest.h"

#include <algorithm>
#include <functional>

namespace tavmere
{
namespace test
{
namespace
{

constexpr int KEY_RETURN = 13, KEY_SHIFT = 16, KEY_CTRL = 17, KEY_ALT = 18, KEY_ESC = 27, KEY_SPACE = 32, KEY_A = 65,
              KEY_F5 = 116;

using StatusMachine = FrameTest;

TEST_F(StatusMachine, BlocksRunInOneFrameUntilOneWaits)
{
    std::string main;
    for (int i = 0; i < 10; ++i)
        main += "[tag data=m" + std::to_string(i) + "]\n";
    Start(main + "[@]\n[tag data=after]\n[stop]\n");
    Frame();
    EXPECT_EQ(Markers().size(), 10u);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    // The click wait's own step starts in the next frame.
    Tap(KEY_RETURN);
    EXPECT_EQ(Markers().back(), "after");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(StatusMachine, DecideFirstCompletesAppearingTextAndShowsTheGlyphThenContinues)
{
    Start("[@]\n[tag data=next]\n[stop]\n");
    Engine().m_glyphs[""].m_lineEnabled = true;
    Engine().m_glyphs[""].m_linePath = "glyph";
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Engine().appearanceRunning = true;
    Frame();
    EXPECT_EQ(Engine().m_shownGlyph, "") << "no glyph while the text appears";

    Press(KEY_RETURN);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_FALSE(Engine().appearanceRunning);
    EXPECT_EQ(Var("s.clickskip"), "1");
    EXPECT_EQ(Engine().m_shownGlyph, "glyph") << "the glyph appears in the frame of the press";
    Release(KEY_RETURN);
    Frame();
    EXPECT_TRUE(Markers().empty());

    Tap(KEY_RETURN);
    EXPECT_EQ(Markers(), std::vector<std::string>{"next"});
    EXPECT_EQ(Engine().m_shownGlyph, "") << "leaving the wait hides the glyph";
}

// A program that plays the game from outside presses only once the game listens: each click wait is told once, when
// a click would read on (not while the text still appears, nor again after hiding), and a stop is told as it comes,
// also where a link leaves the stop for a click wait.
TEST_F(StatusMachine, ToldWaitsComeOnceAClickWouldReadOn)
{
    Start("[@]\n[tag data=next]\n[@]\n[stop]\n*more\n[@]\n[stop]\n");
    Engine().m_playerWaits.SetTellWaits(true);
    Engine().GetServices().modes.m_hideAllowed = true;
    const auto told = [this](const std::function<void()> &play) {
        ::testing::internal::CaptureStdout();
        play();
        return ::testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(told([&] {
                  Frame();
                  Engine().appearanceRunning = true;
                  Frame();
              }),
              "")
        << "not while the text appears";
    EXPECT_EQ(told([&] {
                  Press(KEY_RETURN);
                  Frame();
              }),
              "tavmere: waiting for a click\n")
        << "the press that completes the text makes the wait ready";
    EXPECT_EQ(told([&] {
                  Release(KEY_RETURN);
                  Frame();
                  Tap(KEY_SPACE);
                  Tap(KEY_SPACE);
                  Frame();
              }),
              "")
        << "hiding and showing the window again is the same wait";
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(told([&] {
                  Tap(KEY_RETURN);
                  Frame();
              }),
              "tavmere: waiting for a click\n");
    EXPECT_EQ(Markers(), std::vector<std::string>{"next"});
    EXPECT_EQ(told([&] { Tap(KEY_RETURN); }), "tavmere: stopped\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    CScriptBlock link("link");
    link.SetAttribute("label", "more");
    EXPECT_EQ(told([&] {
                  ASSERT_FALSE(Engine().RunEventBlock(link));
                  Frame();
                  Frame();
              }),
              "tavmere: waiting for a click\n")
        << "the click wait a link leads to";
}

TEST_F(StatusMachine, WaitsAreNotToldUnlessAsked)
{
    ::testing::internal::CaptureStdout();
    Start("[@]\n[stop]\n");
    Frame();
    Frame();
    Tap(KEY_RETURN);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(StatusMachine, APageBreakNextShowsThePageGlyph)
{
    Start("[@]\n[rp]\n");
    CGlyphInfo &glyph = Engine().m_glyphs[""];
    glyph.m_lineEnabled = glyph.m_pageEnabled = true;
    glyph.m_linePath = "line";
    glyph.m_pagePath = "page";
    Frame();
    Frame();
    EXPECT_EQ(Engine().m_shownGlyph, "page");
}

TEST_F(StatusMachine, WhileSkippingAClickWaitLastsOneFrame)
{
    Start("[@]\n[tag data=one]\n[@]\n[tag data=two]\n[stop]\n");
    Press(KEY_CTRL);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_TRUE(Markers().empty());
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"one"});
    Frame();
    EXPECT_EQ(Markers(), (std::vector<std::string>{"one", "two"}));
    // Skipping writes nothing on entering a wait.
    EXPECT_EQ(Engine().Count("system"), 0);
    Release(KEY_CTRL);
}

TEST_F(StatusMachine, TimedWaitIsOverOnlyAfterItsDeadlineAcrossTheClockWrap)
{
    struct Case
    {
        uint32_t deadline;
        uint32_t now;
        bool over;
    };
    const Case cases[] = {
        {5000, 4999, false},
        {5000, 5000, false}, // equal is not over
        {5000, 5001, true},
        {0x00000010u, 0xFFFFFFF8u, false}, // a deadline past the wrap is still ahead
        {0x00000010u, 0x00000011u, true},
        {0xFFFFFFF0u, 0x00000005u, true}, // now has wrapped past the deadline
    };
    for (const Case &c : cases)
    {
        Start("[stop]\n[tag data=after]\n[stop]\n");
        Engine().GetVariables().Erase("");
        DebuggerText(Engine()).clear();
        Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
        Engine().SetStatus(STATUS::WAIT);
        Engine().GetCaret().m_deadline = c.deadline;
        Frame(c.now);
        EXPECT_EQ(Engine().GetStatus() != STATUS::WAIT, c.over) << c.deadline << " at " << c.now;
        EXPECT_EQ(Markers().size(), c.over ? 1u : 0u) << "the blocks after the wait run in the same frame";
    }
}

TEST_F(StatusMachine, WaitKindsEndWhenTheirConditionIsMet)
{
    Start("[stop]\n[tag data=after]\n[stop]\n");
    Frame();
    CCaret &caret = Engine().GetCaret();
    auto wait = [&](std::function<void()> set) {
        DebuggerText(Engine()).clear();
        caret.m_index = 1;
        Engine().SetStatus(STATUS::WAIT);
        set();
    };

    wait([&] { caret.m_waitSound = true, caret.m_soundId = 4; });
    Engine().soundStates[4] = 2;
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT) << "a looping effect holds the wait";
    Engine().soundStates[4] = 0;
    Frame();
    EXPECT_EQ(Markers().size(), 1u);

    wait([&] { caret.m_waitSound = true, caret.m_soundId = 99; });
    Frame();
    EXPECT_EQ(Markers().size(), 1u) << "an unknown sound id ends the wait at once";

    wait([&] { caret.m_waitMovie = true, caret.m_movieLayer = "a.movie"; });
    Engine().playingMovies = {"a.movie"};
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    Engine().playingMovies.clear();
    Frame();
    EXPECT_EQ(Markers().size(), 1u) << "a layer that no longer plays (or is gone) ends the wait";

    wait([&] { caret.m_waitRemoval = true; });
    Engine().removalRunning = true;
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    Engine().removalRunning = false;
    Frame();
    EXPECT_EQ(Markers().size(), 1u);
}

TEST_F(StatusMachine, AutomodeEndsClickWaitsAfterItsDelayUnlessAVoicePlaysOnce)
{
    Start("[@]\n[tag data=one]\n[@]\n[tag data=two]\n[stop]\n");
    Engine().GetVariables().SetInt("s.automodewait", 1000);
    Engine().GetServices().modeSwitches.SetAutoModeAllowed(true);
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    Engine().GetServices().modes.m_autoModeSyncSe = {"voice"};
    Frame(2000); // dispatches "@"
    Frame(2016); // the text is shown: the deadline is 2016 + "s.automodewait"
    EXPECT_EQ(Engine().GetCaret().m_deadline, 2016u + 1000u);
    Frame(3016);
    EXPECT_TRUE(Markers().empty());
    Frame(3017);
    EXPECT_EQ(Markers(), std::vector<std::string>{"one"});

    // The frame forgets an effect it finds stopped: the voice starts here.
    Engine().GetServices().sound.SetEffectId("voice", 7);
    Engine().soundStates[7] = 1;
    Frame(4000);
    Frame(5100);
    EXPECT_EQ(Markers().size(), 1u) << "a voice playing once holds the automode";
    Engine().soundStates[7] = 2;
    Frame(5200);
    EXPECT_EQ(Markers().size(), 2u) << "a looping effect does not";
}

TEST_F(StatusMachine, ModeKeysSwitchAutomodeAndSkipping)
{
    Start("[@]\n[@]\n[@]\n[stop]\n");
    Frame();
    // A starts automode only once it is allowed.
    Tap(KEY_A);
    EXPECT_EQ(Var("s.status.automode"), "");
    Engine().GetServices().modeSwitches.SetAutoModeAllowed(true);
    Tap(KEY_A);
    EXPECT_EQ(Var("s.status.automode"), "1");
    // Any stop key, A itself included, stops it and ends that frame.
    const int index = Engine().GetCaret().m_index;
    Tap(KEY_RETURN);
    EXPECT_EQ(Var("s.status.automode"), "0");
    EXPECT_EQ(Engine().GetCaret().m_index, index) << "the stopping press does not also advance";

    // Shift switches command skip on; the next stop key switches it off and ends that frame.
    Press(KEY_SHIFT);
    Frame();
    EXPECT_EQ(Var("s.status.commandskip"), "1");
    Release(KEY_SHIFT);
    Press(KEY_SPACE);
    Frame();
    EXPECT_EQ(Var("s.status.commandskip"), "0");
    EXPECT_EQ(Engine().GetCaret().m_index, index);
    Release(KEY_SPACE);
    Frame();
    // Skipping on, it passes the wait and stops itself at the first block not read before.
    Tap(KEY_SHIFT);
    EXPECT_EQ(Var("s.status.commandskip"), "0");
    EXPECT_EQ(Engine().GetCaret().m_index, index + 1);

    // Control skip lasts while Ctrl is held.
    Press(KEY_CTRL);
    Frame();
    EXPECT_EQ(Var("s.status.controlskip"), "1");
    EXPECT_TRUE(Engine().IsSkipping());
    Release(KEY_CTRL);
    Frame();
    EXPECT_EQ(Var("s.status.controlskip"), "0");
}

TEST_F(StatusMachine, AltReturnDoesNotAdvanceAClickWait)
{
    Start("[@]\n[tag data=after]\n[stop]\n");
    Frame();
    Press(KEY_ALT);
    Tap(KEY_RETURN);
    EXPECT_TRUE(Markers().empty());
    Release(KEY_ALT);
    Frame();
    Tap(KEY_RETURN);
    EXPECT_EQ(Markers(), std::vector<std::string>{"after"});
}

TEST_F(StatusMachine, RightClickScenarioIsCalledAndLeftThroughItsLabel)
{
    Write("rclick.iet", "[tag data=menu]\n[call label=sub]\n[stop]\n*sub\n[stop]\n*leave\n[tag data=leaving]\n"
                        "[return]\n");
    Start("[@]\n[tag data=after]\n[stop]\n");
    Engine().GetServices().modes.m_rclickAllowed = true;
    Frame();
    Tap(KEY_ESC);
    EXPECT_TRUE(Engine().GetRclickRun().IsIn());
    EXPECT_EQ(Markers(), std::vector<std::string>{"menu"});
    EXPECT_EQ(Engine().GetRclickRun().GetDepth(), 1) << "the call inside the scenario";

    // The hide key does nothing inside it; the skip key still works.
    Engine().GetServices().modes.m_hideAllowed = true;
    Tap(KEY_SPACE);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    Tap(KEY_SHIFT);
    EXPECT_EQ(Var("s.status.commandskip"), "1");
    Engine().GetServices().modeSwitches.SetCommandSkip(false, false);

    Tap(KEY_ESC);
    EXPECT_FALSE(Engine().GetRclickRun().IsIn());
    EXPECT_EQ(Markers(), (std::vector<std::string>{"menu", "leaving"}));
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "back in the click wait it interrupted";
    EXPECT_EQ(Engine().GetCaret().m_fileName, "main.iet");
    Tap(KEY_RETURN);
    EXPECT_EQ(Markers().back(), "after");
}

TEST_F(StatusMachine, AMissingRightClickScenarioIsReportedAndNotEntered)
{
    Start("[@]\n[tag data=after]\n[stop]\n");
    Engine().GetServices().modes.m_rclickAllowed = true;
    Frame();
    Tap(KEY_ESC);
    EXPECT_FALSE(Engine().GetRclickRun().IsIn());
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_TRUE(Engine().GetCallStack().empty());
    EXPECT_TRUE(Traced("[call file=\"rclick.iet\"] 指定されたファイルは見つかりません。")) << DebuggerText(Engine());
}

TEST_F(StatusMachine, LeavingTheRightClickScenarioNeverLoopsForever)
{
    // A depth beyond the call stack stops at the empty stack; a scenario without "leave" is reported and the
    // frame ends.
    Write("rclick.iet", "[stop]\n");
    Start("[@]\n[stop]\n");
    Engine().GetServices().modes.m_rclickAllowed = true;
    Frame();
    Tap(KEY_ESC);
    ASSERT_TRUE(Engine().GetRclickRun().IsIn());
    Engine().GetCallStack().clear();
    Engine().GetRclickRun().Restore(true, 3);
    Tap(KEY_ESC);
    EXPECT_TRUE(Traced("[jump file=\"rclick.iet\" label=\"leave\"]"));
    EXPECT_TRUE(Engine().GetRclickRun().IsIn());
}

TEST_F(StatusMachine, HideAndUnhideRunTheirBlocksAndReturnToTheWait)
{
    Start("[@]\n[tag data=after]\n[stop]\n*hidein\n[tag data=hidein]\n[return]\n*hideout\n[tag data=hideout]\n"
          "[return]\n");
    CScriptBlock in("setonhidein");
    in.SetAttribute("label", "hidein");
    in.SetAttribute("call", "1");
    CScriptBlock out = in;
    out.SetAttribute("label", "hideout");
    Engine().GetServices().eventHandlers.modes[EVENT_HIDE_IN] = in;
    Engine().GetServices().eventHandlers.modes[EVENT_HIDE_OUT] = out;
    Engine().GetServices().modes.m_hideAllowed = true;
    Frame();
    Tap(KEY_SPACE);
    // The hide-in block was called; its scenario runs once the status is back.
    EXPECT_EQ(Engine().Count("message layer hidden"), 1);
    EXPECT_EQ(Engine().Count("drag suspended"), 1);
    Tap(KEY_SPACE); // UNHIDE
    EXPECT_EQ(Engine().Count("message layer shown"), 1);
    EXPECT_EQ(Markers(), (std::vector<std::string>{"hidein", "hideout"}));
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
}

TEST_F(StatusMachine, TheBacklogOpensOnlyWithPagesStepsAndClosesPastTheLastPage)
{
    constexpr int KEY_UP = 38, KEY_DOWN = 40;
    Start("[@]\n[stop]\n*in\n[tag data=backlogin]\n[return]\n*out\n[tag data=backlogout]\n[return]\n");
    CScriptBlock in("setonbacklogin");
    in.SetAttribute("label", "in");
    in.SetAttribute("call", "1");
    CScriptBlock out = in;
    out.SetAttribute("label", "out");
    Engine().GetServices().eventHandlers.modes[EVENT_BACKLOG_IN] = in;
    Engine().GetServices().eventHandlers.modes[EVENT_BACKLOG_OUT] = out;
    Frame();
    Engine().GetServices().backlogSettings.allowed = true;
    Tap(KEY_UP);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "no pages: nothing opens";
    Engine().backlogPages = true;
    Tap(KEY_UP);
    EXPECT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    EXPECT_EQ(Engine().Count("message layer hidden"), 1);
    Tap(KEY_UP);
    EXPECT_EQ(Engine().Count("backlog back"), 1);
    EXPECT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    Tap(KEY_DOWN);
    EXPECT_EQ(Engine().Count("backlog closed"), 1);
    EXPECT_EQ(Engine().Count("message layer shown"), 1);
    EXPECT_EQ(Markers(), (std::vector<std::string>{"backlogin", "backlogout"}));
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);

    // A request opens it without the key, even while not allowed.
    Engine().GetServices().backlogSettings.allowed = false;
    Engine().m_playerWaits.RequestCommand("backlog");
    Frame();
    Frame(); // the backlog-in block's call returns
    EXPECT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    EXPECT_FALSE(Engine().m_playerWaits.HasRequest(CPlayerWaits::REQUEST::BACKLOG));
}

TEST_F(StatusMachine, EveryKeyWorksAfterAnyTurnOfTheWheel)
{
    constexpr int KEY_RBUTTON = 2;
    // Click waits enough for every decide and automode step below.
    std::string waits;
    for (int i = 0; i < 40; ++i)
        waits += "[@]\n";
    Start(waits + "[stop]\n");
    Frame();
    Engine().GetServices().modeSwitches.SetAutoModeAllowed(true);
    // A starts automode, and it stays on until a stop key.
    const auto automodeStaysOn = [this](const char *after) {
        Tap(KEY_A);
        Frame();
        Frame();
        EXPECT_EQ(Var("s.status.automode"), "1") << after;
        Tap(KEY_RETURN);
        EXPECT_EQ(Var("s.status.automode"), "0") << after;
        Frame();
    };
    // The backlog not allowed: the wheel in either direction.
    for (bool away : {true, false})
    {
        m_input->SetWheel(away);
        Frame();
        Frame();
        automodeStaysOn(away ? "the wheel away" : "the wheel toward");
    }

    // The backlog allowed and holding pages: opened by the wheel, left by the cancel key, the wheel or a click.
    Engine().GetServices().backlogSettings.allowed = true;
    Engine().backlogPages = true;
    const std::vector<std::pair<const char *, std::function<void()>>> leaves = {
        {"cancel key", [this] { Tap(KEY_ESC); }},
        {"wheel", [this] { m_input->SetWheel(false), Frame(), Frame(); }},
        {"click", [this] { Tap(KEY_RBUTTON); }},
    };
    for (const auto &leave : leaves)
    {
        m_input->SetWheel(true);
        Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG) << leave.first;
        // The wheel away again on the oldest page.
        m_input->SetWheel(true);
        Frame();
        leave.second();
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << leave.first;
        automodeStaysOn(leave.first);
    }
}

// Once the player asked to quit, no further block runs: a frame that never waits ends at the next block and says
// where the game went round; a quit asked before the frame runs nothing of it.
TEST_F(StatusMachine, AFrameThatNeverWaitsEndsOnceThePlayerAsksToQuit)
{
    Start("[tag data=before]\n*spin\n[flip]\n[jump label=spin]\n");
    platform::SetQuitRequested(true);
    Frame();
    platform::SetQuitRequested(false);
    EXPECT_TRUE(Markers().empty());
    EXPECT_FALSE(Traced("the game ran")) << "a quit between frames is the usual close";

    // The quit comes while the frame goes round, as a signal would: in the middle of a block, here the hundredth
    // flip, long past the few blocks of a game that waits.
    int flips = 0;
    Engine().onFlip = [&flips] {
        if (++flips == 100)
            platform::SetQuitRequested(true);
    };
    Frame();
    platform::SetQuitRequested(false);
    EXPECT_EQ(flips, 100) << "no block runs once the player asked to quit";
    // The frame ended, saying where the game was stuck (the trace of the blocks before is long gone from the
    // log); the scenario itself is unchanged.
    EXPECT_TRUE(Traced("main.iet(4): the game ran"));
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
}

TEST_F(StatusMachine, AnHttpRequestHoldsTheScenarioUntilItIsOver)
{
    StartAtSecondBlock("[stop]\n[tag data=after]\n[stop]\n");
    Engine().SetStatus(STATUS::HTTP);
    Engine().httpOver = false;
    Frame();
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::HTTP);
    Engine().httpOver = true;
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    EXPECT_TRUE(Markers().empty()) << "the blocks after the request run in the next frame";
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"after"});
}

TEST_F(StatusMachine, EventBlocksHeldBackDuringAWaitRunWhenItEnds)
{
    Start("[stop]\n*clicked\n[tag data=clicked]\n[stop]\n");
    Frame();
    Engine().SetStatus(STATUS::HIDE);
    CScriptBlock block("setonclick");
    block.SetAttribute("label", "clicked");
    Engine().m_queuedEventBlocks.push_back(block);
    Engine().RunQueuedBlocks();
    EXPECT_TRUE(Engine().m_queuedEventBlocks.empty());
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"clicked"});
}

TEST_F(StatusMachine, APushedKeyRunsItsBlockAndEndsTheFrame)
{
    Start("[stop]\n*pushed\n[tag data=pushed]\n[stop]\n");
    CScriptBlock block("setonpush");
    block.SetAttribute("label", "pushed");
    Engine().GetServices().eventHandlers.push[KEY_F5 + 1] = block;
    Frame();
    Press(KEY_F5 + 1);
    Frame();
    EXPECT_TRUE(Markers().empty()) << "the jump runs in the next frame";
    Release(KEY_F5 + 1);
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"pushed"});
}

TEST_F(StatusMachine, DecideCutsATransitionShort)
{
    Start("[stop]\n");
    Frame();
    bool completed = false;
    auto *tween = new TTween<int>([](int) {}, 0, 255, 1000, 0);
    tween->SetOnComplete([&] { completed = true; });
    Engine().GetServices().layerTweens.SetTransitionTween(TweenRegistryAdd(tween));
    Engine().SetStatus(STATUS::TRANSITION);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::TRANSITION);
    Tap(KEY_RETURN);
    EXPECT_TRUE(completed);
    EXPECT_EQ(Engine().Count("flip"), 1);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(Var("s.clickskip"), "1");
    TweenRegistryUpdate(m_now);
}

TEST_F(StatusMachine, DecideInTheFrameAVideoEndsRunsTheQueuedBlocksOnce)
{
    Start("[stop]\n*clicked\n[tag data=clicked]\n[stop]\n");
    Frame();
    Engine().GetServices().system.SetVideoSkip(1);
    Engine().SetStatus(STATUS::VIDEO);
    CScriptBlock block("setonclick");
    block.SetAttribute("label", "clicked");
    block.SetAttribute("call", "1");
    Engine().m_queuedEventBlocks.push_back(block);
    Engine().videoPlaying = true;
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::VIDEO);
    Engine().videoPlaying = false;
    Press(KEY_RETURN);
    Frame();
    Release(KEY_RETURN);
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"clicked"});
    EXPECT_EQ(Engine().GetCallStack().size(), 1u);
}

TEST_F(StatusMachine, AFailingFrameHookIsReportedOnceAndDropped)
{
    Start("[stop]\n");
    Engine().m_onEnterFrame = "onFrame";
    Frame();
    Frame();
    EXPECT_EQ(Engine().m_onEnterFrame, "");
    size_t count = 0;
    for (size_t at = DebuggerText(Engine()).find("[Lua] onEnterFrame onFrame:"); at != std::string::npos;
         at = DebuggerText(Engine()).find("[Lua] onEnterFrame onFrame:", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST_F(StatusMachine, ReloadKeyInAWaitReloadsTheScenarios)
{
    Start("[stop]\n");
    Frame();
    Write("main.iet", "[stop]\n[tag data=edited]\n[stop]\n");
    Tap(KEY_F5);
    ::testing::internal::CaptureStderr();
    Engine().GetServices().log.SetDebugMode(0);
    Tap(KEY_F5);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no reload without the debug mode";
    Engine().GetServices().log.SetDebugMode(2);
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().at("main.iet").size(), 3u);
}

TEST_F(StatusMachine, AutosaveModeTwoSavesOnEveryWaitWithoutTheBacklog)
{
    Start("[@]\n[stop]\n");
    Engine().GetServices().modes.m_autosaveMode = 2;
    Frame();
    EXPECT_EQ(Engine().calls, (std::vector<std::string>{"autosave", "system"}));
    Tap(KEY_RETURN);
    EXPECT_EQ(Engine().Count("autosave"), 2);
    Engine().calls.clear();
    Engine().GetServices().modes.m_autosaveMode = 1;
    Engine().SetStatus(STATUS::CLICK_WAIT);
    EXPECT_EQ(Engine().calls, std::vector<std::string>{"system"}) << "mode 1 saves only at close";
}

TEST_F(StatusMachine, ARebootInsideADebugServerRequestReleasesTheServerInTheNextFrame)
{
    CDynamicVariables::GetInstance()->SetInt("ini.DebugServer", 5000);
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "main.iet");
    Write("main.iet", "[stop]\n");
    ASSERT_FALSE(Engine().Boot());
    EXPECT_EQ(Engine().GetDebugServerPort(), 5000);
    std::vector<std::string> callsInside;
    Engine().onDebugServerStep = [&] {
        Engine().onDebugServerStep = nullptr;
        Engine().calls.clear();
        Engine().Boot();
        callsInside = Engine().calls;
    };
    Frame();
    EXPECT_EQ(std::count(callsInside.begin(), callsInside.end(), "close server"), 0);
    Engine().calls.clear();
    Frame();
    EXPECT_EQ(Engine().calls, (std::vector<std::string>{"close server", "open server 5000"}));
    EXPECT_EQ(Engine().GetDebugServerPort(), 5000);
    CDynamicVariables::ReleaseInstance();
}

TEST(CaretRecord, WaitsForASoundOrAMovieAreSavedAsRunning)
{
    using STATUS = CCaret::STATUS;
    for (int kind = 0; kind < 2; ++kind)
    {
        CCaret caret("main.iet", 3);
        caret.SetStatus(STATUS::WAIT);
        (kind == 0 ? caret.m_waitSound : caret.m_waitMovie) = true;
        const CCaret loaded = SavedAndLoaded(caret);
        EXPECT_EQ(loaded.GetStatus(), STATUS::RUN) << kind;
        EXPECT_EQ(loaded.GetPreviousStatus(), STATUS::WAIT) << kind;
    }
}

} // namespace
} // namespace test
} // namespace tavmere
