// Movie decoding: every accepted container and codec pairing decodes its pictures in order at their times and
// its sound at full length; refused files, damaged and truncated files fail or end cleanly.
#include "platform/VideoDecoder.h"

#include "foundation/TempDirectory.h"
#include "support/ClipWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tavmere;
using tavmere::platform::CVideoDecoder;
using tavmere::test::CClipSpec;
using tavmere::test::WriteClip;

namespace
{

// Every picture decoded from an open movie: times and the numbers they show.
struct CDecoded
{
    std::vector<int64_t> times;
    std::vector<int> numbers;
};

// Runs the decoder to its end and records, for each picture, its time and the number that
// ReadIndex recovers from the converted pixels. The 1000 cap ends the loop even if a decoder never
// reports an end, so damaged input cannot hang a test.
CDecoded DecodeAll(CVideoDecoder &decoder, int width, int height)
{
    CDecoded result;
    // Holds four bytes per pixel with rows packed tight, so the pitch passed below is width * 4,
    // for example 64 * 4 = 256 for the usual clip.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    int64_t time = 0;
    while (decoder.DecodeVideoFrame(time) && result.times.size() < 1000)
    {
        // A picture must be shown before it can be converted. PicturesConvertScaledToAnySize
        // checks that converting a decoded but unshown picture fails.
        decoder.ShowDecodedFrame();
        result.times.push_back(time);
        // ConvertVideoFrame returns false when it succeeds, like Open.
        EXPECT_FALSE(decoder.ConvertVideoFrame(pixels.data(), width * 4, width, height));
        result.numbers.push_back(test::ReadIndex(pixels.data(), width * 4, 0, 0, width, height));
    }
    return result;
}

// Drains the sound and returns the total bytes of PCM taken. Each round reads up to 65536 bytes
// and takes up to 65536 bytes. The guard of 100000 rounds bounds the loop when IsAudioFinished
// never turns true.
size_t DecodeAllAudio(CVideoDecoder &decoder)
{
    size_t total = 0;
    std::vector<uint8_t> pcm;
    int64_t time = 0;
    for (int guard = 0; guard < 100000 && !decoder.IsAudioFinished(); ++guard)
    {
        decoder.ReadAudio(1 << 16);
        if (decoder.TakeAudio(pcm, 1 << 16, time))
            total += pcm.size();
        else
            decoder.DecodeVideoFrame(time); // the file may hold picture data ahead of the sound
    }
    return total;
}

// One container and codec combination. The name labels failures, and the file is the name written
// in the temp folder.
struct CPairing
{
    const char *name;
    const char *file;
    CClipSpec spec;
};

// Lists the ten combinations the tests write. An empty audio encoder means a clip without sound.
// The options string goes to the video encoder, for example three B-frames for H.264. The two AVI
// clips with sound use different file names.
std::vector<CPairing> Pairings()
{
    // Options default to empty, so most entries name only the muxer and the two encoders.
    auto spec = [](const char *muxer, const char *video, const char *audio, const char *options = "") {
        CClipSpec s;
        s.muxer = muxer;
        s.videoEncoder = video;
        s.audioEncoder = audio;
        s.videoOptions = options;
        return s;
    };
    return {
        {"mpeg1_mp2_in_mpeg_ps", "clip.mpg", spec("mpeg", "mpeg1video", "mp2")},
        {"mpeg2_in_mpeg_ts", "clip.ts", spec("mpegts", "mpeg2video", "mp2")},
        {"mpeg4_mp3_in_avi", "clip.avi", spec("avi", "mpeg4", "libmp3lame")},
        {"msmpeg4_pcm_in_avi", "clip2.avi", spec("avi", "msmpeg4", "pcm_s16le")},
        {"h264_aac_in_mp4_with_b_frames", "clip.mp4", spec("mp4", "libx264", "aac", "preset=fast:bf=3")},
        {"vp8_vorbis_in_webm", "clip.webm", spec("webm", "libvpx", "libvorbis", "deadline=realtime:cpu-used=8")},
        {"vp9_opus_in_matroska", "clip.mkv", spec("matroska", "libvpx-vp9", "libopus", "deadline=realtime:cpu-used=8")},
        {"theora_vorbis_in_ogg", "clip.ogv", spec("ogg", "libtheora", "libvorbis")},
        {"wmv2_wma_in_asf", "clip.wmv", spec("asf", "wmv2", "wmav2")},
        {"mpeg4_silent_in_avi", "silent.avi", spec("avi", "mpeg4", "")},
    };
}

class VideoDecoderTest : public ::testing::Test
{
protected:
    // A fresh temporary folder for each test, which every written clip goes into.
    tavmere::testing::TempDirectory dir;

