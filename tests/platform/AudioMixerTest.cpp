// The software mixer, checked sample by sample: formats, cursors, looping, gains, resampling, clipping and streams.
#include "platform/AudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace tavmere::platform;

namespace
{

// Sets only the three fields the tests vary; any other member of AUDIO_FORMAT keeps what its
// declaration gives it.
AUDIO_FORMAT Format(uint32_t frequency, uint16_t bits, uint16_t channels)
{
    AUDIO_FORMAT format;
    format.frequency = frequency;
    format.bitsPerSample = bits;
    format.channels = channels;
    return format;
}

// The output is interleaved stereo, two samples per frame, and is prefilled with 12345. An
// expected zero therefore proves the mixer wrote that sample rather than leaving the memory
// untouched.
std::vector<int16_t> Mix(CAudioMixer &mixer, uint32_t frames)
{
    std::vector<int16_t> out(frames * 2, 12345);
    mixer.Mix(out.data(), frames);
    return out;
}

// The byte size is twice the sample count. Write answers false when it succeeds. EXPECT rather
// than ASSERT is used because ASSERT cannot return from a function that yields a value.
std::shared_ptr<CAudioMixer::CBuffer> Buffer16(CAudioMixer &mixer, const std::vector<int16_t> &samples,
                                               uint16_t channels, uint32_t frequency = 44100)
{
    auto buffer = mixer.CreateBuffer(Format(frequency, 16, channels), static_cast<uint32_t>(samples.size() * 2));
    EXPECT_NE(buffer, nullptr);
    EXPECT_FALSE(buffer->Write(0, samples.data(), static_cast<uint32_t>(samples.size() * 2)));
    return buffer;
}

} // namespace

// Each block ends its buffer's life, so the next block hears only its own buffer. Asking for more
// frames than a buffer holds yields zeros, as in the fourth stereo frame.
TEST(AudioMixer, EachFormatReachesBothChannelsUnchanged)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    {
        auto stereo = Buffer16(*mixer, {100, -200, 32767, -32768, 7, 8}, 2);
        stereo->Play(false);
        EXPECT_EQ(Mix(*mixer, 4), (std::vector<int16_t>{100, -200, 32767, -32768, 7, 8, 0, 0}));
    }
    {
        auto mono = Buffer16(*mixer, {1000, -1000, 5}, 1);
        mono->Play(false);
        // Mono is copied to both channels: three source frames become three stereo pairs.
        EXPECT_EQ(Mix(*mixer, 3), (std::vector<int16_t>{1000, 1000, -1000, -1000, 5, 5}));
    }
    {
        // 8-bit samples are unsigned around 128 and scaled to 16 bits.
        const uint8_t bytes[] = {128, 0, 255, 129};
        // Each 8-bit value v becomes (v - 128) * 256: 128 gives 0, 0 gives -32768, 255 gives 32512
        // and 129 gives 256.
        auto eight = mixer->CreateBuffer(Format(44100, 8, 2), sizeof(bytes));
        ASSERT_FALSE(eight->Write(0, bytes, sizeof(bytes)));
        eight->Play(false);
        EXPECT_EQ(Mix(*mixer, 2), (std::vector<int16_t>{0, -32768, 32512, 256}));
    }
    // A buffer that is gone is no longer mixed.
    EXPECT_EQ(Mix(*mixer, 1), (std::vector<int16_t>{0, 0}));
}

