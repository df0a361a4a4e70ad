// The fades a save keeps of its sounds: a cross-fade, a fade in or out, a gain on its way, written into the sound
// records as where each stood, and run on from there after a load.
//
// A note is an attribute of the record's block, "level,target,remaining": the factor (0 to 1000) as the save
// heard it, the factor its fade runs to, and the milliseconds the fade had left (0: none runs). Its name begins
// with 0x0B, as the parser's own names do, so no scenario writes it and no tag reads it. Every sound heard gets
// the note of its fade-in or fade-out, so that a track whose fade-in had ended comes back at its level rather
// than fading in again; a save without notes (an older one) restores its sounds as they began.
#include "engine/CEngineSound.h"
#include "engine/CSaveData.h"
#include "engine/ISaveContext.h"
#include "foundation/StringUtil.h"
#include "sound/CSoundManager.h"

#include <string>

namespace tavmere
{

namespace
{

// The fade of the sound's fade-in or fade-out, and the fade of its gain ("sfade", "sefade").
const char *const FADE_NOTE = "\x0b"
                              "fade";
const char *const GAIN_FADE_NOTE = "\x0b"
                                   "gainfade";

// Notes the sound's fade, and its gain when that is on its way (the block holds the gain it goes to), into its
// block.
void NoteFades(CScriptBlock &block, const CSoundManager &manager, int sound)
{
    const std::pair<const char *, int> notes[] = {{FADE_NOTE, CSoundManager::FACTOR_FADE},
                                                  {GAIN_FADE_NOTE, CSoundManager::FACTOR_GAIN}};
    for (const auto &note : notes)
    {
        const CSoundManager::CFade fade = manager.GetFade(sound, note.second);
        if (fade.level >= 0 && (fade.remaining > 0 || note.second == CSoundManager::FACTOR_FADE))
        {
            block.SetAttribute(note.first, std::to_string(fade.level) + "," + std::to_string(fade.target) + "," +
                                               std::to_string(fade.remaining));
        }
    }
}

// A note read back; false when the block has none or it does not read as three numbers, the last not negative.
bool ReadNote(const CScriptBlock &block, const char *name, CSoundManager::CFade &fade)
{
    if (!block.HasAttribute(name))
    {
        return false;
    }
    const std::string &text = block.GetAttribute(name);
    std::string parts[3];
    size_t from = 0;
    for (int i = 0; i < 3; ++i)
    {
        const size_t comma = text.find(',', from);
        if ((comma == std::string::npos) != (i == 2))
        {
            return false;
        }
        parts[i] = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        from = comma + 1;
    }
    fade.level = DecimalToInt(parts[0]);
    fade.target = DecimalToInt(parts[1]);
    fade.remaining = DecimalToInt(parts[2]);
    return fade.remaining >= 0;
}

// Whether the block's fade runs to silence: a fade-out, which stops the sound at its end.
bool FadesOut(const CScriptBlock &block)
{
    CSoundManager::CFade fade;
    return ReadNote(block, FADE_NOTE, fade) && fade.target == 0 && fade.remaining > 0;
}

// Puts the sound where its block's notes say its fades stood, and runs them on over the time they had left.
void RestoreFades(CSoundManager &manager, int sound, const CScriptBlock &block)
{
    if (manager.GetState(sound) == ISoundPlayer::STOPPED)
    {
        return;
    }
    CSoundManager::CFade fade;
    if (ReadNote(block, GAIN_FADE_NOTE, fade))
    {
        manager.SetGainFactor(sound, CSoundManager::FACTOR_GAIN, fade.level, 0);
        if (fade.remaining > 0)
        {
            manager.SetGainFactor(sound, CSoundManager::FACTOR_GAIN, fade.target, fade.remaining);
        }
    }
    if (ReadNote(block, FADE_NOTE, fade))
    {
        // The level alone cancels the fade-in the replayed tag began.
        manager.SetGainFactor(sound, CSoundManager::FACTOR_FADE, fade.level, 0);
        if (fade.remaining == 0)
        {
            return;
        }
        if (fade.target == 0)
        {
            manager.FadeOut(sound, fade.remaining);
        }
        else
        {
            manager.SetGainFactor(sound, CSoundManager::FACTOR_FADE, fade.target, fade.remaining);
        }
    }
}

void DropNotes(CScriptBlock &block)
{
    block.GetAttributes().erase(FADE_NOTE);
    block.GetAttributes().erase(GAIN_FADE_NOTE);
}

} // namespace

void CSaveData::NoteSoundFades(CSoundRecords &soundRecords) const
{
    BlockMap &records = soundRecords.effects;
    bool &musicPlaying = soundRecords.musicPlaying;
    CScriptBlock &musicBlock = soundRecords.music;
    CEngineSound &sound = m_context->GetSound();
    const CSoundManager &music = sound.GetMusic();
    const int current = sound.GetMusicId();
    if (current != 0 && music.GetState(current) == ISoundPlayer::LOOP && !musicBlock.GetTagName().empty())
    {
        // A track fading out ("sfadeout") is no longer the music a load restores, but it is heard until its end.
        const CSoundManager::CFade fade = music.GetFade(current, CSoundManager::FACTOR_FADE);
        if (musicPlaying || (fade.target == 0 && fade.remaining > 0))
        {
            musicPlaying = true;
            NoteFades(musicBlock, music, current);
        }
    }
    const auto letGo = records.find(FADING_MUSIC_RECORD);
    if (letGo != records.end())
    {
        const int fading = sound.GetFadingMusicId();
        if (fading != 0 && music.GetState(fading) == ISoundPlayer::LOOP)
        {
            NoteFades(letGo->second, music, fading);
        }
        else
        {
            records.erase(letGo);
        }
    }
    const CSoundManager &effects = sound.GetEffects();
    for (auto record = records.begin(); record != records.end();)
    {
        if (record->first == FADING_MUSIC_RECORD)
        {
            ++record;
            continue;
        }
        const int effect = sound.FindEffect(record->first);
        if (effect != 0 && effects.GetState(effect) == ISoundPlayer::LOOP)
        {
            NoteFades(record->second, effects, effect);
        }
        else if (record->second.HasAttribute(FADING_OUT_ATTRIBUTE))
        {
            // Faded out already: nothing to bring back.
            record = records.erase(record);
            continue;
        }
        ++record;
    }
}

void CSaveData::ReplayFadingMusic(const BlockMap &records)
{
    const auto letGo = records.find(FADING_MUSIC_RECORD);
    if (letGo != records.end())
    {
        // It becomes the current music, which the music record's cross-fade then lets go again.
        m_context->Replay(letGo->second);
    }
}

void CSaveData::RestoreSoundFades(const BlockMap &records, bool musicPlaying, const CScriptBlock &musicBlock)
{
    CEngineSound &sound = m_context->GetSound();
    CSoundManager &music = sound.GetMusic();
    const auto letGo = records.find(FADING_MUSIC_RECORD);
    if (letGo != records.end())
    {
        // Without a music record (its file is gone, or the cross-fade's own file did not load) the track let go is
        // still the current one: it fades out as it did.
        const int fading = musicPlaying ? sound.GetFadingMusicId() : sound.GetMusicId();
        RestoreFades(music, fading, letGo->second);
    }
    if (musicPlaying)
    {
        RestoreFades(music, sound.GetMusicId(), musicBlock);
        // A track that was fading out is heard to its end, but is no longer the music a later save restores.
        if (FadesOut(musicBlock))
        {
            SoundRecords().musicPlaying = false;
        }
    }
    CSoundManager &effects = sound.GetEffects();
    for (const auto &record : records)
    {
        if (record.first != FADING_MUSIC_RECORD)
        {
            RestoreFades(effects, sound.FindEffect(record.first), record.second);
        }
    }
    // The notes were of the save's moment; the records go on as the tags keep them.
    DropNotes(SoundRecords().music);
    for (auto &record : SoundRecords().effects)
    {
        DropNotes(record.second);
    }
}

} // namespace tavmere
