// Script values: text/integer conversion rules, number recognition and cache invalidation.
#include "script/CVariant.h"
#include "script/CVariables.h"

#include <gtest/gtest.h>

#include <map>

namespace tavmere
{
namespace
{

struct TextToIntCase
{
    const char *text;
    int32_t expected;
};

// GetInt parses like strtoul on 32 bits. It skips leading white space and one sign, switches to
// base 16 after "0x" or "0X", and stops at the first character that is not a digit, so "12abc"
// gives 12 and "1.5" gives 1. Any value past 0xFFFFFFFF gives 0xFFFFFFFF whatever the sign, and
// the 32-bit pattern is then read as signed, so "2147483648" gives INT32_MIN and "4294967295"
// gives -1.
TEST(CVariantTest, TextReadsAsIntegerLikeStrtoulOn32Bits)
{
    const TextToIntCase cases[] = {
        {"-5", -5},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"0x1F", 31},
        {"0X1f", 31},
        {"0x", 0},
        {"  42", 42},
        {"\t+7", 7},
        {"2147483648", INT32_MIN},
        {"4294967295", -1},
        {"4294967296", -1}, // saturates at 0xFFFFFFFF
        {"99999999999999999999", -1},
        {"-99999999999", -1}, // overflow saturates before the sign is applied
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"0x 10", 16}, // white space and a sign are read after the prefix as well
        {"0x-1", -1},
        {"1.5", 1},
        {"007", 7},
    };
    // Each case starts from a fresh value, so no cached integer from an earlier text can leak into
    // the next read.
    for (const auto &c : cases)
    {
        CVariant v;
        v.SetString(c.text);
        EXPECT_EQ(v.GetInt(), c.expected) << '"' << c.text << '"';
    }
}

struct IsNumberCase
{
    const char *text;
    bool expected;
};

// IsNumber is stricter than GetInt. The whole text must be decimal digits after at most one
// leading '-', or "0x"/"0X" followed by hex digits. White space, '+' and trailing characters are
// refused, while "-" and "0x" pass with no digits at all. "-0x1" fails, so the minus sign only
// goes with decimal.
TEST(CVariantTest, IsNumberAcceptsDecimalAndHexTextsOnly)
{
    const IsNumberCase cases[] = {
        {"123", true},  {"-123", true}, {"-", true},   {"0x", true},    {"0x1fA", true}, {"0X10", true},
        {"", false},    {"+5", false},  {" 5", false}, {"1.5", false},  {"0x1g", false}, {"--1", false},
        {"12a", false}, {"x", false},   {"0", true},   {"-0x1", false},
    };
    for (const auto &c : cases)
    {
        CVariant v;
        v.SetString(c.text);
        EXPECT_EQ(v.IsNumber(), c.expected) << '"' << c.text << '"';
    }
    // A value set as an integer counts as a number, negative ones included.
    CVariant integer;
    integer.SetInt(-3);
    EXPECT_TRUE(integer.IsNumber());
}

TEST(CVariantTest, FormsAndCaches)
{
    // A default value holds the integer 0, so its text form is "0" and IsString is false.
    CVariant v;
    EXPECT_FALSE(v.IsString());
    EXPECT_EQ(v.GetInt(), 0);
    EXPECT_EQ(v.GetString(), "0");

    // A text keeps its exact spelling: GetString gives back "0x10", not "16", while GetInt reads
    // 16.
    v.SetString("0x10");
    EXPECT_TRUE(v.IsString());
    EXPECT_EQ(v.GetInt(), 16);
    EXPECT_EQ(v.GetString(), "0x10");

    v.SetInt(16);
    EXPECT_FALSE(v.IsString());
    EXPECT_EQ(v.GetString(), "16");

    // Spelled as -2147483647 - 1 so the expression stays an int; the lowest value must format with
    // its full sign.
    v.SetInt(-2147483647 - 1);
    EXPECT_EQ(v.GetString(), "-2147483648");

    // Every set drops the cached other form.
    v.SetString("5");
    // Each pair sets the same form twice with different values, so a stale cached other form from
    // the first set would show in the second read.
    EXPECT_EQ(v.GetInt(), 5);
    v.SetString("9");
    EXPECT_EQ(v.GetInt(), 9);
    v.SetInt(3);
    EXPECT_EQ(v.GetString(), "3");
    v.SetInt(4);
    EXPECT_EQ(v.GetString(), "4");
}

