// Integer tweens: timing from absolute time stamps (also across the wrap of the 32-bit clock), passes, repeats,
// round trips, completion, cancelling and finishing.
#include "foundation/TTween.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

using namespace tavmere;

namespace
{

// Collects what a tween hands out.
struct Recorder
{
    std::vector<int> values;
    int completions = 0;

    std::unique_ptr<TTween<int>> Make(int from, int to, int duration, int delay)
    {
        auto tween = std::make_unique<TTween<int>>([this](int v) { values.push_back(v); }, from, to, duration, delay);
        tween->SetOnComplete([this] { ++completions; });
        return tween;
    }
};

} // namespace

TEST(TTween, DelayAndLinearMotionAreTheSameWhereverTheClockStands)
{
    // 0 -> 100 over 1000 ms after a 500 ms delay that counts from the first update.
    const unsigned int firstStamps[] = {
        10000u,
        0u,          // the clock's first reading
        0u - 500u,   // the movement starts exactly at time stamp 0
        0u - 200u,   // the clock wraps during the delay
        0u - 900u,   // the clock wraps while the value moves
        0u - 1500u,  // the pass ends exactly at the wrap
        0x7fffff00u, // the signed half of the clock is crossed
    };
    const struct
    {
        unsigned int offset;
        int value;
        bool finished;
    } steps[] = {{0, 0, false}, {500, 0, false}, {1000, 50, false}, {1499, 99, false}, {1500, 100, true}};

    for (unsigned int first : firstStamps)
    {
        Recorder rec;
        auto tween = rec.Make(0, 100, 1000, 500);
        for (const auto &step : steps)
        {
            EXPECT_EQ(tween->Update(first + step.offset), step.finished) << "first " << first << " +" << step.offset;
            ASSERT_FALSE(rec.values.empty());
            EXPECT_EQ(rec.values.back(), step.value) << "first " << first << " +" << step.offset;
        }
        EXPECT_EQ(rec.values.size(), 5u);
        EXPECT_EQ(rec.completions, 1);
    }
}

TEST(TTween, ZeroDurationMovesOnTheNextLaterTimeStamp)
{
    Recorder rec;
    auto tween = rec.Make(0, 10, 0, 0);
    EXPECT_FALSE(tween->Update(300));
    EXPECT_FALSE(tween->Update(300));
    EXPECT_TRUE(tween->Update(301));
    EXPECT_EQ(rec.values, (std::vector<int>{0, 0, 10}));
    EXPECT_EQ(rec.completions, 1);
}

TEST(TTween, EqualStartAndEndFinishOnTheFirstUpdateEvenInItsDelay)
{
    for (int delay : {0, 400})
    {
        Recorder rec;
        auto tween = rec.Make(5, 5, 1000, delay);
        EXPECT_TRUE(tween->Update(2000));
        EXPECT_EQ(rec.values, std::vector<int>{5});
        EXPECT_EQ(rec.completions, 1);
    }
}

TEST(TTween, EveryCurveEndsExactlyOnItsEndValue)
{
    // The curves themselves may miss the end by a hair (single-precision constants); the tween never does.
    for (int ease = 0; ease <= 30; ++ease)
    {
        Recorder rec;
        auto tween = rec.Make(100, 350, 1000, 0);
        tween->SetEaseType(ease);
        tween->Update(5000);
        bool finished = false;
        for (unsigned int now = 5016; now <= 6000 && !finished; now += 16)
        {
            finished = tween->Update(now);
        }
        if (!finished)
        {
            finished = tween->Update(6000);
        }
        EXPECT_TRUE(finished) << "ease " << ease;
        EXPECT_EQ(rec.values.back(), 350) << "ease " << ease;
        EXPECT_EQ(rec.completions, 1) << "ease " << ease;
    }
}

