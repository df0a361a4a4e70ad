// The wait tags on a booted engine driven by the fake clock and synthetic keys: timed waits at their exact deadline,
// click waits without the glyph, waits for text, sound effects and movies, and the tags that set skipping,
// automode, hiding, the right-click scenario, the autosave, the already-read bookkeeping and the key roles.
#include "MessageTestSupport.h"

#include "engine/CEngineSound.h"
#include "graphics/CTavmereLayer.h"

#include <gmock/gmock.h>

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

// The key code that the keyconfig scenarios below bind as keys=66, so Tap(KEY_B) presses the key
// the role was given.
constexpr int KEY_B = 66;

using TagWaitTest = MessageTagTest;

// The scenario around a tag: a marker before, the tag, a marker after, then a stop.
std::string Around(const std::string &tag)
{
    // Markers() then tells how far the scenario got: "before" alone while the tag holds it, both
    // markers once the tag lets it go on to the stop.
    return "[tag data=before]\n" + tag + "\n[tag data=after]\n[stop]\n";
}

// Each case checks the deadline against the clock of the frame that ran the tag, and then steps to
// exactly that deadline and one millisecond past it. For time=1000 the deadline is now + 1000:
// Frame(1000) lands on it and still waits, and Frame(1) ends the wait.
TEST_F(TagWaitTest, ATimedWaitEndsInTheFirstFrameAfterItsDeadline)
{
    struct Case
    {
        const char *tag;
        uint32_t length;
    };
    // A bare [wait] and time=0x20 are both expected to give a deadline equal to now, so the hex
    // spelling counts as no length; scenario=0 waits as a plain timed wait.
    const Case cases[] = {
        {"[wait time=1000]", 1000}, {"[wait]", 0}, {"[wait time=16 scenario=0]", 16}, {"[wait time=0x20]", 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        Boot(Around(c.tag));
        Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::WAIT);
        EXPECT_EQ(Engine().GetCaret().m_deadline, m_clock.now + c.length);
        Frame(c.length);
        EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT) << "a frame at the deadline itself still waits";
        EXPECT_THAT(Markers(), ElementsAre("before"));
        Frame(1);
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        EXPECT_THAT(Markers(), ElementsAre("before", "after"));
        // Each case boots afresh, so the status and markers of one case never reach the next.
        Shutdown();
    }
}

TEST_F(TagWaitTest, ADeadlineThatWrapsToZeroStillEnds)
{
    Boot(Around("[wait time=500]"));
    // The tag runs at 2^32 - 500: the sum wraps to 0, which marks no deadline at all.
    m_clock.now = 0xFFFFFFFFu - 515;
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::WAIT);
    // The stored deadline only has to be nonzero here, since 0 would read as no deadline and the
    // wait would never end by time.
    EXPECT_NE(Engine().GetCaret().m_deadline, 0u);
    // 499 ms brings the clock to one short of the wrapped sum. The loop then adds up to five 1 ms
    // frames, so a wait that never ends shows up as a failed STOP check and does not loop on.
    Frame(499);
    for (int i = 0; i < 5 && Engine().GetStatus() == STATUS::WAIT; ++i)
        Frame(1);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(TagWaitTest, AClickWaitWithATimeEndsByClickOrByTimeAndShowsNoGlyph)
{
    for (bool click : {true, false})
    {
        SCOPED_TRACE(click);
        // The glyph layer is set before the wait, so the m_shownGlyph check below tells the wait's
        // own rule apart from a missing glyph.
        Boot(Around("[lyc id=g width=4 height=4 color=ffffff][glyph layer=g][wait input=1 time=3000]"));
        Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        EXPECT_TRUE(Engine().GetCaret().m_noGlyph);
        Frame();
        EXPECT_EQ(Engine().m_shownGlyph, "") << "the line glyph is set, but this wait shows none";
        if (click)
        {
            Tap(KEY_RETURN);
            EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        }
        else
        {
            // The clock counts from the frame that ran the tag: 16 ms from the second Frame() plus
            // 2984 ms reaches the 3000 ms deadline, where the wait still holds, and one more
            // millisecond ends it.
            Frame(3000 - 16);
            EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
            Frame(1);
            EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        }
        // m_noGlyph belongs to this one wait and is cleared when it ends, by click or by time.
        EXPECT_FALSE(Engine().GetCaret().m_noGlyph) << "the next click wait shows its glyph again";
        Shutdown();
    }
}

