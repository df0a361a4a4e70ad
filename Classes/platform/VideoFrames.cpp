// The movie's picture: decoding it in presentation order from the packets the container gave, and converting the
// shown picture by swscale to rows of B, G, R, A at the size it is drawn.
#include "platform/VideoDecoder.h"

#include "platform/VideoDecoderImpl.h"

#include <algorithm>

namespace tavmere
{
namespace platform
{
using namespace video_decoder_detail;

namespace
{

// The largest surface side the picture can be converted to.
constexpr int kMaxOutputSide = 16384;

// Formats that swscale reads as limited-range input plus the flag that says the range is full.
AVPixelFormat WithoutJpegRange(AVPixelFormat format, bool &fullRange)
{
    switch (format)
    {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

} // namespace

bool CVideoDecoder::DecodeVideoFrame(int64_t &ptsMicroseconds)
{
    CState &s = *m;
    if (!s.video || s.videoEnded)
        return false;
    for (;;)
    {
        const int received = ff->avcodec_receive_frame(s.video, s.decoded);
        if (received == 0)
        {
            s.videoErrors = 0;
            const int64_t pts = s.decoded->best_effort_timestamp;
            int64_t time = pts != AV_NOPTS_VALUE ? ToMicroseconds(pts, s.videoTimeBase) : AV_NOPTS_VALUE;
            if (time == AV_NOPTS_VALUE)
                time = s.lastVideoPts == AV_NOPTS_VALUE ? 0 : s.lastVideoPts + s.frameDuration;
            s.lastVideoPts = time;
            ptsMicroseconds = time;
            return true;
        }
        if (received == AVERROR_EOF || (received != AVERROR(EAGAIN) && ++s.videoErrors > kMaxErrorsInARow))
        {
            s.videoEnded = true;
            return false;
        }
        if (received != AVERROR(EAGAIN))
            continue; // a damaged picture is skipped
        if (!s.videoPackets.empty())
        {
            AVPacket *next = s.videoPackets.front();
            s.videoPackets.pop_front();
            s.videoQueuedBytes -= static_cast<size_t>(std::max(next->size, 0));
            const int sent = ff->avcodec_send_packet(s.video, next);
            ff->av_packet_free(&next);
            if (sent < 0 && ++s.videoErrors > kMaxErrorsInARow)
            {
                s.videoEnded = true;
                return false;
            }
        }
        else if (!s.demuxEnded)
        {
            s.ReadPacket();
        }
        else if (!s.videoFlushed)
        {
            s.videoFlushed = true;
            ff->avcodec_send_packet(s.video, nullptr);
        }
        else
        {
            s.videoEnded = true;
            return false;
        }
    }
}

void CVideoDecoder::ShowDecodedFrame()
{
    if (!m->video || !m->decoded->data[0])
        return;
    ff->av_frame_unref(m->shown);
    ff->av_frame_move_ref(m->shown, m->decoded);
}

bool CVideoDecoder::ConvertVideoFrame(uint8_t *pixels, int pitch, int width, int height)
{
    CState &s = *m;
    const AVFrame *frame = s.shown;
    if (!pixels || !frame || !frame->data[0] || width <= 0 || height <= 0 || width > kMaxOutputSide ||
        height > kMaxOutputSide || pitch < width * 4 || frame->width <= 0 || frame->height <= 0)
        return true;
    bool fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat source = WithoutJpegRange(static_cast<AVPixelFormat>(frame->format), fullRange);
    if (!ff->sws_isSupportedInput(source))
        return true;
    SwsContext *context = ff->sws_getCachedContext(s.sws, frame->width, frame->height, source, width, height,
                                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context)
    {
        s.sws = nullptr;
        s.swsColours = -1;
        return true;
    }
    // Colours of pictures that do not say their matrix: high-definition sizes are BT.709, the rest BT.601, as
    // players have always guessed. Set only when something changed: setting rebuilds the conversion tables.
    int matrix = frame->colorspace;
    if (matrix == AVCOL_SPC_UNSPECIFIED || matrix == AVCOL_SPC_RGB || matrix == AVCOL_SPC_RESERVED)
        matrix = (frame->width >= 1280 || frame->height > 576) ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int colours = matrix * 2 + (fullRange ? 1 : 0);
    if (context != s.sws || colours != s.swsColours)
    {
        ff->sws_setColorspaceDetails(context, ff->sws_getCoefficients(matrix), fullRange ? 1 : 0,
                                     ff->sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        s.swsColours = colours;
    }
    s.sws = context;
    uint8_t *planes[4] = {pixels, nullptr, nullptr, nullptr};
    int strides[4] = {pitch, 0, 0, 0};
    const int rows = ff->sws_scale(s.sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return rows != height;
}

} // namespace platform
} // namespace tavmere
