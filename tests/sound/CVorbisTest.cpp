// Ogg Vorbis sources: decoding against sox's, stream information, loop pairs and damaged streams.
#include "sound/CVorbis.h"
#include "SoundTestUtil.h"
#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Every Ogg page after the first `keep` pages gets one byte of its body flipped, so its checksum fails.
std::string DamagePages(std::string bytes, int keep)
{
    // Each "OggS" found counts as one page start, and the search resumes four bytes on, so the
    // same match is never counted twice.
    int page = 0;
    for (size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 4))
    {
        // With keep at 2, pages 0 and 1 are left as they are and every page from index 2 on is
        // changed. A page whose byte 40 would lie past the end of the string is skipped.
        if (page++ >= keep && at + 40 < bytes.size())
        {
            // XOR with 0x5A changes the byte whatever its value, since 0x5A is not zero.
            bytes[at + 40] = static_cast<char>(bytes[at + 40] ^ 0x5A);
        }
    }
    return bytes;
}

} // namespace

TEST(CVorbis, DecodesAsSoxDoes)
{
    TempDirectory dir;
    struct Case
    {
        const char *name;
        uint32_t frequency;
        uint16_t channels;
    };
    for (const Case &c : {Case{"mono_22050", 22050, 1}, Case{"stereo_44100", 44100, 2}})
    {
        SCOPED_TRACE(c.name);
        const std::string raw = SoundFixture(std::string(c.name) + ".ogg.raw");
        ASSERT_FALSE(raw.empty());
        auto vorbis = OpenSource<CVorbis>("music.ogg", SoundFixture(std::string(c.name) + ".ogg"));
        ASSERT_NE(vorbis, nullptr);
        EXPECT_EQ(vorbis->GetFrequency(), c.frequency);
        EXPECT_EQ(vorbis->GetChannels(), c.channels);
        EXPECT_EQ(vorbis->GetBitsPerSample(), 16);
        EXPECT_EQ(vorbis->GetDataSize(), raw.size());
        EXPECT_EQ(ReadToEnd(*vorbis, 1000), raw);
        uint8_t byte[2];
        // Past the end, Read gives 0, which tells a finished stream apart from the -1 of a source
        // that failed to open.
        EXPECT_EQ(vorbis->Read(byte, 2), 0);
        // Rewinding decodes the same bytes again from memory.
        std::filesystem::remove("music.ogg");
        vorbis->Rewind();
        EXPECT_EQ(ReadToEnd(*vorbis, 4096), raw);
        // A file with no partner reports no loop part.
        EXPECT_EQ(vorbis->GetLoopPartSize(), 0u);
    }
}

// Before any open and after each failed open, Read gives -1, and a Rewind does not change that.
TEST(CVorbis, FailedOpenLeavesASourceThatReadsMinusOne)
{
    TempDirectory dir;
    CVorbis vorbis;
    uint8_t buffer[8];
    EXPECT_EQ(vorbis.Read(buffer, sizeof(buffer)), -1);
    for (const std::string &bytes :
         {std::string("RIFF....WAVE"), std::string(), SoundFixture("mono_22050.ogg").substr(0, 100)})
    {
        WriteFileBytes("bad.ogg", bytes);
        // Open returns true on failure and false on success.
        EXPECT_TRUE(vorbis.Open(OpenGameFile("bad.ogg")));
        EXPECT_EQ(vorbis.Read(buffer, sizeof(buffer)), -1);
        vorbis.Rewind();
        EXPECT_EQ(vorbis.Read(buffer, sizeof(buffer)), -1);
    }
    // A second open replaces the first.
    WriteFileBytes("good.ogg", SoundFixture("mono_22050.ogg"));
    ASSERT_FALSE(vorbis.Open(OpenGameFile("good.ogg")));
    WriteFileBytes("bad.ogg", "OggS but not really");
    // A failed open after a good one drops the good stream: Read gives -1 instead of its samples.
    EXPECT_TRUE(vorbis.Open(OpenGameFile("bad.ogg")));
    EXPECT_EQ(vorbis.Read(buffer, sizeof(buffer)), -1);
}

