/*
 * Tests the character-set aware string helpers, the hex, Base64, HMAC-SHA1 and URL encoders, the
 * UTF-8 checks and the number readers. Most tests are tables of cases run in a loop, with
 * SCOPED_TRACE naming the failing row. The byte-scanning helpers are expected to step over a
 * multibyte character whole, so a trail byte that equals a delimiter, escape, letter or search
 * text is never matched on its own. Only the listener test has shared state: it swaps in a
 * recording listener, relies on its cases being reported in order, and puts the previous listener
 * back at its end.
 */
#include "foundation/StringUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include <string>
#include <vector>

using namespace tavmere;

namespace
{

using Tokens = std::vector<std::string>;

// Builds a string from raw byte values, so bytes above 0x7F go in by number rather than as escapes
// in a literal; the range constructor keeps every byte, zeros included.
std::string Bytes(std::initializer_list<unsigned char> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// The table probes the edges: under Shift_JIS 0x81–0x9F and 0xE0–0xFC lead with one trail byte
// while 0xA0 and 0xB1 stand alone; under EUC 0x8E and 0xA1–0xF4 lead but 0x8F does not; under
// UTF-8 every byte from 0x80 counts as a lead, its trail count being its leading one-bits minus
// one, so 0xE3 (three ones) gives 2, 0xFF gives 7 and 0x80–0xBF give 0. The set numbers 3 and -1
// report no lead byte.
TEST(StringUtil, LeadBytesPerCharacterSet)
{
    struct Case
    {
        unsigned byte;
        int charset;
        bool lead;
        int trail;
    };
    const Case cases[] = {
        {0x41, CHARSET::SJIS, false, 0},
        {0x80, CHARSET::SJIS, false, 0},
        {0x81, CHARSET::SJIS, true, 1},
        {0x9F, CHARSET::SJIS, true, 1},
        {0xA0, CHARSET::SJIS, false, 0},
        {0xB1, CHARSET::SJIS, false, 0},
        {0xE0, CHARSET::SJIS, true, 1},
        {0xFC, CHARSET::SJIS, true, 1},
        {0xFD, CHARSET::SJIS, false, 0},
        {0x8E, CHARSET::EUC, true, 1},
        {0x8F, CHARSET::EUC, false, 0},
        {0xA0, CHARSET::EUC, false, 0},
        {0xA1, CHARSET::EUC, true, 1},
        {0xF4, CHARSET::EUC, true, 1},
        {0xF5, CHARSET::EUC, false, 0},
        {0x7F, CHARSET::UTF8, false, 0},
        {0x80, CHARSET::UTF8, true, 0},
        {0xBF, CHARSET::UTF8, true, 0},
        {0xC3, CHARSET::UTF8, true, 1},
        {0xE3, CHARSET::UTF8, true, 2},
        {0xF0, CHARSET::UTF8, true, 3},
        {0xF8, CHARSET::UTF8, true, 4},
        {0xFC, CHARSET::UTF8, true, 5},
        {0xFE, CHARSET::UTF8, true, 6},
        {0xFF, CHARSET::UTF8, true, 7},
        {0x41, CHARSET::UTF8, false, 0},
        {0x81, 3, false, 0},
        {0xE3, -1, false, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << "byte 0x" << c.byte << " charset " << c.charset);
        // 99 is a sentinel: for a byte that is not a lead the out-parameter must be left
        // untouched, which only shows if it held something beforehand.
        int trail = 99;
        EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(c.byte), &trail, c.charset), c.lead);
        EXPECT_EQ(trail, c.lead ? c.trail : 99);
        // A null trail pointer must be accepted and give the same answer.
        EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(c.byte), nullptr, c.charset), c.lead);
    }
}

