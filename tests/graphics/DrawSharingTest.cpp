// When frames are shared among the drawing threads, and among how many, driven with made-up frames and a made-up
// clock: a paced frame that one thread draws in time is not shared, a game that is not paced shares every frame with
// enough to draw, parts that come back late take threads away until the load has gone, and frames drawn in turn on
// one thread and shared leave the frames to the way that gives them sooner.
#include "graphics/DrawSharing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tavmere;

namespace
{

constexpr int64_t kSixtyFps = 16667;
constexpr int64_t kHundredSprites = 7 * 1024 * 1024;
constexpr int64_t kTenSprites = 1600 * 1024;

// A frame drawn by one thread: its pixels and what drawing them took.
CFrameDrawing Alone(int64_t pixels, int64_t work)
{
    CFrameDrawing frame;
    frame.pixels = pixels;
    frame.work = work;
    return frame;
}

// A shared frame: its draws took took on the calling thread from handing them out until the last part was back, and
// would have taken alone alone.
CFrameDrawing Shared(int64_t took, int64_t alone)
{
    CFrameDrawing frame;
    frame.pixels = kHundredSprites;
    frame.work = alone;
    frame.sharedJobs = 2;
    frame.sharedTook = took;
    frame.sharedAlone = alone;
    return frame;
}

} // namespace

// Each row: the pace, the frames drawn before (their drawing time), and whether the next frame is shared.
TEST(DrawSharing, APacedFrameIsSharedOnlyWhenOneThreadWouldNotDrawItInTime)
{
    struct Case
    {
        const char *game;
        int64_t budget;
        std::vector<CFrameDrawing> frames;
        bool shared;
    };
    const Case cases[] = {
        {"100 sprites at 60 fps, 2.3 ms a frame", kSixtyFps, {Alone(kHundredSprites, 2300)}, false},
        {"the same, not paced", 0, {Alone(kHundredSprites, 2300)}, true},
        {"10 sprites, not paced: too little to pay for the threads", 0, {Alone(kTenSprites, 600)}, false},
        {"a frame that takes 9 ms of 16.7", kSixtyFps, {Alone(kHundredSprites, 9000)}, true},
        {"a small frame that one slow machine draws in 9 ms", kSixtyFps, {Alone(kTenSprites, 9000)}, true},
        {"the pace leaves 5 ms after a long update, the drawing takes 3", 5000, {Alone(kHundredSprites, 3000)}, true},
        {"slow frames, then one fast one", kSixtyFps, {Alone(1, 9000), Alone(1, 9000), Alone(1, 1000)}, false},
        {"shared, then drawing 7 ms: kept shared", kSixtyFps, {Alone(1, 9000), Alone(1, 7000)}, true},
        {"shared, then drawing 6 ms: drawn alone again",
         kSixtyFps,
         {Alone(1, 9000), Alone(1, 6000), Alone(1, 6000)},
         false},
        {"nothing large drawn", kSixtyFps, {Alone(0, 0)}, false},
    };
    for (const Case &c : cases)
    {
        CDrawSharing sharing(3);
        sharing.SetBudget(c.budget);
        EXPECT_TRUE(sharing.IsShared()) << "until the first frame ends";
        int64_t now = 0;
        for (const CFrameDrawing &frame : c.frames)
            sharing.EndFrame(frame, now += c.budget > 0 ? c.budget : 1000);
        EXPECT_EQ(sharing.IsShared(), c.shared) << c.game;
        EXPECT_EQ(sharing.GetThreads(), 3) << c.game;
    }
}

TEST(DrawSharing, OneThreadSharesNothing)
{
    CDrawSharing sharing(1);
    sharing.EndFrame(Alone(kHundredSprites * 4, 40000), 0);
    EXPECT_FALSE(sharing.IsShared());
    sharing.SetBudget(kSixtyFps);
    sharing.EndFrame(Alone(kHundredSprites * 4, 40000), 1000);
    EXPECT_FALSE(sharing.IsShared());
}

