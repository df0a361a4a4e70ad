// When the frame loop may sleep: a click wait or a timed wait with nothing that changes by itself lets it sleep
// (until the wait's deadline), after two quiet drawn frames; each thing that the frame looks at by itself keeps the
// frames coming, and so does a change made in the last frames.
#include "ProbeEngine.h"

#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"

#include <cstdint>
#include <functional>

namespace tavmere
{
namespace test
{
namespace
{

constexpr int KEY_RETURN = 13, KEY_SHIFT = 16;

class IdleTest : public FrameTest
{
protected:
    // A frame as the main loop runs it: the update, then the draw that counts the quiet frames.
    void DrawnFrame(uint32_t now = 0)
    {
        Frame(now);
        Engine().Draw();
    }
    uint32_t Idle() { return Engine().GetIdleMilliseconds(m_now); }
};

TEST_F(IdleTest, AClickWaitSleepsAfterTwoQuietFramesAndAnyChangeWakesTheFramesAgain)
{
    Start("[@]\n[tag data=next]\n[stop]\n");
    DrawnFrame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(Idle(), 0u) << "the frame that entered the wait changed the scene";
    DrawnFrame();
    DrawnFrame();
    EXPECT_EQ(Idle(), UINT32_MAX) << "nothing is due: only input ends the sleep";

    // A press is seen frame by frame until the key is up again; the frames after the wait ends are not quiet.
    Press(KEY_RETURN);
    DrawnFrame();
    EXPECT_EQ(Idle(), 0u);
    Release(KEY_RETURN);
    DrawnFrame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"next"});
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(Idle(), 0u);
    DrawnFrame();
    DrawnFrame();
    EXPECT_EQ(Idle(), UINT32_MAX) << "a stop waits for input alone too";
}

TEST_F(IdleTest, EachThingTheFrameLooksAtByItselfKeepsTheFramesComing)
{
    Start("[@]\n[stop]\n");
    for (int i = 0; i < 3; ++i)
        DrawnFrame();
    ASSERT_EQ(Idle(), UINT32_MAX);
    int tween = 0;
    struct Case
    {
        const char *what;
        std::function<void()> begin;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"a tween runs", [&] { tween = TweenRegistryAdd(new TTween<int>([](int) {}, 0, 1, 100000, 0)); },
         [&] {
             TweenRegistryCancel(tween);
             TweenRegistryUpdate(m_now);
         }},
        {"a key is held", [&] { Press(KEY_SHIFT); }, [&] { Release(KEY_SHIFT); }},
        {"the Lua frame hook is set", [&] { Engine().m_onEnterFrame = "tick"; },
         [&] { Engine().m_onEnterFrame.clear(); }},
        {"the debug server", [&] { Engine().GetDebugChannels().SetServerPort(1); },
         [&] { Engine().GetDebugChannels().SetServerPort(0); }},
        {"a full-window movie", [&] { Engine().videoPlaying = true; }, [&] { Engine().videoPlaying = false; }},
        {"text still appears", [&] { Engine().appearanceRunning = true; }, [&] { Engine().appearanceRunning = false; }},
        {"an action waits for the next frame", [&] { Engine().m_deferredActions.push_back([] {}); }, [] {}},
        // These two end the click wait (a stop follows, which waits for input alone again).
        {"a command skip", [&] { Engine().GetServices().modeSwitches.SetCommandSkip(true, true); },
         [&] { Engine().GetServices().modeSwitches.SetCommandSkip(false, true); }},
        {"the automode", [&] { Engine().GetServices().modeSwitches.SetAutoMode(true, true); },
         [&] { Engine().GetServices().modeSwitches.SetAutoMode(false, true); }},
    };
    for (const Case &c : cases)
    {
        c.begin();
        m_input->Update(m_now);
        EXPECT_EQ(Idle(), 0u) << c.what;
        c.end();
        // The frames that take the thing in or end it are not quiet either.
        for (int i = 0; i < 4; ++i)
            DrawnFrame();
        EXPECT_EQ(Idle(), UINT32_MAX) << "after " << c.what;
    }
}

TEST_F(IdleTest, ATimedWaitSleepsUntilTheFrameAfterItsDeadline)
{
    Start("[stop]\n[tag data=after]\n[stop]\n");
    DrawnFrame(5000);
    Engine().GetCaret().m_index = 1;
    Engine().SetStatus(STATUS::WAIT);
    Engine().GetCaret().m_deadline = 6000;
    DrawnFrame(5100);
    DrawnFrame(5200);
    DrawnFrame(5300);
    EXPECT_EQ(Idle(), 701u) << "the first frame past 6000 ends the wait";
    // A wait that is tested frame by frame does not sleep, deadline or not.
    Engine().GetCaret().m_waitSound = true;
    EXPECT_EQ(Idle(), 0u);
    Engine().GetCaret().m_waitSound = false;
    DrawnFrame(6000);
    EXPECT_EQ(Idle(), 1u);
    DrawnFrame(6001);
    EXPECT_EQ(Markers(), std::vector<std::string>{"after"});
}

} // namespace
} // namespace test
} // namespace tavmere