TEST_F(TagWaitTest, InputTwoWaitsOnlyWhenNotSkipping)
{
    for (bool skipping : {false, true})
    {
        SCOPED_TRACE(skipping);
        Boot(Around("[wait input=2 time=500]"));
        // With unread skipping allowed, text never read before does not switch command skip off,
        // so only the skipping flag decides whether input=2 waits.
        Engine().GetServices().modes.m_skipUnread = true;
        Engine().GetServices().modeSwitches.SetCommandSkip(skipping, false);
        Frame();
        if (skipping)
        {
            EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
            EXPECT_THAT(Markers(), ElementsAre("before", "after"));
        }
        else
        {
            EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
            // 501 ms is past the 500 ms deadline by one millisecond, whichever frame the clock
            // counted from.
            Frame(501);
            EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        }
        Shutdown();
    }
}

TEST_F(TagWaitTest, ASoundEffectWaitLastsWhileTheEffectPlays)
{
    Boot(Around("[wait se=loop]"));
    Engine().GetServices().sound.SetEffectId("loop", 5);
    // The wait follows the engine's state for effect 5. At state 2 it holds through twenty 100 ms
    // frames, and setting the state to 0 ends it in the next frame.
    Engine().soundStates[5] = 2;
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::WAIT);
    EXPECT_EQ(Engine().GetCaret().m_soundId, 5);
    for (int i = 0; i < 20; ++i)
        Frame(100);
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT) << "a looping effect holds the wait until it is stopped";
    Engine().soundStates[5] = 0;
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);

    // An id no effect was started with ends the wait in the next frame.
    Engine().DispatchTag(CScriptBlock("wait", "se", "never", 9), false);
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    // An id that no effect was started with stores sound id 0, and the next frame ends the wait.
    EXPECT_EQ(Engine().GetCaret().m_soundId, 0);
    Frame();
    EXPECT_NE(Engine().GetStatus(), STATUS::WAIT);
}

TEST_F(TagWaitTest, AMovieWaitEndsWhenTheLayerIsMissing)
{
    Boot(Around("[wait video=movie]"));
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::WAIT);
    // No layer named "movie" exists, so the frame after the tag ends the wait at once.
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);

    Engine().DispatchTag(CScriptBlock("wait", "video", "layers.movie", 3), false);
    EXPECT_TRUE(Engine().GetCaret().m_waitMovie);
    // A dotted path is stored as given, with m_waitMovie set, whether or not the layer exists.
    EXPECT_EQ(Engine().GetCaret().m_movieLayer, "layers.movie");
}