TEST(TTween, CurvesShapeTheValuesHandedToTheSetter)
{
    // Bounce out reaches the end value 8 ms into a 22 ms pass and ends the pass there, 14 ms early.
    {
        Recorder rec;
        auto tween = rec.Make(0, 100, 22, 0);
        tween->SetEaseType(EASE_TYPE::EASEOUT_BOUNCE);
        EXPECT_FALSE(tween->Update(7000));
        EXPECT_FALSE(tween->Update(7004));
        EXPECT_TRUE(tween->Update(7008));
        EXPECT_EQ(rec.values.back(), 100);
        EXPECT_EQ(rec.completions, 1);
    }
    // Back in first dips about a tenth of the change below its start.
    {
        Recorder rec;
        auto tween = rec.Make(0, 100, 1000, 0);
        tween->SetEaseType(EASE_TYPE::EASEIN_BACK);
        for (unsigned int now = 0; now <= 1000; ++now)
        {
            tween->Update(100000 + now);
        }
        EXPECT_EQ(*std::min_element(rec.values.begin(), rec.values.end()), -10);
        EXPECT_EQ(rec.values[420], -10);
    }
    // Quadratic in at half time, and an unknown curve number running linear.
    const struct
    {
        int ease;
        int value;
    } halfway[] = {{EASE_TYPE::EASEIN_QUAD, 25}, {EASE_TYPE::EASEOUT_QUAD, 75}, {31, 50}, {-3, 50}};
    for (const auto &k : halfway)
    {
        Recorder rec;
        auto tween = rec.Make(0, 100, 1000, 0);
        tween->SetEaseType(k.ease);
        tween->Update(0);
        tween->Update(500);
        EXPECT_EQ(rec.values.back(), k.value) << "ease " << k.ease;
    }
}

TEST(TTween, ValuesTruncateTowardZeroAndStayInsideTheIntRange)
{
    const struct
    {
        int from;
        int to;
        int ease;
        unsigned int at;
        int value;
    } cases[] = {
        {0, -1, EASE_TYPE::NONE, 7, 0},                    // -0.7
        {0, -10, EASE_TYPE::NONE, 5, -5},                  // exact
        {0, -10, EASE_TYPE::NONE, 7, -7},                  // -7.000000000000001
        {0, 10, EASE_TYPE::NONE, 7, 7},                    // 7.000000000000001
        {0, INT_MAX, EASE_TYPE::EASEOUT_BACK, 6, INT_MAX}, // overshoots beyond the range
        {0, INT_MIN, EASE_TYPE::EASEOUT_BACK, 6, INT_MIN},
    };
    for (const auto &k : cases)
    {
        Recorder rec;
        auto tween = rec.Make(k.from, k.to, 10, 0);
        tween->SetEaseType(k.ease);
        tween->Update(1000);
        tween->Update(1000 + k.at);
        EXPECT_EQ(rec.values.back(), k.value) << k.from << " -> " << k.to << " at " << k.at;
    }
}

TEST(TTween, RepeatsAndRoundTripsRunTheirPassesThenFinish)
{
    // 0 -> 100 over 100 ms, updated every 50 ms: each pass ends on every second update.
    const struct
    {
        int repeat;
        int roundTrip;
        std::vector<int> values;
        std::vector<bool> returning; // after each update
    } cases[] = {
        {2, 0, {0, 50, 100, 50, 100, 50, 100}, {false, false, false, false, false, false, false}},
        {0, 2, {0, 50, 100, 50, 0, 50, 100}, {false, false, true, true, false, false, false}},
        {1, 1, {0, 50, 100, 50, 100, 50, 0}, {false, false, false, false, true, true, true}},
        {0, 1, {0, 50, 100, 50, 0}, {false, false, true, true, true}},
    };
    for (const auto &k : cases)
    {
        Recorder rec;
        auto tween = rec.Make(0, 100, 100, 0);
        tween->SetRepeatCount(k.repeat);
        tween->SetRoundTripCount(k.roundTrip);
        std::vector<bool> returning;
        bool finished = false;
        for (unsigned int now = 1000; !finished && now <= 2000; now += 50)
        {
            finished = tween->Update(now);
            returning.push_back(tween->IsReturning());
        }
        EXPECT_TRUE(finished);
        EXPECT_EQ(rec.values, k.values) << "repeat " << k.repeat << " round trip " << k.roundTrip;
        EXPECT_EQ(returning, k.returning) << "repeat " << k.repeat << " round trip " << k.roundTrip;
        EXPECT_EQ(rec.completions, 1);
    }
}

