// The sounds of one kind (background music, or effects and voices) under sound ids, with fades, gains, pans, a master
// volume and finish handlers. Gains and pans change over time through integer tweens in the process-wide registry.
#pragma once

#include "sound/ISoundPlayer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace tavmere
{

class CSoundLoaders;
class ISoundPlayerFactory;
template <typename T> class TTween;

class CSoundManager
{
public:
    // Keys of the gain factors; their product, times the master volume, is the player's volume.
    enum FACTOR_KEY
    {
        FACTOR_PAN = -2, // tweens only: the pan tween
        FACTOR_FADE = -1,
        FACTOR_GAIN = 0,
        FACTOR_SYSTEM_GAIN = 1, // per-effect system gain ("s.segain.<id>")
    };

    // One sound: a player and its gain factors (0 to 1000, 1000 unchanged; a missing factor counts as 1000).
    class CSoundObject
    {
    public:
        CSoundObject(CSoundManager *owner, std::shared_ptr<ISoundPlayer> player);
        // Cancels the sound's tweens and releases its player, which falls silent.
        virtual ~CSoundObject();

        CSoundObject(const CSoundObject &) = delete;
        CSoundObject &operator=(const CSoundObject &) = delete;

        // Stores the factor and applies the volume; the setter gain tweens drive.
        void SetFactor(int key, int factor);
        // Master volume times every factor / 1000 in ascending key order (single precision), rounded, to the player.
        void ApplyVolume();

        const std::shared_ptr<ISoundPlayer> &GetPlayer() const { return m_player; }
        // Whether Play was called: a sound that was never started is not yet over when it is silent.
        bool HasStarted() const { return m_started; }
        void SetStarted() { m_started = true; }
        // The factor under the key, 1000 when there is none.
        int GetFactor(int key) const;
        // Cancels the tween registered under the key, if any.
        void CancelTween(int key);
        // Registers a linear tween of the key's factor from its current value to the target over milliseconds;
        // returns its handle.
        int StartFactorTween(int key, int to, int milliseconds);
        int StartPanTween(int to, int milliseconds);
        // The tween that moves the key's factor, or null when none runs.
        const TTween<int> *FindTween(int key) const;

    private:
        CSoundManager *m_owner;
        std::shared_ptr<ISoundPlayer> m_player;
        std::map<int, int> m_factors;
        std::map<int, int> m_tweens;
        bool m_started = false;
    };

    // Sounds held at once by one manager. Each holds its file open: a scenario that starts effects faster than
    // they end must not take the descriptors that saves and pictures need (a process often has 1,024).
    static constexpr size_t MAX_SOUNDS = 128;

    CSoundManager(std::shared_ptr<ISoundPlayerFactory> playerFactory, std::shared_ptr<CSoundLoaders> loaders);
    virtual ~CSoundManager();

    CSoundManager(const CSoundManager &) = delete;
    CSoundManager &operator=(const CSoundManager &) = delete;

    // Drops the stopped sounds, loads the name and opens a player on it (whole: in one buffer, else streamed).
    // At MAX_SOUNDS the oldest sound not looping is dropped first (with a log line); when every sound loops the
    // new one is refused. The new sound id, or 0 when the name cannot be loaded or the player cannot be opened.
    int Load(const std::string &name, bool whole);
    // Whether the last Load was refused because every one of the MAX_SOUNDS sounds held loops.
    bool WasLastLoadRefusedAsFull() const { return m_lastRefusedAsFull; }
    // Starts the sound, fading in over fadeIn milliseconds when not 0. True when the id is unknown or the player
    // fails to start.
    bool Play(int id, int fadeIn, bool loop);
    // Fades to silence over milliseconds and stops (no finish handler); 0 drops the sound at once.
    void FadeOut(int id, int milliseconds);
    void SetGainFactor(int id, int key, int factor, int milliseconds);
    void SetGain(int id, int gain) { SetGainFactor(id, FACTOR_GAIN, gain, 0); }
    // -1 for an unknown id, 1000 when the key has no factor.
    int GetGainFactor(int id, int key) const;
    // A factor on its way: where it stands, where its tween takes it and the milliseconds that has left (0: no
    // tween runs, the factor stays where it stands).
    struct CFade
    {
        int level = 1000;
        int target = 1000;
        int remaining = 0;
    };
    // The fade of a key's factor; level -1 for an unknown id.
    CFade GetFade(int id, int key) const;
    int GetGain(int id) const { return GetGainFactor(id, FACTOR_GAIN); }
    void SetPan(int id, int pan, int milliseconds);
    // 0 for an unknown id.
    int GetPan(int id) const;
    // STOPPED for an unknown id.
    ISoundPlayer::STATE GetState(int id) const;
    // How long Update may wait without a sound missing anything: 0 while a one-shot plays (its end runs its
    // finish handler, and a whole one-shot is filled as it plays), LOOP_SLACK_MS while only loops play (a streamed
    // loop's half buffer lasts a second), and UINT32_MAX while nothing plays.
    static constexpr uint32_t LOOP_SLACK_MS = 100;
    uint32_t GetUpdateSlack() const;
    void SetFinishHandler(int id, std::function<void()> handler);
    void ClearFinishHandler(int id);
    // The master volume, 0 to 1000, applied to every sound at once.
    void SetVolume(int volume);
    int GetVolume() const { return m_volume; }
    // Once per frame: refills, loops and ends every sound; finish handlers run here. A sound that has played
    // out or was stopped is dropped, and its file closed.
    void Update();
    // The sounds held (playing, or loaded and not yet started).
    size_t GetSoundCount() const { return m_sounds.size(); }

private:
    CSoundObject *Find(int id) const;
    // Drops the silent sounds; with startedOnly only those that played (a loaded one may be started later).
    void DropStopped(bool startedOnly);
    // Makes room for one more sound; false when every sound held loops.
    bool MakeRoom(const std::string &name);

    std::shared_ptr<ISoundPlayerFactory> m_playerFactory;
    std::shared_ptr<CSoundLoaders> m_loaders;
    int m_nextId = 1;
    bool m_lastRefusedAsFull = false;
    int m_volume = 1000;
    std::unordered_map<int, std::unique_ptr<CSoundObject>> m_sounds;
};

} // namespace tavmere
