// Large draws shared among the drawing threads: every row drawn once, the same bytes as on one thread (a recorded
// frame replayed too), draws from two threads at once, which frames are shared at the game's pace and on a machine
// that does not run the threads, and the copy past the caches into a window's memory.
#include "graphics/DrawBands.h"

#include "foundation/CRect.h"
#include "graphics/BlendKernels.h"
#include "graphics/CSurface.h"
#include "graphics/DrawList.h"
#include "graphics/support/BlitTestUtil.h"
#include "platform/Clock.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace tavmere;
using test::Block;
using test::Randomise;
using test::SamePixels;

namespace
{

// A frame with enough to draw, so that the next one is shared among the threads.
void ShareNextFrame()
{
    DrawInBands(0, 4096, 1024, [](int64_t, int64_t) {});
    EndDrawFrame();
}

// The threads started afresh, with the engine's clock standing still: no frame of the test is drawn on one thread
// to be set against the shared ones, which happens every two seconds of that clock.
class CThreadsGuard
{
public:
    explicit CThreadsGuard(int threads) : m_scopedClock(m_clock), m_before(GetDrawThreads())
    {
        SetDrawThreads(threads == 1 ? 2 : 1);
        SetDrawThreads(threads);
        ShareNextFrame();
    }
    ~CThreadsGuard() { SetDrawThreads(m_before); }

private:
    test::CFakeClock m_clock;
    test::CScopedClock m_scopedClock;
    int m_before;
};

// The game's pace while it lives; not paced again after.
class CBudgetGuard
{
public:
    explicit CBudgetGuard(int64_t microseconds) { SetDrawFrameBudget(microseconds); }
    ~CBudgetGuard() { SetDrawFrameBudget(0); }
};

// The threads that drew a job with bands that take a while, so that the threads have time to take their parts.
std::set<std::thread::id> DrawersOfASlowJob()
{
    std::mutex mutex;
    std::set<std::thread::id> drawers;
    DrawInBands(0, 1024, 1024, [&](int64_t, int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::lock_guard<std::mutex> lock(mutex);
        drawers.insert(std::this_thread::get_id());
    });
    return drawers;
}

} // namespace

// Each row of a job is handed out exactly once, whatever the job's place on the target, its size (below and above
// the size worth sharing) and the number of threads; the bands of a large job, shared or many layers deep, each lie
// inside one stripe of the target, and a small job stays on the calling thread.
TEST(DrawBands, EveryRowIsDrawnOnce)
{
    struct Case
    {
        int threads;
        int64_t top, rows, rowPixels;
    };
    const Case cases[] = {
        {1, 0, 720, 1280}, {2, 0, 720, 1280}, {4, 13, 301, 997},   {4, 700, 7, 100000},
        {3, 5, 2, 20000},  {8, 1, 1000, 64},  {4, 0, 1, 1 << 20},  {16, 31, 257, 256},
        {4, 0, 100, 10},   {2, 15, 17, 4096}, {3, -40, 100, 4096},
    };
    for (const Case &c : cases)
    {
        const CThreadsGuard threads(c.threads);
        std::vector<std::atomic<int>> drawn(size_t(c.rows));
        std::mutex mutex;
        std::set<std::thread::id> drawers;
        DrawInBands(c.top, c.rows, c.rowPixels, [&](int64_t first, int64_t end) {
            ASSERT_LE(0, first);
            ASSERT_LT(first, end);
            ASSERT_LE(end, c.rows);
            for (int64_t y = first; y < end; ++y)
                drawn[size_t(y)].fetch_add(1);
            const auto stripe = [](int64_t row) { return (row + 64 * DRAW_STRIPE_ROWS) / DRAW_STRIPE_ROWS; };
            if (c.rows * c.rowPixels >= 24 * 1024 && (c.threads > 1 || c.rowPixels >= DRAW_DEEP_ROW_PIXELS))
            {
                ASSERT_EQ(stripe(c.top + first), stripe(c.top + end - 1)) << first << "-" << end << " at " << c.top;
            }
            const std::lock_guard<std::mutex> lock(mutex);
            drawers.insert(std::this_thread::get_id());
        });
        for (int64_t y = 0; y < c.rows; ++y)
            ASSERT_EQ(drawn[size_t(y)].load(), 1) << "row " << y << " of " << c.rows << " at " << c.top;
        if (c.rows * c.rowPixels < 16384 || c.threads == 1)
        {
            EXPECT_EQ(drawers.size(), 1u) << c.rows << " x " << c.rowPixels;
            EXPECT_EQ(drawers.count(std::this_thread::get_id()), 1u);
        }
    }
}

