// Movie decoding on FFmpeg: opening a movie (a host file through the file protocol only, or a game file through
// a reader of our own), the fixed list of containers and codecs, the decoders and the reading of the container.
// The picture is decoded in VideoFrames.cpp, the sound in VideoAudio.cpp.
#include "platform/VideoDecoder.h"

#include "foundation/Log.h"

#include "platform/VideoDecoderImpl.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace tavmere
{
namespace platform
{
namespace video_decoder_detail
{

const CFfmpeg *ff = nullptr;

} // namespace video_decoder_detail

using namespace video_decoder_detail;

namespace
{

// Demuxers of the containers movies of games come in: MPEG program and transport streams and raw MPEG video
// (".mpg", ".m1v"), AVI, ASF (".wmv"), Matroska and WebM, QuickTime and MP4, Ogg.
const char *const kFormats[] = {"mpeg", "mpegts", "mpegvideo", "avi", "asf", "matroska", "mov", "ogg"};

// MPEG-1 and -2, MPEG-4 part 2 (with Microsoft's MPEG-4 version 3 of older AVI files), H.264, VP8 and VP9,
// Theora, and Windows Media Video 7, 8 and 9 (VC-1).
const AVCodecID kVideoCodecs[] = {
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MSMPEG4V3,
    AV_CODEC_ID_H264,       AV_CODEC_ID_VP8,        AV_CODEC_ID_VP9,   AV_CODEC_ID_THEORA,
    AV_CODEC_ID_WMV1,       AV_CODEC_ID_WMV2,       AV_CODEC_ID_WMV3,  AV_CODEC_ID_VC1,
};

// PCM as AVI, QuickTime and Matroska store it, the ADPCM of AVI files, MPEG layers 2 and 3, AAC, Vorbis, Opus,
// and Windows Media Audio 1 and 2 (the sound of ASF files).
const AVCodecID kAudioCodecs[] = {
    AV_CODEC_ID_PCM_U8,    AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE,     AV_CODEC_ID_PCM_S24LE,
    AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_ADPCM_MS,  AV_CODEC_ID_ADPCM_IMA_WAV, AV_CODEC_ID_MP2,
    AV_CODEC_ID_MP3,       AV_CODEC_ID_AAC,       AV_CODEC_ID_VORBIS,        AV_CODEC_ID_OPUS,
    AV_CODEC_ID_WMAV1,     AV_CODEC_ID_WMAV2,
};

// The rate sound is brought to when the mixer cannot play the file's own.
constexpr int kFallbackAudioRate = 48000;

template <typename T, size_t N> bool Contains(const T (&list)[N], const T &value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool IsAcceptedCodec(AVMediaType type, AVCodecID id)
{
    return type == AVMEDIA_TYPE_VIDEO ? Contains(kVideoCodecs, id) : Contains(kAudioCodecs, id);
}

// The decoder names probing may open, for the container's codec whitelist.
std::string DecoderWhitelist()
{
    std::string list;
    auto add = [&list](AVCodecID id) {
        if (const AVCodec *codec = ff->avcodec_find_decoder(id))
        {
            list += list.empty() ? "" : ",";
            list += codec->name;
        }
    };
    for (AVCodecID id : kVideoCodecs)
        add(id);
    for (AVCodecID id : kAudioCodecs)
        add(id);
    return list;
}

std::string FormatWhitelist()
{
    std::string list;
    for (const char *name : kFormats)
    {
        list += list.empty() ? "" : ",";
        list += name;
    }
    return list;
}

std::string ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff->av_strerror(error, text, sizeof(text));
    return text;
}

std::atomic<size_t> g_queuedVideoLimit{0};

// FFmpeg's own messages go to the log as traces, from the thread that plays movies only (the decoders' helper
// threads report through the same callback, and the log is not shared between threads).
std::atomic<std::thread::id> g_logThread;

void LogCallback(void *object, int level, const char *format, va_list args)
{
    if (level > AV_LOG_ERROR || std::this_thread::get_id() != g_logThread.load())
        return;
    char line[1024];
    int prefix = 1;
    ff->av_log_format_line2(object, level, format, args, line, sizeof(line), &prefix);
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    if (length > 0)
        Log(LOG_TRACE, "FFmpeg: %s", line);
}

void InstallLogCallback()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ff->av_log_set_level(AV_LOG_ERROR);
        ff->av_log_set_callback(&LogCallback);
    });
    g_logThread.store(std::this_thread::get_id());
}

} // namespace

