// The engine object: construction in its fixed order, the random source and destruction; the log's side of the
// engine and the engine's printf-style calls into it.
#include "engine/CTavmere.h"
#include "engine/FileNotes.h"

#include "engine/CEngineServices.h"
#include "engine/CEngineSound.h"
#include "engine/CEngineStage.h"
#include "engine/CEngineSystem.h"
#include "engine/CTavmereHttp.h"
#include "engine/TagFamily.h"
#include "win32/CDialog.h"

#include "engine/CLua.h"
#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "files/CPackFile.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/CTweenQueue.h"
#include "foundation/Log.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CTavmereLayer.h"
#include "platform/QuitRequest.h"
#include "script/CTavmereVariables.h"
#include "text/CBackLog.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"

#include <cstdarg>
#include <ctime>

namespace tavmere
{

namespace
{

// The engine whose log receives the lines of the other subsystems (the newest one built).
CTavmere *g_logOwner = nullptr;

// What the log asks of the engine: the game's character set, the Lua code that made the running tag, and whether a
// debugger channel takes the collected text. The log is made before the services record and may write while the
// engine is built, so the Lua calls are reached directly.
class CEngineLogHost : public IEngineLogHost
{
public:
    CEngineLogHost(CTavmere &engine, const CEngineLuaCalls &luaCalls) : m_engine(engine), m_luaCalls(luaCalls) {}

    int GetCharset() const override { return m_engine.GetCharset(); }
    bool GetLuaTagPlace(std::string &place, std::string &words) const override
    {
        return m_luaCalls.GetTagPlace(place, words);
    }
    bool HasDebugger() const override { return m_engine.GetDebugChannels().GetDebugger() != nullptr; }

private:
    CTavmere &m_engine;
    const CEngineLuaCalls &m_luaCalls;
};

// The backlog's pages and the web request's step as the frame calls them: the backlog service's and the request's own.
class CEngineStatusSteps final : public IStatusSteps
{
public:
    CEngineStatusSteps(CEngineBacklog &backlog, CEngineSystem &system) : m_backlog(backlog), m_system(system) {}

