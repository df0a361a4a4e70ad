// The sound tags' context on a running engine: its log, variables and skip state, the save's records, the page's
// records and the sound.
#include "engine/CEngineSound.h"
#include "engine/CSaveData.h"
#include "engine/CTavmere.h"
#include "engine/FileNotes.h"
#include "tags/CSoundTags.h"

namespace tavmere
{

namespace
{

class CEngineSoundTagContext : public ISoundTagContext
{
public:
    explicit CEngineSoundTagContext(CTavmere &engine) : m_engine(engine) {}

    CPlace TagPlaceOf(const CScriptBlock &block, CShownParameters shown) const override
    {
        return m_engine.TagPlaceOf(block, shown);
    }
    void ReportError(const CPlace &place, const std::string &message) override
    {
        m_engine.LogAt(ERROR, place, "%s", message.c_str());
    }
    void WarnOnce(const CPlace &place, const std::string &what, const char *kind,
                  const std::function<std::string()> &message) override
    {
        m_engine.WarnAtPlace(place, what, kind, message);
    }
    int GetCharset() const override { return m_engine.GetCharset(); }
    std::string GameText(const char *utf8) const override { return m_engine.GameText(utf8); }
    std::string MissingSoundNote(const std::string &name) const override
    {
        return tavmere::MissingSoundNote(m_engine, name, &m_engine.GetSound().GetLoaders());
    }
    CTavmereVariables &GetVariables() override { return m_engine.GetVariables(); }
    bool IsSkipping() const override { return m_engine.IsSkipping(); }
    CScriptBlock &GetMusicRecord() override { return m_engine.GetSaveData().GetMusicBlock(); }
    void SetMusicPlaying(bool playing) override { m_engine.GetSaveData().SetMusicPlaying(playing); }
    std::map<std::string, CScriptBlock> &GetSoundRecords() override { return m_engine.GetSaveData().GetSoundRecords(); }
    void RecordMessageBlock(const CScriptBlock &block) override { m_engine.RecordMessageBlock(block); }
    CEngineSound &GetSound() override { return m_engine.GetSound(); }

private:
    CTavmere &m_engine;
};

} // namespace

std::unique_ptr<CTagFamilyContext> CSoundTags::NewContext(CTavmere &engine)
{
    return std::make_unique<CEngineSoundTagContext>(engine);
}

} // namespace tavmere
