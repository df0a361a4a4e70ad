#include "platform/HostPath.h"

#include "foundation/CFile.h"
#include "foundation/StringUtil.h"
#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavmere;
using tavmere::testing::TempDirectory;

TEST(HostPath, BackslashesBecomeSlashesOutsideMultibyteCharacters)
{
    SetHostPathCharset(CHARSET::SJIS);
    struct
    {
        std::string game;
        std::string host;
    } const cases[] = {
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"a/b\\c", "a/b/c"},
        // 0x95 0x5C is one Shift_JIS character: its trail byte is no separator.
        {"dir\\\x95\\.txt", "dir/\x95\\.txt"},
        {"\x95\\\\x", "\x95\\/x"},
        // A lead byte at the very end promises a trail byte that is not there.
        {"x\\\x95", "x/\x95"},
    };
    TempDirectory dir;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.game);
        EXPECT_EQ(ToHostPath(c.game), c.host);
    }

    // Under UTF-8 no byte below 0x80 is ever a trail byte.
    SetHostPathCharset(CHARSET::UTF8);
    EXPECT_EQ(ToHostPath("\xe3\x81\x82\\b"), "\xe3\x81\x82/b");
    SetHostPathCharset(CHARSET::SJIS);
}

TEST(HostPath, MissingNamesAreMatchedIgnoringCaseDirectoryByDirectory)
{
    TempDirectory dir;
    dir.Write("Data/Image/BG.png", "png");
    dir.Write("Data/readme.TXT", "txt");
    EXPECT_EQ(ToHostPath("data\\image\\bg.PNG"), "Data/Image/BG.png");
    EXPECT_EQ(ToHostPath("DATA\\README.txt"), "Data/readme.TXT");
    // The exact name wins without looking further; unmatched components stay as named.
    EXPECT_EQ(ToHostPath("Data\\readme.TXT"), "Data/readme.TXT");
    EXPECT_EQ(ToHostPath("data\\new\\file.txt"), "Data/new/file.txt");
    EXPECT_EQ(ToHostPath(dir.Path() + "/DATA/IMAGE"), dir.Path() + "/Data/Image");

    CFile file;
    ASSERT_FALSE(file.Open("data\\IMAGE\\bg.png"));
    EXPECT_EQ(file.GetPath(), "data\\IMAGE\\bg.png");
    char buffer[3];
    EXPECT_EQ(file.Read(buffer, 3), 3);
}

TEST(HostPath, NewEntriesAreSeenRightAfterTheyAreMade)
{
    TempDirectory dir;
    dir.Write("Folder/a.txt", "a");
    EXPECT_EQ(ToHostPath("folder\\A.TXT"), "Folder/a.txt");
    EXPECT_EQ(ToHostPath("folder\\B.TXT"), "Folder/B.TXT");
    dir.Write("Folder/b.txt", "b");
    EXPECT_EQ(ToHostPath("folder\\B.TXT"), "Folder/b.txt");
    std::filesystem::remove("Folder/b.txt");
    EXPECT_EQ(ToHostPath("folder\\B.TXT"), "Folder/B.TXT");
}

TEST(HostPath, DirectoriesDoNotOpenForReading)
{
    TempDirectory dir;
    dir.Write("Sub/x.txt", "x");
    EXPECT_EQ(OpenHostFileForReading("sub"), nullptr);
    EXPECT_EQ(OpenHostFileForReading(""), nullptr);
    std::FILE *handle = OpenHostFileForReading("SUB\\X.txt");
    ASSERT_NE(handle, nullptr);
    std::fclose(handle);
}
