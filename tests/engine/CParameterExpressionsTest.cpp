// The warnings about a running tag's parameters alone, over an engine log of the test's: a parameter read as a
// number that holds none is told once per file, line and parameter, with what it reads as, and only when the text
// read is the parameter's own; a store the variables refused is told at the running tag, or without a place when no
// tag of the scenario runs.
#include "engine/CParameterExpressions.h"

#include "FakeLogHost.h"

#include "engine/CEngineLog.h"
#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereVariables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace tavmere;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{

// The running tag was made by Lua code at a known place.
std::unique_ptr<IEngineLogHost> LuaTagHost()
{
    auto host = std::make_unique<test::CFakeLogHost>();
    host->luaPlace = "game.lua:7";
    return host;
}

class ParameterWarningsTest : public ::testing::Test
{
protected:
    ParameterWarningsTest() : m_log(LuaTagHost(), m_caret, m_callStack) { m_caret.m_fileName = "main.iet"; }

    // The lines a step writes on standard error.
    template <typename Step> std::vector<std::string> StandardErrorOf(Step step)
    {
        ::testing::internal::CaptureStderr();
        step();
        std::vector<std::string> lines;
        std::istringstream in(::testing::internal::GetCapturedStderr());
        for (std::string line; std::getline(in, line);)
        {
            lines.push_back(line);
        }
        return lines;
    }

    CCaret m_caret;
    std::deque<CCaret> m_callStack;
    CEngineLog m_log;
    std::shared_ptr<CTavmereVariables> m_variables = std::make_shared<CTavmereVariables>();
    int m_charset = CHARSET::UTF8;
    CParameterExpressions m_expressions{m_log, m_variables, m_charset};
};

TEST_F(ParameterWarningsTest, ANumberWarningIsToldOncePerFileLineAndParameterWithWhatTheValueReadsAs)
{
    struct Case
    {
        const char *tag;
        const char *key;
        const char *value;
        int line;
        bool hexadecimal;
        const char *told; // nullptr: nothing
    };
    const std::string internalKey = std::string(1, INTERNAL_NAME_MARK) + "arg";
    const Case cases[] = {
        {"font", "size", "big", 3, false, "main.iet(3): [font size=\"big\"] the value is not a number: it reads as 0"},
        {"font", "size", "huge", 3, false, nullptr},
        {"font", "size", "12px", 4, false,
         "main.iet(4): [font size=\"12px\"] the value is not a plain number: it "
         "reads as 12"},
        {"font", "color", "red", 4, true,
         "main.iet(4): [font color=\"red\"] the value is not a hexadecimal number "
         "(write a colour as ff0000): it reads as 0"},
        {"font", "color", "red", 4, true, nullptr},
        // Blocks the engine or "tag" made, and the parser's own names, have no line of the author's.
        {"font", "size", "big", 0, false, nullptr},
        {"font", internalKey.c_str(), "big", 5, false, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value + " at " + std::to_string(c.line));
        const CScriptBlock block(c.tag, c.key, c.value, c.line);
        const CEngineLog::CRunningTag running(m_log, block);
        const std::vector<std::string> told = StandardErrorOf(
            [&] { m_expressions.WarnOfNotANumber(block, c.key, block.GetAttribute(c.key), c.hexadecimal); });
        if (c.told == nullptr)
        {
            EXPECT_THAT(told, IsEmpty());
        }
        else
        {
            EXPECT_THAT(told, ElementsAre(c.told));
        }
    }
}

TEST_F(ParameterWarningsTest, TheListenerWarnsOnlyOfTheRunningTagsOwnText)
{
    const CScriptBlock block("wait", "time", "soon", 9);
    const std::string equal = "soon";
    // No tag runs: nothing to name.
    EXPECT_THAT(StandardErrorOf([&] { CParameterExpressions::OnNotANumber(&m_expressions, equal.c_str(), false); }),
                IsEmpty());

    const CEngineLog::CRunningTag running(m_log, block);
    // The same text elsewhere (a variable's value, a copy) is not the parameter.
    EXPECT_THAT(StandardErrorOf([&] { CParameterExpressions::OnNotANumber(&m_expressions, equal.c_str(), false); }),
                IsEmpty());
    // The number readers call the listener the engine sets while a tag runs.
    void *previous = nullptr;
    const NotANumberListener outer =
        SetNotANumberListener(&CParameterExpressions::OnNotANumber, &m_expressions, &previous);
    const std::vector<std::string> told = StandardErrorOf([&] { DecimalToInt(block.GetAttribute("time")); });
    SetNotANumberListener(outer, previous, nullptr);
    EXPECT_THAT(told, ElementsAre("main.iet(9): [wait time=\"soon\"] the value is not a number: it reads as 0"));
}

TEST_F(ParameterWarningsTest, ARefusedStoreIsToldAtTheRunningTagWithItsName)
{
    const std::string line = "the text is too long to store";
    const std::string longName(300, 'n');
    struct Case
    {
        const char *name;
        CScriptBlock block;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"a scenario tag with a name",
         CScriptBlock("var", "name", "f.long", 4),
         {"main.iet(4): [var name=\"f.long\"] " + line}},
        {"a name past a line's room",
         CScriptBlock("var", "name", longName, 5),
         {"main.iet(5): [var name=\"" + longName.substr(0, SHOWN_NAME_CHARS) + "... (300 bytes)\"] " + line}},
        {"a scenario tag without one", CScriptBlock("eval", 6), {"main.iet(6): [eval] " + line}},
        {"a tag from Lua",
         CScriptBlock("var", "name", "f.lua", -1),
         {"game.lua:7: a tag from Lua: [var name=\"f.lua\"] " + line}},
        {"a block the engine made", CScriptBlock("var", "name", "f.answer", 0), {line}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const CEngineLog::CRunningTag running(m_log, c.block);
        EXPECT_EQ(StandardErrorOf([&] { CParameterExpressions::OnVariableRefused(&m_expressions, line); }), c.told);
    }
    // A dialog's answer or a request's result after its tag: no tag runs (another line: the log holds back a line
    // without a place that repeats the last).
    const std::string answer = "the answer is too long to store";
    EXPECT_THAT(StandardErrorOf([&] { CParameterExpressions::OnVariableRefused(&m_expressions, answer); }),
                ElementsAre(answer));
}

} // namespace
