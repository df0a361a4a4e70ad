// The "var" tag's context on a running engine (the engine side of the family): its variables, its random source
// and the sources its state queries read.
#include "engine/CTavmere.h"
#include "engine/CVarSources.h"
#include "tags/CVarTags.h"

namespace tavmere
{

namespace
{

class CEngineVarTagContext final : public IVarTagContext
{
public:
    CEngineVarTagContext(CTavmere &engine, ITagMistakes &mistakes) : IVarTagContext(mistakes), m_engine(engine) {}

    CTavmereVariables &GetVariables() override { return m_engine.GetVariables(); }
    int GetRandom() override { return m_engine.GetRandom(); }
    void CollectSources(CVarSources &sources) override { m_engine.CollectVarSources(sources); }

private:
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CVarTags::NewContext(CTavmere &engine, ITagMistakes &mistakes)
{
    return std::make_unique<CEngineVarTagContext>(engine, mistakes);
}

} // namespace tavmere