// Each index gets 0 for a single-byte character, 1 for a lead byte and 2, 3 and so on for its
// trail bytes: Shift_JIS 61 82 A0 62 reads 0,1,2,0, and a lone UTF-8 continuation byte 0x80 is a
// lead with no trails, so 1.
TEST(StringUtil, MultibytePositionOfEachByte)
{
    struct Case
    {
        std::string text;
        int charset;
        std::vector<int> positions; // for indexes 0 .. size, the last one past the end
    };
    const Case cases[] = {
        {Bytes({0x61, 0x82, 0xA0, 0x62}), CHARSET::SJIS, {0, 1, 2, 0, -1}},
        {Bytes({0x61, 0xE3, 0x81, 0x82, 0x62}), CHARSET::UTF8, {0, 1, 2, 3, 0, -1}},
        {Bytes({0x80, 0x61}), CHARSET::UTF8, {1, 0, -1}},
        {Bytes({0x8E, 0xB1, 0xA4, 0xA2}), CHARSET::EUC, {1, 2, 1, 2, -1}},
        // A lead byte cut off by the end of the text: its missing trail bytes are never read.
        {Bytes({0x61, 0x82}), CHARSET::SJIS, {0, 1, -1}},
        {Bytes({0xE3, 0x81}), CHARSET::UTF8, {1, 2, -1}},
        {Bytes({0x82, 0xA0}), 7, {0, 0, -1}},
    };
    for (const Case &c : cases)
    {
        for (size_t i = 0; i < c.positions.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "charset " << c.charset << " index " << i);
            // The indexes run one past the text, onto its terminating zero, which must give -1.
            EXPECT_EQ(GetMultibytePosition(c.text.c_str(), static_cast<int>(i), c.charset), c.positions[i]);
        }
    }
    // A negative index, or any index into an empty text, gives -1.
    EXPECT_EQ(GetMultibytePosition("abc", -1, CHARSET::SJIS), -1);
    EXPECT_EQ(GetMultibytePosition("", 0, CHARSET::SJIS), -1);
}