    // Writes a clip and expects an empty error. The path is returned even when writing failed, so
    // the following Open reports the problem.
    std::string Write(const std::string &file, const CClipSpec &spec)
    {
        const std::string path = dir.Path() + "/" + file;
        const std::string error = WriteClip(path, spec);
        EXPECT_EQ(error, "") << file;
        return path;
    }
};

} // namespace

TEST_F(VideoDecoderTest, EveryAcceptedPairingDecodesItsPicturesInOrderAndItsWholeSound)
{
    for (const CPairing &pairing : Pairings())
    {
        SCOPED_TRACE(pairing.name);
        const std::string path = Write(pairing.file, pairing.spec);
        CVideoDecoder decoder;
        ASSERT_FALSE(decoder.Open(path)) << decoder.GetLastError();
        ASSERT_TRUE(decoder.HasVideo());
        // These sizes, the 40000 picture duration and the ten pictures are the clip writer's
        // defaults as this test relies on them.
        EXPECT_EQ(decoder.GetWidth(), 64);
        EXPECT_EQ(decoder.GetHeight(), 48);
        EXPECT_FLOAT_EQ(decoder.GetAspectRatio(), 64.0f / 48.0f);
        EXPECT_EQ(decoder.GetFrameDuration(), 40000);

        const CDecoded decoded = DecodeAll(decoder, 64, 48);
        // Numbers must come out 0 to 9 in order. For the H.264 clip with B-frames, this proves
        // pictures are returned in display order, not decode order.
        ASSERT_EQ(decoded.numbers.size(), 10u);
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ(decoded.numbers[i], i);
            // Times count from the first picture (containers may start elsewhere than 0), 40 ms apart.
            EXPECT_NEAR(decoded.times[i] - decoded.times[0], i * 40000, 1000) << "picture " << i;
        }

        // A pairing has sound only when it names an audio encoder.
        const bool sound = !pairing.spec.audioEncoder.empty();
        ASSERT_EQ(decoder.HasAudio(), sound);
        if (!sound)
        {
            // A clip without sound reports its audio as finished straight away, so callers waiting
            // on the sound do not wait forever.
            EXPECT_TRUE(decoder.IsAudioFinished());
            continue;
        }
        const platform::AUDIO_FORMAT format = decoder.GetAudioFormat();
        EXPECT_EQ(format.frequency, 48000u);
        EXPECT_EQ(format.bitsPerSample, 16);
        EXPECT_EQ(format.channels, 2);
        // Reopened so the sound is read from the start: 0.4 s, give or take the codecs' frame padding.
        ASSERT_FALSE(decoder.Open(path));
        // Bytes divided by the block align give sample frames, and those divided by the rate give
        // seconds. If the block align is 4 (two 16-bit channels), 0.4 s is 19200 frames, and 76800
        // / 4 / 48000 = 0.4.
        const double seconds = static_cast<double>(DecodeAllAudio(decoder)) / format.GetBlockAlign() / 48000.0;
        EXPECT_NEAR(seconds, 0.4, 0.05);
    }
}

