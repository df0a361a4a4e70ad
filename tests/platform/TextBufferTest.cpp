// Text buffers: the text and the NUL after it, and pages given back before a point while the rest stays as written.
#include "platform/TextBuffer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

using tavmere::platform::CTextBuffer;

namespace
{

// A text of a few pages, each byte telling where it stands.
CTextBuffer &Fill(CTextBuffer &buffer, size_t length)
{
    EXPECT_TRUE(buffer.Allocate(length));
    for (size_t i = 0; i < length; ++i)
        buffer.Data()[i] = static_cast<char>('a' + i % 23);
    buffer.SetLength(length);
    return buffer;
}

// A temporary file holding the text, or null.
std::FILE *FileWith(const std::string &text)
{
    std::FILE *file = std::tmpfile();
    if (file != nullptr && (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0))
    {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool Intact(const CTextBuffer &buffer, size_t from)
{
    for (size_t i = from; i < buffer.Length(); ++i)
    {
        if (buffer.Data()[i] != static_cast<char>('a' + i % 23))
            return false;
    }
    return buffer.Data()[buffer.Length()] == 0;
}

TEST(TextBufferTest, TheTextEndsInANulAtItsLengthWhateverItsSize)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (size_t length : {size_t{0}, size_t{1}, page - 1, page, page + 1, 3 * page})
    {
        SCOPED_TRACE(length);
        CTextBuffer buffer;
        Fill(buffer, length);
        EXPECT_EQ(buffer.Length(), length);
        EXPECT_TRUE(Intact(buffer, 0));
        // A shorter read keeps its NUL where it ended; a length past the room is held to the room.
        buffer.SetLength(length / 2);
        EXPECT_EQ(buffer.Data()[length / 2], 0);
        buffer.SetLength(length + 10);
        EXPECT_EQ(buffer.Length(), length);
    }
}

TEST(TextBufferTest, OnlyWholeStepsBeforeThePointAreGivenBack)
{
    const size_t step = CTextBuffer::RELEASE_STEP;
    CTextBuffer buffer;
    Fill(buffer, 5 * step + 100);
    const char *start = buffer.Data();

    // Points outside the text, and one inside the first step, give nothing back.
    CTextBuffer other;
    Fill(other, step);
    const char *const outside[] = {nullptr, other.Data() + 10, start + buffer.Length() + 1, start + step - 1};
    for (const char *point : outside)
        buffer.ReleaseBefore(point);
    EXPECT_TRUE(Intact(buffer, 0));

    // The steps wholly before the point read as zeros; the step the point is in and the rest are as written.
    buffer.ReleaseBefore(start + 2 * step + 7);
    EXPECT_EQ(std::string(start, 2 * step), std::string(2 * step, '\0'));
    EXPECT_TRUE(Intact(buffer, 2 * step));
    // A point behind one given already changes nothing; the end of the text gives back all but its last step.
    buffer.ReleaseBefore(start + step);
    EXPECT_TRUE(Intact(buffer, 2 * step));
    buffer.ReleaseBefore(start + buffer.Length());
    EXPECT_EQ(std::string(start, 5 * step), std::string(5 * step, '\0'));
    EXPECT_TRUE(Intact(buffer, 5 * step));
}

// A host file mapped as the text: its bytes as written and a NUL after them whatever its size (past its end in its
// last page, or on the page after), its pages given back as a read one's are, and the file itself unchanged.
TEST(TextBufferTest, AMappedFileIsTheTextWithANulAfterIt)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t step = CTextBuffer::RELEASE_STEP;
    for (size_t length : {size_t{1}, page - 1, page, page + 1, 2 * step + page})
    {
        SCOPED_TRACE(length);
        std::string text(length, '\0');
        for (size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>('a' + i % 23);
        std::FILE *file = FileWith(text);
        ASSERT_NE(file, nullptr);
        CTextBuffer buffer;
        ASSERT_TRUE(buffer.MapFile(file, length));
        EXPECT_EQ(buffer.Length(), length);
        EXPECT_TRUE(Intact(buffer, 0));
        buffer.ReleaseBefore(buffer.Data() + length);
        EXPECT_TRUE(Intact(buffer, length / step * step));
        // More than the file holds is refused, and the buffer holds nothing.
        EXPECT_FALSE(buffer.MapFile(file, length + 1));
        EXPECT_EQ(buffer.Data(), nullptr);
        EXPECT_FALSE(buffer.MapFile(nullptr, length));
        std::string read(length, '\0');
        std::rewind(file);
        ASSERT_EQ(std::fread(&read[0], 1, length, file), length);
        EXPECT_EQ(read, text);
        std::fclose(file);
    }
}

// A file another program cuts or lengthens while it is mapped: the pages cut read as zeros instead of ending the
// process, the buffer tells it, and the text still ends in its NUL where the file ended when it was mapped.
TEST(TextBufferTest, AMappedFileCutOrLengthenedMeanwhileEndsInZeros)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t length = 4 * page + 10;
    const std::string text(length, 'x');
    struct CCase
    {
        const char *what;
        off_t newSize;
        bool cut;
    } cases[] = {{"cut after its first page", static_cast<off_t>(page), true},
                 {"cut within its second page", static_cast<off_t>(page + 100), true},
                 {"emptied", 0, true},
                 {"lengthened", static_cast<off_t>(length + page), false}};
    for (const CCase &each : cases)
    {
        SCOPED_TRACE(each.what);
        std::FILE *file = FileWith(text);
        ASSERT_NE(file, nullptr);
        CTextBuffer buffer;
        ASSERT_TRUE(buffer.MapFile(file, length));
        if (each.newSize > static_cast<off_t>(length))
        {
            const std::string more(static_cast<size_t>(each.newSize) - length, 'y');
            ASSERT_EQ(std::fwrite(more.data(), 1, more.size(), file), more.size());
            ASSERT_EQ(std::fflush(file), 0);
        }
        else
        {
            ASSERT_EQ(ftruncate(fileno(file), each.newSize), 0);
        }
        size_t kept = 0;
        while (kept < length && buffer.Data()[kept] == 'x')
            ++kept;
        EXPECT_EQ(kept, each.cut ? static_cast<size_t>(each.newSize) : length);
        for (size_t i = kept; i <= length; ++i)
            ASSERT_EQ(buffer.Data()[i], 0) << i;
        EXPECT_EQ(buffer.WasCut(), each.cut);
        buffer.Free();
        EXPECT_FALSE(buffer.WasCut());
        std::fclose(file);
    }
}

} // namespace