    bool ShowBacklogLastPage() override { return m_backlog.ShowLastPage(); }
    bool StepBacklog(bool back, bool forward) override { return m_backlog.Step(back, forward); }
    void CloseBacklogLayer() override { m_backlog.Close(); }
    bool UpdateHttp() override { return m_system.GetHttp().Update(); }

private:
    CEngineBacklog &m_backlog;
    CEngineSystem &m_system;
};

} // namespace

CTavmere::CTavmere(CGameWindow *window)
    : m_modeHost(NewModeHost()), m_modeSwitches(m_modes, *m_modeHost), m_input(CInput::GetInstance()),
      m_random(static_cast<uint32_t>(std::time(nullptr))), m_scenarioHost(NewScenarioHost()),
      m_scenarioStore(*m_scenarioHost), m_luaCalls(CEngineLuaCalls::NewEngineHost(*this), m_lua, m_caret),
      m_log(std::make_unique<CEngineLogHost>(*this, m_luaCalls), m_caret, m_callStack), m_window(window)
{
    // The screen comes first: what needs one takes it from the stage. An engine made without a window (tests of
    // the scenario machinery) has no stage and runs without a screen.
    if (window != nullptr)
    {
        m_stage = std::make_shared<CStage>(window);
    }
    // A player who quits ends a search through the archives at once.
    CPackFile::SetSearchStop(&platform::IsQuitRequested);
    CCompute::SetStopCheck(&platform::IsQuitRequested);
    CTavmereVariables::SetRefusalListener(&CParameterExpressions::OnVariableRefused, &m_parameterExpressions);
    m_modes.m_keyConfig = std::make_shared<CTavmereKeyConfig>();
    m_variables = std::make_shared<CTavmereVariables>();
    m_backLog = m_engineBacklog.NewBacklog();
    m_system = std::make_unique<CEngineSystem>(std::make_unique<CTavmereHttp>(
        m_log, m_callbackWaits, m_variables, [this](const CScriptBlock &block) { return RunEventBlock(block); }));
    m_statusSteps = std::make_unique<CEngineStatusSteps>(m_engineBacklog, *m_system);
    m_dialog = std::make_shared<CDialog>();
    m_lua = std::make_shared<CLua>(CLua::NewEngineHost(*this));
    m_tagTable.rehash(11);
    // The sound loaders read through the stage's files (an archive's, when the game has one).
    std::shared_ptr<CFileFactory> files;
    if (m_stage)
    {
        files = m_stage->GetFileFactory();
    }
    else
    {
        files = std::make_shared<CTavmerePackFileFactory>();
    }
    m_sound = std::make_shared<CEngineSound>(files, window != nullptr ? window->GetHwnd() : nullptr);
    m_stageCalls =
        std::make_unique<CEngineStage>(CEngineStage::CParts{m_stage.get(), m_messageText, m_modes, *m_sound, *m_system,
                                                            m_variables, m_backLog, m_engineBacklog, m_stageCalls});

    RegisterTags();
    // The character-set conversions need no tables built in advance; the keys start bound to their default roles.
    m_modes.m_keyConfig->BindDefaults();
    // Inside expressions 'text' is a string literal.
    m_variables->AddQuoteCharacter('\'');

    if (m_stage && m_stage->HasRenderer())
    {
        m_messageText.m_glyphLayer = std::make_shared<CTavmereLayer>(m_stage->GetLayerFactory());
    }
    // What an earlier engine learnt of missing files may no longer hold.
    ForgetMissingFileNotes();

    // The other subsystems report through the engine's log from here on.
    g_logOwner = this;
    SetLogSink([](int level, const std::string &line) {
        if (g_logOwner != nullptr)
        {
            g_logOwner->GetServices().log.LogSubsystemLine(level, line);
        }
    });
}

CTavmere::~CTavmere()
{
    m_log.SayWithheldLines();
    if (CTavmereVariables::GetRefusalContext() == &m_parameterExpressions)
    {
        CTavmereVariables::SetRefusalListener(nullptr, nullptr);
    }
    if (g_logOwner == this)
    {
        g_logOwner = nullptr;
        SetLogSink(nullptr);
    }
    m_scenarioStore.Clear();
    m_debugChannels.SayExit();
    // A transition tween outlives the engine in the registry: it must not call back into a deleted engine.
    if (m_layerTweens.GetTransitionTween() != 0)
    {
        TweenRegistryCancel(m_layerTweens.GetTransitionTween());
    }
    // A chain still being collected has never been handed to the registry: it is the engine's own.
    m_layerTweens.DropChain();
    // A scene closed to input by this engine does not stay closed for the next one.
    if (CInput *input = CInput::GetInstance())
    {
        input->SetSceneOpen(true, true);
    }
    // The members are released in the reverse order of their declaration, the stage last; a callback that comes
    // while they go does nothing.
    m_callbackWaits.EndGuard();
}

void CTavmere::Log(int level, const char *format, ...)
{
    // The level is asked first: a line that goes nowhere costs no more than that.
    if (!m_log.IsLevelWanted(level))
    {
        return;
    }
    va_list args;
    va_start(args, format);
    m_log.LogFormatted(level, false, CPlace(), format, args);
    va_end(args);
}

void CTavmere::LogUnfiltered(int level, const char *format, ...)
{
    if (!m_log.IsLevelWanted(level))
    {
        return;
    }
    va_list args;
    va_start(args, format);
    m_log.LogFormatted(level, true, CPlace(), format, args);
    va_end(args);
}

void CTavmere::LogAt(int level, const CPlace &place, const char *format, ...)
{
    if (!m_log.IsLevelWanted(level))
    {
        return;
    }
    va_list args;
    va_start(args, format);
    m_log.LogFormatted(level, false, place, format, args);
    va_end(args);
}

void CTavmere::LogUnfilteredAt(int level, const CPlace &place, const char *format, ...)
{
    if (!m_log.IsLevelWanted(level))
    {
        return;
    }
    va_list args;
    va_start(args, format);
    m_log.LogFormatted(level, true, place, format, args);
    va_end(args);
}

} // namespace tavmere