// Positions are in bytes. A mono 16-bit frame is 2 bytes, so frame n sits at byte 2n.
TEST(AudioMixer, OneShotStopsAtItsEndAndLoopsWrap)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    auto buffer = Buffer16(*mixer, {1, 2, 3, 4, 5}, 1);
    EXPECT_FALSE(buffer->IsPlaying());
    EXPECT_EQ(Mix(*mixer, 2), (std::vector<int16_t>{0, 0, 0, 0}));
    buffer->Play(false);
    EXPECT_EQ(Mix(*mixer, 2), (std::vector<int16_t>{1, 1, 2, 2}));
    // Two frames have been played, so the position is 2 * 2 = 4 bytes.
    EXPECT_EQ(buffer->GetCurrentPosition(), 4u);
    EXPECT_TRUE(buffer->IsPlaying());
    // Only three frames remain, so the last two output frames are zero. Reaching the end of a
    // one-shot stops it and rewinds it to 0.
    EXPECT_EQ(Mix(*mixer, 5), (std::vector<int16_t>{3, 3, 4, 4, 5, 5, 0, 0, 0, 0}));
    EXPECT_FALSE(buffer->IsPlaying());
    EXPECT_EQ(buffer->GetCurrentPosition(), 0u);

    buffer->Play(true);
    EXPECT_TRUE(buffer->IsLooping());
    // Twelve frames of a five-frame loop wrap twice and stop 2 frames in: byte 4.
    const std::vector<int16_t> looped = Mix(*mixer, 12);
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(looped[2 * i], static_cast<int16_t>(1 + i % 5)) << i;
    }
    EXPECT_EQ(buffer->GetCurrentPosition(), 2u * 2);
    // Stop keeps the cursor; a new position is taken frame by frame.
    buffer->Stop();
    EXPECT_EQ(Mix(*mixer, 1), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(buffer->GetCurrentPosition(), 4u);
    // Setting 7 succeeds and is rounded down to the frame start at 6. Setting 10 equals the
    // buffer's byte size, so it is refused and the position stays where it was.
    EXPECT_FALSE(buffer->SetCurrentPosition(7));
    EXPECT_EQ(buffer->GetCurrentPosition(), 6u);
    EXPECT_TRUE(buffer->SetCurrentPosition(10));
    EXPECT_EQ(buffer->GetCurrentPosition(), 6u);
}

// The cases fit amplitude = 10^(attenuation / 2000): -602 gives about 0.5, -2000 gives 0.1 and
// -6000 gives 0.001. A positive pan attenuates the left channel and a negative pan the right, and
// volume and pan multiply: -602 with 602 leaves a quarter on the left.
TEST(AudioMixer, VolumeAndPanAreAttenuationsInHundredthsOfADecibel)
{
    struct Case
    {
        int volume;
        int pan;
        int16_t left;
        int16_t right;
    };
    const Case cases[] = {
        {0, 0, 10000, 10000},    {-602, 0, 5000, 5000},   {-2000, 0, 1000, 1000},
        {-6000, 0, 10, 10},      {-10000, 0, 0, 0},       {-20000, 0, 0, 0}, // clamped to silence
        {0, 10000, 0, 10000},    {0, -10000, 10000, 0},   {0, 602, 5000, 10000},
        {0, -2000, 10000, 1000}, {-602, 602, 2500, 5000}, {500, 0, 10000, 10000}, // no gain above 0 dB
    };
    auto mixer = std::make_shared<CAudioMixer>(44100);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " pan " << c.pan);
        auto buffer = Buffer16(*mixer, {10000, 10000}, 2);
        buffer->SetVolume(c.volume);
        buffer->SetPan(c.pan);
        buffer->Play(false);
        const std::vector<int16_t> out = Mix(*mixer, 1);
        // A tolerance of 1 allows for rounding of the scaled sample.
        EXPECT_NEAR(out[0], c.left, 1);
        EXPECT_NEAR(out[1], c.right, 1);
    }
    EXPECT_FLOAT_EQ(AttenuationToAmplitude(-2000), 0.1f);
    EXPECT_EQ(AttenuationToAmplitude(AUDIO_VOLUME_MIN), 0.0f);
}

