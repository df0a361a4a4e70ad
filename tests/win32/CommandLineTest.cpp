/*
 * Tests ParseCommandLine, which fills a string map from one line of text: a switch that starts
 * with - or / maps to the token after it, or to an empty value. Other tokens become positional
 * entries keyed "0", "1" and so on. The BuildCommandLine test joins an argv array into one line,
 * then parses it back to check that each argument keeps its role and text.
 */
#include "win32/CommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

using Arguments = std::map<std::string, std::string>;

// A fresh map per call keeps the cases apart; the null-text test calls ParseCommandLine directly
// to show that an existing map is kept.
Arguments Parse(const char *text)
{
    Arguments arguments;
    ParseCommandLine(text, arguments);
    return arguments;
}

struct CParseCase
{
    const char *text;
    Arguments expected;
};

} // namespace

TEST(ParseCommandLine, SwitchesValuesAndPositionalEntries)
{
    // The cases show that a token following a switch is its value unless it is a switch itself. A
    // repeated switch keeps its last value, and keys differ by case.
    const std::vector<CParseCase> cases = {
        {"-fsr", {{"fsr", ""}}},
        {"-w 800 -h 600 /s", {{"w", "800"}, {"h", "600"}, {"s", ""}}},
        {"-a -b", {{"a", ""}, {"b", ""}}},
        {"game.iet \"my save\" 'x y'", {{"0", "game.iet"}, {"1", "my save"}, {"2", "x y"}}},
        {"-title \"a b\" rest", {{"title", "a b"}, {"0", "rest"}}},
        {"-s 1 -s 2", {{"s", "2"}}},
        {"-S 1 -s 2", {{"S", "1"}, {"s", "2"}}},
        {"", {}},
        {"   -x    y   ", {{"x", "y"}}},
        // A quote inside an unquoted value is an ordinary character.
        {"it's", {{"0", "it's"}}},
        {"-v a\"b", {{"v", "a\"b"}}},
        // An empty quoted value.
        {"-n \"\" z", {{"n", ""}, {"0", "z"}}},
        // Only the blank separates; a tab belongs to the text.
        {"a\tb", {{"0", "a\tb"}}},
    };
    for (const CParseCase &c : cases)
    {
        EXPECT_EQ(Parse(c.text), c.expected) << c.text;
    }
}

// An unterminated quote absorbs the rest of the text, blanks and would-be switches included. A
// lone trailing quote adds an empty positional entry.
TEST(ParseCommandLine, AnUnterminatedQuoteTakesTheRestOfTheText)
{
    EXPECT_EQ(Parse("-title \"a b -c d"), (Arguments{{"title", "a b -c d"}}));
    EXPECT_EQ(Parse("'open"), (Arguments{{"0", "open"}}));
    EXPECT_EQ(Parse("x \""), (Arguments{{"0", "x"}, {"1", ""}}));
}

// Null text adds nothing and does not clear what is already there.
TEST(ParseCommandLine, NullTextLeavesTheMapAlone)
{
    Arguments arguments{{"kept", "1"}};
    ParseCommandLine(nullptr, arguments);
    EXPECT_EQ(arguments, (Arguments{{"kept", "1"}}));
}

// Each argv must parse back unchanged: an absolute path stays a positional value and not a switch,
// embedded quotes and a leading apostrophe survive, and an empty argument still takes a position.
TEST(BuildCommandLine, ArgumentsSurviveTheTripThroughTheParser)
{
    struct CCase
    {
        std::vector<const char *> argv;
        Arguments expected;
    };
    const std::vector<CCase> cases = {
        {{"-w", "800", "/s"}, {{"w", "800"}, {"s", ""}}},
        {{"-title", "a b", "rest"}, {{"title", "a b"}, {"0", "rest"}}},
        // An absolute path is a value, not a switch.
        {{"/home/player/game"}, {{"0", "/home/player/game"}}},
        {{"-dir", "/opt/game dir"}, {{"dir", "/opt/game dir"}}},
        {{"say \"hi\" now"}, {{"0", "say \"hi\" now"}}},
        {{"'quoted"}, {{"0", "'quoted"}}},
        {{"", "x"}, {{"0", ""}, {"1", "x"}}},
    };
    for (const CCase &c : cases)
    {
        const std::string line = BuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(Parse(line.c_str()), c.expected) << line;
    }
}
