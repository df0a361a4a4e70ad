// The waits that a callback ends, alone over a host that records the status changes, the resumes and the lines:
// tokens that must end nothing (0 on a caret without a wait, one never given, a cancelled, a replaced, a moved-on
// and a replayed one), a wait ended on a caret of the call stack, the waits of a deleted layer and the groups above
// it ended in an order that survives a return, the callbacks of the dialog and the text field, and a guarded
// callback once its owner is gone.
#include "engine/CCallbackWaits.h"

#include "engine/CTavmereNames.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

using STATUS = CCaret::STATUS;
using WAIT_KIND = CCaret::WAIT_KIND;

// Acts on the caret as the engine does where the waits can see it: a replayed game enters no status, a caret set
// running forgets its wait, and a resume restores the status before the wait.
class CRecordingHost : public ICallbackWaitsHost
{
public:
    explicit CRecordingHost(CCaret &caret) : m_caret(caret) {}

    void SetStatus(STATUS status) override
    {
        if (m_caret.GetStatus() == STATUS::LOADING)
        {
            return;
        }
        m_caret.SetStatus(status);
        if (status == STATUS::RUN)
        {
            m_caret.ForgetWait();
        }
    }
    void RunQueuedBlocks() override
    {
        ++resumes;
        m_caret.ForgetWait();
        m_caret.RestoreStatus();
        if (onResume)
        {
            onResume();
        }
    }
    void LogAt(int level, const CPlace &place, const std::string &line) override
    {
        lines.push_back(std::to_string(level) + " " + place.Text() + place.tag + ": " + line);
    }
    CPlace TagPlaceOf(const CScriptBlock &block) const override
    {
        return CPlace{m_caret.m_fileName, block.GetLine(), "[" + block.GetTagName() + "]"};
    }

    int resumes = 0;
    std::vector<std::string> lines;
    // An event block held back during the wait, run by the resume.
    std::function<void()> onResume;

private:
    CCaret &m_caret;
};

class CallbackWaitsTest : public ::testing::Test
{
protected:
    CallbackWaitsTest()
        : m_caret("scene.iet", 4), m_waits(std::make_unique<CCallbackWaits>(Host(), m_caret, m_callStack))
    {}

    std::unique_ptr<ICallbackWaitsHost> Host()
    {
        auto host = std::make_unique<CRecordingHost>(m_caret);
        m_host = host.get();
        return host;
    }

    // A call from the caret: it waits on the stack, and the caret runs at the label.
    void Call()
    {
        m_callStack.push_back(m_caret);
        m_caret.Reset("called.iet", 0);
    }
    // The return: the caret of the call stack comes back as it is.
    void Return()
    {
        m_caret = m_callStack.back();
        m_callStack.pop_back();
    }

    CCaret m_caret;
    std::deque<CCaret> m_callStack;
    CRecordingHost *m_host = nullptr;
    std::unique_ptr<CCallbackWaits> m_waits;
};

TEST_F(CallbackWaitsTest, AStaleTokenEndsNothing)
{
    struct Case
    {
        const char *name;
        // Makes the token stale and returns it.
        std::function<uint32_t()> stale;
        STATUS left;
    };
    const Case cases[] = {
        {"0, on a caret without a wait", [] { return 0u; }, STATUS::STOP},
        {"0, beside a wait that stands",
         [this] {
             m_waits->BeginCallbackWait(WAIT_KIND::DIALOG, STATUS::DIALOG);
             return 0u;
         },
         STATUS::DIALOG},
        {"0, on the caret of a cancelled wait",
         [this] {
             m_waits->BeginCallbackWait(WAIT_KIND::DIALOG, STATUS::DIALOG);
             m_waits->CancelCallbackWaits();
             return 0u;
         },
         STATUS::DIALOG},
        {"never given", [] { return 7777u; }, STATUS::STOP},
        {"cancelled",
         [this] {
             const uint32_t token = m_waits->BeginCallbackWait(WAIT_KIND::HTTP, STATUS::HTTP);
             m_waits->CancelCallbackWaits();
             return token;
         },
         STATUS::HTTP},
        {"replaced by a second wait",
         [this] {
             const uint32_t token = m_waits->BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT);
             m_waits->BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT);
             return token;
         },
         STATUS::WAIT},
        {"the caret moved on into another status",
         [this] {
             const uint32_t token = m_waits->BeginCallbackWait(WAIT_KIND::VIDEO, STATUS::VIDEO);
             m_caret.SetStatus(STATUS::CLICK_WAIT);
             return token;
         },
         STATUS::CLICK_WAIT},
        {"begun while a saved game is replayed",
         [this] {
             m_caret.SetStatus(STATUS::LOADING);
             return m_waits->BeginCallbackWait(WAIT_KIND::DIALOG, STATUS::DIALOG);
         },
         STATUS::LOADING},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        m_caret = CCaret("scene.iet", 4);
        m_caret.SetStatus(STATUS::STOP);
        m_host->resumes = 0;
        const uint32_t token = c.stale();
        EXPECT_FALSE(m_waits->IsCallbackWaitActive(token));
        EXPECT_FALSE(m_waits->EndCallbackWait(token));
        EXPECT_EQ(m_host->resumes, 0) << "nothing is forced to run";
        EXPECT_EQ(m_caret.GetStatus(), c.left);
        EXPECT_FALSE(m_waits->EndCallbackWait(token)) << "nor when it comes again";
    }
}

