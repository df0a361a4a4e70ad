// The system, dialog and input, web, save and load, and movie tags' context on a running engine (the engine side of
// the family): its state for those tags, its dialog, and its own steps they call.
#include "engine/CCallbackWaits.h"
#include "engine/CEngineLog.h"
#include "engine/CEngineServices.h"
#include "engine/CEngineSystem.h"
#include "engine/CLayerRecords.h"
#include "engine/CNativeInput.h"
#include "engine/IEngineCalls.h"
#include "engine/IEngineStage.h"
#include "tags/CSystemTags.h"
#include "tags/LayerTags.h"

namespace tavmere
{

namespace
{

// The engine-side context for the system tags, which forwards every call to one of the engine's
// services or to its IEngineCalls; it holds only references, so the services it was made from must
// outlive it.
class CEngineSystemTagContext : public ISystemTagContext
{
public:
    // The base class takes the services' mistakes, system and dialog objects, and m_engine is
    // bound once to services.engineCalls for the operations that belong to the engine itself.
    explicit CEngineSystemTagContext(const CEngineServices &services)
        : ISystemTagContext(services.mistakes, services.system, services.dialog), m_services(services),
          m_engine(services.engineCalls)
    {}

    // The variables are dereferenced on each call rather than cached, so the tags always reach
    // whatever services.variables points at now.
    CTavmereVariables &GetVariables() override { return *m_services.variables; }
    CLayerRecords &GetLayerRecords() override { return m_services.layerRecords; }
    // This is null when the services hold no stage.
    CStage *GetStage() override { return m_services.stage.get(); }
    CGameWindow *GetWindow() override { return m_engine.GetWindow(); }
    CInput *GetInput() override { return m_engine.GetInput(); }

    CPlace PlaceOf(const CScriptBlock &block) const override { return m_services.log.PlaceOf(block); }
    void LogAt(int level, const CPlace &place, const std::string &text) override
    {
        // The text goes in as the argument of "%s" and never as the format itself, so a percent
        // sign in a script's text prints as it stands.
        m_services.log.LogAt(level, place, "%s", text.c_str());
    }
    void LogAt(int level, const CPlace &place, const std::string &first, const std::string &second) override
    {
        // The two parts are joined with one space between them.
        m_services.log.LogAt(level, place, "%s %s", first.c_str(), second.c_str());
    }
    void SetDebugMode(int mode) override { m_services.log.SetDebugMode(mode); }
    void SetDebugLevel(int level) override { m_services.log.SetDebugLevel(level); }
    void OpenDebugger() override { m_engine.OpenDebugger(); }

    // The token returned here is the one that FailCallbackWait later takes to end the same wait
    // with an error.
    uint32_t BeginCallbackWait(CCaret::WAIT_KIND kind, CCaret::STATUS status) override
    {
        return m_services.callbackWaits.BeginCallbackWait(kind, status);
    }
    void FailCallbackWait(uint32_t token, const CScriptBlock &block, const std::string &reason) override
    {
        m_services.callbackWaits.FailCallbackWait(token, block, reason);
    }
    void OnDialogClosed(int ok, const std::string &text) override { m_services.nativeInput.OnDialogClosed(ok, text); }
    void OnTextFieldChanged(const std::string &variable, const std::string &text) override
    {
        m_services.nativeInput.OnTextFieldChanged(variable, text);
    }
    void OnImeFinished() override { m_services.nativeInput.OnImeFinished(); }
    CRect GameToWindowRect(const CRect &gameRect) override { return m_services.nativeInput.GameToWindowRect(gameRect); }

    void SyncVolumes() override { m_services.stageCalls->SyncVolumes(); }
    bool RefuseLayerPath(const CScriptBlock &block, const char *key) override
    {
        // The tavmere:: qualifier calls the free function of the same name; without it, name
        // lookup would find this member and recurse.
        return tavmere::RefuseLayerPath(m_services.mistakes, block, key);
    }
    bool RunTag(const char *name, CScriptBlock &block, bool replay) override
    {
        return m_engine.RunTag(name, block, replay);
    }
    void SaveGame(const std::string &file) override { m_engine.SaveGame(file); }
    bool LoadGame(const std::string &file, std::string &quiet) override { return m_engine.LoadGame(file, quiet); }
    void SaveSystemData() override { m_engine.SaveSystemData(); }
    void FlipStage() override { m_services.stageCalls->FlipStage(); }

private:
    const CEngineServices &m_services;
    IEngineCalls &m_engine;
};

} // namespace

// The caller owns the returned context, which keeps a reference to services, so services must
// outlive it.
std::unique_ptr<CTagFamilyContext> CSystemTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineSystemTagContext>(services);
}

} // namespace tavmere
