// The sound tags' handlers and their rows of the tag vocabulary. A looping track and looping effects are recorded
// so that a restored game hears them again; a one-shot is never restored.
#include "tags/CSoundTags.h"

#include "engine/CEngineSound.h"
#include "engine/CTavmereNames.h"
#include "engine/EngineMessages.h"
#include "foundation/StringUtil.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundManager.h"

#include <string>

namespace tavmere
{

namespace
{

// A number parameter; an absent one reads as 0.
int Number(const CScriptBlock &block, const char *name)
{
    return DecimalToInt(block.GetAttribute(name));
}

// A looping effect's record takes the new gain or pan; a one-shot has no record and gets none, since a restored
// game does not play it.
void SetSoundRecordAttribute(std::map<std::string, CScriptBlock> &records, const std::string &id, const char *key,
                             const std::string &value)
{
    auto record = records.find(id);
    if (record != records.end())
    {
        record->second.SetAttribute(key, value);
    }
}

// A row's handler: a handler object on the family's context for the one tag.
template <void (CSoundTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CSoundTags, ISoundTagContext, handler>;

} // namespace

const std::vector<CTagFamilyRow> &CSoundTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"splay", "sfadein"}, "TagSplay", Run<&CSoundTags::TagSplay>, "file gain pan loop time"},
        {{"sfadeout", "sstop"}, "TagSfadeout", Run<&CSoundTags::TagSfadeout>, "time"},
        {{"sxfade"}, "TagSxfade", Run<&CSoundTags::TagSxfade>, "=splay"},
        {{"sfade"}, "TagSfade", Run<&CSoundTags::TagSfade>, "gain time"},
        {{"span"}, "TagSpan", Run<&CSoundTags::TagSpan>, "pan time"},
        {{"seplay", "sefadein"}, "TagSeplay", Run<&CSoundTags::TagSeplay>, "id file gain pan loop time skippable"},
        {{"sefadeout", "sestop"}, "TagSefadeout", Run<&CSoundTags::TagSefadeout>, "id time"},
        {{"sefade"}, "TagSefade", Run<&CSoundTags::TagSefade>, "id gain time"},
        {{"sepan"}, "TagSepan", Run<&CSoundTags::TagSepan>, "id pan time"},
        {{"voice"}, "TagVoice", Run<&CSoundTags::TagVoice>, "=seplay"},
        {{"/voice"}, "TagEndVoice", Run<&CSoundTags::TagEndVoice>, ""},
    };
    return rows;
}

void CSoundTags::StartMusic(CScriptBlock &block, bool replay)
{
    CEngineSound &sound = m_context.GetSound();
    CSoundManager &music = sound.GetMusic();
    const int id = sound.GetMusicId();
    const bool loop = block.GetAttribute("loop") != "0";
    if (id == 0)
    {
        sound.ReportNotLoaded(m_context.GetMistakes(), block, music);
        // The old music is gone already: a restored game must not bring it back.
        if (!replay)
        {
            m_context.GetSound().GetRecords().musicPlaying = false;
        }
        return;
    }
    if (block.HasAttribute("gain"))
    {
        music.SetGain(id, Number(block, "gain"));
    }
    if (block.HasAttribute("pan"))
    {
        music.SetPan(id, Number(block, "pan"), 0);
    }
    music.Play(id, Number(block, "time"), loop);
    if (!replay)
    {
        if (loop)
        {
            m_context.GetSound().GetRecords().music = block;
        }
        m_context.GetSound().GetRecords().musicPlaying = loop;
    }
}

void CSoundTags::TagSplay(CScriptBlock &block, bool replay)
{
    m_context.GetSound().ReplaceMusic(block.GetAttribute("file"));
    if (!replay)
    {
        m_context.GetSound().GetRecords().effects.erase(FADING_MUSIC_RECORD);
    }
    StartMusic(block, replay);
}

void CSoundTags::TagSxfade(CScriptBlock &block, bool replay)
{
    m_context.GetSound().CrossFadeMusic(block.GetAttribute("file"), Number(block, "time"));
    if (!replay)
    {
        // The music let go keeps its block while it fades, so that a save made meanwhile hears it fade on after
        // the load (the save writes it only while it still plays).
        const CScriptBlock &old = m_context.GetSound().GetRecords().music;
        if (old.GetTagName().empty())
        {
            m_context.GetSound().GetRecords().effects.erase(FADING_MUSIC_RECORD);
        }
        else
        {
            m_context.GetSound().GetRecords().effects[FADING_MUSIC_RECORD] = old;
        }
    }
    StartMusic(block, replay);
}

