// The game's files as scripts, save files and peers name them: writes, deletes, opens and times kept inside the game.
#include "files/GameFiles.h"

#include "files/CFile.h"
#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/PackArchiveWriter.h"
#include "foundation/StringUtil.h"
#include "platform/ConfinedPath.h"
#include "platform/HostPath.h"
#include "platform/Paths.h"
#include "support/GameDirectoryTest.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

using namespace tavmere;
using tavmere::testing::CGameDirectoryTest;
namespace fs = std::filesystem;

namespace
{

class CScopedTimeZone
{
public:
    explicit CScopedTimeZone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        m_had = old != nullptr;
        m_old = m_had ? old : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~CScopedTimeZone()
    {
        if (m_had)
        {
            setenv("TZ", m_old.c_str(), 1);
        }
        else
        {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    bool m_had;
    std::string m_old;
};

// Writes a file as the engine writes what a script names (a copy, a download): through its folder held by
// HoldGameFileFolder. True when refused or not written.
bool WriteGameFile(const std::string &path, const std::string &text)
{
    platform::CConfinedFolder folder;
    const std::string pinned = HoldGameFileFolder(path, folder);
    std::FILE *file = pinned.empty() ? nullptr : std::fopen(pinned.c_str(), "wb");
    if (file == nullptr)
    {
        return true;
    }
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) != 0 || !written;
}

void SetWriteTime(const fs::path &path, time_t seconds)
{
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

} // namespace

TEST_F(CGameDirectoryTest, FilesWrittenUnderGameNamesOpenAgainUnderThoseNames)
{
    // "セーブ\\表.dat" in Shift_JIS: the trail byte of 表 is 0x5C, and the host sees UTF-8 names.
    const std::string name = "\x83\x5A\x81\x5B\x83\x75\\\x95\x5C.dat";
    ASSERT_FALSE(WriteGameFile(name, "saved"));
    EXPECT_TRUE(fs::is_regular_file(fs::u8path("\u30bb\u30fc\u30d6/\u8868.dat")));

    CFile reopened;
    ASSERT_FALSE(reopened.Open(name));
    char buffer[8] = {};
    EXPECT_EQ(reopened.Read(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer), "saved");
}

TEST_F(CGameDirectoryTest, FilesAreWrittenOnlyInsideTheGameAndSaveDirectories)
{
    const fs::path save = root / "save-home";
    fs::create_directories(save);
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", save.string());
    const fs::path outside = root / "outside";
    fs::create_directories(outside);

    // {path, refused}
    const std::vector<std::tuple<std::string, bool>> cases = {
        {"../escape.dat", true},
        {"save/../../escape.dat", true},
        {"save\\..\\..\\escape.dat", true},
        {(outside / "x.dat").string(), true},
        {"C:\\Windows\\x.dat", true},
        {"dir/", true},
        {"", true},
        {(save / "slot" / "s.dat").string(), false},
        {(root / "game" / "g.dat").string(), false},
        {"save\\slot\\deeper\\2.dat", false},
    };
    for (const auto &[path, refused] : cases)
    {
        EXPECT_EQ(WriteGameFile(path, "x"), refused) << path;
    }
    EXPECT_FALSE(fs::exists(root / "escape.dat"));
    EXPECT_FALSE(fs::exists(outside / "x.dat"));
    EXPECT_TRUE(fs::exists(save / "slot" / "s.dat"));
    EXPECT_TRUE(fs::exists(root / "game" / "save" / "slot" / "deeper" / "2.dat"));
}

// A save folder that is a link to a folder outside the game must not carry writes or deletions out.
TEST_F(CGameDirectoryTest, LinksOutOfTheGameAreNotFollowedForWritingOrDeleting)
{
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.dat") << "keep";
    fs::create_directory_symlink(outside, root / "game" / "save");
    fs::create_symlink(outside / "keep.dat", root / "game" / "keep.dat");

    for (const std::string &path : std::vector<std::string>{"save\\slot1.dat", "save/new/slot2.dat", "keep.dat",
                                                            (root / "game" / "save" / "slot3.dat").string()})
    {
        EXPECT_TRUE(WriteGameFile(path, "written")) << path;
        EXPECT_TRUE(DeleteGameFile(path)) << path;
    }
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside), fs::directory_iterator()),
              std::vector<fs::path>{outside / "keep.dat"});
    std::ifstream kept(outside / "keep.dat");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep");
}

