// Boot from the settings board, the tag "reset" with its one-second fade, and what closing saves.
#include "ProbeEngine.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "script/CTavmereVariables.h"

#include <algorithm>

namespace tavmere
{
namespace test
{
namespace
{

// Fixture whose SetUp writes the boot settings onto the shared settings board after the base
// setup, so each test starts from "main.iet", Shift_JIS and debug mode 2 at level 3, and may
// overwrite any of them before calling Boot.
class BootTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        Board().SetString("ini.Boot", "main.iet");
        Board().SetString("ini.Charset", "Shift_JIS");
        Board().SetInt("ini.DebugMode", 2);
        Board().SetInt("ini.DebugLevel", 3);
    }
    // The board is a singleton, so it is released after the base teardown; without that, settings
    // a test wrote would still be there for the next test.
    void TearDown() override
    {
        FrameTest::TearDown();
        CDynamicVariables::ReleaseInstance();
    }
    // Dereferences the singleton directly, so GetInstance must return an instance whenever a test
    // or SetUp calls this.
    CDynamicVariables &Board() { return *CDynamicVariables::GetInstance(); }
};

// Boot returns false on success. Only the hyphenated spelling, in any letter case, selects UTF-8;
// "utf8" and the empty string fall back to Shift_JIS.
TEST_F(BootTest, CharsetSettingSelectsUtf8InAnyLetterCase)
{
    Write("main.iet", "[stop]\n");
    const std::vector<std::pair<std::string, int>> cases = {
        {"utf-8", CHARSET::UTF8},     {"UTF-8", CHARSET::UTF8}, {"Utf-8", CHARSET::UTF8},
        {"Shift_JIS", CHARSET::SJIS}, {"utf8", CHARSET::SJIS},  {"", CHARSET::SJIS},
    };
    // Every case boots the same engine again, so the charset is read from the board on each Boot
    // rather than only once.
    for (const auto &c : cases)
    {
        Board().SetString("ini.Charset", c.first);
        ASSERT_FALSE(Engine().Boot());
        EXPECT_EQ(Engine().GetCharset(), c.second) << c.first;
    }
}

// "main" has ".iet" appended before loading, and the caret points into that file before any frame
// has run; a name with no file behind it makes Boot return true.
TEST_F(BootTest, ABareBootNameRunsTheFileWithIetFromItsFirstBlock)
{
    Board().SetString("ini.Boot", "main");
    Write("main.iet", "[tag data=first]\n[stop]\n");
    ASSERT_FALSE(Engine().Boot());
    EXPECT_EQ(Engine().GetCaret().m_fileName, "main.iet");
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"first"});

    Board().SetString("ini.Boot", "missing");
    EXPECT_TRUE(Engine().Boot());
}

