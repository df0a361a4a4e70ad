/*
 * Tests how CFileName splits a path at its last separator, a backslash unless another is given,
 * and at the last dot of the file name.
 */
#include "foundation/CFileName.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavmere;

namespace
{

struct NameCase
{
    const char *path;
    const char *directory;
    const char *directoryWithSeparator;
    const char *fileName;
    const char *stem;
    const char *extension;
    const char *withoutExtension;
};

const NameCase kNameCases[] = {
    {"image\\bg\\sky.png", "image\\bg", "image\\bg\\", "sky.png", "sky", "png", "image\\bg\\sky"},
    // A dot in a directory name never counts.
    {"a\\b.c\\d", "a\\b.c", "a\\b.c\\", "d", "d", "", "a\\b.c\\d"},
    // The only separator is the first byte: the directory is empty and gets no separator.
    {"\\x.png", "", "", "x.png", "x", "png", "x"},
    {"name.tar.gz", "", "", "name.tar.gz", "name.tar", "gz", "name.tar"},
    {".ini", "", "", ".ini", "", "ini", ""},
    {"dir\\", "dir", "dir\\", "", "", "", "dir\\"},
    {"", "", "", "", "", "", ""},
    {"trailing.", "", "", "trailing.", "trailing", "", "trailing"},
};

} // namespace

TEST(CFileName, SplitsGamePathsAtTheLastSeparatorAndDot)
{
    for (const NameCase &c : kNameCases)
    {
        SCOPED_TRACE(c.path);
        const CFileName name(c.path);
        EXPECT_EQ(name.GetPath(), c.path);
        EXPECT_EQ(name.GetDirectory(), c.directory);
        EXPECT_EQ(name.GetDirectoryWithSeparator(), c.directoryWithSeparator);
        EXPECT_EQ(name.GetFileName(), c.fileName);
        EXPECT_EQ(name.GetStem(), c.stem);
        EXPECT_EQ(name.GetExtension(), c.extension);
        EXPECT_EQ(name.GetPathWithoutExtension(), c.withoutExtension);
    }
}

TEST(CFileName, AnotherSeparatorTreatsBackslashAsOrdinary)
{
    // With '/' as the separator, the backslash stays inside the directory part.
    const CFileName url("http://host/dir\\x/file.txt", '/');
    EXPECT_EQ(url.GetDirectory(), "http://host/dir\\x");
    EXPECT_EQ(url.GetFileName(), "file.txt");
    EXPECT_EQ(url.GetPathWithoutExtension(), "http://host/dir\\x/file");
}
