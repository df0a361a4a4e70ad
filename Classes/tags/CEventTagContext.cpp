// The event tags' context on a running engine (the engine side of the family): its handlers, layer records and
// sound, its layer tree and current scenario file, the guarded action that runs a handler block and its log.
#include "engine/CCallbackWaits.h"
#include "engine/CCaret.h"
#include "engine/CEngineLog.h"
#include "engine/CEngineServices.h"
#include "engine/CEngineSound.h"
#include "engine/CEventHandlers.h"
#include "engine/CLayerEvents.h"
#include "engine/CStage.h"
#include "graphics/CTavmereLayer.h"
#include "tags/CEventTags.h"

namespace tavmere
{

namespace
{

class CEngineEventTagContext : public IEventTagContext
{
public:
    explicit CEngineEventTagContext(const CEngineServices &services)
        : IEventTagContext(services.mistakes, services.eventHandlers, services.layerRecords, services.sound),
          m_services(services)
    {}

    CLayerSet *GetRootLayerSet() override
    {
        const std::shared_ptr<CStage> &stage = m_services.stage;
        return stage ? stage->GetRootLayerSet().get() : nullptr;
    }
    const std::string &GetScenarioFile() const override { return m_services.caret.m_fileName; }
    ILayer::EventHandler MakeEventAction(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block) override
    {
        CLayerEvents *target = &m_services.layerEvents;
        // A sound (and a layer held elsewhere) may outlive the engine: the guard makes a late call do nothing.
        return m_services.callbackWaits.GuardedCallback([target, type, penetration, block]() {
            // The block may be freed with this action while the engine runs it (the layer deleted or given another
            // handler): the engine gets a copy of its own.
            const CScriptBlock copy = block;
            target->OnLayerEvent(type, penetration, copy);
        });
    }
    void Trace(const CPlace &place, const std::string &message) override
    {
        m_services.log.LogAt(TRACE, place, "%s", message.c_str());
    }

private:
    const CEngineServices &m_services;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CEventTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineEventTagContext>(services);
}

} // namespace tavmere