TEST(CVariantTest, EqualsIntNeedsANumber)
{
    CVariant v;
    v.SetString("abc");
    // "abc" reads as 0 but is not a number, so it does not equal 0; "-" is a number that reads as
    // 0, so it does.
    EXPECT_FALSE(v.EqualsInt(0)); // reads as 0 but is no number
    v.SetString("-");
    EXPECT_TRUE(v.EqualsInt(0));
    v.SetString("0x10");
    EXPECT_TRUE(v.EqualsInt(16));
    v.SetInt(7);
    EXPECT_TRUE(v.EqualsInt(7));
    EXPECT_FALSE(v.EqualsInt(8));
}

TEST(CVariablesTest, MissingNamesReadAsZeroAndEmpty)
{
    CVariables vars;
    EXPECT_EQ(vars.Find("x"), nullptr);
    EXPECT_EQ(vars.GetInt("x"), 0);
    EXPECT_EQ(vars.GetString("x"), "");
    EXPECT_EQ(vars.Find("x"), nullptr); // reading does not create

    vars.SetString("x", "12");
    vars.SetInt("y", 5);
    ASSERT_NE(vars.Find("x"), nullptr);
    EXPECT_EQ(vars.GetInt("x"), 12);
    EXPECT_EQ(vars.GetString("y"), "5");
    EXPECT_EQ(vars.Find("X"), nullptr); // case-sensitive
}

// An exact name removes that name and every name that starts with it plus a dot. For example,
// erasing "a" removes "a" and "a.b" but keeps "ab", and "" empties the table.
TEST(CVariablesTest, EraseByExactNameOrDottedPrefix)
{
    struct Case
    {
        std::vector<std::string> names;
        std::string erase;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {{"a", "a.b", "ab"}, "a", {"a.b", "ab"}},
        {{"a.x", "a.y", "ab.x", "a"}, "a.x", {"a", "a.y", "ab.x"}},
        {{"a.x", "a.y", "ab.x", "b"}, "a", {"ab.x", "b"}},
        {{"a.x", "a.y.z", "b"}, "", {}},
        {{"a.x"}, "a.", {"a.x"}}, // only "a.." would be the prefix
        {{"a.x", "b"}, "c", {"a.x", "b"}},
    };
    for (const auto &c : cases)
    {
        CVariables vars;
        for (const auto &n : c.names)
            vars.SetInt(n, 1);
        vars.Erase(c.erase);
        // The names come out through GetAll into a std::map, which sorts them, so each remaining
        // list is written in sorted order.
        std::map<std::string, std::string> all;
        vars.GetAll(all);
        std::vector<std::string> left;
        for (const auto &e : all)
            left.push_back(e.first);
        EXPECT_EQ(left, c.remaining) << "erase '" << c.erase << "'";
    }
}

TEST(CVariablesTest, GetAllAddsTextsToTheMap)
{
    CVariables vars;
    vars.SetInt("n", -4);
    vars.SetString("s", "text");
    std::map<std::string, std::string> all{{"keep", "me"}, {"n", "old"}};
    // GetAll merges into the caller's map. It overwrites keys it holds ("n" becomes "-4"), adds
    // new ones, leaves unrelated entries like "keep", and turns integers into text.
    vars.GetAll(all);
    EXPECT_EQ(all, (std::map<std::string, std::string>{{"keep", "me"}, {"n", "-4"}, {"s", "text"}}));
}

} // namespace
} // namespace tavmere
