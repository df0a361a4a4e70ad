/*
 * Checks text conversion among code page 932, EUC-JP, UTF-8, UTF-16LE and ISO-2022-JP, both
 * through explicit encodings and through charset numbers. Fixed byte strings act as expected
 * values in both directions. Invalid input is checked twice: ConvertText substitutes something for
 * what it cannot map, while TryConvertText refuses and empties its output.
 */
#include "platform/Charset.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavmere;

namespace
{

// "A\~日本語～①ⅰ￢∥－ｱ": ASCII whose bytes differ between Shift_JIS tables, kanji, the code-page-932
// mappings of 0x8160, 0x817C, 0x8161 and 0x81CA, an NEC row character, an IBM extension and half-width kana.
// Byte strings below come from Python's cp932, euc_jp, utf-8 and utf-16-le codecs (ⅰ has two codes in code
// page 932; the IBM one, 0xFA40, is the one Windows writes, the NEC-selected 0xEEEF reads the same).
const std::string kCp932 = "\x41\x5C\x7E\x93\xFA\x96\x7B\x8C\xEA\x81\x60\x87\x40\xFA\x40\x81\xCA\x81\x61\x81\x7C\xB1";
// The UTF-8 form of kCp932. Each pair is checked both ways, so decoding and re-encoding must give
// back the exact bytes.
const std::string kCp932Utf8 = "\x41\x5C\x7E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xEF\xBD\x9E\xE2\x91\xA0\xE2\x85\xB0"
                               "\xEF\xBF\xA2\xE2\x88\xA5\xEF\xBC\x8D\xEF\xBD\xB1";
// "A\~日本語ｱ"
const std::string kEuc = "\x41\x5C\x7E\xC6\xFC\xCB\xDC\xB8\xEC\x8E\xB1";
// The UTF-8 form of kEuc.
const std::string kEucUtf8 = "\x41\x5C\x7E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xEF\xBD\xB1";
// "aあ😀"
const std::string kUtf16 = std::string("\x61\x00\x42\x30\x3D\xD8\x00\xDE", 8);
// The UTF-8 form of kUtf16; the same bytes also serve as a UTF-8 to UTF-8 case.
const std::string kUtf16Utf8 = "\x61\xE3\x81\x82\xF0\x9F\x98\x80";

// What ConvertText writes into UTF-8 output for bytes it cannot decode.
const std::string kFffd = "\xEF\xBF\xBD";

} // namespace

TEST(Charset, EncodingNamesAndCharsets)
{
    EXPECT_STREQ(GetEncodingName(TEXT_ENCODING::SHIFT_JIS), "CP932");
    EXPECT_STREQ(GetEncodingName(TEXT_ENCODING::EUC_JP), "EUC-JP");
    EXPECT_STREQ(GetEncodingName(TEXT_ENCODING::UTF8), "UTF-8");
    EXPECT_STREQ(GetEncodingName(TEXT_ENCODING::UTF16LE), "UTF-16LE");
    EXPECT_STREQ(GetEncodingName(TEXT_ENCODING::ISO_2022_JP), "ISO-2022-JP");
    EXPECT_EQ(GetCharsetEncoding(0), TEXT_ENCODING::SHIFT_JIS);
    EXPECT_EQ(GetCharsetEncoding(1), TEXT_ENCODING::EUC_JP);
    EXPECT_EQ(GetCharsetEncoding(2), TEXT_ENCODING::UTF8);
    // A charset number with no listed mapping falls back to Shift_JIS.
    EXPECT_EQ(GetCharsetEncoding(9), TEXT_ENCODING::SHIFT_JIS);
}

TEST(Charset, ConvertsBetweenEncodingsBothWays)
{
    struct Case
    {
        const char *name;
        TEXT_ENCODING encoding;
        std::string encoded, utf8;
    };
    const Case cases[] = {
        {"code page 932", TEXT_ENCODING::SHIFT_JIS, kCp932, kCp932Utf8},
        {"EUC-JP", TEXT_ENCODING::EUC_JP, kEuc, kEucUtf8},
        {"UTF-16LE with a surrogate pair", TEXT_ENCODING::UTF16LE, kUtf16, kUtf16Utf8},
        {"UTF-8 to itself", TEXT_ENCODING::UTF8, kUtf16Utf8, kUtf16Utf8},
        {"NUL bytes are characters", TEXT_ENCODING::SHIFT_JIS, std::string("a\0b", 3), std::string("a\0b", 3)},
        {"empty", TEXT_ENCODING::EUC_JP, "", ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertText(c.encoded, c.encoding, TEXT_ENCODING::UTF8), c.utf8);
        EXPECT_EQ(ConvertText(c.utf8, TEXT_ENCODING::UTF8, c.encoding), c.encoded);
        // Starting from "stale" proves that TryConvertText overwrites its output rather than
        // appending to it.
        std::string out = "stale";
        EXPECT_TRUE(TryConvertText(c.encoded, c.encoding, TEXT_ENCODING::UTF8, out));
        EXPECT_EQ(out, c.utf8);
    }
    // EUC-JP converts straight to code page 932, and the half-width kana ends as a single byte.
    EXPECT_EQ(ConvertText(kEuc, TEXT_ENCODING::EUC_JP, TEXT_ENCODING::SHIFT_JIS),
              "\x41\x5C\x7E\x93\xFA\x96\x7B\x8C\xEA\xB1");
    // Both codes of that character decode alike. Because of this, encoding back to Shift_JIS can
    // only produce the one kCp932 holds.
    EXPECT_EQ(ConvertText("\xEE\xEF\xFA\x40", TEXT_ENCODING::SHIFT_JIS, TEXT_ENCODING::UTF8),
              "\xE2\x85\xB0\xE2\x85\xB0");
    EXPECT_EQ(CharsetToUtf8(kEuc, 1), kEucUtf8);
    EXPECT_EQ(Utf8ToCharset(kCp932Utf8, 0), kCp932);
    // Number 2 is UTF-8, so the text passes through unchanged.
    EXPECT_EQ(CharsetToUtf8(kUtf16Utf8, 2), kUtf16Utf8);
}