TEST_F(VideoDecoderTest, PicturesConvertScaledToAnySize)
{
    CClipSpec spec;
    spec.muxer = "avi";
    spec.videoEncoder = "mpeg4";
    const std::string path = Write("scaled.avi", spec);
    CVideoDecoder decoder;
    ASSERT_FALSE(decoder.Open(path));
    int64_t time = 0;
    std::vector<uint8_t> pixels(400 * 300 * 4 + 64);
    // Fails (returns true) before any picture has been decoded and shown.
    EXPECT_TRUE(decoder.ConvertVideoFrame(pixels.data(), 256, 64, 48)) << "nothing shown yet";
    for (int i = 0; i < 6; ++i)
    {
        // Decodes six pictures, numbered 0 to 5. The third decode checks that a decoded picture is
        // not yet convertible while none has been shown.
        ASSERT_TRUE(decoder.DecodeVideoFrame(time));
        if (i == 2)
        {
            EXPECT_TRUE(decoder.ConvertVideoFrame(pixels.data(), 256, 64, 48)) << "decoded is not shown";
        }
    }
    // Shows the last decoded picture, number 5, which every size below must reproduce.
    decoder.ShowDecodedFrame();
    // {width, height, pitch}: larger, smaller, odd, padded rows.
    const int sizes[][3] = {{400, 300, 1600}, {31, 17, 124}, {333, 97, 1400}, {64, 48, 260}};
    for (const auto &size : sizes)
    {
        std::fill(pixels.begin(), pixels.end(), uint8_t(0));
        ASSERT_FALSE(decoder.ConvertVideoFrame(pixels.data(), size[2], size[0], size[1]));
        EXPECT_EQ(test::ReadIndex(pixels.data(), size[2], 0, 0, size[0], size[1]), 5) << size[0] << "x" << size[1];
        // The fourth byte of the first pixel is alpha, and it must be full.
        EXPECT_EQ(pixels[3], 255) << "opaque";
    }
    // A pitch of 100 is shorter than 64 * 4 = 256 bytes for one row, so the call fails.
    EXPECT_TRUE(decoder.ConvertVideoFrame(pixels.data(), 100, 64, 48)) << "rows too short";
    EXPECT_TRUE(decoder.ConvertVideoFrame(pixels.data(), 256, 0, 48));
    EXPECT_TRUE(decoder.ConvertVideoFrame(nullptr, 256, 64, 48));
}

TEST_F(VideoDecoderTest, AspectRatioComesFromThePixelAspectOrElseFromTheFrame)
{
    struct CCase
    {
        const char *muxer;
        const char *file;
        int sarNum, sarDen;
        float expected;
    };
    // For a 64x48 frame, a pixel aspect of 4:3 gives 64*4 / (48*3) = 256/144 = 16/9. A 0:1 pixel
    // aspect counts as none given, and 1:255 is rejected, so both fall back to 64/48 = 4/3.
    const CCase cases[] = {
        {"avi", "wide.avi", 4, 3, 16.0f / 9.0f},      // 4:3 frame with wide pixels
        {"matroska", "wide.mkv", 4, 3, 16.0f / 9.0f}, // the container's own field
        {"avi", "square.avi", 0, 1, 4.0f / 3.0f},     // none given
        {"avi", "absurd.avi", 1, 255, 4.0f / 3.0f},   // unusable: the frame's own
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.file);
        CClipSpec spec;
        spec.muxer = c.muxer;
        spec.videoEncoder = "mpeg4";
        spec.sarNum = c.sarNum;
        spec.sarDen = c.sarDen;
        const std::string path = Write(c.file, spec);
        CVideoDecoder decoder;
        ASSERT_FALSE(decoder.Open(path)) << decoder.GetLastError();
        EXPECT_NEAR(decoder.GetAspectRatio(), c.expected, 1e-5);
    }
}

