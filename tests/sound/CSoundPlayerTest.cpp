// The streaming player on a mixer run by hand, one engine frame (1/60 s of output) at a time, so that refills, loops
// and the end countdown are checked on the samples that come out.
#include "sound/CSoundPlayer.h"
#include "SoundTestUtil.h"
#include "foundation/TempDirectory.h"
#include "sound/CWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

constexpr uint32_t kFrameOutput = 735; // 44100 / 60

// PCM in memory, with switches for the failures a real source can have.
class CMemorySound : public ISound
{
public:
    CMemorySound(uint32_t frequency, uint16_t bits, uint16_t channels, std::string pcm)
        : m_frequency(frequency), m_bits(bits), m_channels(channels), m_pcm(std::move(pcm))
    {}
    bool Open(const std::shared_ptr<CFile> &) override { return false; }
    int32_t Read(uint8_t *buffer, uint32_t length) override
    {
        if (lost)
        {
            return -1;
        }
        if (emptyAfterRewind && rewinds > 1)
        {
            return 0;
        }
        const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(m_pcm.size() - m_position));
        std::memcpy(buffer, m_pcm.data() + m_position, n);
        m_position += n;
        return static_cast<int32_t>(n);
    }
    void Rewind() override
    {
        m_position = 0;
        ++rewinds;
    }
    uint32_t GetFrequency() override { return m_frequency; }
    uint16_t GetBitsPerSample() override { return m_bits; }
    uint16_t GetChannels() override { return m_channels; }
    uint32_t GetDataSize() override { return static_cast<uint32_t>(m_pcm.size()); }
    uint32_t GetLoopPartSize() override { return 0; }

    bool lost = false;
    bool emptyAfterRewind = false;
    int rewinds = 0;

private:
    uint32_t m_frequency;
    uint16_t m_bits;
    uint16_t m_channels;
    std::string m_pcm;
    size_t m_position = 0;
};

// Mono 16-bit samples 1, 2, 3, ... (never 0, so silence shows).
std::string Counting(int samples, int start = 1)
{
    std::string out;
    for (int i = 0; i < samples; ++i)
    {
        out += U16(static_cast<uint16_t>(start + i % 30000));
    }
    return out;
}

std::vector<int16_t> Samples(const std::string &pcm)
{
    std::vector<int16_t> out(pcm.size() / 2);
    std::memcpy(out.data(), pcm.data(), out.size() * 2);
    return out;
}

// A player on a hand-run mixer that counts its finish calls and the frame they came in.
class CPlayerRun
{
public:
    CPlayerRun() : player(std::make_shared<CSoundPlayer>(nullptr, hand.mixer))
    {
        player->SetFinishHandler([this] {
            ++finished;
            finishFrame = frames;
        });
    }

    // n engine frames: 1/60 s of output, then the player's update.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            hand.Run(kFrameOutput);
            ++frames;
            player->Update();
        }
    }

    std::vector<int16_t> Left() const { return LeftOf(hand.output); }

    CHandMixer hand;
    std::shared_ptr<CSoundPlayer> player;
    int frames = 0;
    int finished = 0;
    int finishFrame = -1;
};

} // namespace

TEST(CSoundPlayer, VolumeAndPanInHundredthsOfADecibel)
{
    const std::pair<int, int> volumes[] = {{1, -6000}, {10, -4000}, {100, -2000}, {500, -602}, {999, -1},
                                           {1000, 0},  {1500, 0},   {0, -10000},  {-3, -10000}};
    for (const auto &v : volumes)
    {
        EXPECT_EQ(CSoundPlayer::VolumeToHundredths(v.first), v.second) << v.first;
    }
    const std::pair<int, int> pans[] = {{-1000, -10000}, {-2000, -10000}, {1000, 10000}, {2000, 10000}, {0, 0},
                                        {500, 602},      {999, 6000},     {-500, -602},  {-999, -6000}, {1, 1}};
    for (const auto &p : pans)
    {
        EXPECT_EQ(CSoundPlayer::PanToHundredths(p.first), p.second) << p.first;
    }
}

