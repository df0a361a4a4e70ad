// Waits that a callback ends, driven frame by frame on the fake clock: each kind ended by its own callback, by a
// cancel and by a producer that fails to start; stale callbacks after a reset, a jump or a change of status; a
// callback that arrives while an event block has called away from the wait; the saved form of such a wait.
#include "ProbeEngine.h"

#include "foundation/CDynamicVariables.h"

namespace tavmere
{
namespace test
{
namespace
{

using WAIT_KIND = CCaret::WAIT_KIND;

struct KindCase
{
    WAIT_KIND kind;
    CCaret::STATUS status;
};

const KindCase KINDS[] = {
    {WAIT_KIND::DIALOG, CCaret::STATUS::DIALOG}, {WAIT_KIND::TEXT_FIELD, CCaret::STATUS::WAIT},
    {WAIT_KIND::TWEEN, CCaret::STATUS::WAIT},    {WAIT_KIND::VIDEO, CCaret::STATUS::VIDEO},
    {WAIT_KIND::HTTP, CCaret::STATUS::HTTP},     {WAIT_KIND::TRANSITION, CCaret::STATUS::TRANSITION},
};

class WaitTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        // The producers of the frame-polled statuses keep running until the test says otherwise.
        Engine().videoPlaying = true;
        Engine().httpOver = false;
    }

    // The scenario stands at a tag that starts a wait.
    uint32_t BeginAtTheWaitingTag(const KindCase &c, const std::string &layer = std::string())
    {
        StartAtSecondBlock("[stop]\n[tag data=after]\n[stop]\n");
        return Engine().GetCallbackWaits().BeginCallbackWait(c.kind, c.status, layer);
    }

    std::string Name(const KindCase &c) { return CCallbackWaits::WaitKindName(c.kind); }
};

TEST_F(WaitTest, EachKindWaitsUntilItsOwnCallbackEndsIt)
{
    for (const KindCase &c : KINDS)
    {
        SCOPED_TRACE(Name(c));
        const uint32_t token = BeginAtTheWaitingTag(c);
        ASSERT_NE(token, 0u);
        EXPECT_EQ(Engine().GetStatus(), c.status);
        EXPECT_TRUE(Engine().GetCallbackWaits().IsCallbackWaitActive(token));
        Frame();
        Frame();
        EXPECT_EQ(Engine().GetStatus(), c.status) << "nothing else ends it";
        EXPECT_TRUE(Markers().empty());

        EXPECT_TRUE(Engine().GetCallbackWaits().EndCallbackWait(token));
        EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
        EXPECT_FALSE(Engine().GetCallbackWaits().IsCallbackWaitActive(token));
        EXPECT_FALSE(Engine().GetCallbackWaits().EndCallbackWait(token))
            << "a second call of the callback ends nothing";
        Frame();
        EXPECT_EQ(Markers(), std::vector<std::string>{"after"});
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        DebuggerText(Engine()).clear();
    }
}

TEST_F(WaitTest, AProducerThatFailsToStartEndsItsWaitAtOnceWithALogLine)
{
    for (const KindCase &c : KINDS)
    {
        SCOPED_TRACE(Name(c));
        const uint32_t token = BeginAtTheWaitingTag(c);
        CScriptBlock block("video");
        block.SetLine(7);
        Engine().GetCallbackWaits().FailCallbackWait(token, block, "the movie cannot be played");
        EXPECT_EQ(Engine().GetStatus(), STATUS::RUN) << "in the same step";
        EXPECT_NE(DebuggerText(Engine()).find("main.iet(7): [video] the movie cannot be played"), std::string::npos);
        Frame();
        EXPECT_EQ(Markers(), std::vector<std::string>{"after"});
        DebuggerText(Engine()).clear();
    }
}

TEST_F(WaitTest, ACancelledWaitIgnoresItsLateCallback)
{
    Write("boot.iet", "[stop]\n");
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "boot.iet");
    for (const KindCase &c : KINDS)
    {
        SCOPED_TRACE(Name(c));
        const uint32_t stale = BeginAtTheWaitingTag(c);
        // A reset (or a load, which reboots first) while the producer still runs.
        EXPECT_FALSE(Engine().Boot());
        Frame();
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        EXPECT_FALSE(Engine().GetCallbackWaits().EndCallbackWait(stale)) << "the reset scenario is not forced to run";
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);

        // The same kind of wait started anew is ended only by its own callback.
        const uint32_t fresh = BeginAtTheWaitingTag(c);
        EXPECT_NE(fresh, stale);
        EXPECT_FALSE(Engine().GetCallbackWaits().EndCallbackWait(stale));
        EXPECT_EQ(Engine().GetStatus(), c.status);
        EXPECT_TRUE(Engine().GetCallbackWaits().EndCallbackWait(fresh));
        EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    }
    CDynamicVariables::ReleaseInstance();
}

