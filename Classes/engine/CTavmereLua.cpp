// The engine side of Lua: the hosts through which the Lua bridge (CLua) and the engine's Lua calls (CEngineLuaCalls)
// see a running engine.
#include "engine/CTavmere.h"

#include "engine/CLua.h"
#include "engine/FileNotes.h"
#include "engine/ILuaHost.h"

#include <utility>

namespace tavmere
{

namespace
{

// Each override forwards to the engine held by reference, mostly through its services; the host
// owns nothing, so the engine must outlive it.
class CEngineLuaHost : public ILuaHost
{
public:
    explicit CEngineLuaHost(CTavmere &engine) : m_engine(engine) {}

    std::string GameText(const char *utf8) const override { return m_engine.GetServices().log.GameText(utf8); }
    void Log(int level, const std::string &line) override { m_engine.Log(level, "%s", line.c_str()); }
    void WarnAtPlace(const CPlace &place, const std::string &what, const char *kind,
                     const std::string &message) override
    {
        m_engine.GetServices().log.WarnAtPlace(place, what, kind, "%s", message.c_str());
    }
    std::string MissingFileNote(const std::string &name) const override
    {
        return tavmere::MissingFileNote(m_engine.GetServices().log, m_engine.GetCharset(), name, {});
    }
    int GetRandom() override { return m_engine.GetRandom(); }
    void TellSlowCall(uint64_t milliseconds) override { m_engine.GetServices().luaCalls.TellSlowCall(milliseconds); }

    void DispatchTag(CScriptBlock &&block) override { m_engine.DispatchTag(std::move(block), false); }
    void QueueTag(CScriptBlock &&block, const std::string &place) override
    {
        // The tag is noted before the move below, because the move leaves the block emptied for
        // any later reader.
        m_engine.GetServices().luaCalls.NoteQueuedTag(block, place);
        // The block joins the current caret's injected tags rather than being dispatched at once
        // as DispatchTag does.
        m_engine.GetCaret().m_injected.push_back(std::move(block));
    }
    void LogAtTag(int level, const CScriptBlock &block, CShownParameters shown, const std::string &line) override
    {
        // The block stands as the running one, so that the line names the Lua code that made it.
        CEngineLog &log = m_engine.GetServices().log;
        // The guard lasts until the closing brace, so only this one log line sees the block as the
        // running tag.
        const CEngineLog::CRunningTag running(log, block);
        log.LogAt(level, log.TagPlaceOf(block, shown), "%s", line.c_str());
    }
    void SetHook(const std::string &event, const std::string &function) override
    {
        m_engine.GetLuaHooks().Set(event, function);
    }

    CCaret &GetCaret() override { return m_engine.GetCaret(); }
    const std::deque<CCaret> &GetCallStack() override { return m_engine.GetCallStack(); }
    const CScenarioBlocks *FindScenario(const std::string &name) override
    {
        return m_engine.GetServices().scenarioStore.Find(name);
    }
    CTavmereVariables &GetVariables() override { return m_engine.GetVariables(); }
    CInput *GetInput() override { return m_engine.GetInput(); }

private:
    // A reference set once at construction; copying the host shares the same engine.
    CTavmere &m_engine;
};

// A narrower host for the Lua calls: it can log, at a place or plainly, and dispatch a tag, and
// reaches nothing else of the engine.
class CEngineLuaCallsHost : public ILuaCallsHost
{
public:
    explicit CEngineLuaCallsHost(CTavmere &engine) : m_engine(engine) {}

    void LogAt(int level, const CPlace &place, const std::string &line) override
    {
        m_engine.LogAt(level, place, "%s", line.c_str());
    }
    void Log(int level, const std::string &line) override { m_engine.Log(level, "%s", line.c_str()); }
    void DispatchTag(CScriptBlock &&block) override { m_engine.DispatchTag(std::move(block), false); }

private:
    CTavmere &m_engine;
};

} // namespace

// The caller owns the returned host; it keeps only a reference to the engine, so it must not
// outlive it.
std::unique_ptr<ILuaHost> CLua::NewEngineHost(CTavmere &engine)
{
    return std::make_unique<CEngineLuaHost>(engine);
}

// As with the bridge's host, the caller owns the result and the engine must outlive it.
std::unique_ptr<ILuaCallsHost> CEngineLuaCalls::NewEngineHost(CTavmere &engine)
{
    return std::make_unique<CEngineLuaCallsHost>(engine);
}

} // namespace tavmere
