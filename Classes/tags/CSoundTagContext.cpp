// The sound tags' context on a running engine (the engine side of the family): its sound, its variables and skip
// state, and the current page's records, which a voice joins for the backlog.
#include "engine/CEngineServices.h"
#include "engine/CEngineSound.h"
#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/CReadingModes.h"
#include "tags/CSoundTags.h"

namespace tavmere
{

namespace
{

class CEngineSoundTagContext : public ISoundTagContext
{
public:
    explicit CEngineSoundTagContext(const CEngineServices &services)
        : ISoundTagContext(services.mistakes, services.sound), m_services(services)
    {}

    CTavmereVariables &GetVariables() override { return *m_services.variables; }
    bool IsSkipping() const override { return m_services.modes.IsSkipping(); }
    void RecordMessageBlock(const CScriptBlock &block) override
    {
        m_services.pageRecords.Record(m_services.mistakes, m_services.messageText.m_messageLayer, block);
    }

private:
    const CEngineServices &m_services;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CSoundTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<CEngineSoundTagContext>(services);
}

} // namespace tavmere
