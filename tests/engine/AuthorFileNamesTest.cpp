// What an author hears of the file names a scenario writes: a single backslash inside a tag's value (the escape
// character eats it), a name that a pack archive holds in another letter case, where a missing file was looked
// for, the Lua "include" that finds nothing, and the loop part a sound takes from its "_b" partner.
#include "EngineTestSupport.h"

#include "engine/CLua.h"
#include "files/CPackFile.h"
#include "foundation/PackArchiveWriter.h"
#include "sound/SoundTestUtil.h"

#include <gmock/gmock.h>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string BACKSLASH_RULE = "\"] a single \"\\\" is the escape character and is dropped: the value reads as ";
const std::string BACKSLASH_ADVICE = "; write \"/\" between folders, or \"\\\\\" for a backslash itself";

// The game's archive is game.pfs in the game folder.
class AuthorFileNamesTest : public StandardErrorTest
{
protected:
    void SetUp() override
    {
        StandardErrorTest::SetUp();
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("game.pfs");
    }

    void TearDown() override
    {
        StandardErrorTest::TearDown();
        CPackFile::SetCurrentArchivePath("root.pfs");
        CPackFile::ClearCache();
    }

    void WriteArchive(const std::string &name, const std::vector<tavmere::testing::PackEntry> &entries)
    {
        Write(name, tavmere::testing::BuildPackArchive(tavmere::testing::PACK_KIND::PF2, entries));
        CPackFile::ClearCache();
    }
};

