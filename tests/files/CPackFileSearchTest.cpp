// What the look-up of a name that did not open searched: the archives, and an entry that differs from the name in
// letter case alone, as the messages about missing files tell them.
#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"
#include "foundation/PackArchiveWriter.h"
#include "foundation/StringUtil.h"
#include "foundation/TempDirectory.h"
#include "platform/HostPath.h"

#include <gtest/gtest.h>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

class PackFileSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
    }
    void TearDown() override
    {
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        SetHostPathCharset(CHARSET::SJIS);
    }

    // Looks the name up as the engine does; then what the look-up searched.
    CPackFile::CSearch Missing(const std::string &name)
    {
        CTavmerePackFile file;
        EXPECT_TRUE(file.Open(name)) << name;
        return CPackFile::DescribeSearch(name);
    }

    TempDirectory m_directory;
};

TEST_F(PackFileSearchTest, AnEntryInAnotherLetterCaseIsFoundInTheArchivesSearched)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF2, {{"Scenario\\Title.iet", "x"}}));
    WriteFileBytes("root.pfs.001", BuildPackArchive(PACK_KIND::PF2, {{"image\\BG.png", "y"}}));
    WriteFileBytes("voice.pfs", BuildPackArchive(PACK_KIND::PF0, {{"a01.ogg", "z"}}));
    struct Case
    {
        std::string name;
        std::vector<std::string> archives;
        std::string caseName;
        std::string caseArchive;
    };
    // The patches searched with the game's archive are named after it.
    const std::vector<std::string> root = {"root.pfs", "root.pfs.001"};
    const std::vector<std::string> rootAndVoice = {"root.pfs", "root.pfs.001", "voice.pfs"};
    const Case cases[] = {
        {"scenario/title.iet", root, "Scenario\\Title.iet", "root.pfs"},
        {"SCENARIO\\TITLE.IET", root, "Scenario\\Title.iet", "root.pfs"},
        // An entry of a patch is named with the patch that holds it.
        {"Image/bg.PNG", root, "image\\BG.png", "root.pfs.001"},
        // An archive named by the first folder: the name to write keeps that folder.
        {"voice/A01.ogg", rootAndVoice, "voice\\a01.ogg", "voice.pfs"},
        // Nothing near it: only the archives searched.
        {"voice/a02.ogg", rootAndVoice, "", ""},
        {"scenario/title", root, "", ""},
    };
    for (const Case &c : cases)
    {
        const CPackFile::CSearch search = Missing(c.name);
        EXPECT_EQ(search.archives, c.archives) << c.name;
        EXPECT_EQ(search.caseName, c.caseName) << c.name;
        EXPECT_EQ(search.caseArchive, c.caseArchive) << c.name;
    }
}

TEST_F(PackFileSearchTest, OnlyArchivesThatMountedAreSearched)
{
    // A file of the archive's name that is no archive holds nothing.
    WriteFileBytes("root.pfs", "not an archive");
    EXPECT_TRUE(Missing("image/sky.png").archives.empty());
    CPackFile::ClearCache();
    CPackFile::SetCurrentArchivePath("none.pfs");
    EXPECT_TRUE(Missing("image/sky.png").archives.empty());
}

TEST_F(PackFileSearchTest, PatchesAreNamedInTheOrderTheyWereMergedAndOnlyWhenTheyMounted)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF0, {{"a.png", "x"}}));
    WriteFileBytes("root.pfs.000", BuildPackArchive(PACK_KIND::PF1, {{"b.png", "y"}}));
    WriteFileBytes("root.pfs.002", "not an archive");
    WriteFileBytes("root.pfs.010", BuildPackArchive(PACK_KIND::PF3, {{"c.png", "z"}}));
    EXPECT_EQ(Missing("d.png").archives, (std::vector<std::string>{"root.pfs", "root.pfs.000", "root.pfs.010"}));
}

// A large archive is searched for the entry in another letter case through its folded names: every entry is still
// found, and an archive mounted again after the cache was cleared is searched as it now is.
TEST_F(PackFileSearchTest, AnEntryInAnotherLetterCaseIsFoundAmongManyEntries)
{
    std::vector<PackEntry> entries;
    for (int i = 0; i < 20000; ++i)
    {
        entries.push_back({"image\\Bg" + std::to_string(i) + ".png", "x"});
    }
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF2, entries));
    for (const int i : {0, 1, 9999, 19999})
    {
        const std::string written = "image/bg" + std::to_string(i) + ".png";
        EXPECT_EQ(Missing(written).caseName, "image\\Bg" + std::to_string(i) + ".png") << written;
    }
    EXPECT_EQ(Missing("image/bg20000.png").caseName, "");
    // Alike but for a letter that is no letter's other case.
    EXPECT_EQ(Missing("image/bh1.png").caseName, "");

    CPackFile::ClearCache();
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF2, {{"Other.png", "y"}}));
    EXPECT_EQ(Missing("image/bg1.png").caseName, "");
    EXPECT_EQ(Missing("other.PNG").caseName, "Other.png");
}

TEST_F(PackFileSearchTest, LettersAreFoldedOnlyWhereTheyAreCharacters)
{
    // Shift_JIS "ア" is 0x83 0x41: its trail byte is an "A", and "ヂ" (0x83 0x61) is another character, not the
    // same one in small letters.
    SetHostPathCharset(CHARSET::SJIS);
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF2, {{"\x83\x41.png", "x"}, {"Sub\\\x83\x41.PNG", "y"}}));
    EXPECT_EQ(Missing("\x83\x61.png").caseName, "");
    EXPECT_EQ(Missing("sub\\\x83\x41.png").caseName, "Sub\\\x83\x41.PNG");
    // In UTF-8 no byte of a multibyte character is a letter.
    CPackFile::ClearCache();
    SetHostPathCharset(CHARSET::UTF8);
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF2, {{"\xe7\x94\xbb\xe5\x83\x8f\\Bg.png", "x"}}));
    EXPECT_EQ(Missing("\xe7\x94\xbb\xe5\x83\x8f/bg.PNG").caseName, "\xe7\x94\xbb\xe5\x83\x8f\\Bg.png");
}

} // namespace
