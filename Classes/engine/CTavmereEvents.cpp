// The engine's side of the events that reach it from outside the scenario's own flow: what the layer events
// (CLayerEvents) ask of the engine.
#include "engine/CTavmere.h"

namespace tavmere
{

namespace
{

class CEngineLayerEventsHost : public ILayerEventsHost
{
public:
    explicit CEngineLayerEventsHost(CTavmere &engine) : m_engine(engine) {}

    void RunEventBlock(const CScriptBlock &block) override { m_engine.RunEventBlock(block); }

private:
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<ILayerEventsHost> CLayerEvents::NewEngineHost(CTavmere &engine)
{
    return std::make_unique<CEngineLayerEventsHost>(engine);
}

} // namespace tavmere
