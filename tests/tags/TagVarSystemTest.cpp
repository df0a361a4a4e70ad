// The "var" tag's time, system and file queries, in Shift_JIS and UTF-8 games: date and calendar time, "os",
// the screen without a stage, files that exist loose, in the save directory or only inside an archive, file
// times in their formats, file CRCs (checked against zlib), names kept inside the game, and the font list.
#include "VarTestSupport.h"
#include "foundation/PackArchiveWriter.h"
#include "platform/Paths.h"
#include "tags/TagVar.h"

#include <algorithm>

#include <zlib.h>

#include <ctime>
#include <filesystem>

#include <sys/time.h>

namespace tavmere
{
namespace test
{
namespace
{

// Fixture for the var tag's system queries, run once per character set. Each query helper copies
// the options, adds its own name, system and file attributes, runs the tag and reads the result
// back. The only state it adds to VarTest is m_outside.
class VarSystemTest : public VarTest
{
protected:
    // Removes the outside directory before the base teardown runs. The error_code overload keeps a
    // missing or half-removed directory from throwing.
    void TearDown() override
    {
        std::error_code ignored;
        // Stays empty unless Outside() was called, so most tests remove nothing.
        if (!m_outside.empty())
            std::filesystem::remove_all(m_outside, ignored);
        VarTest::TearDown();
    }

    // Sets a file's last-write time to a local date and time.
    void Touch(const std::string &path, int year, int month, int day, int hour, int minute, int second)
    {
        // Value-initialised so that fields mktime reads but this code does not set start at zero.
        std::tm local{};
        // tm_year counts from 1900 and tm_mon from 0, so 2024-03-05 becomes 124 and 2.
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        // -1 lets mktime decide whether daylight saving applies on that date, so the file reads
        // back as the same wall-clock time.
        local.tm_isdst = -1;
        const std::time_t when = std::mktime(&local);
        // utimes takes the access time and then the modification time. Both are set to the same
        // second with zero microseconds.
        const timeval times[2] = {{when, 0}, {when, 0}};
        // A failed ASSERT here only returns from this helper; the calling test goes on.
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }

    // An archive "root.pfs" in the game directory holding the entries, found through its full path.
    void WriteArchive(const std::vector<testing::PackEntry> &entries)
    {
        Write("root.pfs", testing::BuildPackArchive(testing::PACK_KIND::PF0, entries));
        // Drops cached archive state before the current path is set, so the archive just written
        // is the one opened.
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath(m_directory.Path() + "/root.pfs");
    }