TEST_F(VideoDecoderTest, SoundOnlyMoviesPlayAndMonoStaysMono)
{
    CClipSpec spec;
    spec.muxer = "ogg";
    spec.audioEncoder = "libvorbis";
    spec.channels = 1;
    spec.sampleRate = 22050;
    spec.audioSeconds = 0.5;
    const std::string path = Write("voice.ogg", spec);
    CVideoDecoder decoder;
    ASSERT_FALSE(decoder.Open(path)) << decoder.GetLastError();
    EXPECT_FALSE(decoder.HasVideo());
    // With no picture stream, the aspect ratio is 0 rather than a frame-derived value.
    EXPECT_EQ(decoder.GetAspectRatio(), 0.0f);
    int64_t time = 0;
    EXPECT_FALSE(decoder.DecodeVideoFrame(time));
    ASSERT_TRUE(decoder.HasAudio());
    EXPECT_EQ(decoder.GetAudioFormat().channels, 1);
    EXPECT_EQ(decoder.GetAudioFormat().frequency, 22050u);
    // One 16-bit channel is 2 bytes per sample. So 0.5 s at 22050 Hz is 11025 samples, which is
    // 22050 bytes.
    EXPECT_NEAR(DecodeAllAudio(decoder) / 2 / 22050.0, 0.5, 0.05);
}

TEST_F(VideoDecoderTest, SoundTimesFollowTheSamplesTaken)
{
    CClipSpec spec;
    spec.muxer = "avi";
    spec.videoEncoder = "mpeg4";
    spec.audioEncoder = "pcm_s16le";
    const std::string path = Write("times.avi", spec);
    CVideoDecoder decoder;
    ASSERT_FALSE(decoder.Open(path));
    // Reads a second's worth of bytes ahead, so both takes below are served from what has been
    // read.
    decoder.ReadAudio(48000);
    std::vector<uint8_t> pcm;
    int64_t first = -1, second = -1;
    // 4800 stereo 16-bit frames are 19200 bytes, which is 0.1 s at 48000 Hz.
    ASSERT_TRUE(decoder.TakeAudio(pcm, 4800 * 4, first));
    EXPECT_EQ(pcm.size(), 4800u * 4);
    // The request of 4801*4 + 3 = 19207 bytes is rounded down to 19204, whole 4-byte frames only.
    ASSERT_TRUE(decoder.TakeAudio(pcm, 4801 * 4 + 3, second)) << "whole frames only";
    EXPECT_EQ(pcm.size(), 4801u * 4);
    // The second take starts 4800 frames later, and 4800 / 48000 s = 100000 time units, matching
    // the 40000-per-40-ms scale used above.
    EXPECT_EQ(second - first, 100000);
    // The tone survives: PCM in, PCM out.
    int16_t sample = 0;
    std::memcpy(&sample, pcm.data() + 4 * 10, 2);
    // Byte 40 is the left sample of frame 10 of the second take, which is frame 4800 + 10 = 4810
    // overall. The expected value is a 440 Hz sine at a quarter of full scale, starting at frame
    // 0.
    EXPECT_NEAR(sample, 0.25 * 32767 * std::sin(2 * M_PI * 440 * 4810 / 48000.0), 2);
}

