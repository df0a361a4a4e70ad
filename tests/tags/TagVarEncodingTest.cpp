// The "var" tag's text conversions, in Shift_JIS and UTF-8 games (they never look at the game's character set):
// encodings with their errors, numeric character references, URL coding, and Base64 and HMAC-SHA1 against the
// RFC 4648 and RFC 2202 vectors. Expected bytes of the encodings and digests come from Python's codecs and hmac.
#include "VarTestSupport.h"

namespace tavmere
{
namespace test
{
namespace
{

// Expected whenever from or to is absent. The case with from="nonsense" and no to also gets this
// message, so a missing attribute is reported before any name is judged.
const std::string MSG_MISSING =
    "[var system=\"convert_encoding\"] 変換元文字コード(from)または変換先文字コード(to)の指定がありません。";
// Also expected when to names the same encoding as from: the sjis-to-sjis case gets this message,
// not a success.
const std::string MSG_BAD_TARGET =
    "[var system=\"convert_encoding\"] 変換先文字コード(to)に未知の文字コードが指定されています。";
// Names are case-sensitive and an empty name counts as unknown, as the "SJIS" and "" cases show.
const std::string MSG_BAD_SOURCE =
    "[var system=\"convert_encoding\"] 変換元文字コード(from)に未知の文字コードが指定されています。";

// "日本語" in each encoding.
const std::string NIHONGO_SJIS = "\x93\xfa\x96{\x8c\xea";
const std::string NIHONGO_EUC = "\xc6\xfc\xcb\xdc\xb8\xec";
const std::string NIHONGO_JIS = "\x1b$BF|K\\8l\x1b(B";
const std::string NIHONGO_UTF8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";

using VarEncodingTest = VarTest;

// Covers twelve ordered pairs: four names, each paired with the three others. Each pair runs
// twice, once bare and once with ASCII letters around the text, so stray bytes before or after the
// converted text would show.
TEST_P(VarEncodingTest, ConvertEncodingBetweenEveryPair)
{
    const std::map<std::string, std::string> texts = {
        {"sjis", NIHONGO_SJIS}, {"euc", NIHONGO_EUC}, {"jis", NIHONGO_JIS}, {"utf8", NIHONGO_UTF8}};
    for (const auto &from : texts)
    {
        for (const auto &to : texts)
        {
            // A pair of the same name is skipped because convert_encoding reports it as an unknown
            // target, as the error cases below show.
            if (from.first == to.first)
                continue;
            RunVar({{"name", "c"},
                    {"system", "convert_encoding"},
                    {"source", from.second},
                    {"from", from.first},
                    {"to", to.first}});
            EXPECT_EQ(Var("c"), to.second) << from.first << " -> " << to.first;
            RunVar({{"name", "c"},
                    {"system", "convert_encoding"},
                    {"source", "a" + from.second + "b"},
                    {"from", from.first},
                    {"to", to.first}});
            EXPECT_EQ(Var("c"), "a" + to.second + "b") << from.first << " -> " << to.first;
        }
    }
    // On failure, the debugger text is printed so that the engine's messages can be seen.
    EXPECT_TRUE(Errors().empty()) << DebuggerText(Engine());
}

TEST_P(VarEncodingTest, ShiftJisIsCodePage932)
{
    // U+FF5E FULLWIDTH TILDE is 0x81 0x60 in code page 932 (plain Shift_JIS maps U+301C there).
    RunVar({{"name", "c"}, {"system", "to_sjis"}, {"source", "\xef\xbd\x9e"}});
    EXPECT_EQ(Var("c"), "\x81\x60");
    // The reverse direction must give back U+FF5E. If it gave U+301C, text would not survive a
    // round trip.
    RunVar({{"name", "c"}, {"system", "to_utf8"}, {"source", "\x81\x60"}});
    EXPECT_EQ(Var("c"), "\xef\xbd\x9e");
    // 0x5C stays the backslash and 0x7E the tilde.
    RunVar({{"name", "c"}, {"system", "to_utf8"}, {"source", "\\~"}});
    EXPECT_EQ(Var("c"), "\\~");
}

TEST_P(VarEncodingTest, ToUtf8AndToSjisHaveFixedDirections)
{
    RunVar({{"name", "u"}, {"system", "to_utf8"}, {"source", NIHONGO_SJIS}});
    RunVar({{"name", "s"}, {"system", "to_sjis"}, {"source", NIHONGO_UTF8}});
    // ASCII bytes mean the same in both encodings, so to_utf8 must leave them unchanged.
    RunVar({{"name", "a"}, {"system", "to_utf8"}, {"source", "plain ASCII 123"}});
    EXPECT_EQ(Var("u"), NIHONGO_UTF8);
    EXPECT_EQ(Var("s"), NIHONGO_SJIS);
    EXPECT_EQ(Var("a"), "plain ASCII 123");
}

TEST_P(VarEncodingTest, ConvertEncodingErrorsStoreNothing)
{
    struct Case
    {
        CScriptBlock::AttributeMap parameters;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{"from", "sjis"}}, MSG_MISSING},
        {{{"to", "utf8"}}, MSG_MISSING},
        {{{"from", "nonsense"}}, MSG_MISSING},
        {{{"from", "sjis"}, {"to", "sjis"}}, MSG_BAD_TARGET},
        {{{"from", "utf8"}, {"to", "UTF8"}}, MSG_BAD_TARGET},
        {{{"from", "euc"}, {"to", ""}}, MSG_BAD_TARGET},
        {{{"from", "jis"}, {"to", "ascii"}}, MSG_BAD_TARGET},
        {{{"from", "SJIS"}, {"to", "utf8"}}, MSG_BAD_SOURCE},
        {{{"from", ""}, {"to", "utf8"}}, MSG_BAD_SOURCE},
    };
    for (const Case &c : cases)
    {
        // Cleared per case, so Errors() holds only this case's single message.
        DebuggerText(Engine()).clear();
        // The variable is seeded with "before" so that any write, even of an empty string, on a
        // failed conversion makes the check fail.
        Engine().GetVariables().SetString("c", "before");
        // The case is const, so its map is copied before the shared attributes are added.
        CScriptBlock::AttributeMap parameters = c.parameters;
        parameters["name"] = "c";
        parameters["system"] = "convert_encoding";
        parameters["source"] = "abc";
        RunVar(parameters);
        EXPECT_EQ(Var("c"), "before");
        EXPECT_EQ(Errors(), std::vector<std::string>{"main.iet(1): " + c.message});
    }
}

TEST_P(VarEncodingTest, CharacterReferencesBecomeUtf8)
{
    struct Case
    {
        std::string source;
        std::string result;
    };
    // In these cases, digits are read up to the first non-digit, and that character is dropped
    // whether or not it is ";" ("&#65x" gives "A"). An empty number reads as 0, so "&#;z" gives a
    // zero byte and then "z". Values wrap at 65536. Named references stay as they are. Bytes
    // outside a reference, such as the Shift_JIS text in the last case, are copied unconverted.
    const std::vector<Case> cases = {
        {"&#65;", "A"},
        {"&#x3042;", "\xe3\x81\x82"},
        {"&#X3042;", "\xe3\x81\x82"},
        {"a&#66;c&#x43;d", "aBcCd"},
        {"&#65x", "A"},
        {"&#65", "A"},
        {"&#70000;", "\xe1\x85\xb0"}, // 70000 mod 65536 = U+1170
        {std::string("&#;z"), std::string("\0z", 2)},
        {"&#xE9;", "\xc3\xa9"},
        {"&#160;", "\xc2\xa0"},
        {"&amp;&lt;", "&amp;&lt;"},
        {"&", "&"},
        {"&#", std::string(1, '\0')},
        {"", ""},
        {NIHONGO_SJIS + "&#33;", NIHONGO_SJIS + "!"},
    };
    for (const Case &c : cases)
    {
        RunVar({{"name", "r"}, {"system", "character_reference_to_utf8"}, {"source", c.source}});
        EXPECT_EQ(Var("r"), c.result) << c.source;
    }
}

TEST_P(VarEncodingTest, UrlCoding)
{
    struct Case
    {
        std::string system;
        std::string source;
        std::string result;
    };
    // Encoding keeps only letters, digits and "-._~", writes everything else as uppercase %XX
    // (space as %20), and works on raw bytes whatever their encoding. Decoding turns "+" into a
    // space and reads the two characters after "%" as hex up to the first non-hex one. So "%4G"
    // gives byte 4, "%GG" gives byte 0, and all three characters are consumed.
    const std::vector<Case> cases = {
        {"url_encode", "a b~", "a%20b~"},
        {"url_encode", "AZaz09-._~", "AZaz09-._~"},
        {"url_encode", "+&=/?%", "%2B%26%3D%2F%3F%25"},
        {"url_encode", NIHONGO_UTF8.substr(0, 3), "%E6%97%A5"},
        {"url_encode", NIHONGO_SJIS.substr(0, 2), "%93%FA"},
        {"url_encode", "", ""},
        {"url_decode", "a+b%41", "a bA"},
        {"url_decode", "%e6%97%a5", NIHONGO_UTF8.substr(0, 3)},
        {"url_decode", "%4G", "\x04"},
        {"url_decode", "%GG", std::string(1, '\0')},
        // A "%" cut off by the end of the text is copied; nothing past the end is read.
        {"url_decode", "x%4", "x%4"},
        {"url_decode", "x%", "x%"},
        {"url_decode", "", ""},
    };
    for (const Case &c : cases)
    {
        RunVar({{"name", "u"}, {"system", c.system}, {"source", c.source}});
        EXPECT_EQ(Var("u"), c.result) << c.system << " " << c.source;
    }
}

TEST_P(VarEncodingTest, Base64OfRfc4648Vectors)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Both paddings and none (the foundation's tests hold all of RFC 4648's vectors).
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foobar", "Zm9vYmFy"},
        // Zero bytes are encoded too.
        {std::string("\0\xff\xfe", 3), "AP/+"},
        {NIHONGO_UTF8, "5pel5pys6Kqe"},
    };
    for (const auto &c : cases)
    {
        RunVar({{"name", "b"}, {"system", "base64_encode"}, {"source", c.first}});
        EXPECT_EQ(Var("b"), c.second);
    }
}

