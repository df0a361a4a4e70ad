// The sound tags: background music (one current track, and the previous one while a cross-fade runs), sound
// effects under script-chosen ids, and voices, which play as effects and join the page's records so that the
// backlog can play them again. A looping track and looping effects are recorded so that a restored game hears
// them again; a one-shot is never restored.
#include "engine/CTavmere.h"
#include "engine/FileNotes.h"

#include "engine/CSaveData.h"
#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"

#include <string>

namespace tavmere
{

namespace
{

const char *const MSG_SOUND_NOT_LOADED = "指定されたファイルは見つからないか、非対応形式です。";

// A number parameter; an absent one reads as 0.
int Number(const CScriptBlock &block, const char *name)
{
    return DecimalToInt(block.GetAttribute(name));
}

// A looping effect's record takes the new gain or pan; a one-shot has no record and gets none, since a restored
// game does not play it.
void SetSoundRecordAttribute(CSaveData::BlockMap &records, const std::string &id, const char *key,
                             const std::string &value)
{
    auto record = records.find(id);
    if (record != records.end())
    {
        record->second.SetAttribute(key, value);
    }
}

} // namespace

void CTavmere::ReportSoundNotLoaded(const CScriptBlock &block, const CSoundManager &manager)
{
    if (manager.WasLastLoadRefusedAsFull())
    {
        // Not a missing file: the game holds as many looping sounds as it may. Told once per place, as a loop in
        // the scenario would otherwise repeat it every time round.
        WarnAtPlace(TagPlaceOf(block, {{"file", block.GetAttribute("file")}}), "looping sounds", "looping sound",
                    "not played: %zu looping sounds are held already, the most a game holds at once; stop one first",
                    CSoundManager::MAX_SOUNDS);
        return;
    }
    // The managers share the engine's loaders, which keep what refused the name; otherwise where it was looked for.
    const std::string refusal = m_soundLoaders ? m_soundLoaders->GetRefusal() : std::string();
    const std::string why = refusal.empty()
                                ? MissingSoundNote(m_charset, block.GetAttribute("file"), m_soundLoaders.get())
                                : " (" + refusal + ")";
    LogAt(ERROR,
          TagPlaceOf(block, {{"file", ShortenedForLine(block.GetAttribute("file"), SHOWN_NAME_CHARS, m_charset)}}),
          "%s%s", GameText(MSG_SOUND_NOT_LOADED).c_str(), why.c_str());
}

void CTavmere::StartMusic(CScriptBlock &block, bool replay)
{
    const bool loop = block.GetAttribute("loop") != "0";
    if (m_bgmId == 0)
    {
        ReportSoundNotLoaded(block, *m_bgm);
        // The old music is gone already: a restored game must not bring it back.
        if (!replay)
        {
            m_saveData->SetMusicPlaying(false);
        }
        return;
    }
    if (block.HasAttribute("gain"))
    {
        m_bgm->SetGain(m_bgmId, Number(block, "gain"));
    }
    if (block.HasAttribute("pan"))
    {
        m_bgm->SetPan(m_bgmId, Number(block, "pan"), 0);
    }
    m_bgm->Play(m_bgmId, Number(block, "time"), loop);
    if (!replay)
    {
        if (loop)
        {
            m_saveData->GetMusicBlock() = block;
        }
        m_saveData->SetMusicPlaying(loop);
    }
}

void CTavmere::TagSplay(CScriptBlock &block, bool replay)
{
    m_bgm->FadeOut(m_bgmId, 0);
    m_bgm->FadeOut(m_bgmFadingId, 0);
    // Music is always streamed.
    m_bgmId = m_bgm->Load(block.GetAttribute("file"), false);
    m_bgmFadingId = 0;
    StartMusic(block, replay);
}

void CTavmere::TagSxfade(CScriptBlock &block, bool replay)
{
    m_bgm->FadeOut(m_bgmFadingId, 0);
    m_bgmFadingId = m_bgmId;
    m_bgmId = m_bgm->Load(block.GetAttribute("file"), false);
    // The old track fades also when the new one cannot be loaded.
    m_bgm->FadeOut(m_bgmFadingId, Number(block, "time"));
    StartMusic(block, replay);
}

void CTavmere::TagSfadeout(CScriptBlock &block, bool replay)
{
    m_bgm->FadeOut(m_bgmId, Number(block, "time"));
    if (!replay)
    {
        m_saveData->SetMusicPlaying(false);
    }
}

void CTavmere::TagSfade(CScriptBlock &block, bool replay)
{
    m_bgm->SetGainFactor(m_bgmId, CSoundManager::FACTOR_GAIN, Number(block, "gain"), Number(block, "time"));
    if (!replay)
    {
        m_saveData->GetMusicBlock().SetAttribute("gain", block.GetAttribute("gain"));
    }
}

void CTavmere::TagSpan(CScriptBlock &block, bool replay)
{
    m_bgm->SetPan(m_bgmId, Number(block, "pan"), Number(block, "time"));
    if (!replay)
    {
        m_saveData->GetMusicBlock().SetAttribute("pan", block.GetAttribute("pan"));
    }
}

void CTavmere::TagSeplay(CScriptBlock &block, bool replay)
{
    const std::string &id = block.GetAttribute("id");
    auto playing = m_seIds.find(id);
    if (playing != m_seIds.end())
    {
        m_se->FadeOut(playing->second, 0);
        m_seIds.erase(playing);
        // The effect is gone whatever follows: a restored game must not bring it back.
        if (!replay)
        {
            m_saveData->GetSoundRecords().erase(id);
        }
    }
    if (block.HasAttribute("skippable") && Number(block, "skippable") != 0 && IsSkipping())
    {
        return;
    }
    const bool loop = block.IsFlagOn("loop");
    // A looping effect is streamed; one played once comes whole from one buffer.
    const int sound = m_se->Load(block.GetAttribute("file"), !loop);
    if (sound == 0)
    {
        ReportSoundNotLoaded(block, *m_se);
        return;
    }
    m_seIds[id] = sound;
    if (block.HasAttribute("gain"))
    {
        m_se->SetGain(sound, Number(block, "gain"));
    }
    if (block.HasAttribute("pan"))
    {
        m_se->SetPan(sound, Number(block, "pan"), 0);
    }
    if (CVariant *gain = m_variables->Find("s.segain." + id))
    {
        m_se->SetGainFactor(sound, CSoundManager::FACTOR_SYSTEM_GAIN, gain->GetInt(), 0);
    }
    m_se->Play(sound, Number(block, "time"), loop);
    if (!replay)
    {
        // A one-shot is not played again by a restored game, so it leaves no record: one-shots under ever new ids
        // would otherwise grow every save without end.
        if (loop)
        {
            m_saveData->GetSoundRecords()[id] = block;
        }
        else
        {
            m_saveData->GetSoundRecords().erase(id);
        }
    }
}

void CTavmere::TagSefadeout(CScriptBlock &block, bool replay)
{
    const std::string &id = block.GetAttribute("id");
    auto playing = m_seIds.find(id);
    if (playing == m_seIds.end())
    {
        return;
    }
    m_se->FadeOut(playing->second, Number(block, "time"));
    if (!replay)
    {
        m_saveData->GetSoundRecords().erase(id);
    }
}

void CTavmere::TagSefade(CScriptBlock &block, bool replay)
{
    const std::string &id = block.GetAttribute("id");
    auto playing = m_seIds.find(id);
    if (playing == m_seIds.end())
    {
        return;
    }
    m_se->SetGainFactor(playing->second, CSoundManager::FACTOR_GAIN, Number(block, "gain"), Number(block, "time"));
    if (!replay)
    {
        SetSoundRecordAttribute(m_saveData->GetSoundRecords(), id, "gain", block.GetAttribute("gain"));
    }
}

void CTavmere::TagSepan(CScriptBlock &block, bool replay)
{
    const std::string &id = block.GetAttribute("id");
    auto playing = m_seIds.find(id);
    if (playing == m_seIds.end())
    {
        return;
    }
    m_se->SetPan(playing->second, Number(block, "pan"), Number(block, "time"));
    if (!replay)
    {
        SetSoundRecordAttribute(m_saveData->GetSoundRecords(), id, "pan", block.GetAttribute("pan"));
    }
}

void CTavmere::TagVoice(CScriptBlock &block, bool replay)
{
    // A restored page does not speak again.
    if (replay)
    {
        return;
    }
    if (IsSkipping())
    {
        // Pages pass at hundreds a second while skipping: each voice would sound for a few milliseconds, a click,
        // and starting it would cost more than showing its page. It is passed like a skippable effect (the voice
        // before it stops) and still joins the page, so that the backlog can play it.
        CScriptBlock passed = block;
        passed.SetAttribute("skippable", "1");
        TagSeplay(passed, false);
    }
    else
    {
        TagSeplay(block, false);
    }
    RecordMessageBlock(block);
}

void CTavmere::TagEndVoice(CScriptBlock &block, bool replay)
{
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

} // namespace tavmere