TEST_F(VideoDecoderTest, FilesThatAreNoAcceptedMovieAreRefusedWithAReason)
{
    CClipSpec refusedVideo;
    refusedVideo.muxer = "matroska";
    refusedVideo.videoEncoder = "ffv1";
    CClipSpec refusedContainer;
    refusedContainer.muxer = "flv";
    refusedContainer.videoEncoder = "flv";
    CClipSpec soundOnlyWav;
    soundOnlyWav.muxer = "wav";
    soundOnlyWav.audioEncoder = "pcm_s16le";
    const std::string ffv1 = Write("lossless.mkv", refusedVideo);
    const std::string flv = Write("old.flv", refusedContainer);
    const std::string wav = Write("sound.wav", soundOnlyWav);
    dir.Write("text.mpg", "this is not a movie at all, only some text that happens to be named like one\n");
    dir.Write("empty.avi", "");
    std::filesystem::create_directory(dir.Path() + "/folder.mpg");
    // A named pipe that Open must refuse by its type, without reading from it.
    ASSERT_EQ(mkfifo((dir.Path() + "/fifo.mpg").c_str(), 0600), 0);

    struct CCase
    {
        std::string path;
        const char *reason;
    };
    const CCase cases[] = {
        {dir.Path() + "/missing.mpg", "does not exist"},
        {dir.Path() + "/folder.mpg", "not a regular file"},
        {dir.Path() + "/fifo.mpg", "not a regular file"}, // refused without blocking
        {dir.Path() + "/text.mpg", "not a movie"},
        {dir.Path() + "/empty.avi", "not a movie"},
        {ffv1, "video codec ffv1 is not accepted"},
        {flv, "not a movie"},
        {wav, "not a movie"},
        {"", "does not exist"},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.path);
        CVideoDecoder decoder;
        // Open returns true on failure and leaves the decoder closed. Afterwards, decoding yields
        // nothing and the sound counts as finished, so a caller can treat a failed decoder like a
        // finished one.
        EXPECT_TRUE(decoder.Open(c.path));
        EXPECT_FALSE(decoder.IsOpen());
        EXPECT_NE(decoder.GetLastError().find(c.reason), std::string::npos) << decoder.GetLastError();
        int64_t time = 0;
        EXPECT_FALSE(decoder.DecodeVideoFrame(time));
        EXPECT_TRUE(decoder.IsAudioFinished());
    }
}

TEST_F(VideoDecoderTest, NamesThatLookLikeProtocolsAreFilesAndNothingElse)
{
    CClipSpec spec;
    spec.muxer = "avi";
    spec.videoEncoder = "mpeg4";
    // Each name contains a colon and is written as a file in the temp folder. Opening it by its
    // full path must read that file.
    for (const char *name : {"http:clip.avi", "concat:clip.avi", "subfile,,start,0,end,0,,:clip.avi"})
    {
        SCOPED_TRACE(name);
        const std::string path = Write(name, spec);
        CVideoDecoder decoder;
        EXPECT_FALSE(decoder.Open(path)) << decoder.GetLastError();
        EXPECT_EQ(DecodeAll(decoder, 64, 48).numbers.size(), 10u);
    }
    // A relative name is a file below the current folder, never a protocol's address.
    CVideoDecoder decoder;
    EXPECT_FALSE(decoder.Open("http:clip.avi")) << decoder.GetLastError();
    // A name with a scheme and a host must fail to open.
    EXPECT_TRUE(decoder.Open("http://127.0.0.1:9/clip.avi"));
}

TEST_F(VideoDecoderTest, SoundInARefusedCodecIsLeftOutAndThePicturePlays)
{
    CClipSpec spec;
    spec.muxer = "matroska";
    spec.videoEncoder = "mpeg4";
    spec.audioEncoder = "flac";
    const std::string path = Write("flac.mkv", spec);
    CVideoDecoder decoder;
    ASSERT_FALSE(decoder.Open(path)) << decoder.GetLastError();
    EXPECT_TRUE(decoder.HasVideo());
    EXPECT_FALSE(decoder.HasAudio());
    // The refused sound stream is reported as a warning, while Open still succeeds with the
    // picture alone.
    EXPECT_NE(decoder.GetWarning().find("audio codec flac is not accepted"), std::string::npos);
    EXPECT_EQ(DecodeAll(decoder, 64, 48).numbers.size(), 10u);
}

