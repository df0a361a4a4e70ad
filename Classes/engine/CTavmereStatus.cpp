// Status changes with their side effects, what switching a reading aid does to the engine, what the wait and
// reading-aid tags ask of the engine, and the engine's side of the waits that a callback ends.
#include "engine/CTavmere.h"

#include "engine/EngineMessages.h"
#include "engine/IEngineStage.h"

#include "graphics/LayerProperties.h"
#include "platform/CTimer.h"
#include "script/CTavmereVariables.h"
#include "text/CLinkableTextLayer.h"

#include <cstdio>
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

} // namespace

std::unique_ptr<ICallbackWaitsHost> CCallbackWaits::NewEngineHost(CTavmere &engine)
{
    return std::make_unique<CEngineWaitsHost>(engine);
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
        if (!m_hasWaited)
        {
            // After reported mistakes the likely cause is among them (a line eaten as a line command ends in
            // "@" too): the author is sent there instead of to a guess.
            std::fprintf(stderr, "%s\n",
                         m_log.HasReportedMistakes() ? MSG_ENDED_WITHOUT_WAIT_AFTER_ERRORS : MSG_ENDED_WITHOUT_WAIT);
        }
        break;
    default:
        break;
    }
    if (status != STATUS::RUN && status != STATUS::END)
    {
        m_hasWaited = true;
    }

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
        // A new click wait, told once a click would read on (the backlog and hiding come back to it without this).
        m_waitTold = false;
        CallLuaHook("onClickWaitIn", m_luaHooks.m_onClickWaitIn);
        break;
    case STATUS::STOP:
        // A stop takes a link or a button from the next frame on.
        TellWait("stopped");
        break;
    case STATUS::RUN:
        if (old == STATUS::CLICK_WAIT)
        {
            CallLuaHook("onClickWaitOut", m_luaHooks.m_onClickWaitOut);
        }
        break;
    default:
        break;
    }
}

void CTavmere::TellWait(const char *what)
{
    m_waitTold = true;
    if (m_tellWaits)
    {
        std::printf("tavmere: %s\n", what);
        std::fflush(stdout);
    }
}

void CTavmere::CallLuaHook(const char *hookTitle, std::string &hookName, const CScriptBlock::AttributeMap &parameters)
{
    if (hookName.empty())
    {
        return;
    }
    m_frameActive = true;
    if (m_luaCalls.CallHook(hookTitle, hookName, parameters, m_luaHooks.m_loadedFrom, m_luaHooks.m_loadedNames))
    {
        // A failing hook is called once and then dropped until a script sets it again.
        hookName.clear();
    }
}

void CTavmere::SetWaitDeadline(uint32_t delay)
{
    const uint32_t deadline = CTimer::GetInstance()->GetTime() + delay;
    m_caret.m_deadline = deadline != 0 ? deadline : 1;
}

void CTavmere::PlayWaitAppearance(bool untilShown)
{
    if (!untilShown)
    {
        // Skipped text appears at once.
        m_stageCalls->PlayAppearanceTweens();
        return;
    }
    // Also while skipping: the wait is for these tweens.
    CLinkableTextLayer *text = m_stageCalls->CurrentMessageText();
    if (text != nullptr)
    {
        text->PlayTweens(CMessageTextState::TweenListOf(m_messageText.m_inTweens, m_messageText.m_messageLayer), true);
    }
}

bool CTavmere::RequestCommand(const std::string &command)
{
    bool *request = command == "rclick"    ? &m_rclickRequest
                    : command == "hide"    ? &m_hideRequest
                    : command == "backlog" ? &m_backlogRequest
                                           : nullptr;
    if (request == nullptr)
    {
        return false;
    }
    *request = true;
    return true;
}

int CTavmere::PercentToFixed(int percent)
{
    return tavmere::PercentToFixed(percent);
}

int CTavmere::FixedToPercent(int fixed)
{
    // Whole units and the fraction apart keep the product inside 32 bits. Negative values are taken by their
    // magnitude, so that -32768 gives -50 as 32768 gives 50.
    const int64_t magnitude = fixed < 0 ? -static_cast<int64_t>(fixed) : fixed;
    const int64_t percent = (magnitude >> 16) * 100 + (((magnitude & 0xFFFF) * 100) >> 16);
    return static_cast<int>(fixed < 0 ? -percent : percent);
}

} // namespace tavmere
