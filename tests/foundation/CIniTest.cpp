/*
 * Table-driven tests pin down how CIni splits text into sections, keys and values, and how its
 * typed lookups read them back. Each case goes through Parsed, which sets a charset, parses and
 * returns the whole section map, so a case compares every section at once. That includes the
 * unnamed section "", which is present even when no key lands in it. Further tests check that
 * multibyte lead and trail bytes never act as syntax under the chosen charset, that a second Parse
 * discards the first, that Trim strips only outer blanks, and when GetString, GetInt and GetBool
 * fall back to defaults.
 */
#include "foundation/CIni.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace tavmere;

namespace
{

// Builds a string from raw byte values, so cases can hold bytes above 0x7F and control bytes
// without escape sequences in literals.
std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The charset defaults to Shift_JIS, so only cases that need another encoding pass one.
CIni::SectionMap Parsed(const std::string &text, int charset = CHARSET::SJIS)
{
    CIni ini;
    // Set before Parse, because the charset decides how bytes group into characters while parsing:
    // the same bytes split differently under EUC and Shift_JIS below.
    ini.SetCharset(charset);
    ini.Parse(text.c_str());
    // The map is returned by value, so nothing refers to the local CIni after Parsed returns.
    return ini.GetSections();
}

} // namespace

TEST(CIni, ParsesSectionsKeysAndValues)
{
    struct Case
    {
        const char *name;
        std::string text;
        CIni::SectionMap expected;
    };
    // These cases record the parser's rules as they stand. A line without = keeps reading across
    // the line feed, so A then B=1 gives the key "A\nB". An unclosed [ takes the rest of the text
    // as the section name. A ; starts a comment only as a line's first non-blank byte. A repeated
    // header drops the earlier block's keys. A backslash escapes the next byte in section names
    // and keys but stays literal in values and as a line's first byte.
    const Case cases[] = {
        {"key without header or final line feed", "A=1", {{"", {{"A", "1"}}}}},
        {"CR LF lines and trimming", "[W]\r\nWIDTH = 1024 \r\n", {{"", {}}, {"W", {{"WIDTH", "1024"}}}}},
        {"blanks inside keys and values stay", "[W]\n \t a b = c d \t\r\n", {{"", {}}, {"W", {{"a b", "c d"}}}}},
        {"present but empty value", "[W]\nBOOT=\n", {{"", {}}, {"W", {{"BOOT", ""}}}}},
        {"keys before the first header", "A=1\n[W]\nB=2", {{"", {{"A", "1"}}}, {"W", {{"B", "2"}}}}},
        {"repeated section replaces the earlier block",
         "[W]\nA=1\n[X]\nC=3\n[W]\nB=2\n",
         {{"", {}}, {"W", {{"B", "2"}}}, {"X", {{"C", "3"}}}}},
        {"repeated key keeps the last value", "[W]\nA=1\nA=2\n", {{"", {}}, {"W", {{"A", "2"}}}}},
        {"comment lines only at line start",
         "[W]\n;A=1\n  ; C=3\nB=2;3\nD;=4\n",
         {{"", {}}, {"W", {{"B", "2;3"}, {"D;", "4"}}}}},
        {"key line without = runs on", "[W]\nA\nB=1\n", {{"", {}}, {"W", {{"A\nB", "1"}}}}},
        {"key without = at the end", "A=1\nB", {{"", {{"A", "1"}, {"B", ""}}}}},
        {"section names are not trimmed", "[ FONT ]\nsize=16\n", {{"", {}}, {" FONT ", {{"size", "16"}}}}},
        {"header without ] swallows the rest", "[W\nA=1\n", {{"", {}}, {"W\nA=1\n", {}}}},
        {"CR is dropped from section names", "[W\r]\n", {{"", {}}, {"W", {}}}},
        {"escapes in section names and keys", "[a\\]b]\nk\\=x=v\\n=[;]\n", {{"", {}}, {"a]b", {{"k=x", "v\\n=[;]"}}}}},
        {"backslash as the first byte of a line is literal", "\\k=v\n", {{"", {{"\\k", "v"}}}}},
        {"backslash at the end of a key is dropped", "A\\", {{"", {{"A", ""}}}}},
        {"backslash at the end of a section name is dropped", "[W\\", {{"", {}}, {"W", {}}}},
        {"empty text", "", {{"", {}}}},
        {"blank lines only", "\r\n\n \t\n", {{"", {}}}},
    };
    for (const Case &c : cases)
    {
        // SCOPED_TRACE labels each failure with its case name, and EXPECT_EQ keeps the loop
        // running, so one bad row does not hide the others.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parsed(c.text), c.expected);
    }
}

