// The save data's context on a running engine (the engine side of the save): its services, caret, call stack, read
// marks and macro list, and its variable store, scenario store, log, Lua hooks, boot and dispatch, and the stage's
// part of a restore.
#include "engine/CEngineSound.h"
#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "engine/IEngineStage.h"
#include "engine/ISaveContext.h"

#include <utility>

namespace tavmere
{

namespace
{

// Forwards each ISaveContext call to the engine, its services record or the stage calls. It keeps
// references to them, so it must not outlive the engine.
class CEngineSaveContext : public ISaveContext
{
public:
    // Made after the engine's services record, which it reads.
    explicit CEngineSaveContext(CTavmere &engine)
        : ISaveContext(engine.GetServices().modes, engine.GetServices().messageText,
                       engine.GetServices().backlogSettings, engine.GetServices().eventHandlers, engine.GetLuaHooks(),
                       engine.GetCaret(), engine.GetCallStack(), engine.GetServices().layerRecords,
                       engine.GetServices().pageRecords),
          m_services(engine.GetServices()), m_engine(engine)
    {}

    CEngineSound &GetSound() override { return m_services.sound; }
    CReadMarks &GetAlreadyRead() override { return m_engine.GetAlreadyRead(); }
    std::vector<std::string> &GetMacroFiles() override { return m_services.scenarioStore.GetMacroFiles(); }
    CTavmereVariables &GetVariables() override { return *m_services.variables; }
    // GetVariables dereferences the services record's pointer on each call, so it sees whatever
    // store is in place after this replacement.
    void ReplaceVariables(std::shared_ptr<CTavmereVariables> variables) override
    {
        m_engine.ReplaceVariableStore(std::move(variables));
    }
    // The right-click run and the log's debug settings. SetEngineValues puts them back, the run
    // through CRclickRun::Restore.
    CSavedEngineValues GetEngineValues() const override
    {
        CSavedEngineValues values;
        values.inRclick = m_engine.GetRclickRun().IsIn();
        values.rclickDepth = m_engine.GetRclickRun().GetDepth();
        values.debugMode = m_services.log.GetDebugMode();
        values.debugLevel = m_services.log.GetDebugLevel();
        return values;
    }
    void SetEngineValues(const CSavedEngineValues &values) override
    {
        m_engine.GetRclickRun().Restore(values.inRclick, values.rclickDepth);
        m_services.log.SetDebugMode(values.debugMode);
        m_services.log.SetDebugLevel(values.debugLevel);
    }
    int GetCharset() const override { return m_engine.GetCharset(); }
    size_t GetMacroFileLimit() const override { return CScenarioStore::MACRO_FILE_LIMIT; }
    // Points into the scenario store's map; null when the file is not stored there.
    const CScenarioBlocks *FindStoredScenario(const std::string &file) const override
    {
        const auto &scenarios = m_services.scenarioStore.GetFiles();
        const auto found = scenarios.find(file);
        return found != scenarios.end() ? &found->second : nullptr;
    }

    // The text is passed as a "%s" argument, so any percent sign in it is never read as a format.
    void Log(int level, const std::string &line, bool unfiltered) override
    {
        if (unfiltered)
        {
            m_engine.LogUnfiltered(level, "%s", line.c_str());
        }
        else
        {
            m_services.log.Log(level, "%s", line.c_str());
        }
    }
    void LogAtRunningTag(int level, const std::string &line) override
    {
        // The line is placed at the tag the log reports as running.
        m_services.log.LogAt(level, m_services.log.RunningPlace(), "%s", line.c_str());
    }
    std::string GameText(const char *utf8) const override { return m_services.log.GameText(utf8); }
    void CallFileHook(const char *title, std::string &hookName, const std::string &file) override
    {
        m_engine.CallFileHook(title, hookName, file);
    }

    void Boot() override { m_engine.Boot(); }
    void LoadSystemData() override { m_engine.LoadSystemData(); }
    void SetSystemVariables() override { m_engine.SetSystemVariables(); }
    bool LoadScenario(std::string &name) override { return m_services.scenarioStore.Load(name); }
    void Replay(const CScriptBlock &block) override { m_engine.DispatchTag(block, true); }
    // The rvalue overload hands the block over by move; the const one dispatches the caller's
    // block.
    void Replay(CScriptBlock &&block) override { m_engine.DispatchTag(std::move(block), true); }
    void SetStatus(CCaret::STATUS status) override { m_engine.SetStatus(status); }
    void RunQueuedBlocks() override { m_engine.RunQueuedBlocks(); }
    // Each of the three switches goes off through CModeSwitches, both flags false.
    void SwitchModesOff() override
    {
        m_services.modeSwitches.SetAutoMode(false, false);
        m_services.modeSwitches.SetCommandSkip(false, false);
        m_services.modeSwitches.SetControlSkip(false, false);
    }

    void SelectMessageLayer(const std::string &name, int mode) override
    {
        // This and the stage calls below forward through the services record's stageCalls pointer.
        m_services.stageCalls->SelectMessageLayer(name, mode);
    }
    void SetMessageLayerFont(const CFontProperty &font) override { m_services.stageCalls->SetMessageLayerFont(font); }
    void ReplayPageTweens(const std::string &layer, bool hidden) override
    {
        m_services.stageCalls->ReplayPageTweens(layer, hidden);
    }
    void HideRootLayer(const std::string &path) override { m_services.stageCalls->HideRootLayer(path); }
    std::vector<std::string> GetAttachedMessageLayers() override
    {
        return m_services.stageCalls->GetAttachedMessageLayers();
    }
    void WriteBacklog(CSerializer &archive, uint32_t id) override { m_services.stageCalls->WriteBacklog(archive, id); }
    void ReadBacklog(CSerializer &archive, uint32_t id, bool replace) override
    {
        m_services.stageCalls->ReadBacklog(archive, id, replace);
    }

private:
    const CEngineServices &m_services;
    CTavmere &m_engine;
};

} // namespace

std::shared_ptr<CSaveData> CSaveData::ForEngine(CTavmere &engine)
{
    // The save data takes ownership of the context it is made with.
    return std::make_shared<CSaveData>(std::make_unique<CEngineSaveContext>(engine));
}

} // namespace tavmere
