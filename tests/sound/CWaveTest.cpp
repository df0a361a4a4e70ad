// RIFF/WAVE sources: headers, every PCM format against sox's decoding, and intro-and-loop pairs.
#include "sound/CWave.h"
#include "SoundTestUtil.h"
#include "files/CPackFile.h"
#include "foundation/PackArchiveWriter.h"
#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// The PCM body used by every header case. Each case that opens must report this size and read back
// exactly these bytes.
const std::string kPcm = Ramp16(20, 100);

} // namespace

// The 8-bit formats are reported as 8 bits, so the source passes samples on in their stored size.
TEST(CWave, EveryPcmFormatDecodesAsSoxDoes)
{
    TempDirectory dir;
    struct Case
    {
        const char *name;
        uint32_t frequency;
        uint16_t bits;
        uint16_t channels;
    };
    for (const Case &c : {Case{"s16_stereo_44100", 44100, 16, 2}, Case{"s16_mono_22050", 22050, 16, 1},
                          Case{"u8_stereo_11025", 11025, 8, 2}, Case{"u8_mono_8000", 8000, 8, 1}})
    {
        SCOPED_TRACE(c.name);
        const std::string raw = SoundFixture(std::string(c.name) + ".wav.raw");
        ASSERT_FALSE(raw.empty());
        auto wave = OpenSource<CWave>("tone.wav", SoundFixture(std::string(c.name) + ".wav"));
        ASSERT_NE(wave, nullptr);
        EXPECT_EQ(wave->GetFrequency(), c.frequency);
        EXPECT_EQ(wave->GetBitsPerSample(), c.bits);
        EXPECT_EQ(wave->GetChannels(), c.channels);
        EXPECT_EQ(wave->GetDataSize(), raw.size());
        // 777 is odd, so reads end in the middle of a sample; the pieces must still join into the
        // reference bytes.
        EXPECT_EQ(ReadToEnd(*wave, 777), raw);
        // At the end every further read is empty; a rewind starts over.
        uint8_t byte;
        EXPECT_EQ(wave->Read(&byte, 1), 0);
        wave->Rewind();
        EXPECT_EQ(ReadToEnd(*wave, 4096), raw);
        EXPECT_EQ(wave->GetLoopPartSize(), 0u);
    }
}

TEST(CWave, HeaderLayouts)
{
    TempDirectory dir;
    WaveFormat mono;
    // An 18-byte fmt chunk: the 16 base bytes plus an extension size of 0.
    WaveFormat extended18 = mono;
    extended18.extension = U16(0);
    WaveFormat extended40 = mono;
    // A 40-byte fmt chunk: an extension size of 22 followed by 22 bytes.
    extended40.extension = U16(22) + std::string(22, '\x07');
    WaveFormat floats = mono;
    floats.formatTag = 3;
    floats.bitsPerSample = 32;
    WaveFormat extensible = mono;
    extensible.formatTag = 0xFFFE;
    extensible.extension = U16(22) + std::string(22, '\0');
    WaveFormat sixChannels = mono;
    sixChannels.channels = 6;
    WaveFormat averageOff = mono;
    // The average bytes per second and the block align are each set one away from the values the
    // other fields give. The cases below expect the open to be refused for either.
    averageOff.averageBytesError = 1;
    WaveFormat alignOff = mono;
    alignOff.blockAlignError = 1;
    WaveFormat zeroFrequency = mono;
    zeroFrequency.frequency = 0;

    const std::string list = Chunk("LIST", "INFOISFT" + U32(5) + "sox!\0");
    const std::string fact = Chunk("fact", U32(20));
    // RIFF chunks are padded to an even length. If the pad byte after these 3 bytes were not
    // skipped, the next chunk id would be read one byte off.
    const std::string odd = Chunk("junk", "abc"); // 3 bytes and a pad byte

    struct Case
    {
        const char *what;
        std::string bytes;
        bool opens;
    };
    const Case cases[] = {
        {"plain", MakeWave(mono, kPcm), true},
        {"LIST before fmt, fact between", MakeWave(mono, kPcm, list, fact), true},
        {"fmt of 18 bytes", MakeWave(extended18, kPcm), true},
        {"fmt of 40 bytes", MakeWave(extended40, kPcm, "", fact), true},
        {"odd chunks keep their pad byte", MakeWave(mono, kPcm, odd, odd + fact), true},
        {"frequency 0 opens (the player refuses it)", MakeWave(zeroFrequency, kPcm), true},
        {"float samples", MakeWave(floats, kPcm), false},
        {"extensible format", MakeWave(extensible, kPcm), false},
        {"six channels", MakeWave(sixChannels, kPcm), false},
        {"average bytes off by one", MakeWave(averageOff, kPcm), false},
        {"block align off by one", MakeWave(alignOff, kPcm), false},
        {"no data chunk", "RIFF" + U32(28) + "WAVE" + FormatChunk(mono), false},
        {"no fmt chunk", "RIFF" + U32(4) + "WAVE" + Chunk("data", kPcm), false},
        {"not RIFF", "RIFX" + MakeWave(mono, kPcm).substr(4), false},
        {"not WAVE", MakeWave(mono, kPcm).substr(0, 8) + "AVI " + MakeWave(mono, kPcm).substr(12), false},
        {"fmt cut short", MakeWave(mono, kPcm).substr(0, 30), false},
        // A size near 4 GiB must neither wrap the seek backwards into a loop nor be trusted.
        {"chunk size past the file",
         "RIFF" + U32(100) + "WAVE" + "junk" + U32(0xFFFFFFF8u) + FormatChunk(mono) + Chunk("data", kPcm), false},
        {"empty file", "", false},
    };
    // The chunk-size case is the one where adding the 8 header bytes to 0xFFFFFFF8 comes to 2^32,
    // which is 0 in 32 bits.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto wave = OpenSource<CWave>("case.wav", c.bytes);
        // A case that is refused must give no source at all, not a source that reads nothing.
        ASSERT_EQ(wave != nullptr, c.opens);
        if (wave)
        {
            EXPECT_EQ(wave->GetDataSize(), kPcm.size());
            EXPECT_EQ(ReadToEnd(*wave), kPcm);
        }
    }
}