TEST(CIni, DoubleByteCharactersAreNeverSyntax)
{
    struct Case
    {
        const char *name;
        std::string text;
        int charset;
        CIni::SectionMap expected;
    };
    // 0x95 0x5C is a Shift_JIS character whose trail byte is the backslash; 0x82 0x5D ends in "]".
    const std::string hyo = Bytes({0x95, 0x5C});
    // Under Shift_JIS a lead byte takes the next byte with it whatever that byte is, so a trail
    // byte never ends a key, a section or a comment and is never trimmed. A lead byte with nothing
    // after it stays as a lone byte.
    const Case cases[] = {
        {"trail byte equal to the backslash in a key", hyo + "=1\n", CHARSET::SJIS, {{"", {{hyo, "1"}}}}},
        {"trail byte equal to ] in a section",
         "[" + Bytes({0x82, 0x5D}) + "]\nA=1\n",
         CHARSET::SJIS,
         {{"", {}}, {Bytes({0x82, 0x5D}), {{"A", "1"}}}}},
        {"trail byte equal to a blank is not trimmed",
         "A= x " + Bytes({0x81, 0x20}) + "\n",
         CHARSET::SJIS,
         {{"", {{"A", "x " + Bytes({0x81, 0x20})}}}}},
        {"escaped double-byte character stays whole", "x\\" + hyo + "=1\n", CHARSET::SJIS, {{"", {{"x" + hyo, "1"}}}}},
        // A comment drops whole characters, even one whose trail byte is a line feed.
        {"comment skips whole characters",
         "[W]\n;" + Bytes({0x82, 0x0A}) + "A=1\nB=2\n",
         CHARSET::SJIS,
         {{"", {}}, {"W", {{"B", "2"}}}}},
        {"lead byte cut off by the end of the text",
         "A=1\nB=" + Bytes({0x82}),
         CHARSET::SJIS,
         {{"", {{"A", "1"}, {"B", Bytes({0x82})}}}}},
        {"lead byte at line start begins a key",
         Bytes({0x82, 0xA0}) + "=x",
         CHARSET::SJIS,
         {{"", {{Bytes({0x82, 0xA0}), "x"}}}}},
        {"EUC lead bytes", Bytes({0xA4, 0x3D}) + "=1\n", CHARSET::EUC, {{"", {{Bytes({0xA4, 0x3D}), "1"}}}}},
        {"the same bytes under Shift_JIS",
         Bytes({0xA4, 0x3D}) + "=1\n",
         CHARSET::SJIS,
         {{"", {{Bytes({0xA4}), "=1"}}}}},
        {"UTF-8 characters",
         Bytes({0xE5, 0xB9, 0x85}) + "=" + Bytes({0xE3, 0x81, 0x82}) + "\n",
         CHARSET::UTF8,
         {{"", {{Bytes({0xE5, 0xB9, 0x85}), Bytes({0xE3, 0x81, 0x82})}}}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // 0xA4 leads a character under EUC but stands alone under Shift_JIS. So under Shift_JIS
        // the split falls right after it, and the rest of the line, "=1", becomes the value.
        EXPECT_EQ(Parsed(c.text, c.charset), c.expected);
    }
}

TEST(CIni, ParseReplacesEarlierContent)
{
    CIni ini;
    // The second Parse must clear the first call's sections, so section A is gone and the fallback
    // "absent" comes back.
    ini.Parse("[A]\nx=1\n");
    ini.Parse("[B]\ny=2\n");
    EXPECT_EQ(ini.GetString("A", "x", "absent"), "absent");
    EXPECT_EQ(ini.GetString("B", "y"), "2");
}

TEST(CIni, TrimRemovesOuterBlanksOnly)
{
    CIni ini;
    // The default charset treats 0x82 as a lead byte, so a following 0x20 or 0x09 is its trail
    // byte and is kept. A lone 0x82 at the very end is also left in place.
    const std::pair<std::string, std::string> cases[] = {
        {"  a b \t", "a b"},
        {"\r\n\t x\r\n", "x"},
        {" \t\r\n", ""},
        {"", ""},
        {"x", "x"},
        {Bytes({0x82, 0x20}), Bytes({0x82, 0x20})},
        {" " + Bytes({0x82, 0x09}) + " ", Bytes({0x82, 0x09})},
        {"a " + Bytes({0x82}), "a " + Bytes({0x82})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ini.Trim(c.first), c.second);
}

TEST(CIni, TypedLookupsAndDefaults)
{
    CIni ini;
    // Values are trimmed at parse time, so WIDTH reads as 1024 despite the blanks around it.
    ini.Parse("[W]\r\nWIDTH = 1024 \r\nBOOT=\r\nTWO=2\r\nWORD=true\r\nHEX=0x10\r\nUNIT=12px\r\n"
              "NEG=-3\r\nHUGE=99999999999\r\nTINY=-99999999999\r\nZERO=0\r\n");

    EXPECT_EQ(ini.GetInt("W", "WIDTH", 800), 1024);
    EXPECT_EQ(ini.GetInt("W", "WIDTH"), 1024);
    EXPECT_EQ(ini.GetString("W", "BOOT", "x"), "");
    // An empty value counts as present for GetString but gives GetInt's default, which is 0 when
    // none is passed.
    EXPECT_EQ(ini.GetInt("W", "BOOT", 5), 5);
    EXPECT_EQ(ini.GetInt("W", "BOOT"), 0);
    EXPECT_EQ(ini.GetString("W", "MISSING", "x"), "x");
    EXPECT_EQ(ini.GetString("W", "MISSING"), "");
    EXPECT_EQ(ini.GetString("NOSECTION", "WIDTH", "d"), "d");
    EXPECT_EQ(ini.GetInt("W", "MISSING", 7), 7);
    // Section names and keys are matched case-sensitively.
    EXPECT_EQ(ini.GetString("W", "width", "case"), "case");
    EXPECT_EQ(ini.GetString("w", "WIDTH", "case"), "case");

    struct IntCase
    {
        const char *key;
        int value;
    };
    // GetInt reads a leading decimal integer and stops at the first non-digit. "12px" gives 12,
    // and "0x10" gives 0 because no hex is read. A non-empty value without digits, such as "true",
    // gives 0 rather than the default 42. Values past the int range clamp to INT_MAX or INT_MIN.
    const IntCase ints[] = {{"TWO", 2},  {"WORD", 0},       {"HEX", 0},        {"UNIT", 12},
                            {"NEG", -3}, {"HUGE", INT_MAX}, {"TINY", INT_MIN}, {"ZERO", 0}};
    for (const IntCase &c : ints)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.GetInt("W", c.key, 42), c.value);
    }

    struct BoolCase
    {
        const char *key;
        bool defaultValue;
        bool expected;
    };
    // GetBool follows GetInt: any nonzero number is true, including -3. "true" reads as 0 and so
    // gives false. An empty or missing value returns the default passed in.
    const BoolCase bools[] = {
        {"TWO", false, true}, {"WORD", true, false},  {"ZERO", true, false},   {"NEG", false, true},
        {"BOOT", true, true}, {"BOOT", false, false}, {"MISSING", true, true}, {"MISSING", false, false},
    };
    for (const BoolCase &c : bools)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.GetBool("W", c.key, c.defaultValue), c.expected);
    }
    EXPECT_TRUE(ini.GetBool("W", "TWO"));
    EXPECT_FALSE(ini.GetBool("W", "WORD"));
    EXPECT_FALSE(ini.GetBool("W", "MISSING"));
}
