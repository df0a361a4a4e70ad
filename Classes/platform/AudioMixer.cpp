// The software mixer: linear-interpolating resampler, per-channel gains from decibel attenuations, and a float
// accumulator that is clipped to 16 bits once per output sample.
#include "platform/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavmere
{
namespace platform
{
namespace
{

// Positions are 32.32 fixed point: the high 32 bits are the source frame, the low 32 bits the
// fraction toward the next one, and this factor (2^-32) turns that fraction into a float in [0,
// 1).
constexpr float kFractionScale = 1.0f / 4294967296.0f;
// Writes are copied in pieces so the audio thread never waits long for the lock.
constexpr uint32_t kWritePiece = 64u * 1024u;

// Brings one sample into the 16-bit range. 8-bit data is unsigned around 128, so 255 gives 127 *
// 256 = 32512 and 0 gives -32768. 16-bit data is read through memcpy, so its address need not be
// aligned for int16_t.
template <int BITS> inline float Sample(const uint8_t *p)
{
    if (BITS == 8)
    {
        return static_cast<float>((static_cast<int>(*p) - 128) * 256);
    }
    int16_t value;
    std::memcpy(&value, p, sizeof(value));
    return static_cast<float>(value);
}

template <int BITS, int CHANNELS> inline void Frame(const uint8_t *data, uint32_t frame, float &left, float &right)
{
    // Frames are interleaved, BITS / 8 * CHANNELS bytes each (4 for 16-bit stereo); a mono frame
    // feeds its one sample to both sides.
    constexpr uint32_t kBytes = static_cast<uint32_t>(BITS / 8 * CHANNELS);
    const uint8_t *p = data + static_cast<size_t>(frame) * kBytes;
    left = Sample<BITS>(p);
    right = CHANNELS == 2 ? Sample<BITS>(p + BITS / 8) : left;
}

// Interpolates between source frames first and second at fraction and adds the result to one output frame.
template <int BITS, int CHANNELS>
inline void Accumulate(const uint8_t *data, uint32_t first, uint32_t second, uint32_t fraction, float *out,
                       float leftGain, float rightGain)
{
    float l0, r0, l1, r1;
    Frame<BITS, CHANNELS>(data, first, l0, r0);
    Frame<BITS, CHANNELS>(data, second, l1, r1);
    // Linear interpolation: fraction 0x80000000 gives f = 0.5, the mean of the two frames, before
    // each side's gain is applied.
    const float f = static_cast<float>(fraction) * kFractionScale;
    out[0] += (l0 + (l1 - l0) * f) * leftGain;
    out[1] += (r0 + (r1 - r0) * f) * rightGain;
}

// The fast path: output frames whose source frame and the one after it both lie below limit frames, so no bounds
// are tested inside the loop. Returns how many output frames it made (it stops before the cursor reaches
// limit - 1).
template <int BITS, int CHANNELS>
uint32_t MixSpan(const uint8_t *data, uint32_t limit, uint64_t &position, uint64_t step, float *out, uint32_t frames,
                 float leftGain, float rightGain)
{
    // A single frame has no partner to interpolate with, so all of it is left to the caller's
    // single-frame path.
    if (limit < 2)
    {
        return 0;
    }
    const uint64_t end = static_cast<uint64_t>(limit - 1) << 32;
    if (position >= end)
    {
        return 0;
    }
    // fit is the number of steps, rounded up, before the cursor reaches end. With limit 4 and a
    // cursor at 0, a step of 1 << 32 gives 3 frames (indices 0, 1, 2). A step of 2 << 32 gives 2
    // frames (indices 0 and 2) and leaves the cursor at 4 << 32, already past the data.
    const uint64_t fit = (end - position + step - 1) / step;
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(fit, frames));
    uint64_t p = position;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t index = static_cast<uint32_t>(p >> 32);
        Accumulate<BITS, CHANNELS>(data, index, index + 1, static_cast<uint32_t>(p), out + 2 * i, leftGain, rightGain);
        p += step;
    }
    // The cursor is written back so the caller continues where the span stopped.
    position = p;
    return count;
}

using SpanFunction = uint32_t (*)(const uint8_t *, uint32_t, uint64_t &, uint64_t, float *, uint32_t, float, float);
using FrameFunction = void (*)(const uint8_t *, uint32_t, uint32_t, uint32_t, float *, float, float);

// The pair of routines for one sample format. span mixes the bulk; frame mixes one output frame
// whose partner frame the caller chooses.
struct CKernel
{
    SpanFunction span;
    FrameFunction frame;
};

// Any format that is not 8-bit is mixed as 16-bit. CreateBuffer and CreateStream admit only
// formats that pass IsPlayable, which allows just those two widths.
CKernel KernelFor(const AUDIO_FORMAT &format)
{
    if (format.bitsPerSample == 8)
    {
        return format.channels == 1 ? CKernel{MixSpan<8, 1>, Accumulate<8, 1>}
                                    : CKernel{MixSpan<8, 2>, Accumulate<8, 2>};
    }
    return format.channels == 1 ? CKernel{MixSpan<16, 1>, Accumulate<16, 1>}
                                : CKernel{MixSpan<16, 2>, Accumulate<16, 2>};
}

// The source frames to advance per output frame, in 32.32: 22050 Hz played at 44100 Hz gives 1 <<
// 31, half a frame each time.
uint64_t StepFor(uint32_t sourceFrequency, uint32_t outputFrequency)
{
    return (static_cast<uint64_t>(sourceFrequency) << 32) / outputFrequency;
}

} // namespace

