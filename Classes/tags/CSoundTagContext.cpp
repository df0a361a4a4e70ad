// The sound tags' context on a running engine (the engine side of the family): its sound, its variables, its
// reading modes and the current page's records, which a voice joins for the backlog, all by reference.
#include "engine/CEngineServices.h"
#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/CReadingModes.h"
#include "tags/CSoundTags.h"

namespace tavmere
{

bool ISoundTagContext::IsSkipping() const
{
    return m_modes.IsSkipping();
}

void ISoundTagContext::RecordMessageBlock(const CScriptBlock &block) const
{
    m_pageRecords.Record(m_mistakes, m_messageText.m_messageLayer, block);
}

std::unique_ptr<CTagFamilyContext> CSoundTags::NewContext(const CEngineServices &services)
{
    return std::make_unique<ISoundTagContext>(services.mistakes, services.sound, services.variables, services.modes,
                                              services.pageRecords, services.messageText);
}

} // namespace tavmere
