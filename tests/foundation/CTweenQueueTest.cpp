// Tween queues: members run one after another, each starting on the time stamp at which the previous one ended.
#include "foundation/CTweenQueue.h"

#include "foundation/TTween.h"
#include "foundation/TweenProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tavmere;
using tavmere::test::CTweenProbe;

namespace
{

using Journal = std::vector<std::string>;

// A tween that writes "name=value" and "name done" into the journal.
TTween<int> *Logged(Journal &journal, const std::string &name, int from, int to, int duration)
{
    // The journal is captured by reference and must outlive the tween; the name is captured by
    // copy.
    auto *tween = new TTween<int>([&journal, name](int v) { journal.push_back(name + "=" + std::to_string(v)); }, from,
                                  to, duration, 0);
    tween->SetOnComplete([&journal, name] { journal.push_back(name + " done"); });
    // Returned raw; adding it to a queue hands the queue ownership, as the destruction test shows.
    return tween;
}

} // namespace

TEST(CTweenQueue, MembersRunBackToBack)
{
    Journal journal;
    CTweenQueue queue;
    queue.Add(Logged(journal, "a", 0, 100, 100));
    queue.Add(Logged(journal, "b", 100, 200, 100));
    queue.Add(Logged(journal, "c", 200, 300, 100));

    std::vector<std::pair<unsigned int, bool>> results;
    // Steps of 50 from 1000 to 1300: each member spans 100, so every other step ends one member.
    for (unsigned int now = 1000; now <= 1300; now += 50)
    {
        results.emplace_back(now, queue.Update(now));
    }
    // b starts at 1100, the very stamp on which a ended, so it is still at its start value there.
    EXPECT_EQ(journal, (Journal{"a=0", "a=50", "a=100", "a done", "b=100", "b=150", "b=200", "b done", "c=200", "c=250",
                                "c=300", "c done"}));
    // Update reports true only once the last member, c, has ended at 1300.
    const std::vector<std::pair<unsigned int, bool>> expected = {
        {1000, false}, {1050, false}, {1100, false}, {1150, false}, {1200, false}, {1250, false}, {1300, true}};
    EXPECT_EQ(results, expected);
}

TEST(CTweenQueue, MembersThatEndAtOnceAllPassInOneUpdate)
{
    Journal journal;
    CTweenQueue queue;
    // Each member's start and end values are equal, and all three, even those lasting 100, are
    // expected to complete in the single update at 500.
    queue.Add(Logged(journal, "a", 7, 7, 100));
    queue.Add(Logged(journal, "b", 8, 8, 0));
    queue.Add(Logged(journal, "c", 9, 9, 100));
    EXPECT_TRUE(queue.Update(500));
    EXPECT_EQ(journal, (Journal{"a=7", "a done", "b=8", "b done", "c=9", "c done"}));

    CTweenQueue empty;
    // A queue with no members counts as finished at once.
    EXPECT_TRUE(empty.Update(500));
}

TEST(CTweenQueue, FinishRunsEveryMemberToItsEndInOrder)
{
    Journal journal;
    int position = -1;
    CTweenQueue queue;
    auto *first = new TTween<int>([&](int v) { position = v; }, 0, 100, 100, 0);
    first->SetOnComplete([&] { journal.push_back("first done"); });
    auto *second = new TTween<int>([&](int v) { position = v; }, 100, 40, 100, 0);
    second->SetOnComplete([&] { journal.push_back("second done"); });
    queue.Add(first);
    queue.Add(second);

    // 0 starts the first member; 30 leaves it part way.
    queue.Update(0);
    queue.Update(30);
    // Finish drives the first to 100 and the second to its end 40, firing both completions in
    // order.
    queue.Finish();
    EXPECT_EQ(position, 40);
    EXPECT_EQ(journal, (Journal{"first done", "second done"}));
    // Nothing is left after Finish, so the next update reports the queue done.
    EXPECT_TRUE(queue.Update(40));
}

TEST(CTweenQueue, CancelStopsEveryMemberWithoutCallbacks)
{
    Journal journal;
    CTweenQueue queue;
    queue.Add(Logged(journal, "a", 0, 100, 100));
    queue.Add(Logged(journal, "b", 100, 200, 100));
    queue.Update(0);
    // Cancel drops both members: a's completion never fires and b never starts.
    queue.Cancel();
    EXPECT_TRUE(queue.Update(50));
    EXPECT_EQ(journal, Journal{"a=0"});
}

TEST(CTweenQueue, DestructionDeletesMembersWithoutRunningThem)
{
    Journal journal;
    {
        CTweenQueue queue;
        queue.Add(new CTweenProbe("p", journal));
        queue.Add(new CTweenProbe("q", journal));
        // Members are deleted in the order they were added.
        queue.Add(nullptr); // refused
    }
    EXPECT_EQ(journal, (Journal{"p deleted", "q deleted"}));
}

TEST(CTweenQueue, MemberMayFinishOrCancelItsQueueWhileItRuns)
{
    for (bool finish : {true, false})
    {
        Journal journal;
        CTweenQueue queue;
        auto *a = new CTweenProbe("a", journal);
        // Finishes or cancels the whole queue from inside a's own update, while a is still
        // running.
        a->onUpdate = [&](unsigned int) {
            if (finish)
            {
                queue.Finish();
            }
            else
            {
                queue.Cancel();
            }
        };
        queue.Add(a);
        queue.Add(new CTweenProbe("b", journal));
        EXPECT_TRUE(queue.Update(10));
        const std::string verb = finish ? " finish" : " cancel";
        // The running member is deleted only after its update returned.
        EXPECT_EQ(journal, (Journal{"a update 10", "a" + verb, "b" + verb, "b deleted", "a deleted"}));
    }
}

TEST(CTweenQueue, CallbackThatFinishesTheQueueAgainLeavesNoMemberTwice)
{
    Journal journal;
    CTweenQueue queue;
    auto *a = Logged(journal, "a", 0, 10, 100);
    a->SetOnComplete([&] {
        journal.push_back("a done");
        // Re-enters Finish from a's completion, while the outer Finish is still running.
        queue.Finish();
    });
    queue.Add(a);
    queue.Add(Logged(journal, "b", 10, 20, 100));
    queue.Add(Logged(journal, "c", 20, 30, 100));
    queue.Finish();
    // Each member is finished once, in order, despite the nested call.
    EXPECT_EQ(journal, (Journal{"a=10", "a done", "b=20", "b done", "c=30", "c done"}));
    EXPECT_TRUE(queue.Update(0));
}