bool AUDIO_FORMAT::IsPlayable() const
{
    return (bitsPerSample == 8 || bitsPerSample == 16) && (channels == 1 || channels == 2) &&
           frequency >= AUDIO_FREQUENCY_MIN && frequency <= AUDIO_FREQUENCY_MAX;
}

// Attenuation is in hundredths of a decibel, so the amplitude is 10^(h / 2000): -600 gives about
// 0.501. At or below AUDIO_VOLUME_MIN it is silence, and at or above 0 it is 1, so nothing is ever
// amplified.
float AttenuationToAmplitude(int hundredths)
{
    if (hundredths <= AUDIO_VOLUME_MIN)
    {
        return 0.0f;
    }
    if (hundredths >= 0)
    {
        return 1.0f;
    }
    return static_cast<float>(std::pow(10.0, static_cast<double>(hundredths) / 2000.0));
}

// The output rate is clamped into the same range that source rates are.
CAudioMixer::CAudioMixer(uint32_t outputFrequency)
    : m_outputFrequency(std::clamp(outputFrequency, AUDIO_FREQUENCY_MIN, AUDIO_FREQUENCY_MAX))
{}

CAudioMixer::~CAudioMixer() = default;

std::shared_ptr<CAudioMixer::CBuffer> CAudioMixer::CreateBuffer(const AUDIO_FORMAT &format, uint32_t bytes)
{
    // At least one whole block is required, so m_frames is never zero; SetCurrentPosition and the
    // modulo in CBuffer::MixInto depend on that.
    if (!format.IsPlayable() || bytes < format.GetBlockAlign() || bytes > AUDIO_BUFFER_MAX_BYTES)
    {
        return nullptr;
    }
    // shared_from_this needs the mixer to be owned by a shared_ptr. Every voice holds one, so the
    // mixer outlives all its voices.
    return std::make_shared<CBuffer>(shared_from_this(), format, bytes);
}

std::shared_ptr<CAudioMixer::CStream> CAudioMixer::CreateStream(const AUDIO_FORMAT &format)
{
    if (!format.IsPlayable())
    {
        return nullptr;
    }
    return std::make_shared<CStream>(shared_from_this(), format);
}

void CAudioMixer::Attach(CVoice *voice)
{
    // Attach and Detach take the mixer's lock, which Mix holds for the whole pass. A voice being
    // destroyed therefore waits until no pass is reading it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices.push_back(voice);
}

