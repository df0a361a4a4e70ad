// The tween registry: handles, the per-frame update, deletion of finished tweens, and calls back into the
// registry from setters and callbacks while an update runs.
#include "foundation/TweenRegistry.h"

#include "foundation/CTweenQueue.h"
#include "foundation/CTweenRegistry.h"
#include "foundation/Log.h"
#include "foundation/TTween.h"
#include "foundation/TweenProbe.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tavmere;
using tavmere::test::CTweenProbe;

namespace
{

using Journal = std::vector<std::string>;

// Every TEST_F here works on the one process-wide registry, so state left by one test would leak
// into the next. Handles keep counting across tests because the registry is never rebuilt, which
// is why these tests compare handles with each other rather than with fixed numbers.
class TweenRegistry : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Deletes whatever a test left registered. Clear runs no setters or callbacks, so lambdas
        // that captured the finished test's locals are never called. Probe destructors still write
        // to journal, which is why the journal is a fixture member and still alive here.
        TweenRegistryClear();
        // The capture lambda points into this fixture's problems, so it is removed before the
        // fixture goes away.
        SetLogSink(nullptr);
    }

    // Only errors and warnings are kept, so a test can assert an exact number of problems without
    // counting ordinary log lines.
    void CaptureLog()
    {
        SetLogSink([this](int level, const std::string &line) {
            if (level == LOG_ERROR || level == LOG_WARNING)
            {
                problems.push_back(line);
            }
        });
    }

    Journal journal;
    std::vector<std::string> problems;
};

} // namespace