TEST_P(VarEncodingTest, HmacSha1OfRfc2202VectorsWithKeyAndMessageInPlace)
{
    struct Case
    {
        std::string key;
        std::string message;
        std::string result;
    };
    // Each result is the Base64 of a 20-byte digest: 20 = 6×3 + 2, so that makes 7 groups, giving
    // 28 characters that end in one "=".
    const std::vector<Case> cases = {
        {std::string(20, '\x0b'), "Hi There", "thcxhlUFcmTii8C2+zeMjvFGvgA="},
        // Keys longer than a block are hashed first.
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6OmdD0UjfXhta7qnllx4CLv/GpE="},
        {std::string(20, 'k'), "", "mt46LbKEAjZkAzZd2jPDqIvwtz8="},
        // Keys shorter than 20 bytes give nothing (RFC 2202's "Jefe" case included).
        {"Jefe", "what do ya want for nothing?", ""},
        {std::string(19, 'k'), "message", ""},
    };
    for (const Case &c : cases)
    {
        // Seeded so that the short-key cases show that h is overwritten with an empty string
        // rather than left alone.
        Engine().GetVariables().SetString("h", "before");
        RunVar({{"name", "h"}, {"system", "hmac_sha1_base64"}, {"key", c.key}, {"message", c.message}});
        EXPECT_EQ(Var("h"), c.result) << c.message;
    }
}

