// The scenario dialect: blocks, labels, line tags, preprocessor tags, if/loop structure, Lua capture and
// the error texts, in Shift_JIS, EUC-JP and UTF-8 scenarios.
#include "script/CTavmereParser.h"

#include "files/CPackFile.h"
#include "files/SettingsFile.h"
#include "foundation/CIni.h"
#include "foundation/TempDirectory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

using Blocks = std::vector<std::string>;

// One line per block: "tag key=value ... @line", with the internal names' 0x0B shown as "~".
std::string Describe(const CScriptBlock &block)
{
    auto show = [](const std::string &s) {
        std::string out = s;
        for (char &c : out)
            if (c == '\x0b')
                c = '~';
        return out;
    };
    std::string out = show(block.GetTagName());
    for (const auto &a : block.GetAttributes())
        out += " " + show(a.first) + "=" + a.second;
    return out + " @" + std::to_string(block.GetLine());
}

std::shared_ptr<CIni> Ini(const char *text)
{
    auto ini = std::make_shared<CIni>();
    ini->Parse(text);
    return ini;
}

struct Parsed
{
    Blocks blocks;
    std::vector<std::string> errors;
    CTavmereParser::LabelMap labels;
};

// Parses from a buffer of exactly the text's size, so that a read past the end shows under AddressSanitizer.
// Letter line commands are off unless asked for, so that ASCII test lines are message text.
Parsed Parse(const std::string &text, CHARSET kind = CHARSET::UTF8, std::shared_ptr<CIni> ini = nullptr,
             bool letterCommands = false)
{
    std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    CTavmereParser parser(std::move(ini));
    parser.SetLetterLineCommands(letterCommands);
    parser.SetText(buffer.get(), kind);
    parser.Parse();
    Parsed result;
    for (const auto &block : parser.GetBlocks())
        result.blocks.push_back(Describe(block));
    // The tables read each mistake as an author is told it, less the file's name.
    for (const CTavmereParser::CParseMistake &mistake : parser.GetMistakes())
        result.errors.push_back("(" + std::to_string(mistake.line) +
                                "): " + (mistake.tag.empty() ? std::string() : mistake.tag + " ") + mistake.message);
    result.labels = parser.GetLabels();
    return result;
}

TEST(CTavmereParserTest, IfElseifElseResolvesJumps)
{
    const Parsed p = Parse("[if exp=a]\none\n[elseif exp=b]\ntwo\n[else]\nthree\n[/if]\n[end]");
    EXPECT_EQ(p.blocks, (Blocks{
                            "if ~index=3 exp=a @1", // 0x0B sorts before letters
                            "print data=one @2",
                            "~goto ~index=7 @0",
                            "elseif ~index=6 exp=b @3",
                            "print data=two @4",
                            "~goto ~index=7 @0",
                            "print data=three @6",
                            "end @8",
                        }));
    EXPECT_TRUE(p.errors.empty());
}

TEST(CTavmereParserTest, LoopJumpsBack)
{
    const Parsed p = Parse("[loop]\nbody\n[/loop]\n[after]");
    EXPECT_EQ(p.blocks, (Blocks{"loop ~index=3 @1", "print data=body @2", "~goto ~index=0 @0", "after @4"}));
}

TEST(CTavmereParserTest, NestedStructures)
{
    struct Case
    {
        const char *text;
        Blocks blocks;
    };
    const Case cases[] = {
        {"[if]a\n[/if][x]", {"if ~index=2 @1", "print data=a @1", "x @2"}},
        {"[if][if]a\n[else]b\n[/if][/if]",
         {"if ~index=5 @1", "if ~index=4 @1", "print data=a @1", "~goto ~index=5 @0", "print data=b @2"}},
        {"[loop][if][loop][/loop][/if][/loop]",
         {"loop ~index=5 @1", "if ~index=4 @1", "loop ~index=4 @1", "~goto ~index=2 @0", "~goto ~index=0 @0"}},
        {"[if][elseif][elseif][/if]",
         {"if ~index=2 @1", "~goto ~index=5 @0", "elseif ~index=4 @1", "~goto ~index=5 @0", "elseif ~index=5 @1"}},
    };
    for (const auto &c : cases)
    {
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.blocks, c.blocks) << c.text;
        EXPECT_TRUE(p.errors.empty()) << c.text;
    }
}

