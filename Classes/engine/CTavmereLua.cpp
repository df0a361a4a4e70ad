// The engine's calls into Lua and how their failures are told: at the scenario line that Lua's message names when
// that is a line of a "lua" block's code, and with the place of the scenario tag, block or hook that ran the code.
#include "engine/CTavmere.h"

#include "engine/CLua.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace tavmere
{

bool CTavmere::CallLuaAs(CLuaCaller caller, const std::function<bool()> &call)
{
    std::swap(m_luaCaller, caller);
    struct CBack
    {
        CLuaCaller &current;
        CLuaCaller &before;
        ~CBack() { std::swap(current, before); }
    } back{m_luaCaller, caller};
    return call();
}

bool CTavmere::LuaRunChunk(const std::string &chunk, const std::string &file, int32_t line)
{
    const std::string place = CPlace{file, line, std::string()}.Text();
    return CallLuaAs({place, place + " [lua]"}, [&] { return m_lua->RunChunk(chunk, file, line); });
}

bool CTavmere::LuaCallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters, CLuaCaller caller)
{
    return CallLuaAs(std::move(caller), [&] { return m_lua->CallFunction(name, parameters); });
}

bool CTavmere::LuaCallTagFilter(const CScriptBlock &block, bool &swallow, bool *filtered)
{
    // Asked about every tag: no caller is made unless there is a filter to call.
    if (!m_lua->HasTagFilter())
    {
        return m_lua->CallTagFilter(block, swallow, filtered);
    }
    return CallLuaAs({std::string(), std::string(), &block, &m_caret.m_fileName},
                     [&] { return m_lua->CallTagFilter(block, swallow, filtered); });
}

std::string CTavmere::LuaLastError() const
{
    return m_lua->GetLastError();
}

void CTavmere::LogLuaFailure(const CPlace &place, const std::string &what, const std::string &caller)
{
    CLua::CScenarioLine line;
    std::string message;
    if (!m_lua->GetLastErrorLine(line, message))
    {
        LogAt(ERROR, place.WithTag("[Lua]"), "%s%s", what.c_str(), LuaLastError().c_str());
        return;
    }
    // The block being read needs no word: the line is in it.
    const bool fromItsBlock =
        caller.empty() || caller == CPlace{line.file, line.blockLine, std::string()}.Text() + " [lua]";
    LogAt(ERROR, CPlace{line.file, line.line, "[Lua]"}, "%s%s%s%s%s", what.c_str(), message.c_str(),
          fromItsBlock ? "" : " (called from ", fromItsBlock ? "" : caller.c_str(), fromItsBlock ? "" : ")");
}

void CTavmere::DescribeLuaCaller(std::string &place, std::string &description) const
{
    if (m_luaCaller.filtered == nullptr)
    {
        place = m_luaCaller.place;
        description = m_luaCaller.description;
        return;
    }
    place = CPlace{*m_luaCaller.file, m_luaCaller.filtered->GetLine(), std::string()}.Text();
    description = "the tag filter on " + place + " [" + m_luaCaller.filtered->GetTagName() + "]";
}

bool CTavmere::GetLuaTagPlace(std::string &place, std::string &origin) const
{
    if (!m_lua || !m_lua->GetTagCallerPlace(place))
    {
        return false;
    }
    std::string callerPlace;
    std::string caller;
    DescribeLuaCaller(callerPlace, caller);
    if (place.empty())
    {
        place = callerPlace;
    }
    origin = caller.empty() ? "a tag from Lua: " : "a tag from Lua (called from " + caller + "): ";
    return true;
}

} // namespace tavmere
