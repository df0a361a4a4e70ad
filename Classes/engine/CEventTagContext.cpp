// The event tags' context on a running engine (the engine side of the family): its handlers, layer records and
// sound, its layer tree and current scenario file, the guarded action that runs a handler block and its log.
#include "engine/CEngineSound.h"
#include "engine/CEventHandlers.h"
#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "graphics/CTavmereLayer.h"
#include "tags/CEventTags.h"

namespace tavmere
{

namespace
{

class CEngineEventTagContext : public IEventTagContext
{
public:
    CEngineEventTagContext(CTavmere &engine, ITagMistakes &mistakes)
        : IEventTagContext(mistakes, engine.GetEventHandlers(), engine.GetSaveData(), engine.GetSound()),
          m_engine(engine)
    {}

    CLayerSet *GetRootLayerSet() override
    {
        const std::shared_ptr<CStage> &stage = m_engine.GetStage();
        return stage ? stage->GetRootLayerSet().get() : nullptr;
    }
    const std::string &GetScenarioFile() const override { return m_engine.GetCaret().m_fileName; }
    ILayer::EventHandler MakeEventAction(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block) override
    {
        CTavmere *target = &m_engine;
        // A sound (and a layer held elsewhere) may outlive the engine: the guard makes a late call do nothing.
        return m_engine.GetCallbackWaits().GuardedCallback([target, type, penetration, block]() {
            // The block may be freed with this action while the engine runs it (the layer deleted or given another
            // handler): the engine gets a copy of its own.
            const CScriptBlock copy = block;
            target->OnLayerEvent(type, penetration, copy);
        });
    }
    void Trace(const CPlace &place, const std::string &message) override
    {
        m_engine.LogAt(TRACE, place, "%s", message.c_str());
    }

private:
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CEventTags::NewContext(CTavmere &engine, ITagMistakes &mistakes)
{
    return std::make_unique<CEngineEventTagContext>(engine, mistakes);
}

} // namespace tavmere