TEST(CTavmereParserTest, WronglyNestedStructureReportsAndGoesOn)
{
    struct Case
    {
        const char *text;
        Blocks blocks;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"[/if]\n[a]", {"a @2"}, {"(1): /if に対応する if が見つかりません。"}},
        {"\n[/loop][a]", {"a @2"}, {"(2): /loop に対応する loop が見つかりません。"}},
        {"[else]", {}, {"(1): else に対応する if が見つかりません。"}},
        {"[elseif]", {}, {"(1): elseif に対応する if が見つかりません。"}},
        {"[if]\n[else]\n[else]\n[/if]",
         {"if ~index=2 @1", "~goto ~index=2 @0"},
         {"(3): else の次に else がきています。"}},
        {"[if]\n[else]\n[elseif]\n[/if]",
         {"if ~index=2 @1", "~goto ~index=2 @0"},
         {"(3): else の次に elseif がきています。"}},
        {"[if][/if][/if]", {"if ~index=1 @1"}, {"(1): /if に対応する if が見つかりません。"}},
        // A block still open at the end of the file is told at the line of its tag and closed there.
        {"[if]\n[a]", {"if ~index=2 @1", "a @2"}, {"(1): [if] 対応する /if または /loop が見つかりません。"}},
        {"[if]\n[a]\n[else]\n[b]",
         {"if ~index=3 @1", "a @2", "~goto ~index=4 @0", "b @4"},
         {"(1): [if] 対応する /if または /loop が見つかりません。"}},
        {"[if]\n[elseif]\n[a]",
         {"if ~index=2 @1", "~goto ~index=4 @0", "elseif ~index=4 @2", "a @3"},
         {"(1): [if] 対応する /if または /loop が見つかりません。"}},
        {"[loop]\n[if]\n[a]\n[if][/if]",
         {"loop ~index=4 @1", "if ~index=4 @2", "a @3", "if ~index=4 @4"},
         {"(1): [loop] 対応する /if または /loop が見つかりません。",
          "(2): [if] 対応する /if または /loop が見つかりません。"}},
        {"[if][loop]",
         {"if ~index=2 @1", "loop ~index=2 @1"},
         {"(1): [if] 対応する /if または /loop が見つかりません。",
          "(1): [loop] 対応する /if または /loop が見つかりません。"}},
        {"[loop][loop][/loop]",
         {"loop ~index=3 @1", "loop ~index=3 @1", "~goto ~index=1 @0"},
         {"(1): [loop] 対応する /if または /loop が見つかりません。"}},
    };
    for (const auto &c : cases)
    {
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.blocks, c.blocks) << c.text;
        EXPECT_EQ(p.errors, c.errors) << c.text;
    }
}

