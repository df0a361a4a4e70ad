// What the sound tags see of the engine: where to tell a mistake, the variables, whether the player skips, the
// records a save keeps of the sounds and of the page, and the engine's sound.
#pragma once

#include "engine/CMistake.h"
#include "tags/TagFamily.h"

#include <functional>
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
    // Mistakes: the place of a tag with the parameters its line shows; an error about it; a warning told once per
    // place and kind, the message made only when it is told; the game's character set and a fixed UTF-8 message
    // in it.
    virtual CPlace TagPlaceOf(const CScriptBlock &block, CShownParameters shown) const = 0;
    virtual void ReportError(const CPlace &place, const std::string &message) = 0;
    virtual void WarnOnce(const CPlace &place, const std::string &what, const char *kind,
                          const std::function<std::string()> &message) = 0;
    virtual int GetCharset() const = 0;
    virtual std::string GameText(const char *utf8) const = 0;
    // Where a sound that did not load was looked for, made only when the error about it will be written.
    virtual std::string MissingSoundNote(const std::string &name) const = 0;

    virtual CTavmereVariables &GetVariables() = 0;
    virtual bool IsSkipping() const = 0;

    // The save's records: the block that restores the music and whether it plays, the blocks that restore the
    // looping effects by id, and the current page's records (a voice joins them for the backlog).
    virtual CScriptBlock &GetMusicRecord() = 0;
    virtual void SetMusicPlaying(bool playing) = 0;
    virtual std::map<std::string, CScriptBlock> &GetSoundRecords() = 0;
    virtual void RecordMessageBlock(const CScriptBlock &block) = 0;

    virtual CEngineSound &GetSound() = 0;
};

} // namespace tavmere
