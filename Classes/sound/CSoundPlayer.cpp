// The streaming player: a ring of two halves refilled from the source once the play cursor has left a half, with an
// end countdown that lets the last bytes of a one-shot play out before the finish handler runs.
#include "sound/CSoundPlayer.h"

#include "platform/AudioDevice.h"
#include "sound/ISound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavmere
{

namespace
{

// A one-shot's first part, decoded when it starts; how far ahead of the play cursor the rest is kept, and the most
// decoded in one update while at least the urgent part lies ahead. A voice that the next page replaces at once (as
// skipping does) is thus decoded for a fifth of a second only, and once it plays a stall of half a second does not
// reach past what is decoded.
constexpr uint32_t kWholeFirstMilliseconds = 100;
constexpr uint32_t kWholeAheadMilliseconds = 500;
constexpr uint32_t kWholeUrgentMilliseconds = 100;
constexpr uint32_t kWholeStepMilliseconds = 100;

} // namespace

CSoundPlayer::CSoundPlayer(platform::WindowHandle window, std::shared_ptr<platform::CAudioMixer> mixer)
    : m_window(window), m_chosenMixer(std::move(mixer))
{}

CSoundPlayer::~CSoundPlayer()
{
    Release();
}

int CSoundPlayer::VolumeToHundredths(int volume)
{
    if (volume >= 1000)
    {
        return 0;
    }
    if (volume <= 0)
    {
        return platform::AUDIO_VOLUME_MIN;
    }
    return static_cast<int>(std::floor(std::log10(volume / 1000.0) * 20.0 * 100.0 + 0.5));
}

int CSoundPlayer::PanToHundredths(int pan)
{
    if (pan >= 1000)
    {
        return platform::AUDIO_PAN_RIGHT;
    }
    if (pan <= -1000)
    {
        return platform::AUDIO_PAN_LEFT;
    }
    if (pan > 0)
    {
        return static_cast<int>(std::floor(-(std::log10((1000 - pan) / 1000.0) * 20.0 * 100.0) + 0.5));
    }
    if (pan < 0)
    {
        return static_cast<int>(std::floor(std::log10((pan + 1000) / 1000.0) * 20.0 * 100.0 + 0.5));
    }
    return platform::AUDIO_PAN_CENTER;
}

bool CSoundPlayer::Open(const std::shared_ptr<ISound> &sound, bool whole)
{
    return Create(sound, whole, 1000);
}

bool CSoundPlayer::Create(const std::shared_ptr<ISound> &sound, bool whole, int halfMilliseconds)
{
    Release();
    if (!sound || halfMilliseconds <= 0)
    {
        return true;
    }
    m_mixer = m_chosenMixer ? m_chosenMixer : platform::GetAudioMixer();
    platform::AUDIO_FORMAT format;
    format.frequency = sound->GetFrequency();
    format.bitsPerSample = sound->GetBitsPerSample();
    format.channels = sound->GetChannels();
    // The mixer plays what a sound card's PCM buffers play: 8 or 16 bits, 1 or 2 channels, 100 Hz to 200 kHz. Any
    // other header (a frequency of 0, 12-bit samples) fails here, before a byte is read.
    if (!format.IsPlayable())
    {
        Release();
        return true;
    }
    const uint64_t averageBytes = static_cast<uint64_t>(format.GetBlockAlign()) * format.frequency;
    // Whole frames only, so the second half starts on a frame.
    const uint64_t half = averageBytes * static_cast<uint64_t>(halfMilliseconds) / 1000u / format.GetBlockAlign() *
                          format.GetBlockAlign();
    const uint64_t size = whole ? static_cast<uint64_t>(sound->GetDataSize()) + sound->GetLoopPartSize() : 2 * half;
    if (half == 0 || size > platform::AUDIO_BUFFER_MAX_BYTES)
    {
        Release();
        return true;
    }
    m_buffer = m_mixer->CreateBuffer(format, static_cast<uint32_t>(size));
    if (!m_buffer)
    {
        Release();
        return true;
    }
    // Volume and pan set before (or kept across a release) hold for the new buffer too.
    m_buffer->SetVolume(VolumeToHundredths(m_volume));
    m_buffer->SetPan(PanToHundredths(m_pan));
    m_format = format;
    m_halfSize = static_cast<uint32_t>(half);
    m_sound = sound;
    m_whole = whole;
    return false;
}

void CSoundPlayer::Release()
{
    if (m_buffer)
    {
        m_buffer->Stop();
    }
    m_buffer.reset();
    m_mixer.reset();
    m_sound.reset();
    m_halfSize = 0;
    m_state = STOPPED;
    m_whole = false;
    m_nextHalf = false;
    m_endCountdown = 0;
    m_format = platform::AUDIO_FORMAT();
    m_staging.clear();
    m_staging.shrink_to_fit();
}

uint32_t CSoundPlayer::GetBufferSize() const
{
    return m_buffer ? m_buffer->GetSize() : 0;
}

uint8_t CSoundPlayer::SilenceByte() const
{
    return static_cast<uint8_t>(m_format.bitsPerSample == 8 ? 128 : 0);
}

bool CSoundPlayer::Play(bool loop)
{
    if (!m_buffer)
    {
        return true;
    }
    if (m_state != STOPPED)
    {
        return false;
    }
    // In whole mode the buffer was sized for the whole sound when it was made; after an intro has switched to its
    // loop part the source reports other sizes, which must not reach past the buffer.
    if (m_whole && !loop)
    {
        m_endCountdown = 0;
        m_sound->Rewind();
        m_wholeFilled = 0;
        // The first read tells a source that gives nothing at all: the sound does not start.
        if (!FillWholeTo(std::min(m_buffer->GetSize(), WholeStep(kWholeFirstMilliseconds))) || m_wholeFilled == 0)
        {
            Release();
            return true;
        }
        m_buffer->Play(false);
        m_state = ONCE;
        m_nextHalf = true;
        return false;
    }
    const uint32_t fill = m_whole ? m_buffer->GetSize() : m_halfSize;
    m_staging.resize(fill);
    // A countdown left over from a stop during the last bytes must not cut the new run short.
    m_endCountdown = 0;
    uint32_t offset = 0;
    for (;;)
    {
        m_sound->Rewind();
        const int32_t n = m_sound->Read(m_staging.data() + offset, fill - offset);
        if (n < 1)
        {
            Release();
            return true;
        }
        offset += static_cast<uint32_t>(n);
        if (offset >= fill)
        {
            break;
        }
        if (!loop)
        {
            std::memset(m_staging.data() + offset, SilenceByte(), fill - offset);
            m_endCountdown = 2;
            break;
        }
    }
    if (m_buffer->Write(0, m_staging.data(), fill))
    {
        Release();
        return true;
    }
    // A one-shot that lies whole in the buffer stops by itself at the buffer's end.
    m_buffer->Play(!(m_whole && !loop));
    m_state = loop ? LOOP : ONCE;
    m_nextHalf = true;
    return false;
}

void CSoundPlayer::Stop()
{
    if (m_buffer && m_state != STOPPED)
    {
        m_state = STOPPED;
        m_buffer->Stop();
        m_buffer->SetCurrentPosition(0);
    }
}

uint32_t CSoundPlayer::WholeStep(uint32_t milliseconds) const
{
    const uint64_t align = m_format.GetBlockAlign();
    return static_cast<uint32_t>(uint64_t(m_format.frequency) * milliseconds / 1000u * align);
}

bool CSoundPlayer::FillWholeTo(uint32_t target)
{
    const uint32_t size = m_buffer->GetSize();
    target = std::min(target, size);
    if (m_wholeFilled >= target)
    {
        return true;
    }
    m_staging.resize(target - m_wholeFilled);
    uint32_t got = 0;
    while (got < m_staging.size())
    {
        const int32_t n = m_sound->Read(m_staging.data() + got, static_cast<uint32_t>(m_staging.size()) - got);
        if (n < 1)
        {
            break;
        }
        got += static_cast<uint32_t>(n);
    }
    if (got < m_staging.size())
    {
        // The source has ended: silence to the buffer's end, never bytes of an earlier run.
        m_staging.resize(size - m_wholeFilled);
        std::memset(m_staging.data() + got, SilenceByte(), m_staging.size() - got);
        if (got == 0 && m_wholeFilled == 0)
        {
            return true;
        }
    }
    if (m_buffer->Write(m_wholeFilled, m_staging.data(), static_cast<uint32_t>(m_staging.size())))
    {
        return false;
    }
    m_wholeFilled += static_cast<uint32_t>(m_staging.size());
    return true;
}

bool CSoundPlayer::CountDown()
{
    if (m_endCountdown != 0)
    {
        --m_endCountdown;
        return m_endCountdown == 0;
    }
    m_endCountdown = 2;
    return false;
}

void CSoundPlayer::Finish()
{
    // A copy: the handler may replace or clear itself.
    const std::function<void()> handler = m_finishHandler;
    if (handler)
    {
        handler();
    }
}

void CSoundPlayer::Update()
{
    if (m_state == STOPPED || !m_buffer)
    {
        return;
    }
    if (m_whole)
    {
        if (m_state == ONCE && m_wholeFilled < m_buffer->GetSize())
        {
            const uint64_t cursor = m_buffer->GetCurrentPosition();
            const uint64_t urgent = cursor + WholeStep(kWholeUrgentMilliseconds);
            const uint64_t step = uint64_t(m_wholeFilled) + WholeStep(kWholeStepMilliseconds);
            const uint64_t target = std::min(cursor + WholeStep(kWholeAheadMilliseconds), std::max(urgent, step));
            if (!FillWholeTo(static_cast<uint32_t>(std::min<uint64_t>(target, m_buffer->GetSize()))))
            {
                Release();
                return;
            }
        }
        if (m_state == ONCE && !m_buffer->IsPlaying())
        {
            Stop();
            Finish();
        }
        return;
    }
    const uint32_t cursor = m_buffer->GetCurrentPosition();
    if (m_nextHalf ? cursor >= m_halfSize : cursor <= m_halfSize)
    {
        return;
    }
    m_staging.resize(m_halfSize);
    const int32_t n = m_sound->Read(m_staging.data(), m_halfSize);
    bool ended = false;
    bool stop = false;
    if (n < 0)
    {
        // The source has lost its data: nothing more will come, so the sound ends here.
        stop = true;
    }
    else if (static_cast<uint32_t>(n) < m_halfSize)
    {
        uint32_t filled = static_cast<uint32_t>(n);
        if (m_state == LOOP)
        {
            while (filled < m_halfSize)
            {
                m_sound->Rewind();
                const int32_t more = m_sound->Read(m_staging.data() + filled, m_halfSize - filled);
                if (more < 1)
                {
                    // Nothing comes from the start either: the loop has no data left and ends like a one-shot.
                    ended = true;
                    break;
                }
                filled += static_cast<uint32_t>(more);
            }
        }
        else
        {
            ended = true;
        }
        // A refill that comes up short is padded with silence, never left holding older sound.
        std::memset(m_staging.data() + filled, SilenceByte(), m_halfSize - filled);
    }
    if (m_buffer->Write(m_nextHalf ? m_halfSize : 0, m_staging.data(), m_halfSize))
    {
        Release();
        return;
    }
    m_nextHalf = !m_nextHalf;
    if (stop || (ended && CountDown()))
    {
        Stop();
        Finish();
    }
}

void CSoundPlayer::SetVolume(int volume)
{
    m_volume = volume;
    if (m_buffer)
    {
        m_buffer->SetVolume(VolumeToHundredths(volume));
    }
}

void CSoundPlayer::SetPan(int pan)
{
    m_pan = pan;
    if (m_buffer)
    {
        m_buffer->SetPan(PanToHundredths(pan));
    }
}

} // namespace tavmere
