// The engine's calls into Lua and how their failures are told: at the scenario line that Lua's message names when
// that is a line of a "lua" block's code, and with the place of the scenario tag, block or hook that ran the code.
#include "engine/CTavmere.h"

#include "engine/CLua.h"
#include "engine/CLuaWatchdog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tavmere
{

bool CTavmere::CallLuaAs(CLuaCaller caller, const std::function<bool()> &call)
{
    std::swap(m_luaCaller, caller);
    // The watchdog thread cannot ask who runs the code: it is told, and told again of the caller before when that
    // caller's code runs on (no call is under way after the outermost one).
    NoteLuaCallerToWatchdog();
    ++m_luaCallDepth;
    struct CBack
    {
        CTavmere &engine;
        CLuaCaller &before;
        ~CBack()
        {
            std::swap(engine.m_luaCaller, before);
            if (--engine.m_luaCallDepth > 0)
            {
                engine.NoteLuaCallerToWatchdog();
            }
        }
    } back{*this, caller};
    return call();
}

void CTavmere::NoteLuaCallerToWatchdog()
{
    const CLuaCaller &caller = m_luaCaller;
    if (caller.filtered == nullptr)
    {
        m_lua->NoteCaller(caller.place, caller.description, nullptr, 0, nullptr);
        return;
    }
    m_lua->NoteCaller(std::string(), std::string(), caller.file, caller.filtered->GetLine(),
                      &caller.filtered->GetTagName());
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

bool CTavmere::CallLuaForTag(const std::string &name, const CScriptBlock::AttributeMap &parameters, const CPlace &place,
                             const std::string &where, const std::string &description)
{
    if (!LuaCallFunction(name, parameters, CLuaCaller{where, description}))
    {
        return false;
    }
    LogLuaFailure(place, LuaNotFoundNote(name, nullptr), description);
    return true;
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
        if (m_runningQueuedTag == nullptr)
        {
            return false;
        }
        place = m_runningQueuedTag->place;
        origin = m_runningQueuedTag->words;
        return true;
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

void CTavmere::NoteLuaQueuedTag(const CScriptBlock &block, const std::string &place)
{
    // Kept only while tags of Lua wait in the queue: a jump that emptied it leaves nothing to name. A queue that
    // is never run (a game stopped for good) keeps only so many.
    constexpr size_t MAX_QUEUED_LUA_TAGS = 1024;
    const bool waiting = std::any_of(m_caret.m_injected.begin(), m_caret.m_injected.end(),
                                     [](const CScriptBlock &queued) { return queued.GetLine() == -1; });
    if (!waiting || m_luaQueuedTags.size() >= MAX_QUEUED_LUA_TAGS)
    {
        m_luaQueuedTags.clear();
    }
    std::string callerPlace;
    std::string caller;
    DescribeLuaCaller(callerPlace, caller);
    m_luaQueuedTags.push_back(
        {block, place.empty() ? callerPlace : place,
         caller.empty() ? std::string("a tag queued by Lua: ") : "a tag queued by Lua (called from " + caller + "): "});
}

void CTavmere::DispatchQueuedBlock(CScriptBlock block)
{
    // The first noted tag that is this block; those before it were dropped from the queue (a jump, a load).
    size_t found = m_luaQueuedTags.size();
    if (block.GetLine() == -1)
    {
        for (size_t i = 0; i < m_luaQueuedTags.size(); ++i)
        {
            if (m_luaQueuedTags[i].block == block)
            {
                found = i;
                break;
            }
        }
    }
    if (found == m_luaQueuedTags.size())
    {
        DispatchTag(std::move(block), false);
        return;
    }
    const CQueuedLuaTag running = std::move(m_luaQueuedTags[found]);
    m_luaQueuedTags.erase(m_luaQueuedTags.begin(), m_luaQueuedTags.begin() + static_cast<std::ptrdiff_t>(found + 1));
    struct CBack
    {
        const CQueuedLuaTag *&current;
        const CQueuedLuaTag *before;
        ~CBack() { current = before; }
    } back{m_runningQueuedTag, m_runningQueuedTag};
    m_runningQueuedTag = &running;
    DispatchTag(std::move(block), false);
}

void CTavmere::TellSlowLuaCall(uint64_t milliseconds)
{
    std::string place;
    std::string description;
    DescribeLuaCaller(place, description);
    const std::string what = CLuaWatchdog::WhatRuns(place, description);
    const std::string spent =
        milliseconds >= 1000 ? std::to_string(milliseconds / 1000) + " s" : std::to_string(milliseconds) + " ms";
    Log(WARNING, "%s has run %s without returning; closing the window stops it", what.c_str(), spent.c_str());
}

std::string CTavmere::LuaNotFoundNote(const std::string &name, const char *hookTitle) const
{
    if (!m_lua->LastCallFoundNothing())
    {
        return std::string();
    }
    std::string block;
    if (m_lua->FindUncompiledDefinition(name, block))
    {
        return name + " is defined in the [lua] block at " + block + ", which did not compile: ";
    }
    if (hookTitle != nullptr && m_luaHooks.WasNamedByLoad(name))
    {
        return "the loaded save " + m_luaHooks.m_loadedFrom +
               " named this hook, and no Lua code read since the start " +
               "defines it (include every Lua file that a loaded game needs from the first scenario): ";
    }
    return std::string();
}

} // namespace tavmere
