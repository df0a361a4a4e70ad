/*
 * Tests of the platform path helpers: special folders worked out from HOME, the XDG base variables
 * and the user-dirs file; the home directory when HOME is unset; the executable's path and
 * directory parts; changing the current directory; making one directory; and which addresses count
 * as web addresses. CSpecialFolderTest gives each test a scratch home holding an empty .config
 * folder. It clears both XDG base variables through CScopedEnvironment, which puts back every
 * variable it touched when the fixture is destroyed. Tests that change the current directory
 * restore it themselves.
 */
#include "platform/Paths.h"

#include "foundation/TempDirectory.h"
#include "platform/Directory.h"
#include "platform/OpenUrl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace tavmere;
using tavmere::testing::TempDirectory;
namespace fs = std::filesystem;

namespace
{

// Sets environment variables for one test and puts the old values back.
class CScopedEnvironment
{
public:
    ~CScopedEnvironment()
    {
        // Each name is visited once. It gets back the value it had before its first Set, or is
        // unset again if it had none.
        for (const auto &[name, old] : m_saved)
        {
            if (old.first)
            {
                setenv(name.c_str(), old.second.c_str(), 1);
            }
            else
            {
                unsetenv(name.c_str());
            }
        }
    }

    void Set(const std::string &name, const char *value)
    {
        // Only the first Set of a name records the old value. So Set("XDG_DATA_HOME",
        // "/srv/data/") followed by Set("XDG_DATA_HOME", "relative/data") still restores what the
        // variable held before the test, not "/srv/data/".
        if (m_saved.count(name) == 0)
        {
            const char *old = std::getenv(name.c_str());
            // The flag separates an unset variable from one set to an empty string; the empty text
            // only fills the pair when the flag is false.
            m_saved[name] = {old != nullptr, old != nullptr ? old : ""};
        }
        // A null value means the variable is to be unset, not set to an empty string.
        if (value != nullptr)
        {
            setenv(name.c_str(), value, 1);
        }
        else
        {
            unsetenv(name.c_str());
        }
    }

private:
    // Variable name to (was it set, its value then), recorded at the first Set of that name.
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

class CSpecialFolderTest : public ::testing::Test
{
protected:
    CScopedEnvironment environment;
    TempDirectory scratch;
    // This works only because scratch is declared before home: members are built in declaration
    // order, so scratch already exists here.
    const fs::path home = scratch.Path();

