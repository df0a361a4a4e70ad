// Status changes with their side effects, what switching a reading aid does to the engine, and the engine's side of
// the waits that a callback ends and of the waits for the player.
#include "engine/CTavmere.h"

#include "engine/IEngineStage.h"

#include "platform/CTimer.h"
#include "script/CTavmereVariables.h"

#include <memory>
#include <string>

namespace tavmere
{

class CTavmere::CModeHost : public IModeSwitchesHost
{
public:
    explicit CModeHost(CTavmere &engine) : m_engine(engine) {}

    void ShowAutoModeIcon(bool on) override { m_engine.m_stageCalls->ShowAutoModeIcon(on); }
    void SetStatusVariable(const char *name, int value) override { m_engine.m_variables->SetInt(name, value); }
    void StopClickWaitDelay() override
    {
        if (m_engine.m_caret.GetStatus() == STATUS::CLICK_WAIT)
        {
            m_engine.m_caret.m_deadline = 0;
        }
    }
    void RunModeEvent(EVENT_BLOCK which) override
    {
        // A copy: the block may set the handlers again.
        const CScriptBlock block = m_engine.m_eventHandlers.modes[which];
        m_engine.RunEventBlock(block);
    }

private:
    CTavmere &m_engine;
};

std::unique_ptr<IModeSwitchesHost> CTavmere::NewModeHost()
{
    return std::make_unique<CModeHost>(*this);
}

namespace
{

class CEngineWaitsHost : public ICallbackWaitsHost
{
public:
    explicit CEngineWaitsHost(CTavmere &engine) : m_engine(engine) {}

    void SetStatus(CCaret::STATUS status) override { m_engine.SetStatus(status); }
    void RunQueuedBlocks() override { m_engine.RunQueuedBlocks(); }
    void LogAt(int level, const CPlace &place, const std::string &line) override
    {
        m_engine.LogAt(level, place, "%s", line.c_str());
    }
    CPlace TagPlaceOf(const CScriptBlock &block) const override { return m_engine.GetServices().log.TagPlaceOf(block); }

private:
    CTavmere &m_engine;
};

class CEnginePlayerWaitsHost : public IPlayerWaitsHost
{
public:
    explicit CEnginePlayerWaitsHost(CTavmere &engine) : m_engine(engine) {}

    uint32_t GetTime() override { return CTimer::GetInstance()->GetTime(); }
    void SetStatus(CCaret::STATUS status) override { m_engine.SetStatus(status); }
    bool HasReportedMistakes() const override { return m_engine.GetServices().log.HasReportedMistakes(); }

private:
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<ICallbackWaitsHost> CCallbackWaits::NewEngineHost(CTavmere &engine)
{
    return std::make_unique<CEngineWaitsHost>(engine);
}

std::unique_ptr<IPlayerWaitsHost> CPlayerWaits::NewEngineHost(CTavmere &engine)
{
    return std::make_unique<CEnginePlayerWaitsHost>(engine);
}

void CTavmere::SetStatus(STATUS status)
{
    // While a saved game is replayed nothing may enter a wait.
    if (m_caret.GetStatus() == STATUS::LOADING)
    {
        return;
    }
    const STATUS old = m_caret.GetStatus();
    m_caret.SetStatus(status);
    m_frameActive = true;

    switch (status)
    {
    case STATUS::RUN:
        // The sound id and the layer path of the last wait stay.
        m_caret.m_deadline = 0;
        m_caret.m_waitAppearance = false;
        m_caret.m_waitRemoval = false;
        m_caret.m_waitSound = false;
        m_caret.m_waitMovie = false;
        // A callback wait left this way is over: its late callback ends nothing.
        m_caret.ForgetWait();
        HideClickGlyph();
        break;
    case STATUS::CLICK_WAIT:
    case STATUS::STOP:
        // Skipping passes waits without writing anything.
        if (!IsSkipping())
        {
            if (m_modes.m_autosaveMode == 2)
            {
                SaveAutosave(false);
            }
            SaveSystemData(false);
        }
        break;
    case STATUS::END:
        SaveSystemData(true);
        break;
    default:
        break;
    }
    // Whether the game has waited, the click wait's telling, and a game that ended without waiting.
    m_playerWaits.OnStatusEntered(status);

    switch (status)
    {
    case STATUS::HIDE:
    {
        const CScriptBlock block = m_eventHandlers.modes[EVENT_HIDE_IN];
        RunEventBlock(block);
        break;
    }
    case STATUS::BACKLOG:
    {
        const CScriptBlock block = m_eventHandlers.modes[EVENT_BACKLOG_IN];
        RunEventBlock(block);
        break;
    }
    case STATUS::CLICK_WAIT:
        m_frameActive |= m_luaCalls.CallHook("onClickWaitIn", m_luaHooks.m_onClickWaitIn, m_luaHooks);
        break;
    case STATUS::RUN:
        if (old == STATUS::CLICK_WAIT)
        {
            m_frameActive |= m_luaCalls.CallHook("onClickWaitOut", m_luaHooks.m_onClickWaitOut, m_luaHooks);
        }
        break;
    default:
        break;
    }
}

} // namespace tavmere
