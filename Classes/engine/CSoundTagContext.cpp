// The sound tags' context on a running engine (the engine side of the family): its sound, its variables and skip state,
// and the page's records (recorded by the engine for now).
#include "engine/CEngineServices.h"
#include "engine/CEngineSound.h"
#include "engine/CReadingModes.h"
#include "engine/CTavmere.h"
#include "tags/CSoundTags.h"

namespace tavmere
{

namespace
{

class CEngineSoundTagContext : public ISoundTagContext
{
public:
    explicit CEngineSoundTagContext(const CEngineServices &services)
        : ISoundTagContext(services.mistakes, services.sound), m_services(services), m_engine(services.engine)
    {}

    CTavmereVariables &GetVariables() override { return *m_services.variables; }
    bool IsSkipping() const override { return m_services.modes.IsSkipping(); }
    void RecordMessageBlock(const CScriptBlock &block) override { m_engine.RecordMessageBlock(block); }

private:
    const CEngineServices &m_services;
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CSoundTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineSoundTagContext>(services);
}

} // namespace tavmere
