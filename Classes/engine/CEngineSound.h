// The game's sound as the engine holds it: the music and effect managers with the loaders they share, the current
// music and the one a cross-fade lets go, the effects under the ids the scenario gives them, and the records a save
// keeps of them.
#pragma once

#include "platform/Window.h"
#include "script/CScriptBlock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{

class CFileFactory;
class CSerializer;
class CSoundLoaders;
class CSoundManager;
class ISoundPlayerFactory;
class ITagMistakes;
class CTavmereVariables;

// Names of the sound records that no scenario writes (they begin with 0x0B, as the parser's own names do).
// The record of the music a cross-fade lets go, kept beside the effects' records while that music fades.
inline constexpr const char *FADING_MUSIC_RECORD = "\x0b"
                                                   "music";
// On an effect's record: the effect is fading out (it is not restored once the fade has ended).
inline constexpr const char *FADING_OUT_ATTRIBUTE = "\x0b"
                                                    "fadingout";

// What a save keeps of the sounds: the block that restores the music and whether it plays, and the blocks that
// restore the looping effects by id (a one-shot is never restored).
struct CSoundRecords
{
    std::map<std::string, CScriptBlock> effects;
    bool musicPlaying = false;
    CScriptBlock music;

    // The run of a game save's fields (CSaveFields.h): the effects' records, the music flag and, only while it is
    // set, the music's block. Reading takes the music's block only when the flag read says the music played, but
    // reads the field whenever it is there, so that a check of the archive sees its damage. An absent field keeps
    // its member.
    void Save(CSerializer &archive) const;
    void Load(CSerializer &archive);
};

class CEngineSound
{
public:
    // The loaders read through the file factory (a pack archive's or the game folder's); the players open the
    // audio output for the window (null: no window).
    CEngineSound(std::shared_ptr<CFileFactory> files, platform::WindowHandle window);
    ~CEngineSound();
    CEngineSound(const CEngineSound &) = delete;
    CEngineSound &operator=(const CEngineSound &) = delete;

    // New managers with no music and no effects: the old sounds fall silent.
    void Reset();
    // Sounds are played by the factory's players from now on (a mixer run by hand, say); the managers are new.
    void SetPlayerFactory(std::shared_ptr<ISoundPlayerFactory> factory);
    // One frame of both managers.
    void Update();
    // How long the managers may go without a frame (CSoundManager::GetUpdateSlack of both).
    uint32_t GetUpdateSlack() const;

    CSoundManager &GetMusic() { return *m_music; }
    const CSoundManager &GetMusic() const { return *m_music; }
    CSoundManager &GetEffects() { return *m_effects; }
    const CSoundManager &GetEffects() const { return *m_effects; }
    // What the loaders last refused a name for ("" when they did not).
    const std::string &GetRefusal() const;
    // The loaders both managers read through (and the note that says where a missing sound was looked for).
    CSoundLoaders &GetLoaders() { return *m_loaders; }
    const CSoundLoaders &GetLoaders() const { return *m_loaders; }
    // The managers themselves, for a holder that must see whether they were replaced or let go.
    std::shared_ptr<CSoundManager> ShareMusic() const { return m_music; }
    std::shared_ptr<CSoundManager> ShareEffects() const { return m_effects; }

    // The current music (0: none) and the one a cross-fade is fading out (0: none).
    int GetMusicId() const { return m_musicId; }
    int GetFadingMusicId() const { return m_fadingMusicId; }
    // Both the current and the fading music stop at once and the file is loaded, streamed, as the current music,
    // not yet playing. Returns its id, 0 when it does not load (then no music is current).
    int ReplaceMusic(const std::string &file);
    // A cross-fade: the music still fading stops at once, the current one fades out over the time, and the file is
    // loaded as the current music as ReplaceMusic loads it. The old track fades also when the new one fails.
    int CrossFadeMusic(const std::string &file, int milliseconds);
    // A sound the music manager holds already becomes the current music.
    void SetMusicId(int sound) { m_musicId = sound; }

    // The effects by id: the sound of an id (0: none).
    int FindEffect(const std::string &id) const;
    const std::map<std::string, int> &GetEffectIds() const { return m_effectIds; }
    // The effect of the id stops at once and is forgotten; false when the id plays nothing.
    bool StopEffect(const std::string &id);
    // Loads the file as the effect of the id (whole: from one buffer; otherwise streamed), not yet playing. Returns
    // its sound, 0 when it does not load (then the id plays nothing).
    int LoadEffect(const std::string &id, const std::string &file, bool whole);
    // A sound the effect manager holds already becomes the effect of the id.
    void SetEffectId(const std::string &id, int sound) { m_effectIds[id] = sound; }
    // The id is forgotten; its sound goes on as it was.
    void ForgetEffect(const std::string &id) { m_effectIds.erase(id); }

    // An effect of the "seplay" parameters (id file gain pan loop time) plays: the id's effect stops, the file loads
    // (streamed when it loops, whole from one buffer otherwise), takes the block's gain and pan and the id's system
    // gain, and plays. Recorded (record): the id's record goes with the effect stopped, and a looping effect's block
    // becomes its record, while a one-shot, which a restored game does not play, leaves none. Returns the effect, 0
    // when the file does not load (then the records are as the stop left them).
    int PlayEffect(const CScriptBlock &block, CTavmereVariables &variables, bool record);
    // The effect takes the system gain of its id, the variable "s.segain.<id>", when it is set (and, with
    // onlyChanged, differs from the effect's).
    void ApplySystemGain(CTavmereVariables &variables, const std::string &id, int effect, bool onlyChanged);

    // The error line of a sound of the block that did not load through the manager, told through the families'
    // object for mistakes (a sound the manager refused because all it holds loop is told so instead, once per place).
    void ReportNotLoaded(ITagMistakes &mistakes, const CScriptBlock &block, const CSoundManager &manager) const;

    CSoundRecords &GetRecords() { return m_records; }
    const CSoundRecords &GetRecords() const { return m_records; }

private:
    std::shared_ptr<CSoundLoaders> m_loaders;
    std::shared_ptr<ISoundPlayerFactory> m_playerFactory;
    std::shared_ptr<CSoundManager> m_music;
    std::shared_ptr<CSoundManager> m_effects;
    int m_musicId = 0;
    int m_fadingMusicId = 0;
    std::map<std::string, int> m_effectIds;
    CSoundRecords m_records;
};

} // namespace tavmere
