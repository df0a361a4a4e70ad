// The frame-interval statistics: which frames count as late, and when the measuring time is over.
#include "win32/CFrameStats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavmere;

TEST(CFrameStats, AFrameIsLateWhenItsUpdateOverranOrItCameMoreThanOneAndAHalfPeriodsLate)
{
    // At 60 frames per second a period is 16.667 ms; 1.5 periods are 25 ms.
    struct
    {
        uint64_t interval; // microseconds since the frame before
        bool reportedLate; // by the pacer: the update overran
        bool countsLate;
    } const frames[] = {
        {16667, false, false}, {25000, false, false}, {25001, false, true}, // a sleep that overshot
        {40000, false, true},  {16667, true, true},   {1000, false, false},
    };
    CFrameStats stats(10.0, 60, 4987500);
    uint64_t now = 5000000;
    stats.OnFrame(now, true); // the first frame only starts the clock
    int expected = 0;
    for (const auto &frame : frames)
    {
        now += frame.interval;
        EXPECT_FALSE(stats.OnFrame(now, frame.reportedLate));
        expected += frame.countsLate ? 1 : 0;
        EXPECT_EQ(stats.GetLateFrames(), expected) << frame.interval;
    }
    const std::string line = stats.Report(800, 600);
    EXPECT_NE(line.find("frame stats (window 800x600): first frame 12.5 ms after start, 6 intervals"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("late frames 3"), std::string::npos) << line;
    EXPECT_EQ(stats.Report(800, 600), "") << "the figures are given once";
}

TEST(CFrameStats, MeasuringEndsAfterItsTimeAndIsOffWithoutOne)
{
    CFrameStats stats(0.05, 60);
    EXPECT_TRUE(stats.IsEnabled());
    EXPECT_FALSE(stats.OnFrame(0, false)); // a clock reading of 0 is a time like any other
    EXPECT_FALSE(stats.OnFrame(49999, false));
    EXPECT_TRUE(stats.OnFrame(50000, false));
    EXPECT_FALSE(stats.OnFrame(60000, false)) << "the end is reported once";
    CFrameStats off(-1.0, 60);
    EXPECT_FALSE(off.IsEnabled());
    EXPECT_FALSE(off.OnFrame(0, false));
    EXPECT_FALSE(off.OnFrame(5000000, false)) << "a measuring that is off never ends";
}

// A time of 0 ends the measuring with the first frame, which closes the window right after it: a start timed
// without a span of frames.
TEST(CFrameStats, NoTimeEndsWithTheFirstFrame)
{
    CFrameStats stats(0.0, 60, 1000000);
    EXPECT_TRUE(stats.IsEnabled());
    EXPECT_TRUE(stats.OnFrame(1042000, false));
    EXPECT_EQ(stats.Report(640, 480),
              "frame stats (window 640x480): first frame 42.0 ms after start, no intervals measured");
    EXPECT_FALSE(stats.OnFrame(1059000, false)) << "the end is reported once";
}

TEST(CFrameStats, TheSwitchTextIsANumberOfSecondsOrOff)
{
    const struct
    {
        const char *text;
        double seconds;
    } cases[] = {
        {"0", 0.0},   {"0.05", 0.05}, {"2", 2.0},   {"1e-1", 0.1}, {nullptr, -1.0}, {"", -1.0},
        {"-1", -1.0}, {"abc", -1.0},  {"1s", -1.0}, {"nan", -1.0}, {"inf", -1.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(CFrameStats::ParseSeconds(c.text), c.seconds) << (c.text ? c.text : "(none)");
}
