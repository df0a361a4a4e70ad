#include "platform/HostPath.h"

#include "files/CFile.h"
#include "foundation/StringUtil.h"
#include "foundation/TempDirectory.h"
#include "support/FifoProbe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace tavmere;
using tavmere::testing::FinishesWithoutBlocking;
using tavmere::testing::MakeFifo;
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

// Windows compares names through its upper-case table, which covers more than ASCII: the full-width
// Latin letters, Greek and Cyrillic of Shift_JIS (and Latin-1 letters in UTF-8 games) match whatever
// their case. Width and accents are not case: those never match.
TEST(HostPath, LettersBeyondAsciiMatchIgnoringCase)
{
    struct
    {
        const char *onDisk; // UTF-8
        std::string game;
        int charset;
        bool matches;
    } const cases[] = {
        {"\xef\xbc\xa1\xef\xbc\xa2.png", "\x82\x81\x82\x82.png", CHARSET::SJIS, true}, // ＡＢ / ａｂ
        {"\xce\x91\xce\x9b\xce\xa6\xce\x91", "\x83\x9f\x83\xc9\x83\xd3\x83\xbf", CHARSET::SJIS, true}, // ΑΛΦΑ / Αλφα
        {"\xd0\x81\xd0\xb6\xd0\xb8\xd0\xba", "\x84v\x84G\x84I\x84K", CHARSET::SJIS, true}, // Ёжик / ёЖИК
        {"\xce\xa3\xce\x9f\xce\xa3", "\xcf\x83\xce\xbf\xcf\x82", CHARSET::UTF8, true},     // ΣΟΣ / σος
        {"\xc3\x80\xc3\xa9", "\xc3\xa0\xc3\x89", CHARSET::UTF8, true},                     // Àé / àÉ
        {"\xe2\x85\xab", "\xe2\x85\xbb", CHARSET::UTF8, true},                             // Ⅻ / ⅻ
        {"\xef\xbc\xa1.png", "a.png", CHARSET::SJIS, false},                               // Ａ / a
        {"\xc3\xa0", "a", CHARSET::UTF8, false},                                           // à / a
        {"\xc3\x97", "\xc3\xb7", CHARSET::UTF8, false},                                    // × / ÷
        // Bytes that are no UTF-8 (a name copied from Windows unconverted) are kept; ASCII beside them folds.
        {"A\x83\x5a\xef\xbc", "a\x83\x5a\xef\xbc", CHARSET::UTF8, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.onDisk);
        TempDirectory dir;
        dir.Write(std::string("Dir/") + c.onDisk, "x");
        SetHostPathCharset(c.charset);
        CFile file;
        EXPECT_EQ(!file.Open("dir\\" + c.game), c.matches);
    }
    SetHostPathCharset(CHARSET::SJIS);
}

// A FIFO, a device or a folder is no file of the game's: opening one is refused at once, also for a FIFO
// that nobody writes to (an ordinary open would wait for a writer for ever).
TEST(HostPath, OnlyRegularFilesOpenAndNothingElseBlocks)
{
    TempDirectory dir;
    dir.Write("plain.txt", "x");
    std::filesystem::create_directory("folder");
    ASSERT_TRUE(MakeFifo("pipe"));
    ASSERT_TRUE(MakeFifo("Upper.iet"));
    struct
    {
        const char *name;
        bool opens;
    } const cases[] = {
        {"plain.txt", true}, {"pipe", false}, {"upper.IET", false}, {"folder", false}, {"/dev/null", false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string fifo = std::string(c.name) == "upper.IET" ? "Upper.iet" : "pipe";
        std::FILE *handle = nullptr;
        int64_t size = -2;
        EXPECT_TRUE(FinishesWithoutBlocking(fifo, [&] { handle = OpenHostFileForReading(c.name, &size); }));
        EXPECT_EQ(handle != nullptr, c.opens);
        if (handle)
        {
            EXPECT_EQ(size, 1);
            std::fclose(handle);
        }
        CFile file;
        EXPECT_TRUE(FinishesWithoutBlocking(fifo, [&] { EXPECT_EQ(file.Open(c.name), !c.opens); }));
    }
    // Writing refuses them too; a regular file is created or emptied.
    EXPECT_TRUE(FinishesWithoutBlocking("pipe", [] { EXPECT_EQ(OpenRegularHostFile("pipe", true), nullptr); }));
    std::FILE *written = OpenRegularHostFile("new.txt", true);
    ASSERT_NE(written, nullptr);
    std::fclose(written);
    EXPECT_TRUE(std::filesystem::is_regular_file("new.txt"));
}
