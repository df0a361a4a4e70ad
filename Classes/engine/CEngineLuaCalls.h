// The engine's calls into Lua and what it keeps of them: who runs Lua code now (a scenario tag, a "lua" block being
// read, a hook, the tag filter), for the lines of the tags that code makes and for the watchdog; the calls under
// way; the tags that Lua code queued with where it queued them; and how a failed call is told.
#pragma once

#include "engine/CMistake.h"
#include "script/CScriptBlock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

class CCaret;
class CLua;
class CLuaHooks;
class CTavmere;

// What the Lua calls need of the engine: its log (lines as the engine writes them, already put together) and its
// dispatch.
class ILuaCallsHost
{
public:
    virtual ~ILuaCallsHost() = default;
    // A line at its level about a place of a scenario (CEngineLog::LogAt), and one without a place (CEngineLog::Log).
    virtual void LogAt(int level, const CPlace &place, const std::string &line) = 0;
    virtual void Log(int level, const std::string &line) = 0;
    // Runs the tag as the engine runs a tag of the scenario (not a replay).
    virtual void DispatchTag(CScriptBlock &&block) = 0;
};

class CEngineLuaCalls
{
public:
    // Who runs Lua code, for the lines of the tags that code runs: the place ("file(line)", "" for a hook) and the
    // whole description.
    struct CCaller
    {
        std::string place;
        std::string description;
        // The tag filter is asked about every tag: its caller is the tag in the file, described only when asked.
        const CScriptBlock *filtered = nullptr;
        const std::string *file = nullptr;
    };

    // The engine side of the host (engine/CTavmereLua.cpp).
    static std::unique_ptr<ILuaCallsHost> NewEngineHost(CTavmere &engine);

    // lua is the engine's bridge (empty while there is none); caret is the engine's, whose queue holds the tags that
    // Lua code queued and whose file names the tags the filter is asked about. Both outlive this object.
    CEngineLuaCalls(std::unique_ptr<ILuaCallsHost> host, const std::shared_ptr<CLua> &lua, const CCaret &caret);
    ~CEngineLuaCalls();
    CEngineLuaCalls(const CEngineLuaCalls &) = delete;
    CEngineLuaCalls &operator=(const CEngineLuaCalls &) = delete;

    // The calls report failure with true and leave the error text where LastError finds it.
    // The chunk of a "lua" block whose "[lua]" stands on the line of the file.
    bool RunChunk(const std::string &chunk, const std::string &file, int32_t line);
    bool CallFunction(const std::string &name, const CScriptBlock::AttributeMap &parameters, CCaller caller);
    // filtered (when given) tells whether the filter has a function for the tag.
    bool CallTagFilter(const CScriptBlock &block, bool &swallow, bool *filtered = nullptr);
    std::string LastError() const;
    // Tag "calllua": the Lua function called with the parameters as its table, as code run by the tag at the place
    // (where: the place as a line names it; description: who runs the code); a failure is logged at the place. True
    // when the call failed.
    bool CallForTag(const std::string &name, const CScriptBlock::AttributeMap &parameters, const CPlace &place,
                    const std::string &where, const std::string &description);
    // The Lua hook of the title ("onEnterFrame", ...) that names the function, called with the parameters as its
    // table (none: no table). A failure is logged without a place, and the hook is dropped (its name emptied) until a
    // script sets it again; the note on it names the save the game was loaded from when that save named the hook
    // (hooks: a hook it named may have no code read since the start). True when a hook was called (none is for an
    // empty name).
    bool CallHook(const char *hookTitle, std::string &hookName, const CLuaHooks &hooks,
                  const CScriptBlock::AttributeMap &parameters = CScriptBlock::AttributeMap());

    // Logs the last failure. When its message names a line of a "lua" block's code: "file(line): [Lua] " with
    // that line, what, the message, and "(called from " caller ")" unless the caller is that block being read.
    // Otherwise as it always was: place (when there is one), "[Lua] ", what and the message.
    void LogFailure(const CPlace &place, const std::string &what, const std::string &caller);

    // The place and the description of who runs Lua code now.
    void DescribeCaller(std::string &place, std::string &description) const;
    // While a tag that Lua code made is dispatched: the place to name it by (that code's, else the place of what
    // ran the code; "" when neither is known) and the words that say where it came from, to follow the place. False
    // when no such tag runs.
    bool GetTagPlace(std::string &place, std::string &origin) const;
    // Keeps where Lua code queued a tag (place as GetTagPlace gives it) and who ran that code, for the lines of that
    // tag when it runs. Called before the block joins the caret's queue.
    void NoteQueuedTag(const CScriptBlock &block, const std::string &place);
    // Runs a block taken from the caret's queue, named by where Lua code queued it when it did.
    void DispatchQueuedBlock(CScriptBlock block);
    // Whether tags that Lua code queued have not run yet.
    bool HasQueuedTags() const { return !m_queuedTags.empty(); }
    // Tells once that the Lua code running now has run that long without returning, naming what ran it.
    void TellSlowCall(uint64_t milliseconds);

private:
    // Runs the call with caller as the one who runs Lua, and the one before back afterwards.
    template <typename TCall> bool CallAs(CCaller caller, const TCall &call);
    // Tells the Lua watchdog who runs Lua code now (m_caller).
    void NoteCallerToWatchdog();
    // What stands before the message of a failed call of the Lua function name that led to no function: why it may
    // be missing, and "" when nothing is known. hookSave is the loaded save that named the function as a hook ("":
    // none did).
    std::string NotFoundNote(const std::string &name, const std::string &hookSave) const;

    std::unique_ptr<ILuaCallsHost> m_host;
    const std::shared_ptr<CLua> &m_lua;
    const CCaret &m_caret;
    // Who runs Lua code now.
    CCaller m_caller;
    // The calls into Lua under way, one inside the other.
    int m_callDepth = 0;
    // Tags that Lua code queued and that have not run yet, with where it queued them (oldest first), and the one
    // of them that runs now.
    struct CQueuedTag
    {
        CScriptBlock block;
        std::string place;
        std::string words;
    };
    std::vector<CQueuedTag> m_queuedTags;
    const CQueuedTag *m_runningQueuedTag = nullptr;
};

} // namespace tavmere
