// FFmpeg's libraries, loaded when the first movie is opened rather than when the program starts: a game that
// plays no movie never maps them. Only the movie decoder includes this header; it calls FFmpeg through the table.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace tavmere
{
namespace platform
{

// Every FFmpeg function the engine calls, with the library that exports it.
#define TAVMERE_FFMPEG_FUNCTIONS(X)                                                                                    \
    X(avutil, av_channel_layout_check)                                                                                 \
    X(avutil, av_channel_layout_compare)                                                                               \
    X(avutil, av_channel_layout_copy)                                                                                  \
    X(avutil, av_channel_layout_default)                                                                               \
    X(avutil, av_channel_layout_uninit)                                                                                \
    X(avutil, av_dict_free)                                                                                            \
    X(avutil, av_dict_set)                                                                                             \
    X(avutil, av_frame_alloc)                                                                                          \
    X(avutil, av_frame_free)                                                                                           \
    X(avutil, av_frame_move_ref)                                                                                       \
    X(avutil, av_frame_unref)                                                                                          \
    X(avutil, av_log_format_line2)                                                                                     \
    X(avutil, av_log_set_callback)                                                                                     \
    X(avutil, av_log_set_level)                                                                                        \
    X(avutil, av_malloc)                                                                                               \
    X(avutil, av_free)                                                                                                 \
    X(avutil, av_rescale)                                                                                              \
    X(avutil, av_rescale_q)                                                                                            \
    X(avutil, av_strerror)                                                                                             \
    X(avcodec, av_packet_alloc)                                                                                        \
    X(avcodec, av_packet_free)                                                                                         \
    X(avcodec, av_packet_move_ref)                                                                                     \
    X(avcodec, av_packet_unref)                                                                                        \
    X(avcodec, avcodec_alloc_context3)                                                                                 \
    X(avcodec, avcodec_find_decoder)                                                                                   \
    X(avcodec, avcodec_free_context)                                                                                   \
    X(avcodec, avcodec_get_name)                                                                                       \
    X(avcodec, avcodec_open2)                                                                                          \
    X(avcodec, avcodec_parameters_to_context)                                                                          \
    X(avcodec, avcodec_receive_frame)                                                                                  \
    X(avcodec, avcodec_send_packet)                                                                                    \
    X(avformat, av_find_best_stream)                                                                                   \
    X(avformat, av_guess_sample_aspect_ratio)                                                                          \
    X(avformat, av_read_frame)                                                                                         \
    X(avformat, avformat_alloc_context)                                                                                \
    X(avformat, avformat_close_input)                                                                                  \
    X(avformat, avformat_find_stream_info)                                                                             \
    X(avformat, avformat_open_input)                                                                                   \
    X(avformat, avio_alloc_context)                                                                                    \
    X(avformat, avio_context_free)                                                                                     \
    X(swresample, swr_alloc_set_opts2)                                                                                 \
    X(swresample, swr_convert)                                                                                         \
    X(swresample, swr_free)                                                                                            \
    X(swresample, swr_get_out_samples)                                                                                 \
    X(swresample, swr_init)                                                                                            \
    X(swscale, sws_freeContext)                                                                                        \
    X(swscale, sws_getCachedContext)                                                                                   \
    X(swscale, sws_getCoefficients)                                                                                    \
    X(swscale, sws_isSupportedInput)                                                                                   \
    X(swscale, sws_scale)                                                                                              \
    X(swscale, sws_setColorspaceDetails)

// The table of FFmpeg calls: one pointer per TAVMERE_FFMPEG_FUNCTIONS line, named as the function.
// A call through it is checked at compile time against the headers' prototype. Every pointer is
// null until LoadFfmpeg fills a table, and a table that LoadFfmpeg hands out has no null pointer
// left.
struct CFfmpeg
{
// decltype(&::name) takes the type from the declaration in the global namespace that the FFmpeg
// headers make. A name the headers lack does not compile, and the pointer's type always matches
// the prototype the engine was built against.
#define TAVMERE_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    // Expands to one member per X line, in the list's order. The library argument is unused here.
    TAVMERE_FFMPEG_FUNCTIONS(TAVMERE_FFMPEG_POINTER)
#undef TAVMERE_FFMPEG_POINTER
};

// Loads the libraries (the versions the engine was built against) on the first call and keeps them for the rest
// of the process. Null when they cannot be loaded, with the reason in error; a failed load is tried again on the
// next call.
const CFfmpeg *LoadFfmpeg(std::string &error);

} // namespace platform
} // namespace tavmere