    void SetUp() override
    {
        // The user-dirs test writes .config/user-dirs.dirs with std::ofstream, which does not
        // create missing folders.
        fs::create_directories(home / ".config");
        environment.Set("HOME", home.c_str());
        environment.Set("XDG_DATA_HOME", nullptr);
        environment.Set("XDG_CONFIG_HOME", nullptr);
    }
};

} // namespace

TEST_F(CSpecialFolderTest, FoldersFollowTheXdgDefaults)
{
    // APPDATA and LOCAL_APPDATA both resolve to the XDG data home. Folders with no XDG
    // counterpart, an unknown 0x7FFF and -1 all give an empty string rather than a guessed path.
    const std::string h = home.string();
    // {CSIDL, folder}
    const std::vector<std::tuple<int, std::string>> cases = {
        {platform::CSIDL_APPDATA, h + "/.local/share"},
        {platform::CSIDL_LOCAL_APPDATA, h + "/.local/share"},
        {platform::CSIDL_PERSONAL, h + "/Documents"},
        {platform::CSIDL_DESKTOPDIRECTORY, h + "/Desktop"},
        {platform::CSIDL_DESKTOP, h + "/Desktop"},
        {platform::CSIDL_SYSTEM, ""},
        {platform::CSIDL_WINDOWS, ""},
        {platform::CSIDL_PROGRAMS, ""},
        {0x7FFF, ""},
        {-1, ""},
    };
    for (const auto &[csidl, folder] : cases)
    {
        EXPECT_EQ(platform::GetSpecialFolder(csidl), folder) << csidl;
    }
}

TEST_F(CSpecialFolderTest, XdgVariablesAndUserDirectoriesAreHonoured)
{
    environment.Set("XDG_DATA_HOME", "/srv/data/");
    // The trailing slash is dropped: "/srv/data/" gives "/srv/data".
    EXPECT_EQ(platform::GetSpecialFolder(platform::CSIDL_APPDATA), "/srv/data");
    // A relative XDG value is ignored, as the base directory rules say.
    environment.Set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(platform::GetSpecialFolder(platform::CSIDL_APPDATA), home.string() + "/.local/share");

    // The comment line is skipped, "$HOME" is replaced by the test's home, and trailing slashes
    // go. So the desktop becomes home + "/Schreibtisch" and the documents "/data/docs".
    std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                       << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                       << "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n";
    EXPECT_EQ(platform::GetSpecialFolder(platform::CSIDL_DESKTOPDIRECTORY), home.string() + "/Schreibtisch");
    EXPECT_EQ(platform::GetSpecialFolder(platform::CSIDL_PERSONAL), "/data/docs");
}

TEST_F(CSpecialFolderTest, HomeFallsBackToThePasswordDatabase)
{
    environment.Set("HOME", nullptr);
    const std::string fromDatabase = platform::GetHomeDirectory();
    // Either the account's home or nothing at all; never a relative path.
    EXPECT_TRUE(fromDatabase.empty() || fromDatabase[0] == '/') << fromDatabase;
    // With no home at all, the data folder is empty too rather than a relative ".local/share".
    if (fromDatabase.empty())
    {
        EXPECT_EQ(platform::GetSpecialFolder(platform::CSIDL_APPDATA), "");
    }
}

TEST(Paths, ExecutableAndDirectoryParts)
{
    const std::string executable = platform::GetExecutablePath();
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ(executable[0], '/');
    EXPECT_TRUE(platform::IsRegularFile(executable));
    EXPECT_TRUE(platform::IsDirectory(platform::GetDirectoryPart(executable)));
    // The parent keeps no trailing slash, except that the root stays "/". A name with no slash has
    // no directory part.
    EXPECT_EQ(platform::GetDirectoryPart("/a/b/c.exe"), "/a/b");
    EXPECT_EQ(platform::GetDirectoryPart("/c.exe"), "/");
    EXPECT_EQ(platform::GetDirectoryPart("c.exe"), "");
}

TEST(Paths, CurrentDirectoryCanBeChanged)
{
    const std::string previous = platform::GetCurrentDirectory();
    // getcwd reports a path with symbolic links resolved, so the target is made canonical for the
    // comparisons below to hold.
    const fs::path target = fs::canonical(fs::temp_directory_path());
    ASSERT_TRUE(platform::SetCurrentDirectory(target.string()));
    EXPECT_EQ(platform::GetCurrentDirectory(), target.string());
    EXPECT_FALSE(platform::SetCurrentDirectory("/no/such/directory/here"));
    EXPECT_FALSE(platform::SetCurrentDirectory(""));
    // Both refused calls left the directory where the first call put it.
    EXPECT_EQ(platform::GetCurrentDirectory(), target.string());
    // Later tests in the same process start from the directory they found.
    ASSERT_TRUE(platform::SetCurrentDirectory(previous));
}

TEST(Directory, MakeDirectoryAcceptsAnExistingDirectoryButNotAFile)
{
    TempDirectory scratch;
    const fs::path base = fs::path(scratch.Path()) / "made";
    // Only one level is made: the second call on an existing directory succeeds, an existing file
    // or a missing parent fails.
    EXPECT_TRUE(platform::MakeDirectory(base.string()));
    EXPECT_TRUE(platform::MakeDirectory(base.string()));
    std::ofstream(base / "file") << "x";
    EXPECT_FALSE(platform::MakeDirectory((base / "file").string()));
    EXPECT_FALSE(platform::MakeDirectory((base / "missing" / "child").string()));
    EXPECT_FALSE(platform::MakeDirectory(""));
}

TEST(OpenUrl, OnlyWebAddressesAreAccepted)
{
    // {address, accepted}
    const std::vector<std::tuple<std::string, bool>> cases = {
        {"http://example.com/", true},       {"https://example.com/a?b=c#d", true},
        {"HTTPS://EXAMPLE.COM", true},       {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},      {"mailto:someone@example.com", false},
        {"-http://example.com", false},      {"--version", false},
        {"http:/example.com", false},        {"http://", false},
        {"http://exa mple.com", false},      {"http://example.com/\nsecond", false},
        {"C:\\Windows\\notepad.exe", false}, {"", false},
    };
    for (const auto &[address, accepted] : cases)
    {
        EXPECT_EQ(platform::IsWebUrl(address), accepted) << address;
        // Only rejected addresses are handed to OpenUrl, so the run never opens an accepted one;
        // each rejected one must be refused there too.
        if (!accepted)
        {
            EXPECT_FALSE(platform::OpenUrl(address)) << address;
        }
    }
}