// Both widths are expected to print the same strings: a negative value prints as its 32-bit two's
// complement, so -1 is ffffffff and INT_MIN is 80000000, and zero with the prefix is 0x0, with no
// padding.
TEST(StringUtil, HexStrings)
{
    struct Case
    {
        int value;
        bool prefix, upper;
        const char *expected;
    };
    const Case cases[] = {
        {255, true, false, "0xff"},
        {255, false, true, "FF"},
        {255, true, true, "0xFF"},
        {-1, false, false, "ffffffff"},
        {0, true, true, "0x0"},
        {0x1234abcd, false, true, "1234ABCD"},
        {-2147483647 - 1, true, false, "0x80000000"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(IntToHexString(c.value, c.prefix, c.upper), c.expected);
        EXPECT_EQ(LongToHexString(c.value, c.prefix, c.upper), c.expected);
    }
}

// Only ASCII letters change case. In 82 41 41 the first 0x41 is the trail of lead 0x82 and keeps
// its case, while the second is a letter and becomes 0x61; 0xB1 is a single byte and the final
// 0x82 a lead with no trail, both left as they are. The marks [ ` { @ sit next to the letter
// ranges and must not move.
TEST(StringUtil, CaseConversionLeavesDoubleByteCharactersAlone)
{
    // 0x82 0x61 is a Shift_JIS character whose trail byte is the letter a.
    const std::string mixed = "Ab" + Bytes({0x82, 0x61}) + "zZ[`{@" + Bytes({0xB1, 0x82});
    EXPECT_EQ(ToUpper(mixed), "AB" + Bytes({0x82, 0x61}) + "ZZ[`{@" + Bytes({0xB1, 0x82}));
    EXPECT_EQ(ToLower(mixed), "ab" + Bytes({0x82, 0x61}) + "zz[`{@" + Bytes({0xB1, 0x82}));
    EXPECT_EQ(ToLower(Bytes({0x82, 0x41, 0x41})), Bytes({0x82, 0x41, 0x61}));
    EXPECT_EQ(ToUpper(""), "");
}

// With no set given the scan behaves as Shift_JIS in these cases: a match counts only where a
// character starts, and the scan resumes after the inserted text, so "aaa" with a replaced by aa
// gives six a's rather than looping. An empty search string leaves the text unchanged.
TEST(StringUtil, ReplaceAll)
{
    struct Case
    {
        const char *name;
        std::string text, from, to, expected;
    };
    const Case cases[] = {
        {"simple", "a-b-c", "-", "+", "a+b+c"},
        {"inserted text is not searched again", "aaa", "a", "aa", "aaaaaa"},
        {"longer pattern", "one two one", "one", "1", "1 two 1"},
        {"shrinking to nothing", "xaxbx", "x", "", "ab"},
        {"no occurrence", "abc", "z", "y", "abc"},
        {"trail byte is not an occurrence", Bytes({0x82, 0x61}) + "a", "a", "b", Bytes({0x82, 0x61}) + "b"},
        // After the first replacement the second 0x61 no longer follows a lead byte, so it matches.
        {"scan follows the working text", Bytes({0x61, 0x82, 0x61, 0x82}), Bytes({0x61, 0x82}), "_", "__"},
        {"occurrence on a trail byte skipped", Bytes({0x82, 0x61, 0x82}), Bytes({0x61, 0x82}), "_",
         Bytes({0x82, 0x61, 0x82})},
        // The scan runs over the working text: inserting a lead byte turns the next byte into its trail.
        {"replacement ending in a lead byte", "xx", "x", Bytes({0x82}), Bytes({0x82}) + "x"},
        {"lead byte at the very end", Bytes({0x61, 0x82}), Bytes({0x82}), "!", "a!"},
        {"empty search string", "abc", "", "x", "abc"},
        {"empty text", "", "a", "b", ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A lead byte cut off by the end of the text still starts a character, so searching for
        // 0x82 in 61 82 finds and replaces it.
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.expected);
    }
}

TEST(StringUtil, ReplaceAllInAGivenCharacterSet)
{
    // UTF-8 "時" is E6 99 82: read as Shift_JIS, 0x82 would take the "m" after it for its trail byte.
    const std::string utf8 = Bytes({0xE6, 0x99, 0x82}) + "mm";
    // Read as UTF-8, E6 99 82 is one character, so "mm" starts at byte 3 and is replaced.
    EXPECT_EQ(ReplaceAll(utf8, "mm", "07", CHARSET::UTF8), Bytes({0xE6, 0x99, 0x82}) + "07");
    // With no set given the result is the Shift_JIS reading: nothing is replaced.
    EXPECT_EQ(ReplaceAll(utf8, "mm", "07"), utf8);
    EXPECT_EQ(ReplaceAll(Bytes({0x82, 0x61}) + "a", "a", "b", CHARSET::SJIS), Bytes({0x82, 0x61}) + "b");
}

// Start and count are in characters, not bytes: the Shift_JIS text a b (82 A0) c d has five, so
// start 1 count 2 takes b and both bytes of 82 A0. A count of -1 runs to the end, a negative start
// or one past the last character gives an empty string, and a count past the end is cut, so start
// 4 count 10 gives d. Set 5 has no lead bytes, so character 2 is the lone byte 0x82, and a cut-off
// UTF-8 lead (E3 81) comes back as one character.
TEST(StringUtil, SubstringByCharacters)
{
    struct Case
    {
        std::string text;
        int start, count, charset;
        std::string expected;
    };
    const std::string sjis = Bytes({0x61, 0x62, 0x82, 0xA0, 0x63, 0x64});
    const std::string utf8 = Bytes({0x61, 0xE3, 0x81, 0x82, 0x62});
    const Case cases[] = {
        {sjis, 1, 2, CHARSET::SJIS, Bytes({0x62, 0x82, 0xA0})},
        {sjis, 1, -1, CHARSET::SJIS, Bytes({0x62, 0x82, 0xA0, 0x63, 0x64})},
        {sjis, 2, 1, CHARSET::SJIS, Bytes({0x82, 0xA0})},
        {sjis, 0, 0, CHARSET::SJIS, ""},
        {sjis, -1, 3, CHARSET::SJIS, ""},
        {sjis, 4, 10, CHARSET::SJIS, "d"},
        {sjis, 9, 1, CHARSET::SJIS, ""},
        {sjis, 2, 1, 5, Bytes({0x82})},
        {utf8, 1, 1, CHARSET::UTF8, Bytes({0xE3, 0x81, 0x82})},
        {utf8, 2, -1, CHARSET::UTF8, "b"},
        {Bytes({0x61, 0xE3, 0x81}), 1, 1, CHARSET::UTF8, Bytes({0xE3, 0x81})},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count << " charset " << c.charset);
        EXPECT_EQ(SubstringByChars(c.text, c.start, c.count, c.charset), c.expected);
    }
}

