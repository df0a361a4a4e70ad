/*
 * Checks the frame pacer against a fake clock whose time starts at 1000 ms and only moves when a
 * test moves it. Times are in units of 1/1024 ms, so a period is 1024000 / rate units. The first
 * Wait anchors a grid of slots. Each later Wait sleeps the whole milliseconds up to the next slot
 * boundary and keeps the leftover units as the carry, so the grid never drifts. A frame that is
 * already past its slot skips the sleep and is reported late, and a gap of one second or more
 * starts a new grid.
 */
#include "win32/CFps.h"

#include "platform/CTimer.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <tuple>
#include <vector>

using namespace tavmere;
using tavmere::test::CFakeClock;
using tavmere::test::CScopedClock;

namespace
{

// 1024000 / 60 is 17066.67, cut down to 17066, so the 60-per-second grid loses a fraction of a
// unit each period.
constexpr uint32_t kPeriod60 = 1024000u / 60u; // 17066 units

class CFpsTest : public ::testing::Test
{
protected:
    // The scoped installer is declared after the clock it points at, so it is built after the
    // clock and destroyed before it.
    CFakeClock clock;
    CScopedClock scoped{clock};
};

} // namespace

TEST_F(CFpsTest, RateZeroMeansSixtyAndSetFpsZeroKeepsTheRate)
{
    // A rate of 0 given to the constructor becomes 60, but SetFps(0) leaves the current rate of 30
    // alone.
    CFps fps(0);
    EXPECT_EQ(fps.GetFps(), 60u);
    EXPECT_EQ(fps.GetPeriod(), kPeriod60);
    fps.SetFps(30);
    EXPECT_EQ(fps.GetPeriod(), 1024000u / 30u);
    fps.SetFps(0);
    EXPECT_EQ(fps.GetFps(), 30u);
    EXPECT_EQ(fps.GetPeriod(), 1024000u / 30u);
}

TEST_F(CFpsTest, CreatingAPacerCreatesTheTimer)
{
    // The timer instance is released first, so the pacer's constructor is what creates it. Its
    // time matches clock.now, which shows it reads the fake clock.
    CTimer::ReleaseInstance();
    CFps fps(60);
    CTimer *timer = CTimer::GetInstance();
    EXPECT_NE(timer, nullptr);
    EXPECT_EQ(CTimer::GetInstance(), timer);
    EXPECT_EQ(timer->GetTime(), clock.now);
}

TEST_F(CFpsTest, FirstFrameNeitherSleepsNorIsLate)
{
    CFps fps(60);
    fps.Wait();
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_FALSE(fps.IsLate());
    EXPECT_EQ(fps.GetLastTime(), 1000u);
}

TEST_F(CFpsTest, OnTheGridEachFrameSleepsItsWholeMillisecondsAndCarriesTheFraction)
{
    CFps fps(60);
    fps.Wait(); // anchors the grid at 1000 ms
    const uint32_t anchor = 1000u << 10;
    for (uint32_t frame = 1; frame <= 60; ++frame)
    {
        fps.Wait();
        ASSERT_FALSE(fps.IsLate()) << frame;
        // The next slot boundary is the anchor plus whole periods: the grid does not drift.
        const uint32_t slot = (fps.GetLastTime() << 10) + static_cast<uint32_t>(fps.GetCarry());
        ASSERT_EQ(slot, anchor + frame * kPeriod60) << frame;
        ASSERT_GE(fps.GetCarry(), 0);
        ASSERT_LT(fps.GetCarry(), 1024);
    }
    // 17066 units = 16.67 ms: sleeps alternate between 16 and 17 ms and add up to 60 periods.
    EXPECT_EQ(std::vector<uint32_t>(clock.sleeps.begin(), clock.sleeps.begin() + 4),
              (std::vector<uint32_t>{16, 17, 16, 17}));
    // 60 x 17066 = 1023960 units, or 999 whole ms, so the sleeps sum to 999 and the remaining
    // units stay in the carry.
    EXPECT_EQ(std::accumulate(clock.sleeps.begin(), clock.sleeps.end(), 0u), (60u * kPeriod60) >> 10);
}

TEST_F(CFpsTest, LateFrameSkipsTheWaitAndTheNextSlotIsOnePeriodAfterTheMissedOne)
{
    CFps fps(60);
    fps.Wait();
    clock.now += 20; // the frame took 20 ms
    fps.Wait();
    EXPECT_TRUE(fps.IsLate());
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(fps.GetLastTime(), 1020u);

    // The slot is not re-anchored at the late frame. The target stays 34132 units, and 34132 -
    // 20480 = 13652 units.
    fps.Wait(); // the second slot ends at 2 x 17066 units = 33.33 ms
    EXPECT_FALSE(fps.IsLate());
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], (2 * kPeriod60 - (20u << 10)) >> 10); // 13 ms
}