TEST_F(CGameDirectoryTest, DeleteGameFileDeletesFilesInsideOnly)
{
    const fs::path save = root / "save-home";
    fs::create_directories(save / "slot");
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", save.string());
    std::ofstream("note.txt") << "x";
    std::ofstream(save / "slot" / "s.dat") << "x";
    std::ofstream(root / "beside.dat") << "x";
    fs::create_directories("folder");

    EXPECT_FALSE(DeleteGameFile("NOTE.TXT")); // game names ignore case
    EXPECT_FALSE(fs::exists("note.txt"));
    EXPECT_FALSE(DeleteGameFile((save / "slot" / "s.dat").string()));
    EXPECT_FALSE(fs::exists(save / "slot" / "s.dat"));
    // {path, why it is refused or fails}
    const std::vector<std::tuple<std::string, const char *>> failures = {
        {"note.txt", "gone already"},
        {"folder", "a folder"},
        {"../beside.dat", "outside"},
        {(root / "beside.dat").string(), "absolute outside"},
        {"", "no name"},
    };
    for (const auto &[path, why] : failures)
    {
        EXPECT_TRUE(DeleteGameFile(path)) << why;
    }
    EXPECT_TRUE(fs::exists(root / "beside.dat"));
    EXPECT_TRUE(fs::is_directory("folder"));
}

TEST_F(CGameDirectoryTest, RelativePathsCountFromTheWorkingFolderAndMustStayInside)
{
    fs::create_directories(root / "elsewhere");
    fs::create_directories(root / "game" / "sub");
    const std::string game = (root / "game").string();
    platform::CConfinedFolder folder;
    EXPECT_EQ(HoldGameFileFolder("x.dat", folder, CGameFolders(game, "", (root / "elsewhere").string())), "");
    const std::string held = HoldGameFileFolder("y.dat", folder, CGameFolders(game, "", game + "/sub"));
    ASSERT_NE(held, "");
    std::ofstream(held) << "y";
    EXPECT_TRUE(fs::exists(root / "game" / "sub" / "y.dat"));
    // The process's own folder is the game's throughout.
    EXPECT_EQ(fs::path(platform::GetCurrentDirectory()), fs::canonical(root / "game"));
}

// A name the game means in its save folder is found, written and deleted there, whatever bytes the save folder's own
// name has, while the process's folder stays the game's; what leads out of the save and game folders stays refused.
TEST_F(CGameDirectoryTest, NamesMeantForTheSaveFolderCountFromIt)
{
    const fs::path save = root / fs::u8path("\u30bb\u30fc\u30d6");
    fs::create_directories(save / "sub");
    std::ofstream(save / "sub" / fs::u8path("\u8868.dat")) << "saved";
    std::ofstream(root / "game" / "g.dat") << "game";
    const int charset = GetHostPathCharset();
    SetHostPathCharset(CHARSET::SJIS);
    const CGameFolders folders((root / "game").string(), save.string());
    const CGameFolders inSave = folders.InSaveFolder();

    CFile file;
    // "\x95\x5c" is the Shift_JIS for the character above: its second byte is a backslash.
    EXPECT_FALSE(OpenConfinedFile(file, "sub\\\x95\x5c.dat", inSave));
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer), "saved");
    EXPECT_TRUE(OpenConfinedFile(file, "g.dat", inSave));
    EXPECT_FALSE(OpenConfinedFile(file, "g.dat", folders));
    EXPECT_EQ(ConfinedGamePath("sub\\\x95\x5c.dat", inSave), (save / "sub" / fs::u8path("\u8868.dat")).string());
    EXPECT_EQ(ConfinedGamePath("..\\game\\g.dat", inSave), "");
    EXPECT_TRUE(OpenConfinedFile(file, "..\\game\\g.dat", inSave));
    // An absolute name means what it says, in the save folder's folders too.
    EXPECT_FALSE(OpenConfinedFile(file, (root / "game" / "g.dat").string(), inSave));

    platform::CConfinedFolder folder;
    const std::string held = HoldGameFileFolder("new\\n.dat", folder, inSave);
    ASSERT_NE(held, "");
    std::ofstream(held) << "n";
    EXPECT_TRUE(fs::exists(save / "new" / "n.dat"));
    EXPECT_FALSE(DeleteGameFile("new\\n.dat", inSave));
    EXPECT_FALSE(fs::exists(save / "new" / "n.dat"));
    EXPECT_TRUE(fs::exists(root / "game" / "g.dat"));
    EXPECT_EQ(fs::path(platform::GetCurrentDirectory()), fs::canonical(root / "game"));

    // A game without a save folder means its own folder.
    EXPECT_FALSE(OpenConfinedFile(file, "g.dat", CGameFolders((root / "game").string(), "").InSaveFolder()));
    SetHostPathCharset(charset);
}

