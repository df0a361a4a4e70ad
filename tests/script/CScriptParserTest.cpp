// The scenario scanner: what it reports for tags, text runs, line commands, comments, escapes and
// multibyte text, and that it never reads past the end of the text.
#include "script/CScriptParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

// Writes every report as one line of text, so that a whole scan compares as a list.
class CRecordingParser : public CScriptParser
{
public:
    explicit CRecordingParser(bool letterCommands = false)
    {
        AddSpecialChar('@');
        AddLineCommandChar('*');
        AddTagBracket('[', ']');
        AddLineComment("//");
        AddLineComment(";");
        AddBlockComment("/*", "*/");
        SetLetterLineCommands(letterCommands);
    }

    std::vector<std::string> Run(const std::string &text, CHARSET kind = CHARSET::SJIS)
    {
        events.clear();
        SetText(text.c_str(), kind);
        Parse();
        return events;
    }

    std::vector<std::string> events;

protected:
    void OnSpecialChar(char c) override { events.push_back(std::string("special ") + c + At()); }
    void OnLineCommand(char prefix, const std::string &name, std::vector<std::string> &items) override
    {
        std::string e = "command ";
        e += prefix ? std::string(1, prefix) : std::string("0");
        e += " " + name;
        for (const auto &item : items)
            e += " <" + item + ">";
        events.push_back(e + At());
    }
    void OnTag(char open, char close, const std::string &name, AttributeMap &attributes) override
    {
        std::string e = "tag ";
        e += open;
        e += close;
        e += " " + name;
        for (const auto &a : attributes)
            e += " " + a.first + "=<" + a.second + ">";
        events.push_back(e + At());
    }
    void OnLineHead() override { events.push_back("head" + At()); }
    void OnText(std::string &text) override { events.push_back("text <" + text + ">" + At()); }
    void OnLineEnd(const std::string &last) override { events.push_back("end <" + last + ">" + At()); }
    void OnBlankLine() override { events.push_back("blank" + At()); }

private:
    std::string At() const { return " @" + std::to_string(GetLineNumber()); }
};

using Events = std::vector<std::string>;

struct ScanCase
{
    const char *name;
    std::string text;
    Events expected;
};

TEST(CScriptParserTest, TagsAndAttributes)
{
    const ScanCase cases[] = {
        {"quoted, bare and named attributes", "[a x=1 y 2 z=\"p q\"]", {"tag [] a 0=<y> 1=<2> x=<1> z=<p q> @1"}},
        {"attributes over several lines", "[a\nb=1\n]", {"tag [] a b=<1> @3"}},
        {"comment inside a tag", "[a b=1;c]\n]", {"tag [] a b=<1> @2"}},
        {"name only", "[wait]", {"tag [] wait @1"}},
        {"empty tag makes nothing", "[]", {}},
        {"blanks around", "[  a   b = 2  ]", {"tag [] a b=<2> @1"}},
        {"later key wins", "[a k=1 k=2]", {"tag [] a k=<2> @1"}},
        {"escaped quote in a quoted value", "[a k=\"x\\\"y\"]", {"tag [] a k=<x\"y> @1"}},
        {"quoted value keeps newlines and brackets", "[a k=\"1\n]2\"]", {"tag [] a k=<1\n]2> @2"}},
        {"equals sign inside an unquoted value and name", "[a=b k=c=d]", {"tag [] a=b k=<c=d> @1"}},
        {"tab ends an unquoted value", "[a k=1\t2]", {"tag [] a 0=<2> k=<1> @1"}},
        {"escaped bracket in a value", "[a k=x\\]y]", {"tag [] a k=<x]y> @1"}},
        {"bare word before the bracket", "[a b c]", {"tag [] a 0=<b> 1=<c> @1"}},
        {"empty value", "[a k= ]", {"tag [] a k=<> @1"}},
        {"comment starters inside a quoted value", "[a k=\"x;y//z/*\"]", {"tag [] a k=<x;y//z/*> @1"}},
        {"tab inside a quoted value", "[a k=\"x\ty\"]", {"tag [] a k=<x\ty> @1"}},
        {"unterminated tag is dropped", "[a b=1", {}},
        {"unterminated quoted value", "[a b=\"1]", {}},
        // Each tag's entries are its own, however many tags came before it.
        {"entries of one tag never reach the next",
         "[a k=\"a value longer than a short string\" x y]\n[b k=1]\n[c z]\n[d k=1 k=22][e k=]",
         {"tag [] a 0=<x> 1=<y> k=<a value longer than a short string> @1", "tag [] b k=<1> @2", "tag [] c 0=<z> @3",
          "tag [] d k=<22> @4", "tag [] e k=<> @4"}},
        {"an unterminated tag after others", "[a k=1]\n[b k=2", {"tag [] a k=<1> @1"}},
        // Words are taken where they lie unless something in them needs a second look: a byte that begins a
        // comment starter but no comment stays in the word, and a comment cut after it still ends the word.
        {"a slash that opens no comment", "[a/b k=x/y z/]", {"tag [] a/b 0=<z/> k=<x/y> @1"}},
        {"a comment right after a slash in a word", "[a k=x/y//c\n m=1]", {"tag [] a k=<x/y> m=<1> @2"}},
        {"words copied and words in place sort together",
         "[a z=\"q\\\"r\" b=x\\]y m=plain\tn=1]",
         {"tag [] a b=<x]y> m=<plain> n=<1> z=<q\"r> @1"}},
    };
    for (const auto &c : cases)
    {
        CRecordingParser parser;
        EXPECT_EQ(parser.Run(c.text), c.expected) << c.name;
    }
}