// A loaded machine: the other threads' parts come back late, or are left for the calling thread to draw. Shared
// frames are judged eight at a time, and those that saved less than a tenth of their drawing take a thread away,
// down to none; after a second one is tried again, and taken away again if sharing still does not pay.
TEST(DrawSharing, FramesThatSharingDoesNotSpeedUpAreSharedAmongFewerThreadsUntilTheLoadGoes)
{
    CDrawSharing sharing(4);
    int64_t now = 0;
    const auto frames = [&](int count, const CFrameDrawing &drawn) {
        for (int i = 0; i < count; ++i)
            sharing.EndFrame(drawn, now += 2000);
    };
    const CFrameDrawing held = Shared(2500, 2100);
    const CFrameDrawing leftUndrawn = Shared(2000, 2100);
    frames(7, held);
    EXPECT_EQ(sharing.GetThreads(), 4);
    frames(1, leftUndrawn);
    EXPECT_EQ(sharing.GetThreads(), 3);
    EXPECT_TRUE(sharing.IsShared());
    frames(8, held);
    EXPECT_EQ(sharing.GetThreads(), 2);
    frames(8, held);
    EXPECT_EQ(sharing.GetThreads(), 1);
    EXPECT_FALSE(sharing.IsShared()) << "one thread: the frames are drawn alone";

    // Drawn alone for a second, then two threads are tried; no faster, back to one.
    frames(499, Alone(kHundredSprites, 2100));
    EXPECT_EQ(sharing.GetThreads(), 1);
    frames(1, Alone(kHundredSprites, 2100));
    EXPECT_EQ(sharing.GetThreads(), 2);
    EXPECT_TRUE(sharing.IsShared());
    frames(8, held);
    EXPECT_EQ(sharing.GetThreads(), 1);

    // The load has gone: a thread more each second while sharing pays.
    frames(500, Alone(kHundredSprites, 2100));
    EXPECT_EQ(sharing.GetThreads(), 2);
    frames(2500, Shared(800, 2100));
    EXPECT_EQ(sharing.GetThreads(), 4);
    EXPECT_TRUE(sharing.IsShared());
}

// A loaded machine where the threads still pay (a part held up now and then, threads that start late) keeps them:
// its frames still come sooner than on one thread.
TEST(DrawSharing, FramesThatSharingSpeedsUpKeepEveryThread)
{
    CDrawSharing sharing(3);
    int64_t now = 0;
    for (int i = 0; i < 1000; ++i)
    {
        const CFrameDrawing frame = i % 8 == 5 ? Shared(5000, 2100) : Shared(i % 3 == 0 ? 1500 : 800, 2100);
        sharing.EndFrame(frame, now += 2000);
        ASSERT_EQ(sharing.GetThreads(), 3) << "frame " << i;
    }
    EXPECT_TRUE(sharing.IsShared());
}

TEST(DrawSharing, WhatSavesTooLittle)
{
    EXPECT_FALSE(CDrawSharing::SavedTooLittle(700, 2100)) << "three threads at full speed";
    EXPECT_FALSE(CDrawSharing::SavedTooLittle(1800, 2100)) << "a seventh saved";
    EXPECT_TRUE(CDrawSharing::SavedTooLittle(1900, 2100)) << "less than a tenth saved";
    EXPECT_TRUE(CDrawSharing::SavedTooLittle(5000, 2100)) << "a part held for a time slice";
    EXPECT_TRUE(CDrawSharing::SavedTooLittle(0, 0)) << "nothing measured";
}

// A game drawing as fast as it can, on a machine where a shared frame takes shared microseconds from start to end and
// one drawn on one thread alone, of which the calling thread ran aloneCpu (alone when 0: a processor of its own): each
// frame is drawn as the sharing says, and the frames' spans are what they took. On a loaded machine the frames drawn
// in the first favoured microseconds after the other way may take otherwise (afterShared, afterAlone when not 0): the
// system favours the threads that slept.
class CMachine
{
public:
    explicit CMachine(int threads) : sharing(threads) {}