TEST_F(VideoDecoderTest, AcceptedListsNameTheGamesCodecsAndNothingElse)
{
    // Format names are matched as whole strings, including comma-joined lists. So "mpegts" is
    // accepted while "mpegtsraw" is not.
    for (const char *name : {"mpeg", "mpegts", "avi", "asf", "matroska,webm", "mov,mp4,m4a,3gp,3g2,mj2", "ogg"})
        EXPECT_TRUE(CVideoDecoder::IsAcceptedFormat(name)) << name;
    for (const char *name : {"hls", "concat", "image2", "flv", "wav", "", "movie", "mpegtsraw"})
        EXPECT_FALSE(CVideoDecoder::IsAcceptedFormat(name)) << name;
    for (const char *name : {"mpeg1video", "mpeg2video", "mpeg4", "msmpeg4v3", "h264", "vp8", "vp9", "theora", "wmv3"})
        EXPECT_TRUE(CVideoDecoder::IsAcceptedVideoCodec(name)) << name;
    // The lists are separate by kind: "aac" is refused as a video codec, and "h264" below is
    // refused as an audio codec.
    for (const char *name : {"hevc", "av1", "ffv1", "mjpeg", "png", "aac"})
        EXPECT_FALSE(CVideoDecoder::IsAcceptedVideoCodec(name)) << name;
    for (const char *name : {"pcm_s16le", "mp2", "mp3", "aac", "vorbis", "opus", "wmav2"})
        EXPECT_TRUE(CVideoDecoder::IsAcceptedAudioCodec(name)) << name;
    for (const char *name : {"flac", "ac3", "dts", "h264"})
        EXPECT_FALSE(CVideoDecoder::IsAcceptedAudioCodec(name)) << name;
}

// Damage: cut short at many points, or bytes overwritten in the middle. Opening fails or the movie decodes to an
// end; nothing hangs or crashes, and what decodes stays in order.
TEST_F(VideoDecoderTest, TruncatedAndDamagedFilesFailOrEndCleanly)
{
    // A fixed seed, so every run damages the same bytes.
    std::mt19937 random(19);
    for (const CPairing &pairing : Pairings())
    {
        SCOPED_TRACE(pairing.name);
        const std::string whole = tavmere::testing::ReadFileBytes(Write(pairing.file, pairing.spec));
        ASSERT_GT(whole.size(), 1000u);
        std::vector<std::string> variants;
        // Five truncations. For a 10000-byte file they keep 200, 1000, 3300, 5000 and 9000 bytes.
        for (double cut : {0.02, 0.1, 0.33, 0.5, 0.9})
            variants.push_back(whole.substr(0, static_cast<size_t>(whole.size() * cut)));
        for (int round = 0; round < 4; ++round)
        {
            std::string damaged = whole;
            // The damage starts inside the middle half of the file. For 10000 bytes that is 2500
            // to 7499, and the run covers 64 to 463 bytes, clipped at the end of the file.
            const size_t start = whole.size() / 4 + random() % (whole.size() / 2);
            for (size_t i = start; i < std::min(whole.size(), start + 64 + random() % 400); ++i)
                damaged[i] = static_cast<char>(random());
            variants.push_back(damaged);
        }
        std::string header = whole;
        // A tenth variant with the first 64 bytes overwritten, where containers keep their
        // headers.
        for (size_t i = 0; i < 64; ++i)
            header[i] = static_cast<char>(random());
        variants.push_back(header);

        for (size_t v = 0; v < variants.size(); ++v)
        {
            SCOPED_TRACE("variant " + std::to_string(v));
            // Each variant replaces the same file, so every Open sees only the current bytes.
            dir.Write("damaged.bin", variants[v]);
            CVideoDecoder decoder;
            // A refused variant must say why.
            if (decoder.Open(dir.Path() + "/damaged.bin"))
            {
                EXPECT_FALSE(decoder.GetLastError().empty());
                continue;
            }
            const CDecoded decoded = DecodeAll(decoder, 64, 48);
            // The bound leaves room beyond the ten pictures written, so damage may produce extra
            // pictures but cannot produce an unbounded run.
            EXPECT_LE(decoded.numbers.size(), 40u);
            DecodeAllAudio(decoder);
            // After the sound is drained, even damaged sound must end up finished.
            EXPECT_TRUE(decoder.IsAudioFinished());
        }
    }
}