TEST(CWave, DataThatRunsPastTheFileIsCutToWhatIsThere)
{
    TempDirectory dir;
    std::string bytes = MakeWave(WaveFormat(), kPcm);
    // Claim a gigabyte of samples.
    const size_t dataSize = bytes.size() - kPcm.size() - 4;
    // 1 << 30 bytes are claimed, where only the 40 bytes of kPcm follow.
    bytes.replace(dataSize, 4, U32(1u << 30));
    auto wave = OpenSource<CWave>("long.wav", bytes);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetDataSize(), kPcm.size());
    EXPECT_EQ(ReadToEnd(*wave), kPcm);
}

TEST(CWave, ClosedSourceReadsNothing)
{
    TempDirectory dir;
    CWave wave;
    uint8_t buffer[16];
    // A source that was never opened reads 0, where CVorbis gives -1.
    EXPECT_EQ(wave.Read(buffer, sizeof(buffer)), 0);
    wave.Rewind();
    WriteFileBytes("bad.wav", "RIFF");
    // A file of only the 4 bytes "RIFF" fails to open, and the source still reads 0 afterwards.
    EXPECT_TRUE(wave.Open(OpenGameFile("bad.wav")));
    EXPECT_EQ(wave.Read(buffer, sizeof(buffer)), 0);
    EXPECT_TRUE(wave.Open(nullptr));
}

TEST(CWave, IntroContinuesIntoItsLoopPartWithinOneRead)
{
    TempDirectory dir;
    const std::string intro = Ramp16(30, 1000);
    const std::string loop = Ramp16(50, 5000);
    WriteFileBytes("op_a.wav", MakeWave(WaveFormat(), intro));
    WriteFileBytes("op_b.wav", MakeWave(WaveFormat(), loop));
    CWave wave;
    ASSERT_FALSE(wave.Open(OpenGameFile("op_a.wav")));
    EXPECT_EQ(wave.GetLoopPartSize(), loop.size());
    std::vector<uint8_t> buffer(40);
    // 40 bytes are 20 mono 16-bit samples, leaving 20 bytes of the 60-byte intro.
    ASSERT_EQ(wave.Read(buffer.data(), 40), 40); // 20 of the intro's 30 samples
    // This read crosses the boundary. The buffer is overwritten, so it holds the intro's bytes 40
    // to 59 followed by the loop part's first 20 bytes.
    ASSERT_EQ(wave.Read(buffer.data(), 40), 40); // 10 more, then 10 of the loop part
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), intro.substr(40) + loop.substr(0, 20));
    // The reported data size is now the loop part's 100 bytes.
    EXPECT_EQ(wave.GetDataSize(), loop.size());
    // From now on the source stands on the loop part: rewinding repeats only that.
    EXPECT_EQ(ReadToEnd(wave, 7), loop.substr(20));
    wave.Rewind();
    EXPECT_EQ(ReadToEnd(wave, 64), loop);
    // Worked out once: gone or not, the answer stays.
    std::filesystem::remove("op_b.wav");
    // The file is gone, but the size found at open is still reported.
    EXPECT_EQ(wave.GetLoopPartSize(), loop.size());
}

