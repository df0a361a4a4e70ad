// The reading aids' switches on a fake host: which effects a switch has, in which order, and when it has none.
#include "engine/CModeSwitches.h"
#include "engine/CReadingModes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

// Stands in for the host by recording each call as one string in call order, so a test checks
// every effect and its order with a single comparison of vectors.
class CRecordingHost : public IModeSwitchesHost
{
public:
    void ShowAutoModeIcon(bool on) override { calls.push_back(std::string("icon ") + (on ? "1" : "0")); }
    // The name is written as given and the value in decimal, giving lines such as
    // "s.status.automode=1".
    void SetStatusVariable(const char *name, int value) override
    {
        calls.push_back(std::string(name) + "=" + std::to_string(value));
    }
    void StopClickWaitDelay() override { calls.push_back("stop delay"); }
    // An event is shown by its enum number, so the expected strings at the top of the test are
    // built from the same constants.
    void RunModeEvent(EVENT_BLOCK which) override { calls.push_back("event " + std::to_string(which)); }

    std::vector<std::string> calls;
};

// One switch scenario: before sets up the reading modes, act calls one switch, and calls is the
// exact list of host calls expected, where an empty list means the switch had no effect.
struct CSwitchCase
{
    const char *name;
    std::function<void(CReadingModes &)> before;
    std::function<void(CModeSwitches &)> act;
    std::vector<std::string> calls;
};

TEST(ModeSwitchesTest, EffectsOfEachSwitch)
{
    const std::string autoIn = "event " + std::to_string(EVENT_AUTOMODE_IN);
    const std::string autoOut = "event " + std::to_string(EVENT_AUTOMODE_OUT);
    const std::string commandIn = "event " + std::to_string(EVENT_COMMANDSKIP_IN);
    const std::string commandOut = "event " + std::to_string(EVENT_COMMANDSKIP_OUT);
    const std::string controlOut = "event " + std::to_string(EVENT_CONTROLSKIP_OUT);
    // Used where the default modes are enough: with them, SetAutoMode(true, false) has no effect
    // while SetAutoMode(true, true) switches automode on.
    const auto nothing = [](CReadingModes &) {};
    const std::vector<CSwitchCase> cases = {
        {"automode refused while not allowed", nothing, [](CModeSwitches &s) { s.SetAutoMode(true, false); }, {}},
        {"automode forced in",
         nothing,
         [](CModeSwitches &s) { s.SetAutoMode(true, true); },
         {"icon 1", "s.status.automode=1", autoIn}},
        {"automode out stops the click wait's delay",
         [](CReadingModes &m) { m.m_autoMode = true; },
         [](CModeSwitches &s) { s.SetAutoMode(false, false); },
         {"icon 0", "s.status.automode=0", "stop delay", autoOut}},
        {"automode switched to the state it has",
         [](CReadingModes &m) { m.m_autoMode = true; },
         [](CModeSwitches &s) { s.SetAutoMode(true, true); },
         {}},
        {"automode disallowed while on",
         [](CReadingModes &m) { m.m_autoMode = m.m_autoModeAllowed = true; },
         [](CModeSwitches &s) { s.SetAutoModeAllowed(false); },
         {"icon 0", "s.status.automode=0", "stop delay", autoOut}},
        {"command skip in",
         nothing,
         [](CModeSwitches &s) { s.SetCommandSkip(true, false); },
         {"s.status.commandskip=1", commandIn}},
        {"command skip refused while not allowed",
         [](CReadingModes &m) { m.m_skipAllowed = false; },
         [](CModeSwitches &s) { s.SetCommandSkip(true, false); },
         {}},
        {"skipping disallowed ends both skips",
         [](CReadingModes &m) { m.m_commandSkip = m.m_controlSkip = true; },
         [](CModeSwitches &s) { s.SetSkipAllowed(false); },
         {"s.status.commandskip=0", commandOut, "s.status.controlskip=0", controlOut}},
    };
    // Each case gets fresh modes and a fresh host, so no state or recorded call carries over to
    // the next case; before runs ahead of building the switches so they see the prepared state.
    for (const CSwitchCase &c : cases)
    {
        CReadingModes modes;
        c.before(modes);
        CRecordingHost host;
        CModeSwitches switches(modes, host);
        c.act(switches);
        EXPECT_EQ(host.calls, c.calls) << c.name;
    }
}

// Checks the modes themselves rather than the host calls: disallowing skips also turns command
// skip off, while allowing automode leaves automode off.
TEST(ModeSwitchesTest, TheAllowingFlagsAreSetAfterTheSwitchesOff)
{
    CReadingModes modes;
    modes.m_commandSkip = true;
    CRecordingHost host;
    CModeSwitches switches(modes, host);
    switches.SetSkipAllowed(false);
    EXPECT_FALSE(modes.m_skipAllowed);
    EXPECT_FALSE(modes.m_commandSkip);
    switches.SetAutoModeAllowed(true);
    EXPECT_TRUE(modes.m_autoModeAllowed);
    EXPECT_FALSE(modes.m_autoMode) << "allowing switches nothing on";
}

} // namespace
} // namespace test
} // namespace tavmere