TEST_F(CallbackWaitsTest, TokensAreNeverZeroNorGivenTwice)
{
    std::vector<uint32_t> given;
    for (int i = 0; i < 5; ++i)
    {
        given.push_back(m_waits->BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT));
        m_waits->CancelCallbackWaits();
    }
    for (size_t i = 0; i < given.size(); ++i)
    {
        EXPECT_NE(given[i], 0u);
        for (size_t j = 0; j < i; ++j)
        {
            EXPECT_NE(given[i], given[j]);
        }
    }
}

TEST_F(CallbackWaitsTest, AWaitOnACaretOfTheCallStackEndsThereWithoutResumingTheCurrentCaret)
{
    const uint32_t deep = m_waits->BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT);
    Call();
    const uint32_t middle = m_waits->BeginCallbackWait(WAIT_KIND::DIALOG, STATUS::DIALOG);
    Call();
    const uint32_t current = m_waits->BeginCallbackWait(WAIT_KIND::HTTP, STATUS::HTTP);
    ASSERT_EQ(m_callStack.size(), 2u);
    EXPECT_TRUE(m_waits->IsCallbackWaitActive(deep));
    EXPECT_TRUE(m_waits->IsCallbackWaitActive(middle));

    EXPECT_TRUE(m_waits->EndCallbackWait(middle));
    EXPECT_EQ(m_host->resumes, 0) << "the blocks held back belong to the current caret's wait";
    EXPECT_EQ(m_callStack[1].GetStatus(), STATUS::RUN) << "it resumes when it is returned to";
    EXPECT_EQ(m_callStack[1].m_waitToken, 0u);
    EXPECT_EQ(m_callStack[0].GetStatus(), STATUS::WAIT) << "the other waits stand";
    EXPECT_EQ(m_caret.GetStatus(), STATUS::HTTP);
    EXPECT_TRUE(m_waits->IsCallbackWaitActive(deep));
    EXPECT_TRUE(m_waits->IsCallbackWaitActive(current));
    EXPECT_FALSE(m_waits->EndCallbackWait(middle));

    // A caret that moved on while it waited on the stack is not forced back to running.
    m_callStack[0].SetStatus(STATUS::STOP);
    EXPECT_FALSE(m_waits->IsCallbackWaitActive(deep));
    EXPECT_FALSE(m_waits->EndCallbackWait(deep));
    EXPECT_EQ(m_callStack[0].GetStatus(), STATUS::STOP);

    EXPECT_TRUE(m_waits->EndCallbackWait(current));
    EXPECT_EQ(m_host->resumes, 1);
    EXPECT_EQ(m_caret.GetStatus(), STATUS::RUN);
}

TEST_F(CallbackWaitsTest, DeletingALayerEndsTheWaitsOnItAndOnTheLayersBelowIt)
{
    struct Case
    {
        const char *deleted;
        // Whether the waits on "chara.face" (on the stack), "~message" (on the stack) and "chara.face.eye"
        // (the current caret's) end.
        bool face;
        bool message;
        bool eye;
    };
    const Case cases[] = {
        {"chara", true, false, true},
        {"chara.face", true, false, true},
        {"chara.face.eye", false, false, true},
        {"chara.face.eye.lid", false, false, false},
        {"char", false, false, false},
        {"chara.fac", false, false, false},
        {"charax", false, false, false},
        {"~message", false, true, false},
        {"", false, false, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.deleted);
        m_caret = CCaret("scene.iet", 4);
        m_callStack.clear();
        m_host->resumes = 0;
        m_host->lines.clear();
        const uint32_t face = m_waits->BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT, "chara.face");
        Call();
        const uint32_t message = m_waits->BeginCallbackWait(WAIT_KIND::TRANSITION, STATUS::TRANSITION, "~message");
        Call();
        const uint32_t unbound = m_waits->BeginCallbackWait(WAIT_KIND::DIALOG, STATUS::DIALOG);
        Call();
        const uint32_t eye = m_waits->BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT, "chara.face.eye");

        m_waits->CancelCallbackWaitsOnLayer(c.deleted);
        EXPECT_EQ(m_waits->IsCallbackWaitActive(face), !c.face);
        EXPECT_EQ(m_waits->IsCallbackWaitActive(message), !c.message);
        EXPECT_TRUE(m_waits->IsCallbackWaitActive(unbound)) << "a wait on no layer ends with none";
        EXPECT_EQ(m_waits->IsCallbackWaitActive(eye), !c.eye);
        EXPECT_EQ(m_host->resumes, c.eye ? 1 : 0);
        EXPECT_EQ(m_host->lines.size(), static_cast<size_t>(c.face + c.message + c.eye));
    }
}

