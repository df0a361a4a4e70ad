// The engine's calls into Lua and how their failures are told: at the scenario line that Lua's message names when
// that is a line of a "lua" block's code, and with the place of the scenario tag, block or hook that ran the code.
#include "engine/CEngineLuaCalls.h"

#include "engine/CCaret.h"
#include "engine/CLua.h"
#include "engine/CLuaHooks.h"
#include "engine/CLuaWatchdog.h"
#include "engine/CTavmereNames.h"
#include "foundation/StringUtil.h"

#include <algorithm>
#include <utility>

namespace tavmere
{

CEngineLuaCalls::CEngineLuaCalls(std::unique_ptr<ILuaCallsHost> host, const std::shared_ptr<CLua> &lua,
                                 const CCaret &caret)
    : m_host(std::move(host)), m_lua(lua), m_caret(caret)
{}

CEngineLuaCalls::~CEngineLuaCalls() = default;

template <typename TCall> bool CEngineLuaCalls::CallAs(CCaller caller, const TCall &call)
{
    std::swap(m_caller, caller);
    // The watchdog thread cannot ask who runs the code: it is told, and told again of the caller before when that
    // caller's code runs on (no call is under way after the outermost one).
    NoteCallerToWatchdog();
    ++m_callDepth;
    struct CBack
    {
        CEngineLuaCalls &calls;
        CCaller &before;
        ~CBack()
        {
            std::swap(calls.m_caller, before);
            if (--calls.m_callDepth > 0)
            {
                calls.NoteCallerToWatchdog();
            }
        }
    } back{*this, caller};
    return call();
}

void CEngineLuaCalls::NoteCallerToWatchdog()
{
    const CCaller &caller = m_caller;
    if (caller.filtered == nullptr)
    {
        m_lua->NoteCaller(caller.place, caller.description, nullptr, 0, nullptr);
        return;
    }
    m_lua->NoteCaller(std::string(), std::string(), caller.file, caller.filtered->GetLine(),
                      &caller.filtered->GetTagName());
}

bool CEngineLuaCalls::RunChunk(const std::string &chunk, const std::string &file, int32_t line)
{
    const std::string place = CPlace{file, line, std::string()}.Text();
    return CallAs({place, place + " [lua]"}, [&] { return m_lua->RunChunk(chunk, file, line); });
}

bool CEngineLuaCalls::CallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters,
                                   CCaller caller)
{
    return CallAs(std::move(caller), [&] { return m_lua->CallFunction(name, parameters); });
}

bool CEngineLuaCalls::CallForTag(const std::string &name, const CScriptBlock::AttributeMap &parameters,
                                 const CPlace &place, const std::string &where, const std::string &description)
{
    if (!CallFunction(name, parameters, CCaller{where, description}))
    {
        return false;
    }
    LogFailure(place, NotFoundNote(name, std::string()), description);
    return true;
}

bool CEngineLuaCalls::CallHook(const char *hookTitle, std::string &hookName, const CLuaHooks &hooks,
                               const CScriptBlock::AttributeMap &parameters)
{
    if (hookName.empty())
    {
        return false;
    }
    if (!CallFunction(hookName, parameters,
                      CCaller{std::string(), std::string("the ") + hookTitle + " hook " + hookName}))
    {
        return true;
    }
    LogFailure(CPlace(),
               std::string(hookTitle) + ' ' + hookName + ": " +
                   NotFoundNote(hookName, hooks.WasNamedByLoad(hookName) ? hooks.m_loadedFrom : ""),
               std::string());
    // A failing hook is called once and then dropped until a script sets it again.
    hookName.clear();
    return true;
}

bool CEngineLuaCalls::CallTagFilter(const CScriptBlock &block, bool &swallow, bool *filtered)
{
    // Asked about every tag: without a filter the block passes with no call at all, and no caller is made.
    if (!m_lua->HasTagFilter())
    {
        swallow = false;
        if (filtered != nullptr)
        {
            *filtered = false;
        }
        return false;
    }
    return CallAs(CCaller{std::string(), std::string(), &block, &m_caret.m_fileName},
                  [&] { return m_lua->CallTagFilter(block, swallow, filtered); });
}

std::string CEngineLuaCalls::LastError() const
{
    return m_lua->GetLastError();
}