void CSoundTags::TagSfadeout(CScriptBlock &block, bool replay)
{
    CEngineSound &sound = m_context.GetSound();
    sound.GetMusic().FadeOut(sound.GetMusicId(), Number(block, "time"));
    if (!replay)
    {
        m_context.GetSound().GetRecords().musicPlaying = false;
    }
}

void CSoundTags::TagSfade(CScriptBlock &block, bool replay)
{
    CEngineSound &sound = m_context.GetSound();
    const std::string &gain = block.GetAttribute("gain");
    sound.GetMusic().SetGainFactor(sound.GetMusicId(), CSoundManager::FACTOR_GAIN, DecimalToInt(gain),
                                   Number(block, "time"));
    if (!replay)
    {
        m_context.GetSound().GetRecords().music.SetAttribute("gain", gain);
    }
}

void CSoundTags::TagSpan(CScriptBlock &block, bool replay)
{
    CEngineSound &sound = m_context.GetSound();
    const std::string &pan = block.GetAttribute("pan");
    sound.GetMusic().SetPan(sound.GetMusicId(), DecimalToInt(pan), Number(block, "time"));
    if (!replay)
    {
        m_context.GetSound().GetRecords().music.SetAttribute("pan", pan);
    }
}

void CSoundTags::TagSeplay(CScriptBlock &block, bool replay)
{
    CEngineSound &sound = m_context.GetSound();
    if (block.HasAttribute("skippable") && Number(block, "skippable") != 0 && m_context.IsSkipping())
    {
        // The id's effect stops all the same, and a restored game must not bring it back.
        if (sound.StopEffect(block.GetAttribute("id")) && !replay)
        {
            sound.GetRecords().effects.erase(block.GetAttribute("id"));
        }
        return;
    }
    if (sound.PlayEffect(block, m_context.GetVariables(), !replay) == 0)
    {
        sound.ReportNotLoaded(m_context.GetMistakes(), block, sound.GetEffects());
    }
}

void CSoundTags::TagSefadeout(CScriptBlock &block, bool replay)
{
    CEngineSound &sound = m_context.GetSound();
    const std::string &id = block.GetAttribute("id");
    const int effect = sound.FindEffect(id);
    if (effect == 0)
    {
        return;
    }
    const int time = Number(block, "time");
    sound.GetEffects().FadeOut(effect, time);
    if (!replay)
    {
        // A fading effect keeps its record, marked, while it is heard: a save made meanwhile fades it on after the
        // load. The record goes when the effect has ended.
        auto record = m_context.GetSound().GetRecords().effects.find(id);
        if (record != m_context.GetSound().GetRecords().effects.end())
        {
            if (time > 0)
            {
                record->second.SetAttribute(FADING_OUT_ATTRIBUTE, "1");
            }
            else
            {
                m_context.GetSound().GetRecords().effects.erase(record);
            }
        }
    }
}

void CSoundTags::TagSefade(CScriptBlock &block, bool replay)
{
    CEngineSound &sound = m_context.GetSound();
    const std::string &id = block.GetAttribute("id");
    const int effect = sound.FindEffect(id);
    if (effect == 0)
    {
        return;
    }
    const std::string &gain = block.GetAttribute("gain");
    sound.GetEffects().SetGainFactor(effect, CSoundManager::FACTOR_GAIN, DecimalToInt(gain), Number(block, "time"));
    if (!replay)
    {
        SetSoundRecordAttribute(m_context.GetSound().GetRecords().effects, id, "gain", gain);
    }
}

void CSoundTags::TagSepan(CScriptBlock &block, bool replay)
{
    CEngineSound &sound = m_context.GetSound();
    const std::string &id = block.GetAttribute("id");
    const int effect = sound.FindEffect(id);
    if (effect == 0)
    {
        return;
    }
    const std::string &pan = block.GetAttribute("pan");
    sound.GetEffects().SetPan(effect, DecimalToInt(pan), Number(block, "time"));
    if (!replay)
    {
        SetSoundRecordAttribute(m_context.GetSound().GetRecords().effects, id, "pan", pan);
    }
}

void CSoundTags::TagVoice(CScriptBlock &block, bool replay)
{
    // A restored page does not speak again.
    if (replay)
    {
        return;
    }
    if (m_context.IsSkipping())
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
    m_context.RecordMessageBlock(block);
}

void CSoundTags::TagEndVoice(CScriptBlock &block, bool replay)
{
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

} // namespace tavmere
