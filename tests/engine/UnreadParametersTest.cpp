// A parameter that a built-in tag does not read, as an author hears of it on standard error: once per place, with
// the file and line, the tag, the parameter and the one most likely meant; and the forms that are not mistakes
// (macros, tags of the game's Lua, an event block's handler, tags that take any parameter, the parser's own and
// the engine's own blocks) heard of not at all. Every game of the repository writes only what its tags read.
#include "EngineTestSupport.h"

#include "engine/TagParameters.h"
#include "script/CTavmereParser.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class UnreadParametersTest : public StandardErrorTest
{};

TEST_F(UnreadParametersTest, AParameterTheTagDoesNotReadIsToldWithThePlaceAndTheParameterMeant)
{
    struct Case
    {
        const char *scenario;
        std::vector<std::string> told;
    };
    const std::string ignored = ": it is ignored";
    const Case cases[] = {
        {"[lyc id=bg width=64 height=48 color=102030 colour=ff0000 lft=5]\n[stop]\n",
         {"main.iet(1): [lyc colour=\"ff0000\"] lyc has no parameter \"colour\" (did you mean \"color\"?)" + ignored,
          "main.iet(1): [lyc lft=\"5\"] lyc has no parameter \"lft\"" + ignored}},
        {"[font size=20]\n[lyprop id=bg alpah=128]\n[font sise=30]\n[wait tiem=10]\n",
         {"main.iet(2): [lyprop alpah=\"128\"] lyprop has no parameter \"alpah\" (did you mean \"alpha\"?)" + ignored,
          "main.iet(3): [font sise=\"30\"] font has no parameter \"sise\" (did you mean \"size\"?)" + ignored,
          "main.iet(4): [wait tiem=\"10\"] wait has no parameter \"tiem\" (did you mean \"time\"?)" + ignored}},
        // Names are lower case; the value is shown as the tag received it, after its expression.
        {"[var name=t.w data=5]\n[wait TIME=\"$t.w * 2\"]\n[stop]\n",
         {"main.iet(2): [wait TIME=\"10\"] wait has no parameter \"TIME\" (did you mean \"time\"?)" + ignored}},
        // A word without "=": a parameter of the tag without its value, or a word the tag does not know.
        {"[lyprop id=bg visible]\n[font bold]\n[stop]\n",
         {"main.iet(1): [lyprop visible] the parameter \"visible\" is written without \"=\" and a value" + ignored,
          "main.iet(2): [font bold] font has no parameter \"bold\"" + ignored}},
        // A link's parameters go to a handler tag of the engine's, which reads its own.
        {"[link label=a lable=b]x[/link]\n[link label=a handler=font colr=ff]y[/link]\n[stop]\n*a\n[stop]\n",
         {"main.iet(1): [link lable=\"b\"] link has no parameter \"lable\" (did you mean \"label\"?)" + ignored,
          "main.iet(2): [link colr=\"ff\"] neither link nor its handler font has a parameter \"colr\" (did you mean "
          "\"color\"?)" +
              ignored}},
        // Said where the line is: in the macro's own file, with the use of the macro.
        {"[big]\n[stop]\n",
         {"macro.iet(2): [font sise=\"40\"] font has no parameter \"sise\" (did you mean \"size\"?)" + ignored +
          " (in the macro \"big\" used at main.iet(1))"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        EXPECT_THAT(StandardErrorOf(c.scenario, "*big\n[font sise=40]\n[return]\n"), ElementsAreArray(c.told));
        TearDown();
    }
}

TEST_F(UnreadParametersTest, EachPlaceIsToldOnceAndCountsAgainstTheFilesWarnings)
{
    // A loop runs the line three times; it is told once.
    EXPECT_THAT(StandardErrorOf("[var name=t.i data=0]\n[loop estimate=\"$t.i < 3\"]\n[wait tiem=0]\n"
                                "[var name=t.i data=\"$t.i + 1\"]\n[/loop]\n[stop]\n"),
                ElementsAreArray({"main.iet(3): [wait tiem=\"0\"] wait has no parameter \"tiem\" (did you mean "
                                  "\"time\"?): it is ignored"}));
    TearDown();
    SetUp();
    // 120 places: a hundred are written, then a line says the rest are counted; a warning of another kind is
    // still written, and the count of the rest is said when the engine ends.
    std::string scenario;
    for (int i = 0; i < 120; ++i)
        scenario += "[rt sise=1]\n";
    const std::vector<std::string> told = StandardErrorOf(scenario + "[font size=big]\n[stop]\n");
    ::testing::internal::CaptureStderr();
    TearDown();
    const std::vector<std::string> atEnd = LogLines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(told.size(), 102u);
    EXPECT_EQ(told[99], "main.iet(100): [rt sise=\"1\"] rt has no parameter \"sise\": it is ignored");
    EXPECT_EQ(told[100], "main.iet: more than 100 \"parameter\" warnings of this file: the rest of them are counted, "
                         "not written");
    EXPECT_EQ(told[101], "main.iet(121): [font size=\"big\"] the value is not a number: it reads as 0");
    EXPECT_THAT(atEnd, ElementsAreArray({"main.iet: 20 more \"parameter\" warnings of this file were not written"}));
}

// A line of a loop whose tag read every parameter is not looked at again while it runs; once the file is edited and
// read again, the same line with a parameter its tag does not read is told.
TEST_F(UnreadParametersTest, ALoopsLineEditedAndReadAgainIsToldOfAnew)
{
    const std::string loop = "[var name=t.i data=0]\n[loop estimate=\"$t.i < 3\"]\n[font %s=20]\n"
                             "[var name=t.i data=\"$t.i + 1\"]\n[/loop]\n[stop]\n";
    auto scenario = [&](const char *key) {
        std::string text = loop;
        return text.replace(text.find("%s"), 2, key);
    };
    EXPECT_THAT(StandardErrorOf(scenario("size")), IsEmpty());
    Write("main.iet", scenario("sise"));
    // Read again as a reload reads it, without the reload's box.
    Engine().GetServices().scenarioStore.Forget();
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(Start("main.iet"));
    Run();
    std::vector<std::string> told;
    for (const std::string &line : LogLines(::testing::internal::GetCapturedStderr()))
        if (line.find("sise") != std::string::npos)
            told.push_back(line);
    EXPECT_THAT(told, ElementsAreArray({"main.iet(3): [font sise=\"20\"] font has no parameter \"sise\" (did you mean "
                                        "\"size\"?): it is ignored"}));
}

// The lines that tell of a parameter (a missing file or Lua function may be told besides).
std::vector<std::string> ParameterLines(const std::vector<std::string> &lines)
{
    std::vector<std::string> told;
    for (const std::string &line : lines)
        if (line.find(" parameter \"") != std::string::npos || line.find("without \"=\"") != std::string::npos)
            told.push_back(line);
    return told;
}

TEST_F(UnreadParametersTest, WhatATagTakesIsNeverTold)
{
    const char *const scenarios[] = {
        // Every kind of parameter the tags read: plain, flags without a value, numbered, groups, the parameters
        // of another tag, an event block's handler parameters, and expressions.
        "[lyc id=bg width=64 height=48 color=102030 useclickablethreshold=1]\n"
        "[lyprop id=bg left=5 top=6 alpha=200 clip=0,0,10,10 layermode=add draggable=1 clickablethreshold=5]\n"
        "[font size=30 color=ffffff rubysize=10 style=bold,shadow face=\"MS PGothic\" stack=0]\n"
        "[scetween mode=add type=in param=alpha diff=-255 time=0 delay=30 randomdelay=]\n"
        "[var name=t.n system=random min=1 max=6]\n[var name=t.s data=\"$t.n + 1\"]\n"
        "[link label=a handler=font color=ff0000]x[/link]\n[link label=a call=1 file=main.iet]y[/link]\n"
        "[seplay id=a file=missing.wav loop=1 gain=500 pan=0 skippable=1]\n[voice id=v file=missing.wav]\n"
        "[calllua function=nothing anything=1]\n[statusbar text=1]\n[rp backlog=0]\n[stop]\n*a\n[stop]\n",
        // The parser's own parameters: the jumps of "if" and "loop".
        "[var name=t.i data=0]\n[if estimate=1]\n[rt]\n[elseif estimate=0]\n[else]\n[/if]\n"
        "[loop estimate=\"$t.i < 2\"]\n[var name=t.i data=\"$t.i + 1\"]\n[/loop]\n[stop]\n",
        // A macro reads what it likes, also as an event block's handler.
        "[mine anything=1 0]\n[link label=a handler=mine colr=ff]x[/link]\n[stop]\n*a\n[stop]\n",
        // A tag the game's Lua filters is the game's own; tags built by Lua or by "tag" have no place of their own.
        "[lua]\nfunction setup(lua) lua:setTagFilter({lyc = function(lua, p) return false end}) end\n"
        "function run(lua) lua:tag({'wait', tiem = 0}) end\n[/lua]\n"
        "[calllua function=setup]\n[lyc id=a mine=1]\n[calllua function=run]\n[tag data=\"rt,sise,1\"]\n[stop]\n",
    };
    for (const char *scenario : scenarios)
    {
        SCOPED_TRACE(scenario);
        SetUp();
        EXPECT_THAT(ParameterLines(StandardErrorOf(scenario, "*mine\n[return]\n")), IsEmpty());
        TearDown();
    }
    // The filter spares only the tags it has a function for.
    SetUp();
    EXPECT_THAT(StandardErrorOf("[lua]\nfunction setup(lua) lua:setTagFilter({lyc = function() end}) end\n[/lua]\n"
                                "[calllua function=setup]\n[lyc id=a mine=1]\n[wait tiem=0]\n[stop]\n"),
                ElementsAreArray({"main.iet(6): [wait tiem=\"0\"] wait has no parameter \"tiem\" (did you mean "
                                  "\"time\"?): it is ignored"}));
}

// The scenario files of a game folder, read with the game's character set, and every block of a tag of the
// engine's with a parameter the tag does not read.
std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> UnreadParametersOfGame(const std::filesystem::path &game)
{
    const std::string ini = ReadFile(game / "system.ini");
    const CHARSET charset = ini.find("CHARSET=utf-8") != std::string::npos ? CHARSET::UTF8 : CHARSET::SJIS;
    std::vector<std::string> told;
    for (const auto &entry : std::filesystem::directory_iterator(game))
    {
        if (entry.path().extension() != ".iet")
            continue;
        const std::string text = ReadFile(entry.path());
        CTavmereParser parser;
        parser.SetText(text.c_str(), charset);
        parser.Parse();
        CScenarioBlocks blocks;
        parser.TakeBlocks(blocks);
        for (const CScriptBlock &block : blocks)
            for (const CUnreadParameter &unread :
                 FindUnreadParameters(block.GetTagName(), block.GetAttributes(),
                                      [](const std::string &name) { return CTagParameters::Find(name) != nullptr; }))
                told.push_back(entry.path().string() + "(" + std::to_string(block.GetLine()) + "): " + unread.told);
    }
    return told;
}

TEST(GameParameters, EveryGameOfTheRepositoryWritesOnlyWhatItsTagsRead)
{
    namespace fs = std::filesystem;
    const fs::path sources = fs::path(TAVMERE_TEST_SOURCE_DIR) / "..";
    std::vector<fs::path> games = {sources / "demo", sources / "docs" / "first-game"};
    for (const auto &entry : fs::recursive_directory_iterator(sources / "tests" / "e2e"))
        if (entry.is_directory() && fs::exists(entry.path() / "system.ini"))
            games.push_back(entry.path());
    EXPECT_GT(games.size(), 15u);
    for (const fs::path &game : games)
    {
        SCOPED_TRACE(game.string());
        EXPECT_THAT(UnreadParametersOfGame(game), IsEmpty());
    }
}

} // namespace
} // namespace test
} // namespace tavmere