TEST(TweenRegistryHandles, StartAtOneInAFreshProcess)
{
    // The process-wide registry is shared by every test in this binary, so the first handles are checked in a
    // child process that starts from scratch.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the threadsafe style the child runs only this test from a fresh start. It exits 0 only
    // when the first two handles are 1 and 2.
    EXPECT_EXIT(
        {
            std::vector<std::string> journal;
            const int first = TweenRegistryAdd(new CTweenProbe("a", journal));
            const int second = TweenRegistryAdd(new CTweenProbe("b", journal));
            std::exit(first == 1 && second == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TweenRegistryHandles, StartAgainFromOneAfterTheLastInt)
{
    Journal journal;
    // The constructor argument is the next handle to give out, so the counter's wrap can be
    // reached after two adds.
    CTweenRegistry registry(INT_MAX - 1);
    const int a = registry.Add(new CTweenProbe("a", journal));
    const int b = registry.Add(new CTweenProbe("b", journal, 1));
    const int c = registry.Add(new CTweenProbe("c", journal));
    const int d = registry.Add(new CTweenProbe("d", journal));
    EXPECT_EQ(a, INT_MAX - 1);
    EXPECT_EQ(b, INT_MAX);
    // After INT_MAX the count wraps to 1, skipping 0 and the negatives. This keeps 0 free as the
    // failure result of Add.
    EXPECT_EQ(c, 1);
    EXPECT_EQ(d, 2);
    for (int handle : {a, b, c, d})
    {
        EXPECT_TRUE(registry.Exists(handle)) << handle;
    }

    // b reports finished on its first update and is deleted in it. a, c and d report nothing and
    // stay.
    registry.Update(5);
    EXPECT_FALSE(registry.Exists(b));
    for (int handle : {a, c, d})
    {
        ASSERT_NE(registry.Find(handle), nullptr) << handle;
        registry.Cancel(handle);
    }
    // Cancel only marks them. They leave the registry on this next update, when each reports that
    // it ended.
    registry.Update(6);
    for (int handle : {a, c, d})
    {
        EXPECT_FALSE(registry.Exists(handle)) << handle;
    }
}

TEST_F(TweenRegistry, HandlesCountUpAndAreNeverGivenOutAgain)
{
    const int a = TweenRegistryAdd(new CTweenProbe("a", journal, 1));
    const int b = TweenRegistryAdd(new CTweenProbe("b", journal));
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    TweenRegistryUpdate(100);
    EXPECT_FALSE(TweenRegistryExists(a));
    EXPECT_EQ(TweenRegistryFind(a), nullptr);
    const int c = TweenRegistryAdd(new CTweenProbe("c", journal));
    // a's handle was freed at the update, yet c gets b + 1. A handle is not given out again.
    EXPECT_EQ(c, b + 1);

    CaptureLog();
    // A null tween gets handle 0 and logs one problem. It does not use up a handle, since d still
    // gets c + 1.
    EXPECT_EQ(TweenRegistryAdd(nullptr), 0);
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(TweenRegistryAdd(new CTweenProbe("d", journal)), c + 1);
}

TEST_F(TweenRegistry, UpdateDrivesEveryTweenAndDeletesTheFinishedOnes)
{
    int value = -1;
    int completions = 0;
    auto *tween = new TTween<int>([&](int v) { value = v; }, 0, 100, 100, 0);
    tween->SetOnComplete([&] { ++completions; });
    const int t = TweenRegistryAdd(tween);
    const int p = TweenRegistryAdd(new CTweenProbe("p", journal, 3));
    EXPECT_EQ(TweenRegistryFind(t), tween);

    // Worked values: the first update at 1000 sets 0, 1050 gives 50 of 100, and 1100 ends the pass
    // with 100 and the callback. The probe ends on its third update, also at 1100, and both are
    // deleted in that same update.
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1050);
    EXPECT_EQ(value, 50);
    TweenRegistryUpdate(1100);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(TweenRegistryExists(t));
    EXPECT_FALSE(TweenRegistryExists(p));
    EXPECT_EQ(journal, (Journal{"p update 1000", "p update 1050", "p update 1100", "p deleted"}));
}

TEST_F(TweenRegistry, UnknownHandlesAreIgnored)
{
    const int live = TweenRegistryAdd(new CTweenProbe("p", journal));
    // 0 and -1 are never handed out, and live + 1000 has not been reached yet. None of the calls
    // may touch the live probe, so its journal stays empty.
    for (int handle : {0, -1, live + 1000})
    {
        EXPECT_FALSE(TweenRegistryExists(handle));
        EXPECT_EQ(TweenRegistryFind(handle), nullptr);
        TweenRegistryCancel(handle);
        TweenRegistryFinish(handle);
    }
    EXPECT_TRUE(journal.empty());
}

TEST_F(TweenRegistry, CancelAndFinishByHandle)
{
    int value = -1;
    int completions = 0;
    auto *tween = new TTween<int>([&](int v) { value = v; }, 0, 100, 1000, 0);
    tween->SetOnComplete([&] { ++completions; });
    const int finished = TweenRegistryAdd(tween);
    const int cancelled = TweenRegistryAdd(new CTweenProbe("p", journal));
    TweenRegistryUpdate(0);
    TweenRegistryUpdate(300);

    // Finish by handle sets the end value and runs the callback at once, not at the next update.
    TweenRegistryFinish(finished);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(completions, 1);
    TweenRegistryCancel(cancelled);
    // Both stay registered until the next update finds them finished.
    EXPECT_TRUE(TweenRegistryExists(finished));
    EXPECT_TRUE(TweenRegistryExists(cancelled));
    TweenRegistryUpdate(301);
    EXPECT_FALSE(TweenRegistryExists(finished));
    EXPECT_FALSE(TweenRegistryExists(cancelled));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(value, 100);
}

TEST_F(TweenRegistry, TweenAddedDuringAnUpdateStartsInTheNextOne)
{
    int value = -1;
    int added = 0;
    bool existedAtOnce = false;
    // A zero duration tween moves on the next later stamp: 0 at 1000, then 1 and its callback at
    // 1001.
    auto *first = new TTween<int>([](int) {}, 0, 1, 0, 0);
    first->SetOnComplete([&] {
        // 0 -> 100 over 100 ms after a 50 ms delay; the delay counts from the next frame.
        added = TweenRegistryAdd(new TTween<int>([&](int v) { value = v; }, 0, 100, 100, 50));
        existedAtOnce = TweenRegistryExists(added) && TweenRegistryFind(added) != nullptr;
    });
    TweenRegistryAdd(first);
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1001); // first ends here and adds the second
    EXPECT_TRUE(existedAtOnce);
    // The new tween is registered and findable at once but is not updated in the update that added
    // it.
    EXPECT_EQ(value, -1);

    TweenRegistryUpdate(1016);
    // Its first update at 1016 sets 0 and starts the 50 ms delay. Movement starts at 1066, so 1116
    // is halfway (50) and 1166 ends the pass (100).
    EXPECT_EQ(value, 0);
    TweenRegistryUpdate(1066);
    EXPECT_EQ(value, 0);
    TweenRegistryUpdate(1116);
    EXPECT_EQ(value, 50);
    TweenRegistryUpdate(1166);
    EXPECT_EQ(value, 100);
    EXPECT_FALSE(TweenRegistryExists(added));
}

TEST_F(TweenRegistry, TweensAddedDuringAnUpdateCanBeCancelledOrFinishedAtOnce)
{
    // A callback starts two tweens and ends them again in the same frame (a hover glow started and dropped).
    int cancelledValue = -1, finishedValue = -1, cancelledCompletions = 0, finishedCompletions = 0;
    int cancelled = 0, finished = 0;
    auto *trigger = new TTween<int>([](int) {}, 0, 1, 0, 0);
    trigger->SetOnComplete([&] {
        auto *a = new TTween<int>([&](int v) { cancelledValue = v; }, 0, 128, 500, 0);
        a->SetOnComplete([&] { ++cancelledCompletions; });
        cancelled = TweenRegistryAdd(a);
        auto *b = new TTween<int>([&](int v) { finishedValue = v; }, 0, 128, 500, 0);
        b->SetOnComplete([&] { ++finishedCompletions; });
        finished = TweenRegistryAdd(b);
        TweenRegistryCancel(cancelled);
        TweenRegistryFinish(finished);
    });
    TweenRegistryAdd(trigger);
    // The trigger ends at 41. The cancelled tween is never given a value, and the finished one
    // jumps to 128 with its callback before it is ever updated.
    TweenRegistryUpdate(40);
    TweenRegistryUpdate(41);
    EXPECT_EQ(cancelledValue, -1);
    EXPECT_EQ(cancelledCompletions, 0);
    EXPECT_EQ(finishedValue, 128);
    EXPECT_EQ(finishedCompletions, 1);
    // Still registered until their first update finds them ended; then gone without another value or callback.
    EXPECT_TRUE(TweenRegistryExists(cancelled));
    EXPECT_TRUE(TweenRegistryExists(finished));
    TweenRegistryUpdate(42);
    EXPECT_FALSE(TweenRegistryExists(cancelled));
    EXPECT_FALSE(TweenRegistryExists(finished));
    EXPECT_EQ(cancelledValue, -1);
    EXPECT_EQ(finishedCompletions, 1);
}

TEST_F(TweenRegistry, CallbacksMayCancelAndFinishOtherTweensDuringTheWalk)
{
    // The walk goes in handle order: "early" has been passed when the callback runs, "late" has not.
    int earlyValue = -1, lateValue = -1, lateCompletions = 0;
    const int early = TweenRegistryAdd(new TTween<int>([&](int v) { earlyValue = v; }, 0, 100, 1000, 0));
    int late = 0;
    int doomed = 0;
    auto *trigger = new TTween<int>([](int) {}, 0, 1, 0, 0);
    trigger->SetOnComplete([&] {
        TweenRegistryFinish(early);
        EXPECT_EQ(earlyValue, 100);
        TweenRegistryFinish(late);
        EXPECT_EQ(lateValue, 100); // jumps at once
        TweenRegistryCancel(doomed);
    });
    TweenRegistryAdd(trigger);
    auto *lateTween = new TTween<int>([&](int v) { lateValue = v; }, 0, 100, 1000, 0);
    lateTween->SetOnComplete([&] { ++lateCompletions; });
    late = TweenRegistryAdd(lateTween);
    // Walk order is early, trigger, late, doomed. At update 1 the trigger's callback runs after
    // early has been visited but before late and doomed.
    doomed = TweenRegistryAdd(new CTweenProbe("doomed", journal));

    TweenRegistryUpdate(0);
    TweenRegistryUpdate(1);
    // Not yet walked when finished or cancelled: gone in this same update, never updated after it.
    EXPECT_FALSE(TweenRegistryExists(late));
    EXPECT_FALSE(TweenRegistryExists(doomed));
    // doomed is still handed update 1 after the cancel. That update reports it ended, so it is
    // deleted at once.
    EXPECT_EQ(journal, (Journal{"doomed update 0", "doomed cancel", "doomed update 1", "doomed deleted"}));
    // Finish on late ran its callback once. The update that reaches it afterwards reports it ended
    // without a second callback.
    EXPECT_EQ(lateCompletions, 1);
    // Already walked: still registered, finished, and gone by the next update.
    EXPECT_TRUE(TweenRegistryExists(early));
    TweenRegistryUpdate(2);
    EXPECT_FALSE(TweenRegistryExists(early));
}

TEST_F(TweenRegistry, TweensDeletedInThisUpdateAreInvisibleToLaterCallbacks)
{
    const int gone = TweenRegistryAdd(new CTweenProbe("gone", journal, 1));
    bool seen = true;
    // A non-null start value, so the assertion below shows that Find really returned nullptr
    // rather than leaving the variable as it was.
    ITween *found = reinterpret_cast<ITween *>(1);
    auto *watcher = new CTweenProbe("watcher", journal);
    watcher->onUpdate = [&](unsigned int) {
        seen = TweenRegistryExists(gone);
        found = TweenRegistryFind(gone);
        TweenRegistryCancel(gone);
        TweenRegistryFinish(gone);
    };
    TweenRegistryAdd(watcher);
    TweenRegistryUpdate(7);
    EXPECT_FALSE(seen);
    EXPECT_EQ(found, nullptr);
    // gone ends on its first update and is deleted before watcher runs. Its handle is unknown by
    // then, so watcher's Cancel and Finish reach no object and write nothing to the journal.
    EXPECT_EQ(journal, (Journal{"gone update 7", "gone deleted", "watcher update 7"}));
}

TEST_F(TweenRegistry, TweenMayCancelOrFinishItselfFromItsOwnCallbacks)
{
    int handle = 0;
    int completions = 0;
    auto *tween = new TTween<int>(
        [&](int v) {
            if (v == 50)
            {
                // Finishing from inside the setter ends the tween mid-pass at 50 and runs its
                // callback.
                TweenRegistryFinish(handle);
            }
        },
        0, 100, 100, 0);
    tween->SetOnComplete([&] {
        ++completions;
        // The callback's own Cancel and Finish on an already finished tween add no second
        // completion. The tween is gone by the end of the update at 50.
        TweenRegistryCancel(handle);
        TweenRegistryFinish(handle);
    });
    handle = TweenRegistryAdd(tween);
    TweenRegistryUpdate(0);
    TweenRegistryUpdate(50);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(TweenRegistryExists(handle));
}

TEST_F(TweenRegistry, QueueMemberMayCancelItsOwnQueueByHandle)
{
    int queueHandle = 0;
    auto *queue = new CTweenQueue;
    auto *a = new CTweenProbe("a", journal);
    // A member cancelling its queue through the registry while the queue is updating it.
    a->onUpdate = [&](unsigned int) { TweenRegistryCancel(queueHandle); };
    queue->Add(a);
    queue->Add(new CTweenProbe("b", journal));
    queueHandle = TweenRegistryAdd(queue);
    TweenRegistryUpdate(9);
    EXPECT_FALSE(TweenRegistryExists(queueHandle));
    // Cancelling the queue cancels every member, the running one included. Deletion then runs b
    // before a.
    EXPECT_EQ(journal, (Journal{"a update 9", "a cancel", "b cancel", "b deleted", "a deleted"}));
}

TEST_F(TweenRegistry, ClearDeletesWithoutSettersOrCallbacks)
{
    int calls = 0;
    auto *tween = new TTween<int>([&](int) { ++calls; }, 0, 100, 100, 0);
    tween->SetOnComplete([&] { ++calls; });
    const int t = TweenRegistryAdd(tween);
    const int p = TweenRegistryAdd(new CTweenProbe("p", journal));
    TweenRegistryClear();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(journal, Journal{"p deleted"});
    EXPECT_FALSE(TweenRegistryExists(t));
    EXPECT_FALSE(TweenRegistryExists(p));
    // After Clear the old handles are gone and an update has nothing left to call.
    TweenRegistryUpdate(5);
    EXPECT_EQ(calls, 0);
}

TEST_F(TweenRegistry, UpdateAndClearFromInsideAnUpdateAreRefused)
{
    CaptureLog();
    auto *probe = new CTweenProbe("p", journal, 2);
    probe->onUpdate = [](unsigned int now) {
        // Both nested calls are refused, and each logs one problem. No update at 11 runs and
        // nothing is cleared.
        TweenRegistryUpdate(now + 1);
        TweenRegistryClear();
    };
    const int p = TweenRegistryAdd(probe);
    const int q = TweenRegistryAdd(new CTweenProbe("q", journal));
    TweenRegistryUpdate(10);
    EXPECT_EQ(problems.size(), 2u);
    EXPECT_TRUE(TweenRegistryExists(p));
    EXPECT_TRUE(TweenRegistryExists(q));
    // Each probe saw exactly one update. p ends only on its second update, so both remain
    // registered.
    EXPECT_EQ(journal, (Journal{"p update 10", "q update 10"}));
}