// The first Boot and frame leave one call on the stack, so the second Boot can be seen to clear it
// together with that call's local frame.
TEST_F(BootTest, BootStartsAFreshGameKeepingKeysSkipAndScenarios)
{
    Write("main.iet", "[call label=macro]\n*macro\n[stop]\n");
    Write("macro.iet", "");
    // Only "g." entries are expected back from the system data; "s." values are checked against
    // their defaults, which are written after the load.
    Engine().systemData = {{"g.kept", "1"}, {"s.volume", "5"}};
    ASSERT_FALSE(Engine().Boot());
    Frame();
    ASSERT_EQ(Engine().GetCallStack().size(), 1u);
    CTavmereVariables &variables = Engine().GetVariables();
    variables.SetString("plain", "x");
    variables.SetString("t.temp", "x");
    Engine().GetServices().modes.GetKeyConfig().Bind(DECIDE, 'Z');
    Engine().GetServices().modeSwitches.SetCommandSkip(true, false);
    Engine().GetServices().modeSwitches.SetAutoModeAllowed(true);
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    Engine().GetServices().modes.m_autosaveMode = 2;
    Engine().GetServices().modes.m_hideAllowed = true;

    // A second Boot on a running engine erases plain and "t." variables, resets the caret, macro
    // files, auto mode, autosave mode and hide flag, yet keeps command skip and the key binding.
    ASSERT_FALSE(Engine().Boot());
    EXPECT_EQ(variables.GetString("plain"), "");
    EXPECT_EQ(variables.GetString("t.temp"), "");
    EXPECT_EQ(variables.GetString("g.kept"), "1") << "brought back by the system data";
    EXPECT_EQ(variables.GetString("s.bgmvol"), "1000");
    EXPECT_EQ(variables.GetString("s.automodewait"), "1000");
    EXPECT_EQ(variables.GetString("s.engineversion"), "1755") << "system variables are set after the load";
    EXPECT_EQ(variables.GetLocalFrameCount(), 0u) << "the frames of the forgotten calls go with them";
    EXPECT_TRUE(Engine().GetCallStack().empty());
    EXPECT_EQ(Engine().GetCaret().m_index, 0);
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetMacroFiles(), std::vector<std::string>{"macro.iet"});
    EXPECT_EQ(variables.GetString("s.status.automode"), "0");
    EXPECT_EQ(Engine().GetServices().modes.m_autosaveMode, 0);
    EXPECT_FALSE(Engine().GetServices().modes.m_hideAllowed);
    EXPECT_TRUE(Engine().IsSkipping()) << "command skip keeps its state";
    EXPECT_EQ(variables.GetString("s.status.commandskip"), "1") << "and its variable says so";
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("main.iet"), 1u);

    // The key is pressed and the input is updated 16 ms later, so the trigger check sees the new
    // binding rather than a stale state.
    Press('Z');
    m_input->Update(m_now += 16);
    EXPECT_TRUE(Engine().GetServices().modes.GetKeyConfig().IsTriggered(DECIDE))
        << "a key role changed before survives";
    Release('Z');
}

// The setting is cut to its low 16 bits and then kept only in 1024..49151: 66560 is 65536 + 1024,
// so it becomes 1024; -1 becomes 65535, which is above the range, so it gives 0.
TEST_F(BootTest, DebugServerOpensOnTheRegisteredPortsOfTheLow16Bits)
{
    Write("main.iet", "[stop]\n");
    const std::vector<std::pair<int, int>> cases = {{1024, 1024}, {49151, 49151}, {1023, 0}, {49152, 0},
                                                    {0, 0},       {66560, 1024},  {-1, 0},   {5000, 5000}};
    // Holds the port opened by the previous case, so a close is expected only when that port was
    // not 0.
    int previous = 0;
    for (const auto &c : cases)
    {
        Board().SetInt("ini.DebugServer", c.first);
        Engine().calls.clear();
        ASSERT_FALSE(Engine().Boot());
        EXPECT_EQ(Engine().GetDebugServerPort(), c.second) << c.first;
        // A server that was open is closed before the new one opens.
        std::vector<std::string> expected;
        if (previous != 0)
            expected.push_back("close server");
        if (c.second != 0)
            expected.push_back("open server " + std::to_string(c.second));
        // Only calls that mention "server" are compared, so other calls made by Boot do not
        // disturb the expected order.
        std::vector<std::string> serverCalls;
        for (const std::string &call : Engine().calls)
            if (call.find("server") != std::string::npos)
                serverCalls.push_back(call);
        EXPECT_EQ(serverCalls, expected) << c.first;
        previous = c.second;
    }
}

