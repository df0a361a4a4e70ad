// An engine with its Lua state for tests of the bridge: Lua code runs as the body of a function that the
// engine calls (so it gets the engine's CLua object as `lua`), and what it returns comes back described
// as text through the engine log ("Lua: " lines written by lua:debug).
#pragma once

#include "engine/CLua.h"
#include "engine/EngineTestSupport.h"
#include "foundation/CDynamicVariables.h"
#include "platform/Charset.h"
#include "support/GameFolders.h"

#include <optional>

#include <string>
#include <vector>

namespace tavmere
{
namespace test
{

// describe(v): nil, booleans and numbers as tostring does, strings quoted, tables as {key=value,...} with
// the keys sorted as text. evaluate(lua, {code=...}) runs the code with the engine's object as its
// argument and writes its results, described and separated by ", ", as one log line ("(none)" when there
// are none).
const char *const LUA_TEST_PRELUDE = R"lua(
function describe(v)
  local kind = type(v)
  if kind == 'string' then return string.format('%q', v) end
  if kind ~= 'table' then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. describe(v[k]) end
  return '{' .. table.concat(parts, ',') .. '}'
end
function evaluate(lua, p)
  local results = {n = 0}
  local function keep(...) results = {n = select('#', ...), ...} end
  keep(assert(loadstring(p.code, 'test'))(lua))
  local parts = {}
  for i = 1, results.n do parts[i] = describe(results[i]) end
  lua:debug(results.n == 0 and '(none)' or table.concat(parts, ', '))
end
)lua";

class LuaTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Scripts name files inside the game directory: the scratch directory.
        m_folders.emplace(m_directory.Path());
        ASSERT_FALSE(Lua().RunChunk(LUA_TEST_PRELUDE)) << Error();
    }

    void TearDown() override
    {
        EngineTest::TearDown();
        m_folders.reset();
    }

    CLua &Lua() { return Engine().GetLua(); }

    // The bridge's last error as UTF-8.
    std::string Error() { return CharsetToUtf8(Lua().GetLastError(), Engine().GetCharset()); }
    // A fixed message in the game's character set, as the bridge stores it.
    std::string GameText(const std::string &utf8) { return Utf8ToCharset(utf8, Engine().GetCharset()); }

    // Runs the statements (`lua` is the engine's object) and returns their results described, or
    // "error: " and the message when they raised.
    std::string Eval(const std::string &statements)
    {
        const size_t before = DebuggerText(Engine()).size();
        if (Lua().CallFunction("evaluate", {{"code", "local lua = ...\n" + statements}}))
        {
            return "error: " + Error();
        }
        const std::vector<std::string> said = SaidSince(before);
        return said.empty() ? std::string("(no line)") : said.back();
    }

    // The texts that lua:debug wrote, in order.
    std::vector<std::string> Said() { return SaidSince(0); }

    std::vector<std::string> SaidSince(size_t offset)
    {
        std::vector<std::string> said;
        const std::string text = DebuggerText(Engine()).substr(offset);
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            line.erase(0, line.find_first_not_of(' '));
            if (line.rfind("Lua: ", 0) == 0)
                said.push_back(line.substr(5));
            start = end + 1;
        }
        return said;
    }

    std::optional<tavmere::testing::CScopedGameFolders> m_folders;
};

} // namespace test
} // namespace tavmere
