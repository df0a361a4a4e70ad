// What a game hears on standard error of a file it names that is there but refused, or that it names past the
// system's path limit: the picture, sound and scenario tags, the load of a save and a screenshot say why on their own
// line, and a name far longer than a line quotes only its beginning.
#include "LayerTestSupport.h"

#include "files/CPackFile.h"
#include "graphics/ImageTestUtil.h"
#include "graphics/JpegWriter.h"
#include "graphics/PsdWriter.h"
#include "support/FifoProbe.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string NOT_LOADED = "指定されたファイルは見つからないか、非対応形式です。";
const std::string NOT_FOUND = "指定されたファイルは見つかりません。";
const std::string FIFO = "it is a FIFO (a named pipe), not a file";

class RefusedNamesTest : public LayerTagTest
{
protected:
    void SetUp() override
    {
        LayerTagTest::SetUp();
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        CDynamicVariables::GetInstance()->SetString("GameDataPath", m_directory.Path());
    }
    void TearDown() override
    {
        LayerTagTest::TearDown();
        CPackFile::ClearCache();
        CDynamicVariables::GetInstance()->SetString("GameDataPath", "");
    }

    // Boots the scenario, runs its frames with standard error captured, and gives the lines written there.
    std::vector<std::string> StandardErrorOf(const std::string &main)
    {
        Boot(main);
        ::testing::internal::CaptureStderr();
        for (int frame = 0; frame < 5; ++frame)
            Frame();
        return LogLines(::testing::internal::GetCapturedStderr());
    }

    // The one line of standard error that begins with the place.
    static std::string LineAt(const std::vector<std::string> &lines, const std::string &place)
    {
        std::string found;
        for (const std::string &line : lines)
        {
            if (line.compare(0, place.size(), place) == 0)
            {
                EXPECT_TRUE(found.empty()) << "twice: " << line;
                found = line;
            }
        }
        return found;
    }
};

// A FIFO named as a picture, a sound, a scenario or a save is refused without blocking, and the line says what it is.
TEST_F(RefusedNamesTest, AFifoIsToldForWhatItIsOnTheTagsLine)
{
    for (const char *name : {"pipe.png", "pipe.wav", "pipe.iet", "pipe.dat", "alone.png"})
        ASSERT_TRUE(testing::MakeFifo(name));
    const std::vector<std::string> lines = StandardErrorOf("[lyc id=a file=pipe.png]\n"
                                                           "[lyc id=b file=alone]\n"
                                                           "[seplay id=s file=pipe.wav]\n"
                                                           "[call file=pipe.iet]\n"
                                                           "[load file=pipe.dat]\n"
                                                           "[lyc id=c file=missing.png]\n"
                                                           "[debugprint data=done]\n[stop]\n");
    EXPECT_THAT(LineAt(lines, "main.iet(1): "), HasSubstr("[lyc file=\"pipe.png\"] " + NOT_LOADED + " (" + FIFO + ")"));
    // The spelling that was refused is named when it is not the name the tag gave.
    EXPECT_THAT(LineAt(lines, "main.iet(2): "),
                HasSubstr("[lyc file=\"alone\"] " + NOT_LOADED + " (alone.png: " + FIFO + ")"));
    EXPECT_THAT(LineAt(lines, "main.iet(3): "), HasSubstr("[seplay file=\"pipe.wav\"] "));
    EXPECT_THAT(LineAt(lines, "main.iet(3): "), HasSubstr(" (" + FIFO + ")"));
    EXPECT_THAT(LineAt(lines, "main.iet(4): "),
                HasSubstr("[call file=\"pipe.iet\" label=\"\"] " + NOT_FOUND + " (" + FIFO + ")"));
    EXPECT_THAT(LineAt(lines, "save file not read: "), HasSubstr("save file not read: pipe.dat (" + FIFO + ")"));
    // A file that is not there is told as before: nothing refused it.
    const std::string missing = LineAt(lines, "main.iet(6): ");
    EXPECT_THAT(missing, HasSubstr("[lyc file=\"missing.png\"] " + NOT_LOADED));
    EXPECT_THAT(missing, ::testing::Not(HasSubstr("it does not exist")));
    EXPECT_THAT(DebugPrints(Lines()), ::testing::Contains("done"));
}