// A muted buffer still advances its cursor. Otherwise it would never reach its end or wrap.
TEST(AudioMixer, SilentBufferStillMovesOn)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    auto buffer = Buffer16(*mixer, std::vector<int16_t>(100, 5000), 1);
    buffer->SetVolume(AUDIO_VOLUME_MIN);
    buffer->Play(true);
    // 130 frames over a 100-frame loop leave the cursor 30 frames in, at 60 bytes.
    Mix(*mixer, 130);
    EXPECT_EQ(buffer->GetCurrentPosition(), 30u * 2);
    buffer->Stop();
    buffer->SetCurrentPosition(0);
    buffer->Play(false);
    // 99 of the 100 frames keep it playing; the 100th frame ends it.
    EXPECT_EQ(Mix(*mixer, 99), std::vector<int16_t>(198, 0));
    EXPECT_TRUE(buffer->IsPlaying());
    Mix(*mixer, 1);
    EXPECT_FALSE(buffer->IsPlaying());
}

// At half the output rate the source advances 0.5 frames per output frame. The output runs 0, then
// 500 (between 0 and 1000), then 1000, then 0 (between 1000 and -1000), and so on. The final 3000
// is repeated because no later frame exists to blend with, after which the buffer ends.
TEST(AudioMixer, ResamplesByLinearInterpolation)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    // Half the output rate: every other output frame lies halfway between two source frames; the last frame of a
    // one-shot is held.
    auto slow = Buffer16(*mixer, {0, 1000, -1000, 3000}, 1, 22050);
    slow->Play(false);
    EXPECT_EQ(Mix(*mixer, 9), (std::vector<int16_t>{0, 0, 500, 500, 1000, 1000, 0, 0, -1000, -1000, 1000, 1000, 3000,
                                                    3000, 3000, 3000, 0, 0}));
    // The playing frequency can be changed: double the format's rate skips every other frame.
    auto fast = Buffer16(*mixer, {10, 20, 30, 40, 50, 60}, 1, 22050);
    // 88200 against 44100 is a step of 2 source frames, so 10, 30 and 50 play and the buffer then
    // ends. A frequency of 0 restores the format's own rate.
    fast->SetFrequency(88200);
    EXPECT_EQ(fast->GetFrequency(), 88200u);
    fast->Play(false);
    EXPECT_EQ(Mix(*mixer, 4), (std::vector<int16_t>{10, 10, 30, 30, 50, 50, 0, 0}));
    fast->SetFrequency(0);
    EXPECT_EQ(fast->GetFrequency(), 22050u);
    // 48 kHz into 44.1 kHz: one second of output takes one second of the source.
    std::vector<int16_t> ramp(48000 * 2);
    for (size_t i = 0; i < ramp.size(); ++i)
    {
        // Each frame's value is its index modulo 20000, so an output value reveals which source
        // frame was read.
        ramp[i] = static_cast<int16_t>(i / 2 % 20000);
    }
    auto rate48 = Buffer16(*mixer, ramp, 2, 48000);
    rate48->Play(true);
    const std::vector<int16_t> out = Mix(*mixer, 44100);
    // Stereo 16-bit frames are 4 bytes. After 44100 output frames at a step of 48000/44100, the
    // cursor has consumed all 48000 source frames. It has wrapped to about frame 0, and the check
    // allows one frame of rounding either way.
    const uint32_t frame = rate48->GetCurrentPosition() / 4;
    EXPECT_TRUE(frame <= 1 || frame >= 47999) << frame;
    // Output frame 441 sits at source frame 480.
    EXPECT_NEAR(out[441 * 2], 480, 1);
}

// The sums 30000 + 30000 = 60000 and -60000 saturate at 32767 and -32768. In the second mix the
// one-frame b has already ended, so the result is 30000 - 1000 = 29000.
TEST(AudioMixer, SumsAreClippedTo16Bits)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    auto a = Buffer16(*mixer, {30000, -30000}, 2);
    auto b = Buffer16(*mixer, {30000, -30000}, 2);
    auto c = Buffer16(*mixer, {-1000, 1000}, 2);
    a->Play(false);
    b->Play(false);
    EXPECT_EQ(Mix(*mixer, 1), (std::vector<int16_t>{32767, -32768}));
    a->SetCurrentPosition(0);
    a->Play(false);
    c->Play(false);
    EXPECT_EQ(Mix(*mixer, 1), (std::vector<int16_t>{29000, -29000}));
}

