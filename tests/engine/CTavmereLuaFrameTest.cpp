// Lua hooks in the engine's frames: a jump that a frame hook queues or runs while the scenario waits, and a quit
// that comes while a short hook runs.
#include "ProbeEngine.h"

#include "platform/QuitRequest.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

constexpr int KEY_RETURN = 13;

class LuaFrameHook : public FrameTest
{
protected:
    // A new engine on main.iet: the frame hook, armed in the first frame, counts the frames after it and in the third
    // runs the code given.
    void StartGame(const std::string &wait, const std::string &hookDoes)
    {
        platform::ResetKeyStates();
        m_engine = std::make_unique<CProbeEngine>();
        m_engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        m_engine->GetServices().log.SetDebugMode(2);
        m_engine->GetServices().log.SetDebugLevel(TRACE);
        Start("[lua]\n"
              "frames = 0\n"
              "function hook(lua)\n"
              "  frames = frames + 1\n"
              "  if frames == 3 then " +
              hookDoes +
              " end\n"
              "end\n"
              "function arm(lua) lua:setEventHandler({onEnterFrame = 'hook'}) end\n"
              "[/lua]\n"
              "[calllua function=arm]\n" +
              wait +
              "\n"
              "[tag data=after]\n"
              "[stop]\n"
              "*done\n"
              "[tag data=done]\n"
              "[stop]\n");
    }
};

TEST_F(LuaFrameHook, AJumpItQueuesRunsWhenTheScenarioRunsOnAndOneItRunsMovesItAtOnce)
{
    const std::string queue = "lua:enqueueTag({'jump', label = 'done'})";
    struct CCase
    {
        const char *name;
        std::string wait;
        std::string hookDoes;
        // What ran by the end of the hook's frame, and after the player's click (when there is one) and frames
        // from a time past the wait's deadline.
        std::vector<std::string> atOnce;
        bool click;
        std::vector<std::string> after;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> done = {"done"};
    const CCase cases[] = {
        {"a click wait: after the click, before what follows the wait", "[@]", queue, none, true, done},
        {"a timed wait: once its time is over", "[wait time=100]", queue, none, false, done},
        // Nothing but an event block moves a [stop]: the jump waits in the queue, whatever the player does.
        {"a stop: never", "[stop]", queue, none, true, none},
        {"a stop run on by its status", "[stop]", queue + " lua:setScriptStatus(0)", done, false, done},
        {"a stop left by a jump at once", "[stop]", "lua:tag({'jump', label = 'done'})", done, false, done},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        StartGame(c.wait, c.hookDoes);
        for (int frame = 0; frame < 4; ++frame)
        {
            Frame();
        }
        EXPECT_EQ(Markers(), c.atOnce);
        if (c.click)
        {
            Tap(KEY_RETURN);
        }
        // The timed wait's deadline is read from the system's clock, not from the frames' times.
        Frame(Engine().GetCaret().m_deadline + 16);
        for (int frame = 0; frame < 3; ++frame)
        {
            Frame();
        }
        EXPECT_EQ(Markers(), c.after) << DebuggerText(Engine());
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    }
}

TEST_F(LuaFrameHook, AQuitWhileAShortHookRunsLetsItEnd)
{
    // The hook runs well past the instructions between two looks at the quit, and returns by itself.
    Start("[lua]\n"
          "function hook(lua)\n"
          "  local sum = 0\n"
          "  for i = 1, 200000 do sum = sum + i end\n"
          "  lua:tag({'var', name = 'sum', data = tostring(sum)})\n"
          "end\n"
          "function arm(lua) lua:setEventHandler({onEnterFrame = 'hook'}) end\n"
          "[/lua]\n"
          "[calllua function=arm]\n"
          "[stop]\n");
    Frame();
    platform::SetQuitRequested(true);
    Frame();
    platform::SetQuitRequested(false);
    EXPECT_EQ(Var("sum"), "20000100000");
    EXPECT_FALSE(Traced("stopped")) << DebuggerText(Engine());
}

} // namespace
} // namespace test
} // namespace tavmere