TEST(CTavmereParserTest, MessageTextClickWaitsAndTags)
{
    struct Case
    {
        const char *text;
        Blocks blocks;
    };
    const Case cases[] = {
        {"Hello@World\n", {"print data=Hello @1", "@ @1", "print data=World @1"}},
        {"  \\ x\n", {"print data= x @1"}},
        {"   \n", {}},
        {"  a b \n", {"print data=a b  @1"}},
        {"x[l]y\n", {"print data=x @1", "l @1", "print data=y @1"}},
        {"[a]\n", {"a @1"}},
        {"a\\\nb\n", {"print data=a\nb @2"}},
        {"@", {"@ @1"}},
        {"\\@@", {"print data=@ @1", "@ @1"}},
        // An empty run before a tag still makes its block.
        {"\\[t]", {"print data=[t] @1"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Parse(c.text).blocks, c.blocks) << c.text;
}

// "//" and ";" begin a comment in message text as anywhere outside quotes: a URL in text loses its rest, its
// click wait with it, unless a character of the starter is escaped. Inside a quoted value nothing is a comment.
TEST(CTavmereParserTest, ACommentStarterInMessageTextAndHowToWriteIt)
{
    const std::pair<const char *, Blocks> cases[] = {
        {"See http://example.com/a@\n", {"print data=See http: @1"}},
        {"See http:/\\/example.com/a@\n", {"print data=See http://example.com/a @1", "@ @1"}},
        {"See http:\\/\\/example.com/a@\n", {"print data=See http://example.com/a @1", "@ @1"}},
        {"Wait; what?@\n", {"print data=Wait @1"}},
        {"Wait\\; what?@\n", {"print data=Wait; what? @1", "@ @1"}},
        {"[print data=\"http://example.com/a\"]@\n", {"print data=http://example.com/a @1", "@ @1"}},
        {"[link url=\"a;b//c\"]\n", {"link url=a;b//c @1"}},
    };
    for (const auto &[text, blocks] : cases)
        EXPECT_EQ(Parse(text).blocks, blocks) << text;
}

// A scenario whose last line ends in a comment, with no newline after it, ends with one empty "print".
TEST(CTavmereParserTest, ACommentAtTheVeryEndLeavesOneEmptyPrint)
{
    const std::pair<const char *, Blocks> cases[] = {
        {"//c", {"print data= @1"}},
        {"1a\n;c", {"print data=1a @1", "print data= @2"}},
        {"[a]//c", {"a @1", "print data= @1"}},
        {"[a]//c\n", {"a @1"}},
    };
    for (const auto &[text, blocks] : cases)
        EXPECT_EQ(Parse(text, CHARSET::SJIS, nullptr, true).blocks, blocks) << text;
}

TEST(CTavmereParserTest, Labels)
{
    const Parsed p = Parse("*start\n*also\nText\n*later\n[a]\n*start2\n*start\n");
    EXPECT_EQ(p.labels.at("also"), 0);
    EXPECT_EQ(p.labels.at("later"), 1);
    EXPECT_EQ(p.labels.at("start"), 2); // a later label of the same name wins
    EXPECT_EQ(p.labels.at("start2"), 2);
    EXPECT_EQ(p.labels.size(), 4u);
}

TEST(CTavmereParserTest, LabelsWrittenMoreThanOnceAreListedWithTheirLines)
{
    const std::string text = "*start\n*also\nText\n*later\n[a]\n*start2\n*start\n*also\n*start\n*once\n";
    CTavmereParser parser(nullptr);
    parser.SetLetterLineCommands(false);
    parser.SetText(text.c_str(), CHARSET::UTF8);
    parser.Parse();
    const std::vector<CTavmereParser::CRepeatedLabel> repeated = parser.GetRepeatedLabels();
    ASSERT_EQ(repeated.size(), 2u);
    EXPECT_EQ(repeated[0].name, "start");
    EXPECT_EQ(repeated[0].lines, (std::vector<int32_t>{1, 7, 9}));
    EXPECT_EQ(repeated[1].name, "also");
    EXPECT_EQ(repeated[1].lines, (std::vector<int32_t>{2, 8}));
    // Jumps reach the last one.
    EXPECT_EQ(parser.GetLabels().at("start"), 2);

    CTavmereParser distinct(nullptr);
    distinct.SetText("*a\n*b\n*ab\n", CHARSET::UTF8);
    distinct.Parse();
    EXPECT_TRUE(distinct.GetRepeatedLabels().empty());
}

TEST(CTavmereParserTest, LineTagsThroughTagSettings)
{
    auto ini = Ini("[msg]\n0=name\n1=text\n[one]\n0=v\n");
    struct Case
    {
        const char *text;
        Blocks blocks;
        std::vector<std::string> errors;
    };
    // A line command belongs to the line it stands on (reading it steps past its end of line).
    const Case cases[] = {
        {"msg first,second\n", {"msg name=first text=second @1"}, {}},
        {"msg  a , b\n", {"msg name=a  text= b @1"}, {}},
        {"msg a,b,c\n",
         {},
         {"(1): "
          "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、不足しているた"
          "め、無視されます。"}},
        {"other x\n",
         {},
         {"(1): "
          "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、不足しているた"
          "め、無視されます。"}},
        {"bare\n", {"bare @1"}, {}},
        {"one a\\,b\n", {"one v=a,b @1"}, {}},
    };
    for (const auto &c : cases)
    {
        const Parsed p = Parse(c.text, CHARSET::UTF8, ini, true);
        EXPECT_EQ(p.blocks, c.blocks) << c.text;
        EXPECT_EQ(p.errors, c.errors) << c.text;
    }
    // Without settings only commands with items are refused.
    const Parsed none = Parse("msg a\nbare\n", CHARSET::UTF8, nullptr, true);
    EXPECT_EQ(none.blocks, (Blocks{"bare @2"}));
    EXPECT_EQ(
        none.errors,
        (std::vector<std::string>{
            "(1): スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。"}));
}

TEST(CTavmereParserTest, LinetagPreprocessor)
{
    auto ini = Ini("[msg]\n0=t\n");
    // A prefix character opens line commands besides "*"; letters stop doing so.
    EXPECT_EQ(Parse("[&linetag allow=1 prefix=#]\n#msg hi\nmsg hi\n*l\n", CHARSET::UTF8, ini, true).blocks,
              (Blocks{"msg t=hi @2", "print data=msg hi @3"}));
    // allow without a prefix: letters open commands again, other prefixes are dropped.
    EXPECT_EQ(Parse("[&linetag allow=1 prefix=#][&linetag allow=2]\n#x\nmsg hi\n", CHARSET::UTF8, ini).blocks,
              (Blocks{"print data=#x @2", "msg t=hi @3"}));
    // allow 0 or missing: only "*".
    const Parsed off = Parse("[&linetag]\nmsg hi\n*lbl\n[a]", CHARSET::UTF8, ini, true);
    EXPECT_EQ(off.blocks, (Blocks{"print data=msg hi @2", "a @4"}));
    EXPECT_EQ(off.labels.at("lbl"), 1);
    EXPECT_TRUE(off.errors.empty());
}

TEST(CTavmereParserTest, ScpsupportInsertsAfterLineEnds)
{
    const std::string stop = "\xE3\x80\x82"; // ideographic full stop, UTF-8
    const Parsed p =
        Parse("[&scpsupport mode=add char=" + stop + " command=r]" + "[&scpsupport mode=addsp command=@]\n" + //
              "A" + stop + "\nB\nC[t]\n");
    EXPECT_EQ(p.blocks,
              (Blocks{"print data=A" + stop + " @2", "r @2", "print data=B @3", "@ @3", "print data=C @4", "t @4"}));

    // The same in Shift_JIS, where the full stop is 0x81 0x42 and "B" as a trail byte is no line end of its own.
    EXPECT_EQ(Parse("[&scpsupport mode=add char=\x81\x42 command=r]\nA\x81\x42\nB\n", CHARSET::SJIS).blocks,
              (Blocks{"print data=A\x81\x42 @2", "r @2", "print data=B @3"}));
    EXPECT_EQ(Parse("[&scpsupport mode=add char=B command=r]\nA\x81\x42\nB\n", CHARSET::SJIS).blocks,
              (Blocks{"print data=A\x81\x42 @2", "print data=B @3", "r @3"}));

    // Commands accumulate per character; "init" (or no attributes) clears them; "[]" makes nothing.
    EXPECT_EQ(Parse("[&scpsupport mode=add command=a][&scpsupport mode=add command=b]\nx\n").blocks,
              (Blocks{"print data=x @2", "a @2", "b @2"}));
    EXPECT_EQ(Parse("[&scpsupport mode=add command=a][&scpsupport]\nx\n").blocks, (Blocks{"print data=x @2"}));
    EXPECT_EQ(Parse("[&scpsupport mode=add command=a][&scpsupport mode=init x=1]\nx\n").blocks,
              (Blocks{"print data=x @2"}));
    EXPECT_EQ(Parse("[&scpsupport mode=add]\nx\n").blocks, (Blocks{"print data=x @2"}));

    for (const char *bad : {"[&scpsupport char=a]", "[&scpsupport mode=other]"})
        EXPECT_EQ(Parse(bad).errors, (std::vector<std::string>{"(1): &scpsupport modeパラメータが不正です。"})) << bad;
}

TEST(CTavmereParserTest, AutoinsertPoints)
{
    const std::string setup = "[&autoinsert target=blankline command=\"[bl]\"]"
                              "[&autoinsert target=linehead command=\"[lh]\"]"
                              "[&autoinsert target=lineend command=\"[le]\"]"
                              "[&autoinsert target=nothing command=\"[no]\"]\n";
    EXPECT_EQ(Parse(setup + "Text\n\n  \nTag[x]\n").blocks,
              (Blocks{"lh @2", "print data=Text @2", "le @2", "bl @3", "lh @4", "le @4", "lh @5", "print data=Tag @5",
                      "x @5"}));
    // A missing command switches the insertion off.
    EXPECT_EQ(Parse("[&autoinsert target=linehead command=\"[lh]\"][&autoinsert target=linehead]\nA\n").blocks,
              (Blocks{"print data=A @2"}));
    // Inserted text shares the line count (its newlines count too), and inserts nothing of its own.
    EXPECT_EQ(Parse("[&autoinsert target=lineend command=\"\nz\n\"]\nA\nB\n").blocks,
              (Blocks{"print data=A @4", "print data=z @5", "print data=B @7", "print data=z @8"}));
}

TEST(CTavmereParserTest, InsertedTextMayReplaceItsOwnSetting)
{
    // The line-head text changes the line-head setting while it is being parsed.
    const std::string inner = "[&autoinsert target=linehead command=\\\"[second]\\\"][first]";
    const Parsed p = Parse("[&autoinsert target=linehead command=\"" + inner + "\"]\nA\nB\n");
    EXPECT_EQ(p.blocks, (Blocks{"first @2", "print data=A @2", "second @3", "print data=B @3"}));
    const Parsed q = Parse("[&scpsupport mode=add command=\"&scpsupport mode=init\"]\nA\nB\n");
    EXPECT_EQ(q.blocks, (Blocks{"print data=A @2", "print data=B @3"}));
}

TEST(CTavmereParserTest, UnknownPreprocessorTag)
{
    EXPECT_EQ(Parse("\n[&pragma x=1]").errors,
              (std::vector<std::string>{"(2): 未知のプリプロセッサ &pragma が見つかりました。無視されます。"}));
}

TEST(CTavmereParserTest, LuaBlocksAreCapturedRaw)
{
    const Parsed p = Parse("[lua]\nlocal s = \"[x]\" -- ; @ \\\nprint(s)\n[/lua]\n[next]");
    EXPECT_EQ(p.blocks, (Blocks{"lua script=\nlocal s = \"[x]\" -- ; @ \\\nprint(s)\n @4", "next @5"}));

    // "[/lua]" at a line start: the newline after it is a blank line.
    const Parsed blank = Parse("[&autoinsert target=blankline command=\"[bl]\"][lua]a\n[/lua]\nT\n");
    EXPECT_EQ(blank.blocks, (Blocks{"lua script=a\n @2", "bl @2", "print data=T @3"}));

    // Attributes of the tag stay; without "[/lua]" the capture takes the rest and no script is set.
    EXPECT_EQ(Parse("[lua name=x]print(1)[/lua]").blocks, (Blocks{"lua name=x script=print(1) @1"}));
    EXPECT_EQ(Parse("[lua]print(1)\n[/lu").blocks, (Blocks{"lua @2"}));
}

// The parser tells how far it read; everything before that point is overwritten as soon as it is told. A parser that
// looked back (a text run's blanks, a Lua chunk, a quoted value over lines, inserted texts) would read otherwise.
TEST(CTavmereParserTest, TextBeforeTheToldReadPointIsNeverLookedAtAgain)
{
    std::string chapter = "[&autoinsert target=lineend command=\"[le]\"]\n";
    for (int i = 0; i < 2000; ++i)
    {
        const std::string n = std::to_string(i);
        chapter += "*label" + n + "\n  \\ blanks kept from the escape " + n + "[r]\n" +
                   "\xE3\x80\x8C\xE3\x81\x93\xE3\x80\x8D said she; // a comment\n" + "[lyc id=" + n +
                   " file=\"image/\nbg.png\" left=1 left=2 bare]@\n" + "[se file=sound/bell" + n +
                   ".ogg ; a comment in a tag\n volume=80]" + "[if exp=\"f.a==" + n + "\"][lua]\nx = " + n +
                   " -- [lua]\n[/lua][else]\t/* c */text[/if]\n";
    }
    const auto run = [&](bool overwrite) {
        std::string text = chapter;
        const char *begin = text.c_str();
        const char *told = begin;
        int tellings = 0;
        CTavmereParser parser(nullptr);
        parser.SetText(begin, CHARSET::UTF8);
        parser.SetReadProgress([&](const char *point) {
            // Points in the text only (inserted texts are read elsewhere), never going back.
            if (point < begin || point > begin + text.size())
                return;
            EXPECT_GE(point, told);
            if (overwrite)
                std::memset(&text[0] + (told - begin), '[', static_cast<size_t>(point - told));
            told = point;
            ++tellings;
        });
        parser.Parse();
        Parsed result;
        for (const auto &block : parser.GetBlocks())
            result.blocks.push_back(Describe(block));
        for (const CTavmereParser::CParseMistake &mistake : parser.GetMistakes())
            result.errors.push_back(std::to_string(mistake.line) + " " + mistake.message);
        result.labels = parser.GetLabels();
        EXPECT_GT(tellings, 2);
        return result;
    };
    const Parsed kept = run(false);
    const Parsed overwritten = run(true);
    EXPECT_EQ(overwritten.blocks, kept.blocks);
    EXPECT_EQ(overwritten.errors, kept.errors);
    EXPECT_EQ(overwritten.labels, kept.labels);
    ASSERT_GT(kept.blocks.size(), 10000u);
    EXPECT_EQ(kept.blocks[0], "print data= blanks kept from the escape 0 @3");
}

TEST(CTavmereParserTest, LuaCaptureStepsOverMultibyteCharacters)
{
    // Shift_JIS 0x83 0x5B: its trail byte is "[", so "[/lua]" does not start inside it.
    EXPECT_EQ(Parse("[lua]\x83[/lua]x[/lua]", CHARSET::SJIS).blocks, (Blocks{"lua script=\x83[/lua]x @1"}));
    // A lead byte at the very end: the capture stops at the NUL.
    EXPECT_EQ(Parse("[lua]abc\x83", CHARSET::SJIS).blocks, (Blocks{"lua @1"}));
    EXPECT_EQ(Parse("[lua]abc\xF0\x9F", CHARSET::UTF8).blocks, (Blocks{"lua @1"}));
}

TEST(CTavmereParserTest, MultibyteScenarios)
{
    // Shift_JIS "表" is 0x95 0x5C and "ソ" is 0x83 0x5C; "ー" is 0x81 0x5B, "ン" 0x83 0x93, "] " trail 0x5D in 0x83
    // 0x5D.
    EXPECT_EQ(Parse("\x95\x5C\x83\x5C\n", CHARSET::SJIS).blocks, (Blocks{"print data=\x95\x5C\x83\x5C @1"}));
    EXPECT_EQ(Parse("[t v=\x83\x5D w=\x81\x5B]", CHARSET::SJIS).blocks, (Blocks{"t v=\x83\x5D w=\x81\x5B @1"}));
    EXPECT_EQ(Parse("\x83\x40\n", CHARSET::SJIS).blocks, (Blocks{"print data=\x83\x40 @1"}));
    EXPECT_EQ(Parse("\xA4\xA2\\@\n", CHARSET::EUC).blocks, (Blocks{"print data=\xA4\xA2@ @1"}));
    EXPECT_EQ(Parse("[t v=\xE3\x81\x82]", CHARSET::UTF8).blocks, (Blocks{"t v=\xE3\x81\x82 @1"}));
    // The same bytes read as UTF-8 are separate characters: 0x5C escapes the "@".
    EXPECT_EQ(Parse("\x95\x5C@\n", CHARSET::UTF8).blocks, (Blocks{"print data=\x95@ @1"}));
}

TEST(CTavmereParserTest, ErrorTextsFollowTheCharsetOfTheScenario)
{
    // Bytes as Python's cp932 and euc_jp codecs encode the messages.
    EXPECT_EQ(Parse("[/if]", CHARSET::SJIS).errors,
              (std::vector<std::string>{"(1): \x2F\x69\x66\x20\x82\xC9\x91\xCE\x89\x9E\x82\xB7\x82\xE9\x20\x69\x66\x20"
                                        "\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42"}));
    EXPECT_EQ(Parse("[/if]", CHARSET::EUC).errors,
              (std::vector<std::string>{"(1): \x2F\x69\x66\x20\xA4\xCB\xC2\xD0\xB1\xFE\xA4\xB9\xA4\xEB\x20\x69\x66\x20"
                                        "\xA4\xAC\xB8\xAB\xA4\xC4\xA4\xAB\xA4\xEA\xA4\xDE\xA4\xBB\xA4\xF3\xA1\xA3"}));
    // The tag name stays as written, between the converted parts.
    EXPECT_EQ(Parse("[&\x95\x5C]", CHARSET::SJIS).errors,
              (std::vector<std::string>{
                  "(1): \x96\xA2\x92\x6D\x82\xCC\x83\x76\x83\x8A\x83\x76\x83\x8D\x83\x5A\x83\x62\x83\x54\x20"
                  "&\x95\x5C"
                  "\x20\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB5\x82\xBD\x81\x42\x96\xB3\x8E\x8B"
                  "\x82\xB3\x82\xEA\x82\xDC\x82\xB7\x81\x42"}));
}

TEST(CTavmereParserTest, DamagedTextNeverReadsPastTheEnd)
{
    const char *texts[] = {"[tag a=1",  "[tag a=\"1", "text\x83", "[t v=\x83", "*lbl\x83",  "[lua]\x83",
                           "/* \x83",   "[if]\x83",   "\\",       "[",         "[&linetag", "msg a,\x83",
                           "[a \"\x83", "\xFF",       "\xE3\x81", "[t\xE3"};
    for (CHARSET kind : {CHARSET::SJIS, CHARSET::EUC, CHARSET::UTF8})
        for (const char *text : texts)
        {
            Parse(text, kind, Ini("[msg]\n0=a\n1=b\n"), true);
            Parse(text, kind, nullptr, false);
        }
    // An unterminated tag is dropped with an error naming it; the text before it stays.
    const Parsed p = Parse("before\n[tag a=1");
    EXPECT_EQ(p.blocks, (Blocks{"print data=before @1"}));
    EXPECT_EQ(p.errors,
              (std::vector<std::string>{"(2): タグ tag が閉じられないままファイルが終わりました。無視されます。"}));
    // In a Shift_JIS scenario the error is Shift_JIS too.
    const Parsed sjis = Parse("[wait", CHARSET::SJIS);
    ASSERT_EQ(sjis.errors.size(), 1u);
    EXPECT_EQ(sjis.errors[0].substr(0, 14), "(1): \x83\x5e\x83\x4f wait");
}

TEST(CTavmereParserTest, TakeBlocksHandsTheListOver)
{
    CTavmereParser parser(nullptr);
    const char *text = "a\n[b]";
    parser.SetText(text, CHARSET::SJIS);
    parser.Parse();
    CTavmereParser::BlockList blocks;
    parser.TakeBlocks(blocks);
    EXPECT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(parser.GetBlocks().empty());
}

TEST(CTavmereParserTest, ReadsTagIniThroughThePackLayer)
{
    testing::TempDirectory dir;
    dir.Write("tag.ini", "[msg]\r\n0=name\r\n");
    CPackFile::ClearCache();
    {
        CTavmereParser parser;
        EXPECT_NE(parser.GetTagSettings(), nullptr);
        const char *text = "msg Alice\n";
        parser.SetText(text, CHARSET::SJIS);
        parser.Parse();
        ASSERT_EQ(parser.GetBlocks().size(), 1u);
        EXPECT_EQ(Describe(parser.GetBlocks()[0]), "msg name=Alice @1");
    }
    std::remove("tag.ini");
    CPackFile::ClearCache();
    {
        CTavmereParser parser;
        EXPECT_EQ(parser.GetTagSettings(), nullptr);
    }
    CPackFile::ClearCache();
}

TEST(CTavmereParserTest, ATagIniLargerThanTheCapIsNotUsed)
{
    testing::TempDirectory dir;
    const std::string head = "[msg]\r\n0=name\r\n;";
    dir.Write("tag.ini", head + std::string(kMaxSettingsFileSize + 1 - head.size(), 'x'));
    CPackFile::ClearCache();
    {
        testing::LogCapture log;
        CTavmereParser parser;
        EXPECT_EQ(parser.GetTagSettings(), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].text.find("tag.ini"), std::string::npos);
    }
    CPackFile::ClearCache();
}

// A tag whose "]" never comes swallows the rest of the file; it is reported where it opens, not where the file ends.
TEST(CTavmereParserTest, AnUnclosedTagIsReportedAtTheLineWhereItOpens)
{
    const Parsed p = Parse("[a]\n\n[b x=1\ny=2\n\ntext\n");
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].rfind("(3): タグ b", 0), 0u) << p.errors[0];
}

