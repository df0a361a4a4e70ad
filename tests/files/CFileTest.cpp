/*
 * Tests of the plain file object, run inside a temporary directory so relative names resolve
 * there. Open returns false on success and true on failure, and a failed open leaves every query
 * at -1 or 0. A clone made with true shares the original's stream and position. ReadWhole reads
 * from the current position into a text buffer, puts a NUL after the bytes, and refuses a file
 * larger than its limit.
 */
#include "files/CFile.h"
#include "files/CFileFactory.h"
#include "files/CTavmerePackFile.h"
#include "foundation/TempDirectory.h"
#include "platform/TextBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

using namespace tavmere;
using tavmere::testing::TempDirectory;

TEST(CFile, MissingFileLeavesTheObjectClosed)
{
    TempDirectory dir;
    CFile file;
    // A missing file reports failure as true, the reverse of the success value false checked
    // below.
    EXPECT_TRUE(file.Open("missing.txt"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPath(), "");
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Seek(0, 0), -1);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(file.Close(), -1);
}

TEST(CFile, DirectoriesAreRefused)
{
    TempDirectory dir;
    std::filesystem::create_directory("folder");
    CFile file;
    EXPECT_TRUE(file.Open("folder"));
    EXPECT_FALSE(file.IsOpen());
}

TEST(CFile, ReadsSeeksAndKeepsThePositionAcrossSizeQueries)
{
    TempDirectory dir;
    dir.Write("sub/plain.bin", "0123456789abcdefghij");
    CFile file;
    // The name uses a backslash, yet it opens the file written as "sub/plain.bin"; GetPath keeps
    // the name as it was given.
    ASSERT_FALSE(file.Open("sub\\plain.bin"));
    EXPECT_EQ(file.GetPath(), "sub\\plain.bin");
    // Origin 0 counts from the start and a result of 0 is success; the GetSize call after it must
    // leave the position at 10.
    EXPECT_EQ(file.Seek(10, 0), 0);
    EXPECT_EQ(file.GetSize(), 20);
    EXPECT_EQ(file.Tell(), 10);

    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // Origin 1 is relative: from 13, after reading "abc", -2 lands on 11, so the next two bytes
    // are "bc".
    EXPECT_EQ(file.Seek(-2, 1), 0);
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "bc");
    // Origin 2 counts from the end: 20 - 1 = 19, so asking for 8 bytes yields only the 'j'.
    EXPECT_EQ(file.Seek(-1, 2), 0);
    EXPECT_EQ(file.Read(buffer, 8), 1);
    EXPECT_EQ(buffer[0], 'j');
    EXPECT_EQ(file.Read(buffer, 8), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetPath(), "");
}

TEST(CFile, ReopeningClosesTheFirstStreamEvenWhenTheSecondOpenFails)
{
    TempDirectory dir;
    dir.Write("a.txt", "A");
    CFile file;
    ASSERT_FALSE(file.Open("a.txt"));
    EXPECT_TRUE(file.Open("missing.txt"));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPath(), "");
    EXPECT_EQ(file.Tell(), -1);
}

TEST(CFile, ClonesShareOneStreamThatClosesOnce)
{
    TempDirectory dir;
    dir.Write("a.txt", "abcdef");
    CFile file;
    ASSERT_FALSE(file.Open("a.txt"));
    // The clone made with true shares the open stream; the one made with false starts closed.
    std::shared_ptr<CFile> copy = file.Clone(true);
    std::shared_ptr<CFile> fresh = file.Clone(false);
    EXPECT_FALSE(fresh->IsOpen());
    EXPECT_EQ(copy->GetPath(), "a.txt");

    char c = 0;
    ASSERT_EQ(file.Read(&c, 1), 1);
    // One stream: the copy continues where the original stopped.
    ASSERT_EQ(copy->Read(&c, 1), 1);
    EXPECT_EQ(c, 'b');
    // Closing the original leaves the shared stream open for the copy, which goes on at offset 2
    // and reads 'c'.
    EXPECT_EQ(file.Close(), 0);
    ASSERT_EQ(copy->Read(&c, 1), 1);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(copy->Close(), 0);
}

TEST(CFileFactory, CreatesClosedPlainFiles)
{
    CFileFactory factory;
    std::shared_ptr<CFile> file = factory.Create();
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->IsOpen());
    // Each Create call returns a new object.
    EXPECT_NE(factory.Create(), file);
}

TEST(CFile, ReadsAWholeFileIntoATextBufferWithItsNulAfterIt)
{
    TempDirectory dir;
    // The literal is 23 bytes with a NUL inside, plus 9000 'x', for 9023 bytes in all.
    const std::string bytes = std::string("first line\nsecond\0line\n", 23) + std::string(9000, 'x');
    dir.Write("whole.txt", bytes);
    dir.Write("empty.txt", "");
    struct CCase
    {
        const char *name;
        int64_t limit;
        bool read;
        std::string text;
    } cases[] = {
        {"whole.txt", CFile::MAX_WHOLE_READ, true, bytes},
        {"whole.txt", static_cast<int64_t>(bytes.size()), true, bytes},
        {"whole.txt", static_cast<int64_t>(bytes.size()) - 1, false, ""},
        {"empty.txt", CFile::MAX_WHOLE_READ, true, ""},
    };
    // A plain file is read; a loose pack file at its start is mapped where it lies, and left at its end alike.
    CFile plain;
    CTavmerePackFile loose;
    for (CFile *file : std::initializer_list<CFile *>{&plain, &loose})
    {
        for (const CCase &c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
            ASSERT_FALSE(file->Open(c.name));
            platform::CTextBuffer text;
            EXPECT_EQ(CFile::ReadWhole(*file, text, c.limit), c.read);
            if (c.read)
            {
                EXPECT_EQ(std::string(text.Data(), text.Length()), c.text);
                EXPECT_EQ(text.Data()[text.Length()], 0);
                // A successful read leaves the position at the end of the bytes it read.
                EXPECT_EQ(file->Tell(), static_cast<int32_t>(c.text.size()));
            }
            file->Close();
        }
    }
    // A file read from past its start is read on from there.
    ASSERT_FALSE(loose.Open("whole.txt"));
    char head[11];
    ASSERT_EQ(loose.Read(head, sizeof(head)), 11);
    platform::CTextBuffer rest;
    // "first line\n" is the 11 bytes already read, so the buffer holds only the rest of the file.
    ASSERT_TRUE(CFile::ReadWhole(loose, rest));
    EXPECT_EQ(std::string(rest.Data(), rest.Length()), bytes.substr(11));
}