void CVideoDecoder::CState::Release()
{
    if (!ff)
        return;
    for (AVPacket *queued : videoPackets)
        ff->av_packet_free(&queued);
    videoPackets.clear();
    videoQueuedBytes = 0;
    ff->av_packet_free(&packet);
    ff->av_frame_free(&decoded);
    ff->av_frame_free(&shown);
    ff->av_frame_free(&audioFrame);
    ff->avcodec_free_context(&video);
    ff->avcodec_free_context(&audio);
    ff->avformat_close_input(&format);
    // A reader of our own is not the container's to free; its buffer may have been replaced by a larger one.
    if (io)
    {
        ff->av_free(io->buffer);
        ff->avio_context_free(&io);
    }
    file.reset();
    ff->sws_freeContext(sws);
    sws = nullptr;
    swsColours = -1;
    ff->swr_free(&swr);
    ff->av_channel_layout_uninit(&swrInLayout);
    swrInFormat = -1;
    swrInRate = 0;
    videoIndex = audioIndex = -1;
    frameDuration = kDefaultFrameDuration;
    aspectRatio = 0.0f;
    audioOut = AUDIO_FORMAT{};
    demuxEnded = videoFlushed = audioDropped = false;
    videoEnded = audioEnded = true;
    videoErrors = audioErrors = 0;
    lastVideoPts = AV_NOPTS_VALUE;
    pcm.clear();
    pcmRead = 0;
    pcmPts = nextAudioPts = AV_NOPTS_VALUE;
}

// Opens the decoder of a stream; null (with the reason in lastError) when it cannot be opened.
AVCodecContext *CVideoDecoder::CState::OpenDecoder(int index, int threads)
{
    const AVStream *stream = format->streams[index];
    const AVCodec *codec = ff->avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
    {
        lastError = std::string("no decoder for ") + ff->avcodec_get_name(stream->codecpar->codec_id);
        return nullptr;
    }
    AVCodecContext *context = ff->avcodec_alloc_context3(codec);
    if (!context)
    {
        lastError = "out of memory";
        return nullptr;
    }
    int result = ff->avcodec_parameters_to_context(context, stream->codecpar);
    if (result >= 0)
    {
        context->pkt_timebase = stream->time_base;
        context->thread_count = threads;
        result = ff->avcodec_open2(context, codec, nullptr);
    }
    if (result < 0)
    {
        lastError = std::string("the ") + codec->name + " decoder cannot start: " + ErrorText(result);
        ff->avcodec_free_context(&context);
    }
    return context;
}

void CVideoDecoder::CState::ReadPacket()
{
    const int result = ff->av_read_frame(format, packet);
    if (result < 0)
    {
        // The end of the file, or damage the container cannot read past: both end what is left.
        demuxEnded = true;
        FlushAudio();
        return;
    }
    if (packet->stream_index == videoIndex && video && !videoEnded)
    {
        AVPacket *queued = ff->av_packet_alloc();
        if (queued)
        {
            ff->av_packet_move_ref(queued, packet);
            videoQueuedBytes += static_cast<size_t>(std::max(queued->size, 0));
            videoPackets.push_back(queued);
        }
    }
    else if (packet->stream_index == audioIndex && audio && !audioEnded)
    {
        DecodeAudio(packet);
    }
    ff->av_packet_unref(packet);
}

CVideoDecoder::CVideoDecoder() : m(new CState) {}

CVideoDecoder::~CVideoDecoder() = default;

