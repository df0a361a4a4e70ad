// The Lua reference for game authors (docs/lua.md) stays in step with the bridge: every method the engine's Lua
// class has, and every hook name setEventHandler takes, has an entry of its own.
#include "engine/LuaEngineTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace tavmere;
using namespace tavmere::test;

namespace
{

std::string ReadSource(const std::string &path)
{
    std::ifstream file(std::string(TAVMERE_TEST_SOURCE_DIR) + "/../" + path);
    std::stringstream whole;
    whole << file.rdbuf();
    return whole.str();
}

// The names in backquotes of the reference's entry headings ("### `name`").
std::set<std::string> Entries()
{
    std::stringstream page(ReadSource("docs/lua.md"));
    std::set<std::string> names;
    std::string line;
    const std::regex quoted("`([^`]+)`");
    while (std::getline(page, line))
    {
        if (line.rfind("### ", 0) != 0)
            continue;
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it)
            names.insert((*it)[1]);
    }
    return names;
}

using LuaReference = LuaTest;

TEST_F(LuaReference, EveryMethodOfTheEngineObjectHasAnEntry)
{
    const std::set<std::string> entries = Entries();
    ASSERT_FALSE(entries.empty());
    // The class's methods as Lua sees them, sorted.
    const std::string said = Eval(R"(
        local names = {}
        for name, value in pairs(CLua) do
            if type(value) == 'function' then names[#names + 1] = name end
        end
        table.sort(names)
        return table.concat(names, ' '))");
    ASSERT_GE(said.size(), 2u) << said;
    std::stringstream methods(said.substr(1, said.size() - 2));
    std::string name;
    int count = 0;
    while (methods >> name)
    {
        ++count;
        EXPECT_EQ(entries.count(name), 1u) << "no entry for lua:" << name << "()";
    }
    EXPECT_GE(count, 21) << said;
}

TEST(LuaReferenceHooks, EveryHookNameSetEventHandlerTakesHasAnEntry)
{
    const std::set<std::string> entries = Entries();
    // The hook table of setEventHandler, on the engine's side: {"onName", &m_member}.
    const std::string source = ReadSource("Classes/engine/CLuaHooks.cpp");
    const std::regex hook("\\{\"(on[A-Za-z]+)\", &m_");
    int count = 0;
    for (std::sregex_iterator it(source.begin(), source.end(), hook), end; it != end; ++it)
    {
        ++count;
        const std::string name = (*it)[1];
        EXPECT_EQ(entries.count(name), 1u) << "no entry for the hook " << name;
    }
    EXPECT_GE(count, 5) << "the hook table was not found in CLuaHooks.cpp";
}

} // namespace