// With its default set, n delimiters give n+1 tokens, so an empty text gives one empty token and a
// delimiter at either end gives an empty token there. A trailing part of a multibyte delimiter
// (the < after b) is dropped, not kept as text. An escape byte makes the next character literal
// and is itself removed, and one at the end is dropped. A line feed is never escaped: the escape
// before it is removed, and when the line feed is the delimiter it still splits.
TEST(StringUtil, SplitTokensWithDelimitersAndEscapes)
{
    struct Case
    {
        const char *name;
        std::string text, delimiter, escapes;
        Tokens expected;
    };
    const Case cases[] = {
        {"two tokens", "a,b", ",", "", {"a", "b"}},
        {"empty token inside", "a,,b", ",", "", {"a", "", "b"}},
        {"leading delimiter", ",a", ",", "", {"", "a"}},
        {"trailing delimiter", "a,", ",", "", {"a", ""}},
        {"empty text", "", ",", "", {""}},
        {"multi-byte delimiter", "a<>b", "<>", "", {"a", "b"}},
        {"delimiter prefix at the end", "a<>b<", "<>", "", {"a", "b", ""}},
        {"escaped delimiter", "a\\,b", ",", "\\", {"a,b"}},
        {"escaped escape", "a\\\\b,c", ",", "\\", {"a\\b", "c"}},
        {"escape at the end is dropped", "a\\", ",", "\\", {"a"}},
        {"several escape characters", "a^,b\\,c,d", ",", "\\^", {"a,b,c", "d"}},
        {"escaped byte is not a delimiter start", "\\<>b", "<>", "\\", {"<>b"}},
        {"escape before a line feed drops only itself", "a\\\nb,c", ",", "\\", {"a\nb", "c"}},
        {"line feed after an escape still splits", "a\\\nb", "\n", "\\", {"a", "b"}},
        {"trail byte equal to the escape", Bytes({0x95, 0x5C}) + ",x", ",", "\\", {Bytes({0x95, 0x5C}), "x"}},
        {"trail byte equal to the delimiter", Bytes({0x95, 0x5C, 0x5C, 0x61}), "\\", "", {Bytes({0x95, 0x5C}), "a"}},
        {"escaped double-byte character stays whole",
         "\\" + Bytes({0x95, 0x5C}) + "x,y",
         ",",
         "\\",
         {Bytes({0x95, 0x5C}) + "x", "y"}},
        {"lead byte at the end", Bytes({0x61, 0x2C, 0x82}), ",", "", {"a", Bytes({0x82})}},
        {"empty delimiter keeps one token", "a,b\\c", "", "\\", {"a,bc"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Tokens out;
        // In the trail-byte rows 0x5C after lead 0x95 belongs to that character, so it is neither
        // escape nor delimiter; an escape before a lead keeps both bytes, a lead cut off by the
        // end stays as the last token, and an empty delimiter never splits yet escapes are still
        // removed, giving a,bc.
        SplitTokens(c.text.c_str(), out, c.delimiter, c.escapes);
        EXPECT_EQ(out, c.expected);
    }
}

// SplitTokens adds to the vector it is given without clearing it, so a caller that reuses a vector
// must empty it first.
TEST(StringUtil, SplitTokensAppendsBehindExistingElements)
{
    Tokens out = {"kept"};
    SplitTokens("x y", out, " ");
    EXPECT_EQ(out, (Tokens{"kept", "x", "y"}));
}

TEST(StringUtil, SplitTokensExactWantsTheWholeDelimiterAndFollowsTheCharacterSet)
{
    struct Case
    {
        const char *name;
        std::string text, delimiter, escapes;
        int charset;
        Tokens expected;
    };
    const Case cases[] = {
        {"delimiter prefix at the end is text", "a<>b<", "<>", "", CHARSET::SJIS, {"a", "b<"}},
        {"whole delimiter at the end", "a<>", "<>", "", CHARSET::SJIS, {"a", ""}},
        {"escapes as before", "a\\\\,b\\,c", ",", "\\", CHARSET::SJIS, {"a\\", "b,c"}},
        {"Shift_JIS trail byte", Bytes({0x95, 0x5C}) + ",x", ",", "\\", CHARSET::SJIS, {Bytes({0x95, 0x5C}), "x"}},
        // E3 81 82 is one UTF-8 character; as Shift_JIS 0x82 would swallow the ",".
        {"UTF-8 character before a delimiter",
         Bytes({0xE3, 0x81, 0x82}) + ",x",
         ",",
         "",
         CHARSET::UTF8,
         {Bytes({0xE3, 0x81, 0x82}), "x"}},
        {"UTF-8 multibyte delimiter",
         "a" + Bytes({0xE3, 0x80, 0x81}) + "b",
         Bytes({0xE3, 0x80, 0x81}),
         "",
         CHARSET::UTF8,
         {"a", "b"}},
        {"empty delimiter keeps one token", "a,b", "", "", CHARSET::UTF8, {"a,b"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Tokens out;
        SplitTokensExact(c.text.c_str(), out, c.delimiter, c.escapes, c.charset);
        EXPECT_EQ(out, c.expected);
    }
}

// The expected result is a pointer to the first delimiter byte that starts a character, or to the
// terminating zero when there is none, each lead byte being skipped with its trail. So a delimiter
// that is itself a lead in the set, as 0xC3 under UTF-8, is never found, while 0xB1, a single byte
// under Shift_JIS, is found at 1; a cut-off lead stops at the zero instead of reading past it.
TEST(StringUtil, ScanToDelimiterStepsOverMultibyteCharacters)
{
    struct Case
    {
        const char *name;
        std::string text;
        char delimiter;
        int charset;
        size_t offset;
    };
    const Case cases[] = {
        {"found", "key=value", '=', CHARSET::SJIS, 3},
        {"first of several", "a=b=c", '=', CHARSET::SJIS, 1},
        {"absent", "abc", '=', CHARSET::SJIS, 3},
        {"Shift_JIS trail byte", Bytes({0x95, 0x5C, 0x5C}), '\\', CHARSET::SJIS, 2},
        {"EUC trail byte", Bytes({0xA4, 0x3D, 0x3D}), '=', CHARSET::EUC, 2},
        {"no lead bytes in an unknown set", Bytes({0x95, 0x5C}), '\\', 9, 1},
        {"high delimiter under UTF8", Bytes({0x61, 0xC3, 0x62}), '\xC3', CHARSET::UTF8, 3},
        {"high delimiter under Shift_JIS", Bytes({0x61, 0xB1}), '\xB1', CHARSET::SJIS, 1},
        {"cut-off lead byte", Bytes({0x61, 0x82}), '=', CHARSET::SJIS, 2},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stale content shows that the prefix is replaced by the bytes before the delimiter,
        // not appended to.
        std::string prefix = "stale";
        const char *at = ScanToDelimiter(c.text.c_str(), c.delimiter, c.charset, &prefix);
        EXPECT_EQ(static_cast<size_t>(at - c.text.c_str()), c.offset);
        EXPECT_EQ(prefix, c.text.substr(0, c.offset));
        // A null prefix pointer is accepted and the returned position is the same.
        EXPECT_EQ(ScanToDelimiter(c.text.c_str(), c.delimiter, c.charset, nullptr), at);
    }
}

// The std::string overload and the pointer-and-length overload must agree; the padding follows the
// length mod 3, two = for a remainder of 1 and one for 2.
TEST(StringUtil, Base64MatchesRfc4648)
{
    // RFC 4648 section 10.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &v : vectors)
    {
        EXPECT_EQ(Base64Encode(v.first), v.second);
        EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char *>(v.first.data()),
                               static_cast<unsigned>(v.first.size())),
                  v.second);
    }
    // Every byte value, against Python's base64 module.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // 256 bytes make 85 full groups and one byte over, so 86 groups of four give 344 characters
    // ending in w==.
    EXPECT_EQ(Base64Encode(all),
              "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xN"
              "Tk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqb"
              "nJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp"
              "6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==");
}

TEST(StringUtil, HmacSha1MatchesRfc2202)
{
    // Bytes 1 through 25, a 25-byte key.
    std::string counting;
    for (int i = 1; i <= 25; ++i)
        counting.push_back(static_cast<char>(i));
    struct Case
    {
        const char *name;
        std::string key, message, expected;
    };
    // Digests of RFC 2202 section 3 (keys of 20 bytes or more), Base64-encoded with Python.
    const Case cases[] = {
        {"case 1", std::string(20, '\x0b'), "Hi There", "thcxhlUFcmTii8C2+zeMjvFGvgA="},
        {"case 3", std::string(20, '\xaa'), std::string(50, '\xdd'), "El1zQrmsEc2Ro5r0iqF7T2PxddM="},
        {"case 4", counting, std::string(50, '\xcd'), "TJAH9AJiUMa8hBT5v1DIbC1yNdo="},
        {"case 5", std::string(20, '\x0c'), "Test With Truncation", "TBoDQktV4H/n8nvh1Yu5MkqaWgQ="},
        {"case 6", std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
        {"case 7", std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6OmdD0UjfXhta7qnllx4CLv/GpE="},
        // Keys at the block size are padded, one byte more is hashed first (Python's hmac).
        {"64-byte key", std::string(64, 'k'), "msg", "GzcpVcUWK4uiChl0gzSY0/fscoo="},
        {"65-byte key", std::string(65, 'k'), "msg", "t1oGce0t4DnAM+VED0v4Vk83/v4="},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only keys of 20 bytes or more appear in this table, since shorter keys are refused.
        EXPECT_EQ(HmacSha1Base64(c.key, c.message), c.expected);
    }
}

// A key shorter than 20 bytes, the SHA-1 digest length, yields an empty string instead of a
// digest, down to the empty key.
TEST(StringUtil, HmacSha1RefusesKeysShorterThanTheDigest)
{
    EXPECT_EQ(HmacSha1Base64("Jefe", "what do ya want for nothing?"), "");
    EXPECT_EQ(HmacSha1Base64(std::string(19, 'k'), "msg"), "");
    EXPECT_EQ(HmacSha1Base64("", ""), "");
    // A 20-byte key works even with an empty message: its 20-byte digest leaves 2 bytes over the
    // 3-byte groups, so 28 Base64 characters with one =.
    const std::string twenty = HmacSha1Base64(std::string(20, 'k'), "");
    EXPECT_EQ(twenty.size(), 28u);
    EXPECT_EQ(twenty.back(), '=');
}

// Letters, digits and - . _ ~ pass through; every other byte, including space, reserved marks,
// control bytes and bytes above 0x7F, becomes % and two upper-case hex digits, as 0xE3 becomes
// %E3.
TEST(StringUtil, UrlEncode)
{
    EXPECT_EQ(UrlEncode("a b~"), "a%20b~");
    EXPECT_EQ(UrlEncode(Bytes({0xE3})), "%E3");
    EXPECT_EQ(UrlEncode(""), "");
    // Against Python's urllib.parse.quote with safe='-._~'.
    const std::string mixed =
        std::string("a b&c=d/e?f~g-h.i_j*k'(l)") + Bytes({0x93, 0xFA, 0x96, 0x7B, 0x01, 0x7F, 0xFF});
    EXPECT_EQ(UrlEncode(mixed), "a%20b%26c%3Dd%2Fe%3Ff~g-h.i_j%2Ak%27%28l%29%93%FA%96%7B%01%7F%FF");
    EXPECT_EQ(UrlEncode("ABCXYZabcxyz0189"), "ABCXYZabcxyz0189");
    // The source ends at its first zero byte, as a C string would.
    EXPECT_EQ(UrlEncode(std::string("x\0y", 3)), "x");
    EXPECT_EQ(UrlEncode(std::string("\0ab", 3)), "");
}

// A + becomes a space and % takes the next two bytes as a hexadecimal number that stops at the
// first non-digit and allows a sign or leading blank: %zz gives a zero byte, %4g gives 0x04 and
// uses up the g, and %-1 gives -1, stored as 0xFF. Decoding is one pass, so the + from %2B is not
// turned into a space. Fewer than two bytes after % are kept as text.
TEST(StringUtil, UrlDecode)
{
    struct Case
    {
        const char *name;
        std::string text, expected;
    };
    const Case cases[] = {
        {"plus and escape", "a+b%41", "a bA"},
        {"lower-case digits", "%e3%81%82", Bytes({0xE3, 0x81, 0x82})},
        {"no digits", "%zz", std::string(1, '\0')},
        {"one digit then junk", "%4g!", "\x04!"},
        {"sign", "%-1", Bytes({0xFF})},
        {"leading blank", "% 5x", "\x05x"},
        {"encoded plus stays a plus", "%2B+", "+ "},
        {"round trip of encode", "a%20b%26c%3Dd%2Fe%3Ff~g-h.i_j%2Ak", "a b&c=d/e?f~g-h.i_j*k"},
        // A cut-off escape at the end is kept as it is.
        {"percent at the end", "abc%", "abc%"},
        {"percent and one byte at the end", "abc%4", "abc%4"},
        {"percent alone", "%", "%"},
        {"escape ending exactly at the end", "ab%41", "abA"},
        // The source ends at its first zero byte: nothing after it is read, not even an escape's digits.
        {"zero byte", std::string("a+\0%41", 6), "a "},
        {"zero byte inside an escape",
         std::string("b%4\0"
                     "1",
                     5),
         "b%4"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UrlDecode(c.text), c.expected);
    }
}

TEST(StringUtil, Utf8CheckTellsShiftJisFromUtf8)
{
    // ASCII, UTF-8 Japanese text and the empty string are all valid.
    EXPECT_TRUE(IsUtf8("plain ASCII"));
    EXPECT_TRUE(IsUtf8("こんにちは"));
    EXPECT_TRUE(IsUtf8(""));
    // "こんにちは" in Shift_JIS, a lone trail byte, an overlong form, a surrogate and a cut-off character.
    EXPECT_FALSE(IsUtf8(Bytes({0x82, 0xB1, 0x82, 0xF1, 0x82, 0xC9, 0x82, 0xBF, 0x82, 0xCD})));
    EXPECT_FALSE(IsUtf8(Bytes({'a', 0x80})));
    EXPECT_FALSE(IsUtf8(Bytes({0xC0, 0xAF})));
    EXPECT_FALSE(IsUtf8(Bytes({0xED, 0xA0, 0x80})));
    EXPECT_FALSE(IsUtf8(Bytes({0xE3, 0x81})));
    // Plain ASCII is UTF-8, but it is not multibyte UTF-8.
    EXPECT_FALSE(IsMultibyteUtf8("plain"));
}

// The byte an author is sent to: the first that begins no UTF-8 character, whatever follows it.
TEST(StringUtil, TheFirstByteThatIsNotUtf8IsFound)
{
    // The expected offset is that of the first byte that does not begin a well-formed character,
    // or npos: an E3 followed by a quote reports E3 at 2, not the quote, in E3 81 82 82 B1 the
    // fourth byte is a stray continuation, so 3, and F4 90 80 80 encodes a value past U+10FFFF, so
    // 0. Reading stops at the first zero byte, so the 0xFF after it is never judged.
    struct Case
    {
        const char *name;
        std::string text;
        size_t offset;
    };
    const size_t none = std::string::npos;
    const Case cases[] = {
        {"ASCII", "plain", none},
        {"Japanese", "こんにちは", none},
        {"empty", "", none},
        {"a lead byte cut short by a quote", Bytes({'a', 'b', 0xE3, '"', ']'}), 2},
        {"Shift_JIS after UTF-8", Bytes({0xE3, 0x81, 0x82, 0x82, 0xB1}), 3},
        {"a lone trail byte", Bytes({'a', 0x80}), 1},
        {"an overlong form", Bytes({'a', 0xC0, 0xAF}), 1},
        {"a surrogate", Bytes({'a', 'b', 0xED, 0xA0, 0x80}), 2},
        {"a character cut by the end", Bytes({'x', 0xE3, 0x81}), 1},
        {"past the code points", Bytes({0xF4, 0x90, 0x80, 0x80}), 0},
        {"after a NUL, not read", Bytes({'x', 0, 0xFF}), none},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindInvalidUtf8(c.text), c.offset);
        // IsUtf8 must agree with FindInvalidUtf8 on every row.
        EXPECT_EQ(IsUtf8(c.text), c.offset == none);
    }
}

// SetNotANumberListener returns the listener it replaces and writes that listener's context
// through its third argument; both are saved here and put back at the end, so a listener installed
// elsewhere keeps working.
TEST(StringUtil, NumberReadersTellTheListenerOfATextThatIsNoPlainNumber)
{
    struct Heard
    {
        std::vector<std::string> texts;
        std::vector<bool> hexadecimal;
    } heard;
    void *previousContext = nullptr;
    // The listener gets heard back through its context pointer and records each reported text with
    // its hexadecimal flag.
    const NotANumberListener previous = SetNotANumberListener(
        [](void *context, const char *text, bool hexadecimal) {
            auto &h = *static_cast<Heard *>(context);
            h.texts.emplace_back(text);
            h.hexadecimal.push_back(hexadecimal);
        },
        &heard, &previousContext);

    // Numbers as each reader reads them: signs, blanks around the digits, hexadecimal with or without "0x".
    // Empty and blank texts are values left out, not mistakes.
    for (const char *number : {"0", "-5", "+12", " 30", "30 \t", "", "  "})
        DecimalToInt(number);
    // Base-16 reads accept the digits with or without 0x, a sign and trailing blanks; none of
    // these, nor an empty text, may reach the listener.
    for (const char *number : {"ff0000", "0xFF0000", "-1", "0", "", "beef", "ff "})
        ReadUnsigned32(number, 16);
    // The streamed message is built only when the expectation fails, that is when texts is not
    // empty, so front() is never called on an empty vector.
    EXPECT_TRUE(heard.texts.empty()) << heard.texts.front();

    // No number: 0. A number with more behind it: the number, as atoi reads it, except that an exponent taking
    // it past the int range reads as the range's end, like a long run of digits.
    struct Case
    {
        const char *text;
        int base; // 0: DecimalToInt
        int64_t value;
    };
    // Decimal reads stop at the first character that is not a digit, so 1e3 reads 1, unless an
    // exponent takes the value past the int range: 1e26 gives INT_MAX and -1e26 INT_MIN, while
    // 2.147483647e9 is exactly INT_MAX, inside the range, and reads 2. Hex reads keep the leading
    // hex digits, so ff00zz is 0xff00 and #ff0000, with none, is 0.
    const Case cases[] = {
        {"big", 0, 0},
        {"-", 0, 0},
        {"12abc", 0, 12},
        {"150%", 0, 150},
        {"12px", 0, 12},
        {"0x10", 0, 0},
        {"1.5", 0, 1},
        {"1e3", 0, 1},
        {"1e-5", 0, 1},
        {"2.147483647e9", 0, 2},
        {"1e26", 0, INT_MAX},
        {"-1e26", 0, INT_MIN},
        {"2.5E+12", 0, INT_MAX},
        {"0e99", 0, 0},
        // Digits past any double's precision in the fraction, and an exponent past any range.
        {"3.000000000000000000000000000001e9", 0, INT_MAX},
        {"1e999999999999", 0, INT_MAX},
        {"red", 16, 0},
        {"#ff0000", 16, 0},
        {"ff00zz", 16, 0xff00},
        {"half", 10, 0},
        {"12.5", 10, 12},
    };
    std::vector<std::string> expected;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        // Both results are widened to int64_t so one column of expected values holds INT_MIN and
        // the unsigned results alike.
        const int64_t value = c.base == 0 ? int64_t{DecimalToInt(c.text)} : int64_t{ReadUnsigned32(c.text, c.base)};
        EXPECT_EQ(value, c.value);
        expected.push_back(c.text);
        // Each case must add exactly one report, in order, so the whole list is compared; ASSERT
        // ends the loop before back() is read from a list that went wrong.
        ASSERT_EQ(heard.texts, expected);
        // The flag is true only for base-16 reads: the base-10 ReadUnsigned32 rows report false.
        EXPECT_EQ(heard.hexadecimal.back(), c.base == 16);
    }

    // Without a listener nothing is told.
    SetNotANumberListener(nullptr, nullptr, nullptr);
    DecimalToInt("big");
    DecimalToInt("12abc");
    // heard holds only the reports made before the listener was removed.
    EXPECT_EQ(heard.texts.size(), expected.size());
    // Puts back the listener and context that were installed before the test.
    SetNotANumberListener(previous, previousContext, nullptr);
}

// Only an optional sign followed by digits passes, with blanks allowed around them, leading zeros
// allowed and the value inside int; on failure the output keeps its old value, checked through
// 12345. Units, a decimal point, an exponent, a blank or comma inside the digits, 0x and a second
// sign all fail, and 2147483648 is refused rather than clamped.
TEST(StringUtil, APlainDecimalIsASignAndDigitsAloneWithinTheIntRange)
{
    struct Case
    {
        const char *text;
        bool plain;
        int value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"+7", true, 7},
        {"-5", true, -5},
        {" 042 \t", true, 42},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"00000000000000000000001", true, 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
        {"32MB", false, 0},
        {"12px", false, 0},
        {"abc", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
        {"1.5", false, 0},
        {"1 000", false, 0},
        {"1,000", false, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        int value = 12345;
        EXPECT_EQ(ReadPlainDecimal(c.text, value), c.plain);
        EXPECT_EQ(value, c.plain ? c.value : 12345);
    }
    // A zero byte inside the text is no blank.
    int value = 0;
    // The string is three bytes long, so the reader sees the zero instead of ending there.
    EXPECT_FALSE(ReadPlainDecimal(std::string("12\0", 3), value));
}