bool CVideoDecoder::IsAcceptedFormat(const std::string &demuxerName)
{
    // FFmpeg names some demuxers after several containers ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm").
    size_t start = 0;
    while (start <= demuxerName.size())
    {
        const size_t comma = std::min(demuxerName.find(',', start), demuxerName.size());
        const std::string part = demuxerName.substr(start, comma - start);
        for (const char *name : kFormats)
        {
            if (part == name)
                return true;
        }
        start = comma + 1;
    }
    return false;
}

bool CVideoDecoder::IsAcceptedVideoCodec(const std::string &codecName)
{
    std::string error;
    if (!(ff = LoadFfmpeg(error)))
        return false;
    for (AVCodecID id : kVideoCodecs)
    {
        if (codecName == ff->avcodec_get_name(id))
            return true;
    }
    return false;
}

bool CVideoDecoder::IsAcceptedAudioCodec(const std::string &codecName)
{
    std::string error;
    if (!(ff = LoadFfmpeg(error)))
        return false;
    for (AVCodecID id : kAudioCodecs)
    {
        if (codecName == ff->avcodec_get_name(id))
            return true;
    }
    return false;
}

void CVideoDecoder::SetQueuedVideoLimit(size_t bytes)
{
    g_queuedVideoLimit = bytes;
}

bool CVideoDecoder::Begin()
{
    Close();
    const size_t limit = g_queuedVideoLimit.load();
    m->videoQueueLimit = limit != 0 ? limit : MAX_QUEUED_VIDEO_BYTES;
    m->lastError.clear();
    m->warning.clear();
    std::string error;
    const CFfmpeg *loaded = LoadFfmpeg(error);
    if (!loaded)
    {
        m->lastError = error;
        return true;
    }
    ff = loaded;
    InstallLogCallback();
    return false;
}

bool CVideoDecoder::Open(const std::string &hostPath)
{
    if (Begin())
        return true;

    // Only a regular file: a FIFO or device would block or never end, a folder is no movie.
    struct stat status
    {};
    if (hostPath.empty() || stat(hostPath.c_str(), &status) != 0)
    {
        m->lastError = "the file does not exist";
        return true;
    }
    if (!S_ISREG(status.st_mode))
    {
        m->lastError = "not a regular file";
        return true;
    }
    // "file:" in front keeps a name holding ':' from being read as another protocol.
    return OpenInput("file:" + hostPath);
}

bool CVideoDecoder::OpenDescriptor(int descriptor)
{
    // The descriptor's name in /proc reaches the very file it holds, not whatever its old name leads to.
    return Open("/proc/self/fd/" + std::to_string(descriptor));
}

namespace
{

int ReadGameFile(void *opaque, uint8_t *buffer, int size)
{
    IMovieInput &file = *static_cast<IMovieInput *>(opaque);
    const int32_t read = size > 0 ? file.Read(buffer, static_cast<uint32_t>(size)) : 0;
    if (read < 0)
        return AVERROR(EIO);
    return read == 0 ? AVERROR_EOF : read;
}

int64_t SeekGameFile(void *opaque, int64_t offset, int whence)
{
    IMovieInput &file = *static_cast<IMovieInput *>(opaque);
    const int origin = whence & ~AVSEEK_FORCE;
    if (origin == AVSEEK_SIZE)
        return file.GetSize();
    // Positions in game files are 32-bit.
    if (offset < INT32_MIN || offset > INT32_MAX || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END))
        return -1;
    if (file.Seek(static_cast<int32_t>(offset), origin == SEEK_SET ? 0 : origin == SEEK_CUR ? 1 : 2) < 0)
        return -1;
    return file.Tell();
}

} // namespace