// The jump lands on [reset], which saves the system data, reloads it, erases variables and starts
// a fade at alpha 0; "never" is not reached.
TEST_F(BootTest, ResetSavesRebootsAndFadesInForOneSecond)
{
    Write("main.iet", "[tag data=start]\n[stop]\n*again\n[reset]\n[tag data=never]\n");
    ASSERT_FALSE(Engine().Boot());
    Frame();
    Engine().GetVariables().SetString("plain", "x");
    ASSERT_FALSE(Engine().Jump("", "again"));
    Engine().calls.clear();
    DebuggerText(Engine()).clear();
    Frame(5000);
    EXPECT_EQ(Engine().GetStatus(), CCaret::STATUS::TRANSITION);
    ASSERT_GE(Engine().calls.size(), 2u);
    EXPECT_EQ(Engine().calls[0], "system forced") << "saved before the variables are erased";
    EXPECT_EQ(Engine().calls[1], "load system");
    EXPECT_EQ(Engine().GetVariables().GetString("plain"), "");
    EXPECT_EQ(Engine().transitionAlpha, 0);
    EXPECT_TRUE(Markers().empty());

    // The fade starts with the tween registry's next update and lasts 1000 ms.
    TweenRegistryUpdate(5016);
    Frame(5016);
    // 500 ms into the 1000 ms fade the alpha is about half of 255.
    TweenRegistryUpdate(5516);
    EXPECT_NEAR(Engine().transitionAlpha, 127, 1);
    Frame(5516);
    // At 999 ms the transition is still running; it ends at 1000 ms, where it reaches 255, returns
    // to RUN and flips exactly once.
    TweenRegistryUpdate(6015);
    Frame(6015);
    EXPECT_EQ(Engine().GetStatus(), CCaret::STATUS::TRANSITION);
    TweenRegistryUpdate(6016);
    EXPECT_EQ(Engine().transitionAlpha, 255);
    EXPECT_EQ(Engine().GetStatus(), CCaret::STATUS::RUN);
    EXPECT_EQ(Engine().Count("flip"), 1);
    Frame(6016);
    EXPECT_EQ(Markers(), std::vector<std::string>{"start"}) << "the boot scenario runs again from its start";
}

// The boot file is changed before the reset, so the marker "other" shows the reboot reads the
// board again instead of reusing main.iet.
TEST_F(BootTest, DecideCutsTheResetFadeShortEndingItOnce)
{
    Write("main.iet", "[reset]\n");
    Board().SetString("ini.Boot", "other.iet");
    Write("other.iet", "[tag data=other]\n[stop]\n");
    ASSERT_FALSE(Engine().Jump("main.iet", ""));
    Frame();
    ASSERT_EQ(Engine().GetStatus(), CCaret::STATUS::TRANSITION);
    Engine().calls.clear();
    // A single tap ends the fade at once: one flip, full alpha, s.clickskip set, and the boot
    // scenario runs.
    Tap(13);
    EXPECT_EQ(Engine().Count("flip"), 1);
    EXPECT_EQ(Engine().transitionAlpha, 255);
    EXPECT_EQ(Var("s.clickskip"), "1");
    EXPECT_EQ(Markers(), std::vector<std::string>{"other"});
}

// The tween handle is kept so that, after Boot completes the transition, the registry can be shown
// to have dropped it.
TEST_F(BootTest, ABootFinishesARunningTransitionFirst)
{
    Write("main.iet", "[reset]\n[stop]\n");
    ASSERT_FALSE(Engine().Boot());
    Frame(); // the reset: a transition of one second
    ASSERT_EQ(Engine().GetStatus(), CCaret::STATUS::TRANSITION);
    const int tween = Engine().GetServices().layerTweens.GetTransitionTween();
    ASSERT_NE(tween, 0);
    Engine().calls.clear();
    ASSERT_FALSE(Engine().Boot());
    EXPECT_EQ(Engine().transitionAlpha, 255);
    EXPECT_EQ(Engine().calls.front(), "flip") << "its completion ran before anything else was reset";
    EXPECT_EQ(Engine().GetServices().layerTweens.GetTransitionTween(), 0);
    TweenRegistryUpdate(m_now);
    EXPECT_FALSE(TweenRegistryExists(tween));
}

// Autosave mode 0 saves only the forced system data; modes 1 and 2 first write the autosave with
// its backlog.
TEST_F(BootTest, ClosingSavesTheAutosaveByModeThenTheSystemData)
{
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {0, {"system forced"}},
        {1, {"autosave with backlog", "system forced"}},
        {2, {"autosave with backlog", "system forced"}},
    };
    for (const auto &c : cases)
    {
        Engine().GetServices().modes.m_autosaveMode = c.first;
        Engine().calls.clear();
        Engine().SaveAutosaveOnClose();
        EXPECT_EQ(Engine().calls, c.second) << c.first;
    }
}

} // namespace
} // namespace test
} // namespace tavmere