void CEngineLuaCalls::LogFailure(const CPlace &place, const std::string &what, const std::string &caller)
{
    CLua::CScenarioLine line;
    std::string message;
    if (!m_lua->GetLastErrorLine(line, message))
    {
        m_host->LogAt(ERROR, place.WithTag("[Lua]"), Joined({what.c_str(), LastError().c_str()}));
        return;
    }
    // The block being read needs no word: the line is in it.
    const bool fromItsBlock =
        caller.empty() || caller == CPlace{line.file, line.blockLine, std::string()}.Text() + " [lua]";
    m_host->LogAt(ERROR, CPlace{line.file, line.line, "[Lua]"},
                  Joined({what.c_str(), message.c_str(), fromItsBlock ? "" : " (called from ",
                          fromItsBlock ? "" : caller.c_str(), fromItsBlock ? "" : ")"}));
}

std::string CEngineLuaCalls::NotFoundNote(const std::string &name, const std::string &hookSave) const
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
    if (!hookSave.empty())
    {
        return "the loaded save " + hookSave + " named this hook, and no Lua code read since the start " +
               "defines it (include every Lua file that a loaded game needs from the first scenario): ";
    }
    return std::string();
}

void CEngineLuaCalls::DescribeCaller(std::string &place, std::string &description) const
{
    if (m_caller.filtered == nullptr)
    {
        place = m_caller.place;
        description = m_caller.description;
        return;
    }
    place = CPlace{*m_caller.file, m_caller.filtered->GetLine(), std::string()}.Text();
    description = "the tag filter on " + place + " [" + m_caller.filtered->GetTagName() + "]";
}

bool CEngineLuaCalls::GetTagPlace(std::string &place, std::string &origin) const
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
    DescribeCaller(callerPlace, caller);
    if (place.empty())
    {
        place = callerPlace;
    }
    origin = caller.empty() ? "a tag from Lua: " : "a tag from Lua (called from " + caller + "): ";
    return true;
}

void CEngineLuaCalls::NoteQueuedTag(const CScriptBlock &block, const std::string &place)
{
    // Kept only while tags of Lua wait in the queue: a jump that emptied it leaves nothing to name. A queue that
    // is never run (a game stopped for good) keeps only so many.
    constexpr size_t MAX_QUEUED_LUA_TAGS = 1024;
    const bool waiting = std::any_of(m_caret.m_injected.begin(), m_caret.m_injected.end(),
                                     [](const CScriptBlock &queued) { return queued.GetLine() == -1; });
    if (!waiting || m_queuedTags.size() >= MAX_QUEUED_LUA_TAGS)
    {
        m_queuedTags.clear();
    }
    std::string callerPlace;
    std::string caller;
    DescribeCaller(callerPlace, caller);
    m_queuedTags.push_back(
        {block, place.empty() ? callerPlace : place,
         caller.empty() ? std::string("a tag queued by Lua: ") : "a tag queued by Lua (called from " + caller + "): "});
}

void CEngineLuaCalls::DispatchQueuedBlock(CScriptBlock block)
{
    // The first noted tag that is this block; those before it were dropped from the queue (a jump, a load).
    size_t found = m_queuedTags.size();
    if (block.GetLine() == -1)
    {
        for (size_t i = 0; i < m_queuedTags.size(); ++i)
        {
            if (m_queuedTags[i].block == block)
            {
                found = i;
                break;
            }
        }
    }
    if (found == m_queuedTags.size())
    {
        m_host->DispatchTag(std::move(block));
        return;
    }
    const CQueuedTag running = std::move(m_queuedTags[found]);
    m_queuedTags.erase(m_queuedTags.begin(), m_queuedTags.begin() + static_cast<std::ptrdiff_t>(found + 1));
    struct CBack
    {
        const CQueuedTag *&current;
        const CQueuedTag *before;
        ~CBack() { current = before; }
    } back{m_runningQueuedTag, m_runningQueuedTag};
    m_runningQueuedTag = &running;
    m_host->DispatchTag(std::move(block));
}

void CEngineLuaCalls::TellSlowCall(uint64_t milliseconds)
{
    std::string place;
    std::string description;
    DescribeCaller(place, description);
    const std::string what = CLuaWatchdog::WhatRuns(place, description);
    const std::string spent =
        milliseconds >= 1000 ? std::to_string(milliseconds / 1000) + " s" : std::to_string(milliseconds) + " ms";
    m_host->Log(WARNING,
                Joined({what.c_str(), " has run ", spent.c_str(), " without returning; closing the window stops it"}));
}

} // namespace tavmere