    // A directory outside the game holding one file; removed afterwards.
    std::string Outside()
    {
        // Built under the system temp directory, so it is not inside the game directory. The
        // process id keeps parallel runs apart, and storing the path lets TearDown remove it even
        // after a failure.
        m_outside = std::filesystem::temp_directory_path() / ("tavmere-var-outside-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_outside);
        // Holds the same nine bytes as inside.txt, so a CRC read through a refused name would show
        // the same value the good link gives.
        testing::WriteFileBytes(m_outside + "/secret.txt", "123456789");
        return m_outside;
    }

    std::string FileTime(const CScriptBlock::AttributeMap &options)
    {
        CScriptBlock::AttributeMap parameters = options;
        parameters["name"] = "t";
        parameters["system"] = "file_update_time";
        // Preset to "-", so an expected "" proves an empty text was stored rather than nothing at
        // all.
        Engine().GetVariables().SetString("t", "-");
        RunVar(parameters);
        return Var("t");
    }

    std::string Crc(const std::string &file, const CScriptBlock::AttributeMap &options = {})
    {
        CScriptBlock::AttributeMap parameters = options;
        parameters["name"] = "c";
        parameters["system"] = "file_crc";
        parameters["file"] = file;
        // Same preset as FileTime: a result of "" means the query stored an empty text.
        Engine().GetVariables().SetString("c", "-");
        RunVar(parameters);
        return Var("c");
    }

    int Exist(const std::string &file, const CScriptBlock::AttributeMap &options = {})
    {
        CScriptBlock::AttributeMap parameters = options;
        parameters["name"] = "x";
        parameters["system"] = "file_exist";
        parameters["file"] = file;
        RunVar(parameters);
        // Read as an integer; file_exist stores 1 or 0.
        return Engine().GetVariables().GetInt("x");
    }

    std::string m_outside;
};

TEST_P(VarSystemTest, DateStoresNumbersOfTheLocalTime)
{
    // The clock is read before and after the tag, and either reading may match. A second can tick
    // over while the tag runs.
    const std::time_t before = std::time(nullptr);
    RunVar({{"name", "d"}, {"system", "date"}});
    const std::time_t after = std::time(nullptr);
    auto matches = [this](std::time_t when) {
        std::tm local{};
        localtime_r(&when, &local);
        return Var("d.year") == std::to_string(local.tm_year + 1900) &&
               Var("d.month") == std::to_string(local.tm_mon + 1) && Var("d.day") == std::to_string(local.tm_mday) &&
               Var("d.hour") == std::to_string(local.tm_hour) && Var("d.minute") == std::to_string(local.tm_min) &&
               Var("d.second") == std::to_string(local.tm_sec);
    };
    EXPECT_TRUE(matches(before) || matches(after)) << Var("d.year") << "-" << Var("d.month") << "-" << Var("d.day");
    // Each date part must be stored as a number, not as text.
    for (const char *field : {"d.year", "d.month", "d.day", "d.hour", "d.minute", "d.second"})
        EXPECT_FALSE(Engine().GetVariables().Find(field)->IsString()) << field;
}

TEST_P(VarSystemTest, UnixtimeOsAndTheScreenWithoutAStage)
{
    const int64_t before = std::time(nullptr);
    RunScenario("[var name=u system=unixtime]\n[var name=o system=os]\n[var name=w system=screen_width]\n"
                "[var name=h system=screen_height]\n[var name=f system=fullscreen]\n");
    const int64_t after = std::time(nullptr);
    const int64_t unixtime = Engine().GetVariables().GetInt("u");
    // unixtime must fall between the two clock readings taken around the scenario.
    EXPECT_GE(unixtime, before);
    EXPECT_LE(unixtime, after);
    // The os query answers "windows" even on this POSIX host, which uses utimes and getpid.
    EXPECT_EQ(Var("o"), "windows");
    // No stage: no screen size, and no window is full-screen.
    EXPECT_FALSE(Exists("w"));
    EXPECT_FALSE(Exists("h"));
    // Unlike the sizes, fullscreen is still stored without a stage, as "0".
    EXPECT_EQ(Var("f"), "0");
}

TEST_P(VarSystemTest, ScreenQueriesReadTheStage)
{
    // The addSources hook fills the CVarSources the queries read. Setting hasStage is what makes
    // the three screen values reachable.
    VarEngine().addSources = [](CVarSources &sources) {
        sources.hasStage = true;
        sources.screenWidth = 1280;
        sources.screenHeight = 720;
        sources.fullscreen = true;
    };
    RunScenario(
        "[var name=w system=screen_width]\n[var name=h system=screen_height]\n[var name=f system=fullscreen]\n");
    EXPECT_EQ(Var("w"), "1280");
    EXPECT_EQ(Var("h"), "720");
    // A true fullscreen flag comes out as "1".
    EXPECT_EQ(Var("f"), "1");
}

TEST_P(VarSystemTest, FileExistFindsLooseFilesArchiveEntriesAndSaveFiles)
{
    Write("loose.txt", "x");
    Write("データ/名前.txt", "x"); // host names are UTF-8
    Write("save/saved.dat", "x");
    WriteArchive({{"packed.txt", "inside"}});
    struct Case
    {
        std::string file;
        bool save;
        int exists;
    };
    // Loose names match without regard to case and take backslash separators. Archive entries
    // count. A save file is found only through "save\" or save=1, and save=1 then misses loose
    // game files but still sees the archive entry. Empty and "." give 0.
    const std::vector<Case> cases = {
        {"loose.txt", false, 1},
        {"LOOSE.TXT", false, 1},
        {G("データ\\名前.txt"), false, 1},
        {"packed.txt", false, 1},
        {"missing.txt", false, 0},
        {"saved.dat", false, 0},
        {"save\\saved.dat", false, 1},
        {"saved.dat", true, 1},
        {"loose.txt", true, 0},
        {"packed.txt", true, 1},
        {"", false, 0},
        {".", false, 0},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Exist(c.file, c.save ? CScriptBlock::AttributeMap{{"save", "1"}} : CScriptBlock::AttributeMap{}),
                  c.exists)
            << c.file << (c.save ? " (save)" : "");
        // No lookup may leave the process in a different directory.
        EXPECT_EQ(platform::GetCurrentDirectory(), m_directory.Path());
    }
    // "save" is a switch: "0" is off.
    EXPECT_EQ(Exist("saved.dat", {{"save", "0"}}), 0);
}

// The save folder is where the name counts from, not a folder the process moves to: the process's folder stays
// wherever it was.
TEST_P(VarSystemTest, SaveQueriesLeaveTheProcessFolderWhereItWas)
{
    Write("save/saved.dat", "x");
    Write("inner/saved.dat", "x");
    // After this, saved.dat exists only in inner, while only.dat is written to the save directory.
    std::filesystem::remove(SaveDirectory() + "/saved.dat");
    Write("save/only.dat", "x");
    // With the process in inner, a save lookup that counted from the process's folder would find
    // saved.dat and miss only.dat.
    platform::SetCurrentDirectory(m_directory.Path() + "/inner");
    EXPECT_EQ(Exist("only.dat", {{"save", "1"}}), 1);
    EXPECT_EQ(Exist("saved.dat", {{"save", "1"}}), 0);
    EXPECT_EQ(platform::GetCurrentDirectory(), m_directory.Path() + "/inner");
    // The noexist text "none" tells a missing file apart from a time.
    EXPECT_NE(FileTime({{"file", "only.dat"}, {"noexist", "none"}}), "none");
    EXPECT_EQ(FileTime({{"file", "saved.dat"}, {"noexist", "none"}}), "none");
    EXPECT_EQ(platform::GetCurrentDirectory(), m_directory.Path() + "/inner");
}

TEST_P(VarSystemTest, FileQueriesRefuseNamesThatLeaveTheGame)
{
    const std::string outside = Outside();
    std::filesystem::create_symlink(outside + "/secret.txt", m_directory.Path() + "/link.txt");
    std::filesystem::create_symlink(outside, m_directory.Path() + "/linkdir");
    std::filesystem::create_symlink(outside + "/secret.txt", SaveDirectory() + "/savelink.txt");
    Write("inside.txt", "123456789");
    std::filesystem::create_symlink(m_directory.Path() + "/inside.txt", m_directory.Path() + "/goodlink.txt");
    const std::string relative = "../" + std::filesystem::path(outside).filename().string() + "/secret.txt";
    // The names cover an absolute path, a climb out through "..", a link to an outside file, a
    // path through a linked directory, a climb out of save, a backslash-rooted path and a
    // drive-relative name. Each must be neither found nor read.
    for (const std::string &name :
         {outside + "/secret.txt", relative, std::string("link.txt"), std::string("linkdir/secret.txt"),
          std::string("save/../../x"), std::string("\\etc\\passwd"), std::string("C:secret.txt")})
    {
        EXPECT_EQ(Exist(name), 0) << name;
        EXPECT_EQ(Crc(name), "") << name;
    }
    // A link in the save directory that points outside is refused like the others.
    EXPECT_EQ(FileTime({{"file", "savelink.txt"}, {"noexist", "none"}}), "none");
    // Counted from the save directory, this name climbs back into the game directory. It gets the
    // noexist text all the same.
    EXPECT_EQ(FileTime({{"file", "../inside.txt"}, {"noexist", "none"}}), "none");
    // A link that stays inside is followed.
    EXPECT_EQ(Exist("goodlink.txt"), 1);
    // cbf43926 is the standard CRC-32 check value for "123456789", the same bytes inside.txt
    // holds.
    EXPECT_EQ(Crc("goodlink.txt"), "cbf43926");
}

TEST_P(VarSystemTest, FileUpdateTimeFormats)
{
    Write("save/diary.txt", "x");
    Touch(SaveDirectory() + "/diary.txt", 2024, 3, 5, 9, 7, 2);
    struct Case
    {
        std::string format;
        std::string result;
    };
    // Single letters are unpadded and doubled ones are padded to two digits. A later "M" after
    // "MM" and a later "yy" after "yyyy" stay as typed, while both d's of "date: d" become 5.
    const std::vector<Case> cases = {
        {"", "2024/03/05 09:07:02"},
        {"yyyy-M-d h:m:s", "2024-3-5 9:7:2"},
        {"yy.MM.dd hh:mm:ss", "24.03.05 09:07:02"},
        {"MM/M", "03/M"},
        {"yyyy yy", "2024 yy"},
        {"date: d", "5ate: 5"},
        {"hh時mm分", "09時07分"},
        // Letters of words are tokens too.
        {"no tokens", "no token2"},
        // Multibyte characters are skipped whole, in either character set.
        {"yyyy年MM月dd日", "2024年03月05日"},
    };
    for (const Case &c : cases)
    {
        // The empty case sends no format attribute at all, so it tests the default form, not an
        // empty format.
        const std::string got = c.format.empty() ? FileTime({{"file", "diary.txt"}})
                                                 : FileTime({{"file", "diary.txt"}, {"format", G(c.format)}});
        EXPECT_EQ(got, G(c.result)) << c.format;
    }
}

TEST_P(VarSystemTest, FileUpdateTimeOfAMissingFileStoresTheNoexistText)
{
    Write("dataonly.txt", "x");
    WriteArchive({{"packed.txt", "inside"}});
    struct Case
    {
        CScriptBlock::AttributeMap parameters;
        std::string result;
    };
    const std::vector<Case> cases = {
        {{{"file", "missing.txt"}, {"noexist", G("なし")}}, G("なし")},
        {{{"file", "missing.txt"}}, ""},
        // Only loose files of the save directory have a time.
        {{{"file", "dataonly.txt"}, {"noexist", "none"}}, "none"},
        {{{"file", "packed.txt"}, {"noexist", "none"}}, "none"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileTime(c.parameters), c.result);
    // file_exist sees the archive entry that has no time.
    EXPECT_EQ(Exist("packed.txt"), 1);
}

TEST_P(VarSystemTest, FileUpdateTimeDoesNotMarkGlobalDataChanged)
{
    Write("save/diary.txt", "x");
    // Cleared first, so any change the query makes to the dirty flag shows.
    Engine().GetVariables().SetDirty(false);
    RunVar({{"name", "g.time"}, {"system", "file_update_time"}, {"file", "diary.txt"}});
    EXPECT_FALSE(Var("g.time").empty());
    // Writing a file time into a "g." variable must leave the global data unchanged in the dirty
    // flag's eyes.
    EXPECT_FALSE(Engine().GetVariables().IsDirty());
}

TEST_P(VarSystemTest, FileCrcInItsForms)
{
    Write("check.txt", "123456789");
    Write("empty.bin", "");
    WriteArchive({{"packed.txt", "123456789"}});
    struct Case
    {
        std::string file;
        CScriptBlock::AttributeMap options;
        std::string result;
    };
    // caps and zerox are switches: "" and "yes" turn them on, "0" turns them off. An empty file
    // prints as "0" with no padding. Missing files and archive entries both store "".
    const std::vector<Case> cases = {
        {"check.txt", {}, "cbf43926"},
        {"check.txt", {{"caps", "1"}}, "CBF43926"},
        {"check.txt", {{"zerox", "1"}}, "0xcbf43926"},
        {"check.txt", {{"zerox", ""}, {"caps", "yes"}}, "0xCBF43926"},
        {"check.txt", {{"zerox", "0"}, {"caps", "0"}}, "cbf43926"},
        {"empty.bin", {}, "0"},
        {"empty.bin", {{"zerox", "1"}}, "0x0"},
        {"missing.bin", {}, ""},
        {"packed.txt", {}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Crc(c.file, c.options), c.result) << c.file;
}

TEST_P(VarSystemTest, FileCrcOfALargeFileMatchesZlib)
{
    // Over three read buffers, with a last piece that is not full.
    std::string bytes(3 * (1 << 20) + 12345, '\0');
    // Varied bytes, so a piece read twice, skipped or cut short at a buffer boundary changes the
    // CRC.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 24);
    Write("big.bin", bytes);
    const uLong expected =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size()));
    char text[16];
    // %lx is lowercase with no leading zeros, the tag's default form, as "0" for the empty file
    // shows.
    std::snprintf(text, sizeof(text), "%lx", expected);
    EXPECT_EQ(Crc("big.bin"), text);
}

// The installed faces: the Japanese IPA fonts the build installs, none of them vertical here.
TEST_P(VarSystemTest, GetFontListsTheInstalledJapaneseFaces)
{
    RunScenario("[var name=all system=get_font]\n[var name=mono system=get_font monospace=1]\n"
                "[var name=vertical system=get_font vertical=1]\n");
    const std::vector<std::string> all = List("all");
    EXPECT_FALSE(all.empty());
    // Without vertical=1 the list holds no face starting with '@'.
    for (const std::string &face : all)
        EXPECT_NE(face[0], '@') << face;
    for (const std::string &face : List("mono"))
        EXPECT_NE(std::find(all.begin(), all.end(), face), all.end()) << face;
    // The monospace list must be a strict subset in size, so the filter really removes something.
    EXPECT_LT(List("mono").size(), all.size());
    for (const std::string &face : List("vertical"))
        EXPECT_EQ(face[0], '@') << face;
}

TEST_P(VarSystemTest, GetFontKeepsVerticalOrHorizontalFaces)
{
    std::vector<bool> askedFixedPitch;
    const std::vector<std::string> faces = {G("ＭＳ ゴシック"), G("@ＭＳ ゴシック"), "IPAGothic", "@IPAGothic"};
    // faces is captured by value and askedFixedPitch by reference, so each call to the source
    // records the fixedPitchOnly flag it was given.
    VarEngine().addSources = [&askedFixedPitch, faces](CVarSources &sources) {
        sources.fontFaces = [&askedFixedPitch, faces](std::vector<std::string> &list, bool fixedPitchOnly) {
            askedFixedPitch.push_back(fixedPitchOnly);
            list = faces;
        };
    };
    // monospace="" counts as on and vertical=0 as off, as the third query's flag and result show.
    RunScenario("[var name=h system=get_font]\n[var name=v system=get_font vertical=1]\n"
                "[var name=m system=get_font vertical=0 monospace=\"\"]\n");
    // Filtering keeps the source order and drops the '@' faces.
    EXPECT_EQ(List("h"), (std::vector<std::string>{faces[0], faces[2]}));
    EXPECT_EQ(List("v"), (std::vector<std::string>{faces[1], faces[3]}));
    EXPECT_EQ(List("m"), (std::vector<std::string>{faces[0], faces[2]}));
    // One call per query, in order; only the monospace query asks for fixed pitch.
    EXPECT_EQ(askedFixedPitch, (std::vector<bool>{false, false, true}));
}

// Every test runs once for Shift_JIS and once for UTF-8, named by CharsetName.
INSTANTIATE_TEST_SUITE_P(Games, VarSystemTest, ::testing::Values(CHARSET::SJIS, CHARSET::UTF8), CharsetName);

} // namespace
} // namespace test
} // namespace tavmere
