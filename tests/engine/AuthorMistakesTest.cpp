// What an author hears of a mistake on standard error: a tag left without its "]", a parameter that is not a
// number, an expression without a value or with a "$" before a name inside it, a label written twice, an "if" or
// "loop" without its end, a scenario in the other character set, the engine's warnings, errors repeated at one place,
// floods of one kind that hide no other, and the end of a game that never waited.
#include "EngineTestSupport.h"

#include "foundation/Log.h"
#include "platform/QuitRequest.h"
#include "sound/CSoundManager.h"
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
using ::testing::Not;

class AuthorMistakesTest : public StandardErrorTest
{};

TEST_F(AuthorMistakesTest, AParameterReadAsANumberThatHoldsNoneIsToldOncePerPlace)
{
    struct Case
    {
        const char *scenario;
        std::vector<std::string> told;
    };
    const std::string notANumber = "] the value is not a number: it reads as 0";
    const std::string notHex = "] the value is not a hexadecimal number (write a colour as ff0000): it reads as 0";
    const Case cases[] = {
        {"[font size=big color=red]\n[stop]\n",
         {"main.iet(1): [font size=\"big\"" + notANumber, "main.iet(1): [font color=\"red\"" + notHex}},
        // Numbers as the tags read them: negative, hexadecimal with or without "0x", and a flag written as a
        // number.
        {"[font size=-5 color=0xff0000 shadowcolor=C0C0C0 hung=1]\n[wait time=\" 150 \"]\n[stop]\n", {}},
        // A number with more behind it reads as the number: a unit is not read (2 ms, not 2 s), nor an exponent,
        // except that one taking the number past the range reads as the largest number.
        {"[font size=20px color=ff00zz]\n[font size=12.5]\n[wait time=1e26]\n",
         {"main.iet(1): [font size=\"20px\"] the value is not a plain number: it reads as 20",
          "main.iet(1): [font color=\"ff00zz\"] the value is not a plain hexadecimal number: it reads as ff00",
          "main.iet(2): [font size=\"12.5\"] the value is not a plain number: it reads as 12",
          "main.iet(3): [wait time=\"1e26\"] the value is not a plain number: it reads as 2147483647"}},
        // A colour written the way of web pages is not read: it is black.
        {"[font color=#ff0000]\n[stop]\n", {"main.iet(1): [font color=\"#ff0000\"" + notHex}},
        // Expressions are told by what they give.
        {"[var name=t.big data=big]\n[var name=t.n data=30]\n[font size=$t.n]\n[font size=$t.big]\n[stop]\n",
         {"main.iet(4): [font size=\"big\"" + notANumber}},
        // A type of "trans" is a number too; an unknown number does nothing and is not a mistake of this kind.
        {"[trans type=fade]\n[trans type=7]\n[stop]\n", {"main.iet(1): [trans type=\"fade\"" + notANumber}},
        // Text parameters are not numbers; values left out read as 0 without a word.
        {"[var name=t.x data=big]\n[font size=]\n[stop]\n", {}},
        // The same line run again says nothing more; the place is the file the line is in, and the use of its macro.
        {"[big]\n[big]\n[stop]\n",
         {"macro.iet(2): [font size=\"long\"" + notANumber + " (in the macro \"big\" used at main.iet(1))",
          "macro.iet(2): [font size=\"long\"" + notANumber + " (in the macro \"big\" used at main.iet(2))"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        const std::vector<std::string> told = StandardErrorOf(c.scenario, "*big\n[font size=long]\n[return]\n");
        EXPECT_THAT(told, ElementsAreArray(c.told));
        TearDown();
    }
}

// A generated or broken scenario can earn a note or a warning on every line: a file's stop after a hundred, and
// one line says how many more there were.
TEST_F(AuthorMistakesTest, AFilesNotesAndWarningsStopAfterAHundredWithALineThatCountsTheRest)
{
    // A million lines of tags without their "]": the load notes a hundred, then counts the rest.
    std::string unclosed = "[stop]\n";
    for (int i = 0; i < 1000000; ++i)
        unclosed += "[a [b]\n";
    Write("unclosed.iet", unclosed);
    ::testing::internal::CaptureStderr();
    ASSERT_FALSE(Start("unclosed.iet"));
    std::vector<std::string> told = LogLines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(told.size(), 101u);
    EXPECT_EQ(told.front(), "unclosed.iet(2): the tag opened here has no \"]\" before the next \"[\"");
    EXPECT_EQ(told[99], "unclosed.iet(101): the tag opened here has no \"]\" before the next \"[\"");
    EXPECT_EQ(told.back(), "unclosed.iet: 999900 more notes of this file were not written");

    // 150 places of numbers that are none, run twice: a hundred warnings, a line at the limit, and the count of
    // the other fifty places when the engine ends. Another file has a hundred of its own.
    std::string numbers;
    for (int i = 0; i < 150; ++i)
        numbers += "[font size=big]\n";
    Write("numbers.iet", numbers + "[return]\n");
    told = StandardErrorOf("[call file=numbers.iet]\n[call file=numbers.iet]\n[font size=big]\n[stop]\n");
    ::testing::internal::CaptureStderr();
    TearDown();
    const std::vector<std::string> atEnd = LogLines(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(told.size(), 102u);
    EXPECT_EQ(told[99], "numbers.iet(100): [font size=\"big\"] the value is not a number: it reads as 0");
    EXPECT_EQ(told[100],
              "numbers.iet: more than 100 \"number\" warnings of this file: the rest of them are counted, not written");
    EXPECT_EQ(told[101], "main.iet(3): [font size=\"big\"] the value is not a number: it reads as 0");
    EXPECT_THAT(atEnd, ElementsAreArray({"numbers.iet: 50 more \"number\" warnings of this file were not written"}));
}

// A flood of warnings of one kind hides no other kind: each kind of a file has its own hundred, and what was only
// counted is told by kind when the engine ends.
TEST_F(AuthorMistakesTest, AFloodOfOneKindOfWarningStillLetsTheFirstOfEveryOtherKindThrough)
{
    Write("short.wav", testing::SteadyWave(5000, 8000));
    std::string flood = "[var name=t.i data=0]\n";
    for (int i = 0; i < 110; ++i)
        flood += "[font size=big]\n";
    // A full macro file list, then one more; 130 looping sounds, two past what a game holds; an expression
    // without a value.
    flood += "[loop estimate=\"$t.i < 257\"]\n[macroadd file=\"$'m' + t.i + '.iet'\"]\n[var name=t.i "
             "data=\"$t.i + 1\"]\n[/loop]\n";
    for (size_t i = 0; i < CSoundManager::MAX_SOUNDS + 2; ++i)
        flood += "[seplay id=l" + std::to_string(i) + " file=short loop=1]\n";
    flood += "[font size=\"$t.i +\"]\n[stop]\n";
    const std::vector<std::string> told = StandardErrorOf(flood);
    ::testing::internal::CaptureStderr();
    TearDown();
    const std::vector<std::string> atEnd = LogLines(::testing::internal::GetCapturedStderr());

    const auto has = [&told](const std::string &part) {
        return std::count_if(told.begin(), told.end(),
                             [&part](const std::string &line) { return line.find(part) != std::string::npos; });
    };
    EXPECT_EQ(has("the value is not a number"), 100);
    EXPECT_EQ(has("main.iet: more than 100 \"number\" warnings of this file: the rest of them are counted"), 1);
    EXPECT_EQ(has("main.iet(113): [macroadd file=\"m255.iet\"] refused: the macro file list holds 256 files"), 1);
    EXPECT_EQ(has("main.iet(244): [seplay file=\"short\"] not played: 128 looping sounds are held already"), 1);
    EXPECT_EQ(has("main.iet(245): [seplay file=\"short\"] not played: 128 looping sounds are held already"), 1);
    EXPECT_EQ(has("main.iet(246): [font size=\"$t.i +\"]"), 1) << ::testing::PrintToString(told);
    // The macro files added are not there: each is an error, and errors have a limit of their own.
    EXPECT_THAT(atEnd, ElementsAreArray({"main.iet: 10 more \"number\" warnings of this file were not written",
                                         "main.iet: 155 more errors of this file were not written"}));
}

// An error at one place is written once, however often it comes; the count of the rest is told when the engine
// ends. Each file writes the errors of a hundred places, and then counts the rest; another file's first error
// is still written.
TEST_F(AuthorMistakesTest, AnErrorIsWrittenOncePerPlaceAndAFilesErrorsStopAfterAHundred)
{
    std::string errors;
    for (int i = 0; i < 150; ++i)
        errors += "[nosuchtag" + std::to_string(i) + "]\n";
    Write("errors.iet", errors + "[return]\n");
    const std::vector<std::string> told =
        StandardErrorOf("[var name=t.i data=0]\n[loop estimate=\"$t.i < 1000\"]\n[unknowntag]\n"
                        "[var name=t.i data=\"$t.i + 1\"]\n[/loop]\n[call file=errors.iet]\n[call file=errors.iet]\n"
                        "[unknowntag2]\n[stop]\n");
    ::testing::internal::CaptureStderr();
    TearDown();
    const std::vector<std::string> atEnd = LogLines(::testing::internal::GetCapturedStderr());

    const std::string unknown = "] 未知のタグ、または未定義のマクロです。 (unknown tag or undefined macro)";
    ASSERT_EQ(told.size(), 103u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0], "main.iet(3): [unknowntag" + unknown);
    EXPECT_EQ(told[1], "errors.iet(1): [nosuchtag0" + unknown);
    EXPECT_EQ(told[100], "errors.iet(100): [nosuchtag99" + unknown);
    EXPECT_EQ(told[101], "errors.iet: more than 100 errors of this file: the rest are counted, not written");
    EXPECT_EQ(told[102], "main.iet(8): [unknowntag2" + unknown);
    // The first run of each of the hundred places was written, the second counted; the fifty places past the
    // limit were counted on both runs.
    ASSERT_EQ(atEnd.size(), 102u) << ::testing::PrintToString(atEnd);
    EXPECT_EQ(atEnd[0], "repeated 1 more time: errors.iet(1): [nosuchtag0" + unknown);
    EXPECT_EQ(atEnd[100], "repeated 999 more times: main.iet(3): [unknowntag" + unknown);
    EXPECT_EQ(atEnd[101], "errors.iet: 100 more errors of this file were not written");
}

// A quit while a long scenario loads stops the load: the file is not stored (a game that goes on loads it again).
TEST_F(AuthorMistakesTest, ALoadStopsAtAQuitRequestAndKeepsNothingOfTheFile)
{
    std::string lines;
    for (int i = 0; i < 100000; ++i)
        lines += "[wait time=1]\n";
    Write("long.iet", lines);
    platform::SetQuitRequested(true);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Start("long.iet"));
    const std::vector<std::string> told = LogLines(::testing::internal::GetCapturedStderr());
    platform::SetQuitRequested(false);
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("long.iet"), 0u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_THAT(told[0], ::testing::MatchesRegex("long\\.iet\\([0-9]+\\): the scenario was being read; stopped there "
                                                 "to quit"));
    EXPECT_FALSE(Start("long.iet"));
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().at("long.iet").size(), 100000u);
}

