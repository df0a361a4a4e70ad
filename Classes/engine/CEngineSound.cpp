// The engine's sound object: the managers made over the shared loaders, the music replaced or cross-faded, the
// effects loaded, found and stopped by id, and the sound records' fields of a game save.
#include "engine/CEngineSound.h"

#include "engine/CSaveFields.h"
#include "engine/EngineMessages.h"
#include "engine/ITagMistakes.h"
#include "foundation/CSerializer.h"

#include "foundation/StringUtil.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"
#include "sound/CVorbisLoader.h"
#include "sound/CWaveLoader.h"

#include <algorithm>
#include <utility>

namespace tavmere
{

namespace
{

const char *const MSG_SOUND_NOT_LOADED = "指定されたファイルは見つからないか、非対応形式です。";

} // namespace

CEngineSound::CEngineSound(std::shared_ptr<CFileFactory> files, platform::WindowHandle window)
    : m_loaders(std::make_shared<CSoundLoaders>(std::move(files))),
      m_playerFactory(std::make_shared<CSoundPlayerFactory>(window))
{
    // A name without extension that exists as both finds the Ogg Vorbis file.
    m_loaders->AddLoader(std::make_shared<CVorbisLoader>());
    m_loaders->AddLoader(std::make_shared<CWaveLoader>());
    Reset();
}

CEngineSound::~CEngineSound() = default;

void CEngineSound::Reset()
{
    m_musicId = 0;
    m_fadingMusicId = 0;
    m_effectIds.clear();
    // The old managers go with their sounds, which fall silent.
    m_music = std::make_shared<CSoundManager>(m_playerFactory, m_loaders);
    m_effects = std::make_shared<CSoundManager>(m_playerFactory, m_loaders);
}

void CEngineSound::SetPlayerFactory(std::shared_ptr<ISoundPlayerFactory> factory)
{
    m_playerFactory = std::move(factory);
    Reset();
}

void CEngineSound::Update()
{
    // A finish handler may reboot the engine, which replaces the managers: the one being updated lives until its
    // walk is over.
    const std::shared_ptr<CSoundManager> music = m_music;
    music->Update();
    const std::shared_ptr<CSoundManager> effects = m_effects;
    effects->Update();
}

uint32_t CEngineSound::GetUpdateSlack() const
{
    return std::min(m_music->GetUpdateSlack(), m_effects->GetUpdateSlack());
}

const std::string &CEngineSound::GetRefusal() const
{
    return m_loaders->GetRefusal();
}

int CEngineSound::ReplaceMusic(const std::string &file)
{
    m_music->FadeOut(m_musicId, 0);
    m_music->FadeOut(m_fadingMusicId, 0);
    // Music is always streamed.
    m_musicId = m_music->Load(file, false);
    m_fadingMusicId = 0;
    return m_musicId;
}

int CEngineSound::CrossFadeMusic(const std::string &file, int milliseconds)
{
    m_music->FadeOut(m_fadingMusicId, 0);
    m_fadingMusicId = m_musicId;
    m_musicId = m_music->Load(file, false);
    m_music->FadeOut(m_fadingMusicId, milliseconds);
    return m_musicId;
}

int CEngineSound::FindEffect(const std::string &id) const
{
    const auto found = m_effectIds.find(id);
    return found != m_effectIds.end() ? found->second : 0;
}

bool CEngineSound::StopEffect(const std::string &id)
{
    const auto found = m_effectIds.find(id);
    if (found == m_effectIds.end())
    {
        return false;
    }
    m_effects->FadeOut(found->second, 0);
    m_effectIds.erase(found);
    return true;
}

int CEngineSound::LoadEffect(const std::string &id, const std::string &file, bool whole)
{
    const int sound = m_effects->Load(file, whole);
    if (sound != 0)
    {
        m_effectIds[id] = sound;
    }
    return sound;
}

int CEngineSound::PlayEffect(const CScriptBlock &block, CTavmereVariables &variables, bool record)
{
    const std::string &id = block.GetAttribute("id");
    // The effect is gone whatever follows: a restored game must not bring it back.
    if (StopEffect(id) && record)
    {
        m_records.effects.erase(id);
    }
    const bool loop = block.IsFlagOn("loop");
    // A looping effect is streamed; one played once comes whole from one buffer.
    const int effect = LoadEffect(id, block.GetAttribute("file"), !loop);
    if (effect == 0)
    {
        return 0;
    }
    if (block.HasAttribute("gain"))
    {
        m_effects->SetGain(effect, DecimalToInt(block.GetAttribute("gain")));
    }
    if (block.HasAttribute("pan"))
    {
        m_effects->SetPan(effect, DecimalToInt(block.GetAttribute("pan")), 0);
    }
    ApplySystemGain(variables, id, effect, false);
    m_effects->Play(effect, DecimalToInt(block.GetAttribute("time")), loop);
    if (record)
    {
        // One-shots under ever new ids would otherwise grow every save without end.
        if (loop)
        {
            m_records.effects[id] = block;
        }
        else
        {
            m_records.effects.erase(id);
        }
    }
    return effect;
}

void CEngineSound::ApplySystemGain(CTavmereVariables &variables, const std::string &id, int effect, bool onlyChanged)
{
    CVariant *gain = variables.Find("s.segain." + id);
    if (gain == nullptr)
    {
        return;
    }
    const int factor = gain->GetInt();
    if (!onlyChanged || m_effects->GetGainFactor(effect, CSoundManager::FACTOR_SYSTEM_GAIN) != factor)
    {
        m_effects->SetGainFactor(effect, CSoundManager::FACTOR_SYSTEM_GAIN, factor, 0);
    }
}

void CSoundRecords::Save(CSerializer &archive) const
{
    archive.Write(effects, CSaveFields::FIELD_SOUND_RECORDS);
    archive.Write(musicPlaying, CSaveFields::FIELD_MUSIC_PLAYING);
    if (musicPlaying)
    {
        archive.Write(music, CSaveFields::FIELD_MUSIC_BLOCK);
    }
}

void CSoundRecords::Load(CSerializer &archive)
{
    archive.Read(effects, CSaveFields::FIELD_SOUND_RECORDS);
    archive.Read(musicPlaying, CSaveFields::FIELD_MUSIC_PLAYING);
    if (musicPlaying)
    {
        archive.Read(music, CSaveFields::FIELD_MUSIC_BLOCK);
    }
    else
    {
        CScriptBlock unused;
        archive.Read(unused, CSaveFields::FIELD_MUSIC_BLOCK);
    }
}

void CEngineSound::ReportNotLoaded(ITagMistakes &mistakes, const CScriptBlock &block,
                                   const CSoundManager &manager) const
{
    if (manager.WasLastLoadRefusedAsFull())
    {
        // Not a missing file: the game holds as many looping sounds as it may. Told once per place, as a loop in
        // the scenario would otherwise repeat it every time round.
        mistakes.WarnOnce(mistakes.TagPlaceOf(block, {{"file", block.GetAttribute("file")}}), "looping sounds",
                          "looping sound", [] {
                              return "not played: " + std::to_string(CSoundManager::MAX_SOUNDS) +
                                     " looping sounds are held already, the most a game holds at once; stop one "
                                     "first";
                          });
        return;
    }
    // The managers share the engine's loaders, which keep what refused the name; otherwise where it was looked for.
    const std::string &refusal = GetRefusal();
    const int charset = mistakes.GetCharset();
    const std::string why =
        refusal.empty() ? mistakes.MissingSoundNote(block.GetAttribute("file"), &GetLoaders()) : " (" + refusal + ")";
    mistakes.ReportError(
        mistakes.TagPlaceOf(block, {{"file", ShortenedForLine(block.GetAttribute("file"), SHOWN_NAME_CHARS, charset)}}),
        mistakes.GameText(MSG_SOUND_NOT_LOADED) + why);
}

} // namespace tavmere