TEST(AudioMixer, RefusesWhatItCannotPlay)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    // The rates 0, 99 and 200001 are refused, as are 24 bits, 6 channels and a size of 3 bytes,
    // which is smaller than one 4-byte stereo frame.
    EXPECT_EQ(mixer->CreateBuffer(Format(0, 16, 2), 100), nullptr);
    EXPECT_EQ(mixer->CreateBuffer(Format(99, 16, 2), 100), nullptr);
    EXPECT_EQ(mixer->CreateBuffer(Format(200001, 16, 2), 100), nullptr);
    EXPECT_EQ(mixer->CreateBuffer(Format(44100, 24, 2), 120), nullptr);
    EXPECT_EQ(mixer->CreateBuffer(Format(44100, 16, 6), 120), nullptr);
    EXPECT_EQ(mixer->CreateBuffer(Format(44100, 16, 2), 3), nullptr);
    EXPECT_EQ(mixer->CreateBuffer(Format(44100, 16, 2), AUDIO_BUFFER_MAX_BYTES + 4), nullptr);
    EXPECT_EQ(mixer->CreateStream(Format(44100, 12, 2)), nullptr);
    auto buffer = mixer->CreateBuffer(Format(44100, 16, 2), 16);
    ASSERT_NE(buffer, nullptr);
    const uint8_t bytes[16] = {};
    // Offset 10 plus 8 bytes runs past 16, so it is refused. 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32
    // bits and must still be refused. Offset 8 plus 8 fits exactly.
    EXPECT_TRUE(buffer->Write(10, bytes, 8));
    EXPECT_TRUE(buffer->Write(0xFFFFFFF0u, bytes, 0x20));
    EXPECT_FALSE(buffer->Write(8, bytes, 8));
    // The first fill ends past the 16 bytes and is refused; the second covers them exactly.
    EXPECT_TRUE(buffer->Fill(9, 0, 8));
    EXPECT_FALSE(buffer->Fill(0, 0, 16));
    // A partial frame at the end is never played.
    auto odd = mixer->CreateBuffer(Format(44100, 16, 2), 7);
    ASSERT_NE(odd, nullptr);
    odd->Play(false);
    Mix(*mixer, 2);
    EXPECT_FALSE(odd->IsPlaying());
}

