// The "var" tag's dispatch and its functions on variables and byte strings, in Shift_JIS and UTF-8 games: data,
// existence, deletion, arrays, random bounds, lengths and searches, substrings with their messages, implode and
// explode with escapes and multibyte delimiters.
#include "VarTestSupport.h"

#include "script/CTavmereVariables.h"
#include "script/CVariant.h"

#include <climits>
#include <filesystem>
#include <set>

namespace tavmere
{
namespace test
{
namespace
{

const std::string MSG_NEGATIVE = "positionパラメータまたはlengthパラメータに負の値が設定されています。";
const std::string MSG_PAST_END = "positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。";

using VarVariablesTest = VarTest;

TEST_P(VarVariablesTest, DataIsStoredAsTextWhateverSystemSays)
{
    RunScenario(G("[var name=a data=\"あ,1\" system=random]\n[var name=b data=\"\"]\n[var data=noname]\n"
                  "[var name=\"g.flag\" data=1]\n[stop]\n"));
    EXPECT_EQ(Var("a"), G("あ,1"));
    EXPECT_TRUE(Exists("b"));
    EXPECT_EQ(Var("b"), "");
    EXPECT_EQ(Var(""), "noname");
    EXPECT_EQ(Var("g.flag"), "1");
    // A changed "g." value is what makes the stop write the global file, which it does not otherwise.
    EXPECT_TRUE(std::filesystem::exists(SaveDirectory() + "/saveg.dat"));
    EXPECT_TRUE(Errors().empty()) << DebuggerText(Engine());
}

// A text past the longest a value takes is refused with a line where it would be made, and the variable keeps what
// it held; a text of that size is kept.
TEST_P(VarVariablesTest, DataPastTheLongestAValueTakesIsRefusedWithALine)
{
    const std::string longest(CVariant::MAX_TEXT_BYTES, 'a');
    RunVar({{"name", "big"}, {"data", longest}});
    EXPECT_EQ(Var("big").size(), CVariant::MAX_TEXT_BYTES);
    EXPECT_TRUE(Errors().empty()) << DebuggerText(Engine()).substr(0, 2000);
    RunVar({{"name", "big"}, {"data", longest + "b"}});
    EXPECT_EQ(Var("big").size(), CVariant::MAX_TEXT_BYTES);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("[var name=\"big\"] refused: the value of data= is 8388609 bytes, more than the "
                               "8388608 (8 MiB) a value may take; the variable keeps its value"),
              std::string::npos)
        << Errors()[0].substr(0, 300);
    // A joined text past it gives the expression no value.
    RunVar({{"name", "joined"}, {"data", "$big + 'b'"}});
    EXPECT_EQ(Var("joined"), "");
}

TEST_P(VarVariablesTest, DataGoesToTheGlobalTableInsideAMacro)
{
    RunScenario("[setit v=7]\n", "*setit\n[var name=v data=$v+1]\n[var name=w data=$v]\n[return]\n");
    // The macro's argument v lives in the local frame; results always go to the global table.
    EXPECT_EQ(Var("v"), "8");
    EXPECT_EQ(Var("w"), "7");
}

TEST_P(VarVariablesTest, UnknownOrMissingSystemDoesNothing)
{
    RunVar({{"name", "x"}, {"system", "Random"}});
    RunVar({{"name", "x"}, {"system", ""}});
    RunVar({{"name", "x"}});
    EXPECT_FALSE(Exists("x"));
    EXPECT_TRUE(Errors().empty());
}

TEST_P(VarVariablesTest, VarExistLooksInTheLocalFrameFirstOrOnlyThere)
{
    Engine().GetVariables().SetInt("global", 1);
    RunVar({{"name", "r1"}, {"system", "var_exist"}, {"target", "global"}});
    RunVar({{"name", "r2"}, {"system", "var_exist"}, {"target", "absent"}});
    RunVar({{"name", "r3"}, {"system", "var_exist"}, {"target", "global"}, {"local", "1"}});
    RunVar({{"name", "r4"}, {"system", "var_exist"}, {"target", "global"}, {"local", "0"}});
    EXPECT_EQ(Var("r1"), "1");
    EXPECT_EQ(Var("r2"), "0");
    EXPECT_EQ(Var("r3"), "0"); // no local frame
    EXPECT_EQ(Var("r4"), "1");

    Engine().GetVariables().PushLocalFrame()->SetInt("arg", 1);
    RunVar({{"name", "r5"}, {"system", "var_exist"}, {"target", "arg"}, {"local", ""}});
    RunVar({{"name", "r6"}, {"system", "var_exist"}, {"target", "global"}, {"local", "yes"}});
    RunVar({{"name", "r7"}, {"system", "var_exist"}, {"target", "arg"}});
    EXPECT_EQ(Var("r5"), "1");
    EXPECT_EQ(Var("r6"), "0");
    EXPECT_EQ(Var("r7"), "1");
    // Numbers, not texts.
    EXPECT_FALSE(Engine().GetVariables().Find("r7")->IsString());
}

TEST_P(VarVariablesTest, DeleteErasesOneNameOrAllBelowIt)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> present; // before
        std::vector<std::string> left;    // after
    };
    const std::vector<Case> cases = {
        {"arr", {"arr.size", "arr.0", "arrow", "x"}, {"arrow", "x"}},
        {"arr", {"arr", "arr.size", "arr.0"}, {"arr.size", "arr.0"}},
        {"a.b", {"a.b.c", "a.bc", "a"}, {"a.bc", "a"}},
        {"", {"x", "g.x", "s.x", "t.x"}, {}},
        {"nothing", {"x"}, {"x"}},
    };
    for (const Case &c : cases)
    {
        Engine().GetVariables().Erase("");
        for (const std::string &name : c.present)
            Engine().GetVariables().SetInt(name, 1);
        if (c.name.empty())
            RunVar({{"system", "delete"}});
        else
            RunVar({{"name", c.name}, {"system", "delete"}});
        std::vector<std::string> left;
        for (const std::string &name : c.present)
            if (Exists(name))
                left.push_back(name);
        EXPECT_EQ(left, c.left) << "delete " << c.name;
    }
}