    // Draws frames for that many microseconds; the share of that time spent on shared frames.
    double Run(int64_t microseconds, int64_t shared, int64_t alone, int64_t afterShared = 0, int64_t afterAlone = 0)
    {
        int64_t sharedTime = 0;
        for (const int64_t end = now + microseconds; now < end;)
        {
            const bool isShared = sharing.IsShared();
            if (isShared != m_wasShared)
                m_switched = now;
            m_wasShared = isShared;
            CFrameDrawing frame = isShared ? Shared(shared / 2, shared * 3 / 2) : Alone(kHundredSprites, alone);
            frame.span = isShared ? shared : alone;
            const int64_t switched = isShared ? afterShared : afterAlone;
            if (now - m_switched < favoured && switched > 0)
                frame.span = switched;
            if (isShared && stallEvery > 0 && ++m_sharedFrames % stallEvery == 0)
                frame.span = stall;
            if (sharing.WantsCpu())
                frame.cpu = std::min(aloneCpu > 0 ? aloneCpu : alone, frame.span);
            sharedTime += isShared ? std::min(frame.span, end - now) : 0;
            sharing.EndFrame(frame, now += frame.span);
        }
        return double(sharedTime) / double(microseconds);
    }

    CDrawSharing sharing;
    int64_t now = 0;
    int64_t aloneCpu = 0;
    int64_t favoured = 40000;
    // Every stallEvery-th shared frame takes stall instead (0: none).
    int stallEvery = 0;
    int64_t stall = 0;

private:
    int64_t m_sharedFrames = 0;
    bool m_wasShared = true;
    int64_t m_switched = -1000000;
};

// Every few seconds frames are drawn for a while in blocks on one thread and shared, each measured from its start to
// its end as the game ran: the frames go to one thread until the next time only where its frames took at least a
// sixteenth less; the same, or a little more, is left to the threads. The blocks are long enough that the first
// frames after a change, which the system runs otherwise, do not decide.
TEST(DrawSharing, AProbeGivesTheFramesToTheThreadsOnlyWhereTheyComeSooner)
{
    struct Case
    {
        const char *machine;
        int64_t shared, alone, aloneCpu;
        bool threads;
        int64_t afterShared = 0, afterAlone = 0;
    };
    const Case cases[] = {
        {"a quiet machine: 1.5 times the frames", 8000, 12000, 12000, true},
        {"busy processes take the threads' processors", 16000, 12000, 9000, false},
        {"one thread saves a twentieth: within the noise", 12600, 12000, 12000, true},
        {"one thread saves an eighth", 13700, 12000, 12000, false},
        {"short frames", 1500, 2300, 2300, true},
        {"short frames that the threads slow down", 2600, 2300, 2300, false},
        {"busy processes: the threads still pay", 8000, 12000, 6000, true},
        {"the threads pay, though the first frames after a change say otherwise", 8000, 12000, 6000, true, 20000, 4000},
        {"the threads do not pay, though the first frames after a change say they do", 14000, 12000, 9000, false, 10000,
         24000},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.machine);
        CMachine machine(3);
        machine.aloneCpu = c.aloneCpu;
        machine.Run(500000, c.shared, c.alone, c.afterShared, c.afterAlone);
        // Then shared or not, but for the blocks drawn the other way now and then.
        const double shared =
            machine.Run(4 * CDrawSharing::PROBE_EVERY, c.shared, c.alone, c.afterShared, c.afterAlone);
        EXPECT_NEAR(shared, c.threads ? 1.0 : 0.0, 0.2);
        EXPECT_EQ(machine.sharing.GetThreads(), 3);
    }
}

// One thread cannot give a frame sooner than the processor time it takes to draw one: where the shared frames come
// sooner than that, a probe ends as soon as its frames on one thread have told that time, and the next comes only
// after PROBE_EVERY_SURE. Once shared frames come no sooner, the probes are whole and every PROBE_EVERY again.
TEST(DrawSharing, WhereSharedFramesComeSoonerThanOneThreadCouldDrawThemProbesAreShortAndRare)
{
    CMachine machine(3);
    machine.Run(CDrawSharing::PROBE_EVERY, 8000, 12000);
    const double alone = 1.0 - machine.Run(2 * CDrawSharing::PROBE_EVERY_SURE, 8000, 12000);
    EXPECT_GT(alone, 0.0) << "the time is measured again now and then";
    EXPECT_LT(alone, 0.01);

    // A load comes: the shared frames take as long as one thread's processor time a frame, and still pay.
    machine.Run(CDrawSharing::PROBE_EVERY_SURE, 11500, 12000);
    const double aloneNow = 1.0 - machine.Run(4 * CDrawSharing::PROBE_EVERY, 11500, 12000);
    EXPECT_GT(aloneNow, 0.05) << "whole probes";
    EXPECT_LT(aloneNow, 0.2);
}