TEST_F(CGameDirectoryTest, ModificationTimeOfAMissingFileIsZeroAndTheFieldsStayUntouched)
{
    int fields[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(GetFileModificationTime("missing.dat", fields), 0);
    for (int field : fields)
    {
        EXPECT_EQ(field, 7);
    }
    fs::create_directories("a-directory");
    EXPECT_EQ(GetFileModificationTime("a-directory", fields), 0);
}

TEST_F(CGameDirectoryTest, ModificationTimeGivesCalendarSecondsAndTheLocalBrokenDownTime)
{
    std::ofstream("stamp.dat") << "x";
    // Expected fields from Python's datetime for these instants: seconds, minutes, hours, day, month - 1,
    // year - 1900, day of week (Sunday 0), 0, 0.
    struct CCase
    {
        const char *zone;
        time_t instant;
        std::vector<int> fields;
    };
    const std::vector<CCase> cases = {
        {"UTC0", 1700000000, {20, 13, 22, 14, 10, 123, 2, 0, 0}},
        {"JST-9", 1700000000, {20, 13, 7, 15, 10, 123, 3, 0, 0}},
        // During daylight saving the result is still the file's own time.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1690000000, {40, 26, 6, 22, 6, 123, 6, 0, 0}},
    };
    for (const CCase &c : cases)
    {
        CScopedTimeZone zone(c.zone);
        SetWriteTime("stamp.dat", c.instant);
        int fields[9] = {};
        EXPECT_EQ(GetFileModificationTime("stamp.dat", fields), static_cast<int64_t>(c.instant)) << c.zone;
        EXPECT_EQ(std::vector<int>(fields, fields + 9), c.fields) << c.zone;
        EXPECT_EQ(GetFileModificationTime("stamp.dat"), static_cast<int64_t>(c.instant)) << c.zone;
    }
}

// The open of a game's file is its check: a name that leads out of the game opens nothing, with its reason, and no
// pack archive is looked for along it (an archive named by its leading folders would lie outside too), while a name
// inside opens loose or from the archive its folder names, ignoring case.
TEST_F(CGameDirectoryTest, AConfinedOpenRefusesWhatLeadsOutAndLooksInNoArchiveAlongIt)
{
    using tavmere::testing::BuildPackArchive;
    using tavmere::testing::PACK_KIND;
    const std::string archive = BuildPackArchive(PACK_KIND::PF2, {{"pic.png", "packed"}});
    std::ofstream(root / "outside.pfs", std::ios::binary) << archive;
    std::ofstream(root / "game" / "inside.pfs", std::ios::binary) << archive;
    fs::create_directories(root / "game" / "Sub");
    std::ofstream(root / "game" / "Sub" / "Pic.png") << "loose";
    fs::create_symlink(root, root / "game" / "up");
    const std::string outside = (root / "outside").string();
    const struct
    {
        std::string name;
        std::string read; // "" when refused
        std::string reason;
    } cases[] = {
        {"..\\outside\\pic.png", "", "it leads out of the folders a game may use"},
        {outside + "/pic.png", "", "it is an absolute name; a game names its files from its own folder"},
        {"C:\\outside\\pic.png", "", "it names a drive; a game names its files from its own folder"},
        {"sub\\", "", "it names a folder, not a file"},
        {"up\\outside.pfs", "", "a link on its way leads out of the folders a game may use"},
        {"sub\\pic.png", "loose", ""},
        {"inside\\pic.png", "packed", ""},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        CPackFile::ClearCache();
        CTavmerePackFile file;
        const bool failed = OpenConfinedFile(file, c.name);
        EXPECT_EQ(failed, c.read.empty());
        if (failed)
        {
            EXPECT_NE(file.GetRefusal().find(c.reason), std::string::npos) << file.GetRefusal();
            continue;
        }
        std::string bytes;
        ASSERT_TRUE(CFile::ReadWhole(file, bytes));
        EXPECT_EQ(bytes, c.read);
    }
}
