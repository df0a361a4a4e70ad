// The backlog tags' context on a running engine (the engine side of the family): its backlog settings and layer
// records, its backlog and variables, its current message layer and its layer tree.
#include "engine/CBacklogSettings.h"
#include "engine/CEngineServices.h"
#include "engine/CStage.h"
#include "engine/CTavmere.h"
#include "graphics/CTavmereLayer.h"
#include "tags/CBacklogTags.h"
#include "text/CBackLog.h"

namespace tavmere
{

namespace
{

class CEngineBacklogTagContext : public IBacklogTagContext
{
public:
    explicit CEngineBacklogTagContext(const CEngineServices &services)
        : IBacklogTagContext(services.mistakes, services.backlogSettings, *services.saveData), m_engine(services.engine)
    {}

    CBackLog &GetBackLog() override { return *m_engine.GetServices().backLog; }
    CTavmereVariables &GetVariables() override { return m_engine.GetVariables(); }
    const std::string &GetMessageLayer() const override { return m_engine.GetServices().messageText.m_messageLayer; }
    void MakeBacklogMessageLayer() override { m_engine.MakeBacklogMessageLayer(); }
    CLayerSet *GetRootLayerSet() override
    {
        const std::shared_ptr<CStage> &stage = m_engine.GetServices().stage;
        return stage ? stage->GetRootLayerSet().get() : nullptr;
    }
    std::shared_ptr<CLayerSet> NewBacklogColumn() override
    {
        return std::make_shared<CTavmereLayer>(m_engine.GetServices().stage->GetSurfaceManager(),
                                               m_engine.GetServices().backLog, true);
    }
    bool RefuseLayerPath(const CScriptBlock &block, const char *key) override
    {
        return m_engine.RefuseLayerPath(block, key);
    }

private:
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CBacklogTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineBacklogTagContext>(services);
}

} // namespace tavmere
