// Small movie files for the video tests, encoded with libavcodec: each picture shows its own number as a grid
// of black and white blocks (readable after any lossy codec and any scaling), the sound is a quiet tone.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tavmere
{
namespace test
{

// The number grid: 4 columns x 3 rows of blocks, bit (row * 4 + column) white when set.
constexpr int kIndexColumns = 4;
constexpr int kIndexRows = 3;

struct CClipSpec
{
    std::string muxer;        // FFmpeg muxer name: "avi", "mpeg", "webm", "mp4", "ogg", "asf", ...
    std::string videoEncoder; // "" for none
    std::string audioEncoder; // "" for none
    int width = 64;
    int height = 48;
    int fps = 25; // MPEG-1 and -2 know only the usual rates
    int frames = 10;
    // Pixel aspect written into the file (0 for none).
    int sarNum = 0;
    int sarDen = 1;
    int sampleRate = 48000;
    int channels = 2;
    // Length of the sound; the picture's length when negative.
    double audioSeconds = -1.0;
    // Time of the first sample (the picture starts at 0).
    double audioStartSeconds = 0.0;
    // The time of picture i in 1/fps steps (i when empty), for files with damaged or odd timestamps.
    std::function<int64_t(int i)> pictureTime;
    // All of the picture first, then all of the sound, not interleaved (as badly made files are).
    bool soundAfterPicture = false;
    // Fine quantisers by default keep the blocks apart in every codec; 0 leaves the quality to bitRate and the
    // encoder's options.
    int qscale = 3;
    int64_t bitRate = 4000000;
    // Encoders' private options ("preset=ultrafast", ...), name=value pairs separated by ':'.
    std::string videoOptions;
    // Paints picture i into 8-bit planes; the number grid when empty.
    std::function<void(int i, AVFrame *frame)> paint;
};

inline void PaintIndex(int index, AVFrame *frame)
{
    const int w = frame->width, h = frame->height;
    for (int y = 0; y < h; ++y)
    {
        uint8_t *row = frame->data[0] + y * frame->linesize[0];
        const int blockRow = y * kIndexRows / h;
        for (int x = 0; x < w; ++x)
        {
            const int bit = blockRow * kIndexColumns + x * kIndexColumns / w;
            row[x] = ((index >> bit) & 1) ? 235 : 16;
        }
    }
    for (int plane = 1; plane < 3; ++plane)
    {
        for (int y = 0; y < (h + 1) / 2; ++y)
            std::fill(frame->data[plane] + y * frame->linesize[plane],
                      frame->data[plane] + y * frame->linesize[plane] + (w + 1) / 2, uint8_t(128));
    }
}

// Reads the number grid from 32-bit B, G, R, A pixels: the picture lies at (x0, y0) with the given size.
inline int ReadIndex(const uint8_t *pixels, int pitch, int x0, int y0, int width, int height)
{
    int index = 0;
    for (int row = 0; row < kIndexRows; ++row)
    {
        for (int column = 0; column < kIndexColumns; ++column)
        {
            const int x = x0 + (2 * column + 1) * width / (2 * kIndexColumns);
            const int y = y0 + (2 * row + 1) * height / (2 * kIndexRows);
            if (pixels[y * pitch + x * 4 + 1] > 128)
                index |= 1 << (row * kIndexColumns + column);
        }
    }
    return index;
}

namespace clip_detail
{

struct COutput
{
    AVFormatContext *format = nullptr;
    AVCodecContext *video = nullptr;
    AVCodecContext *audio = nullptr;
    AVStream *videoStream = nullptr;
    AVStream *audioStream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    bool interleave = true;

    ~COutput()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (format)
        {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends a frame (null flushes) and writes every packet the encoder gives back; false on failure.
    bool Encode(AVCodecContext *codec, AVStream *stream, AVFrame *input)
    {
        if (avcodec_send_frame(codec, input) < 0)
            return false;
        for (;;)
        {
            const int result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if ((interleave ? av_interleaved_write_frame(format, packet) : av_write_frame(format, packet)) < 0)
                return false;
        }
    }
};

inline void SetOptions(void *object, const std::string &options)
{
    size_t start = 0;
    while (start < options.size())
    {
        size_t end = options.find(':', start);
        if (end == std::string::npos)
            end = options.size();
        const std::string pair = options.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
            av_opt_set(object, pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str(), AV_OPT_SEARCH_CHILDREN);
        start = end + 1;
    }
}

inline double Sample(int64_t n, int rate)
{
    return 0.25 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(n) / rate);
}

// Fills an audio frame with the tone from sample `first` on, in the encoder's sample format.
inline void FillTone(AVFrame *frame, int64_t first, int rate)
{
    const int channels = frame->ch_layout.nb_channels;
    const AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    for (int i = 0; i < frame->nb_samples; ++i)
    {
        const double value = Sample(first + i, rate);
        for (int c = 0; c < channels; ++c)
        {
            const int plane = planar ? c : 0;
            const int slot = planar ? i : i * channels + c;
            uint8_t *base = frame->extended_data[plane];
            switch (av_get_packed_sample_fmt(format))
            {
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t *>(base)[slot] = static_cast<int16_t>(value * 32767);
                break;
            case AV_SAMPLE_FMT_S32:
                reinterpret_cast<int32_t *>(base)[slot] = static_cast<int32_t>(value * 2147483647.0);
                break;
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float *>(base)[slot] = static_cast<float>(value);
                break;
            case AV_SAMPLE_FMT_DBL:
                reinterpret_cast<double *>(base)[slot] = value;
                break;
            case AV_SAMPLE_FMT_U8:
                base[slot] = static_cast<uint8_t>(128 + value * 127);
                break;
            default:
                break;
            }
        }
    }
}

} // namespace clip_detail

// Writes the clip; "" on success, else what failed.
inline std::string WriteClip(const std::string &path, const CClipSpec &spec)
{
    using clip_detail::COutput;
    // The muxers' complaints about rates (an MPEG stream's buffer model) are no concern of the tests.
    struct CQuiet
    {
        int level = av_log_get_level();
        CQuiet() { av_log_set_level(AV_LOG_QUIET); }
        ~CQuiet() { av_log_set_level(level); }
    } quiet;
    COutput out;
    out.interleave = !spec.soundAfterPicture;
    if (avformat_alloc_output_context2(&out.format, nullptr, spec.muxer.c_str(), path.c_str()) < 0 || !out.format)
        return "no muxer " + spec.muxer;
    const bool globalHeader = (out.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    out.packet = av_packet_alloc();
    out.frame = av_frame_alloc();

    if (!spec.videoEncoder.empty())
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(spec.videoEncoder.c_str());
        if (!codec)
            return "no encoder " + spec.videoEncoder;
        out.video = avcodec_alloc_context3(codec);
        out.video->width = spec.width;
        out.video->height = spec.height;
        out.video->time_base = AVRational{1, spec.fps};
        out.video->framerate = AVRational{spec.fps, 1};
        out.video->pix_fmt = AV_PIX_FMT_YUV420P;
        out.video->gop_size = 12;
        out.video->sample_aspect_ratio = AVRational{spec.sarNum, spec.sarDen};
        out.video->bit_rate = spec.bitRate;
        if (spec.qscale > 0)
        {
            out.video->flags |= AV_CODEC_FLAG_QSCALE;
            out.video->global_quality = FF_QP2LAMBDA * spec.qscale;
        }
        if (globalHeader)
            out.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        clip_detail::SetOptions(out.video, spec.videoOptions);
        if (avcodec_open2(out.video, codec, nullptr) < 0)
            return "cannot open encoder " + spec.videoEncoder;
        out.videoStream = avformat_new_stream(out.format, nullptr);
        avcodec_parameters_from_context(out.videoStream->codecpar, out.video);
        out.videoStream->time_base = out.video->time_base;
        out.videoStream->sample_aspect_ratio = out.video->sample_aspect_ratio;
        out.videoStream->avg_frame_rate = out.video->framerate;
    }
    if (!spec.audioEncoder.empty())
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(spec.audioEncoder.c_str());
        if (!codec)
            return "no encoder " + spec.audioEncoder;
        out.audio = avcodec_alloc_context3(codec);
        out.audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        out.audio->sample_rate = spec.sampleRate;
        av_channel_layout_default(&out.audio->ch_layout, spec.channels);
        out.audio->bit_rate = 48000 * spec.channels;
        out.audio->time_base = AVRational{1, spec.sampleRate};
        out.audio->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (globalHeader)
            out.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(out.audio, codec, nullptr) < 0)
            return "cannot open encoder " + spec.audioEncoder;
        out.audioStream = avformat_new_stream(out.format, nullptr);
        avcodec_parameters_from_context(out.audioStream->codecpar, out.audio);
        out.audioStream->time_base = out.audio->time_base;
    }
    if (avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return "cannot write " + path;
    // Encoder delay (MP3 priming) must not shift the pictures: AVI would show the shift as a skipped frame.
    out.format->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    if (avformat_write_header(out.format, nullptr) < 0)
        return "cannot write the header";

    const double audioSeconds = spec.audioSeconds >= 0 ? spec.audioSeconds : double(spec.frames) / spec.fps;
    const int64_t totalSamples = out.audio ? static_cast<int64_t>(audioSeconds * spec.sampleRate) : 0;
    const int frameSamples = out.audio && out.audio->frame_size > 0 ? out.audio->frame_size : 1024;
    int picture = 0;
    int64_t samples = 0;
    const bool hasVideo = out.video != nullptr;
    while ((hasVideo && picture < spec.frames) || samples < totalSamples)
    {
        double videoTime = hasVideo && picture < spec.frames ? double(picture) / spec.fps : 1e30;
        if (spec.soundAfterPicture && videoTime < 1e30)
            videoTime = -1;
        const double audioTime =
            samples < totalSamples ? spec.audioStartSeconds + double(samples) / spec.sampleRate : 1e30;
        av_frame_unref(out.frame);
        if (videoTime <= audioTime)
        {
            out.frame->format = AV_PIX_FMT_YUV420P;
            out.frame->width = spec.width;
            out.frame->height = spec.height;
            if (av_frame_get_buffer(out.frame, 0) < 0)
                return "no picture buffer";
            if (spec.paint)
                spec.paint(picture, out.frame);
            else
                PaintIndex(picture, out.frame);
            out.frame->pts = spec.pictureTime ? spec.pictureTime(picture) : picture;
            ++picture;
            if (!out.Encode(out.video, out.videoStream, out.frame))
                return "video encoding failed";
        }
        else
        {
            const int count = static_cast<int>(std::min<int64_t>(frameSamples, totalSamples - samples));
            // Fixed-size encoders take a short last frame only when they say so; otherwise it is padded.
            const bool variable =
                (out.audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || out.audio->frame_size == 0;
            out.frame->format = out.audio->sample_fmt;
            out.frame->sample_rate = spec.sampleRate;
            av_channel_layout_copy(&out.frame->ch_layout, &out.audio->ch_layout);
            out.frame->nb_samples = variable || count == frameSamples ? count : frameSamples;
            if (av_frame_get_buffer(out.frame, 0) < 0)
                return "no sound buffer";
            clip_detail::FillTone(out.frame, samples, spec.sampleRate);
            out.frame->pts = samples + static_cast<int64_t>(spec.audioStartSeconds * spec.sampleRate);
            samples += count;
            if (!out.Encode(out.audio, out.audioStream, out.frame))
                return "audio encoding failed";
        }
    }
    if (out.video && !out.Encode(out.video, out.videoStream, nullptr))
        return "video flush failed";
    if (out.audio && !out.Encode(out.audio, out.audioStream, nullptr))
        return "audio flush failed";
    if (av_write_trailer(out.format) < 0)
        return "cannot write the trailer";
    return "";
}

// A silent movie of ten 64 x 48 pictures at 25 a second (400 ms) as a file's bytes, made through a scratch file
// at path that is removed again; "" when it cannot be made.
inline std::string SilentClipBytes(const std::string &path)
{
    CClipSpec spec;
    spec.muxer = "avi";
    spec.videoEncoder = "mpeg4";
    if (!WriteClip(path, spec).empty())
        return "";
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());
    return bytes;
}

} // namespace test
} // namespace tavmere