TEST(CSoundPlayer, RingOfTwoHalvesAndWholeBuffers)
{
    auto stereo = std::make_shared<CMemorySound>(44100, 16, 2, std::string(1000, '\1'));
    CHandMixer hand;
    CSoundPlayer player(nullptr, hand.mixer);
    ASSERT_FALSE(player.Open(stereo, false));
    EXPECT_EQ(player.GetHalfSize(), 176400u);
    EXPECT_EQ(player.GetBufferSize(), 352800u);
    ASSERT_FALSE(player.Open(stereo, true));
    EXPECT_EQ(player.GetBufferSize(), 1000u);

    TempDirectory dir;
    WriteFileBytes("op_a.wav", MakeWave(WaveFormat(), Counting(300)));
    WriteFileBytes("op_b.wav", MakeWave(WaveFormat(), Counting(500)));
    auto pair = OpenSource<CWave>("op_a.wav", MakeWave(WaveFormat(), Counting(300)));
    ASSERT_NE(pair, nullptr);
    ASSERT_FALSE(player.Open(pair, true));
    EXPECT_EQ(player.GetBufferSize(), 1600u);
}

TEST(CSoundPlayer, RefusesFormatsTheMixerCannotPlay)
{
    CHandMixer hand;
    CSoundPlayer player(nullptr, hand.mixer);
    for (const auto &format : {std::make_tuple(0u, 16, 2), std::make_tuple(44100u, 12, 1),
                               std::make_tuple(44100u, 0, 1), std::make_tuple(44100u, 16, 3)})
    {
        auto sound = std::make_shared<CMemorySound>(std::get<0>(format), static_cast<uint16_t>(std::get<1>(format)),
                                                    static_cast<uint16_t>(std::get<2>(format)), std::string(64, 'x'));
        EXPECT_TRUE(player.Open(sound, false));
        EXPECT_TRUE(player.Play(false));
        EXPECT_EQ(player.GetState(), ISoundPlayer::STOPPED);
    }
    EXPECT_TRUE(player.Open(nullptr, false));
}

TEST(CSoundPlayer, ShortOneShotPlaysOutThenFinishesWhenTheCursorPassesTheMiddle)
{
    CPlayerRun run;
    const std::string pcm = Counting(13230); // 0.3 s
    ASSERT_FALSE(run.player->Open(std::make_shared<CMemorySound>(44100, 16, 1, pcm), false));
    ASSERT_FALSE(run.player->Play(false));
    EXPECT_EQ(run.player->GetState(), ISoundPlayer::ONCE);
    EXPECT_FALSE(run.player->Play(false)); // already playing: nothing changes
    run.Frames(59);
    EXPECT_EQ(run.finished, 0);
    run.Frames(3);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.finishFrame, 61); // the first frame whose cursor is past 44100 frames
    EXPECT_EQ(run.player->GetState(), ISoundPlayer::STOPPED);
    const std::vector<int16_t> left = run.Left();
    const std::vector<int16_t> expected = Samples(pcm);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), left.begin()));
    EXPECT_TRUE(std::all_of(left.begin() + 13230, left.end(), [](int16_t s) { return s == 0; }));
    run.Frames(5);
    EXPECT_EQ(run.finished, 1);
}

TEST(CSoundPlayer, LoopedSoundRepeatsWithoutAGap)
{
    CPlayerRun run;
    const std::string pcm = Counting(13230);
    auto sound = std::make_shared<CMemorySound>(44100, 16, 1, pcm);
    ASSERT_FALSE(run.player->Open(sound, false));
    ASSERT_FALSE(run.player->Play(true));
    EXPECT_EQ(run.player->GetState(), ISoundPlayer::LOOP);
    EXPECT_EQ(sound->rewinds, 4); // three whole runs and part of a fourth fill the first half
    run.Frames(240);              // 4 s: both halves refilled twice
    const std::vector<int16_t> left = run.Left();
    const std::vector<int16_t> once = Samples(pcm);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(left[i], once[i % once.size()]) << i;
    }
    EXPECT_EQ(run.finished, 0);
}

