// The confinement of named files to a directory: the name's own form, symbolic links that lead out, links
// swapped in between the check of a path and its opening, and the probe of a name's spellings in their folder.
#include "platform/ConfinedPath.h"

#include "foundation/StringUtil.h"
#include "foundation/TempDirectory.h"
#include "platform/HostPath.h"
#include "platform/QuitRequest.h"
#include "support/FolderWatch.h"
#include "support/LogCapture.h"
#include "support/StepwiseWalk.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace tavmere;
using tavmere::testing::CFolderWatch;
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

namespace
{

void SwapForLink(const std::string &path, const std::string &target)
{
    fs::remove_all(path);
    fs::create_symlink(target, path);
}

} // namespace

// A part of the path is swapped for a link out exactly between the check and the open, through the seam: the
// open is refused and nothing in the outside folder is opened, made or written; a link whose target was checked
// opens that target. Each case gets a fresh game folder with outside/ beside it.
TEST(ConfinedOpen, WhatIsOpenedIsWhatWasCheckedWhateverIsSwappedIn)
{
    using platform::CONFINED_OPEN;
    struct Race
    {
        const char *what;
        const char *path;
        CONFINED_OPEN mode;
        bool makeFolders;
        // Swaps something below game/ (given the scratch folder); the outside holds secret.txt and dir/x.dat.
        std::function<void(const std::string &)> swap;
        const char *reads; // what the opened file holds; null when refused
    };
    const Race races[] = {
        {"a file read becomes a link out", "game/Sub/race.dat", CONFINED_OPEN::READ, false,
         [](const std::string &at) { SwapForLink(at + "/game/Sub/race.dat", at + "/outside/secret.txt"); }, nullptr},
        {"a folder read through becomes a link out", "game/Walk/x.dat", CONFINED_OPEN::READ, false,
         [](const std::string &at) { SwapForLink(at + "/game/Walk", at + "/outside/dir"); }, nullptr},
        {"a checked link is turned out", "game/link.dat", CONFINED_OPEN::READ, false,
         [](const std::string &at) { SwapForLink(at + "/game/link.dat", at + "/outside/secret.txt"); }, "inside"},
        {"a file written becomes a link out", "game/Sub/race.dat", CONFINED_OPEN::WRITE, false,
         [](const std::string &at) { SwapForLink(at + "/game/Sub/race.dat", at + "/outside/secret.txt"); }, nullptr},
        {"a new file's name becomes a link out", "game/Sub/new.dat", CONFINED_OPEN::WRITE, false,
         [](const std::string &at) { fs::create_symlink(at + "/outside/made.txt", at + "/game/Sub/new.dat"); },
         nullptr},
        {"a written file's folder becomes a link out", "game/Walk/x.dat", CONFINED_OPEN::WRITE, false,
         [](const std::string &at) { SwapForLink(at + "/game/Walk", at + "/outside/dir"); }, nullptr},
        {"folders to make below a folder that becomes a link out", "game/Walk/new/deeper", CONFINED_OPEN::FOLDER, true,
         [](const std::string &at) { SwapForLink(at + "/game/Walk", at + "/outside/dir"); }, nullptr},
        {"a file to make in new folders below a link out", "game/Walk/new/y.dat", CONFINED_OPEN::WRITE, true,
         [](const std::string &at) { SwapForLink(at + "/game/Walk", at + "/outside/dir"); }, nullptr},
    };
    for (const Race &race : races)
    {
        SCOPED_TRACE(race.what);
        TempDirectory scratch;
        const std::string at = scratch.Path();
        scratch.Write("game/Sub/race.dat", "inside");
        scratch.Write("game/Walk/x.dat", "inside");
        scratch.Write("outside/secret.txt", "secret");
        scratch.Write("outside/dir/x.dat", "secret");
        fs::create_symlink(at + "/game/Sub/race.dat", at + "/game/link.dat");
        CFolderWatch outside(at + "/outside");
        CFolderWatch outsideDir(at + "/outside/dir");
        ASSERT_TRUE(outside.IsWatching() && outsideDir.IsWatching());

        int seamCalls = 0;
        platform::SetConfinedOpenSeam([&](const std::string &) {
            if (seamCalls++ == 0)
                race.swap(at);
        });
        const int descriptor =
            platform::OpenConfinedDescriptor(at + "/" + race.path, {at + "/game"}, race.mode, race.makeFolders);
        const int error = errno;
        platform::SetConfinedOpenSeam(nullptr);
        EXPECT_GE(seamCalls, 1);

        if (race.reads == nullptr)
        {
            EXPECT_EQ(descriptor, -1);
            EXPECT_EQ(error, EACCES);
        }
        else
        {
            ASSERT_GE(descriptor, 0);
            char buffer[16] = {};
            EXPECT_EQ(read(descriptor, buffer, sizeof buffer - 1), static_cast<ssize_t>(std::strlen(race.reads)));
            EXPECT_STREQ(buffer, race.reads);
        }
        platform::CloseDescriptor(descriptor);
        EXPECT_FALSE(outside.SawAnything()) << "the outside folder is left alone";
        EXPECT_FALSE(outsideDir.SawAnything()) << "the outside folder is left alone";
        EXPECT_EQ(tavmere::testing::ReadFileBytes(at + "/outside/secret.txt"), "secret");
        EXPECT_EQ(tavmere::testing::ReadFileBytes(at + "/outside/dir/x.dat"), "secret");
        EXPECT_FALSE(fs::exists(at + "/outside/made.txt"));
        EXPECT_FALSE(fs::exists(at + "/outside/dir/new"));
    }
}