// Bytes from Python's iso2022_jp codec: the text ends shifted back to ASCII.
TEST(Charset, Iso2022JpShiftsInAndBackOut)
{
    const std::string jis = "a\x1b$BF|K\\8l\x1b(Bb";
    const std::string utf8 = "a\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
                             "b";
    EXPECT_EQ(ConvertText(utf8, TEXT_ENCODING::UTF8, TEXT_ENCODING::ISO_2022_JP), jis);
    EXPECT_EQ(ConvertText(jis, TEXT_ENCODING::ISO_2022_JP, TEXT_ENCODING::UTF8), utf8);
    // Even a lone kanji gets the closing shift to ASCII, whether the source is UTF-8 or Shift_JIS.
    EXPECT_EQ(ConvertText("\xE6\x97\xA5", TEXT_ENCODING::UTF8, TEXT_ENCODING::ISO_2022_JP), "\x1b$BF|\x1b(B");
    EXPECT_EQ(ConvertText("\x93\xFA", TEXT_ENCODING::SHIFT_JIS, TEXT_ENCODING::ISO_2022_JP), "\x1b$BF|\x1b(B");
    // A character JIS X 0208 lacks becomes "?".
    EXPECT_EQ(ConvertText("\xF0\x9F\x98\x80", TEXT_ENCODING::UTF8, TEXT_ENCODING::ISO_2022_JP), "?");
}

TEST(Charset, LongTextGrowsTheOutput)
{
    // Every kana takes one byte more in UTF-8 than in Shift_JIS, and UTF-16 doubles ASCII.
    std::string sjis, utf8;
    // 5000 two-byte kana become 15000 UTF-8 bytes, and 10000 ASCII bytes become 20000 UTF-16
    // bytes. The output is larger than the input in both cases.
    for (int i = 0; i < 5000; ++i)
    {
        sjis += "\x82\xA0";
        utf8 += "\xE3\x81\x82";
    }
    EXPECT_EQ(ConvertText(sjis, TEXT_ENCODING::SHIFT_JIS, TEXT_ENCODING::UTF8), utf8);
    EXPECT_EQ(ConvertText(std::string(10000, 'x'), TEXT_ENCODING::UTF8, TEXT_ENCODING::UTF16LE).size(), 20000u);
}

TEST(Charset, InvalidInputIsReplacedOrRefused)
{
    struct Case
    {
        const char *name;
        std::string text;
        TEXT_ENCODING from, to;
        std::string replaced;
    };
    const Case cases[] = {
        {"Shift_JIS lead byte cut off", "a\x82", TEXT_ENCODING::SHIFT_JIS, TEXT_ENCODING::UTF8, "a" + kFffd},
        {"Shift_JIS lead byte before a blank", "\x82 b", TEXT_ENCODING::SHIFT_JIS, TEXT_ENCODING::UTF8, kFffd + " b"},
        {"Shift_JIS unassigned code", "\x85\x40z", TEXT_ENCODING::SHIFT_JIS, TEXT_ENCODING::UTF8, kFffd + "z"},
        {"UTF-8 stray bytes", "a\xFF\x80z", TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS, "a??z"},
        {"UTF-8 cut off", "a\xE3\x81", TEXT_ENCODING::UTF8, TEXT_ENCODING::UTF16LE, std::string("a\0\xFD\xFF", 4)},
        {"UTF-8 overlong", "\xC0\xAFz", TEXT_ENCODING::UTF8, TEXT_ENCODING::UTF8, kFffd + kFffd + "z"},
        {"no Shift_JIS equivalent", "a\xF0\x9F\x98\x80z", TEXT_ENCODING::UTF8, TEXT_ENCODING::SHIFT_JIS, "a?z"},
        {"no EUC-JP equivalent", "\xF0\x9F\x98\x80", TEXT_ENCODING::UTF8, TEXT_ENCODING::EUC_JP, "?"},
        {"EUC-JP bad trail", "\xC6z", TEXT_ENCODING::EUC_JP, TEXT_ENCODING::UTF8, kFffd + "z"},
        {"UTF-16LE odd length", std::string("a\0b", 3), TEXT_ENCODING::UTF16LE, TEXT_ENCODING::UTF8, "a" + kFffd},
        {"UTF-16LE lone surrogate", std::string("\x3D\xD8\x61\x00", 4), TEXT_ENCODING::UTF16LE, TEXT_ENCODING::UTF8,
         kFffd + "a"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertText(c.text, c.from, c.to), c.replaced);
        std::string out = "stale";
        // For the same input, TryConvertText fails and leaves its output empty instead of partly
        // filled.
        EXPECT_FALSE(TryConvertText(c.text, c.from, c.to, out));
        EXPECT_EQ(out, "");
    }
}
