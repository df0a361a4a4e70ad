/*
 * Tests of named shared memory, named events and temporary files written beside a target. Names
 * carry the process id so that separate test processes do not meet each other's objects. Memory
 * made by one object is seen through another that opened the same name, and the name is gone once
 * both are destroyed. An event set twice satisfies one wait only. A temporary file is made in the
 * target's folder and replaces the target by ReplaceWithTemporary.
 */
#include "platform/SharedMemory.h"
#include "platform/Directory.h"
#include "platform/TemporaryFile.h"

#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

using namespace tavmere::platform;
namespace fs = std::filesystem;

namespace
{

std::string UniqueName(const char *what)
{
    return std::string("TavmerePlatformTest_") + what + "_" + std::to_string(getpid());
}

TEST(SharedMemoryTest, BothSidesSeeTheSameBytesAndTheCreatorRemovesTheName)
{
    const std::string name = UniqueName("map");
    {
        CSharedMemory created;
        ASSERT_TRUE(created.Create(name, 128));
        CSharedMemory opened;
        ASSERT_TRUE(opened.Open(name));
        EXPECT_EQ(opened.GetSize(), 128u);
        created.GetData()[5] = 42;
        EXPECT_EQ(opened.GetData()[5], 42);
    }
    // Both objects were destroyed at the closing brace, so the name can no longer be opened.
    CSharedMemory late;
    EXPECT_FALSE(late.Open(name));
}

TEST(SharedMemoryTest, EventsResetThemselvesAndDoNotCount)
{
    const std::string name = UniqueName("event");
    CNamedEvent created;
    ASSERT_TRUE(created.Create(name));
    CNamedEvent opened;
    ASSERT_TRUE(opened.Open(name));
    EXPECT_FALSE(opened.TryWait());
    created.Set();
    created.Set(); // set twice, still one event
    EXPECT_TRUE(opened.TryWait());
    EXPECT_FALSE(opened.TryWait());
    // Still unset even when TryWait is given a wait time.
    EXPECT_FALSE(opened.TryWait(5));
}

TEST(TemporaryFileTest, TemporaryFileReplacesItsTargetInOneStep)
{
    tavmere::testing::TempDirectory scratch;
    const std::string target = scratch.Path() + "/file.dat";
    tavmere::testing::WriteFileBytes(target, "old");
    std::string temporary;
    std::FILE *file = CreateTemporaryBeside(target, temporary);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(scratch.Path()));
    EXPECT_NE(temporary, target);
    std::fputs("new", file);
    std::fclose(file);
    // The target still holds its old three bytes until the replacement.
    EXPECT_EQ(fs::file_size(target), 3u);
    ASSERT_TRUE(ReplaceWithTemporary(temporary, target));
    EXPECT_FALSE(fs::exists(temporary));
    std::FILE *check = std::fopen(target.c_str(), "rb");
    char text[4] = {};
    ASSERT_EQ(std::fread(text, 1, 3, check), 3u);
    std::fclose(check);
    EXPECT_STREQ(text, "new");

    std::string second;
    std::fclose(CreateTemporaryBeside(target, second));
    EXPECT_TRUE(RemoveFile(second));
    // The second temporary is removed, so only the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1);
}

} // namespace
