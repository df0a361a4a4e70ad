// The flow tags' context on a running engine (the engine side of the family): the caret's moves, the status, the
// dispatch, the reload and the reset are the engine's own operations.
#include "engine/CEngineServices.h"
#include "engine/CScenarioStore.h"
#include "engine/IEngineCalls.h"
#include "tags/CFlowTags.h"

namespace tavmere
{

namespace
{

class CEngineFlowTagContext : public IFlowTagContext
{
public:
    explicit CEngineFlowTagContext(const CEngineServices &services)
        : IFlowTagContext(services.mistakes), m_services(services), m_engine(services.engineCalls)
    {}

    bool Jump(const std::string &file, const std::string &label) override { return m_engine.Jump(file, label); }
    bool Call(const std::string &file, const std::string &label) override
    {
        // A call refused for its depth has said so.
        return m_engine.Call(file, label) && m_engine.CanCallDeeper();
    }
    std::string MissingPlaceMessage(const std::string &file) const override
    {
        return m_services.scenarioStore.MissingPlaceMessage(file);
    }
    bool Return() override { return m_engine.PopCallStack(); }
    void SetStatus(CCaret::STATUS status) override { m_engine.SetStatus(status); }
    void Halt(CCaret::STATUS status) override { m_engine.Halt(status); }
    void Dispatch(CScriptBlock block, bool replay) override { m_engine.DispatchTag(std::move(block), replay); }
    void ReloadScenarios() override { m_engine.ReloadScenarios(); }
    void Reset() override { m_engine.ResetGame(); }

private:
    const CEngineServices &m_services;
    IEngineCalls &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CFlowTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineFlowTagContext>(services);
}

} // namespace tavmere