TEST(CVorbis, IntroContinuesIntoItsLoopPart)
{
    TempDirectory dir;
    const std::string intro = SoundFixture("pair_a.ogg.raw");
    const std::string loop = SoundFixture("pair_b.ogg.raw");
    WriteFileBytes("op_b.ogg", SoundFixture("pair_b.ogg"));
    auto vorbis = OpenSource<CVorbis>("op_a.ogg", SoundFixture("pair_a.ogg"));
    ASSERT_NE(vorbis, nullptr);
    // The loop part's size is known right after the open, before any read has reached it.
    EXPECT_EQ(vorbis->GetLoopPartSize(), loop.size());
    // One read-through gives the intro followed by the partner's samples with no stop at the
    // intro's end.
    EXPECT_EQ(ReadToEnd(*vorbis, 3000), intro + loop);
    // After the switch, the data size is the loop part's.
    EXPECT_EQ(vorbis->GetDataSize(), loop.size());
    vorbis->Rewind();
    // A rewind after the switch restarts at the loop part, not at the intro.
    EXPECT_EQ(ReadToEnd(*vorbis, 3000), loop);
    std::filesystem::remove("op_b.ogg");
    // The size is kept once worked out, even with the partner file gone.
    EXPECT_EQ(vorbis->GetLoopPartSize(), loop.size());
}

TEST(CVorbis, IntroWithoutAUsablePartnerEndsOnItsOwnData)
{
    TempDirectory dir;
    const std::string intro = SoundFixture("pair_a.ogg.raw");
    for (const std::string &partner :
         {std::string(), SoundFixture("s16_mono_22050.wav"), SoundFixture("stereo_44100.ogg")})
    {
        // Removed first so no partner left from the previous case is found.
        std::filesystem::remove("op_b.ogg");
        if (!partner.empty())
        {
            WriteFileBytes("op_b.ogg", partner);
        }
        auto vorbis = OpenSource<CVorbis>("op_a.ogg", SoundFixture("pair_a.ogg"));
        ASSERT_NE(vorbis, nullptr);
        // In each case the intro reads to its end and stops there, with no partner samples after
        // it.
        EXPECT_EQ(ReadToEnd(*vorbis, 1000), intro);
        uint8_t byte[2];
        EXPECT_EQ(vorbis->Read(byte, 2), 0);
        vorbis->Rewind();
        EXPECT_EQ(ReadToEnd(*vorbis, 1000), intro);
    }
}

TEST(CVorbis, DamagedStreamEndsInsteadOfReadingForever)
{
    TempDirectory dir;
    const std::string raw = SoundFixture("long_noise.ogg.raw");
    // Headers intact, every audio page damaged: the decoder reports gaps, and the read ends on them.
    auto vorbis = OpenSource<CVorbis>("damaged.ogg", DamagePages(SoundFixture("long_noise.ogg"), 2));
    ASSERT_NE(vorbis, nullptr);
    // The check is that this returns at all. Damaged pages are lost, so less comes out than the
    // reference holds.
    const std::string decoded = ReadToEnd(*vorbis, 1u << 20);
    EXPECT_LT(decoded.size(), raw.size());
    uint8_t byte[4];
    EXPECT_EQ(vorbis->Read(byte, 4), 0);
    // A stream cut in the middle gives what precedes the cut.
    auto cut = OpenSource<CVorbis>("cut.ogg", SoundFixture("long_noise.ogg").substr(0, 9000));
    ASSERT_NE(cut, nullptr);
    const std::string head = ReadToEnd(*cut, 1u << 20);
    EXPECT_GT(head.size(), 0u);
    EXPECT_LT(head.size(), raw.size());
    // What comes out is an exact prefix of the reference decoding.
    EXPECT_EQ(head, raw.substr(0, head.size()));
}
