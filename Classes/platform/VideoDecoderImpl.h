// What the movie decoder's files share: FFmpeg's functions, the decoder's state, and the reading of the container
// that feeds both the picture and the sound. Private to VideoDecoder.cpp, VideoFrames.cpp and VideoAudio.cpp.
#pragma once

#include "platform/FfmpegLibrary.h"
#include "platform/VideoDecoder.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace platform
{
namespace video_decoder_detail
{

// FFmpeg's functions, from the first Open on (null before: nothing of FFmpeg exists yet to release).
extern const CFfmpeg *ff;

constexpr int64_t kDefaultFrameDuration = 1000000 / 30;
// Decoding errors in a row after which a stream is taken to have ended.
constexpr int kMaxErrorsInARow = 64;

inline int64_t ToMicroseconds(int64_t value, AVRational timeBase)
{
    return ff->av_rescale_q(value, timeBase, AVRational{1, 1000000});
}

} // namespace video_decoder_detail

struct CVideoDecoder::CState
{
    std::string lastError;
    std::string warning;

    AVFormatContext *format = nullptr;
    // The reader over a game file (a loose file or one inside a pack archive), when the movie comes from one.
    AVIOContext *io = nullptr;
    std::shared_ptr<IMovieInput> file;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVRational videoTimeBase{1, 1};
    AVRational audioTimeBase{1, 1};
    int64_t frameDuration = video_decoder_detail::kDefaultFrameDuration;
    float aspectRatio = 0.0f;

    AVPacket *packet = nullptr;
    AVFrame *decoded = nullptr;
    AVFrame *shown = nullptr;
    AVFrame *audioFrame = nullptr;

    std::deque<AVPacket *> videoPackets;
    size_t videoQueuedBytes = 0;
    size_t videoQueueLimit = MAX_QUEUED_VIDEO_BYTES;
    bool demuxEnded = false;
    bool videoFlushed = false;
    bool videoEnded = true;
    int videoErrors = 0;
    int64_t lastVideoPts = AV_NOPTS_VALUE;

    SwsContext *sws = nullptr;
    // The colour matrix and range the context was last set up for (-1 none).
    int swsColours = -1;

    SwrContext *swr = nullptr;
    AVChannelLayout swrInLayout{};
    int swrInFormat = -1;
    int swrInRate = 0;
    AUDIO_FORMAT audioOut;
    bool audioEnded = true;
    int audioErrors = 0;
    bool audioDropped = false;
    std::vector<uint8_t> pcm;
    size_t pcmRead = 0;
    int64_t pcmPts = AV_NOPTS_VALUE;
    int64_t nextAudioPts = AV_NOPTS_VALUE;

    ~CState() { Release(); }

    // Opening and reading the container (VideoDecoder.cpp).
    void Release();
    AVCodecContext *OpenDecoder(int index, int threads);
    void ReadPacket();

    // The sound (VideoAudio.cpp).
    void DecodeAudio(const AVPacket *input);
    void ReceiveAudio();
    void FlushAudio();
    bool ConfigureResampler(const AVFrame *frame);
    void ConvertAudio(const AVFrame *frame);
    void AppendSamples(const uint8_t **input, int inputSamples, int outputSamples);
};

} // namespace platform
} // namespace tavmere