// Without a race the opens do what the plain calls did: read, write (making folders), hold a folder and name
// entries through it; a FIFO neither blocks nor opens, and what lies outside stays refused.
TEST(ConfinedOpen, OpensReadsWritesAndHoldsFoldersInsideOnly)
{
    TempDirectory scratch;
    const std::string at = scratch.Path();
    scratch.Write("game/Sub/old.dat", "old");
    scratch.Write("outside/secret.txt", "secret");
    fs::create_directory_symlink(at + "/outside", at + "/game/out");
    fs::create_symlink("Sub/old.dat", at + "/game/in.dat");
    const std::vector<std::string> game = {at + "/game"};

    std::FILE *in = platform::OpenConfinedHostFile("game/in.dat", game, false);
    ASSERT_NE(in, nullptr) << "relative paths count from the working directory; a link inside is followed";
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 3u);
    std::fclose(in);

    std::FILE *out = platform::OpenConfinedHostFile(at + "/game/new/deeper/n.dat", game, true, true);
    ASSERT_NE(out, nullptr);
    std::fputs("new", out);
    std::fclose(out);
    EXPECT_EQ(tavmere::testing::ReadFileBytes(at + "/game/new/deeper/n.dat"), "new");
    EXPECT_EQ(platform::OpenConfinedHostFile(at + "/game/missing/n.dat", game, true), nullptr)
        << "folders are made only when asked";

    platform::CConfinedFolder folder;
    ASSERT_FALSE(folder.Open(at + "/game/Sub", game, false));
    EXPECT_EQ(tavmere::testing::ReadFileBytes(folder.PathOf("old.dat")), "old");
    EXPECT_TRUE(folder.Open(at + "/game/out", game, false));
    EXPECT_FALSE(folder.IsOpen());
    EXPECT_TRUE(folder.Open(at + "/game/out/made", game, true));
    EXPECT_FALSE(fs::exists(at + "/outside/made"));

    for (const std::string &path : {at + "/game/out/secret.txt", at + "/outside/secret.txt", at + "/game/none.dat"})
    {
        EXPECT_EQ(platform::OpenConfinedDescriptor(path, game, platform::CONFINED_OPEN::READ), -1) << path;
    }
    ASSERT_EQ(mkfifo((at + "/game/pipe").c_str(), 0600), 0);
    EXPECT_EQ(platform::OpenConfinedDescriptor(at + "/game/pipe", game, platform::CONFINED_OPEN::READ), -1);
}