TEST_F(TagWaitTest, TextWaitsPlayTheirTweensAndEndWhenTheyAreDone)
{
    struct Case
    {
        const char *scenario;
        bool skipping;
        bool waits;
    };
    const Case cases[] = {
        // Appearing text: waited for also while skipping.
        {"あい[wait scenario=1]", false, true},
        {"あい[wait scenario=1]", true, true},
        // A timed wait while skipping shows the text at once.
        {"あい[wait time=0]", true, false},
        // The removal tweens of the page break.
        {"あい[rp][wait scenario=2]", false, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SCOPED_TRACE(c.skipping);
        Boot(Around(c.scenario));
        // Both in and out tweens go under the empty key, so text both appearing and removed by
        // [rp] waits on the same 200 ms span.
        Engine().m_inTweens[""] = {testing::TweenInfo(CTextLayer::CTweenInfo::ALPHA, -255, 200, 0)};
        Engine().m_outTweens[""] = {testing::TweenInfo(CTextLayer::CTweenInfo::ALPHA, -255, 200, 0, true)};
        Engine().GetServices().modes.m_skipUnread = true;
        Engine().GetServices().modeSwitches.SetCommandSkip(c.skipping, false);
        Frame();
        if (c.waits)
        {
            EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
            // The tweens' clock starts at the registry's next update.
            Frame(100);
            EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
            Frame(190);
            EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
            Frame(20);
        }
        else
        {
            // While skipping, a timed wait finishes the tweens at once, so they are done right
            // after the tag's frame.
            EXPECT_TRUE(Text().IsTweenDone());
            Frame();
        }
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        Shutdown();
    }
}

TEST_F(TagWaitTest, AnUnknownScenarioValueWaitsAsATimedWaitAndIsReported)
{
    Boot(Around("[wait scenario=7 time=100]"));
    Frame();
    // The report names the bad value and the fallback, and the wait then keeps its time=100:
    // Frame(101) ends it.
    EXPECT_TRUE(HasLine("main.iet(2): [wait scenario=\"7\"] scenario is 0, 1 or 2: waiting as with 0"))
        << DebuggerText(Engine());
    ASSERT_EQ(Engine().GetStatus(), STATUS::WAIT);
    Frame(101);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "it ends instead of waiting for ever";
}

TEST_F(TagWaitTest, SkipTagAllowsAndForbidsSkipping)
{
    // The three [stop]s split the scenario into three steps; each SetStatus(RUN) below lets the
    // next frame go on to the next tag.
    Boot("[skip unread=1]\n[stop]\n[skip allow=0]\n[stop]\n[skip]\n[stop]\n");
    Frame();
    EXPECT_TRUE(Engine().GetServices().modes.m_skipUnread);
    Engine().GetServices().modeSwitches.SetCommandSkip(true, false);
    EXPECT_EQ(Var("s.status.commandskip"), "1");
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_FALSE(Engine().GetServices().modes.m_skipAllowed);
    // Forbidding skipping also clears a command skip that is already running and sets its status
    // variable back to "0".
    EXPECT_FALSE(Engine().GetServices().modes.m_commandSkip) << "forbidding switches command skip off";
    EXPECT_EQ(Var("s.status.commandskip"), "0");
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_TRUE(Engine().GetServices().modes.m_skipAllowed) << "an absent allow reads as true";
    EXPECT_TRUE(Engine().GetServices().modes.m_skipUnread) << "an absent unread leaves it";
}

TEST_F(TagWaitTest, TheSkipKeyPassesEveryClickWaitUntilAKeyStopsIt)
{
    Boot("[skip unread=1]\nあ[@]い[@]う[@]え[@]お[@]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Tap(KEY_SHIFT);
    EXPECT_EQ(Var("s.status.commandskip"), "1");
    // Skipping passes every click wait with no input. The bounded loop lets the last lines reach
    // the stop without risking an endless test.
    FramesWhile(STATUS::CLICK_WAIT);
    for (int i = 0; i < 10 && Engine().GetStatus() != STATUS::STOP; ++i)
        Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // Return at the stop ends command skip, as its status variable shows.
    Tap(KEY_RETURN);
    EXPECT_EQ(Var("s.status.commandskip"), "0");
}

TEST_F(TagWaitTest, CommandSkipStopsAtTextNotReadBefore)
{
    Boot("あ[@]い[@]\n[stop]\n");
    Frame();
    Tap(KEY_SHIFT);
    // Without [skip unread=1], the Shift press passes only the click wait it was pressed at, and
    // then stops at text not read before.
    EXPECT_EQ(Var("s.status.commandskip"), "0") << "the next unread block switched it off";
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_THAT(Units("あい"), ElementsAre("あ|い")) << "after passing the one click wait";
}

TEST_F(TagWaitTest, AutomodeTagSetsItsRulesAndItsIndicator)
{
    Boot("[automode allow=1 layer=icon stopbyclick=0 stopbystop=0 syncse=a,b]\n[stop]\n"
         "[automode syncse=c]\n[stop]\n");
    Frame();
    EXPECT_TRUE(Engine().GetServices().modes.m_autoModeAllowed);
    EXPECT_TRUE(Engine().GetServices().modes.m_autoModeIcons[""].enabled);
    EXPECT_EQ(Engine().GetServices().modes.m_autoModeIcons[""].layer, "icon");
    EXPECT_FALSE(Engine().GetServices().modes.m_autoModeStopByClick);
    EXPECT_FALSE(Engine().GetServices().modes.m_autoModeStopByStop);
    EXPECT_THAT(Engine().GetServices().modes.m_autoModeSyncSe, ElementsAre("a", "b"));
    Engine().SetStatus(STATUS::RUN);
    Frame();
    // A later [automode] without layer= turns the indicator off but keeps its path. syncse=
    // replaces the list, and flags left out keep their earlier values.
    EXPECT_FALSE(Engine().GetServices().modes.m_autoModeIcons[""].enabled) << "without layer the indicator is off";
    EXPECT_EQ(Engine().GetServices().modes.m_autoModeIcons[""].layer, "icon") << "and its path stays";
    EXPECT_FALSE(Engine().GetServices().modes.m_autoModeStopByClick) << "absent flags leave their rules";
    EXPECT_THAT(Engine().GetServices().modes.m_autoModeSyncSe, ElementsAre("c"));
    EXPECT_TRUE(Engine().GetServices().modes.m_autoModeAllowed);
}

TEST_F(TagWaitTest, AutomodeFromTheKeyEndsClickWaitsAfterItsDelay)
{
    Boot("[automode allow=1]\nあ[@]い[@]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Tap(KEY_A);
    EXPECT_EQ(Var("s.status.automode"), "1");
    // The delay ("s.automodewait", 1000 ms) counts from the first frame that finds the text shown: the one after
    // the key's.
    Frame(1000);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Frame(1);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "the next page's click wait";
    // The text shows one unit break, so exactly one click wait was passed by the automode.
    EXPECT_THAT(Units("あい"), ElementsAre("あ|い"));
    Tap(KEY_A);
    EXPECT_EQ(Var("s.status.automode"), "0") << "the same key stops it";
}

TEST_F(TagWaitTest, ForbiddingAutomodeStopsItAndExecSwitchesItOnAnyway)
{
    // stopbystop=0 keeps the first [stop] from ending the automode that exec has just switched on,
    // so its state can be read after the frame.
    Boot("[automode allow=1 stopbystop=0]\n[exec command=automode]\n[stop]\n[automode allow=0]\n[stop]\n"
         "[exec command=automode]\n[stop]\n");
    Frame();
    EXPECT_TRUE(Engine().GetServices().modes.m_autoMode);
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_FALSE(Engine().GetServices().modes.m_autoMode);
    EXPECT_EQ(Var("s.status.automode"), "0");
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_TRUE(Engine().GetServices().modes.m_autoMode) << "exec switches it on although it is not allowed";
    EXPECT_FALSE(Engine().GetServices().modes.m_autoModeAllowed);
}

TEST_F(TagWaitTest, ExecTogglesSkippingAndRequestsWhatTheKeysWould)
{
    // Skipping is forbidden from the start, so each exec command=skip toggles it regardless of the
    // allow rule.
    Boot("[skip allow=0 unread=1]\n[exec command=skip]\n[stop]\n[exec command=skip]\n[stop]\n"
         "[exec command=hide]\n[tag data=after]\n[stop]\n[exec command=nothing]\n[stop]\n");
    Frame();
    EXPECT_TRUE(Engine().GetServices().modes.m_commandSkip) << "also when skipping is not allowed";
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_FALSE(Engine().GetServices().modes.m_commandSkip) << "twice leaves it as it was";
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    EXPECT_TRUE(Engine().m_playerWaits.HasRequest(CPlayerWaits::REQUEST::HIDE));
    // The hide request puts the engine in WAIT for one frame; the marker after it comes only in
    // the next frame, and the stop after that turns the request into the HIDE status and clears
    // it.
    EXPECT_THAT(Markers(), IsEmpty()) << "a frame passes first";
    Frame();
    EXPECT_THAT(Markers(), ElementsAre("after"));
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::HIDE) << "the stop acts on the request without the hide key allowed";
    EXPECT_FALSE(Engine().m_playerWaits.HasRequest(CPlayerWaits::REQUEST::HIDE));
}

TEST_F(TagWaitTest, ExecRequestsTheRightClickScenarioAndTheBacklog)
{
    Boot("[exec command=rclick]\n[stop]\n");
    // The right-click scenario is written after Boot but before any frame, so it is read only when
    // the request is acted on.
    m_directory.Write("rclick.iet", "[tag data=menu]\n[stop]\n");
    Frame();
    EXPECT_TRUE(Engine().m_playerWaits.HasRequest(CPlayerWaits::REQUEST::RCLICK));
    Frame();
    Frame();
    // One frame sets the request and the next two act on it and run the called file; the right
    // click was never allowed here.
    EXPECT_THAT(Markers(), ElementsAre("menu")) << "called although the right click is not allowed";

    Engine().DispatchTag(CScriptBlock("exec", "command", "backlog", 1), false);
    EXPECT_TRUE(Engine().m_playerWaits.HasRequest(CPlayerWaits::REQUEST::BACKLOG));
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
}

TEST_F(TagWaitTest, HideRclickAutosaveAndAlreadyreadSetTheirSwitches)
{
    // The second group of tags leaves out window= and file=, to show which values a bare tag keeps
    // and which it resets.
    Boot("[hide allow=0 window=a,b]\n[rclick allow=1 file=menu.iet]\n[alreadyread mode=0]\n[stop]\n"
         "[hide]\n[rclick allow=0]\n[alreadyread]\n[stop]\n");
    Frame();
    EXPECT_FALSE(Engine().GetServices().modes.m_hideAllowed);
    EXPECT_THAT(Engine().GetServices().modes.m_hideWithWindow, ElementsAre("a", "b"));
    EXPECT_TRUE(Engine().GetServices().modes.m_rclickAllowed);
    EXPECT_EQ(Engine().GetServices().modes.m_rclickFile, "menu.iet");
    EXPECT_FALSE(Engine().GetServices().modes.m_alreadyReadTracking);
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_TRUE(Engine().GetServices().modes.m_hideAllowed);
    EXPECT_THAT(Engine().GetServices().modes.m_hideWithWindow, ElementsAre("a", "b"))
        << "without window= the list stays";
    EXPECT_FALSE(Engine().GetServices().modes.m_rclickAllowed);
    EXPECT_EQ(Engine().GetServices().modes.m_rclickFile, "menu.iet");
    EXPECT_TRUE(Engine().GetServices().modes.m_alreadyReadTracking);
}

TEST_F(TagWaitTest, AutosaveTakesOnlyItsThreeModes)
{
    struct Case
    {
        const char *tag;
        int mode;
    };
    const Case cases[] = {{"[autosave allow=2]", 2}, {"[autosave allow=1]", 1}, {"[autosave allow=0]", 0},
                          {"[autosave allow=3]", 1}, {"[autosave]", 1},         {"[autosave allow=01]", 1},
                          {"[autosave allow=-1]", 1}};
    Boot("[autosave allow=1]\n[stop]\n");
    Frame();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        // The mode is set back to 1 before each case, so an expected 1 for an invalid or missing
        // value holds whether the tag sets 1 or leaves the mode alone.
        Engine().GetServices().modes.m_autosaveMode = 1;
        // A loaded file is kept: each case has its own.
        const std::string file = "case" + std::to_string(&c - cases) + ".iet";
        m_directory.Write(file, std::string(c.tag) + "\n[stop]\n");
        ASSERT_FALSE(Engine().Jump(file, ""));
        Frame();
        EXPECT_EQ(Engine().GetServices().modes.m_autosaveMode, c.mode);
    }
}

TEST_F(TagWaitTest, AutosaveModeTwoSavesAtEveryClickWaitNotWhileSkipping)
{
    Boot("[autosave allow=2]\n[skip unread=1]\nあ[@]い[@]う[@]\n[stop]\n");
    Frame();
    // The first click wait already autosaves once, and Return brings the next one. Click waits
    // passed while skipping add none, so the count stays at 2.
    EXPECT_EQ(Engine().autosaves, 1);
    Tap(KEY_RETURN);
    EXPECT_EQ(Engine().autosaves, 2);
    Tap(KEY_SHIFT);
    FramesWhile(STATUS::CLICK_WAIT);
    for (int i = 0; i < 5 && Engine().GetStatus() != STATUS::STOP; ++i)
        Frame();
    EXPECT_EQ(Engine().autosaves, 2);
}

TEST_F(TagWaitTest, KeyconfigReplacesTheKeysOfARole)
{
    Boot("[keyconfig role=0 keys=66]\nあ[@]\n[keyconfig role=0]\nい[@]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Tap(KEY_RETURN);
    // Binding keys=66 replaces the role's keys instead of adding to them, so Return no longer ends
    // the click wait.
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "Return no longer decides";
    Tap(KEY_B);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_THAT(Units("あい"), ElementsAre("あ|い")) << "B decided";
    // The decide role has no key left at all.
    for (int key : {KEY_RETURN, KEY_B})
        Tap(key);
    // A wheel turn toward the player, which KeyconfigBindsTheWheel shows can be bound to this
    // role, is tried too and also does not decide.
    m_input->SetWheel(false);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
}

TEST_F(TagWaitTest, KeyconfigBindsTheWheel)
{
    Boot("[keyconfig role=0 keys=\"137\"]\nあ[@]\n[tag data=after]\n[stop]\n");
    Frame();
    Tap(KEY_RETURN);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    m_input->SetWheel(false);
    Frame();
    EXPECT_THAT(Markers(), ElementsAre("after")) << "the wheel turned toward the player decides";
}

TEST_F(TagWaitTest, KeyconfigRefusesAMissingOrUnknownRole)
{
    const std::string scenario = "[keyconfig keys=66]\n[keyconfig role=-1 keys=66]\n[keyconfig role=15]\n"
                                 "[keyconfig role=99999999999 keys=66]\n[keyconfig role=-2147483648]\nあ[@]\n"
                                 "[tag data=after]\n[stop]\n";
    Boot(scenario);
    Frame();
    EXPECT_THAT(LinesWith("[keyconfig"),
                ElementsAre("main.iet(1): [keyconfig keys=\"66\"] roleパラメータが必要です。",
                            "main.iet(2): [keyconfig role=\"-1\"] no key role has this number (0 to 14)",
                            "main.iet(3): [keyconfig role=\"15\"] no key role has this number (0 to 14)",
                            "main.iet(4): [keyconfig role=\"99999999999\"] no key role has this number (0 to 14)",
                            "main.iet(5): [keyconfig role=\"-2147483648\"] no key role has this number (0 to 14)"))
        << DebuggerText(Engine());
    Tap(KEY_RETURN);
    // Return still decides after all five tags, so none of the refused tags changed any role's
    // keys.
    EXPECT_THAT(Markers(), ElementsAre("after")) << "the roles kept their keys";
}

} // namespace
} // namespace test
} // namespace tavmere
