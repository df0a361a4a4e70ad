#include "platform/HostPath.h"

#include "foundation/CFile.h"
#include "foundation/StringUtil.h"
#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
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
        // 0x95 0x5C is one Shift_JIS character (U+8868): its trail byte is no separator.
        {"dir\\\x95\\.txt", "dir/\xe8\xa1\xa8.txt"},
        {"\x95\\\\x", "\xe8\xa1\xa8/x"},
        {"\x83\x5c\x83\x74\x83\x67\\a", "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88/a"},
        // Bytes that are no Shift_JIS text are passed on as they are.
        {"x\\\x95", "x/\x95"},
        {"\xff\\y", "\xff/y"},
    };
    TempDirectory dir;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.game);
        EXPECT_EQ(ToHostPath(c.game), c.host);
    }

    // Under UTF-8 no byte below 0x80 is ever a trail byte, and names stay as they are.
    SetHostPathCharset(CHARSET::UTF8);
    EXPECT_EQ(ToHostPath("\xe3\x81\x82\\b"), "\xe3\x81\x82/b");
    SetHostPathCharset(CHARSET::EUC);
    EXPECT_EQ(ToHostPath("\xb0\xa1\\b"), "\xe4\xba\x9c/b");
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

TEST(HostPath, GameNamesInShiftJisOpenFilesNamedInUtf8)
{
    SetHostPathCharset(CHARSET::SJIS);
    TempDirectory dir;
    dir.Write("\xe7\x94\xbb\xe5\x83\x8f/BG\xe8\xa1\xa8.png", "png"); // "画像/BG表.png"
    CFile file;
    ASSERT_FALSE(file.Open("\x89\xe6\x91\x9c\\bg\x95\x5c.PNG"));
    char buffer[3];
    EXPECT_EQ(file.Read(buffer, 3), 3);
}

TEST(HostPath, ListingsOfSettledDirectoriesFollowLaterChanges)
{
    TempDirectory dir;
    dir.Write("Settled/a.txt", "a");
    dir.Write("Settled/Sub/c.txt", "c");
    // A directory last changed long ago: its listing is kept and answers misses without reading it again.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time("Settled", past);
    EXPECT_EQ(ToHostPath("settled\\A.TXT"), "Settled/a.txt");
    EXPECT_EQ(ToHostPath("settled\\sub\\C.TXT"), "Settled/Sub/c.txt");
    EXPECT_EQ(ToHostPath("settled\\B.TXT"), "Settled/B.TXT");

    dir.Write("Settled/b.txt", "b");
    EXPECT_EQ(ToHostPath("settled\\B.TXT"), "Settled/b.txt");
    std::filesystem::last_write_time("Settled", past - std::chrono::hours(1));
    EXPECT_EQ(ToHostPath("settled\\B.TXT"), "Settled/b.txt");
    std::filesystem::rename("Settled/b.txt", "Settled/d.txt");
    EXPECT_EQ(ToHostPath("settled\\B.TXT"), "Settled/B.TXT");
    EXPECT_EQ(ToHostPath("settled\\D.TXT"), "Settled/d.txt");
    // Files inside a listed directory open by their exact names whatever the listing holds.
    CFile file;
    EXPECT_FALSE(file.Open("Settled\\d.txt"));
    ClearHostPathCache();
    EXPECT_EQ(ToHostPath("SETTLED\\SUB"), "Settled/Sub");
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