TEST(CScriptParserTest, TextRunsAndLines)
{
    const ScanCase cases[] = {
        {"empty text", "", {}},
        {"one line", "hello\n", {"head @1", "text <hello> @1", "end <o> @1"}},
        {"no final newline", "hello", {"head @1", "text <hello> @1"}},
        {"comment ends the visible text", "1 ; 2\n", {"head @1", "text <1 > @1", "end < > @1"}},
        {"only a comment is no blank line", "// c\n", {}},
        {"tabs and returns only are a blank line", "\t\r\n", {"blank @1"}},
        {"blank line", "\n\n", {"blank @1", "blank @2"}},
        {"text then tag", "ab[t]\n", {"head @1", "text <ab> @1", "tag [] t @1"}},
        {"click wait", "ab@cd\n", {"head @1", "text <ab> @1", "special @ @1", "text <cd> @1", "end <d> @1"}},
        {"tabs and block comments vanish from text", "a\tb/*x\ny*/c\r\n", {"head @1", "text <abc> @2", "end <c> @2"}},
        {"escaped bracket and at sign", "a\\[b\\@\n", {"head @1", "text <a[b@> @1", "end <@> @1"}},
        {"escaped newline joins lines", "a\\\nb\n", {"head @1", "text <a\nb> @2", "end <b> @2"}},
        {"escaped comment starter", "a\\;b\n", {"head @1", "text <a;b> @1", "end <b> @1"}},
        {"lone escape at the end is dropped", "ab\\", {"head @1", "text <ab> @1"}},
        {"line starting with escape is text", "\\*x\n", {"head @1", "text <*x> @1", "end <x> @1"}},
        {"blanks before an asterisk make text", "  *x\n", {"head @1", "text <  *x> @1", "end <x> @1"}},
        {"unterminated block comment", "a/* b\n", {"head @1", "text <a> @2"}},
        {"line comment over multibyte characters",
         "1;\x82\xA0x\t\x82\xA0\n2\n",
         {"head @1", "text <1> @1", "end <1> @1", "head @2", "text <2> @2", "end <2> @2"}},
        // Whatever the skipping of tabs, returns and comments runs into the end of the text, one empty
        // run ends it.
        {"only a comment, no final newline", "//c", {"text <> @1"}},
        {"comment at the end of the last line", "1a\n;c", {"head @1", "text <1a> @1", "end <a> @1", "text <> @2"}},
        {"comment after a tag at the end", "[a]//c", {"tag [] a @1", "text <> @1"}},
        {"block comment at the end", "x\n/*c*/", {"head @1", "text <x> @1", "end <x> @1", "text <> @2"}},
        {"tab on the last line", "x\n\t", {"head @1", "text <x> @1", "end <x> @1", "head @2", "text <> @2"}},
    };
    for (const auto &c : cases)
    {
        CRecordingParser parser;
        EXPECT_EQ(parser.Run(c.text), c.expected) << c.name;
    }
}

