// The backlog tags' context on a running engine (the engine side of the family): its backlog settings and layer
// records, its backlog and variables, its current message layer and its layer tree, from the engine's services.
#include "engine/CBacklogSettings.h"
#include "engine/CEngineBacklog.h"
#include "engine/CEngineServices.h"
#include "engine/CMessageTextState.h"
#include "engine/CStage.h"
#include "graphics/CTavmereLayer.h"
#include "tags/CBacklogTags.h"
#include "tags/LayerTags.h"
#include "text/CBackLog.h"

namespace tavmere
{

namespace
{

class CEngineBacklogTagContext : public IBacklogTagContext
{
public:
    explicit CEngineBacklogTagContext(const CEngineServices &services)
        : IBacklogTagContext(services.mistakes, services.backlogSettings, services.layerRecords), m_services(services)
    {}

    CBackLog &GetBackLog() override { return *m_services.backLog; }
    CTavmereVariables &GetVariables() override { return *m_services.variables; }
    const std::string &GetMessageLayer() const override { return m_services.messageText.m_messageLayer; }
    void MakeBacklogMessageLayer() override { m_services.engineBacklog.MakeMessageLayer(); }
    CLayerSet *GetRootLayerSet() override
    {
        const std::shared_ptr<CStage> &stage = m_services.stage;
        return stage ? stage->GetRootLayerSet().get() : nullptr;
    }
    std::shared_ptr<CLayerSet> NewBacklogColumn() override
    {
        return std::make_shared<CTavmereLayer>(m_services.stage->GetSurfaceManager(), m_services.backLog, true);
    }
    bool RefuseLayerPath(const CScriptBlock &block, const char *key) override
    {
        return tavmere::RefuseLayerPath(GetMistakes(), block, key);
    }

private:
    // The engine's, kept as long as its tag table.
    const CEngineServices &m_services;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CBacklogTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineBacklogTagContext>(services);
}

} // namespace tavmere