// A name whose path would be longer than the system takes is refused with that reason at once, for each tag that
// reads a file, and its line quotes the name's first 200 characters and its length.
TEST_F(RefusedNamesTest, ANamePastThePathLimitIsRefusedWithItsReason)
{
    std::string deep;
    for (int i = 0; i < 4000; ++i)
        deep += "d/";
    const std::string picture = deep + "pic.png";
    const std::string shown = picture.substr(0, 200) + "... (" + std::to_string(picture.size()) + " bytes)";
    const std::vector<std::string> lines =
        StandardErrorOf("[lyc id=a file=\"" + picture + "\"]\n" + "[seplay id=s file=\"" + deep + "se.wav\"]\n" +
                        "[call file=\"" + deep + "a.iet\"]\n" + "[load file=\"" + deep + "a.dat\"]\n" +
                        "[takess]\n[savess file=\"" + deep + "a.png\"]\n" + "[debugprint data=done]\n[stop]\n");
    const std::string limit = " bytes, longer than the 4095 the system allows)";
    EXPECT_THAT(LineAt(lines, "main.iet(1): "),
                HasSubstr("[lyc file=\"" + shown + "\"] " + NOT_LOADED + " (its path is "));
    for (const char *place :
         {"main.iet(1): ", "main.iet(2): ", "main.iet(3): ", "save file not read: ", "main.iet(6): "})
    {
        const std::string line = LineAt(lines, place);
        EXPECT_THAT(line, HasSubstr(limit)) << place;
        EXPECT_LT(line.size(), 1000u) << place;
    }
    EXPECT_THAT(DebugPrints(Lines()), ::testing::Contains("done"));
    EXPECT_FALSE(fs::exists("d"));
}

// A picture that is there but that its loader refuses (damaged, or of a kind not read) is told on the tag's line
// with the loader's reason, once, in place of where it was looked for.
TEST_F(RefusedNamesTest, APictureThatIsThereButRefusedIsToldWithItsReasonOnce)
{
    m_directory.Write("crc.png", testing::PngWithBadChecksum());
    m_directory.Write("cmyk.jpg", testing::EncodeJpeg(4, 4, 4, std::vector<uint8_t>(4 * 4 * 4, 90)));
    testing::CPsdDocument doc;
    doc.width = 2;
    doc.height = 2;
    doc.merged.assign(3, std::vector<uint8_t>(4, 200));
    doc.version = 2;
    m_directory.Write("big.psd", testing::BuildPsd(doc));
    doc.version = 1;
    doc.resources = testing::PsdVersionInfo(false);
    m_directory.Write("flat.psd", testing::BuildPsd(doc));
    const std::vector<std::string> lines = StandardErrorOf("[lyc id=a file=crc.png]\n"
                                                           "[lyc id=b file=big.psd]\n"
                                                           "[lyc id=c file=flat]\n"
                                                           "[lyc id=d file=cmyk.jpg]\n"
                                                           "[anime mode=init id=e file=crc.png]\n"
                                                           "[debugprint data=done]\n[stop]\n");
    const std::string crc = "PNG: IDAT: CRC error";
    EXPECT_THAT(LineAt(lines, "main.iet(1): "), HasSubstr("[lyc file=\"crc.png\"] " + NOT_LOADED + " (" + crc + ")"));
    EXPECT_THAT(LineAt(lines, "main.iet(2): "),
                HasSubstr("[lyc file=\"big.psd\"] " + NOT_LOADED +
                          " (PSD: a large document (PSB, version 2): only PSD documents are read (save it as PSD or "
                          "PNG))"));
    EXPECT_THAT(LineAt(lines, "main.iet(3): "),
                HasSubstr("[lyc file=\"flat\"] " + NOT_LOADED +
                          " (flat.psd: PSD: saved without a merged image (\"Maximize Compatibility\" was off): save it "
                          "with that option on, or as PNG)"));
    EXPECT_THAT(LineAt(lines, "main.iet(4): "), HasSubstr(" (JPEG: a CMYK JPEG: only grey and RGB JPEGs are read"));
    EXPECT_THAT(LineAt(lines, "main.iet(5): "), HasSubstr("[anime file=\"crc.png\"] " + NOT_LOADED + " (" + crc + ")"));
    // Standard error hears each refusal on its tag's line alone.
    size_t told = 0;
    for (const std::string &line : lines)
        told += line.find(crc) != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 2u);
    for (const std::string &line : lines)
        EXPECT_THAT(line, ::testing::Not(HasSubstr("looked in"))) << line;
    EXPECT_THAT(DebugPrints(Lines()), ::testing::Contains("done"));
}

} // namespace
} // namespace test
} // namespace tavmere