TEST(CSoundPlayer, LongOneShotIsHeardToItsLastSample)
{
    CPlayerRun run;
    const std::string pcm = Counting(44100 + 22050); // 1.5 s: the end lies in the second half
    auto sound = std::make_shared<CMemorySound>(44100, 16, 1, pcm);
    ASSERT_FALSE(run.player->Open(sound, false));
    ASSERT_FALSE(run.player->Play(false));
    run.Frames(200);
    ASSERT_EQ(run.finished, 1);
    EXPECT_GE(run.finishFrame, 120); // the cursor has left the half with the last bytes
    EXPECT_LE(run.finishFrame, 122);
    const std::vector<int16_t> left = run.Left();
    const std::vector<int16_t> expected = Samples(pcm);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), left.begin()));
    EXPECT_TRUE(std::all_of(left.begin() + static_cast<std::ptrdiff_t>(expected.size()), left.end(),
                            [](int16_t s) { return s == 0; }));

    // Stopped while the end is being counted down, and started again: the new run is heard to its end too.
    run.finished = 0;
    ASSERT_FALSE(run.player->Play(false));
    run.Frames(62); // the refill that reads the last bytes has started the countdown
    run.player->Stop();
    EXPECT_EQ(run.finished, 0);
    const size_t restart = run.hand.output.size() / 2;
    ASSERT_FALSE(run.player->Play(false));
    run.Frames(200);
    EXPECT_EQ(run.finished, 1);
    const std::vector<int16_t> again = run.Left();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), again.begin() + static_cast<std::ptrdiff_t>(restart)));
}

TEST(CSoundPlayer, SilenceMatchesTheSampleSize)
{
    CPlayerRun run;
    // 8-bit silence is 128: padding with 0 would come out at full negative scale.
    ASSERT_FALSE(run.player->Open(std::make_shared<CMemorySound>(44100, 8, 2, std::string(200, '\x90')), false));
    ASSERT_FALSE(run.player->Play(false));
    run.Frames(70);
    EXPECT_EQ(run.finished, 1);
    const std::vector<int16_t> &out = run.hand.output;
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 200, [](int16_t s) { return s == 0x1000; }));
    EXPECT_TRUE(std::all_of(out.begin() + 200, out.end(), [](int16_t s) { return s == 0; }));
}

TEST(CSoundPlayer, StreamedPairPlaysTheIntroOnceThenOnlyTheLoopPart)
{
    TempDirectory dir;
    const std::string intro = Counting(17640, 1);    // 0.4 s
    const std::string loop = Counting(30870, 20001); // 0.7 s
    WaveFormat format;
    format.frequency = 44100;
    WriteFileBytes("op_b.wav", MakeWave(format, loop));
    auto sound = OpenSource<CWave>("op_a.wav", MakeWave(format, intro));
    ASSERT_NE(sound, nullptr);
    CPlayerRun run;
    ASSERT_FALSE(run.player->Open(sound, false));
    ASSERT_FALSE(run.player->Play(true));
    run.Frames(240);
    const std::vector<int16_t> left = run.Left();
    const std::vector<int16_t> a = Samples(intro);
    const std::vector<int16_t> b = Samples(loop);
    ASSERT_TRUE(std::equal(a.begin(), a.end(), left.begin()));
    for (size_t i = a.size(); i < left.size(); ++i)
    {
        ASSERT_EQ(left[i], b[(i - a.size()) % b.size()]) << i;
    }

    // Stopped and started again: the intro has been passed, so the loop part starts.
    run.player->Stop();
    EXPECT_EQ(run.finished, 0);
    const size_t restart = run.hand.output.size() / 2;
    ASSERT_FALSE(run.player->Play(false));
    run.Frames(30);
    const std::vector<int16_t> again = run.Left();
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 10000, again.begin() + static_cast<std::ptrdiff_t>(restart)));
}

TEST(CSoundPlayer, WholeOneShotStopsByItselfAndFinishes)
{
    CPlayerRun run;
    const std::string pcm = Counting(4500); // ends in the seventh frame
    ASSERT_FALSE(run.player->Open(std::make_shared<CMemorySound>(44100, 16, 1, pcm), true));
    ASSERT_FALSE(run.player->Play(false));
    run.Frames(6);
    EXPECT_EQ(run.finished, 0);
    run.Frames(1);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.player->GetState(), ISoundPlayer::STOPPED);
    const std::vector<int16_t> left = run.Left();
    EXPECT_EQ(std::vector<int16_t>(left.begin(), left.begin() + 4500), Samples(pcm));
    // Looped whole, it goes on by itself.
    ASSERT_FALSE(run.player->Play(true));
    run.Frames(30);
    EXPECT_EQ(run.player->GetState(), ISoundPlayer::LOOP);
    EXPECT_EQ(run.finished, 1);
}