bool CVideoDecoder::Open(const std::shared_ptr<IMovieInput> &file)
{
    if (Begin())
        return true;
    if (!file || file->Seek(0, 0) < 0)
    {
        m->lastError = "the file cannot be read";
        return true;
    }
    constexpr int kBufferSize = 64 * 1024;
    auto *buffer = static_cast<unsigned char *>(ff->av_malloc(kBufferSize));
    m->io = buffer ? ff->avio_alloc_context(buffer, kBufferSize, 0, file.get(), &ReadGameFile, nullptr, &SeekGameFile)
                   : nullptr;
    m->format = m->io ? ff->avformat_alloc_context() : nullptr;
    if (!m->format)
    {
        if (!m->io)
            ff->av_free(buffer);
        m->lastError = "out of memory";
        Close();
        return true;
    }
    m->file = file;
    m->format->pb = m->io;
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return OpenInput("");
}

bool CVideoDecoder::OpenInput(const std::string &url)
{
    // The whitelists keep the demuxers from opening anything but the movie itself (a playlist or reference naming
    // a URL or another file fails).
    AVDictionary *options = nullptr;
    ff->av_dict_set(&options, "protocol_whitelist", m->io ? "" : "file", 0);
    ff->av_dict_set(&options, "format_whitelist", FormatWhitelist().c_str(), 0);
    ff->av_dict_set(&options, "codec_whitelist", DecoderWhitelist().c_str(), 0);
    int result = ff->avformat_open_input(&m->format, url.c_str(), nullptr, &options);
    ff->av_dict_free(&options);
    if (result < 0)
    {
        // The container freed its context; the reader is still ours.
        m->lastError = "not a movie in an accepted container (" + ErrorText(result) + ")";
        m->format = nullptr;
        Close();
        return true;
    }
    if (!IsAcceptedFormat(m->format->iformat->name))
    {
        m->lastError = std::string("the container ") + m->format->iformat->name + " is not accepted";
        Close();
        return true;
    }
    result = ff->avformat_find_stream_info(m->format, nullptr);
    if (result < 0)
    {
        m->lastError = "the movie's streams cannot be read (" + ErrorText(result) + ")";
        Close();
        return true;
    }

    // The picture: the best video stream that is not a cover image.
    int videoIndex = ff->av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex >= 0 && (m->format->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        videoIndex = -1;
    if (videoIndex >= 0)
    {
        AVStream *stream = m->format->streams[videoIndex];
        const AVCodecParameters *parameters = stream->codecpar;
        if (!IsAcceptedCodec(AVMEDIA_TYPE_VIDEO, parameters->codec_id))
        {
            m->lastError =
                std::string("the video codec ") + ff->avcodec_get_name(parameters->codec_id) + " is not accepted";
            Close();
            return true;
        }
        if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > MAX_SIDE ||
            parameters->height > MAX_SIDE)
        {
            m->lastError = "the picture size " + std::to_string(parameters->width) + "x" +
                           std::to_string(parameters->height) + " is not accepted";
            Close();
            return true;
        }
        // Up to 1280x720 the loop's own thread decodes (the game does nothing else while a movie plays, and a
        // helper thread only adds its hand-over to the work); larger pictures get a second thread so that one
        // picture's decoding never holds the loop for long.
        const bool large = static_cast<int64_t>(parameters->width) * parameters->height > 1280 * 720;
        m->video = m->OpenDecoder(videoIndex, large ? 2 : 1);
        if (!m->video)
        {
            Close();
            return true;
        }
        m->videoIndex = videoIndex;
        m->videoTimeBase = stream->time_base;
        AVRational rate = stream->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = stream->r_frame_rate;
        if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 240.0)
            m->frameDuration = ff->av_rescale(1000000, rate.den, rate.num);
        // The shape the picture is meant to be shown in; a pixel aspect that is missing or out of reason
        // leaves the frame's own.
        const AVRational pixel = ff->av_guess_sample_aspect_ratio(m->format, stream, nullptr);
        double ratio = static_cast<double>(parameters->width) / parameters->height;
        if (pixel.num > 0 && pixel.den > 0)
        {
            const double shaped = ratio * av_q2d(pixel);
            if (shaped >= 1.0 / 16 && shaped <= 16.0)
                ratio = shaped;
        }
        m->aspectRatio = static_cast<float>(ratio);
    }

    int audioIndex = ff->av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    if (audioIndex >= 0)
    {
        AVStream *stream = m->format->streams[audioIndex];
        const AVCodecParameters *parameters = stream->codecpar;
        if (!IsAcceptedCodec(AVMEDIA_TYPE_AUDIO, parameters->codec_id))
        {
            m->warning = std::string("the audio codec ") + ff->avcodec_get_name(parameters->codec_id) +
                         " is not accepted; the movie plays without sound";
        }
        else if ((m->audio = m->OpenDecoder(audioIndex, 1)) == nullptr)
        {
            m->warning = m->lastError + "; the movie plays without sound";
            m->lastError.clear();
        }
        else
        {
            m->audioIndex = audioIndex;
            m->audioTimeBase = stream->time_base;
            const int rate = m->audio->sample_rate;
            const bool playable =
                rate >= static_cast<int>(AUDIO_FREQUENCY_MIN) && rate <= static_cast<int>(AUDIO_FREQUENCY_MAX);
            m->audioOut.frequency = static_cast<uint32_t>(playable ? rate : kFallbackAudioRate);
            m->audioOut.bitsPerSample = 16;
            m->audioOut.channels = m->audio->ch_layout.nb_channels == 1 ? 1 : 2;
        }
    }
    if (!m->video && !m->audio)
    {
        if (m->lastError.empty())
            m->lastError = m->warning.empty() ? "the file holds no picture or sound" : m->warning;
        Close();
        return true;
    }

    m->packet = ff->av_packet_alloc();
    m->decoded = ff->av_frame_alloc();
    m->shown = ff->av_frame_alloc();
    m->audioFrame = ff->av_frame_alloc();
    if (!m->packet || !m->decoded || !m->shown || !m->audioFrame)
    {
        m->lastError = "out of memory";
        Close();
        return true;
    }
    // Streams that are not played are not even handed out by the demuxer.
    for (unsigned i = 0; i < m->format->nb_streams; ++i)
    {
        if (static_cast<int>(i) != m->videoIndex && static_cast<int>(i) != m->audioIndex)
            m->format->streams[i]->discard = AVDISCARD_ALL;
    }
    m->audioEnded = m->audio == nullptr;
    m->videoEnded = m->video == nullptr;
    return false;
}