// Where the probes find the threads clearly faster, each comes twice as long after the last, up to PROBE_EVERY_SURE;
// once the shared frames slow down by a quarter (a load came), they come every PROBE_EVERY again.
TEST(DrawSharing, ProbesThatFindTheThreadsClearlyFasterComeLessOftenUntilALoadComes)
{
    CMachine machine(3);
    machine.aloneCpu = 6000;
    machine.Run(4 * CDrawSharing::PROBE_EVERY, 8000, 12000);
    const double alone = 1.0 - machine.Run(2 * CDrawSharing::PROBE_EVERY_SURE, 8000, 12000);
    EXPECT_GT(alone, 0.0) << "still probed now and then";
    EXPECT_LT(alone, 0.06) << "every probe's blocks on one thread take about a tenth of PROBE_EVERY";

    // Still shared, but a quarter slower: probed at the usual pace, and given to one thread once it is faster.
    const double aloneNow = 1.0 - machine.Run(2 * CDrawSharing::PROBE_EVERY, 10500, 12000);
    EXPECT_GT(aloneNow, 0.05);
    machine.Run(CDrawSharing::PROBE_EVERY + CDrawSharing::PROBE_EVERY / 2, 14000, 12000);
    EXPECT_LT(machine.Run(2 * CDrawSharing::PROBE_EVERY, 14000, 12000), 0.25) << "one thread, but for the probes";
}

// A process held to one processor's time (a container's quota): its threads draw shared frames quickly until the
// time is used up, then wait for the next period. Judged over stretches, the shared frames come later than one
// thread's, which the quota never holds up, and the frames go to one thread.
TEST(DrawSharing, SharedFramesThatComeInBurstsAreJudgedOverStretches)
{
    CMachine machine(3);
    machine.stallEvery = 100;
    machine.stall = 100000;
    machine.Run(CDrawSharing::PROBE_EVERY, 800, 1400);
    EXPECT_LT(machine.Run(4 * CDrawSharing::PROBE_EVERY, 800, 1400), 0.3);
}

// A load that comes and goes: within two probes of its coming the frames go to one thread, within two of its going
// back to the threads.
TEST(DrawSharing, ProbesFollowALoadThatComesAndGoes)
{
    CMachine machine(3);
    machine.aloneCpu = 9000;
    machine.Run(CDrawSharing::PROBE_EVERY, 8000, 12000);
    EXPECT_TRUE(machine.sharing.IsShared());
    machine.Run(2 * CDrawSharing::PROBE_EVERY, 16000, 12000);
    EXPECT_LT(machine.Run(2 * CDrawSharing::PROBE_EVERY, 16000, 12000), 0.2) << "busy";
    machine.Run(2 * CDrawSharing::PROBE_EVERY, 8000, 12000);
    EXPECT_GT(machine.Run(2 * CDrawSharing::PROBE_EVERY, 8000, 12000), 0.8) << "quiet again";
}

// Frames without a span (no clock measured them) are never drawn on one thread to be set against the shared ones;
// a probe that meets a frame not worth sharing is left, and the threads stand as they were.
TEST(DrawSharing, FramesThatAreNotMeasuredAreNotProbed)
{
    CDrawSharing sharing(3);
    int64_t now = 0;
    for (int i = 0; i < 1000; ++i)
    {
        sharing.EndFrame(Shared(800, 2100), now += 10000);
        ASSERT_TRUE(sharing.IsShared()) << "frame " << i;
    }

    CMachine machine(3);
    machine.Run(CDrawSharing::FIRST_PROBE_AFTER + 20000, 16000, 12000);
    ASSERT_FALSE(machine.sharing.IsShared()) << "probing: a block drawn on one thread";
    machine.sharing.EndFrame(Alone(kTenSprites, 600), machine.now += 1000);
    EXPECT_FALSE(machine.sharing.IsShared());
    CFrameDrawing large = Alone(kHundredSprites, 2100);
    large.span = 12000;
    machine.sharing.EndFrame(large, machine.now += 12000);
    EXPECT_TRUE(machine.sharing.IsShared()) << "no probe until the next time: the threads as they were";
}