void CAudioMixer::Detach(CVoice *voice)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
}

void CAudioMixer::Mix(int16_t *out, uint32_t frames)
{
    if (out == nullptr || frames == 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The accumulator is interleaved stereo, two floats per output frame, zeroed each pass. Voices
    // only add to it, so frames that no voice reaches stay silent.
    m_accumulator.assign(static_cast<size_t>(frames) * 2, 0.0f);
    for (CVoice *voice : m_voices)
    {
        if (voice->m_playing)
        {
            voice->MixInto(m_accumulator.data(), frames);
        }
    }
    for (size_t i = 0; i < m_accumulator.size(); ++i)
    {
        // Voices are summed in float and clipped only here, then rounded to the nearest integer.
        const float value = std::clamp(m_accumulator[i], -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(std::lrint(value));
    }
}

// Voices.

CAudioMixer::CVoice::CVoice(std::shared_ptr<CAudioMixer> mixer, const AUDIO_FORMAT &format)
    : m_mixer(std::move(mixer)), m_format(format), m_blockAlign(format.GetBlockAlign()), m_frequency(format.frequency),
      m_step(StepFor(format.frequency, m_mixer->m_outputFrequency))
{}

CAudioMixer::CVoice::~CVoice() = default;

void CAudioMixer::CVoice::UpdateGains()
{
    // Pan attenuates only the side away from it. Pan 1000 leaves the right at full gain and the
    // left at 10^(-0.5), about 0.316, both multiplied by the volume's amplitude.
    const float amplitude = AttenuationToAmplitude(m_volume);
    m_leftGain = amplitude * (m_pan > 0 ? AttenuationToAmplitude(-m_pan) : 1.0f);
    m_rightGain = amplitude * (m_pan < 0 ? AttenuationToAmplitude(m_pan) : 1.0f);
}

void CAudioMixer::CVoice::SetVolume(int hundredths)
{
    // The setters run under the mixer's lock, so the audio thread never sees a volume and gains
    // that disagree.
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    m_volume = std::clamp(hundredths, AUDIO_VOLUME_MIN, AUDIO_VOLUME_MAX);
    UpdateGains();
}

int CAudioMixer::CVoice::GetVolume() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    return m_volume;
}

void CAudioMixer::CVoice::SetPan(int hundredths)
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    m_pan = std::clamp(hundredths, AUDIO_PAN_LEFT, AUDIO_PAN_RIGHT);
    UpdateGains();
}

int CAudioMixer::CVoice::GetPan() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    return m_pan;
}

void CAudioMixer::CVoice::SetFrequency(uint32_t frequency)
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    // Zero restores the format's own rate. The step is recomputed, so the change is heard from the
    // next pass.
    m_frequency = frequency == 0 ? m_format.frequency : std::clamp(frequency, AUDIO_FREQUENCY_MIN, AUDIO_FREQUENCY_MAX);
    m_step = StepFor(m_frequency, m_mixer->m_outputFrequency);
}

uint32_t CAudioMixer::CVoice::GetFrequency() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    return m_frequency;
}

// Buffers.

CAudioMixer::CBuffer::CBuffer(std::shared_ptr<CAudioMixer> mixer, const AUDIO_FORMAT &format, uint32_t bytes)
    : CVoice(std::move(mixer), format),
      // 8-bit silence is the middle value.
      m_data(bytes, static_cast<uint8_t>(format.bitsPerSample == 8 ? 128 : 0)), m_frames(bytes / m_blockAlign)
{
    // Only now is the object whole enough for the audio thread to see.
    m_mixer->Attach(this);
}

CAudioMixer::CBuffer::~CBuffer()
{
    m_mixer->Detach(this);
}