TEST_F(CallbackWaitsTest, TheLayersWaitsOnTheCallStackEndBeforeTheCurrentCaretsResumeReturnsToThem)
{
    const uint32_t below = m_waits->BeginCallbackWait(WAIT_KIND::TRANSITION, STATUS::TRANSITION, "chara");
    Call();
    const uint32_t current = m_waits->BeginCallbackWait(WAIT_KIND::TWEEN, STATUS::WAIT, "chara.face");
    // The resume runs an event block that returns at once.
    m_host->onResume = [this] {
        if (!m_callStack.empty())
        {
            Return();
        }
    };

    m_waits->CancelCallbackWaitsOnLayer("chara");
    EXPECT_EQ(m_host->resumes, 1) << "the returned-to caret was ended on the stack, not resumed a second time";
    EXPECT_TRUE(m_callStack.empty());
    EXPECT_EQ(m_caret.m_fileName, "scene.iet");
    EXPECT_EQ(m_caret.GetStatus(), STATUS::RUN);
    EXPECT_FALSE(m_waits->IsCallbackWaitActive(below));
    EXPECT_FALSE(m_waits->IsCallbackWaitActive(current));
    EXPECT_EQ(m_host->lines, (std::vector<std::string>{"3 called.iet: the transition wait ends with its layer chara",
                                                       "3 called.iet: the tween wait ends with its layer chara"}))
        << "each line names the kind of the wait it ends, at the current caret's file";
}

TEST_F(CallbackWaitsTest, AProducerThatFailsToStartIsToldAtItsTagBeforeTheWaitEnds)
{
    const uint32_t token = m_waits->BeginCallbackWait(WAIT_KIND::VIDEO, STATUS::VIDEO);
    m_host->onResume = [this] { m_host->lines.push_back("resumed"); };
    CScriptBlock block("video");
    block.SetLine(12);
    m_waits->FailCallbackWait(token, block, "no movie player");
    EXPECT_EQ(m_host->lines, (std::vector<std::string>{"1 scene.iet(12)[video]: no movie player", "resumed"}));
    EXPECT_EQ(m_caret.GetStatus(), STATUS::RUN);
}

TEST_F(CallbackWaitsTest, TheDialogAndTextFieldCallbacksEndTheirKindOrAWaitEnteredWithoutAToken)
{
    struct Case
    {
        const char *name;
        WAIT_KIND begun; // NONE: the status entered without a token
        STATUS status;
        WAIT_KIND arrived;
        STATUS arrivedStatus;
        bool ends;
    };
    const Case cases[] = {
        {"the dialog's own wait", WAIT_KIND::DIALOG, STATUS::DIALOG, WAIT_KIND::DIALOG, STATUS::DIALOG, true},
        {"the text field's own wait", WAIT_KIND::TEXT_FIELD, STATUS::WAIT, WAIT_KIND::TEXT_FIELD, STATUS::WAIT, true},
        {"a tween's wait in the same status", WAIT_KIND::TWEEN, STATUS::WAIT, WAIT_KIND::TEXT_FIELD, STATUS::WAIT,
         false},
        {"the status without a token", WAIT_KIND::NONE, STATUS::DIALOG, WAIT_KIND::DIALOG, STATUS::DIALOG, true},
        {"another status without a token", WAIT_KIND::NONE, STATUS::STOP, WAIT_KIND::DIALOG, STATUS::DIALOG, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        m_caret = CCaret("scene.iet", 4);
        m_host->resumes = 0;
        if (c.begun == WAIT_KIND::NONE)
        {
            m_caret.SetStatus(c.status);
        }
        else
        {
            m_waits->BeginCallbackWait(c.begun, c.status);
        }
        m_waits->EndWaitOfKind(c.arrived, c.arrivedStatus);
        EXPECT_EQ(m_host->resumes, c.ends ? 1 : 0);
        EXPECT_EQ(m_caret.GetStatus(), c.ends ? STATUS::RUN : c.status);
    }
}

TEST_F(CallbackWaitsTest, AGuardedCallbackDoesNothingOnceItsOwnerIsGone)
{
    int calls = 0;
    const std::function<void()> guarded = m_waits->GuardedCallback([&calls] { ++calls; });
    const std::function<void()> copy = guarded;
    const std::function<void()> empty = m_waits->GuardedCallback(std::function<void()>());
    guarded();
    copy();
    empty();
    EXPECT_EQ(calls, 2);

    m_waits.reset();
    guarded();
    copy();
    empty();
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace tavmere