TEST(AudioMixer, StreamsPlayWhatIsPushedAndWaitWhenDry)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    auto stream = mixer->CreateStream(Format(44100, 16, 2));
    ASSERT_NE(stream, nullptr);
    const int16_t first[] = {1, -1, 2, -2, 3, -3};
    // Push answers false when it succeeds. The 12 bytes are three stereo frames.
    EXPECT_FALSE(stream->Push(first, sizeof(first)));
    EXPECT_EQ(stream->GetQueuedBytes(), sizeof(first));
    // Not started: nothing is taken.
    EXPECT_EQ(Mix(*mixer, 2), (std::vector<int16_t>{0, 0, 0, 0}));
    stream->Play();
    // The last frame waits for its successor, so what arrives next joins without a seam.
    EXPECT_EQ(Mix(*mixer, 4), (std::vector<int16_t>{1, -1, 2, -2, 0, 0, 0, 0}));
    EXPECT_EQ(stream->GetPlayedFrames(), 2u);
    const int16_t second[] = {4, -4, 5, -5};
    // A partial frame is kept until its other bytes arrive.
    EXPECT_FALSE(stream->Push(second, 6));
    EXPECT_FALSE(stream->Push(reinterpret_cast<const uint8_t *>(second) + 6, 2));
    EXPECT_EQ(Mix(*mixer, 3), (std::vector<int16_t>{3, -3, 4, -4, 0, 0}));
    EXPECT_EQ(stream->GetPlayedFrames(), 4u);
    stream->Clear();
    EXPECT_EQ(stream->GetQueuedBytes(), 0u);
    EXPECT_EQ(stream->GetPlayedFrames(), 0u);
    std::vector<uint8_t> big(AUDIO_STREAM_MAX_BYTES + 4);
    // A push over the limit is refused whole, and nothing is queued.
    EXPECT_TRUE(stream->Push(big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_EQ(stream->GetQueuedBytes(), 0u);
}

TEST(AudioMixer, StreamsAreResampledAndKeepTheirClock)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    // 22050 into 44100 is a step of 0.5, and -602 halves the level.
    auto stream = mixer->CreateStream(Format(22050, 16, 1));
    stream->SetVolume(-602);
    stream->Play();
    // A long queue pushed in pieces, played out across many mixes: played bytes are dropped along the way.
    std::vector<int16_t> samples(22050);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = static_cast<int16_t>(i % 2 == 0 ? 2000 : 4000);
    }
    // Pieces of 1000 samples (2000 bytes) each, with a final piece of 50.
    for (size_t at = 0; at < samples.size(); at += 1000)
    {
        const size_t count = std::min<size_t>(1000, samples.size() - at);
        ASSERT_FALSE(stream->Push(samples.data() + at, static_cast<uint32_t>(count * 2)));
    }
    std::vector<int16_t> out;
    for (int i = 0; i < 100; ++i)
    {
        const std::vector<int16_t> piece = Mix(*mixer, 441);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    // 44100 output frames at a step of 0.5 reach all 22050 source frames. The last one waits for a
    // successor, so 22049 are counted and its 2 bytes stay queued.
    EXPECT_EQ(stream->GetPlayedFrames(), 22049u);
    EXPECT_EQ(stream->GetQueuedBytes(), 2u);
    // Halfway points and attenuated by half.
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[2], 1500);
    EXPECT_EQ(out[4], 2000);
    EXPECT_EQ(out[6], 1500);
}

TEST(AudioMixer, StreamsFasterThanTheOutputSkipFramesAsTheyArrive)
{
    auto mixer = std::make_shared<CAudioMixer>(44100);
    auto stream = mixer->CreateStream(Format(44100, 16, 1));
    // 132300 / 44100 is a step of 3 source frames.
    stream->SetFrequency(88200 * 3 / 2); // three source frames per output frame
    stream->Play();
    const int16_t samples[] = {10, 20, 30, 40, 50, 60, 70};
    ASSERT_FALSE(stream->Push(samples, sizeof(samples)));
    // Frames 0 and 3 play. Frame 6 is the next stop but has no successor yet, so the output pads
    // with zeros.
    EXPECT_EQ(Mix(*mixer, 4), (std::vector<int16_t>{10, 10, 40, 40, 0, 0, 0, 0}));
    EXPECT_EQ(stream->GetQueuedBytes(), 2u); // 70 waits for its successor
    EXPECT_EQ(stream->GetPlayedFrames(), 6u);
    const int16_t more[] = {80, 90, 100, 110};
    ASSERT_FALSE(stream->Push(more, sizeof(more)));
    // With frames 7 to 10 present, frame 6 (70) and frame 9 (100) play. The next stop is frame 12,
    // which has not arrived.
    EXPECT_EQ(Mix(*mixer, 3), (std::vector<int16_t>{70, 70, 100, 100, 0, 0}));
    // The cursor now stands one frame past what has arrived: the queue is used up, and that frame is skipped when it
    // comes.
    EXPECT_EQ(stream->GetQueuedBytes(), 0u);
    EXPECT_EQ(stream->GetPlayedFrames(), 11u);
    const int16_t last[] = {120, 130, 140};
    ASSERT_FALSE(stream->Push(last, sizeof(last)));
    // Frame 11 (120) is passed over and frame 12 (130) plays. The next stop, frame 15, is absent.
    EXPECT_EQ(Mix(*mixer, 2), (std::vector<int16_t>{130, 130, 0, 0}));
}
