// Folders made with the reason of a failure: the part of the path that is a file, or the folder that could not be
// made with the system's reason.
#include "platform/Directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavmere
{
namespace
{

// Each test gets its own new folder under /tmp in m_root, removed again in TearDown, so paths made
// by one test never meet another.
class DirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the made name over the six X's in place, so the pattern must be a
        // writable array rather than a string literal.
        char pattern[] = "/tmp/tavmere_directory_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        // Gives the root back its write permission before removal, since one test leaves it
        // read-only at 0555 and rm could then fail.
        chmod(m_root.c_str(), 0755);
        // Single quotes keep the path one shell word, and a failed removal fails the test.
        const std::string command = "rm -rf '" + m_root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Makes an empty regular file, or empties one already there.
    void PutFile(const std::string &path)
    {
        std::FILE *file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    std::string m_root;
};

TEST_F(DirectoryTest, MakesEveryMissingFolder)
{
    // The doubled slash must act like one slash, and "/a/b/c" comes twice so the second call finds
    // every folder present and must still succeed.
    for (const std::string below : {"/save", "/a/b/c", "/a//b/d", "/a/b/c"})
    {
        std::string reason;
        EXPECT_TRUE(platform::MakeDirectories(m_root + below, reason)) << below << ": " << reason;
        EXPECT_TRUE(platform::IsDirectory(m_root + below)) << below;
        EXPECT_EQ(reason, "") << below;
    }
}

TEST_F(DirectoryTest, NamesTheFileThatStandsWhereAFolderMustBe)
{
    PutFile(m_root + "/save");
    struct CCase
    {
        std::string path;
        std::string file;
    };
    // Both a path equal to the file and a path below it name the file itself, not the full path
    // asked for.
    for (const CCase &given : {CCase{"/save", "/save"}, CCase{"/save/slots", "/save"}})
    {
        std::string reason;
        EXPECT_FALSE(platform::MakeDirectories(m_root + given.path, reason)) << given.path;
        EXPECT_EQ(reason, m_root + given.file + " is a file, not a folder") << given.path;
    }
}

TEST_F(DirectoryTest, GivesTheSystemsReasonWhenAFolderCannotBeMade)
{
    // The superuser ignores permission bits, so the folder would be made and the test would prove
    // nothing.
    if (geteuid() == 0)
    {
        GTEST_SKIP() << "the superuser may write into any folder";
    }
    // With the root read-only, the first missing folder "/save" is the one reported, not the
    // deeper "/save/slots".
    ASSERT_EQ(chmod(m_root.c_str(), 0555), 0);
    std::string reason;
    EXPECT_FALSE(platform::MakeDirectories(m_root + "/save/slots", reason));
    EXPECT_EQ(reason, "the folder " + m_root + "/save cannot be made: Permission denied");
}

} // namespace
} // namespace tavmere