// A lead byte left before a closing quote takes the quote in as its trail byte: the value runs on over the line
// break and the next tag. The parse stays as it was; the line of the stray byte is told.
TEST(CTavmereParserTest, AQuoteTakenInByAStrayLeadByteIsToldAtItsLine)
{
    struct Case
    {
        const char *text;
        CHARSET kind;
        std::vector<std::string> errors;
    };
    const std::string taken = " before the closing quote begins a multibyte character, which takes the quote in: the "
                              "value runs on over the line break and what follows, up to the next quote";
    const Case cases[] = {
        // The [save] of the next line goes into the value.
        {"[a]\n[var data=\"x\x83\"]\n[save file=\"s.dat\"]\n",
         CHARSET::SJIS,
         {"(2): [var data=\"...] the byte 0x83" + taken}},
        {"[var data=\"x\xE3\"]\n[save file=\"s.dat\"]\n",
         CHARSET::UTF8,
         {"(1): [var data=\"...] the byte 0xE3" + taken}},
        {"[var data=\"x\xA4\"]\n[save file=\"s.dat\"]\n",
         CHARSET::EUC,
         {"(1): [var data=\"...] the byte 0xA4" + taken}},
        // The stray byte on the second line of a value that spans lines, after an escape, or escaped itself.
        {"[var data=\"one\ntwo\x83\"]\n[s]\n\"]\n", CHARSET::SJIS, {"(2): [var data=\"...] the byte 0x83" + taken}},
        {"[var data=\"\\\\\x83\"]\n[s f=\"\"]\n", CHARSET::SJIS, {"(1): [var data=\"...] the byte 0x83" + taken}},
        {"[var data=\"\\\x83\"]\n[s f=\"\"]\n", CHARSET::SJIS, {"(1): [var data=\"...] the byte 0x83" + taken}},
        // Quoted values that hold line breaks and whole characters, a quote taken in on a value that ends on its
        // own line, and a lead byte before a quote outside a quoted value say nothing.
        {"[var data=\"\x95\x5C\n\x83\x5C\"]\n[s]\n", CHARSET::SJIS, {}},
        {"[var data=\"\xE3\x81\x82\n\"]\n", CHARSET::UTF8, {}},
        {"[var data=\"x\x83\" y=\"z\"]\n", CHARSET::SJIS, {}},
        {"[var data=x\x83\"]\n[s]\n", CHARSET::SJIS, {}},
        // Read as UTF-8, 0x83 is no lead byte.
        {"[var data=\"x\x83\"]\n[s]\n", CHARSET::UTF8, {}},
    };
    for (const Case &c : cases)
    {
        const Parsed parsed = Parse(c.text, c.kind);
        EXPECT_EQ(parsed.errors, c.errors) << c.text;
    }
    // The value is read as before: the quote, the line break and the next tag are in it.
    const Parsed parsed = Parse("[var data=\"x\x83\"]\n[save]\"]\n", CHARSET::SJIS);
    EXPECT_EQ(parsed.blocks, (Blocks{"var data=x\x83\"]\n[save] @2"}));
}