// The threads are woken only for frames whose large draws add up to enough pixels to pay for them: a text page or a
// tween over part of the screen is drawn on the calling thread alone, and so are many draws too small to share.
TEST(DrawBands, OnlyFramesWithEnoughToDrawAreShared)
{
    const CThreadsGuard threads(4);
    struct CJobs
    {
        int count;
        int64_t rows, rowPixels;
    };
    struct Case
    {
        const char *frame;
        std::vector<CJobs> jobs;
        bool shared;
    };
    const CJobs screen720{1, 720, 1280};
    const Case cases[] = {
        {"a text page", {{40, 32, 640}}, false},
        {"a tween of a 640 x 480 layer over a 1280 x 720 screen", {screen720, {1, 480, 640}}, false},
        {"ten 256 x 256 sprites over a 1280 x 720 screen", {screen720, {10, 256, 256}}, false},
        {"a thousand draws too small to share", {{1000, 100, 100}}, false},
        {"a 1920 x 1080 screen under two full layers", {{3, 1080, 1920}}, true},
        {"a hundred 256 x 256 sprites over a 1280 x 720 screen", {screen720, {100, 256, 256}}, true},
    };
    for (const Case &c : cases)
    {
        for (const CJobs &jobs : c.jobs)
            for (int i = 0; i < jobs.count; ++i)
                DrawInBands(0, jobs.rows, jobs.rowPixels, [](int64_t, int64_t) {});
        EndDrawFrame();
        EXPECT_EQ(DrawFramesAreShared(), c.shared) << c.frame;
        // A large draw in the next frame: on the calling thread alone unless the frame is shared.
        EXPECT_EQ(DrawersOfASlowJob().size() > 1, c.shared) << c.frame;
        EndDrawFrame();
    }
}

// A paced game's frame is shared only when its drawing takes about half the frame's time or more; a frame drawn in
// a moment stays on the calling thread however many pixels it has. A game that is not paced shares every frame with
// enough pixels.
TEST(DrawBands, APacedFrameIsSharedOnlyWhenItsDrawingTakesMostOfTheFramesTime)
{
    const CThreadsGuard threads(4);
    struct Case
    {
        const char *frame;
        int64_t budget;
        int drawMilliseconds;
        bool shared;
    };
    const Case cases[] = {
        {"4 Mi pixels drawn at once, paced", 1000000, 0, false},
        {"the same, not paced", 0, 0, true},
        {"drawn in 4 ms at a pace that leaves 6 ms", 6000, 4, true},
        {"drawn in 4 ms at a pace that leaves 100 ms", 100000, 4, false},
    };
    for (const Case &c : cases)
    {
        const CBudgetGuard pace(c.budget);
        DrawInBands(0, 4096, 1024, [](int64_t, int64_t) {});
        // One band of 2 Mi pixels that costs the thread drawing it the time, however busy the machine is.
        DrawInBands(0, 2, 1 << 20, [&](int64_t, int64_t) {
            const uint64_t start = platform::GetThreadCpuNanoseconds();
            while (platform::GetThreadCpuNanoseconds() - start < uint64_t(c.drawMilliseconds) * 1000000u)
            {}
        });
        EndDrawFrame();
        EXPECT_EQ(DrawFramesAreShared(), c.shared) << c.frame;
        EXPECT_EQ(DrawersOfASlowJob().size() > 1, c.shared) << c.frame;
        EndDrawFrame();
    }
}