TEST(CScriptParserTest, LineCommands)
{
    const ScanCase cases[] = {
        {"label", "*start\nx\n", {"command * start @2", "head @2", "text <x> @2", "end <x> @2"}},
        {"after a tab it is still a command", "\t*lbl\n", {"command * lbl @2"}},
        {"items are not trimmed", "*a b, c ,d\n", {"command * a <b> < c > <d> @2"}},
        {"item with escaped comma", "*a x\\,y\n", {"command * a <x,y> @2"}},
        {"crlf", "*a x,y\r\n", {"command * a <x> <y> @1"}},
        {"no items at the end", "*a", {"command * a @1"}},
        {"trailing comma at the end", "*a x,", {"command * a <x> @1"}},
        {"comment after the name", "*a ;c\n", {"command * a <> @2"}},
    };
    for (const auto &c : cases)
    {
        CRecordingParser parser;
        EXPECT_EQ(parser.Run(c.text), c.expected) << c.name;
    }

    CRecordingParser letters(true);
    EXPECT_EQ(letters.Run("msg first,second\n&x\n"), (Events{"command 0 msg <first> <second> @2", "command 0 &x @3"}));
    EXPECT_EQ(letters.Run("1abc\n"), (Events{"head @1", "text <1abc> @1", "end <c> @1"}));
}

TEST(CScriptParserTest, MultibyteTrailBytesAreNeverSyntax)
{
    // Shift_JIS: 0x95 0x5C has a backslash trail byte, 0x83 0x5D a closing-bracket trail byte and
    // 0x83 0x40 an at-sign trail byte.
    CRecordingParser parser;
    EXPECT_EQ(parser.Run("\x95\x5C"
                         "a\n"),
              (Events{"head @1",
                      "text <\x95\x5C"
                      "a> @1",
                      "end <a> @1"}));
    EXPECT_EQ(parser.Run("[t k=\x83\x5D]"), (Events{"tag [] t k=<\x83\x5D> @1"}));
    EXPECT_EQ(parser.Run("\x83\x40\n"), (Events{"head @1", "text <\x83\x40> @1", "end <\x83\x40> @1"}));
    EXPECT_EQ(parser.Run("*\x83\x5D,\x95\x5C\n"), (Events{"command * \x83\x5D,\x95\x5C @2"}));
    // EUC-JP and UTF-8: a whole character is the last character of a line.
    EXPECT_EQ(parser.Run("x\xA4\xA2\n", CHARSET::EUC), (Events{"head @1", "text <x\xA4\xA2> @1", "end <\xA4\xA2> @1"}));
    EXPECT_EQ(parser.Run("x\xE3\x80\x82\n", CHARSET::UTF8),
              (Events{"head @1", "text <x\xE3\x80\x82> @1", "end <\xE3\x80\x82> @1"}));
    // A comment body steps over whole characters too, so a "*" trail byte does not start its closer; the
    // comment also ends the line start, so no line head is reported.
    EXPECT_EQ(parser.Run("/* \x81\x2A/ */a\n"), (Events{"text <a> @1", "end <a> @1"}));
}

// Copies the text into a buffer of exactly its size (NUL included), so that AddressSanitizer sees any read
// past the end.
std::vector<std::string> RunExact(CRecordingParser &parser, const std::string &text, CHARSET kind)
{
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    parser.events.clear();
    parser.SetText(buffer.get(), kind);
    parser.Parse();
    return parser.events;
}

TEST(CScriptParserTest, TruncatedCharacterAtTheEndStopsAtTheNul)
{
    const char *texts[] = {"ab\x95", "[a k=\x95", "[a k=\"\x95", "*a \x95", "*\x95",
                           "/*\x95", "//\x95",    "\\\x95",      "[\x95",   "\xE3\x81"};
    for (CHARSET kind : {CHARSET::SJIS, CHARSET::EUC, CHARSET::UTF8})
    {
        for (const char *text : texts)
        {
            CRecordingParser parser;
            RunExact(parser, text, kind);
            EXPECT_EQ(parser.GetLineNumber(), 1) << text;
        }
    }
    CRecordingParser parser;
    EXPECT_EQ(RunExact(parser, "ab\x95", CHARSET::SJIS), (Events{"head @1", "text <ab\x95> @1"}));
}