TEST(TTween, NextPassStartsOnTheStampThatEndedTheLastOneWithoutDelay)
{
    // A late frame, a pass that ends early on its curve, or a delay must not shift or stretch the passes after it:
    // each one starts on the very stamp that ended the one before, keeps the length, and never waits the delay
    // again. A return pass runs its curve from the far end, not mirrored.
    struct Step
    {
        unsigned int now;
        int value;
        bool finished;
    };
    struct Setup
    {
        int ease;
        int duration;
        int delay;
        int repeat;
        int roundTrip;
    };
    const struct
    {
        const char *name;
        Setup setup;
        std::vector<Step> steps;
    } cases[] = {
        {"late frame, repeat",
         {EASE_TYPE::NONE, 100, 0, 1, 0},
         {{1000, 0, false}, {1130, 100, false}, {1180, 50, false}, {1229, 99, false}, {1230, 100, true}}},
        {"late frame, round trip",
         {EASE_TYPE::NONE, 100, 0, 0, 1},
         {{1000, 0, false}, {1130, 100, false}, {1180, 50, false}, {1230, 0, true}}},
        {"bounce ends early, repeat",
         {EASE_TYPE::EASEOUT_BOUNCE, 22, 0, 1, 0},
         {{1000, 0, false}, {1008, 100, false}, {1010, 6, false}, {1016, 100, true}}},
        {"delay only before the first pass",
         {EASE_TYPE::NONE, 100, 200, 1, 0},
         {{1000, 0, false}, {1300, 100, false}, {1350, 50, false}, {1400, 100, true}}},
        {"eased return pass",
         {EASE_TYPE::EASEIN_QUAD, 100, 0, 0, 1},
         {{1000, 0, false}, {1050, 25, false}, {1100, 100, false}, {1150, 75, false}, {1200, 0, true}}},
    };
    for (const auto &k : cases)
    {
        Recorder rec;
        auto tween = rec.Make(0, 100, k.setup.duration, k.setup.delay);
        tween->SetEaseType(k.setup.ease);
        tween->SetRepeatCount(k.setup.repeat);
        tween->SetRoundTripCount(k.setup.roundTrip);
        for (const Step &step : k.steps)
        {
            EXPECT_EQ(tween->Update(step.now), step.finished) << k.name << " at " << step.now;
            EXPECT_EQ(rec.values.back(), step.value) << k.name << " at " << step.now;
        }
        EXPECT_EQ(rec.completions, 1) << k.name;
    }
}

TEST(TTween, EndlessCountsRunUntilChangedWhileRunning)
{
    for (bool viaRepeat : {true, false})
    {
        Recorder rec;
        auto tween = rec.Make(0, 128, 500, 0);
        if (viaRepeat)
        {
            tween->SetRepeatCount(-1);
        }
        else
        {
            tween->SetRoundTripCount(-1);
        }
        unsigned int now = 1000;
        for (int i = 0; i < 42; ++i, now += 250) // twenty passes and half of the next
        {
            ASSERT_FALSE(tween->Update(now));
        }
        EXPECT_EQ(rec.values.back(), 64);
        EXPECT_EQ(rec.completions, 0);
        if (viaRepeat)
        {
            tween->SetRepeatCount(0);
            EXPECT_FALSE(tween->Update(now - 1));
            EXPECT_TRUE(tween->Update(now));
            EXPECT_EQ(rec.values.back(), 128);
        }
        else
        {
            // A glow that is asked to stop: once more to the far end when rising, straight back when falling.
            EXPECT_FALSE(tween->IsReturning());
            tween->SetRoundTripCount(tween->IsReturning() ? 0 : 1);
            EXPECT_FALSE(tween->Update(now));
            EXPECT_TRUE(tween->IsReturning());
            EXPECT_TRUE(tween->Update(now + 500));
            EXPECT_EQ(rec.values.back(), 0);
        }
        EXPECT_EQ(rec.completions, 1);
    }
}

