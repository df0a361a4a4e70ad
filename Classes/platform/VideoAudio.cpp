// The movie's sound: decoded as the container is read, converted by swresample to 16-bit PCM at the mixer's rate,
// and kept with the time of its first sample until the player takes it.
#include "platform/VideoDecoder.h"

#include "foundation/Log.h"
#include "platform/VideoDecoderImpl.h"

#include <algorithm>

namespace tavmere
{
namespace platform
{
using namespace video_decoder_detail;

// Sends a packet (null flushes) and converts every frame the decoder gives back.
void CVideoDecoder::CState::DecodeAudio(const AVPacket *input)
{
    // With a null input this asks the decoder to drain; AVERROR_EOF on such a send means it was
    // already draining, so it is not counted as an error.
    int sent = ff->avcodec_send_packet(audio, input);
    if (sent == AVERROR(EAGAIN))
    {
        // The decoder wants its frames taken first.
        ReceiveAudio();
        sent = ff->avcodec_send_packet(audio, input);
    }
    // Each refused packet counts toward kMaxErrorsInARow, and past it the sound is given up as
    // ended; a frame received in ReceiveAudio sets the count back to zero.
    if (sent < 0 && sent != AVERROR_EOF && ++audioErrors > kMaxErrorsInARow)
        audioEnded = true;
    // Frames are taken even after a refused send, since the decoder may still hold output from
    // earlier packets.
    ReceiveAudio();
}

void CVideoDecoder::CState::ReceiveAudio()
{
    // Takes every frame the decoder has ready; any negative answer (such as needing more input)
    // returns, and only AVERROR_EOF marks the sound as ended.
    for (;;)
    {
        const int received = ff->avcodec_receive_frame(audio, audioFrame);
        if (received < 0)
        {
            if (received == AVERROR_EOF)
                audioEnded = true;
            return;
        }
        audioErrors = 0;
        ConvertAudio(audioFrame);
        // Unreferencing lets the same audioFrame be filled by the next receive.
        ff->av_frame_unref(audioFrame);
    }
}

void CVideoDecoder::CState::FlushAudio()
{
    // audioEnded stays true afterwards, so a second call at the end of the file does nothing.
    if (!audio || audioEnded)
        return;
    // The null packet makes the decoder give up its delayed frames before the resampler itself is
    // drained.
    DecodeAudio(nullptr);
    // Whatever the resampler still holds.
    if (swr)
        AppendSamples(nullptr, 0, ff->swr_get_out_samples(swr, 0));
    audioEnded = true;
}

bool CVideoDecoder::CState::ConfigureResampler(const AVFrame *frame)
{
    // The resampler is rebuilt only when the frames' sample format, rate or channel layout
    // changes, for example a stream going from 44100 to 48000 Hz partway through.
    const bool same = swr && frame->format == swrInFormat && frame->sample_rate == swrInRate &&
                      ff->av_channel_layout_compare(&frame->ch_layout, &swrInLayout) == 0;
    if (same)
        return true;
    ff->swr_free(&swr);
    ff->av_channel_layout_uninit(&swrInLayout);
    AVChannelLayout in{};
    // A layout with unspecified order, or one that fails the check, is replaced by the default
    // layout for its channel count.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || ff->av_channel_layout_check(&frame->ch_layout) == 0)
        ff->av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    else
        ff->av_channel_layout_copy(&in, &frame->ch_layout);
    AVChannelLayout out{};
    ff->av_channel_layout_default(&out, audioOut.channels);
    const int result =
        ff->swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, static_cast<int>(audioOut.frequency), &in,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    ff->av_channel_layout_uninit(&out);
    // On failure swr is left null, so `same` is false and the next frame tries to build the
    // resampler again.
    if (result < 0 || ff->swr_init(swr) < 0)
    {
        ff->av_channel_layout_uninit(&in);
        ff->swr_free(&swr);
        return false;
    }
    // swrInLayout now owns the copied layout; it is freed at the next rebuild or in Release.
    swrInLayout = in;
    swrInFormat = frame->format;
    swrInRate = frame->sample_rate;
    return true;
}

void CVideoDecoder::CState::ConvertAudio(const AVFrame *frame)
{
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0)
        return;
    if (!ConfigureResampler(frame))
    {
        if (++audioErrors > kMaxErrorsInARow)
            audioEnded = true;
        return;
    }
    // A timestamp is read only when no converted sound waits. Otherwise pcmPts keeps the time of
    // the first waiting sample and this frame follows it. Without a timestamp, the time predicted
    // after the previous frame is used.
    if (pcmRead == pcm.size())
    {
        const int64_t pts = frame->best_effort_timestamp;
        pcmPts = pts != AV_NOPTS_VALUE ? ToMicroseconds(pts, audioTimeBase) : nextAudioPts;
    }
    const int64_t start = pcmPts;
    AppendSamples(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples,
                  ff->swr_get_out_samples(swr, frame->nb_samples));
    // This is the time just past the last waiting sample. For example, 4800 waiting bytes with
    // block align 4 at 48000 Hz is 1200 samples, so 25000 microseconds after start.
    if (start != AV_NOPTS_VALUE)
        nextAudioPts = start + static_cast<int64_t>(pcm.size() - pcmRead) / audioOut.GetBlockAlign() * 1000000 /
                                   static_cast<int64_t>(audioOut.frequency);
}

void CVideoDecoder::CState::AppendSamples(const uint8_t **input, int inputSamples, int outputSamples)
{
    if (outputSamples <= 0)
        return;
    const size_t blockAlign = audioOut.GetBlockAlign();
    const size_t waiting = pcm.size() - pcmRead;
    const size_t bytes = static_cast<size_t>(outputSamples) * blockAlign;
    // The check uses outputSamples, the upper bound from swr_get_out_samples, not the count
    // actually produced.
    if (waiting + bytes > MAX_PENDING_AUDIO_BYTES)
    {
        // The file holds far more sound than picture at this point; what does not fit is dropped.
        if (!audioDropped)
            Log(LOG_WARNING, "movie: the sound runs too far ahead of the picture; part of it is dropped");
        audioDropped = true;
        if (input)
            ff->swr_convert(swr, nullptr, 0, input, inputSamples);
        return;
    }
    // Taken bytes are erased only once they make up at least half the buffer, so the front is not
    // moved on every append.
    if (pcmRead > 0 && pcmRead >= pcm.size() / 2)
    {
        pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(pcmRead));
        pcmRead = 0;
    }
    const size_t old = pcm.size();
    pcm.resize(old + bytes);
    uint8_t *out = pcm.data() + old;
    const int made = ff->swr_convert(swr, &out, outputSamples, input, inputSamples);
    // The buffer is cut back to the samples swr_convert really produced; a negative result adds
    // nothing.
    pcm.resize(old + static_cast<size_t>(std::max(made, 0)) * blockAlign);
}