TEST_F(CFpsTest, LateFramesFollowOneAnotherUntilTheGridCatchesUp)
{
    CFps fps(60);
    fps.Wait();
    // 45 ms is 46080 units. The slots end at 17066, 34132 and 51198 units, so the first two Waits
    // are both past their slots. The third has 5118 units to sleep through.
    clock.now += 45; // past the second slot, before the third
    std::vector<bool> late;
    for (int i = 0; i < 4; ++i)
    {
        fps.Wait();
        late.push_back(fps.IsLate());
    }
    EXPECT_EQ(late, (std::vector<bool>{true, true, false, false}));
}

TEST_F(CFpsTest, APauseOfOneSecondOrMoreResynchronises)
{
    // {gap in ms, late afterwards}
    const std::vector<std::tuple<uint32_t, bool>> cases = {{1000, false}, {5000, false}, {999, true}};
    for (const auto &[gap, expectLate] : cases)
    {
        clock.now = 1000;
        clock.sleeps.clear();
        CFps fps(60);
        fps.Wait();
        clock.now += gap;
        fps.Wait();
        EXPECT_EQ(fps.IsLate(), expectLate) << gap;
        EXPECT_TRUE(clock.sleeps.empty()) << gap;
        if (!expectLate)
        {
            // The new grid is anchored at the resynchronised frame.
            fps.Wait();
            ASSERT_EQ(clock.sleeps.size(), 1u);
            // After a resynchronisation the next slot is one full period away, and 17066 >> 10 is
            // 16 ms.
            EXPECT_EQ(clock.sleeps[0], kPeriod60 >> 10);
        }
    }
}

TEST_F(CFpsTest, NoWaitRunsEveryFrameAtOnceAndSwitchingBackStartsANewGrid)
{
    CFps fps(60);
    fps.Wait();
    // In no-wait mode Wait never sleeps or reports late. It only records the current time.
    fps.SetNoWait(true);
    for (int i = 0; i < 5; ++i)
    {
        clock.now += 3;
        fps.Wait();
        EXPECT_FALSE(fps.IsLate());
        EXPECT_EQ(fps.GetLastTime(), clock.now);
    }
    EXPECT_TRUE(clock.sleeps.empty());
    // The first Wait after leaving no-wait only anchors a new grid, so it does not sleep. The
    // second sleeps one period.
    fps.SetNoWait(false);
    fps.Wait(); // anchors
    EXPECT_TRUE(clock.sleeps.empty());
    fps.Wait();
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{16}));
}

TEST_F(CFpsTest, AnOvershootingSleepShortensTheNextWait)
{
    CFps fps(60);
    fps.Wait();
    // The sleep asked for is 16 ms but the clock wakes 2 ms later, at 18432 units. The carry
    // becomes 17066 - 18432 = -1366, and the next sleep is (34132 - 18432) >> 10 = 15 ms.
    clock.overshoot = 2;
    fps.Wait(); // sleeps 16, wakes 18 ms later
    EXPECT_LT(fps.GetCarry(), 0);
    EXPECT_EQ(fps.GetCarry(), static_cast<int32_t>(kPeriod60) - 18 * 1024);
    clock.overshoot = 0;
    fps.Wait();
    EXPECT_EQ(clock.sleeps, (std::vector<uint32_t>{16, (2 * kPeriod60 - 18 * 1024) >> 10}));
}

TEST_F(CFpsTest, PacingGoesOnAcrossTheWrapOfTheUnitsClock)
{
    // Units wrap when the millisecond clock passes 2^22.
    auto sleepsFrom = [this](uint32_t start) {
        clock.now = start;
        clock.sleeps.clear();
        CFps fps(60);
        std::vector<bool> late;
        for (int i = 0; i < 12; ++i)
        {
            fps.Wait();
            late.push_back(fps.IsLate());
        }
        EXPECT_EQ(late, std::vector<bool>(12, false));
        return clock.sleeps;
    };
    EXPECT_EQ(sleepsFrom((1u << 22) - 50), sleepsFrom(1000));
}

TEST_F(CFpsTest, AReadingOfExactlyZeroUnitsCountsAsNoGrid)
{
    // Both Waits read zero units, so neither anchors a grid. The second Wait therefore neither
    // sleeps nor counts as late.
    clock.now = 1u << 22; // shifted left by 10 this is 0 in 32 bits
    CFps fps(60);
    fps.Wait();
    fps.Wait();
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_FALSE(fps.IsLate());
}
