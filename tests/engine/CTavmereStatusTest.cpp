// Status changes and the automode and skip switches: what a change clears, the loading state, the mode
// variables and event blocks, and an event block that moves the caret while the running step stops the skip.
#include "EngineTestSupport.h"

namespace tavmere
{
namespace test
{
namespace
{

using StatusTest = EngineTest;

CScriptBlock JumpBlock(const std::string &label)
{
    CScriptBlock block("setoncommandskipout");
    block.SetAttribute("label", label);
    return block;
}

TEST_F(StatusTest, RunClearsTheWaitsButKeepsTheirTargets)
{
    CCaret &caret = Engine().GetCaret();
    Engine().SetStatus(STATUS::WAIT);
    caret.m_deadline = 1234;
    caret.m_waitAppearance = caret.m_waitRemoval = caret.m_waitSound = caret.m_waitMovie = true;
    caret.m_soundId = 7;
    caret.m_movieLayer = "a.b";
    caret.m_noGlyph = true;
    Engine().SetStatus(STATUS::RUN);
    EXPECT_EQ(caret.m_deadline, 0u);
    EXPECT_FALSE(caret.m_waitAppearance || caret.m_waitRemoval || caret.m_waitSound || caret.m_waitMovie);
    EXPECT_EQ(caret.m_soundId, 7);
    EXPECT_EQ(caret.m_movieLayer, "a.b");
    EXPECT_FALSE(caret.m_noGlyph);
    EXPECT_EQ(caret.GetPreviousStatus(), STATUS::WAIT);
}

TEST_F(StatusTest, NothingChangesWhileLoading)
{
    Engine().GetCaret().SetStatus(STATUS::LOADING);
    for (STATUS status : {STATUS::RUN, STATUS::CLICK_WAIT, STATUS::END})
    {
        Engine().SetStatus(status);
        EXPECT_EQ(Engine().GetStatus(), STATUS::LOADING);
    }
    Engine().GetCaret().RestoreStatus();
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
}

TEST_F(StatusTest, HideAndBacklogRunTheirEventBlocks)
{
    Write("main.iet", "[stop]\n*hidden\n[tag data=hidein]\n[stop]\n*backlog\n[tag data=backlogin]\n[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    Engine().GetServices().eventHandlers.modes[EVENT_HIDE_IN] = JumpBlock("hidden");
    Engine().GetServices().eventHandlers.modes[EVENT_BACKLOG_IN] = JumpBlock("backlog");
    Engine().SetStatus(STATUS::HIDE);
    // The jump replaced the caret: it runs from the label.
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    Run();
    EXPECT_TRUE(HasLine("main.iet(3): tag data=\"hidein\"")) << DebuggerText(Engine());
    Engine().SetStatus(STATUS::BACKLOG);
    Run();
    EXPECT_TRUE(HasLine("main.iet(6): tag data=\"backlogin\""));
}

TEST_F(StatusTest, SkipSwitches)
{
    // Refused while skipping is not allowed, unless forced.
    Engine().GetServices().modeSwitches.SetSkipAllowed(false);
    Engine().GetServices().modeSwitches.SetCommandSkip(true, false);
    EXPECT_EQ(Var("s.status.commandskip"), "");
    EXPECT_FALSE(Engine().IsSkipping());
    Engine().GetServices().modeSwitches.SetCommandSkip(true, true);
    EXPECT_EQ(Var("s.status.commandskip"), "1");
    EXPECT_FALSE(Engine().IsSkipping()) << "skipping needs it allowed";

    // Forbidding skipping switches both modes off and runs their out blocks.
    Write("main.iet", "[stop]\n*out\n[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    Engine().GetServices().modeSwitches.SetSkipAllowed(true);
    Engine().GetServices().modeSwitches.SetControlSkip(true, false);
    EXPECT_TRUE(Engine().IsSkipping());
    Engine().GetServices().eventHandlers.modes[EVENT_COMMANDSKIP_OUT] = JumpBlock("out");
    Engine().GetServices().modeSwitches.SetSkipAllowed(false);
    EXPECT_EQ(Var("s.status.commandskip"), "0");
    EXPECT_EQ(Var("s.status.controlskip"), "0");
    EXPECT_EQ(Engine().GetCaret().m_index, 1);
}

TEST_F(StatusTest, AutomodeSwitch)
{
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    EXPECT_EQ(Var("s.status.automode"), "") << "not allowed";
    Engine().GetServices().modeSwitches.SetAutoModeAllowed(true);
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    EXPECT_EQ(Var("s.status.automode"), "1");

    // Off outside a click wait leaves a timed wait alone; in a click wait it stops the automode delay.
    Engine().SetStatus(STATUS::WAIT);
    Engine().GetCaret().m_deadline = 500;
    Engine().GetServices().modeSwitches.SetAutoMode(false, false);
    EXPECT_EQ(Engine().GetCaret().m_deadline, 500u);
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    Engine().SetStatus(STATUS::CLICK_WAIT);
    Engine().GetCaret().m_deadline = 500;
    Engine().GetServices().modeSwitches.SetAutoModeAllowed(false);
    EXPECT_EQ(Engine().GetCaret().m_deadline, 0u);
    EXPECT_EQ(Var("s.status.automode"), "0");
}

TEST_F(StatusTest, SkipStoppedByUnreadTextMayMoveTheCaret)
{
    // The first unread block stops the skip; its out block jumps, so the target runs and the interrupted
    // block runs only when the scenario comes back to it.
    Write("main.iet", "[tag data=first]\n[stop]\n*out\n[tag data=target]\n[stop]\n");
    ASSERT_FALSE(Start("main.iet"));
    Engine().GetServices().eventHandlers.modes[EVENT_COMMANDSKIP_OUT] = JumpBlock("out");
    Engine().GetServices().modeSwitches.SetCommandSkip(true, false);
    Run();
    EXPECT_EQ(Var("s.status.commandskip"), "0");
    EXPECT_TRUE(HasLine("main.iet(4): tag data=\"target\"")) << DebuggerText(Engine());
    EXPECT_TRUE(LinesWith("first").empty());
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(Engine().GetCaret().m_index, 4);
}

} // namespace
} // namespace test
} // namespace tavmere
