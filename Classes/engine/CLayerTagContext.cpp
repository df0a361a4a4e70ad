// The layer tags' context on a running engine (the engine side of the family): its stage, save data and layer
// tweens, its log and debug mode, its variable store and skip state, its picture flips and transition layer, its
// callback waits, a wait of one frame and layer events. Also the engine's own handlers' check of a layer path, which
// the layer tags tell.
#include "engine/CEngineServices.h"
#include "engine/CParameterExpressions.h"
#include "engine/CPlayerWaits.h"
#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "engine/IEngineStage.h"
#include "engine/ILayerEventSink.h"
#include "script/CTavmereVariables.h"
#include "tags/CLayerTags.h"
#include "tags/LayerTags.h"

namespace tavmere
{

namespace
{

class CEngineLayerTagContext : public ILayerTagContext
{
public:
    explicit CEngineLayerTagContext(const CEngineServices &services)
        : ILayerTagContext(services.mistakes, services.stage, *services.saveData, services.layerTweens),
          m_playerWaits(services.playerWaits), m_parameters(services.parameterExpressions), m_engine(services.engine),
          m_layerEvents(services.layerEvents)
    {}

    void LogAt(int level, const CPlace &place, const std::string &line) override
    {
        m_engine.LogAt(level, place, "%s", line.c_str());
    }
    void Log(int level, const std::string &line) override { m_engine.Log(level, "%s", line.c_str()); }
    bool IsDebugMode() const override { return m_engine.GetServices().log.GetDebugMode() != 0; }
    void WarnOfNotANumber(const CScriptBlock &block, const std::string &key, const std::string &value) override
    {
        m_parameters.WarnOfNotANumber(block, key, value, false);
    }

    std::shared_ptr<CTavmereVariables> GetVariableStore() override { return m_engine.GetServices().variables; }
    bool IsSkipping() const override { return m_engine.IsSkipping(); }

    void FlipStage() override { m_engine.GetServices().stageCalls->FlipStage(); }
    void StartTransitionLayer() override { m_engine.GetServices().stageCalls->StartTransitionLayer(); }
    void SetTransitionAlpha(int alpha) override { m_engine.GetServices().stageCalls->SetTransitionAlpha(alpha); }
    void WaitOneFrame() override { m_playerWaits.WaitOneFrame(); }

    uint32_t BeginCallbackWait(CCaret::WAIT_KIND kind, CCaret::STATUS status, const std::string &layer) override
    {
        return m_engine.GetCallbackWaits().BeginCallbackWait(kind, status, layer);
    }
    bool EndCallbackWait(uint32_t token) override { return m_engine.GetCallbackWaits().EndCallbackWait(token); }
    std::function<void()> GuardedCallback(std::function<void()> callback) const override
    {
        return m_engine.GetCallbackWaits().GuardedCallback(std::move(callback));
    }
    void RunLayerEvent(const CScriptBlock &block) override
    {
        m_layerEvents.OnLayerEvent(ILayer::EVENT_TYPE::CLICK, true, block);
    }

private:
    CPlayerWaits &m_playerWaits;
    CParameterExpressions &m_parameters;
    CTavmere &m_engine;
    ILayerEventSink &m_layerEvents;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CLayerTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineLayerTagContext>(services);
}

bool CTavmere::RefuseLayerPath(const CScriptBlock &block, const char *key)
{
    return tavmere::RefuseLayerPath(*m_tagFamilies->mistakes, block, key);
}

} // namespace tavmere
