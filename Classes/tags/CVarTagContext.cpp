// The "var" tag's context on a running engine (the engine side of the family): its variables, its random source
// and the sources its state queries read.
#include "engine/CEngineServices.h"
#include "engine/CRandomSource.h"
#include "engine/IEngineCalls.h"
#include "tags/CVarTags.h"

namespace tavmere
{

namespace
{

class CEngineVarTagContext final : public IVarTagContext
{
public:
    explicit CEngineVarTagContext(const CEngineServices &services)
        : IVarTagContext(services.mistakes), m_services(services)
    {}

    CTavmereVariables &GetVariables() override { return *m_services.variables; }
    int GetRandom() override { return m_services.random.Next(); }
    void CollectSources(CVarSources &sources) override { m_services.engineCalls.CollectVarSources(sources); }

private:
    const CEngineServices &m_services;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CVarTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineVarTagContext>(services);
}

} // namespace tavmere
