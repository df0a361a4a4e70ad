// Movie files for the video player, through FFmpeg: one file, a host file or a game file read through the pack layer,
// its picture decoded and converted to 32-bit B, G, R, A rows of any size, its sound decoded to 16-bit PCM for our
// mixer. Only the containers and codecs that movies of games are made with are accepted (IsAcceptedFormat and friends).
#pragma once

#include "platform/AudioMixer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

namespace platform
{

// A movie read through the engine's own calls instead of a host path: a game's file, loose or inside a pack archive.
// The calls answer as a game's file does: Read the bytes read (0 at the end, negative on failure); Seek from the start
// (origin 0), the position (1) or the end (2), negative on failure; Tell the position; GetSize the size, -1 unknown.
class IMovieInput
{
public:
    virtual ~IMovieInput() = default;
    virtual int32_t Read(void *buffer, uint32_t count) = 0;
    virtual int32_t Seek(int32_t offset, int origin) = 0;
    virtual int32_t Tell() = 0;
    virtual int32_t GetSize() = 0;
};

// FFmpeg is loaded when the first movie is opened. Whether it has been, and, for tests, a switch that makes it
// behave as if its libraries were not installed.
bool IsVideoLibraryLoaded();
void SetVideoLibraryMissing(bool missing);

class CVideoDecoder
{
public:
    // The largest picture side accepted.
    static constexpr int MAX_SIDE = 8192;
    // The most sound kept decoded and not yet taken: sound met while the picture is read on waits here.
    static constexpr size_t MAX_PENDING_AUDIO_BYTES = 16u << 20;
    // The most compressed picture data held back while the sound is read ahead of it.
    static constexpr size_t MAX_QUEUED_VIDEO_BYTES = 64u << 20;
    // Replaces that limit for decoders opened from now on (0 restores it), so that tests can reach it with
    // small files.
    static void SetQueuedVideoLimit(size_t bytes);

    CVideoDecoder();
    ~CVideoDecoder();

    CVideoDecoder(const CVideoDecoder &) = delete;
    CVideoDecoder &operator=(const CVideoDecoder &) = delete;

    // Opens a movie (a host path) and gets its picture and sound decoders ready. True on failure, with the
    // reason in GetLastError: the name is not a regular file or cannot be read, its container is not one of
    // the accepted ones, it holds neither an accepted picture nor an accepted sound, or its picture's codec is
    // refused. A sound whose codec is refused is left out (the movie plays silent, GetWarning says why).
    bool Open(const std::string &hostPath);
    // Opens the regular file open on a descriptor (the file itself, whatever its name leads to by now); the
    // descriptor stays the caller's and may be closed once this returns.
    bool OpenDescriptor(int descriptor);
    // The same for a game file (a loose file or an entry of a pack archive), read through the input. The decoder
    // keeps the input while the movie is open.
    bool Open(const std::shared_ptr<IMovieInput> &input);
    void Close();
    bool IsOpen() const;
    const std::string &GetLastError() const;
    // What was left out of an opened movie ("" when nothing).
    const std::string &GetWarning() const;
    // Container, codecs, size and sound format, for log lines.
    std::string Describe() const;

    bool HasVideo() const;
    int GetWidth() const;
    int GetHeight() const;
    // Width / height of the picture as it is meant to be shown (its pixel aspect applied); the frame's own
    // ratio when the file gives no pixel aspect or an unusable one; 0 without a picture.
    float GetAspectRatio() const;
    // The nominal time one picture stays on screen, in microseconds (from the frame rate; 1/30 s when the
    // file gives none).
    int64_t GetFrameDuration() const;

    bool HasAudio() const;
    // 16-bit samples, one or two channels, at the sound's own rate (or 48000 Hz when the mixer cannot take
    // that rate); zero without sound.
    AUDIO_FORMAT GetAudioFormat() const;

    // Decodes the next picture in presentation order and gives its time in microseconds (derived from the
    // one before when the file has none). It becomes the decoded picture; the shown picture is kept. False at
    // the end of the picture (also when damaged data ends it early).
    bool DecodeVideoFrame(int64_t &ptsMicroseconds);
    // The decoded picture becomes the shown picture, the one ConvertVideoFrame converts.
    void ShowDecodedFrame();
    // Converts the shown picture to rows of width x height pixels, 4 bytes each (B, G, R, 255), rows pitch
    // bytes apart, scaled (bilinear) to that size. True when nothing was converted (no shown picture, a side
    // outside 1..16384, or rows too short).
    bool ConvertVideoFrame(uint8_t *pixels, int pitch, int width, int height);

    // Reads the file on until at least bytes of sound wait to be taken, the sound has ended, or the picture
    // data held back reaches MAX_QUEUED_VIDEO_BYTES (a file that holds its sound far behind its picture).
    void ReadAudio(size_t bytes);
    // Moves at most maxBytes (whole sample frames) of the waiting sound into pcm (replacing its contents)
    // and gives the time of its first sample in microseconds. False when nothing waits.
    bool TakeAudio(std::vector<uint8_t> &pcm, size_t maxBytes, int64_t &ptsMicroseconds);
    // The sound has been decoded to its end and all of it taken (true without sound).
    bool IsAudioFinished() const;

    // The containers (FFmpeg demuxer names) and codecs (FFmpeg codec names) accepted.
    static bool IsAcceptedFormat(const std::string &demuxerName);
    static bool IsAcceptedVideoCodec(const std::string &codecName);
    static bool IsAcceptedAudioCodec(const std::string &codecName);

private:
    // Gets the libraries and a clean state ready; true (with the reason) when the libraries cannot be loaded.
    bool Begin();
    bool OpenInput(const std::string &url);

    struct CState;
    std::unique_ptr<CState> m;
};

} // namespace platform
} // namespace tavmere
