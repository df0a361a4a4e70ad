// The sound tags' context on a running engine (the engine side of the family): its sound, its variables and skip state,
// and the page's records.
#include "engine/CEngineSound.h"
#include "engine/CTavmere.h"
#include "tags/CSoundTags.h"

namespace tavmere
{

namespace
{

class CEngineSoundTagContext : public ISoundTagContext
{
public:
    CEngineSoundTagContext(CTavmere &engine, ITagMistakes &mistakes)
        : ISoundTagContext(mistakes, engine.GetSound()), m_engine(engine)
    {}

    CTavmereVariables &GetVariables() override { return m_engine.GetVariables(); }
    bool IsSkipping() const override { return m_engine.IsSkipping(); }
    void RecordMessageBlock(const CScriptBlock &block) override { m_engine.RecordMessageBlock(block); }

private:
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CSoundTags::NewContext(CTavmere &engine, ITagMistakes &mistakes)
{
    return std::make_unique<CEngineSoundTagContext>(engine, mistakes);
}

} // namespace tavmere