bool CAudioMixer::CBuffer::Write(uint32_t offset, const void *data, uint32_t bytes)
{
    // Returns true on failure. The range test is written as bytes > size - offset so that offset +
    // bytes cannot overflow.
    if (offset > m_data.size() || bytes > m_data.size() - offset || (data == nullptr && bytes != 0))
    {
        return true;
    }
    const uint8_t *source = static_cast<const uint8_t *>(data);
    while (bytes > 0)
    {
        // The lock is taken per 64 KiB piece, so a mix pass can run between pieces and play a
        // buffer that is partly written.
        const uint32_t piece = std::min(bytes, kWritePiece);
        {
            std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
            std::memcpy(m_data.data() + offset, source, piece);
        }
        offset += piece;
        source += piece;
        bytes -= piece;
    }
    return false;
}

bool CAudioMixer::CBuffer::Fill(uint32_t offset, uint8_t value, uint32_t bytes)
{
    if (offset > m_data.size() || bytes > m_data.size() - offset)
    {
        return true;
    }
    while (bytes > 0)
    {
        const uint32_t piece = std::min(bytes, kWritePiece);
        {
            std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
            std::memset(m_data.data() + offset, value, piece);
        }
        offset += piece;
        bytes -= piece;
    }
    return false;
}

void CAudioMixer::CBuffer::Play(bool looping)
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    m_looping = looping;
    m_playing = true;
}

void CAudioMixer::CBuffer::Stop()
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    m_playing = false;
}

bool CAudioMixer::CBuffer::IsPlaying() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    return m_playing;
}

bool CAudioMixer::CBuffer::IsLooping() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    // A stopped buffer reports false whatever its loop flag.
    return m_playing && m_looping;
}

uint32_t CAudioMixer::CBuffer::GetCurrentPosition() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    // The byte offset of the current frame; the fraction is dropped.
    return static_cast<uint32_t>(m_position >> 32) * m_blockAlign;
}

bool CAudioMixer::CBuffer::SetCurrentPosition(uint32_t offset)
{
    if (offset >= m_data.size())
    {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    // The offset is rounded down to a frame. When it points into a trailing partial block, it is
    // kept on the last whole frame: with 4-byte frames and 10 bytes there are 2 frames, and offset
    // 9 gives frame 1.
    m_position = static_cast<uint64_t>(std::min(offset / m_blockAlign, m_frames - 1)) << 32;
    return false;
}

void CAudioMixer::CBuffer::MixInto(float *accumulator, uint32_t frames)
{
    const uint64_t length = static_cast<uint64_t>(m_frames) << 32;
    if (m_leftGain == 0.0f && m_rightGain == 0.0f)
    {
        // Nothing to hear: only the cursor moves.
        const unsigned __int128 target = static_cast<unsigned __int128>(m_step) * frames + m_position;
        // The 128-bit product cannot overflow where step * frames could. A looping buffer lands on
        // the same place modulo its length; a non-looping one that reaches the end stops and
        // rewinds to 0.
        if (target >= length && !m_looping)
        {
            m_playing = false;
            m_position = 0;
            return;
        }
        m_position = static_cast<uint64_t>(target % length);
        return;
    }
    // With sound to mix, the fast path runs until the cursor reaches the last frame. That frame is
    // then mixed on its own, and the cursor is wrapped or the buffer stopped. With a one-frame
    // buffer, every output frame goes through the single-frame path.
    const CKernel kernel = KernelFor(m_format);
    const uint8_t *data = m_data.data();
    uint32_t done = 0;
    while (done < frames)
    {
        done += kernel.span(data, m_frames, m_position, m_step, accumulator + 2 * done, frames - done, m_leftGain,
                            m_rightGain);
        if (done == frames)
        {
            break;
        }
        // A step of more than one frame can jump past the end straight from the fast path.
        if (m_position >= length)
        {
            if (!m_looping)
            {
                m_playing = false;
                m_position = 0;
                return;
            }
            m_position %= length;
            continue;
        }
        // The last frame: its partner is the first frame when looping, else itself.
        const uint32_t index = static_cast<uint32_t>(m_position >> 32);
        const uint32_t next = index + 1 < m_frames ? index + 1 : (m_looping ? 0 : index);
        kernel.frame(data, index, next, static_cast<uint32_t>(m_position), accumulator + 2 * done, m_leftGain,
                     m_rightGain);
        ++done;
        // Passing the end stops a non-looping buffer here, so Mix skips it from the next pass on
        // and IsPlaying turns false.
        m_position += m_step;
        if (m_position >= length)
        {
            if (!m_looping)
            {
                m_playing = false;
                m_position = 0;
                return;
            }
            m_position %= length;
        }
    }
}

// Streams.

CAudioMixer::CStream::CStream(std::shared_ptr<CAudioMixer> mixer, const AUDIO_FORMAT &format)
    : CVoice(std::move(mixer), format)
{
    m_mixer->Attach(this);
}

CAudioMixer::CStream::~CStream()
{
    m_mixer->Detach(this);
}

bool CAudioMixer::CStream::Push(const void *data, uint32_t bytes)
{
    if (data == nullptr || bytes == 0)
    {
        // Returns true on failure: null data with a nonzero count is refused, and an empty push
        // succeeds and does nothing.
        return bytes != 0;
    }
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    // The limit counts only bytes not yet played.
    if (m_queue.size() - m_readOffset + bytes > AUDIO_STREAM_MAX_BYTES)
    {
        return true;
    }
    // Played bytes are dropped once they make up most of the queue, so the queue does not grow without end.
    if (m_readOffset > 0 && m_readOffset >= m_queue.size() / 2)
    {
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_readOffset));
        m_readOffset = 0;
    }
    const uint8_t *source = static_cast<const uint8_t *>(data);
    m_queue.insert(m_queue.end(), source, source + bytes);
    return false;
}