TEST(CScriptParserTest, ReadUntilHonoursEachDelimiterSet)
{
    // Delimiter sets are told apart by content, also when passed in the same buffer or longer than usual.
    class CReader : public CScriptParser
    {
    public:
        std::string Read(const char *text, const char *delimiters)
        {
            SetText(text, CHARSET::SJIS);
            std::string out;
            ReadUntil(delimiters, out);
            return out;
        }
        std::string Token(const char *text, const char *delimiters)
        {
            SetText(text, CHARSET::SJIS);
            std::string out;
            ReadToken(delimiters, out);
            return out;
        }
    };
    CReader reader;
    char delimiters[16] = ",";
    EXPECT_EQ(reader.Read("ab,cd;ef", delimiters), "ab");
    std::strcpy(delimiters, ";");
    EXPECT_EQ(reader.Read("ab,cd;ef", delimiters), "ab,cd");
    EXPECT_EQ(reader.Read("abcdefghijklmnop", "ponmlkjih"), "abcdefg");
    EXPECT_EQ(reader.Read("abcdefghijklmnop", "ponmlkjiX"), "abcdefgh");
    EXPECT_EQ(reader.Read("a\\,b,c", ","), "a,b");
    EXPECT_EQ(reader.Token("a\\,b,c", ","), "a,b");
    EXPECT_EQ(reader.Token("ab\tcd,", ","), "ab"); // a tab ends a token
    EXPECT_EQ(reader.Read("ab\tcd,", ","), "ab\tcd");
}

TEST(CScriptParserTest, BaseScannerWithoutClassesReportsOnlyText)
{
    // No classes: brackets, at signs and asterisks are text; every ASCII letter at a line start opens a
    // line command.
    class CBare : public CScriptParser
    {
    public:
        int texts = 0;
        int commands = 0;

    protected:
        void OnText(std::string &) override { ++texts; }
        void OnLineCommand(char, const std::string &, std::vector<std::string> &) override { ++commands; }
    };
    CBare bare;
    const char *text = "[a]@*\nword x\n";
    bare.SetText(text, CHARSET::SJIS);
    bare.Parse();
    EXPECT_EQ(bare.texts, 1);
    EXPECT_EQ(bare.commands, 1);
}

TEST(CScriptParserTest, ATagWhoseTextHoldsAnOpeningBracketIsNotedAtItsFirstLine)
{
    struct Case
    {
        const char *text;
        CHARSET kind;
        std::vector<int32_t> lines;
        // The parse itself stays as it was: the events of the scan, each at the line where it ends.
        std::vector<std::string> events;
    };
    const Case cases[] = {
        // The next tag read as a parameter.
        {"[lyc id=bg file=image/bg.png\n[flip]\n",
         CHARSET::SJIS,
         {1},
         {"tag [] lyc 0=<[flip> file=<image/bg.png> id=<bg> @2"}},
        // A page of text read as bare words up to the next tag's "]".
        {"\n[font size=30\nSome text\n\n[rt]",
         CHARSET::UTF8,
         {2},
         {"blank @1", "tag [] font 0=<Some> 1=<text> 2=<[rt> size=<30> @5"}},
        {"[link label=a]Choice A[/link\n[rt]\n",
         CHARSET::SJIS,
         {1},
         {"tag [] link label=<a> @1", "text <Choice A> @1", "tag [] /link 0=<[rt> @2"}},
        // Inside quotes, escaped, or as the trail byte of a Shift_JIS character (0x83 0x5B), a bracket is text.
        {"[a x=\"[b]\"]", CHARSET::SJIS, {}, {"tag [] a x=<[b]> @1"}},
        {"[a x=\\[b]", CHARSET::SJIS, {}, {"tag [] a x=<[b> @1"}},
        {"[a x=\x83\x5B]", CHARSET::SJIS, {}, {"tag [] a x=<\x83\x5B> @1"}},
        // A tag that never closes has its own report (the dialect's error).
        {"[a]\n[b x=1 [c", CHARSET::SJIS, {}, {"tag [] a @1"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        CRecordingParser parser;
        EXPECT_EQ(parser.Run(c.text, c.kind), c.events);
        EXPECT_EQ(parser.GetTagsWithBracketInside(), c.lines);
    }
}

} // namespace
} // namespace tavmere