// A machine that does not run the other threads when they are woken: their parts come back late (or the calling
// thread draws them), sharing saves nothing, threads are taken away one at a time, and then large frames are drawn
// on the calling thread alone.
TEST(DrawBands, PartsThatComeBackLateShareTheFramesAmongFewerThreads)
{
    // The engine's clock stands still: the thread taken away is not tried again however long the frames take on a
    // loaded machine.
    test::CFakeClock clock;
    const test::CScopedClock scopedClock(clock);
    const CThreadsGuard threads(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> inUse;
    // Eight shared frames are judged at a time, three times over; a frame whose stripes the calling thread took
    // alone before another thread woke is not judged (on a loaded machine many are not), so the frames are many.
    while (GetDrawThreadsInUse() > 1 && inUse.size() < 2000)
    {
        // 4 Mi pixels in four stripes: the parts of the other threads take 10 ms each, the calling thread's none.
        DrawInBands(0, 128, 32 * 1024, [&](int64_t, int64_t) {
            if (std::this_thread::get_id() != caller)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        EndDrawFrame();
        inUse.push_back(GetDrawThreadsInUse());
    }
    ASSERT_FALSE(inUse.empty());
    EXPECT_EQ(inUse.back(), 1);
    for (size_t i = 1; i < inUse.size(); ++i)
        EXPECT_TRUE(inUse[i] == inUse[i - 1] || inUse[i] == inUse[i - 1] - 1) << "frame " << i;
    EXPECT_FALSE(DrawFramesAreShared());
    EXPECT_EQ(DrawersOfASlowJob(), std::set<std::thread::id>{caller});
}

// A recorded frame of many draws (every layer mode, masks, opacities) replayed through parts of the screen gives the
// same bytes with its rows shared among the threads as on one thread.
TEST(DrawBands, AFrameReplayedOnSeveralThreadsIsTheSameAsOnOne)
{
    constexpr int W = 1280, H = 720;
    std::mt19937 rng(61);
    std::vector<std::shared_ptr<CSurface>> pictures;
    for (int i = 0; i < 4; ++i)
    {
        auto picture = std::make_shared<CSurface>();
        ASSERT_FALSE(picture->Init(256 + 40 * i, 256 - 30 * i, ISurface::BITS_32, 0));
        Randomise(*picture, rng);
        pictures.push_back(picture);
    }
    auto background = std::make_shared<CSurface>();
    ASSERT_FALSE(background->Init(W, H, ISurface::BITS_24, 0));
    Randomise(*background, rng);
    auto mask = std::make_shared<CSurface>();
    ASSERT_FALSE(mask->Init(256, 256, ISurface::BITS_8, 0));
    Randomise(*mask, rng);

    const CRect screen(0, 0, W, H, true);
    CDrawList list;
    list.Add({background, nullptr, CBlitRect(screen, screen, nullptr, nullptr), 0, BLIT_SOURCE_OPAQUE, 255, 0});
    for (int i = 0; i < 100; ++i)
    {
        const bool masked = i % 7 == 3;
        const std::shared_ptr<CSurface> &picture = pictures[masked ? 0 : size_t(i) % pictures.size()];
        const CRect place(int(rng() % (W + 200)) - 100, int(rng() % (H + 200)) - 100, picture->GetWidth(),
                          picture->GetHeight(), true);
        list.Add({picture, masked ? mask : nullptr, CBlitRect(place, screen, nullptr, nullptr), i % 5,
                  i % 3 == 0 ? BLIT_SOURCE_OPAQUE : BLIT_SOURCE_ALPHA, i % 2 == 0 ? 255 : int(rng() % 256), 0});
    }
    CSurface one, several;
    ASSERT_FALSE(one.Init(W, H, ISurface::BITS_32, 0));
    ASSERT_FALSE(several.Init(W, H, ISurface::BITS_32, 0));
    const std::vector<CRect> parts{CRect(0, 0, W, H, true), CRect(13, 37, 901, 333, true),
                                   CRect(1000, 500, 280, 220, true)};
    for (const CRect &part : parts)
    {
        for (int threads : {1, 4})
        {
            const CThreadsGuard guard(threads);
            EXPECT_EQ(GetDrawThreadsInUse(), threads);
            list.Replay(threads == 1 ? one : several, part);
        }
        ASSERT_TRUE(SamePixels(one, several)) << part.GetX() << "," << part.GetY();
    }
}

// Every layer mode, alpha or opaque source, full or partial opacity, with and without a mask: a block crossing
// many stripes at odd offsets gives the same bytes drawn on one thread and on several, and leaves the pixels
// around it alone.
TEST(DrawBands, LayerDrawsGiveTheSameBytesOnOneThreadAndOnSeveral)
{
    std::mt19937 rng(20261215);
    CSurface src, mask, start;
    ASSERT_FALSE(src.Init(400, 300, ISurface::BITS_32, 0));
    ASSERT_FALSE(mask.Init(400, 300, ISurface::BITS_8, 0));
    ASSERT_FALSE(start.Init(640, 480, ISurface::BITS_32, 0));
    Randomise(src, rng);
    Randomise(mask, rng);
    Randomise(start, rng);
    const CBlitRect blocks[] = {Block(3, 5, 7, 13, 389, 281), Block(3, 5, 0, 0, 397, 295),
                                Block(3, 5, 601, 470, 39, 10), Block(3, 5, 100, 31, 200, 17)};
    for (const CBlitRect &block : blocks)
    {
        for (int mode = 0; mode <= 4; ++mode)
        {
            for (int variant = 0; variant < 6; ++variant)
            {
                const bool masked = variant >= 4;
                const BLIT_SOURCE source = variant % 2 == 0 ? BLIT_SOURCE_ALPHA : BLIT_SOURCE_OPAQUE;
                const int opacity = variant / 2 % 2 == 0 ? 255 : 77;
                const int key = 0x123456;
                CSurface one, several;
                one.Init(640, 480, ISurface::BITS_32, 0);
                several.Init(640, 480, ISurface::BITS_32, 0);
                TileSurface(one, start);
                TileSurface(several, start);
                for (int threads : {1, 4})
                {
                    const CThreadsGuard guard(threads);
                    ISurface &dst = threads == 1 ? static_cast<ISurface &>(one) : several;
                    if (masked)
                        BlitLayerMasked(dst, src, mask, block, mode, opacity, key);
                    else
                        BlitLayer(dst, src, block, mode, source, opacity, key);
                }
                ASSERT_TRUE(SamePixels(one, several))
                    << "mode " << mode << " variant " << variant << " at " << block.dstX << "," << block.dstY;
            }
        }
    }
}

// A draw made while another thread's draw holds the drawing threads is made on its own thread: both come out
// whole and right.
TEST(DrawBands, DrawsFromTwoThreadsAtOnceAreBothWhole)
{
    const CThreadsGuard guard(4);
    std::mt19937 rng(7);
    CSurface src, reference;
    ASSERT_FALSE(src.Init(512, 512, ISurface::BITS_32, 0));
    ASSERT_FALSE(reference.Init(512, 512, ISurface::BITS_32, 0));
    Randomise(src, rng);
    Randomise(reference, rng);
    CSurface start;
    start.Init(512, 512, ISurface::BITS_32, 0);
    TileSurface(start, reference);
    const CBlitRect block = Block(3, 5, 0, 0, 509, 507);
    for (int i = 0; i < 20; ++i)
        BlitAlpha(reference, src, block);

    CSurface a, b;
    a.Init(512, 512, ISurface::BITS_32, 0);
    b.Init(512, 512, ISurface::BITS_32, 0);
    TileSurface(a, start);
    TileSurface(b, start);
    std::thread other([&] {
        for (int i = 0; i < 20; ++i)
            BlitAlpha(b, src, block);
    });
    for (int i = 0; i < 20; ++i)
        BlitAlpha(a, src, block);
    other.join();
    EXPECT_TRUE(SamePixels(a, reference));
    EXPECT_TRUE(SamePixels(b, reference));
}

TEST(DrawBands, ThreadCountsAreKeptInRange)
{
    const int before = GetDrawThreads();
    EXPECT_GE(before, 1);
    EXPECT_LE(before, 16);
    SetDrawThreads(0);
    EXPECT_EQ(GetDrawThreads(), 1);
    SetDrawThreads(99);
    EXPECT_EQ(GetDrawThreads(), 16);
    SetDrawThreads(before);
    EXPECT_EQ(GetDrawThreads(), before);
}

// The copy into a window's memory gives every byte of each row, whatever the rows' alignment and length (the
// unaligned ends are copied plainly), and writes nothing beyond the rows.
TEST(DrawBands, StreamedRowsArePlainCopies)
{
    const CThreadsGuard guard(4);
    std::mt19937 rng(11);
    const size_t pitch = 6000;
    const int rows = 40;
    std::vector<uint8_t> source(pitch * rows);
    for (uint8_t &byte : source)
        byte = uint8_t(rng());
    for (size_t offset : {size_t(0), size_t(1), size_t(4), size_t(15), size_t(16), size_t(63)})
    {
        for (size_t bytes : {size_t(1), size_t(4), size_t(15), size_t(16), size_t(17), size_t(64), size_t(100),
                             size_t(5120), size_t(5921)})
        {
            std::vector<uint8_t> target(pitch * rows + 64, 0xA5);
            StreamRows(target.data() + offset, pitch, source.data() + 3, pitch, 0, rows, bytes);
            for (int y = 0; y < rows; ++y)
            {
                const uint8_t *row = target.data() + offset + size_t(y) * pitch;
                ASSERT_EQ(std::memcmp(row, source.data() + 3 + size_t(y) * pitch, bytes), 0)
                    << "offset " << offset << " bytes " << bytes << " row " << y;
                ASSERT_EQ(row[bytes], 0xA5) << "offset " << offset << " bytes " << bytes << " row " << y;
            }
            ASSERT_EQ(target[offset > 0 ? offset - 1 : pitch * rows + 63], 0xA5);
        }
    }
}
