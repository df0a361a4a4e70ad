// The streaming player on our mixer. A sound either lies whole in one mixer buffer, or streams through a ring of two
// halves that Update refills from the source whenever the play cursor has left one; there are no threads of its own
// and no notifications: the frame's Update call does all refilling, looping and end detection.
#pragma once

#include "platform/AudioMixer.h"
#include "platform/Window.h"
#include "sound/ISoundPlayer.h"

#include <cstdint>
#include <vector>

namespace tavmere
{

class CSoundPlayer : public ISoundPlayer
{
public:
    // Plays through the mixer given, or, when it is null, through the audio device's (opened at the first Open).
    explicit CSoundPlayer(platform::WindowHandle window, std::shared_ptr<platform::CAudioMixer> mixer = nullptr);
    ~CSoundPlayer() override;

    CSoundPlayer(const CSoundPlayer &) = delete;
    CSoundPlayer &operator=(const CSoundPlayer &) = delete;

    // Create with halves of one second.
    bool Open(const std::shared_ptr<ISound> &sound, bool whole) override;
    void Release() override;
    void Update() override;
    bool Play(bool loop) override;
    void Stop() override;
    STATE GetState() override { return m_state; }
    int GetVolume() override { return m_volume; }
    int GetPan() override { return m_pan; }
    std::function<void()> GetFinishHandler() override { return m_finishHandler; }
    void SetVolume(int volume) override;
    void SetPan(int pan) override;
    void SetFinishHandler(std::function<void()> handler) override { m_finishHandler = std::move(handler); }
    void ClearFinishHandler() override { m_finishHandler = nullptr; }

    // Makes the output buffer for the source: the sound's data and loop part when whole, else two halves of
    // halfMilliseconds each. True on failure (the player is then released).
    virtual bool Create(const std::shared_ptr<ISound> &sound, bool whole, int halfMilliseconds);

    // Volume 0..1000 to an attenuation in hundredths of a decibel: 20 log10(v / 1000), rounded; 0 and below are
    // silence (-10000).
    static int VolumeToHundredths(int volume);
    // Pan -1000..1000 to hundredths of a decibel: the far channel is lowered to (1000 - |p|) / 1000 of its amplitude;
    // -10000 is all left, 10000 all right.
    static int PanToHundredths(int pan);

    platform::WindowHandle GetWindow() const { return m_window; }
    // Bytes in one half of the ring (0 when released).
    uint32_t GetHalfSize() const { return m_halfSize; }
    // The output buffer's size in bytes, 0 when there is none.
    uint32_t GetBufferSize() const;

private:
    // A one-shot in one buffer is decoded as it plays: its first part when it starts, the rest a step ahead of the
    // play cursor on each update, so that starting a sound never waits for the whole of it. Writes from the filled
    // end until the buffer holds bytes up to the target (silence after the source's end); false when the buffer
    // refused the write.
    bool FillWholeTo(uint32_t target);
    // Bytes of the sound's format in that many milliseconds, whole frames.
    uint32_t WholeStep(uint32_t milliseconds) const;
    // The end of a one-shot has been written: counts down and, once the cursor has left the last bytes, stops.
    bool CountDown();
    void Finish();
    uint8_t SilenceByte() const;

    platform::WindowHandle m_window;
    // The mixer asked for at construction; the one in use while a buffer exists.
    std::shared_ptr<platform::CAudioMixer> m_chosenMixer;
    std::shared_ptr<platform::CAudioMixer> m_mixer;
    std::shared_ptr<platform::CAudioMixer::CBuffer> m_buffer;
    platform::AUDIO_FORMAT m_format;
    uint32_t m_halfSize = 0;
    STATE m_state = STOPPED;
    int m_volume = 1000;
    int m_pan = 0;
    std::function<void()> m_finishHandler;
    std::shared_ptr<ISound> m_sound;
    bool m_whole = false;
    // Bytes of a one-shot's single buffer written in this run; the buffer's size once all of it is.
    uint32_t m_wholeFilled = 0;
    // Which half the next refill writes: false the first, true the second.
    bool m_nextHalf = false;
    int m_endCountdown = 0;
    // The bytes of one refill, decoded here before they go into the buffer, so that the mixer never waits for the
    // decoder.
    std::vector<uint8_t> m_staging;
};

} // namespace tavmere
