// The layer tags' context on a running engine (the engine side of the family): its stage, save data and layer
// tweens, its log and debug mode, its variable store and skip state, its picture flips and transition layer, its
// callback waits, a wait of one frame and layer events.
#include "engine/CCallbackWaits.h"
#include "engine/CEngineLog.h"
#include "engine/CEngineServices.h"
#include "engine/CLayerEvents.h"
#include "engine/CParameterExpressions.h"
#include "engine/CPlayerWaits.h"
#include "engine/CReadingModes.h"
#include "engine/CStage.h"
#include "engine/IEngineStage.h"
#include "script/CTavmereVariables.h"
#include "tags/CLayerTags.h"
#include "tags/LayerTags.h"

namespace tavmere
{

namespace
{

// Adapts the engine's services to the layer tags' context: every override hands its call straight
// to one service, and the mistakes, stage, layer records and layer tweens go to the base instead.
class CEngineLayerTagContext : public ILayerTagContext
{
public:
    // The base keeps the mistakes, stage, layer records and tweens; every other call is reached
    // through m_services.
    explicit CEngineLayerTagContext(const CEngineServices &services)
        : ILayerTagContext(services.mistakes, services.stage, services.layerRecords, services.layerTweens),
          m_services(services)
    {}

    void LogAt(int level, const CPlace &place, const std::string &line) override
    {
        // The line goes in as the argument of "%s", so a percent sign in script text is printed as
        // it stands and never read as a format directive.
        m_services.log.LogAt(level, place, "%s", line.c_str());
    }
    void Log(int level, const std::string &line) override { m_services.log.Log(level, "%s", line.c_str()); }
    // Any nonzero debug mode counts as on.
    bool IsDebugMode() const override { return m_services.log.GetDebugMode() != 0; }
    void WarnOfNotANumber(const CScriptBlock &block, const std::string &key, const std::string &value) override
    {
        m_services.parameterExpressions.WarnOfNotANumber(block, key, value, false);
    }

    // Returns a copy of the shared pointer, so the caller shares ownership of the variable store.
    std::shared_ptr<CTavmereVariables> GetVariableStore() override { return m_services.variables; }
    bool IsSkipping() const override { return m_services.modes.IsSkipping(); }

    void FlipStage() override { m_services.stageCalls->FlipStage(); }
    void StartTransitionLayer() override { m_services.stageCalls->StartTransitionLayer(); }
    void SetTransitionAlpha(int alpha) override { m_services.stageCalls->SetTransitionAlpha(alpha); }
    void WaitOneFrame() override { m_services.playerWaits.WaitOneFrame(); }

    // The returned token names this wait; EndCallbackWait takes it back to close the same wait.
    uint32_t BeginCallbackWait(CCaret::WAIT_KIND kind, CCaret::STATUS status, const std::string &layer) override
    {
        return m_services.callbackWaits.BeginCallbackWait(kind, status, layer);
    }
    bool EndCallbackWait(uint32_t token) override { return m_services.callbackWaits.EndCallbackWait(token); }
    // The wrapping is done by the engine's callback waits, the same service the event context uses
    // for calls that may come after the engine is gone.
    std::function<void()> GuardedCallback(std::function<void()> callback) const override
    {
        return m_services.callbackWaits.GuardedCallback(std::move(callback));
    }
    void RunLayerEvent(const CScriptBlock &block) override
    {
        // Runs the block as a click with penetration on, the same pair the sound-finish handlers
        // are made with.
        m_services.layerEvents.OnLayerEvent(ILayer::EVENT_TYPE::CLICK, true, block);
    }

private:
    // Held by reference, so the services must outlive this context.
    const CEngineServices &m_services;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CLayerTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineLayerTagContext>(services);
}

} // namespace tavmere
