// The expression evaluator: operators and precedence, signs, quoting, computed names and invalid input.
#include "script/CCompute.h"
#include "script/CVariant.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavmere
{
namespace
{

struct ComputeCase
{
    std::string expression;
    std::string expected;
};

class CComputeTest : public ::testing::Test
{
protected:
    CComputeTest() { compute.AddQuoteCharacter('\''); }

    void ExpectAll(const std::vector<ComputeCase> &cases)
    {
        for (const auto &c : cases)
            EXPECT_EQ(compute.Compute(c.expression), c.expected) << "expression: " << c.expression;
    }

    CCompute compute;
};

TEST_F(CComputeTest, ArithmeticAndPrecedence)
{
    ExpectAll({
        {"1+2*3", "7"},   {"(1+2)*3", "9"},  {"7/2", "3"},         {"-7/2", "-3"},     {"-7%3", "-1"}, {"7%-3", "1"},
        {"2-3-4", "-5"},  {"100/10/5", "2"}, {"2*3%4", "2"},       {"1 - -2", "3"},    {"2*-3", "-6"}, {"+5", "5"},
        {"1+ +2", "3"},   {"  42  ", "42"},  {"\t1\r\n+\n2", "3"}, {"((((3))))", "3"}, {"1+2<4", "1"}, {"1<2==1", "1"},
        {"2==2&&3", "1"}, {"0&&1||1", "1"},  {"1||0&&0", "1"},     {"1<2&&2<3", "1"},  {"0||''", "0"}, {"3>2", "1"},
        {"2>3", "0"},     {"3>=3", "1"},     {"3<=2", "0"},        {"3!=3", "0"},      {"3!=4", "1"},  {"1) + 2", "1"},
        {"(1+2", "3"},
    });
}

TEST_F(CComputeTest, PlusAddsNumbersAndJoinsTexts)
{
    ExpectAll({
        {"'ab'+1", "ab1"},
        {"1+'ab'", "1ab"},
        {"'10'+5", "15"},
        {"'1'+'2'", "3"},
        {"'010'+0", "10"},
        {"'0x10'+1", "17"},
        {"'a'+'b'+'c'", "abc"},
        {"'1.5'+1", "1.51"},
        {"''+''", ""},
        {"'-'+1", "1"}, // a lone minus sign is a number reading as 0
    });
}

// A joined text may take the longest a value holds and no more: past it the expression has no value, so that a
// chain of joins cannot grow a text without bound.
TEST_F(CComputeTest, AJoinPastTheLongestTextHasNoValue)
{
    compute.SetString("half", std::string(CVariant::MAX_TEXT_BYTES / 2, 'a'));
    std::string result;
    EXPECT_TRUE(compute.Compute("half + half", result));
    EXPECT_EQ(result.size(), CVariant::MAX_TEXT_BYTES);
    for (const char *expression : {"half + half + 'x'", "'x' + half + half", "(half + half) + (1 + 'x')"})
    {
        EXPECT_FALSE(compute.Compute(expression, result)) << expression;
        EXPECT_EQ(result, "") << expression;
    }
    // Numbers still add.
    EXPECT_EQ(compute.Compute("1 + 2"), "3");
}

// A chain of joins grows the text its first join made: the variables and the literals it reads stay as they were,
// when the expression is scanned and when it comes again in its kept form, whatever the operands' kinds.
TEST_F(CComputeTest, AChainOfJoinsLeavesItsOperandsAsTheyWere)
{
    compute.SetString("s", "xy");
    compute.SetInt("n", 7);
    const std::vector<ComputeCase> cases = {
        {"s + s + s", "xyxyxy"},         {"'a' + s + 'b' + s", "axybxy"},
        {"s + 'a' + s + 'a'", "xyaxya"}, {"(s + 'a') + (s + 'b') + s", "xyaxybxy"},
        {"(s) + s + (s)", "xyxyxy"},     {"1 + 'ab' + 2 + n", "1ab27"},
        {"'1' + '2' + 'a' + n", "3a7"},  {"n + 1 + s + n + 1", "8xy71"},
        {"s + s + s == 'xyxyxy'", "1"},  {"'a' + 'b' + 'c' + 'd'", "abcd"},
    };
    for (int round = 0; round < 2; ++round)
    {
        for (const ComputeCase &c : cases)
        {
            EXPECT_EQ(compute.Compute(c.expression), c.expected) << c.expression << " (round " << round << ")";
            EXPECT_EQ(compute.GetString("s"), "xy") << c.expression;
            EXPECT_FALSE(compute.Find("n")->IsString()) << c.expression;
            EXPECT_EQ(compute.GetInt("n"), 7) << c.expression;
        }
    }
}

// 100,000 joins of an 80-byte text make 8,000,000 bytes, within the longest a value takes, in one evaluation that
// keeps one text (the partial texts of the chain are not kept beside it); 110,000 pass the longest and say why.
// Why an expression has no value is told apart for the author.
TEST_F(CComputeTest, ALongChainOfJoinsIsOneTextAndSaysWhyItHasNoValue)
{
    compute.SetString("s", std::string(80, 'x'));
    auto chain = [](size_t joins) {
        std::string expression = "s";
        for (size_t i = 0; i < joins; ++i)
            expression += "+s";
        return expression;
    };
    std::string result;
    EXPECT_TRUE(compute.Compute(chain(100000).c_str(), result));
    EXPECT_EQ(result.size(), 8000080u);
    EXPECT_EQ(compute.GetFailure(), CCompute::FAILURE::NONE);
    EXPECT_EQ(result.find_first_not_of('x'), std::string::npos);

    const struct
    {
        std::string expression;
        CCompute::FAILURE failure;
    } cases[] = {
        {chain(110000), CCompute::FAILURE::TOO_LONG}, {"1 +", CCompute::FAILURE::INVALID},
        {"1 / 0", CCompute::FAILURE::INVALID},        {"(1 + 2", CCompute::FAILURE::NONE},
        {"s + 1", CCompute::FAILURE::NONE},
    };
    for (const auto &c : cases)
    {
        const bool valid = compute.Compute(c.expression.c_str(), result);
        EXPECT_EQ(valid, c.failure == CCompute::FAILURE::NONE) << c.expression.substr(0, 20);
        EXPECT_EQ(compute.GetFailure(), c.failure) << c.expression.substr(0, 20);
    }
}

// The stop check is asked while a long expression is scanned and reduced: once it says stop, the expression ends
// at once without a value, and the next one runs as before.
TEST_F(CComputeTest, TheStopCheckEndsALongEvaluation)
{
    static int asked;
    static int stopAt;
    asked = 0;
    stopAt = 3;
    CCompute::SetStopCheck([] { return ++asked >= stopAt; });
    struct Restore
    {
        ~Restore() { CCompute::SetStopCheck(nullptr); }
    } restore;
    compute.SetString("s", "ab");
    std::string expression = "s";
    for (int i = 0; i < 100000; ++i)
        expression += "+s";
    std::string result = "old";
    EXPECT_FALSE(compute.Compute(expression.c_str(), result));
    EXPECT_EQ(compute.GetFailure(), CCompute::FAILURE::STOPPED);
    EXPECT_EQ(result, "");
    // Asked every STOP_CHECK_INTERVAL steps, and no more once it said stop.
    EXPECT_EQ(asked, stopAt);

    // Short expressions are never long enough to ask.
    asked = 0;
    EXPECT_EQ(compute.Compute("s + s"), "abab");
    EXPECT_EQ(asked, 0);
}

TEST_F(CComputeTest, EqualityComparesTextsWhenEitherSideIsText)
{
    ExpectAll({
        {"'10'==10", "1"},
        {"'010'==10", "0"},
        {"'1'==1", "1"},
        {"'a'=='a'", "1"},
        {"'a'!='b'", "1"},
        {"'010'<11", "1"}, // relational operators always compare integers
        {"'abc'<1", "1"},
    });
}

TEST_F(CComputeTest, LongChainsOfOperatorsKeepTheirPrecedenceAndOrder)
{
    // Chains far longer than the expressions kept in their scanned form, evaluated left to right level by level.
    std::string sum = "1";
    std::string mixed = "0";
    std::string differences = "100000";
    std::string names = "t.n0";
    for (int i = 1; i < 5000; ++i)
    {
        sum += "+1";
        mixed += "+2*3-4/2";
        differences += "-1";
        names += "+t.n" + std::to_string(i);
        compute.SetInt("t.n" + std::to_string(i), i);
    }
    ExpectAll({
        {sum, "5000"},
        {mixed, std::to_string(4999 * 4)},
        {differences, std::to_string(100000 - 4999)},
        {names, std::to_string(4999 * 5000 / 2)},
        {"+" + sum, "5000"},
        {sum + "+", ""},
        {"*" + sum, ""},
        {sum + "*2<2*" + sum, "0"},
        {sum + "<" + sum + "+1", "1"},
    });
}

TEST_F(CComputeTest, InvalidExpressionsGiveEmptyText)
{
    ExpectAll({
        {"", ""},       {"   ", ""},     {"5/0", ""},    {"5%0", ""},     {"1 2", ""},     {"'a''b'", ""},
        {"* 3", ""},    {"3 +", ""},     {"-a", ""},     {"1 * * 2", ""}, {"1 + * 2", ""}, {"()", ""},
        {"(1)(2)", ""}, {"(1)a", ""},    {"1a", ""},     {"a'b'", ""},    {"'b'a", ""},    {"a b", ""},
        {"1 = 2", ""},  {"(5/0)+1", ""}, {"x(5/0)", ""}, {"1+(", ""},     {"<", ""},       {"1 <", ""},
    });
}

TEST_F(CComputeTest, TheInPlaceFormTellsAnExpressionWithoutValueFromAnEmptyText)
{
    // The dispatcher warns of the first kind only: an empty text is a value like any other.
    compute.SetString("t.empty", "");
    struct Case
    {
        const char *expression;
        bool valid;
    };
    const Case cases[] = {
        {"1 +", false},  {"x >", false},    {"", false},     {"5/0", false},    {"(1)(2)", false},
        {"'abc", false}, {"''", true},      {"''+''", true}, {"t.empty", true}, {"0", true},
        {"1+2", true},   {"unknown", true}, {"'a'+1", true},
    };
    // Twice: the second time from the kept form of the expression.
    for (int round = 0; round < 2; ++round)
    {
        for (const Case &c : cases)
        {
            std::string value = c.expression;
            EXPECT_EQ(compute.Compute(value.c_str(), value), c.valid) << c.expression << " round " << round;
            if (!c.valid)
            {
                EXPECT_EQ(value, "") << c.expression;
            }
        }
    }
}

TEST_F(CComputeTest, FailedGroupDoesNotStopTheScan)
{
    // A group that fails only once its ")" is read leaves an operand without a value, and the scan goes on:
    // names after it are still read (and created) before the whole expression is refused. A group that fails
    // on reading stops where it failed, here on the ")" that then ends the outer level.
    struct Case
    {
        const char *expression;
        const char *name;
        bool created;
    };
    const Case cases[] = {
        {"(5/0)+after1", "after1", true},   {"(5%0) + after2(1)", "after21", true},
        {"x(5/0)+after3", "after3", false}, // a failed computed name part ends the expression at once
        {"(1 2)+after4", "after4", false},  {"(1 'a')+after5", "after5", false},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(compute.Compute(c.expression), "") << c.expression;
        EXPECT_EQ(compute.Find(c.name) != nullptr, c.created) << c.expression;
    }
}

TEST_F(CComputeTest, UnclosedLiteralAddsNothing)
{
    ExpectAll({
        {"'abc", ""},
        {"1+'abc", ""},
        {"1'abc", "1"},
        {"'a\\'b'", "a'b"},
        {"'a\\\\b'", "a\\b"},
        {"'ab\\", ""},
    });
}

TEST_F(CComputeTest, NamesReadAndCreateVariables)
{
    EXPECT_EQ(compute.Compute("x"), "0");
    ASSERT_NE(compute.Find("x"), nullptr);
    EXPECT_EQ(compute.Find("x")->GetInt(), 0);

    compute.SetInt("a", 4);
    compute.SetString("s", "0x10");
    compute.SetString("t", "hello");
    ExpectAll({
        {"a*2", "8"},
        {"0-a", "-4"},
        {"a-1", "3"},
        {"s", "0x10"},
        {"s+1", "17"},
        {"s==16", "0"}, // a text compares as text
        {"t+1", "hello1"},
        {"a==4", "1"},
        {"(a)", "4"},
        {"a ", "4"},
    });
    // Evaluating never changes a variable.
    EXPECT_EQ(compute.GetString("s"), "0x10");
    EXPECT_EQ(compute.GetInt("a"), 4);
}

// A "$" that begins a name inside an expression is part of the name; the evaluator says where such names stand.
TEST_F(CComputeTest, NamesThatBeginWithADollarAreReadAsNamedAndReported)
{
    compute.SetInt("a", 1);
    compute.SetInt("b", 2);
    struct Case
    {
        std::string expression;
        std::string value;
        std::vector<std::pair<size_t, std::string>> names;
    };
    const std::vector<Case> cases = {
        {"a == 1 && $b >= 2", "0", {{10, "$b"}}},
        {"a + $b", "1", {{4, "$b"}}},
        {"($a + 1) * 2", "2", {{1, "$a"}}},
        {"$a+$b+$a", "0", {{0, "$a"}, {3, "$b"}, {6, "$a"}}},
        {"$$b", "0", {{0, "$$b"}}},
        // Inside a name, in a literal, or in a name part computed from a literal, a "$" begins no name.
        {"a$b + '$b'", "0$b", {}},
        {"x('$')", "0", {}},
        {"a == 1 && b >= 2", "1", {}},
        // A name whose computed part holds a "$" name is reported with its name as read.
        {"$(a)", "0", {{0, "$1"}}},
    };
    for (const Case &c : cases)
    {
        // The second evaluation comes from the kept form of the expression.
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(compute.Compute(c.expression), c.value) << c.expression;
            std::vector<std::pair<size_t, std::string>> names;
            for (const CCompute::CDollarName &name : compute.GetDollarNames())
                names.emplace_back(name.offset, name.name);
            EXPECT_EQ(names, c.names) << c.expression << " round " << round;
        }
    }
    // The variables such names read are made as any other: 0.
    ASSERT_NE(compute.Find("$b"), nullptr);
    EXPECT_EQ(compute.GetInt("$b"), 0);
    EXPECT_EQ(compute.GetInt("b"), 2);
}

TEST_F(CComputeTest, OperatorBytesThatStartNoOperatorBelongToTheName)
{
    // "!", "=", "&" and "|" alone start no operator: they are read as part of the name.
    compute.SetInt("a!b", 1);
    compute.SetInt("a=b", 2);
    compute.SetInt("a&b", 3);
    compute.SetInt("a|b", 4);
    compute.SetInt("a", 10);
    compute.SetInt("b", 20);
    ExpectAll({
        {"a!b", "1"},
        {"a=b", "2"},
        {"a&b+a|b", "7"},
        {"a!=b", "1"},
        {"a&&b", "1"},
        {"a||b", "1"},
        {"a==b", "0"},
        {"a<=b", "1"},
        {"a+b", "30"},
        {"a(1)!", "0"},
    });
    EXPECT_NE(compute.Find("a1!"), nullptr);
}

TEST_F(CComputeTest, RepeatedExpressionsFollowVariablesAndSettings)
{
    // An expression met again reads the variables as they are now, creates its missing names again, and is
    // read anew once the quote characters or the character set change.
    compute.SetInt("n", 1);
    EXPECT_EQ(compute.Compute("n+m*2"), "1");
    compute.SetInt("n", 5);
    compute.SetString("m", "3");
    EXPECT_EQ(compute.Compute("n+m*2"), "11");
    compute.Erase("m");
    EXPECT_EQ(compute.Compute("n+m*2"), "5");
    EXPECT_NE(compute.Find("m"), nullptr);
    compute.SetString("n", "x");
    EXPECT_EQ(compute.Compute("n+m*2"), "x0");
    EXPECT_EQ(compute.Compute("1 2"), "");
    EXPECT_EQ(compute.Compute("1 2"), "");
    EXPECT_EQ(compute.Compute("5/n-5"), "");
    compute.SetInt("n", 0);
    EXPECT_EQ(compute.Compute("5/n-5"), "");
    compute.SetInt("n", 5);
    EXPECT_EQ(compute.Compute("5/n-5"), "-4");

    EXPECT_EQ(compute.Compute("'a'+'b'"), "ab");
    compute.SetQuoteCharacters({});
    EXPECT_EQ(compute.Compute("'a'+'b'"), "0");
    compute.AddQuoteCharacter('\'');
    EXPECT_EQ(compute.Compute("'a'+'b'"), "ab");

    // 0x82 0x27 is one Shift_JIS character whose trail byte is the quote; in UTF-8 the quote ends the literal.
    const std::string text = "'\x82\x27'+'b'";
    EXPECT_EQ(compute.Compute(text), "\x82\x27"
                                     "b");
    compute.SetCharset(CHARSET::UTF8);
    EXPECT_EQ(compute.Compute(text), "");
    compute.SetCharset(CHARSET::SJIS);
    EXPECT_EQ(compute.Compute(text), "\x82\x27"
                                     "b");
}

TEST_F(CComputeTest, ResultCanReplaceItsOwnExpression)
{
    // The dispatcher evaluates parameter values in place: the text is read whole before the result is stored.
    compute.SetString("t.s", std::string(3000, 'x'));
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"1+2*3", "7"},
        {"'a long text that needs storage of its own'+1", "a long text that needs storage of its own1"},
        {"t.s+'y'", std::string(3000, 'x') + "y"},
        {"1+", ""},
        {"t.s==0", "0"},
        {"-5", "-5"},
    };
    for (const Case &c : cases)
    {
        std::string value = c.text;
        compute.Compute(value.c_str(), value);
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST_F(CComputeTest, ComputedNameParts)
{
    compute.SetInt("a1", 11);
    compute.SetInt("a2", 22);
    compute.SetInt("b", 2);
    compute.SetInt("a2b", 7);
    compute.SetString("k", "1");
    ExpectAll({
        {"a(1)", "11"},
        {"a(b)", "22"},
        {"a(1+1)b", "7"},
        {"a(k)+a(b)", "33"},
        {"a(a(1)-10)", "11"},
    });
}

TEST_F(CComputeTest, NumbersClampAndWrap)
{
    ExpectAll({
        {"0x7FFFFFFF", "2147483647"},
        {"0xFFFFFFFF", "2147483647"},
        {"0x1f", "31"},
        {"99999999999", "2147483647"},
        {"-99999999999", "-2147483647"},
        {"2147483647+1", "-2147483648"},
        {"0-2147483647-2", "2147483647"},
        {"65536*65536", "0"},
        {"65537*65537", "131073"},
        {"(0-2147483647-1)/-1", "-2147483648"},
        {"(0-2147483647-1)%-1", "0"},
        {"7/-1", "-7"},
        {"7%-1", "0"},
    });
}

TEST_F(CComputeTest, OperatorRecognition)
{
    struct Case
    {
        const char *text;
        int op;
    };
    const Case cases[] = {
        {"&&", CCompute::OP_AND},
        {"&x", 0},
        {"||", CCompute::OP_OR},
        {"|x", 0},
        {"!=", CCompute::OP_NE},
        {"<=", CCompute::OP_LE},
        {"==", CCompute::OP_EQ},
        {">=", CCompute::OP_GE},
        {"+=", 0},
        {"=", 0},
        {"!", 0},
        {"*", CCompute::OP_MUL},
        {"/", CCompute::OP_DIV},
        {"%", CCompute::OP_MOD},
        {"+1", CCompute::OP_ADD},
        {"-", CCompute::OP_SUB},
        {"<", CCompute::OP_LT},
        {">", CCompute::OP_GT},
        {"+&", 0},
        {"a", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CCompute::GetOperator(c.text), c.op) << c.text;
}

TEST_F(CComputeTest, DeepNestingIsInvalidNotACrash)
{
    const int depth = 100000;
    std::string deep(depth, '(');
    deep += "1";
    EXPECT_EQ(compute.Compute(deep), "");
    std::string deepName = "a";
    for (int i = 0; i < depth; ++i)
        deepName += "a(";
    EXPECT_EQ(compute.Compute(deepName), "");

    std::string fine(CCompute::MAX_NESTING, '(');
    fine += "5" + std::string(CCompute::MAX_NESTING, ')');
    EXPECT_EQ(compute.Compute(fine), "5");
}

TEST_F(CComputeTest, MultibyteLiteralsUseTheCharset)
{
    // Shift_JIS 0x95 0x5C: the trail byte is a backslash and must not escape the quote.
    const std::string sjis = "'\x95\x5C'";
    EXPECT_EQ(compute.Compute(sjis), "\x95\x5C");
    // A trail byte equal to the quote character is stepped over too.
    CCompute other;
    other.AddQuoteCharacter('\'');
    other.SetCharset(CHARSET::UTF8);
    EXPECT_EQ(other.Compute("'\xE3\x81\x82'+1"), "\xE3\x81\x82"
                                                 "1");
    // A lead byte right before the end never reads past it.
    EXPECT_EQ(other.Compute("'\xE3"), "");
    EXPECT_EQ(compute.Compute("'\x95"), "");
}

TEST_F(CComputeTest, QuoteCharactersAreConfigurable)
{
    CCompute plain;
    // Without quote characters the apostrophes are part of a name.
    EXPECT_EQ(plain.Compute("'a'"), "0");
    EXPECT_NE(plain.Find("'a'"), nullptr);
    plain.AddQuoteCharacter('"');
    plain.AddQuoteCharacter('\'');
    EXPECT_TRUE(plain.IsQuoteCharacter('"'));
    // A literal ends at any quote character, not only at the one that opened it.
    EXPECT_EQ(plain.Compute("\"a'+'b\""), "ab");
    EXPECT_EQ(plain.Compute("\"a'"), "a");
}

} // namespace
} // namespace tavmere
