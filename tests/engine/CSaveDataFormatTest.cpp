// The game-save format stays as it was: a save of a game with every field set, as an earlier build of the engine
// wrote it (fixtures/full_game.dat), reads back and is written again byte for byte, and the same game played now
// gives those bytes. The disabled test writes the fixture; run it with a build whose files are the reference.
#include "SaveTestSupport.h"

#include <fstream>

namespace tavmere
{
namespace test
{
namespace
{

const char *const FIXTURE = "full_game.dat";

std::string FixturePath()
{
    return std::string(TAVMERE_TEST_SOURCE_DIR) + "/engine/fixtures/" + FIXTURE;
}

class SaveFormatTest : public SaveTest
{
protected:
    void WriteScenarios()
    {
        Write("main.iet", "[lua]\n"
                          "function arm(lua) lua:setEventHandler({onEnterFrame = 'tick', onClickWaitOut = 'out'}) end\n"
                          "[/lua]\n"
                          "[calllua function=arm]\n"
                          "[var name=score data=10]\n"
                          "[var name=title data=dawn]\n"
                          "[lyc id=bg file=sky]\n"
                          "[lyprop id=bg alpha=128]\n"
                          "[lyc id=fg file=tree]\n"
                          "[seplay id=rain file=rain loop=1]\n"
                          "[splay file=theme]\n"
                          "[print data=hello]\n"
                          "[call file=sub.iet]\n"
                          "[stop]\n");
        Write("sub.iet", "[var name=inner data=1]\n"
                         "[stop]\n");
    }

    // What no tag of the scenario sets: each service's fields away from a new game's.
    void SetTheRest(CSaveTestEngine &engine)
    {
        engine.GetServices().scenarioStore.GetMacroFiles().push_back("extra.iet");
        CReadingModes &modes = engine.GetServices().modes;
        modes.m_autoModeAllowed = true;
        modes.m_autoModeIcons["msg"].enabled = true;
        modes.m_autoModeIcons["msg"].layer = "autoicon";
        modes.m_skipAllowed = false;
        modes.m_alreadyReadTracking = false;
        modes.m_rclickAllowed = true;
        modes.m_rclickFile = "menu.iet";
        modes.m_autosaveMode = 2;
        modes.m_autoModeStopByClick = false;
        modes.m_autoModeStopByStop = false;
        modes.m_autoModeSyncSe = {"voice"};
        modes.m_skipUnread = true;
        modes.m_hideAllowed = true;
        modes.m_hideWithWindow = {"ui"};

        CMessageTextState &text = engine.GetServices().messageText;
        text.m_messageLayerStack = {"side"};
        text.m_defaultFont.m_size = 31;
        CTextLayer::CTweenInfo tween;
        tween.m_time = 300;
        tween.m_diff = -40;
        text.m_inTweens[""] = {tween};
        tween.m_out = true;
        text.m_outTweens[""] = {tween};
        text.m_showTweens["side"] = {tween};
        text.m_hideTweens["side"] = {tween, tween};
        text.m_glyphs[""].m_linePath = "glyph/line";
        text.m_glyphs[""].m_pagePath = "glyph/page";
        text.m_glyphs[""].m_homing = true;

        CBacklogSettings &backlog = engine.GetServices().backlogSettings;
        backlog.layer = "log";
        backlog.includeFont = false;
        backlog.allowed = true;
        backlog.hide = {"ui"};
        backlog.icons[""].layer = "logicon";

        CEventHandlers &handlers = engine.GetServices().eventHandlers;
        handlers.push[13] = CScriptBlock("jump", "file", "enter.iet", 4);
        handlers.modes[EVENT_HIDE_IN] = CScriptBlock("call", "file", "hide.iet", 5);
        handlers.dirchg = CScriptBlock("jump", "label", "*turned", 7);

        CSaveData &save = *engine.GetServices().saveData;
        save.PageRecords().fontStacks[""].push_back(CFontProperty());
        save.PageRecords().carriedIndents[""] = CScriptBlock("indent", "size", "2", 3);
        save.PageRecords().pageIndents[""] = CScriptBlock("indent", "size", "1", 3);
        engine.backlogPages = {"a page", "another"};
    }

    // The game played and saved, loaded into a new engine and saved again: what a save holds once it has been
    // loaded (a load switches the automode and the skips off).
    std::string PlayedSavedAndLoaded()
    {
        WriteScenarios();
        EXPECT_FALSE(m_engine->Boot());
        Run();
        SetTheRest(Engine());
        Engine().attached = {"", "side"};
        EXPECT_FALSE(Save().SaveGame("first.dat", true));
        ReplaceEngine();
        Engine().attached = {"", "side"};
        EXPECT_FALSE(Save().Load("first.dat"));
        EXPECT_FALSE(Save().SaveGame("second.dat", true));
        return ReadSave("second.dat");
    }
};

TEST_F(SaveFormatTest, ASaveOfAnEarlierBuildReadsBackAndIsWrittenAgainByteForByte)
{
    const std::string fixture = testing::ReadFileBytes(FixturePath());
    ASSERT_FALSE(fixture.empty());
    WriteScenarios();
    WriteSave("old.dat", fixture);
    Engine().attached = {"", "side"};
    ASSERT_FALSE(Save().Load("old.dat"));
    // What the load brought back reached the engine.
    EXPECT_EQ(Engine().GetServices().modes.m_rclickFile, "menu.iet");
    EXPECT_EQ(Engine().GetServices().backlogSettings.layer, "log");
    EXPECT_EQ(Engine().GetServices().eventHandlers.dirchg.GetAttribute("label"), "*turned");
    EXPECT_EQ(Engine().GetCallStack().size(), 1u);
    EXPECT_EQ(Var("score"), "10");
    EXPECT_EQ(Engine().backlogPages, (std::vector<std::string>{"a page", "another"}));
    ASSERT_FALSE(Save().SaveGame("again.dat", true));
    EXPECT_EQ(ReadSave("again.dat"), fixture);
}

TEST_F(SaveFormatTest, TheSameGamePlayedNowGivesTheEarlierBuildsBytes)
{
    const std::string fixture = testing::ReadFileBytes(FixturePath());
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(PlayedSavedAndLoaded(), fixture);
}

// Writes the fixture from this build, after checking that a third round gives the same bytes.
TEST_F(SaveFormatTest, DISABLED_WriteTheFixture)
{
    const std::string second = PlayedSavedAndLoaded();
    ReplaceEngine();
    Engine().attached = {"", "side"};
    ASSERT_FALSE(Save().Load("second.dat"));
    ASSERT_FALSE(Save().SaveGame("third.dat", true));
    ASSERT_EQ(ReadSave("third.dat"), second);
    std::ofstream(FixturePath(), std::ios::binary) << second;
}

} // namespace
} // namespace test
} // namespace tavmere