// A line break is never a trail byte: a lead byte cut off at the end of a comment, label or text line is told at
// its line, and the next line and the count of lines stay as written, with LF and CRLF ends alike.
TEST(CTavmereParserTest, ACharacterCutByALineBreakIsToldAndTheNextLineKept)
{
    struct Case
    {
        const char *text;
        CHARSET kind;
        Blocks tags; // the blocks that are not message text
        std::vector<std::string> errors;
    };
    const auto cut = [](const char *byte, int line) {
        return "(" + std::to_string(line) + "): the line ends in the byte " + byte +
               ", which begins a multibyte character the line break cuts off: the byte is kept as read, and the next "
               "line is read as a line of its own";
    };
    const Case cases[] = {
        {"; note\x83\n[a]\n[b]\n", CHARSET::SJIS, {"a @2", "b @3"}, {cut("0x83", 1)}},
        {"; note\xE3\x81\n[a]\n[b]\n", CHARSET::UTF8, {"a @2", "b @3"}, {cut("0xE3", 1)}},
        {"; note\xA4\n[a]\n", CHARSET::EUC, {"a @2"}, {cut("0xA4", 1)}},
        {"*start\x83\n[a]\n[b]\n", CHARSET::SJIS, {"a @2", "b @3"}, {cut("0x83", 1)}},
        {"*start\xF0\x9F\n[a]\n", CHARSET::UTF8, {"a @2"}, {cut("0xF0", 1)}},
        {"[a]\ntext\x83\n[b]\n\n[c]\n", CHARSET::SJIS, {"a @1", "b @3", "c @5"}, {cut("0x83", 2)}},
        {"[a]\ntext\xE3\x81\n[b]\n[c]\n", CHARSET::UTF8, {"a @1", "b @3", "c @4"}, {cut("0xE3", 2)}},
        {"; note\x83\r\n[a]\r\n[b]\r\n", CHARSET::SJIS, {"a @2", "b @3"}, {cut("0x83", 1)}},
        // Whole characters at the ends of lines, and 0x83 in UTF-8 (no lead byte there), say nothing.
        {"; \x83\x40\n*start\x83\x40\ntext\x83\x40\n[a]\n", CHARSET::SJIS, {"a @4"}, {}},
        {"; note\xE3\x81\x82\ntext\x83\n[a]\n", CHARSET::UTF8, {"a @3"}, {}},
    };
    for (const Case &c : cases)
    {
        const Parsed parsed = Parse(c.text, c.kind);
        Blocks tags;
        for (const std::string &block : parsed.blocks)
            if (block.compare(0, 6, "print ") != 0)
                tags.push_back(block);
        EXPECT_EQ(tags, c.tags) << c.text;
        EXPECT_EQ(parsed.errors, c.errors) << c.text;
    }
    // The label keeps the byte it was written with; the text keeps its line.
    const Parsed label = Parse("*start\x83\n[a]\n", CHARSET::SJIS);
    EXPECT_EQ(label.labels.count("start\x83"), 1u);
    EXPECT_EQ(Parse("text\x83\n[a]\n", CHARSET::SJIS).blocks, (Blocks{"print data=text\x83 @1", "a @2"}));
}