void CVideoDecoder::ReadAudio(size_t bytes)
{
    CState &s = *m;
    // Stops also when held-back picture data reaches its limit or the container has ended, so
    // sparse sound cannot make it read the whole file.
    while (s.audio && !s.audioEnded && s.pcm.size() - s.pcmRead < bytes && s.videoQueuedBytes < s.videoQueueLimit &&
           !s.demuxEnded)
        s.ReadPacket();
}

bool CVideoDecoder::TakeAudio(std::vector<uint8_t> &pcm, size_t maxBytes, int64_t &ptsMicroseconds)
{
    CState &s = *m;
    const size_t blockAlign = s.audioOut.GetBlockAlign();
    if (blockAlign == 0)
        return false;
    // Rounded down to whole sample frames: 10 waiting bytes with block align 4 gives 8.
    const size_t waiting = (s.pcm.size() - s.pcmRead) / blockAlign * blockAlign;
    const size_t bytes = std::min(waiting, maxBytes / blockAlign * blockAlign);
    if (bytes == 0)
        return false;
    pcm.assign(s.pcm.begin() + static_cast<std::ptrdiff_t>(s.pcmRead),
               s.pcm.begin() + static_cast<std::ptrdiff_t>(s.pcmRead + bytes));
    ptsMicroseconds = s.pcmPts == AV_NOPTS_VALUE ? 0 : s.pcmPts;
    s.pcmRead += bytes;
    // pcmPts moves on by the length taken, so the next call reports the time of the next waiting
    // sample.
    if (s.pcmPts != AV_NOPTS_VALUE)
        s.pcmPts += static_cast<int64_t>(bytes / blockAlign) * 1000000 / static_cast<int64_t>(s.audioOut.frequency);
    // Once everything is taken the buffer is emptied, so the next ConvertAudio reads a fresh
    // timestamp.
    if (s.pcmRead == s.pcm.size())
    {
        s.pcm.clear();
        s.pcmRead = 0;
    }
    return true;
}

bool CVideoDecoder::IsAudioFinished() const
{
    const size_t blockAlign = m->audioOut.GetBlockAlign();
    const size_t waiting = m->pcm.size() - m->pcmRead;
    // A block align of 0 means there is no sound format. Fewer bytes than one sample frame can
    // never be taken, so they count as nothing waiting.
    return m->audioEnded && (blockAlign == 0 || waiting < blockAlign);
}

} // namespace platform
} // namespace tavmere