namespace
{

// "name/name/.../" count times.
std::string Repeat(const std::string &name, int count)
{
    std::string path;
    for (int i = 0; i < count; ++i)
        path += name + "/";
    return path;
}

std::string ReadAll(int descriptor)
{
    std::string bytes;
    char buffer[64];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
    platform::CloseDescriptor(descriptor);
    return bytes;
}

} // namespace

// The walk starts at the folder that confines, wherever that lies: a game folder 300 folders deep (a path of about
// 1,500 bytes) opens a file 200 folders below it, also named in another letter case and through a link inside, makes
// and holds 200 new folders, and refuses a link out at that depth; a path longer than the system takes is refused
// with that reason and nothing is made for it.
TEST(ConfinedOpen, DeepNamesOpenFromTheFolderThatConfinesWhereverItLies)
{
    using platform::CONFINED_OPEN;
    TempDirectory scratch;
    const std::string game = scratch.Path() + "/" + Repeat("dddd", 300) + "game";
    const std::string deep = Repeat("d", 200);
    fs::create_directories(game + "/" + deep);
    tavmere::testing::WriteFileBytes(game + "/" + deep + "pic.png", "deep");
    tavmere::testing::WriteFileBytes(scratch.Path() + "/secret.txt", "secret");
    fs::create_directory_symlink("../e", game + "/" + Repeat("d", 100) + "in");
    fs::create_directories(game + "/" + Repeat("d", 99) + "e");
    tavmere::testing::WriteFileBytes(game + "/" + Repeat("d", 99) + "e/x.txt", "beside");
    fs::create_symlink(scratch.Path() + "/secret.txt", game + "/" + Repeat("d", 100) + "out.txt");
    const std::vector<std::string> folders = {game};

    EXPECT_EQ(ReadAll(platform::OpenConfinedDescriptor(game + "/" + deep + "pic.png", folders, CONFINED_OPEN::READ)),
              "deep");
    std::string miscased = Repeat("D", 200) + "PIC.png";
    std::FILE *file = platform::OpenConfinedGameFile(game + "/" + miscased, folders);
    ASSERT_NE(file, nullptr) << "the missing parts are matched ignoring case";
    std::fclose(file);
    EXPECT_EQ(ReadAll(platform::OpenConfinedDescriptor(game + "/" + Repeat("d", 100) + "in/x.txt", folders,
                                                       CONFINED_OPEN::READ)),
              "beside");
    EXPECT_EQ(platform::OpenConfinedDescriptor(game + "/" + Repeat("d", 100) + "out.txt", folders, CONFINED_OPEN::READ),
              -1);
    EXPECT_EQ(errno, EACCES);

    const int made =
        platform::OpenConfinedDescriptor(game + "/" + Repeat("n", 199) + "n", folders, CONFINED_OPEN::FOLDER, true);
    EXPECT_GE(made, 0);
    platform::CloseDescriptor(made);
    EXPECT_TRUE(fs::is_directory(game + "/" + Repeat("n", 200)));

    // The game folder's 1,500 bytes and 2,600 more below it.
    const std::string tooLong = game + "/" + Repeat("long", 520) + "x.txt";
    EXPECT_EQ(platform::OpenConfinedDescriptor(tooLong, folders, CONFINED_OPEN::WRITE, true), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    EXPECT_NE(platform::DescribeOpenFailure(ENAMETOOLONG).find("longer than the 4095 the system allows"),
              std::string::npos)
        << platform::DescribeOpenFailure(ENAMETOOLONG);
    EXPECT_FALSE(fs::exists(game + "/long"));
    EXPECT_EQ(platform::OpenConfinedDescriptor(tooLong, folders, CONFINED_OPEN::READ), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// Each refusal says what stands in the way, at once: a file where a folder must be is not taken for a path that
// changed (no second walk, no "changed" line), and each kind of entry that is no file is named.
TEST(ConfinedOpen, ARefusalSaysWhatStandsInTheWay)
{
    using platform::CONFINED_OPEN;
    TempDirectory scratch;
    const std::string at = scratch.Path();
    scratch.Write("game/note.txt", "note");
    scratch.Write("game/sub/keep.txt", "keep");
    scratch.Write("outside/secret.txt", "secret");
    fs::create_symlink(at + "/outside/secret.txt", at + "/game/out.txt");
    fs::create_symlink("missing.txt", at + "/game/nowhere.txt");
    ASSERT_EQ(mkfifo((at + "/game/pipe.avi").c_str(), 0600), 0);
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = at + "/game/socket.avi";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);

    struct Case
    {
        const char *path;
        CONFINED_OPEN mode;
        int error;
        const char *reason;
    };
    const Case cases[] = {
        {"note.txt/copy.txt", CONFINED_OPEN::WRITE, ENOTDIR, "note.txt is a file, not a folder"},
        {"sub/keep.txt/deeper/copy.txt", CONFINED_OPEN::WRITE, ENOTDIR, "sub/keep.txt is a file, not a folder"},
        {"note.txt", CONFINED_OPEN::FOLDER, ENOTDIR, "note.txt is a file, not a folder"},
        {"pipe.avi", CONFINED_OPEN::READ, EINVAL, "it is a FIFO (a named pipe), not a file"},
        {"pipe.avi", CONFINED_OPEN::WRITE, EINVAL, "it is a FIFO (a named pipe), not a file"},
        {"socket.avi", CONFINED_OPEN::READ, EINVAL, "it is a socket, not a file"},
        {"sub", CONFINED_OPEN::READ, EISDIR, "it is a folder, not a file"},
        {"missing.txt", CONFINED_OPEN::READ, ENOENT, "it does not exist"},
        {"out.txt", CONFINED_OPEN::READ, EACCES, "a link on its way leads out of the folders a game may use"},
        {"nowhere.txt", CONFINED_OPEN::WRITE, EACCES, "it is a link that leads nowhere"},
        // A name that ends in '/' names a folder: no file is made for it, nor the folders before it.
        {"note.txt/", CONFINED_OPEN::WRITE, ENOTDIR, "note.txt is a file, not a folder"},
        {"new.txt/", CONFINED_OPEN::WRITE, EISDIR, "its name ends in '/', so it names a folder, not a file"},
        {"newdir/x/", CONFINED_OPEN::WRITE, EISDIR, "its name ends in '/', so it names a folder, not a file"},
        {"newdir/x/.", CONFINED_OPEN::WRITE, EISDIR, "its name ends in '/', so it names a folder, not a file"},
        {"sub/", CONFINED_OPEN::WRITE, EISDIR, "it is a folder, not a file"},
        {"sub/keep.txt/", CONFINED_OPEN::READ, ENOTDIR, "sub/keep.txt is a file, not a folder"},
    };
    for (const Case &test : cases)
    {
        tavmere::testing::LogCapture log;
        int walks = 0;
        platform::SetConfinedOpenSeam([&](const std::string &) { ++walks; });
        const int descriptor =
            platform::OpenConfinedDescriptor(at + "/game/" + test.path, {at + "/game"}, test.mode, true);
        const int error = errno;
        platform::SetConfinedOpenSeam(nullptr);
        platform::CloseDescriptor(descriptor);
        EXPECT_EQ(descriptor, -1) << test.path;
        EXPECT_EQ(error, test.error) << test.path;
        EXPECT_EQ(platform::DescribeOpenFailure(error), test.reason) << test.path;
        EXPECT_LE(walks, 1) << test.path << ": tried again";
        for (const auto &line : log.lines)
            EXPECT_EQ(line.text.find("changed while it was opened"), std::string::npos) << line.text;
    }
    close(listener);
    EXPECT_EQ(tavmere::testing::ReadFileBytes(at + "/game/note.txt"), "note");
    EXPECT_FALSE(fs::exists(at + "/game/sub/keep.txt/deeper"));
    EXPECT_FALSE(fs::exists(at + "/game/new.txt"));
    EXPECT_FALSE(fs::exists(at + "/game/newdir"));

    // The folder of an entry to write is not held for a name that names no entry.
    platform::CConfinedFolder folder;
    std::string entry;
    EXPECT_TRUE(folder.OpenFolderOf(at + "/game/made/", {at + "/game"}, true, entry));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(fs::exists(at + "/game/made"));
}

// A name whose path would be longer than the system takes is refused for that reason before any part of it is looked
// up (a link out at its start is not even reached), and each name refused for its form says why.
TEST_F(ConfinedPathTest, ANameRefusedForItsFormOrLengthSaysWhy)
{
    std::string deep;
    for (int i = 0; i < 2100; ++i)
        deep += "x/";
    const std::string tooLong = "out/" + deep + "secret.txt";
    const size_t length = fs::canonical(base).string().size() + 1 + tooLong.size();
    const std::string limit =
        "its path is " + std::to_string(length) + " bytes, longer than the 4095 the system allows";

    struct Case
    {
        std::string name;
        int error;
        std::string reason;
    };
    const Case cases[] = {
        {tooLong, ENAMETOOLONG, limit},
        {"", ENOENT, "it has no name"},
        {std::string("a\0b", 3), EINVAL, "it holds a NUL byte"},
        {"\\etc\\passwd", EACCES, "it is an absolute name; a game names its files from its own folder"},
        {"C:\\x.dat", EACCES, "it names a drive; a game names its files from its own folder"},
        {"Sub/../../x.dat", EACCES, "it leads out of the folders a game may use"},
        {"Sub\\", EISDIR, "it names a folder, not a file"},
        {"out\\x.dat", EACCES, "it leads out of the folders a game may use"},
    };
    for (const Case &test : cases)
    {
        errno = 0;
        EXPECT_EQ(platform::ConfinedHostPath(base, test.name), "") << test.name.substr(0, 20);
        const int error = errno;
        EXPECT_EQ(error, test.error) << test.name.substr(0, 20);
        EXPECT_EQ(platform::DescribeOpenFailure(error), test.reason) << test.name.substr(0, 20);
    }
    // An open of that path is refused for its length too, before the link out is met.
    EXPECT_EQ(platform::OpenConfinedDescriptor(base + "/" + tooLong, {base}, platform::CONFINED_OPEN::READ), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

// A walk one folder at a time looks at the player's quit: a quit stops it with that reason, and nothing is opened.
TEST(ConfinedOpen, AWalkStopsWhenThePlayerQuits)
{
    TempDirectory scratch;
    const std::string game = scratch.Path() + "/game";
    const std::string deep = Repeat("d", 300);
    fs::create_directories(game + "/" + deep);
    tavmere::testing::WriteFileBytes(game + "/" + deep + "pic.png", "deep");
    const bool stepwise = tavmere::testing::kStepwiseWalk;
    platform::SetConfinedWalkStepwise(true);
    platform::SetQuitRequested(true);
    const int descriptor =
        platform::OpenConfinedDescriptor(game + "/" + deep + "pic.png", {game}, platform::CONFINED_OPEN::READ);
    const int error = errno;
    const std::string reason = platform::DescribeOpenFailure(error);
    platform::SetQuitRequested(false);
    EXPECT_EQ(descriptor, -1);
    EXPECT_EQ(error, EINTR);
    EXPECT_EQ(reason, "stopped: the player quit");
    EXPECT_EQ(
        ReadAll(platform::OpenConfinedDescriptor(game + "/" + deep + "pic.png", {game}, platform::CONFINED_OPEN::READ)),
        "deep");
    platform::SetConfinedWalkStepwise(stepwise);
}

// A folder that confines is held open, and held anew when its path names another folder: one removed and made again
// under its name (as a test or an installer may do) is not read through the old one.
TEST(ConfinedOpen, AFolderMadeAgainUnderItsNameIsHeldAnew)
{
    TempDirectory scratch;
    const std::string game = scratch.Path() + "/game";
    scratch.Write("game/a.txt", "first");
    const std::vector<std::string> folders = {game};
    EXPECT_EQ(ReadAll(platform::OpenConfinedDescriptor(game + "/a.txt", folders, platform::CONFINED_OPEN::READ)),
              "first");
    EXPECT_EQ(platform::RealFolderPath(game), fs::canonical(game).string());
    fs::remove_all(game);
    scratch.Write("game/a.txt", "second");
    EXPECT_EQ(ReadAll(platform::OpenConfinedDescriptor(game + "/a.txt", folders, platform::CONFINED_OPEN::READ)),
              "second");
}

// The spellings of a name that a loader tries are answered from one look at their folder: only an entry missing in
// every letter case answers "no"; whatever its open would judge (a link, a folder, a file where a folder must be, a
// path too long) is left to the open.
TEST_F(ConfinedPathTest, SpellingsOfANameAreAnsweredFromOneLookAtTheirFolder)
{
    scratch.Write("game/Pic.PNG", "p");
    fs::create_directory(base + "/dir.png");
    const struct
    {
        std::vector<std::string> names; // below the base
        std::vector<bool> may;
    } cases[] = {
        {{"pic", "pic.png", "pic.jpg"}, {false, true, false}},
        {{"sub/old", "sub/OLD.dat", "sub/old.png"}, {false, true, false}}, // folders ignore case as the opens do
        {{"none/pic", "none/pic.png"}, {false, false}},                    // no such folder
        {{"dir", "dir.png"}, {false, true}},                               // a folder, which its open refuses
        {{"file-in", "file-out", "dangling", "absent"}, {true, true, true, false}}, // links are judged when opened
        {{"in/old", "in/old.dat"}, {true, true}},                                   // through a folder link
        {{"file-in/x", "file-in/x.png"}, {true, true}},                             // a file where a folder must be
        {{"pic", "pic." + std::string(5000, 'x')}, {false, true}},                  // too long for the system
        {{"pic", "Sub/pic.png"}, {true, true}},                                     // two folders: not probed
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.names.front() + " ... " + c.names.back().substr(0, 40));
        std::vector<std::string> paths;
        for (const std::string &name : c.names)
        {
            paths.push_back(base + "/" + name);
        }
        EXPECT_EQ(platform::ProbeSpellings(paths, {base}), c.may);
    }
}

TEST_F(ConfinedPathTest, ProbedSpellingsFollowLaterChangesOfTheirFolder)
{
    const std::vector<std::string> late = {base + "/late", base + "/late.png"};
    const auto probe = [&late, this]() { return platform::ProbeSpellings(late, {base}); };
    // A folder last changed long ago: its listing is kept and answers the next probes without being read again.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(base, past);
    EXPECT_EQ(probe(), (std::vector<bool>{false, false}));
    scratch.Write("game/LATE.png", "p");
    EXPECT_EQ(probe(), (std::vector<bool>{false, true}));
    fs::last_write_time(base, past - std::chrono::hours(1));
    EXPECT_EQ(probe(), (std::vector<bool>{false, true}));
    fs::remove(base + "/LATE.png");
    EXPECT_EQ(probe(), (std::vector<bool>{false, false}));
    // The folder removed and made again under its name is looked at anew.
    fs::remove_all(base);
    scratch.Write("game/late.png", "p");
    fs::last_write_time(base, past);
    EXPECT_EQ(probe(), (std::vector<bool>{false, true}));
}