TEST_P(VarEncodingTest, EveryConversionOfAnEmptySourceIsEmpty)
{
    // No source attribute is given, so each conversion must overwrite "before" with an empty
    // string.
    for (const char *system :
         {"to_utf8", "to_sjis", "character_reference_to_utf8", "url_encode", "url_decode", "base64_encode"})
    {
        Engine().GetVariables().SetString("e", "before");
        RunVar({{"name", "e"}, {"system", system}});
        EXPECT_EQ(Var("e"), "") << system;
    }
    // convert_encoding still needs a valid from/to pair. Converting to jis adds nothing for empty
    // text.
    RunVar({{"name", "e"}, {"system", "convert_encoding"}, {"from", "utf8"}, {"to", "jis"}});
    EXPECT_EQ(Var("e"), "");
}

TEST_P(VarEncodingTest, ThroughTheParser)
{
    // url_encode works on the scenario's bytes as stored. So "日本" gives six percent codes in a
    // UTF-8 game and four in a Shift_JIS one; "{" in the Shift_JIS bytes becomes %7B.
    RunScenario(G("[var name=u system=url_encode source=\"日本\"]\n[var name=b system=base64_encode source=foo]\n"));
    EXPECT_EQ(Var("u"), IsUtf8() ? "%E6%97%A5%E6%9C%AC" : "%93%FA%96%7B");
    EXPECT_EQ(Var("b"), "Zm9v");
}

// Runs every test twice, once in a Shift_JIS game and once in a UTF-8 game, with CharsetName
// naming each instance.
INSTANTIATE_TEST_SUITE_P(Games, VarEncodingTest, ::testing::Values(CHARSET::SJIS, CHARSET::UTF8), CharsetName);

} // namespace
} // namespace test
} // namespace tavmere