// A line that begins with "*" is a label whatever follows; text after the name on that line is told as dropped,
// with the text itself, and an escaped star begins a line of text.
TEST(CTavmereParserTest, TextAfterALabelNameIsToldAsDropped)
{
    struct Case
    {
        const char *text;
        const char *label; // "" for none
        std::vector<std::string> errors;
    };
    const std::string head = "(1): a line that begins with \"*\" is a label: this one is named ";
    const std::string tail = "\", is dropped (write \"\\*\" to begin a line of text with a star)";
    const Case cases[] = {
        {"*sigh* she said, and walked on.@\n[a]\n",
         "sigh*",
         {head + "\"sigh*\", and the rest of the line, \"she said, and walked on.@" + tail}},
        {"*start  extra\r\n[a]\r\n", "start", {head + "\"start\", and the rest of the line, \"extra" + tail}},
        {"*start  \n[a]\n", "start", {}},
        {"*start\n[a]\n", "start", {}},
        {"*start|Chapter one\n[a]\n",
         "start|Chapter",
         {head + "\"start|Chapter\", and the rest of the line, \"one" + tail}},
        {"\\*sigh* she said.@\n[a]\n", "", {}},
    };
    for (const Case &c : cases)
    {
        const Parsed parsed = Parse(c.text);
        EXPECT_EQ(parsed.errors, c.errors) << c.text;
        EXPECT_EQ(parsed.labels.size(), *c.label ? 1u : 0u) << c.text;
        if (*c.label)
        {
            EXPECT_EQ(parsed.labels.count(c.label), 1u) << c.text;
        }
        // The next line is read as ever.
        EXPECT_EQ(parsed.blocks.back(), "a @2") << c.text;
    }
    EXPECT_EQ(Parse("\\*sigh* she said.@\n").blocks, (Blocks{"print data=*sigh* she said. @1", "@ @1"}));
}