uint32_t CAudioMixer::CStream::GetQueuedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    // Includes a trailing partial frame, which MixInto does not play until it is complete.
    return static_cast<uint32_t>(m_queue.size() - m_readOffset);
}

uint64_t CAudioMixer::CStream::GetPlayedFrames() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    return m_playedFrames;
}

void CAudioMixer::CStream::Clear()
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    m_queue.clear();
    m_readOffset = 0;
    // The cursor and the played count are reset with the queue, so GetPlayedFrames counts from the
    // last Clear.
    m_position = 0;
    m_playedFrames = 0;
}

void CAudioMixer::CStream::Play()
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    m_playing = true;
}

void CAudioMixer::CStream::Stop()
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    m_playing = false;
}

bool CAudioMixer::CStream::IsPlaying() const
{
    std::lock_guard<std::mutex> lock(m_mixer->m_mutex);
    return m_playing;
}

// Only frames whose successor has arrived are played, so interpolation never reaches past the queue; the last frame
// waits for the next push. The cursor may run ahead of what has arrived (a step of more than one frame): those frames
// are skipped as they come.
void CAudioMixer::CStream::MixInto(float *accumulator, uint32_t frames)
{
    // Only whole frames are counted.
    const size_t available = (m_queue.size() - m_readOffset) / m_blockAlign;
    const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(available, UINT32_MAX));
    KernelFor(m_format).span(m_queue.data() + m_readOffset, limit, m_position, m_step, accumulator, frames, m_leftGain,
                             m_rightGain);
    // Frames the cursor has passed are removed from the queue. With 3 frames queued and a step of
    // 1 << 32, the span mixes frames 0 and 1, consumed is 2, and frame 2 stays at the front. When
    // the cursor is past what has arrived, consumed stops at limit and the rest stays in
    // m_position.
    const uint64_t consumed = std::min<uint64_t>(m_position >> 32, limit);
    m_position -= consumed << 32;
    m_readOffset += static_cast<size_t>(consumed) * m_blockAlign;
    // Counts source frames taken from the queue, not output frames. An empty queue leaves the
    // stream playing, only silent.
    m_playedFrames += consumed;
}

} // namespace platform
} // namespace tavmere