TEST(TTween, FinishJumpsToTheEndOfTheLastPass)
{
    const struct
    {
        int repeat;
        int roundTrip;
        int passesDone;
        int value;
    } cases[] = {
        {0, 0, 0, 100},  {0, 1, 0, 0},   {0, 2, 0, 100},
        {0, -1, 0, 100}, {3, 0, 0, 100}, {0, 2, 1, 100}, // in the return pass, one forward pass still to come
        {0, 1, 1, 0},                                    // in the return pass, nothing to come
    };
    for (const auto &k : cases)
    {
        Recorder rec;
        auto tween = rec.Make(0, 100, 100, 0);
        tween->SetRepeatCount(k.repeat);
        tween->SetRoundTripCount(k.roundTrip);
        tween->Update(1000);
        for (int i = 0; i < k.passesDone; ++i)
        {
            tween->Update(1100 + 100 * i);
        }
        tween->Update(1100 + 100 * k.passesDone - 30);
        tween->Finish();
        EXPECT_EQ(rec.values.back(), k.value) << "round trip " << k.roundTrip << " passes " << k.passesDone;
        EXPECT_EQ(rec.completions, 1);

        // Finished is final: no more values, no second callback.
        const size_t calls = rec.values.size();
        tween->Finish();
        EXPECT_TRUE(tween->Update(5000));
        EXPECT_EQ(rec.values.size(), calls);
        EXPECT_EQ(rec.completions, 1);
    }
}

TEST(TTween, CancelStopsWithoutValueOrCallback)
{
    for (bool started : {false, true})
    {
        Recorder rec;
        auto tween = rec.Make(0, 100, 100, 0);
        if (started)
        {
            tween->Update(1000);
            tween->Update(1040);
        }
        const size_t calls = rec.values.size();
        tween->Cancel();
        EXPECT_TRUE(tween->Update(1060));
        tween->Finish();
        EXPECT_EQ(rec.values.size(), calls);
        EXPECT_EQ(rec.completions, 0);
    }
}

TEST(TTween, SetterAndCallbackMayTurnOnTheirOwnTween)
{
    // A setter that finishes its own tween: the end value is set once, the callback runs once.
    {
        int completions = 0;
        std::vector<int> values;
        TTween<int> *self = nullptr;
        TTween<int> tween(
            [&](int v) {
                values.push_back(v);
                if (values.size() == 2)
                {
                    self->Finish();
                }
            },
            0, 100, 100, 0);
        self = &tween;
        tween.SetOnComplete([&] { ++completions; });
        EXPECT_FALSE(tween.Update(0));
        EXPECT_TRUE(tween.Update(100)); // reaches the end and is finished from inside the setter
        EXPECT_EQ(values, (std::vector<int>{0, 100, 100}));
        EXPECT_EQ(completions, 1);
    }
    // A setter that cancels its own tween mid-pass: the update reports it ended, without a callback.
    {
        int completions = 0;
        TTween<int> *self = nullptr;
        TTween<int> tween(
            [&](int v) {
                if (v == 50)
                {
                    self->Cancel();
                }
            },
            0, 100, 100, 0);
        self = &tween;
        tween.SetOnComplete([&] { ++completions; });
        EXPECT_FALSE(tween.Update(0));
        EXPECT_TRUE(tween.Update(50));
        EXPECT_EQ(completions, 0);
    }
    // A callback that replaces itself and finishes its tween again.
    {
        int completions = 0;
        TTween<int> *self = nullptr;
        TTween<int> tween([](int) {}, 0, 100, 100, 0);
        self = &tween;
        tween.SetOnComplete([&] {
            ++completions;
            self->SetOnComplete([&] { completions += 100; });
            self->Finish();
        });
        tween.Update(0);
        EXPECT_TRUE(tween.Update(100));
        EXPECT_EQ(completions, 1);
    }
}