// A semicolon in prose begins a comment: when the line's rest holds a tag or a click wait, the line is told once,
// with what is dropped and how to print the starter. A comment without either, one that begins a line or follows
// only a tag or blanks, a block comment and an escaped starter say nothing. The parse is as before.
TEST(CTavmereParserTest, ACommentAfterTextThatDropsATagOrClickWaitIsTold)
{
    struct Case
    {
        const char *text;
        CHARSET kind;
        std::vector<std::string> errors;
    };
    const auto told = [](const char *starter, const char *dropped) {
        return std::string("(1): \"") + starter + "\" after text begins a comment: the rest of the line, \"" + dropped +
               "\", is dropped with the tags and click waits in it (write \"\\" + starter + "\" to print \"" + starter +
               "\" as text)";
    };
    const Case cases[] = {
        {"\"Mine is old; yours is new.\"[/voice]@\n[a]\n", CHARSET::UTF8, {told(";", "; yours is new.\"[/voice]@")}},
        {"See http://example.com/@\r\n[a]\r\n", CHARSET::UTF8, {told("//", "//example.com/@")}},
        {"Wait;\t[p]\n[a]\n", CHARSET::UTF8, {told(";", ";\t[p]")}},
        {"Text\t; [r]\n[a]\n", CHARSET::UTF8, {told(";", "; [r]")}},
        // Tags before the text on the line, and an escape before the comment, still leave the comment after text.
        {"[r]Yes\\n; no@\n[a]\n", CHARSET::UTF8, {told(";", "; no@")}},
        // A Shift_JIS character whose trail byte is "@" or "[" is neither.
        {"Text; \x83\x40\x83\x5B\n[a]\n", CHARSET::SJIS, {}},
        {"Text; \x83\x40@\n[a]\n", CHARSET::SJIS, {told(";", "; \x83\x40@")}},
        {"Mine is old; yours is new.\n[a]\n", CHARSET::UTF8, {}},
        {"; a note [about] it@\n[a]\n", CHARSET::UTF8, {}},
        {"[r]; a note [about] it@\n[a]\n", CHARSET::UTF8, {}},
        {"[r]   ; a note [about] it@\n[a]\n", CHARSET::UTF8, {}},
        {"Text /* a note */ more@\n[a]\n", CHARSET::UTF8, {}},
        {"Mine is old\\; yours is new.[r]@\n[a]\n", CHARSET::UTF8, {}},
    };
    for (const Case &c : cases)
    {
        const Parsed parsed = Parse(c.text, c.kind);
        EXPECT_EQ(parsed.errors, c.errors) << c.text;
        EXPECT_EQ(parsed.blocks.back(), "a @2") << c.text;
    }
    // Told as a warning; the text before the comment is printed and the dropped click wait is gone.
    CTavmereParser parser(nullptr);
    parser.SetLetterLineCommands(false);
    parser.SetText("Mine is old; yours is new.@\n", CHARSET::UTF8);
    parser.Parse();
    ASSERT_EQ(parser.GetMistakes().size(), 1u);
    EXPECT_TRUE(parser.GetMistakes()[0].warning);
    EXPECT_EQ(Parse("Mine is old; yours is new.@\n").blocks, (Blocks{"print data=Mine is old @1"}));
}

