// The engine's software mixer: PCM buffers and streams, each in its own format, mixed into 16-bit stereo the way a
// sound card mixes its secondary buffers. It knows nothing of the output device, so every sample it makes can be
// checked without one; the device (AudioDevice.h) calls Mix from its audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tavmere
{
namespace platform
{

// PCM as sound files hold it: 8-bit unsigned or 16-bit signed little-endian samples, channels interleaved.
struct AUDIO_FORMAT
{
    uint32_t frequency = 0;
    uint16_t bitsPerSample = 0;
    uint16_t channels = 0;

    // Bytes of one frame (one sample of every channel).
    uint32_t GetBlockAlign() const { return static_cast<uint32_t>(channels) * (bitsPerSample / 8u); }
    // 8 or 16 bits, 1 or 2 channels, a frequency the mixer accepts.
    bool IsPlayable() const;
};

// Volumes and pans are attenuations in hundredths of a decibel. A volume of AUDIO_VOLUME_MIN is silence; a pan of
// AUDIO_PAN_RIGHT silences the left channel and AUDIO_PAN_LEFT the right one.
constexpr int AUDIO_VOLUME_MIN = -10000;
constexpr int AUDIO_VOLUME_MAX = 0;
constexpr int AUDIO_PAN_LEFT = -10000;
constexpr int AUDIO_PAN_CENTER = 0;
constexpr int AUDIO_PAN_RIGHT = 10000;
// The frequencies a buffer may have or be played at.
constexpr uint32_t AUDIO_FREQUENCY_MIN = 100;
constexpr uint32_t AUDIO_FREQUENCY_MAX = 200000;
// The largest buffer: a sound loaded whole never takes more than this.
constexpr uint32_t AUDIO_BUFFER_MAX_BYTES = 256u << 20;
// The most a stream holds waiting to be played.
constexpr uint32_t AUDIO_STREAM_MAX_BYTES = 16u << 20;

// The linear factor of an attenuation in hundredths of a decibel (0 for AUDIO_VOLUME_MIN and below).
float AttenuationToAmplitude(int hundredths);

class CAudioMixer : public std::enable_shared_from_this<CAudioMixer>
{
public:
    class CBuffer;
    class CStream;

    // Output is interleaved signed 16-bit stereo at this many frames per second.
    explicit CAudioMixer(uint32_t outputFrequency);
    ~CAudioMixer();

    CAudioMixer(const CAudioMixer &) = delete;
    CAudioMixer &operator=(const CAudioMixer &) = delete;

    uint32_t GetOutputFrequency() const { return m_outputFrequency; }

    // A silent, stopped buffer of the given size (at least one frame, at most AUDIO_BUFFER_MAX_BYTES; a partial
    // frame at the end is never played), or null when the format is not playable or the size is refused. The mixer
    // must be held by a shared pointer.
    std::shared_ptr<CBuffer> CreateBuffer(const AUDIO_FORMAT &format, uint32_t bytes);
    // An empty, stopped stream, or null when the format is not playable.
    std::shared_ptr<CStream> CreateStream(const AUDIO_FORMAT &format);

    // Mixes the next frames of every playing buffer and stream into out (2 x frames values, overwritten) and moves
    // their play cursors on. Called by one thread at a time.
    void Mix(int16_t *out, uint32_t frames);

private:
    class CVoice;
    friend class CVoice;

    void Attach(CVoice *voice);
    void Detach(CVoice *voice);

    const uint32_t m_outputFrequency;
    std::mutex m_mutex;
    std::vector<CVoice *> m_voices;
    std::vector<float> m_accumulator;
};

// What buffers and streams share: format, volume, pan, playing frequency, and the fractional read position.
class CAudioMixer::CVoice
{
public:
    virtual ~CVoice();

    CVoice(const CVoice &) = delete;
    CVoice &operator=(const CVoice &) = delete;

    const AUDIO_FORMAT &GetFormat() const { return m_format; }
    // Clamped to AUDIO_VOLUME_MIN..AUDIO_VOLUME_MAX.
    void SetVolume(int hundredths);
    int GetVolume() const;
    // Clamped to AUDIO_PAN_LEFT..AUDIO_PAN_RIGHT.
    void SetPan(int hundredths);
    int GetPan() const;
    // Frames per second the data is played at; 0 returns to the format's own. Clamped to the accepted range.
    void SetFrequency(uint32_t frequency);
    uint32_t GetFrequency() const;

protected:
    CVoice(std::shared_ptr<CAudioMixer> mixer, const AUDIO_FORMAT &format);

    // Adds up to frames output frames to the accumulator; called by Mix under the mixer's lock.
    virtual void MixInto(float *accumulator, uint32_t frames) = 0;
    void UpdateGains();

    friend class CAudioMixer;

    std::shared_ptr<CAudioMixer> m_mixer;
    const AUDIO_FORMAT m_format;
    const uint32_t m_blockAlign;
    bool m_playing = false;
    int m_volume = AUDIO_VOLUME_MAX;
    int m_pan = AUDIO_PAN_CENTER;
    uint32_t m_frequency;
    // Source frames per output frame in 32.32 fixed point.
    uint64_t m_step = 0;
    float m_leftGain = 1.0f;
    float m_rightGain = 1.0f;
};

// A block of PCM with a play cursor, played once to its end or looped, like a sound card's secondary buffer. The
// owner writes parts the cursor is not in while it plays.
class CAudioMixer::CBuffer : public CAudioMixer::CVoice
{
public:
    CBuffer(std::shared_ptr<CAudioMixer> mixer, const AUDIO_FORMAT &format, uint32_t bytes);
    ~CBuffer() override;

    uint32_t GetSize() const { return static_cast<uint32_t>(m_data.size()); }
    // Copies bytes into the buffer at offset; true (nothing written) when the range does not fit.
    bool Write(uint32_t offset, const void *data, uint32_t bytes);
    // Fills a range with one byte value; true when the range does not fit.
    bool Fill(uint32_t offset, uint8_t value, uint32_t bytes);
    // Starts from the play cursor. A buffer that is not looped stops at its end with the cursor back at 0.
    void Play(bool looping);
    // Stops where it is; the cursor stays.
    void Stop();
    bool IsPlaying() const;
    bool IsLooping() const;
    // The play cursor in bytes, always on a frame's start.
    uint32_t GetCurrentPosition() const;
    // Moves the cursor to the frame holding the byte; true when the offset lies outside the buffer.
    bool SetCurrentPosition(uint32_t offset);

private:
    void MixInto(float *accumulator, uint32_t frames) override;

    std::vector<uint8_t> m_data;
    uint32_t m_frames;
    bool m_looping = false;
    // Frames since the start in 32.32 fixed point.
    uint64_t m_position = 0;
};

// A queue of PCM that another producer (a movie's sound) pushes and the mixer plays as it comes. When the queue runs
// dry the stream is silent and resumes with the next push.
class CAudioMixer::CStream : public CAudioMixer::CVoice
{
public:
    CStream(std::shared_ptr<CAudioMixer> mixer, const AUDIO_FORMAT &format);
    ~CStream() override;

    // Appends bytes (whole frames; a partial frame is kept until the rest arrives); true (nothing queued) when the
    // queue would grow past AUDIO_STREAM_MAX_BYTES.
    bool Push(const void *data, uint32_t bytes);
    // Bytes waiting to be played.
    uint32_t GetQueuedBytes() const;
    // Source frames played since creation or the last Clear: the stream's clock.
    uint64_t GetPlayedFrames() const;
    // Drops what is queued and restarts the frame count.
    void Clear();
    void Play();
    void Stop();
    bool IsPlaying() const;

private:
    void MixInto(float *accumulator, uint32_t frames) override;

    std::vector<uint8_t> m_queue;
    // Bytes of m_queue already played, and the cursor from there in 32.32 fixed point frames.
    size_t m_readOffset = 0;
    uint64_t m_position = 0;
    uint64_t m_playedFrames = 0;
};

} // namespace platform
} // namespace tavmere