TEST_F(AuthorMistakesTest, ATagWithoutItsBracketIsToldAtTheLineItOpens)
{
    const std::vector<std::string> told =
        StandardErrorOf("[var name=t.a data=1]\n[font size=30\nSome text\n[rt]\n[stop]\n");
    EXPECT_THAT(told, ElementsAreArray({"main.iet(2): the tag opened here has no \"]\" before the next \"[\""}));
    // The parse is as it was: the text went into the tag.
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(AuthorMistakesTest, AFileInTheOtherCharacterSetIsToldOncePerFile)
{
    const std::string utf8 = "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf[stop]\n";
    const std::vector<std::string> told = StandardErrorOf(utf8);
    EXPECT_THAT(told, ElementsAreArray({"main.iet: the file is written in UTF-8 but the game reads Shift_JIS: add "
                                        "CHARSET=utf-8 to the [WINDOWS] section of system.ini"}));
    ::testing::internal::CaptureStderr();
    Engine().ReloadScenarios();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(HasSubstr("UTF-8")));
}

TEST_F(AuthorMistakesTest, AnExpressionWithoutAValueIsToldOncePerPlaceAndReadsAsEmpty)
{
    struct Case
    {
        const char *scenario;
        std::vector<std::string> told;
        const char *variable; // and its value afterwards
        const char *value;
    };
    const std::string noValue =
        "] the expression has no value (an operand or an operator is missing, or it divides by 0): it reads as "
        "empty, 0 as a number";
    const Case cases[] = {
        {"[var name=t.x data=\"$1 +\"]\n[stop]\n", {"main.iet(1): [var data=\"$1 +\"" + noValue}, "t.x", ""},
        // A false condition: the branch does not run.
        {"[var name=t.y data=5]\n[if estimate=\"$t.y >\"]\n[var name=t.z data=1]\n[/if]\n[stop]\n",
         {"main.iet(2): [if estimate=\"$t.y >\"" + noValue},
         "t.z",
         ""},
        {"[var name=t.d data=\"$6 / 0\"]\n[stop]\n", {"main.iet(1): [var data=\"$6 / 0\"" + noValue}, "t.d", ""},
        // Told with the parameter as written, even when a later round fails.
        {"[var name=t.e data=\"1 +\"]\n[var name=t.r data=$$t.e]\n[stop]\n",
         {"main.iet(2): [var data=\"$$t.e\"" + noValue},
         "t.r",
         ""},
        // An empty result is a value; a number parameter that reads "" is 0 without a second line.
        {"[var name=t.s data=\"$''\"]\n[var name=t.n data=\"$1 + 2\"]\n[stop]\n", {}, "t.n", "3"},
        {"[font size=\"$2 *\"]\n[stop]\n", {"main.iet(1): [font size=\"$2 *\"" + noValue}, "t.none", ""},
        // The same line run again says nothing more; the place is the file the line is in.
        {"[bad]\n[bad]\n[stop]\n", {"macro.iet(2): [var data=\"$t.q *\"" + noValue}, "t.q", ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        const std::vector<std::string> told =
            StandardErrorOf(c.scenario, "*bad\n[var name=t.q data=\"$t.q *\"]\n[return]\n");
        EXPECT_THAT(told, ElementsAreArray(c.told));
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "the game goes on";
        EXPECT_EQ(Var(c.variable), c.value);
        TearDown();
    }
}

TEST_F(AuthorMistakesTest, ANameThatBeginsWithADollarInsideAnExpressionIsToldOncePerPlaceAndKeepsItsValue)
{
    struct Case
    {
        const char *scenario;
        std::vector<std::string> told;
        const char *variable; // and its value afterwards, as before
        const char *value;
    };
    const std::string rule =
        " (0 until set): only the first \"$\" marks an expression; write the names after it bare: ";
    const std::string set = "[var name=a data=1]\n[var name=b data=2]\n";
    const std::string both = set + "[var name=r data=\"$a == 1 && $b >= 2\"]\n[stop]\n";
    const std::string sum = set + "[var name=r data=\"$a + $b\"]\n[stop]\n";
    const std::string group = set + "[var name=r data=\"$($a + 1) * 2\"]\n[stop]\n";
    const std::string many = set + "[var name=r data=\"$a + $b + $c + $b\"]\n[stop]\n";
    const std::string condition = set + "[if estimate=\"$a == 1 && $b == 2\"]\n[var name=r data=1]\n[/if]\n[stop]\n";
    const std::string bare =
        set + "[var name=r data=\"$a == 1 && b >= 2\"]\n[var name=s data=\"$'$' + a + '$b'\"]\n[stop]\n";
    const std::string indirect = "[var name=t.e data=\"$'$b'\"]\n[var name=r data=$$t.e]\n[stop]\n";
    const Case cases[] = {
        {both.c_str(),
         {"main.iet(3): [var data=\"$a == 1 && $b >= 2\"] \"$b\" reads the variable \"$b\", not b" + rule +
          "\"$a == 1 && b >= 2\""},
         "r",
         "0"},
        {sum.c_str(),
         {"main.iet(3): [var data=\"$a + $b\"] \"$b\" reads the variable \"$b\", not b" + rule + "\"$a + b\""},
         "r",
         "1"},
        {group.c_str(),
         {"main.iet(3): [var data=\"$($a + 1) * 2\"] \"$a\" reads the variable \"$a\", not a" + rule +
          "\"$(a + 1) * 2\""},
         "r",
         "2"},
        {many.c_str(),
         {"main.iet(3): [var data=\"$a + $b + $c + $b\"] \"$b\", \"$c\" read the variables \"$b\", \"$c\", not b, c" +
          rule + "\"$a + b + c + b\""},
         "r",
         "1"},
        // A condition that was meant to hold does not: the branch does not run.
        {condition.c_str(),
         {"main.iet(3): [if estimate=\"$a == 1 && $b == 2\"] \"$b\" reads the variable \"$b\", not b" + rule +
          "\"$a == 1 && b == 2\""},
         "r",
         ""},
        // Names written bare, and a "$" inside quotes, are what the author meant.
        {bare.c_str(), {}, "r", "1"},
        {bare.c_str(), {}, "s", "$1$b"},
        // A later round reads what a variable holds, not what the author wrote.
        {indirect.c_str(), {}, "r", "0"},
        // The same line run again says nothing more; the place is the file the line is in.
        {"[var name=t.z data=5]\n[sum]\n[sum]\n[stop]\n",
         {"macro.iet(2): [var data=\"$1 + $t.z\"] \"$t.z\" reads the variable \"$t.z\", not t.z" + rule +
          "\"$1 + t.z\""},
         "t.q",
         "1"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        const std::vector<std::string> told =
            StandardErrorOf(c.scenario, "*sum\n[var name=t.q data=\"$1 + $t.z\"]\n[return]\n");
        EXPECT_THAT(told, ElementsAreArray(c.told));
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "the game goes on";
        EXPECT_EQ(Var(c.variable), c.value);
        TearDown();
    }
}

TEST_F(AuthorMistakesTest, ALabelWrittenTwiceIsToldWhenItsFileIsReadAndJumpsReachTheLastOne)
{
    Write("shop.iet", "*shop\n[var name=t.where data=first]\n[return]\n*till\n*shop\n[var name=t.where data=second]\n"
                      "[return]\n*shop\n[var name=t.where data=third]\n[return]\n*till\n[return]\n");
    const std::vector<std::string> told = StandardErrorOf("*start\n[call file=shop.iet label=shop]\n[stop]\n*begin\n");
    EXPECT_THAT(
        told, ElementsAreArray({"shop.iet(8): the label *shop is written 3 times, at lines 1, 5 and 8: jumps and calls "
                                "reach this one, line 8, not the others",
                                "shop.iet(11): the label *till is written twice, at lines 4 and 11: jumps and calls "
                                "reach this one, line 11, not line 4"}));
    EXPECT_EQ(Var("t.where"), "third");
    // Read again, the file says nothing more.
    ::testing::internal::CaptureStderr();
    Engine().ReloadScenarios();
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(HasSubstr("label")));

    // Labels of different names, one a part of another, are no mistake.
    SetUp();
    EXPECT_THAT(StandardErrorOf("*a\n*ab\n*b\n[stop]\n"), IsEmpty());
    TearDown();
}

TEST_F(AuthorMistakesTest, TheNewWarningsCountAgainstTheFilesLimitEachOfItsOwnKind)
{
    // 110 labels written twice and 110 lines with a "$" name: a hundred warnings of each kind, each followed by
    // the line at its limit; the flood of labels does not hide the first "$" name.
    std::string text;
    for (int i = 0; i < 110; ++i)
        text += "*l" + std::to_string(i) + "\n*l" + std::to_string(i) + "\n";
    for (int i = 0; i < 110; ++i)
        text += "[var name=t.x data=\"$1 + $y\"]\n";
    const std::vector<std::string> told = StandardErrorOf(text + "[stop]\n");
    ASSERT_EQ(told.size(), 202u) << ::testing::PrintToString(told);
    EXPECT_THAT(told[99], HasSubstr("main.iet(200): the label *l99 is written twice"));
    EXPECT_EQ(told[100], "main.iet: more than 100 \"label\" warnings of this file: the rest of them are counted, not "
                         "written");
    EXPECT_THAT(told[101], HasSubstr("main.iet(221): [var data=\"$1 + $y\"]"));
    EXPECT_EQ(told[201], "main.iet: more than 100 \"name with $\" warnings of this file: the rest of them are counted, "
                         "not written");
}

TEST_F(AuthorMistakesTest, AnIfOrLoopWithoutItsEndIsToldAtItsLineWhicheverWayItGoes)
{
    const std::string gloss = " 対応する /if または /loop が見つかりません。 (this if or loop has no /if or /loop)";
    struct Case
    {
        const char *scenario;
        const char *told;
    };
    const Case cases[] = {
        {"[stop]\n[if estimate=0]\n", "main.iet(2): [if]"},
        {"[var name=t.a data=1]\n[if estimate=1]\n[stop]\n", "main.iet(2): [if]"},
        {"[var name=t.a data=1]\n[if estimate=0]\n[else]\n[stop]\n", "main.iet(2): [if]"},
        {"[var name=t.a data=1]\n[if estimate=1]\n[stop]\n[else]\n", "main.iet(2): [if]"},
        {"[var name=t.a data=1]\n[loop estimate=1]\n[stop]\n", "main.iet(2): [loop]"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        const std::vector<std::string> told = StandardErrorOf(c.scenario);
        EXPECT_THAT(told, ElementsAreArray({c.told + gloss}));
        TearDown();
    }
}

TEST_F(AuthorMistakesTest, TheEnginesWarningsAndAllErrorsReachStandardErrorButOtherSubsystemsWarningsDoNot)
{
    ::testing::internal::CaptureStderr();
    Engine().Log(WARNING, "main.iet(3): engine warning");
    Engine().Log(TRACE, "engine trace");
    Log(LOG_WARNING, "image \"x\" could not be loaded");
    Log(LOG_ERROR, "subsystem error");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "main.iet(3): engine warning\nsubsystem error\n");
}

TEST_F(AuthorMistakesTest, TheEndOfAGameThatNeverWaitedPointsToTheErrorsBeforeIt)
{
    struct Case
    {
        const char *scenario;
        const char *last;
    };
    const Case cases[] = {
        {"[exit]\n", "tavmere: the game ended before it waited for the player once: nothing stayed on screen (\"@\" "
                     "at the end of a text line waits for a click)"},
        {"[nosuchtag]\n[exit]\n",
         "tavmere: the game ended before it waited for the player once: mend the errors reported above first"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        SetUp();
        const std::vector<std::string> told = StandardErrorOf(c.scenario);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), c.last);
        TearDown();
    }
}

} // namespace
} // namespace test
} // namespace tavmere