// A generated or broken text can earn a mistake on every line: the first KEPT_MISTAKES are kept whole, in the order
// of the text, and every later one is counted, of each kind the parser tells.
TEST(CTavmereParserTest, MistakesPastTheKeptOnesAreCountedOnly)
{
    struct Case
    {
        const char *line; // earns one mistake, written over and over
        CHARSET kind;
    };
    const Case cases[] = {
        {"Mine is old; yours is new.@\n", CHARSET::UTF8},
        {"text\x83\n", CHARSET::SJIS},
        {"*start extra\n", CHARSET::UTF8},
        {"[/if]\n", CHARSET::UTF8},
        {"[&nothing]\n", CHARSET::UTF8},
        {"[var data=\"x\x83\"]\n", CHARSET::SJIS},
    };
    const size_t lines = 2 * CTavmereParser::KEPT_MISTAKES + 500;
    for (const Case &c : cases)
    {
        std::string text;
        for (size_t i = 0; i < lines; ++i)
            text += c.line;
        CTavmereParser parser(nullptr);
        parser.SetLetterLineCommands(false);
        parser.SetText(text.c_str(), c.kind);
        parser.Parse();
        // The quote a lead byte took in closes at the next line's quote: every other line is told.
        const size_t told = c.line[1] == 'v' ? lines / 2 : lines;
        EXPECT_EQ(parser.GetMistakeCount(), told) << c.line;
        const auto &kept = parser.GetMistakes();
        ASSERT_EQ(kept.size(), CTavmereParser::KEPT_MISTAKES) << c.line;
        const Parsed one = Parse(c.line, c.kind);
        ASSERT_FALSE(one.errors.empty()) << c.line;
        EXPECT_EQ("(1): " + (kept.front().tag.empty() ? std::string() : kept.front().tag + " ") + kept.front().message,
                  one.errors.front())
            << c.line;
        EXPECT_LT(kept.front().line, kept.back().line) << c.line;
    }
}

// A mistake is handed back as its parts: the caller names the file, and a line's place is never read out of the text.
TEST(CTavmereParserTest, MistakesComeBackAsTheirLineTagAndMessage)
{
    CTavmereParser parser(nullptr);
    const char *text = "[if]\n[a]\n\n[/loop]\n[b x=1";
    parser.SetText(text, CHARSET::UTF8);
    parser.Parse();
    const auto &mistakes = parser.GetMistakes();
    ASSERT_EQ(mistakes.size(), 3u);
    EXPECT_EQ(mistakes[0].line, 4);
    EXPECT_EQ(mistakes[0].tag, "");
    EXPECT_EQ(mistakes[0].message, CTavmereParser::MSG_ENDLOOP_WITHOUT_LOOP);
    EXPECT_EQ(mistakes[1].line, 5);
    EXPECT_EQ(mistakes[1].tag, "");
    EXPECT_NE(mistakes[1].message.find(" b "), std::string::npos);
    EXPECT_EQ(mistakes[2].line, 1);
    EXPECT_EQ(mistakes[2].tag, "[if]");
    EXPECT_EQ(mistakes[2].message, CTavmereParser::MSG_BLOCK_NOT_CLOSED);
}

} // namespace
} // namespace tavmere