TEST_F(WaitTest, DeletingTheLayerAWaitDependsOnEndsIt)
{
    struct Case
    {
        const char *deleted;
        bool ends;
    };
    const Case cases[] = {
        {"chara", true}, {"chara.face", true}, {"chara.face.eye", false}, {"char", false}, {"charax", false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.deleted);
        const uint32_t token = BeginAtTheWaitingTag(KINDS[2], "chara.face");
        Engine().GetCallbackWaits().CancelCallbackWaitsOnLayer(c.deleted);
        EXPECT_EQ(Engine().GetStatus(), c.ends ? STATUS::RUN : STATUS::WAIT);
        EXPECT_EQ(Engine().GetCallbackWaits().IsCallbackWaitActive(token), !c.ends);
        EXPECT_EQ(Engine().GetCallbackWaits().EndCallbackWait(token), !c.ends)
            << "a cancelled wait's tween end is stale";
    }
}

TEST_F(WaitTest, ACallbackAfterTheScenarioMovedOnDoesNotForceItToRun)
{
    // A jump made by an event block (a layer click during a synced tween) replaces the waiting caret.
    uint32_t token = BeginAtTheWaitingTag(KINDS[2]);
    ASSERT_FALSE(Engine().Jump("main.iet", ""));
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_FALSE(Engine().GetCallbackWaits().EndCallbackWait(token));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);

    // A status set directly (a script's own status change) leaves the wait behind.
    token = BeginAtTheWaitingTag(KINDS[0]);
    Engine().GetCaret().SetStatus(STATUS::STOP);
    EXPECT_FALSE(Engine().GetCallbackWaits().EndCallbackWait(token));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);

    // A movie that the frame saw end: the player's own end report comes too late.
    token = BeginAtTheWaitingTag(KINDS[3]);
    Engine().videoPlaying = false;
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::RUN);
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_FALSE(Engine().GetCallbackWaits().EndCallbackWait(token));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);

    // The dialog's and the text field's callbacks without a wait of theirs.
    Engine().GetNativeInput().OnDialogClosed(1, "");
    Engine().GetNativeInput().OnImeFinished();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(WaitTest, AWaitEndedWhileAnEventBlockCalledAwayResumesOnTheReturn)
{
    StartAtSecondBlock("[stop]\n[tag data=after]\n[stop]\n*called\n[tag data=called]\n[stop]\n[return]\n");
    const uint32_t token = Engine().GetCallbackWaits().BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT);
    CScriptBlock block("setonclick");
    block.SetAttribute("label", "called");
    block.SetAttribute("call", "1");
    ASSERT_FALSE(Engine().RunEventBlock(block));
    Frame();
    ASSERT_EQ(Markers(), std::vector<std::string>{"called"});
    EXPECT_TRUE(Engine().GetCallbackWaits().IsCallbackWaitActive(token)) << "the called caret still waits on the stack";

    EXPECT_TRUE(Engine().GetCallbackWaits().EndCallbackWait(token));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "the called scenario goes on as it was";
    Engine().GetCaret().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_EQ(Markers(), (std::vector<std::string>{"called", "after"})) << "the return resumes the ended wait";
}

TEST_F(WaitTest, TheDialogAndTextFieldCallbacksEndOnlyTheirOwnKindOfWait)
{
    uint32_t token = BeginAtTheWaitingTag({WAIT_KIND::DIALOG, STATUS::DIALOG});
    Engine().GetNativeInput().OnImeFinished();
    EXPECT_EQ(Engine().GetStatus(), STATUS::DIALOG);
    Engine().GetNativeInput().OnDialogClosed(1, "");
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    EXPECT_FALSE(Engine().GetCallbackWaits().IsCallbackWaitActive(token));

    token = BeginAtTheWaitingTag({WAIT_KIND::TEXT_FIELD, STATUS::WAIT});
    Engine().GetNativeInput().OnDialogClosed(1, "");
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    Engine().GetNativeInput().OnImeFinished();
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
}

TEST_F(WaitTest, ASecondWaitReplacesTheFirstAndStillResumesRunning)
{
    const uint32_t first = BeginAtTheWaitingTag(KINDS[2]);
    const uint32_t second = Engine().GetCallbackWaits().BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT);
    EXPECT_FALSE(Engine().GetCallbackWaits().EndCallbackWait(first));
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    EXPECT_TRUE(Engine().GetCallbackWaits().EndCallbackWait(second));
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
}

TEST_F(WaitTest, ACaretSavedDuringACallbackWaitComesBackRunning)
{
    BeginAtTheWaitingTag(KINDS[2]);
    const CCaret loaded = SavedAndLoaded(Engine().GetCaret());
    EXPECT_EQ(loaded.GetStatus(), STATUS::RUN);
    EXPECT_EQ(loaded.m_waitToken, 0u);

    BeginAtTheWaitingTag(KINDS[0]);
    EXPECT_EQ(SavedAndLoaded(Engine().GetCaret()).GetStatus(), STATUS::RUN) << "the dialog's status is left";
}

TEST_F(WaitTest, GuardedCallbacksDoNothingOnceTheEngineIsGone)
{
    int calls = 0;
    std::function<void()> callback = Engine().GetCallbackWaits().GuardedCallback([&calls] { ++calls; });
    callback();
    EXPECT_EQ(calls, 1);
    m_engine.reset();
    callback();
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace test
} // namespace tavmere
