#include "graphics/CLayerNameLess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tavmere;

TEST(IsIntegerString, DigitsWithOptionalLeadingMinus)
{
    struct Case
    {
        const char *text;
        bool expected;
    };
    const Case cases[] = {
        {"", true},     {"-", true},   {"-12", true},  {"0012", true}, {"7", true},   {"1-2", false}, {"+3", false},
        {"1.5", false}, {" 1", false}, {"--1", false}, {"bg", false},  {"1a", false}, {"-a", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsIntegerString(c.text), c.expected) << '"' << c.text << '"';
}

TEST(CLayerNameLess, PairsInLayerOrder)
{
    // Each pair is (earlier, later).
    const std::pair<std::string, std::string> ordered[] = {
        {"2", "10"},
        {"-5", "3"},
        {"10", "bg"},
        {"bg", "fg"},
        {"9", "10"},
        {"-10", "-9"},
        {"-1", ""},                                        // "" reads as 0
        {"99999999999999999999", "100000000000000000000"}, // beyond 64 bits, still by value
        {"-100000000000000000000", "-99999999999999999999"},
        {"Bg", "bg"},          // byte order: upper case first
        {"a", "ab"},           // a proper prefix first
        {"z", "\xe3\x81\x82"}, // bytes compare unsigned
        {"!top", "-3"},        // names below '-' precede every integer name
        {"10", "1a"},          // non-integer names with a digit follow integers
        {"2", "1a"},
    };
    CLayerNameLess less;
    for (const auto &p : ordered)
    {
        EXPECT_TRUE(less(p.first, p.second)) << p.first << " < " << p.second;
        EXPECT_FALSE(less(p.second, p.first)) << p.second << " < " << p.first;
    }
}

TEST(CLayerNameLess, EqualValuesAreOneKey)
{
    std::map<std::string, int, CLayerNameLess> layers;
    layers["7"] = 1;
    layers["007"] = 2;
    layers["0"] = 3;
    layers["-0"] = 4;
    layers[""] = 5;
    layers["-"] = 6;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers.at("7"), 2);
    EXPECT_EQ(layers.at("00"), 6);
    EXPECT_EQ(layers.begin()->first, "0"); // the first spelling inserted stays the key
}

namespace
{

// Names that mix every band: integers of several spellings, text that sorts below, among and above
// the digits, prefixes and non-ASCII bytes.
std::vector<std::string> MixedNames()
{
    return {"",   "-",   "0",  "-0", "00", "1",  "01",   "2",    "10",   "-5",  "-50", "123456789012345678901",
            "1a", "1-2", "-a", "2b", "a",  "ab", "b",    "bg",   "fg",   "Bg",  "!x",  " 1",
            "+3", "1.5", ".",  "/x", ":",  "~",  "\x7f", "\x80", "\xff", "10a", "9z",  "-9x"};
}

} // namespace

TEST(CLayerNameLess, StrictWeakOrderOnMixedNames)
{
    const std::vector<std::string> names = MixedNames();
    CLayerNameLess less;
    auto equivalent = [&](const std::string &a, const std::string &b) { return !less(a, b) && !less(b, a); };
    for (const auto &a : names)
    {
        EXPECT_FALSE(less(a, a)) << "irreflexive: " << a;
        for (const auto &b : names)
        {
            EXPECT_FALSE(less(a, b) && less(b, a)) << "asymmetric: " << a << ", " << b;
            for (const auto &c : names)
            {
                if (less(a, b) && less(b, c))
                {
                    EXPECT_TRUE(less(a, c)) << "transitive: " << a << " < " << b << " < " << c;
                }
                if (equivalent(a, b) && equivalent(b, c))
                {
                    EXPECT_TRUE(equivalent(a, c)) << "equivalence: " << a << ", " << b << ", " << c;
                }
            }
        }
    }
}

TEST(CLayerNameLess, SortsMixedNamesWithCheckingComparator)
{
    std::vector<std::string> names = MixedNames();
    CLayerNameLess less;
    int violations = 0;
    // A comparator that would trip over an inconsistent order: it checks asymmetry on every call.
    auto checking = [&](const std::string &a, const std::string &b) {
        const bool ab = less(a, b);
        if (ab && less(b, a))
            ++violations;
        return ab;
    };
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round)
    {
        std::shuffle(names.begin(), names.end(), rng);
        std::sort(names.begin(), names.end(), checking);
        EXPECT_EQ(violations, 0);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), less));
        for (size_t i = 1; i < names.size(); ++i)
            EXPECT_FALSE(less(names[i], names[i - 1])) << names[i - 1] << " then " << names[i];
    }
    // The bands: text below '-', then integers by value, then the remaining text.
    std::sort(names.begin(), names.end(), less);
    auto pos = [&](const std::string &n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(pos("!x"), pos("-50"));
    EXPECT_LT(pos("-50"), pos("-5"));
    EXPECT_LT(pos("2"), pos("10"));
    EXPECT_LT(pos("10"), pos("123456789012345678901"));
    EXPECT_LT(pos("123456789012345678901"), pos("-9x"));
    EXPECT_LT(pos("1a"), pos("bg"));
    EXPECT_LT(pos("bg"), pos("fg"));
}
