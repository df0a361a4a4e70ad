// The sound tags' context on a running engine: its variables and skip state, the save's records and the page's.
#include "engine/CEngineSound.h"
#include "engine/CSaveData.h"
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
    CScriptBlock &GetMusicRecord() override { return m_engine.GetSaveData().GetMusicBlock(); }
    void SetMusicPlaying(bool playing) override { m_engine.GetSaveData().SetMusicPlaying(playing); }
    std::map<std::string, CScriptBlock> &GetSoundRecords() override { return m_engine.GetSaveData().GetSoundRecords(); }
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