TEST_F(AuthorFileNamesTest, ASingleBackslashInATagsValueIsToldOncePerLineWithTheValueAsRead)
{
    struct Case
    {
        std::string scenario;
        std::vector<std::string> told;
        std::string value; // of t.p afterwards: the parse is as before
    };
    const Case cases[] = {
        {"[var name=t.p data=\"Image\\BG\\Room.PNG\"]\n[stop]\n",
         {"main.iet(1): [var data=\"Image\\BG\\Room.PNG" + BACKSLASH_RULE + "\"ImageBGRoom.PNG\"" + BACKSLASH_ADVICE},
         "ImageBGRoom.PNG"},
        // A bare value, on a later line.
        {"[stop]\n[var name=t.p data=sound\\se01]\n",
         {"main.iet(2): [var data=\"sound\\se01" + BACKSLASH_RULE + "\"soundse01\"" + BACKSLASH_ADVICE},
         ""},
        // Two on one line: the first tells the rule for both.
        {"[var name=t.q data=\"a\\b\"][var name=t.p data=\"c\\d\"]\n[stop]\n",
         {"main.iet(1): [var data=\"a\\b" + BACKSLASH_RULE + "\"ab\"" + BACKSLASH_ADVICE},
         "cd"},
        // What the escape is for says nothing: a quote, a backslash, brackets, a comma, a line end.
        {"[var name=t.p data=\"say \\\"hi\\\" \\\\ \\[x\\] a\\,b\\\nend\"]\n[stop]\n",
         {},
         "say \"hi\" \\ [x] a,b\nend"},
        {"[var name=t.p data=\"Image/BG/Room.PNG\"]\n[stop]\n", {}, "Image/BG/Room.PNG"},
        {"[var name=t.p data=\"Image\\\\BG\\\\Room.PNG\"]\n[stop]\n", {}, "Image\\BG\\Room.PNG"},
        // Escapes in message text are the text's own.
        {"\\[not a tag\\] \\@[var name=t.p data=x]\n[stop]\n", {}, "x"},
        // A Shift_JIS character whose second byte is 0x5C ("表", "ソ") holds no backslash.
        {"[var name=t.p data=\"\x95\x5c\x8e\xa6\\\\\x83\x5c\"]\n[stop]\n", {}, "\x95\x5c\x8e\xa6\\\x83\x5c"},
        {"[var name=t.p data=\"\x95\x5c\\a\"]\n[stop]\n",
         {"main.iet(1): [var data=\"\xe8\xa1\xa8\\a" + BACKSLASH_RULE +
          "\"\xe8\xa1\xa8"
          "a\"" +
          BACKSLASH_ADVICE},
         "\x95\x5c"
         "a"},
        // In a macro file, told at the macro's line when the file is read, once however often it runs.
        {"[path]\n[path]\n[stop]\n",
         {"macro.iet(2): [var data=\"bg\\room" + BACKSLASH_RULE + "\"bgroom\"" + BACKSLASH_ADVICE},
         "bgroom"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        const std::vector<std::string> told =
            StandardErrorOf(c.scenario, "*path\n[var name=t.p data=\"bg\\room\"]\n[return]\n");
        EXPECT_THAT(told, ElementsAreArray(c.told));
        EXPECT_EQ(Var("t.p"), c.value);
        TearDown();
    }
}

TEST_F(AuthorFileNamesTest, ANameAnArchiveHoldsInAnotherLetterCaseIsToldWithTheEntry)
{
    const std::string wave = tavmere::testing::SteadyWave(2000, 8000);
    WriteArchive("game.pfs", {{"se\\Chime.wav", wave}, {"scenario\\next.iet", "[stop]\n"}});
    WriteArchive("voice.pfs", {{"a01.wav", wave}});
    const std::string notLoaded = "指定されたファイルは見つからないか、非対応形式です。";
    const std::string gloss = " (the file was not found or its format is not supported)";
    const std::string exactly = "\": names inside a pack archive match letter case exactly)";
    struct Case
    {
        std::string scenario;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"[seplay file=\"se/chime.wav\"]\n[stop]\n",
         {"main.iet(1): [seplay file=\"se/chime.wav\"] " + notLoaded + " (game.pfs holds \"se\\Chime.wav" + exactly +
          gloss}},
        // Written without its extension: the name the loader tries with one is matched.
        {"[seplay file=\"SE/CHIME\"]\n[stop]\n",
         {"main.iet(1): [seplay file=\"SE/CHIME\"] " + notLoaded + " (game.pfs holds \"se\\Chime.wav" + exactly +
          gloss}},
        // An archive named by the name's first folder.
        {"[seplay file=\"voice/A01.wav\"]\n[stop]\n",
         {"main.iet(1): [seplay file=\"voice/A01.wav\"] " + notLoaded + " (voice.pfs holds \"voice\\a01.wav" + exactly +
          gloss}},
        {"[jump file=\"Scenario/Next.iet\"]\n[stop]\n",
         {"main.iet(1): [jump file=\"Scenario/Next.iet\" label=\"\"] 指定されたファイルは見つかりません。 (game.pfs "
          "holds \"scenario\\next.iet" +
          exactly + " (the file was not found)"}},
        // Written as the archive has them, they play.
        {"[seplay file=\"se/Chime.wav\"]\n[seplay file=se\\\\Chime]\n[seplay file=voice/a01.wav]\n[jump "
         "file=scenario/next]\n",
         {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        EXPECT_THAT(StandardErrorOf(c.scenario), ElementsAreArray(c.told));
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        TearDown();
    }
}

TEST_F(AuthorFileNamesTest, AMissingFileSaysWhereItWasLookedFor)
{
    WriteArchive("voice.pfs", {{"a01.wav", tavmere::testing::SteadyWave(2000, 8000)}});
    Write("se/.keep", "");
    Write("broken.wav", "no sound in here");
    Write("folder.wav/inner", "");
    const std::string notLoaded = "指定されたファイルは見つからないか、非対応形式です。";
    const std::string gloss = " (the file was not found or its format is not supported)";
    struct Case
    {
        std::string scenario;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"[seplay file=thumb1.png]\n[stop]\n",
         {"main.iet(1): [seplay file=\"thumb1.png\"] " + notLoaded +
          " (looked in: the game folder; there is no pack "
          "archive)" +
          gloss}},
        {"[seplay file=se/none]\n[stop]\n",
         {"main.iet(1): [seplay file=\"se/none\"] " + notLoaded +
          " (looked in: se/ in the game folder; there is no "
          "pack archive)" +
          gloss}},
        {"[seplay file=\"save\\\\thumb1.png\"]\n[stop]\n",
         {"main.iet(1): [seplay file=\"save\\thumb1.png\"] " + notLoaded +
          " (looked in: save\\ in the game folder (no "
          "such folder); there is no pack archive)" +
          gloss}},
        {"[seplay file=voice/a02]\n[stop]\n",
         {"main.iet(1): [seplay file=\"voice/a02\"] " + notLoaded +
          " (looked in: voice/ in the game folder (no such "
          "folder), voice.pfs)" +
          gloss}},
        // Found, but no sound: nothing is said of where it was looked for.
        {"[seplay file=broken.wav]\n[stop]\n", {"main.iet(1): [seplay file=\"broken.wav\"] " + notLoaded + gloss}},
        // Something is there that is no file.
        {"[seplay file=folder.wav]\n[stop]\n",
         {"main.iet(1): [seplay file=\"folder.wav\"] " + notLoaded + " (it is a folder, not a file)" + gloss}},
        // Once per place, however often it runs.
        {"[var name=t.i data=0]\n[loop estimate=\"$t.i < 3\"]\n[jump file=nowhere.iet label=x]\n[var name=t.i "
         "data=\"$t.i + 1\"]\n[/loop]\n[stop]\n",
         {"main.iet(3): [jump file=\"nowhere.iet\" label=\"x\"] 指定されたファイルは見つかりません。 (looked in: the "
          "game folder; there is no pack archive) (the file was not found)"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        EXPECT_THAT(StandardErrorOf(c.scenario), ElementsAreArray(c.told));
        TearDown();
    }
}

// Every tag that loads a file says the same of a name it does not find: the places looked in, the game's archive
// and each of its patches among them, or the entry that differs from the name in letter case alone.
TEST_F(AuthorFileNamesTest, EveryLoadingTagSaysWhereItLookedOrWhichEntryDiffersInCase)
{
    const std::string wave = tavmere::testing::SteadyWave(2000, 8000);
    WriteArchive("game.pfs", {{"se\\Chime.wav", wave}});
    WriteArchive("game.pfs.001", {{"macro\\Speaker.iet", "*speaker\n[var name=t.spoke data=1]\n[return]\n"}});
    const std::string fileNotFound = "指定されたファイルは見つかりません。";
    const std::string notLoaded = "指定されたファイルは見つからないか、非対応形式です。";
    const std::string notLoadedGloss = " (the file was not found or its format is not supported)";
    const std::string exactly = "\": names inside a pack archive match letter case exactly)";
    const std::string archives = "game.pfs, game.pfs.001)";
    struct Case
    {
        std::string scenario;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"[seplay file=se/none]\n[stop]\n",
         {"main.iet(1): [seplay file=\"se/none\"] " + notLoaded +
          " (looked in: se/ in the game folder (no such folder), " + archives + notLoadedGloss}},
        {"[seplay file=se/chime.wav]\n[stop]\n",
         {"main.iet(1): [seplay file=\"se/chime.wav\"] " + notLoaded + " (game.pfs holds \"se\\Chime.wav" + exactly +
          notLoadedGloss}},
        {"[jump file=chapter2.iet]\n[stop]\n",
         {"main.iet(1): [jump file=\"chapter2.iet\" label=\"\"] " + fileNotFound + " (looked in: the game folder, " +
          archives + " (the file was not found)"}},
        {"[file command=copy src=notes.txt dst=copy.txt]\n[stop]\n",
         {"main.iet(1): ファイルが見つかりません。 (looked in: the game folder, " + archives +
          " (the file was not found)"}},
        {"[lua]\nfunction start(lua)\n  lua:include('lib/none.lua')\nend\n[/lua]\n[calllua function=start]\n[stop]\n",
         {"main.iet(3): [Lua] include lib/none.lua: includeで対象のファイルが見つかりません (looked in: lib/ in the "
          "game "
          "folder (no such folder), " +
          archives + " (the file to include was not found)"}},
        {"[macroadd file=macros.iet]\n[stop]\n",
         {"main.iet(1): [macroadd file=\"macros.iet\"] " + fileNotFound + " (looked in: the game folder, " + archives +
          " (the file was not found)"}},
        // The macro file a patch holds in another letter case: told where it is added, not only as an unknown tag
        // where its macro is first used.
        {"[macroadd file=macro/speaker.iet]\n[speaker]\n[stop]\n",
         {"main.iet(1): [macroadd file=\"macro/speaker.iet\"] " + fileNotFound +
              " (game.pfs.001 holds \"macro\\Speaker.iet" + exactly + " (the file was not found)",
          "main.iet(2): [speaker] 未知のタグ、または未定義のマクロです。 (unknown tag or undefined macro)"}},
        // Written as the archive has it, with or without its extension, the macro runs and nothing is said.
        {"[macroadd file=macro/Speaker.iet]\n[speaker]\n[stop]\n", {}},
        {"[macroadd file=macro/Speaker]\n[speaker]\n[stop]\n", {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        EXPECT_THAT(StandardErrorOf(c.scenario), ElementsAreArray(c.told));
        if (c.told.empty())
        {
            EXPECT_EQ(Var("t.spoke"), "1");
        }
        TearDown();
    }
}

TEST_F(AuthorFileNamesTest, AnIncludeThatFindsNothingIsToldAtTheLuaLineThatAsked)
{
    WriteArchive("game.pfs", {{"lib\\Util.lua", "x = 1\n"}});
    const std::vector<std::string> told = StandardErrorOf(
        "[lua]\nfunction start(lua)\n  lua:include('lib/none.lua')\n  lua:include('lib/util.lua')\nend\n[/lua]\n"
        "[calllua function=start]\n[stop]\n");
    const std::string missing = "includeで対象のファイルが見つかりません";
    EXPECT_THAT(told, ElementsAreArray({"main.iet(3): [Lua] include lib/none.lua: " + missing +
                                            " (looked in: lib/ in the game folder (no such folder), game.pfs) (the "
                                            "file to include was not found)",
                                        "main.iet(4): [Lua] include lib/util.lua: " + missing +
                                            " (game.pfs holds \"lib\\Util.lua\": names inside a pack archive match "
                                            "letter case exactly) (the file to include was not found)"}));
}

TEST_F(AuthorFileNamesTest, ASoundThatTakesItsPartnerAsItsLoopPartSaysSoInTheLog)
{
    Engine().GetServices().log.SetDebugMode(2);
    const std::string wave = tavmere::testing::SteadyWave(2000, 8000);
    Write("station_a.wav", wave);
    Write("station_b.wav", wave);
    Write("snow_a.wav", wave);
    Write("solo.wav", wave);
    RunScenario("[splay file=station_a.wav]\n[seplay id=s file=snow_a]\n[seplay id=o file=solo.wav]\n[stop]\n");
    const std::vector<std::string> told = LinesWith("loop part");
    ASSERT_EQ(told.size(), 1u) << DebuggerText(Engine());
    EXPECT_THAT(told[0], HasSubstr("sound station_a.wav: station_b.wav follows it and repeats as its loop part (a name "
                                   "ending in \"_a\" is played with its \"_b\" partner)"));
}

} // namespace
} // namespace test
} // namespace tavmere