void CVideoDecoder::Close()
{
    m->Release();
}

bool CVideoDecoder::IsOpen() const
{
    return m->format != nullptr;
}

const std::string &CVideoDecoder::GetLastError() const
{
    return m->lastError;
}

const std::string &CVideoDecoder::GetWarning() const
{
    return m->warning;
}

std::string CVideoDecoder::Describe() const
{
    if (!m->format)
        return "";
    std::string text = m->format->iformat->name;
    if (m->video)
    {
        text += ", video " + std::string(m->video->codec->name) + " " + std::to_string(m->video->width) + "x" +
                std::to_string(m->video->height);
    }
    if (m->audio)
    {
        text += ", audio " + std::string(m->audio->codec->name) + " " + std::to_string(m->audio->sample_rate) + " Hz " +
                std::to_string(m->audio->ch_layout.nb_channels) + " ch";
    }
    return text;
}

bool CVideoDecoder::HasVideo() const
{
    return m->video != nullptr;
}

int CVideoDecoder::GetWidth() const
{
    return m->video ? m->format->streams[m->videoIndex]->codecpar->width : 0;
}

int CVideoDecoder::GetHeight() const
{
    return m->video ? m->format->streams[m->videoIndex]->codecpar->height : 0;
}

float CVideoDecoder::GetAspectRatio() const
{
    return m->aspectRatio;
}

int64_t CVideoDecoder::GetFrameDuration() const
{
    return m->frameDuration;
}

bool CVideoDecoder::HasAudio() const
{
    return m->audio != nullptr;
}

AUDIO_FORMAT CVideoDecoder::GetAudioFormat() const
{
    return m->audioOut;
}

} // namespace platform
} // namespace tavmere
