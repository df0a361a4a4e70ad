// The confinement of named files to a directory: the name's own form, and symbolic links that lead out.
#include "platform/ConfinedPath.h"

#include "foundation/StringUtil.h"
#include "foundation/TempDirectory.h"
#include "platform/HostPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace tavmere;
using tavmere::testing::TempDirectory;
namespace fs = std::filesystem;

namespace
{

// game/ is the base, with a folder "Sub" and links in and out; outside/ lies beside it.
class ConfinedPathTest : public ::testing::Test
{
protected:
    TempDirectory scratch;
    const std::string base = scratch.Path() + "/game";

    void SetUp() override
    {
        SetHostPathCharset(CHARSET::SJIS);
        ClearHostPathCache();
        scratch.Write("game/Sub/old.dat", "old");
        scratch.Write("outside/secret.txt", "secret");
        fs::create_directory_symlink("../outside", base + "/out");
        fs::create_directory_symlink("Sub", base + "/in");
        fs::create_directory_symlink("..", base + "/Sub/up");
        fs::create_directory_symlink(".", base + "/self");
        fs::create_symlink("../outside/secret.txt", base + "/file-out");
        fs::create_symlink("../outside/new.txt", base + "/dangling");
        fs::create_symlink("Sub/old.dat", base + "/file-in");
    }
};

} // namespace

TEST_F(ConfinedPathTest, NamesBelowTheBaseGiveTheirHostPath)
{
    // {game name, host path below the base}
    const std::pair<std::string, std::string> cases[] = {
        {"a.dat", "a.dat"},
        {"sub\\OLD.dat", "Sub/old.dat"}, // looked up ignoring case
        {"SUB/new/deeper/x.dat", "Sub/new/deeper/x.dat"},
        {"\x95\x5c.dat", "\xe8\xa1\xa8.dat"}, // a Shift_JIS trail byte 0x5C is no separator
        {"in\\x.dat", "in/x.dat"},            // a link that stays inside
        {"file-in", "file-in"},
        {"self\\a.dat", "self/a.dat"}, // a link to the base itself, used as a folder
        {"Sub\\up\\a.dat", "Sub/up/a.dat"},
        {"./a.dat", "./a.dat"},
    };
    for (const auto &[name, host] : cases)
    {
        EXPECT_EQ(platform::ConfinedHostPath(base, name), base + "/" + host) << name;
    }
    // The base may be named through a link of its own, and with a trailing separator.
    fs::create_directory_symlink("game", scratch.Path() + "/game-link");
    EXPECT_EQ(platform::ConfinedHostPath(scratch.Path() + "/game-link/", "a.dat"), scratch.Path() + "/game-link/a.dat");
}

TEST_F(ConfinedPathTest, NamesThatLeaveTheBaseOrNameNoEntryAreRefused)
{
    const std::string refused[] = {
        "",
        std::string("a\0b", 3),
        "/etc/passwd",
        "\\etc\\passwd",
        base + "/a.dat", // absolute even when it points inside
        "C:\\Windows\\x.dat",
        "..\\x.dat",
        "Sub/../../x.dat",
        "Sub/..",
        "Sub\\",
        "Sub/.",
        "out\\x.dat",      // a folder link that leads out
        "out\\new\\x.dat", // ... also for folders still to be made below it
        "OUT\\secret.txt",
        "file-out", // a file link that leads out
        "dangling", // a link to nothing outside: writing would create its target
        "self",     // the base itself is no entry
    };
    for (const std::string &name : refused)
    {
        EXPECT_EQ(platform::ConfinedHostPath(base, name), "") << name;
    }
    EXPECT_EQ(platform::ConfinedHostPath(scratch.Path() + "/missing", "a.dat"), "");
    EXPECT_EQ(platform::ConfinedHostPath("", "a.dat"), "");
}

TEST(IsPathBelow, ComparesWholeComponents)
{
    EXPECT_TRUE(platform::IsPathBelow("/a/b/c", "/a/b", false));
    EXPECT_TRUE(platform::IsPathBelow("/a/b/c", "/a/b/", false));
    EXPECT_FALSE(platform::IsPathBelow("/a/bc", "/a/b", false));
    EXPECT_FALSE(platform::IsPathBelow("/a/b", "/a/b", false));
    EXPECT_TRUE(platform::IsPathBelow("/a/b", "/a/b", true));
    EXPECT_FALSE(platform::IsPathBelow("/a", "/a/b", true));
    EXPECT_FALSE(platform::IsPathBelow("/a", "", true));
}
