// When frames are shared among the drawing threads, and among how many, driven with made-up frames and a made-up
// clock: a paced frame that one thread draws in time is not shared, a game that is not paced shares every frame with
// enough to draw, and parts that come back late take threads away until the load has gone.
#include "graphics/DrawSharing.h"

#include <gtest/gtest.h>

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

// Now and then a few frames that would be shared are drawn on one thread, and what the large draws kept the game's
// thread waiting is set against the shared frames': on a machine whose other programs take the threads' processors
// (the sharing saves nothing measured in the game's own wait) the frames go to one thread until a thread more is
// tried again; where the threads give the draws sooner they stay. The thread's own estimate of what it would have
// taken alone says sharing saves a third in both.
TEST(DrawSharing, AProbeOnOneThreadKeepsTheThreadsOnlyWhereTheyGiveTheDrawsSooner)
{
    for (const bool threadsDeliver : {true, false})
    {
        SCOPED_TRACE(threadsDeliver ? "the threads deliver" : "a busy machine");
        CDrawSharing sharing(3);
        int64_t now = 0;
        int probeFrames = 0;
        int64_t probeStarted = -1;
        for (int i = 0; i < 300 && sharing.GetThreads() > 1; ++i)
        {
            CFrameDrawing frame;
            if (sharing.IsShared())
            {
                frame = Shared(1400, 2100);
                frame.took = threadsDeliver ? 1400 : 2600;
            }
            else
            {
                frame = Alone(kHundredSprites, 2100);
                frame.took = 2100;
                probeStarted = probeStarted < 0 ? now : probeStarted;
                ++probeFrames;
            }
            sharing.EndFrame(frame, now += 16667);
        }
        EXPECT_GE(probeStarted, CDrawSharing::FIRST_PROBE_AFTER);
        if (threadsDeliver)
        {
            EXPECT_EQ(sharing.GetThreads(), 3);
            EXPECT_TRUE(sharing.IsShared());
            EXPECT_GE(probeFrames, 2 * CDrawSharing::PROBE_FRAMES) << "probed again and again";
        }
        else
        {
            EXPECT_EQ(sharing.GetThreads(), 1);
            EXPECT_FALSE(sharing.IsShared());
            EXPECT_EQ(probeFrames, CDrawSharing::PROBE_FRAMES);
        }
    }
}