TEST(CSoundPlayer, BrokenSourcesEndTheSound)
{
    {
        // No data at all cannot be played.
        CPlayerRun run;
        ASSERT_FALSE(run.player->Open(std::make_shared<CMemorySound>(44100, 16, 1, ""), false));
        EXPECT_TRUE(run.player->Play(false));
        EXPECT_EQ(run.player->GetBufferSize(), 0u);
    }
    {
        // A source that loses its data mid-stream stops at once and reports the end.
        CPlayerRun run;
        auto sound = std::make_shared<CMemorySound>(44100, 16, 1, Counting(100000));
        ASSERT_FALSE(run.player->Open(sound, false));
        ASSERT_FALSE(run.player->Play(true));
        sound->lost = true;
        run.Frames(2);
        EXPECT_EQ(run.player->GetState(), ISoundPlayer::STOPPED);
        EXPECT_EQ(run.finished, 1);
    }
    {
        // A looped source that has nothing after a rewind: the refill is padded with silence, never stale sound,
        // and the loop ends once what it had has played.
        CPlayerRun run;
        const std::string pcm = Counting(50000);
        auto sound = std::make_shared<CMemorySound>(44100, 16, 1, pcm);
        ASSERT_FALSE(run.player->Open(sound, false));
        ASSERT_FALSE(run.player->Play(true));
        sound->emptyAfterRewind = true;
        run.Frames(200);
        EXPECT_EQ(run.player->GetState(), ISoundPlayer::STOPPED);
        EXPECT_EQ(run.finished, 1);
        const std::vector<int16_t> left = run.Left();
        const std::vector<int16_t> expected = Samples(pcm);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), left.begin()));
        EXPECT_TRUE(std::all_of(left.begin() + 50000, left.end(), [](int16_t s) { return s == 0; }));
    }
}

TEST(CSoundPlayer, VolumeAndPanReachTheOutput)
{
    CPlayerRun run;
    // Set before there is a buffer: kept and applied to the buffer when it is made.
    run.player->SetVolume(500);
    EXPECT_EQ(run.player->GetVolume(), 500);
    ASSERT_FALSE(run.player->Open(std::make_shared<CMemorySound>(44100, 16, 2, std::string(40000, '\0')), false));
    run.player->Release();
    EXPECT_EQ(run.player->GetVolume(), 500);
    std::string pcm;
    for (int i = 0; i < 10000; ++i)
    {
        pcm += U16(10000) + U16(10000);
    }
    ASSERT_FALSE(run.player->Open(std::make_shared<CMemorySound>(44100, 16, 2, pcm), false));
    ASSERT_FALSE(run.player->Play(false));
    run.Frames(1);
    EXPECT_NEAR(run.hand.output[0], 5000, 2);
    EXPECT_NEAR(run.hand.output[1], 5000, 2);
    run.player->SetVolume(1000);
    run.player->SetPan(1000);
    EXPECT_EQ(run.player->GetPan(), 1000);
    const std::vector<int16_t> panned = run.hand.Run(1);
    EXPECT_EQ(panned, (std::vector<int16_t>{0, 10000}));
    run.player->SetPan(-500);
    const std::vector<int16_t> left = run.hand.Run(1);
    EXPECT_NEAR(left[0], 10000, 1);
    EXPECT_NEAR(left[1], 5000, 2);
}

TEST(CSoundPlayer, AWholeOneShotStartsFromItsFirstPartAndIsHeardWholeToItsEnd)
{
    // 3 s: starting it decodes only its first 100 ms; the rest follows ahead of the play cursor.
    CPlayerRun run;
    const std::string pcm = Counting(3 * 44100);
    auto sound = std::make_shared<CMemorySound>(44100, 16, 1, pcm);
    ASSERT_FALSE(run.player->Open(sound, true));
    EXPECT_EQ(run.player->GetBufferSize(), pcm.size());
    ASSERT_FALSE(run.player->Play(false));
    std::vector<uint8_t> rest(pcm.size());
    EXPECT_EQ(sound->Read(rest.data(), static_cast<uint32_t>(rest.size())), int32_t(pcm.size() - 44100 / 10 * 2))
        << "only the first part was read";
    sound->Rewind();
    ASSERT_FALSE(run.player->Play(false)) << "already playing: nothing changes";
    run.player->Stop();
    ASSERT_FALSE(run.player->Play(false));
    run.Frames(200);
    EXPECT_EQ(run.finished, 1);
    const std::vector<int16_t> left = run.Left();
    const std::vector<int16_t> expected = Samples(pcm);
    ASSERT_GE(left.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), left.begin())) << "every sample in order, no gap";
    EXPECT_TRUE(std::all_of(left.begin() + expected.size(), left.end(), [](int16_t s) { return s == 0; }));
}