TEST_P(VarVariablesTest, DeleteLeavesLocalFramesAlone)
{
    Engine().GetVariables().PushLocalFrame()->SetInt("arg", 1);
    RunVar({{"system", "delete"}});
    EXPECT_EQ(Var("arg"), "1");
}

TEST_P(VarVariablesTest, ArraySetsOnlyTheSize)
{
    Engine().GetVariables().SetInt("a.size", 3);
    Engine().GetVariables().SetString("a.0", "kept");
    RunVar({{"name", "a"}, {"system", "array"}});
    EXPECT_EQ(Var("a.size"), "0");
    EXPECT_EQ(Var("a.0"), "kept");
}

// Each bound pair with the range every draw must fall in.
TEST_P(VarVariablesTest, RandomStaysWithinItsBounds)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> bounds;
        int64_t low;
        int64_t high;
        bool coversRange; // small enough that 600 draws meet both ends
    };
    const std::vector<Case> cases = {
        {{}, 0, 65535, false},
        {{{"min", "1"}, {"max", "6"}}, 1, 6, true},
        {{{"min", "5"}, {"max", "5"}}, 5, 5, true},
        {{{"min", "0"}, {"max", "99999"}}, 0, 65535, false},
        {{{"min", "-3"}, {"max", "-1"}}, -3, -1, true},
        // An empty span stores the lower bound.
        {{{"min", "10"}, {"max", "9"}}, 10, 10, true},
        // A span below empty: lo + r mod |span|.
        {{{"min", "10"}, {"max", "5"}}, 10, 13, true},
        // The span of the whole int range does not wrap to 0.
        {{{"min", "-2147483648"}, {"max", "2147483647"}}, INT_MIN, INT_MIN + 65535LL, false},
        {{{"min", "2147483647"}, {"max", "2147483647"}}, INT_MAX, INT_MAX, true},
        // A missing bound reads as 0.
        {{{"max", "2"}}, 0, 2, true},
        {{{"min", "3"}}, 3, 4, true},
    };
    for (const Case &c : cases)
    {
        std::set<int64_t> seen;
        for (int i = 0; i < 600; ++i)
        {
            CScriptBlock::AttributeMap parameters = {{"name", "r"}, {"system", "random"}};
            for (const auto &bound : c.bounds)
                parameters.insert(bound);
            RunVar(parameters);
            const int64_t value = Engine().GetVariables().GetInt("r");
            ASSERT_GE(value, c.low) << c.bounds.size();
            ASSERT_LE(value, c.high) << c.bounds.size();
            seen.insert(value);
        }
        if (c.coversRange)
        {
            EXPECT_EQ(*seen.begin(), c.low);
            EXPECT_EQ(*seen.rbegin(), c.high);
        }
        else
        {
            EXPECT_GT(seen.size(), 500u); // spread over the range, not stuck
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_P(VarVariablesTest, LengthAndFindCountBytes)
{
    struct Case
    {
        std::string source;
        std::string string;
        int length;
        int found;
    };
    const std::string a = G("あ"); // 2 bytes in Shift_JIS, 3 in UTF-8
    const int w = static_cast<int>(a.size());
    const std::vector<Case> cases = {
        {"", "", 0, 0},
        {"abc", "", 3, 0},
        {"abcabc", "ca", 6, 2},
        {"abc", "x", 3, -1},
        {a + "b" + a, "b", 2 * w + 1, w},
        {a + a, a, 2 * w, 0},
        {"ab", "abc", 2, -1},
    };
    for (const Case &c : cases)
    {
        RunVar({{"name", "n"}, {"system", "length"}, {"source", c.source}});
        RunVar({{"name", "f"}, {"system", "find"}, {"source", c.source}, {"string", c.string}});
        EXPECT_EQ(Engine().GetVariables().GetInt("n"), c.length) << c.source;
        EXPECT_EQ(Engine().GetVariables().GetInt("f"), c.found) << c.source << " / " << c.string;
    }
}

TEST_P(VarVariablesTest, FindComparesBytesAcrossCharacterBoundaries)
{
    // Shift_JIS "ア" is 0x83 0x41: its trail byte is "A".
    RunVar({{"name", "f"}, {"system", "find"}, {"source", "\x83\x41"}, {"string", "A"}});
    EXPECT_EQ(Var("f"), "1");
}

TEST_P(VarVariablesTest, SubstrTakesBytesOrReportsTheRange)
{
    struct Case
    {
        std::string source;
        std::string position;
        std::string length;
        std::string result; // "-" when nothing is stored
        std::string message;
    };
    const std::string a = G("あい");
    const std::vector<Case> cases = {
        {"abc", "0", "3", "abc", ""},
        {"abc", "1", "1", "b", ""},
        {"abc", "3", "0", "", ""},
        {"abc", "", "", "", ""},
        {"abc", "2", "2", "-", MSG_PAST_END},
        {"abc", "-1", "1", "-", MSG_NEGATIVE},
        {"abc", "0", "-1", "-", MSG_NEGATIVE},
        {"abc", "1", "2147483647", "-", MSG_PAST_END},
        {"abc", "2147483647", "2147483647", "-", MSG_PAST_END},
        {a, "0", std::to_string(a.size() / 2), a.substr(0, a.size() / 2), ""},
        {a, "1", "1", a.substr(1, 1), ""},
    };
    for (const Case &c : cases)
    {
        DebuggerText(Engine()).clear();
        Engine().GetVariables().SetString("s", "-");
        RunVar({{"name", "s"},
                {"system", "substr"},
                {"source", c.source},
                {"position", c.position},
                {"length", c.length}});
        EXPECT_EQ(Var("s"), c.result) << c.source << " " << c.position << " " << c.length;
        if (c.message.empty())
            EXPECT_TRUE(Errors().empty()) << DebuggerText(Engine());
        else
            EXPECT_EQ(Errors(), std::vector<std::string>{"main.iet(1): " + c.message});
    }
}

TEST_P(VarVariablesTest, SubstrMessageCarriesTheScenarioPlace)
{
    RunScenario("[var name=s data=x]\n[var name=s system=substr source=abc position=2 length=2]\n");
    EXPECT_EQ(Errors(), std::vector<std::string>{"main.iet(2): " + MSG_PAST_END});
    EXPECT_EQ(Var("s"), "x");
}

TEST_P(VarVariablesTest, ImplodeJoinsTheElementsTheSizeCounts)
{
    CTavmereVariables &variables = Engine().GetVariables();
    variables.SetInt("a.size", 3);
    variables.SetString("a.0", G("い"));
    variables.SetInt("a.2", 5);
    variables.SetString("a.3", "beyond");
    variables.SetInt("z.size", 0);
    struct Case
    {
        CScriptBlock::AttributeMap parameters;
        std::string result; // "-": nothing stored
    };
    const std::vector<Case> cases = {
        {{{"source", "a"}}, G("い,,5")},
        {{{"source", "a"}, {"delimiter", ""}}, G("い5")},
        {{{"source", "a"}, {"delimiter", G("、")}}, G("い、、5")},
        {{{"source", "z"}}, ""},
        {{{"source", "missing"}}, ""},
        {{{"delimiter", ";"}}, "-"},
    };
    for (const Case &c : cases)
    {
        variables.SetString("j", "-");
        CScriptBlock::AttributeMap parameters = c.parameters;
        parameters["name"] = "j";
        parameters["system"] = "implode";
        RunVar(parameters);
        EXPECT_EQ(Var("j"), c.result);
    }
}

TEST_P(VarVariablesTest, ImplodeReadsTheLocalFrameFirst)
{
    RunScenario("[var name=a.size data=1]\n[var name=a.0 data=global]\n[join a.0=local]\n",
                "*join\n[var name=j system=implode source=a]\n[return]\n");
    EXPECT_EQ(Var("j"), "local");
}

TEST_P(VarVariablesTest, ExplodeSplitsWithEscapesAndWholeDelimiters)
{
    struct Case
    {
        std::string source;
        CScriptBlock::AttributeMap options;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"a,b,,c", {}, {"a", "b", "", "c"}},
        {"a,", {}, {"a", ""}},
        {",a", {}, {"", "a"}},
        {"", {}, {""}},
        {"a\\,b,c", {}, {"a,b", "c"}},
        {"a\\\\,b", {}, {"a\\", "b"}},
        {"a\\", {}, {"a"}},
        {"a\\\nb,c", {}, {"a\nb", "c"}},
        {"a;", {{"delimiter", ";;"}}, {"a;"}},
        {"a;;b", {{"delimiter", ";;"}}, {"a", "b"}},
        {"a;;;b", {{"delimiter", ";;"}}, {"a", ";b"}},
        {"a\\,b", {{"escape", ""}}, {"a\\", "b"}},
        {"a/,b|c", {{"escape", "/|"}}, {"a,bc"}},
        {"a,b", {{"delimiter", ""}}, {"a,b"}},
        {"a b", {{"delimiter", " "}}, {"a", "b"}},
    };
    for (const Case &c : cases)
    {
        CScriptBlock::AttributeMap parameters = c.options;
        parameters["name"] = "e";
        parameters["system"] = "explode";
        parameters["source"] = c.source;
        RunVar(parameters);
        EXPECT_EQ(List("e"), c.items) << c.source;
        EXPECT_FALSE(Engine().GetVariables().Find("e.size")->IsString());
    }
}

TEST_P(VarVariablesTest, ExplodeStepsOverMultibyteCharacters)
{
    struct Case
    {
        std::string source;
        std::string delimiter;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {G("あ,い"), ",", {G("あ"), G("い")}},
        {G("春、夏、秋"), G("、"), {G("春"), G("夏"), G("秋")}},
        {G("春、、秋"), G("、"), {G("春"), "", G("秋")}},
        {G("日本語テキスト"), G("語"), {G("日本"), G("テキスト")}},
    };
    for (const Case &c : cases)
    {
        RunVar({{"name", "e"}, {"system", "explode"}, {"source", c.source}, {"delimiter", c.delimiter}});
        EXPECT_EQ(List("e"), c.items);
    }
}

TEST_P(VarVariablesTest, ExplodeTakesCharactersWholeByTheGamesCharacterSet)
{
    if (IsUtf8())
    {
        // "あ" is 0xE3 0x81 0x82 and "い" 0xE3 0x81 0x84: read as Shift_JIS, 0x82 and 0x84 would be lead bytes
        // that swallow the "," and the backslash after them.
        RunVar({{"name", "e"}, {"system", "explode"}, {"source", "\xe3\x81\x82,\xe3\x81\x84\\,x"}});
        EXPECT_EQ(List("e"), (std::vector<std::string>{"\xe3\x81\x82", "\xe3\x81\x84,x"}));
        return;
    }
    // "表" is 0x95 0x5C and "ソ" 0x83 0x5C: both trail bytes are the backslash. "ア" is 0x83 0x41.
    RunVar({{"name", "e"}, {"system", "explode"}, {"source", "\x95\x5C,\x83\x5C"}});
    EXPECT_EQ(List("e"), (std::vector<std::string>{"\x95\x5C", "\x83\x5C"}));
    RunVar({{"name", "e"},
            {"system", "explode"},
            {"source", "\x83\x41"
                       "A\x83\x41"},
            {"delimiter", "A"}});
    EXPECT_EQ(List("e"), (std::vector<std::string>{"\x83\x41", "\x83\x41"}));
}

TEST_P(VarVariablesTest, ExplodeOfAShorterListKeepsTheOldElements)
{
    RunScenario("[var name=e system=explode source=\"1,2,3,4,5\"]\n[var name=e system=explode source=\"a,b,c\"]\n");
    EXPECT_EQ(Var("e.size"), "3");
    EXPECT_EQ(List("e"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Var("e.3"), "4");
    EXPECT_EQ(Var("e.4"), "5");
}

TEST_P(VarVariablesTest, ExplodeWithoutSourceOrNameAndThroughTheParser)
{
    RunVar({{"name", "e"}, {"system", "explode"}});
    EXPECT_FALSE(Exists("e.size"));
    // The parser takes a backslash as its own escape: "\\," reaches the tag as "\,".
    RunScenario("[var system=explode source=\"x\\\\,y,z\"]\n");
    EXPECT_EQ(List(""), (std::vector<std::string>{"x,y", "z"}));
}

// Every function's result obeys the longest a value may take: one byte past it is refused with a line at the tag,
// and the variable keeps what it held.
TEST_P(VarVariablesTest, FunctionResultsPastTheLongestValueAreRefusedWithALine)
{
    const std::string quarter(CVariant::MAX_TEXT_BYTES / 2, 'q');
    Engine().GetVariables().SetString("halves.0", quarter);
    Engine().GetVariables().SetString("halves.1", quarter);
    Engine().GetVariables().SetInt("halves.size", 2);
    const struct
    {
        CScriptBlock::AttributeMap parameters;
        size_t bytes; // of the refused result
    } cases[] = {
        // Base64 makes 4 bytes of each 3: 2,097,153 groups.
        {{{"system", "base64_encode"}, {"source", std::string(6291457, 'a')}}, 8388612},
        // URL coding makes 3 bytes of a "%".
        {{{"system", "url_encode"}, {"source", std::string(2796203, '%')}}, 8388609},
        // A half-width katakana is 1 byte in Shift_JIS, 3 in UTF-8.
        {{{"system", "to_utf8"}, {"source", std::string(2796203, '\xB1')}}, 8388609},
        {{{"system", "implode"}, {"source", "halves"}}, 8388609},
    };
    for (const auto &c : cases)
    {
        DebuggerText(Engine()).clear();
        Engine().GetVariables().SetString("r", "kept");
        CScriptBlock::AttributeMap parameters = c.parameters;
        parameters["name"] = "r";
        RunVar(parameters);
        const std::string &system = c.parameters.at("system");
        EXPECT_EQ(Var("r"), "kept") << system;
        ASSERT_EQ(Errors().size(), 1u) << system;
        EXPECT_NE(Errors()[0].find("main.iet(1):"), std::string::npos) << Errors()[0];
        EXPECT_NE(Errors()[0].find("refused: a text of " + std::to_string(c.bytes) +
                                   " bytes for \"r\", more than the 8388608 (8 MiB) a value may take; the variable "
                                   "keeps its value"),
                  std::string::npos)
            << Errors()[0];
    }
}

// A list has at most 100,000 items: explode makes that many and no more, implode joins that many and no more; a list
// past the bound, or past what the variables may hold together, is refused before one item is stored.
TEST_P(VarVariablesTest, ListsPastTheirBoundAreRefusedWhole)
{
    const size_t most = CTavmereVariables::MAX_LIST_ITEMS;
    RunVar({{"name", "e"}, {"system", "explode"}, {"source", std::string(most - 1, ',')}});
    EXPECT_EQ(Var("e.size"), std::to_string(most));
    EXPECT_TRUE(Exists("e." + std::to_string(most - 1)));
    RunVar({{"name", "j"}, {"system", "implode"}, {"source", "e"}});
    EXPECT_EQ(Var("j").size(), most - 1);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];

    const struct
    {
        CScriptBlock::AttributeMap parameters;
        std::string line;
    } cases[] = {
        {{{"system", "explode"}, {"source", std::string(most, ',')}},
         "refused: source= splits into more than the 100000 items a list may have; the variables keep their values"},
        {{{"system", "explode"}, {"source", std::string(CVariant::MAX_TEXT_BYTES, ',')}},
         "refused: source= splits into more than the 100000 items a list may have"},
        {{{"system", "implode"}, {"source", "big"}},
         "refused: big.size is 100001, more than the 100000 items a list may have; the variable keeps its value"},
        {{{"system", "implode"}, {"source", "huge"}}, "refused: huge.size is 2147483647, more than the 100000 items"},
    };
    Engine().GetVariables().SetInt("big.size", static_cast<int>(most) + 1);
    Engine().GetVariables().SetInt("huge.size", 2147483647);
    for (const auto &c : cases)
    {
        DebuggerText(Engine()).clear();
        CScriptBlock::AttributeMap parameters = c.parameters;
        parameters["name"] = "r";
        RunVar(parameters);
        EXPECT_FALSE(Exists("r")) << c.line;
        EXPECT_FALSE(Exists("r.size")) << c.line;
        EXPECT_FALSE(Exists("r.0")) << c.line;
        ASSERT_EQ(Errors().size(), 1u) << c.line;
        EXPECT_NE(Errors()[0].find(c.line), std::string::npos) << Errors()[0];
    }

    // Five values of 8 MiB fill most of the 48 MiB: a list of 100,000 items of 40 bytes does not fit, and none of
    // it is stored.
    DebuggerText(Engine()).clear();
    const std::string value(CVariant::MAX_TEXT_BYTES, 'v');
    for (int i = 0; i < 5; ++i)
        Engine().GetVariables().SetString("v" + std::to_string(i), value);
    std::string items(40, 'i');
    std::string source = items;
    for (size_t i = 1; i < most; ++i)
        source += "," + items;
    RunVar({{"name", "r"}, {"system", "explode"}, {"source", source}});
    EXPECT_FALSE(Exists("r.size"));
    EXPECT_FALSE(Exists("r.0"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("refused: storing \"r.size\" would bring the variables of the game"), std::string::npos)
        << Errors()[0];
}

INSTANTIATE_TEST_SUITE_P(Games, VarVariablesTest, ::testing::Values(CHARSET::SJIS, CHARSET::UTF8), CharsetName);

} // namespace
} // namespace test
} // namespace tavmere