TEST(CWave, LoopPartSizeAskedFirstAfterTheSwitchIsZero)
{
    TempDirectory dir;
    WriteFileBytes("op_a.wav", MakeWave(WaveFormat(), Ramp16(4, 0)));
    WriteFileBytes("op_b.wav", MakeWave(WaveFormat(), Ramp16(8, 0)));
    CWave wave;
    ASSERT_FALSE(wave.Open(OpenGameFile("op_a.wav")));
    uint8_t buffer[12];
    // The intro holds 8 bytes and the loop part 16, so this 12-byte read takes all of the intro
    // and the loop part's first 4 bytes.
    ASSERT_EQ(wave.Read(buffer, sizeof(buffer)), 12);
    // The loop size was not asked before the read crossed into the loop part, and asked only now
    // it comes back 0.
    EXPECT_EQ(wave.GetLoopPartSize(), 0u);
}

TEST(CWave, IntroWithoutAUsablePartnerEndsOnItsOwnData)
{
    TempDirectory dir;
    const std::string intro = Ramp16(30, 1000);
    WaveFormat stereo;
    stereo.channels = 2;
    struct Case
    {
        const char *what;
        std::string partner; // empty: no file
    };
    for (const Case &c : {Case{"missing", ""}, Case{"not a WAVE file", "RIFF\x10\0\0\0WAVEjunk"},
                          Case{"of another format", MakeWave(stereo, Ramp16(40, 0))}})
    {
        SCOPED_TRACE(c.what);
        // Removed first so the previous case's partner cannot be found.
        std::filesystem::remove("se_b.wav");
        if (!c.partner.empty())
        {
            WriteFileBytes("se_b.wav", c.partner);
        }
        auto wave = OpenSource<CWave>("se_a.wav", MakeWave(WaveFormat(), intro));
        ASSERT_NE(wave, nullptr);
        // With no usable partner, no loop part is reported.
        EXPECT_EQ(wave->GetLoopPartSize(), 0u);
        EXPECT_EQ(ReadToEnd(*wave, 25), intro);
        uint8_t byte;
        EXPECT_EQ(wave->Read(&byte, 1), 0);
        // The intro is still there to be played again.
        wave->Rewind();
        EXPECT_EQ(ReadToEnd(*wave, 25), intro);
    }
}

TEST(CWave, PairInsideAPackArchiveFindsItsPartnerThere)
{
    TempDirectory dir;
    const std::string intro = Ramp16(6, 10);
    const std::string loop = Ramp16(9, 90);
    // Cleared first so no archive cached by an earlier test is used to find these files.
    CPackFile::ClearCache();
    WriteFileBytes("game.pfs", BuildPackArchive(PACK_KIND::PF2, {{"bgm\\op_a.wav", MakeWave(WaveFormat(), intro)},
                                                                 {"bgm\\op_b.wav", MakeWave(WaveFormat(), loop)}}));
    // From here on, names given to OpenGameFile are looked up inside game.pfs.
    CPackFile::SetCurrentArchivePath("game.pfs");
    CWave wave;
    ASSERT_FALSE(wave.Open(OpenGameFile("bgm\\op_a.wav")));
    EXPECT_EQ(wave.GetLoopPartSize(), loop.size());
    // The partner is found in the same archive. 5-byte reads end mid-sample and cross the join
    // between the two files.
    EXPECT_EQ(ReadToEnd(wave, 5), intro + loop);
    CPackFile::ClearCache();
    // The archive path is set back to "root.pfs" so that later tests do not open files from
    // game.pfs.
    CPackFile::SetCurrentArchivePath("root.pfs");
}
