// What the sound tags see of the engine besides its one object for telling mistakes: the engine's sound, the
// variables, whether the player skips, the records a save keeps of the sounds, and the page's records.
#pragma once

#include "tags/ITagMistakes.h"
#include "tags/TagFamily.h"

#include <map>
#include <string>

namespace tavmere
{

class CEngineSound;
class CScriptBlock;
class CTavmereVariables;

// Names of the sound records that no scenario writes (they begin with 0x0B, as the parser's own names do).
// The record of the music a cross-fade lets go, kept beside the effects' records while that music fades.
inline constexpr const char *FADING_MUSIC_RECORD = "\x0b"
                                                   "music";
// On an effect's record: the effect is fading out (it is not restored once the fade has ended).
inline constexpr const char *FADING_OUT_ATTRIBUTE = "\x0b"
                                                    "fadingout";

class ISoundTagContext : public CTagFamilyContext
{
public:
    // The mistakes are told through the engine's object for them; the sound is the engine's, which lives as long.
    ISoundTagContext(ITagMistakes &mistakes, CEngineSound &sound) : m_mistakes(mistakes), m_sound(sound) {}

    ITagMistakes &GetMistakes() const { return m_mistakes; }
    CEngineSound &GetSound() const { return m_sound; }

    // The variables (a load replaces the engine's) and whether the player skips.
    virtual CTavmereVariables &GetVariables() = 0;
    virtual bool IsSkipping() const = 0;

    // The save's records: the block that restores the music and whether it plays, the blocks that restore the
    // looping effects by id, and the current page's records (a voice joins them for the backlog).
    virtual CScriptBlock &GetMusicRecord() = 0;
    virtual void SetMusicPlaying(bool playing) = 0;
    virtual std::map<std::string, CScriptBlock> &GetSoundRecords() = 0;
    virtual void RecordMessageBlock(const CScriptBlock &block) = 0;

private:
    ITagMistakes &m_mistakes;
    CEngineSound &m_sound;
};

} // namespace tavmere
