#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/CSerializer.h"
#include "foundation/PackArchiveWriter.h"
#include "foundation/TempDirectory.h"
#include "platform/ConfinedPath.h"
#include "platform/HostPath.h"
#include "platform/QuitRequest.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

const std::string kSjisName = "\x95\x5c.txt"; // one double-byte character whose trail byte is 0x5C

std::string Bytes256Times3()
{
    std::string data;
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 256; ++i)
        {
            data += static_cast<char>(i);
        }
    }
    return data;
}

std::vector<PackEntry> SampleEntries()
{
    return {{"readme.txt", "plain text entry\n"}, {"image\\bg\\sky.png", Bytes256Times3()}, {kSjisName, "sjis"}};
}

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

class PackFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
    }
    void TearDown() override
    {
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
    }

    // The whole entry, or "<missing>" when the name cannot be opened; with confinement, loose files open only below
    // those folders (as the files that scripts name do).
    static std::string Read(const std::string &name, std::string *archive = nullptr,
                            const std::vector<std::string> &confinement = {})
    {
        CTavmerePackFile file;
        file.ConfineTo(confinement);
        if (file.Open(name))
        {
            return "<missing>";
        }
        if (archive)
        {
            *archive = file.GetArchivePath();
        }
        return ReadRest(file);
    }

    static std::string ReadRest(CFile &file)
    {
        std::string out;
        char buffer[100];
        int32_t count = 0;
        while ((count = file.Read(buffer, sizeof(buffer))) > 0)
        {
            out.append(buffer, static_cast<std::size_t>(count));
        }
        return out;
    }

    static std::vector<std::string> List(const std::string &archive)
    {
        CPackFile file;
        std::vector<std::string> names;
        EXPECT_FALSE(file.ListEntries(archive, names)) << archive;
        return Sorted(names);
    }

    // Writes a game file under its host name (the mapper decides how game names appear on disk).
    static void WriteGameFile(const std::string &gameName, const std::string &bytes)
    {
        const std::filesystem::path host = ToHostPath(gameName);
        if (host.has_parent_path())
        {
            std::filesystem::create_directories(host.parent_path());
        }
        WriteFileBytes(host.string(), bytes);
    }

    TempDirectory m_dir;
    LogCapture m_log;
};

} // namespace

TEST_F(PackFileTest, EveryFormatReadsStandaloneAndBehindAnExecutable)
{
    const PACK_KIND kinds[] = {PACK_KIND::PF0, PACK_KIND::PF1, PACK_KIND::PF2, PACK_KIND::PF3};
    const HOST hosts[] = {HOST::NONE, HOST::MZ_HEADER_WORD, HOST::MZ_TAIL, HOST::ELF_TAIL};
    for (const PACK_KIND kind : kinds)
    {
        for (const HOST host : hosts)
        {
            SCOPED_TRACE(::testing::Message() << "pf" << static_cast<int>(kind) << " host " << static_cast<int>(host));
            CPackFile::ClearCache();
            WriteFileBytes("game.bin", BuildPackFile(kind, SampleEntries(), host));
            CPackFile::SetCurrentArchivePath("game.bin");

            std::string archive;
            EXPECT_EQ(Read("readme.txt", &archive), "plain text entry\n");
            EXPECT_EQ(archive, "game.bin");
            EXPECT_EQ(Read("image/bg/sky.png"), Bytes256Times3());
            EXPECT_EQ(Read(kSjisName), "sjis");

            CTavmerePackFile file;
            ASSERT_FALSE(file.Open("image/bg\\sky.png"));
            EXPECT_EQ(file.GetPath(), "image\\bg\\sky.png");
            EXPECT_EQ(file.GetSize(), 768);
            EXPECT_EQ(List("game.bin"), Sorted({"readme.txt", "image\\bg\\sky.png", kSjisName}));
        }
    }
}

TEST_F(PackFileTest, ScrambledIndexesUseTheKeyFromTheSettingsBoard)
{
    const uint8_t custom[20] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32,
                                0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x00, 0xFF, 0x5C, 0x5D};
    // Re-scramble the index block of a "pf3" archive made with the built-in key.
    std::string bytes = BuildPackArchive(PACK_KIND::PF3, SampleEntries());
    uint32_t blockSize = 0;
    std::memcpy(&blockSize, bytes.data() + 3, 4);
    for (uint32_t i = 0; i < blockSize; ++i)
    {
        bytes[7 + i] = static_cast<char>(bytes[7 + i] ^ kPackIndexKey[i % 20] ^ custom[i % 20]);
    }
    WriteFileBytes("custom.pfs", bytes);
    WriteFileBytes("builtin.pfs", BuildPackArchive(PACK_KIND::PF3, SampleEntries()));

    struct Case
    {
        const char *setting; // nullptr: not on the board
        const char *archive;
        bool readable;
        bool warns;
    };
    const Case cases[] = {
        {nullptr, "builtin.pfs", true, false},
        {"0123456789abcdef1032547698BADCFE00FF5C5D", "custom.pfs", true, false},
        {"0123456789abcdef1032547698BADCFE00FF5C5D", "builtin.pfs", false, false},
        {"0123456789abcdef", "builtin.pfs", true, true},
        {"0123456789abcdef1032547698BADCFE00FF5C5Z", "builtin.pfs", true, true},
    };
    CDynamicVariables *board = CDynamicVariables::GetInstance();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << (c.setting ? c.setting : "(none)") << " " << c.archive);
        CDynamicVariables::ReleaseInstance();
        board = CDynamicVariables::GetInstance();
        if (c.setting)
        {
            board->SetString(kPackIndexKeySetting, c.setting);
        }
        CPackFile::ClearCache();
        m_log.lines.clear();
        CPackFile::SetCurrentArchivePath(c.archive);
        EXPECT_EQ(Read("readme.txt") == "plain text entry\n", c.readable);
        const bool warned = std::any_of(m_log.lines.begin(), m_log.lines.end(), [](const LogCapture::Line &line) {
            return line.text.find("PackIndexKey") != std::string::npos;
        });
        EXPECT_EQ(warned, c.warns);
    }
    CDynamicVariables::ReleaseInstance();
}

TEST_F(PackFileTest, ArchivesWrittenByAnIndependentWriterRead)
{
    const std::string fixtures = std::string(TAVMERE_TEST_SOURCE_DIR) + "/foundation/fixtures/";
    const char *files[] = {"reference-pf0.pfs",         "reference-pf1.pfs",          "reference-pf2.pfs",
                           "reference-pf3.pfs",         "reference-pf3-appended.exe", "reference-pf0-appended.exe",
                           "reference-pf1-appended.elf"};
    for (const char *name : files)
    {
        SCOPED_TRACE(name);
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath(fixtures + name);
        EXPECT_EQ(Read("readme.txt"), "plain text entry\n");
        EXPECT_EQ(Read("image\\bg\\sky.png"), Bytes256Times3());
        EXPECT_EQ(Read(kSjisName), "sjis");
    }
}

TEST_F(PackFileTest, NamesStoredTwiceAndUnusedIndexFields)
{
    // "pf0" keeps the later record of a name; the tagged indexes keep the first.
    struct
    {
        PACK_KIND kind;
        const char *expected;
    } const cases[] = {
        {PACK_KIND::PF0, "second"}, {PACK_KIND::PF1, "first"}, {PACK_KIND::PF2, "first"}, {PACK_KIND::PF3, "first"}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.kind));
        CPackFile::ClearCache();
        WriteFileBytes("root.pfs", BuildPackArchive(c.kind, {{"x", "first"}, {"x", "second"}}));
        EXPECT_EQ(Read("x"), c.expected);
    }

    // Field-index pairs in the block and in a header, and bytes after a header's values, are passed over.
    const std::string data = "payload";
    const std::string header = U32(1) + U32(7) + U32(16) + U32(4) + "keep" + U32(0) + U32(7) + "tail";
    std::string block = U32(2) + U32(1) + U32(0) + U32(2) + U32(8) + U32(1) + U32(1) + "x" +
                        U32(static_cast<uint32_t>(header.size())) + header;
    const uint32_t dataStart = 7 + static_cast<uint32_t>(block.size());
    block.replace(block.size() - 12, 4, U32(dataStart)); // the offset, before the size and "tail"
    CPackFile::ClearCache();
    WriteFileBytes("root.pfs", "pf2" + U32(static_cast<uint32_t>(block.size())) + block + data);
    std::string archive;
    EXPECT_EQ(Read("x", &archive), "payload");
    EXPECT_EQ(archive, "root.pfs");
}

TEST_F(PackFileTest, LooseFilesWinOverArchiveEntries)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF2, {{"a.txt", "packed"}, {"dir\\b.txt", "packed b"}}));
    m_dir.Write("a.txt", "loose");
    m_dir.Write("Dir/B.TXT", "loose b");

    std::string archive = "unset";
    EXPECT_EQ(Read("a.txt", &archive), "loose");
    EXPECT_EQ(archive, "");
    EXPECT_EQ(Read("dir/b.txt"), "loose b");
    std::filesystem::remove("a.txt");
    EXPECT_EQ(Read("a.txt", &archive), "packed");
    EXPECT_EQ(archive, "root.pfs");
}

TEST_F(PackFileTest, TheCurrentArchiveComesBeforeArchivesNamedByDirectories)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF1, {{"image\\bg\\sky.png", "root"}}));
    WriteFileBytes("image.pfs", BuildPackArchive(PACK_KIND::PF1, {{"bg\\sky.png", "image"}, {"bg\\sea.png", "sea"}}));
    std::string archive;
    EXPECT_EQ(Read("image\\bg\\sky.png", &archive), "root");
    EXPECT_EQ(archive, "root.pfs");
    EXPECT_EQ(Read("image/bg/sea.png", &archive), "sea");
    EXPECT_EQ(archive, "image.pfs");
}

TEST_F(PackFileTest, DirectoryArchivesAreFoundWithAndWithoutTheSuffix)
{
    // A directory of the same name does not stop the search for the archive beside it.
    m_dir.Write("image/other.png", "other");
    WriteFileBytes("image.pfs", BuildPackArchive(PACK_KIND::PF0, {{"bg\\sky.png", "sky"}}));
    WriteFileBytes("voice", BuildPackArchive(PACK_KIND::PF3, {{"a\\1.ogg", "plain name"}}));
    WriteFileBytes("voice.pfs", BuildPackArchive(PACK_KIND::PF3, {{"a\\1.ogg", "suffixed"}}));
    WriteFileBytes("deep\\er.pfs", "");
    std::filesystem::create_directories("se/x");
    WriteFileBytes("se/x.pfs", BuildPackArchive(PACK_KIND::PF2, {{"click.wav", "click"}, {"", "whole"}}));

    std::string archive;
    EXPECT_EQ(Read("image\\bg\\sky.png", &archive), "sky");
    EXPECT_EQ(archive, "image.pfs");
    EXPECT_EQ(Read("voice\\a\\1.ogg", &archive), "plain name");
    EXPECT_EQ(archive, "voice");
    EXPECT_EQ(Read("se\\x\\click.wav", &archive), "click");
    EXPECT_EQ(archive, "se\\x.pfs");
    // The whole name as the archive (the directory "se/x" is no file, "se/x.pfs" is): its entry with the
    // empty name.
    EXPECT_EQ(Read("se\\x"), "whole");
    EXPECT_EQ(Read("image\\bg"), "<missing>");
}

// Confined, the leading parts of a name are looked up in one walk and only those that are files are opened as
// archives: the same archives are found, in another letter case too, and beyond a link inside the game.
TEST_F(PackFileTest, ConfinedLookupsFindTheArchivesOfLeadingFolders)
{
    m_dir.Write("image/other.png", "other");
    WriteFileBytes("image.pfs", BuildPackArchive(PACK_KIND::PF0, {{"bg\\sky.png", "sky"}}));
    WriteFileBytes("voice", BuildPackArchive(PACK_KIND::PF3, {{"a\\1.ogg", "plain name"}}));
    std::filesystem::create_directories("Deep/er");
    WriteFileBytes("Deep/ER.PFS", BuildPackArchive(PACK_KIND::PF2, {{"x.png", "other case"}}));
    std::filesystem::create_directory_symlink("Deep", "in");
    const std::vector<std::string> game = {m_dir.Path()};

    // {name, what it reads, the archive}
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"image\\bg\\sky.png", "sky", "image.pfs"},        {"voice\\a\\1.ogg", "plain name", "voice"},
        {"deep\\er\\x.png", "other case", "deep\\er.pfs"}, {"in\\er\\x.png", "other case", "in\\er.pfs"},
        {"image\\bg\\none.png", "<missing>", ""},          {"nothing\\at\\all.png", "<missing>", ""},
    };
    for (const auto &[name, text, archive] : cases)
    {
        std::string found;
        EXPECT_EQ(Read(name, &found, game), text) << name;
        if (!archive.empty())
        {
            EXPECT_EQ(found, archive) << name;
        }
    }
}

TEST_F(PackFileTest, MountedArchivesAreSearchedBeforeNewOnesAreMounted)
{
    std::filesystem::create_directories("a");
    WriteFileBytes("a.pfs", BuildPackArchive(PACK_KIND::PF1, {{"b\\c.txt", "shallow"}}));
    WriteFileBytes("a/b.pfs", BuildPackArchive(PACK_KIND::PF1, {{"c.txt", "deep"}}));

    // Nothing mounted: the second pass mounts from the shortest prefix on.
    EXPECT_EQ(Read("a\\b\\c.txt"), "shallow");

    CPackFile::ClearCache();
    CPackFile mounter;
    ASSERT_FALSE(mounter.LoadArchive("a\\b.pfs"));
    EXPECT_EQ(Read("a\\b\\c.txt"), "deep");
}

TEST_F(PackFileTest, NamesFoundNowhereAreRememberedUntilTheCacheIsCleared)
{
    EXPECT_EQ(Read("sub\\late.txt"), "<missing>");
    WriteFileBytes("sub.pfs", BuildPackArchive(PACK_KIND::PF0, {{"late.txt", "archived"}}));
    EXPECT_EQ(Read("sub\\late.txt"), "<missing>");
    // "sub/late.txt" in another spelling is another name, searched afresh.
    EXPECT_EQ(Read("sub/late.txt"), "<missing>");
    EXPECT_EQ(Read("sub\\other.txt"), "<missing>");

    // A loose file is still seen: it is tried before the cache.
    m_dir.Write("sub/late.txt", "loose");
    EXPECT_EQ(Read("sub\\late.txt"), "loose");
    std::filesystem::remove("sub/late.txt");
    EXPECT_EQ(Read("sub\\late.txt"), "<missing>");

    CPackFile::ClearCache();
    EXPECT_EQ(Read("sub\\late.txt"), "archived");
}

// A name deep in folders is looked for in as many archives as it has leading folders: a player who quits stops that
// search at once, and the name is not remembered as found nowhere, so a lookup that is not stopped still finds it.
TEST_F(PackFileTest, AQuitStopsTheSearchOfArchivesWithoutForgettingAnything)
{
    std::string deep;
    for (int i = 0; i < 50; ++i)
        deep += "d\\";
    std::filesystem::create_directories("d");
    WriteFileBytes("d.pfs", BuildPackArchive(PACK_KIND::PF2, {{deep.substr(2) + "pic.png", "packed"}}));
    CPackFile::SetSearchStop(&platform::IsQuitRequested);
    platform::SetQuitRequested(true);
    EXPECT_EQ(Read(deep + "pic.png"), "<missing>");
    platform::SetQuitRequested(false);
    EXPECT_EQ(Read(deep + "pic.png"), "packed");
    CPackFile::SetSearchStop(nullptr);
}

// An archive that was not there when a lookup missed is found at the next lookup once it is (a patch a game
// downloads, an archive copied in while it runs): the current archive and one named by a leading folder alike,
// confined or not. Only the names looked up in vain stay missing until the cache is cleared.
TEST_F(PackFileTest, AnArchiveMadeAfterALookupMissedIsFoundAtTheNext)
{
    for (const bool confined : {false, true})
    {
        SCOPED_TRACE(confined ? "confined" : "not confined");
        CPackFile::ClearCache();
        const std::vector<std::string> game =
            confined ? std::vector<std::string>{m_dir.Path()} : std::vector<std::string>{};
        std::filesystem::create_directories("deep");
        for (const char *name : {"a.txt", "late\\first.txt", "deep\\er\\first.txt"})
        {
            EXPECT_EQ(Read(name, nullptr, game), "<missing>") << name;
        }

        WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF2,
                                                    {{"a.txt", "current"}, {"late\\first.txt", "in the current one"}}));
        WriteFileBytes("late.pfs", BuildPackArchive(PACK_KIND::PF0, {{"first.txt", "late"}, {"second.txt", "two"}}));
        WriteFileBytes("deep/er.pfs",
                       BuildPackArchive(PACK_KIND::PF1, {{"first.txt", "deeper"}, {"second.txt", "deeper two"}}));
        // {name, what it reads, the archive}
        const std::tuple<std::string, std::string, std::string> cases[] = {
            {"a.txt", "current", "root.pfs"},
            // The current archive is asked before the names found nowhere.
            {"late\\first.txt", "in the current one", "root.pfs"},
            {"late\\second.txt", "two", "late.pfs"},
            {"deep\\er\\second.txt", "deeper two", "deep\\er.pfs"},
            {"deep\\er\\first.txt", "<missing>", ""},
        };
        for (const auto &[name, text, archive] : cases)
        {
            std::string found;
            EXPECT_EQ(Read(name, &found, game), text) << name;
            EXPECT_EQ(found, archive) << name;
        }
        CPackFile::ClearCache();
        EXPECT_EQ(Read("deep\\er\\first.txt", nullptr, game), "deeper");
        for (const char *archive : {"root.pfs", "late.pfs", "deep/er.pfs"})
            std::filesystem::remove(archive);
    }
}

namespace
{

// Counts the archives a lookup tries to mount.
class CCountingPackFile : public CTavmerePackFile
{
public:
    using CPackFile::LoadArchive;
    bool LoadArchive(const std::string &path, bool asPatch) override
    {
        tried.push_back(path);
        return CTavmerePackFile::LoadArchive(path, asPatch);
    }
    std::vector<std::string> tried;
};

} // namespace

// A name that no archive holds tries to mount only what may be an archive, confined or not: its leading folders, its
// "." and empty parts and the leading parts longer than the system takes are no files, so only the current archive
// is tried, a few system calls, and no walk for each of its leading parts. An archive among them is still found.
TEST_F(PackFileTest, ALookupTriesToMountOnlyTheLeadingPartsThatAreFiles)
{
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "d\\";
    std::filesystem::create_directories(std::filesystem::path(MapGameName(deep)));
    std::string dots;
    for (int i = 0; i < 1000; ++i)
        dots += ".\\";
    std::string tooLong;
    for (int i = 0; i < 2100; ++i)
        tooLong += "x\\";
    const std::string names[] = {deep + "pic.png", dots + "d\\pic.png", "d\\\\d\\.\\\\pic.png", tooLong + "pic.png",
                                 deep + "none\\deeper\\pic.png"};
    for (const bool confined : {false, true})
    {
        for (const std::string &name : names)
        {
            SCOPED_TRACE(name.substr(0, 40) + (confined ? " (confined)" : ""));
            CPackFile::ClearCache();
            CCountingPackFile file;
            if (confined)
                file.ConfineTo({m_dir.Path()});
            EXPECT_TRUE(file.Open(name));
            // A confined open refuses a name longer than any path before it looks anywhere, in archives neither.
            const bool refusedForItsLength = confined && name.size() > platform::kLongestPath;
            EXPECT_EQ(file.tried,
                      refusedForItsLength ? std::vector<std::string>{} : std::vector<std::string>{"root.pfs"});
        }
    }

    WriteFileBytes(MapGameName(deep.substr(0, 200)) + "x.pfs", BuildPackArchive(PACK_KIND::PF2, {{"pic.png", "deep"}}));
    // The leading part "." with the suffix is the file "..pfs" in the folder.
    WriteFileBytes("..pfs", BuildPackArchive(PACK_KIND::PF2, {{"d\\pic.png", "dot"}}));
    const std::string archive = deep.substr(0, 200) + "x.pfs";
    for (const bool confined : {false, true})
    {
        CPackFile::ClearCache();
        CCountingPackFile file;
        if (confined)
            file.ConfineTo({m_dir.Path()});
        EXPECT_FALSE(file.Open(deep.substr(0, 200) + "x\\pic.png"));
        EXPECT_EQ(ReadRest(file), "deep");
        // The current archive, the one found, and the thousand patches of the one found.
        ASSERT_EQ(file.tried.size(), 1002u);
        EXPECT_EQ(file.tried[0], "root.pfs");
        EXPECT_EQ(file.tried[1], archive);
        CPackFile::ClearCache();
        CCountingPackFile dotted;
        if (confined)
            dotted.ConfineTo({m_dir.Path()});
        EXPECT_FALSE(dotted.Open(".\\d\\pic.png"));
        EXPECT_EQ(ReadRest(dotted), "dot");
    }
}

TEST_F(PackFileTest, AShiftJisTrailBackslashCountsAsSeparatorButSplitsNothing)
{
    // Split at the byte 0x5C the name would look for the entry "txt" of an archive "\x95".
    WriteGameFile("\x95.pfs", BuildPackArchive(PACK_KIND::PF1, {{".txt", "split"}}));
    WriteGameFile(kSjisName + ".pfs", BuildPackArchive(PACK_KIND::PF1, {{"", "whole"}}));
    EXPECT_EQ(Read(kSjisName), "whole");
}

TEST_F(PackFileTest, AnExecutableWithNothingAppendedLetsLookupsGoOn)
{
    std::string image = FakeExecutable(HOST::ELF_TAIL) + "tail";
    WriteFileBytes("game", image);
    WriteFileBytes("data.pfs", BuildPackArchive(PACK_KIND::PF2, {{"x.txt", "x"}}));
    CPackFile::SetCurrentArchivePath("game");
    EXPECT_EQ(Read("data\\x.txt"), "x");
    EXPECT_EQ(Read("x.txt"), "<missing>");
    std::vector<std::string> names{"stale"};
    CPackFile file;
    EXPECT_FALSE(file.ListEntries("game", names)); // recorded, with no entries
    EXPECT_TRUE(names.empty());
}

TEST_F(PackFileTest, PatchesAreAllTriedAndALaterPatchWins)
{
    WriteFileBytes("root.pfs",
                   BuildPackArchive(PACK_KIND::PF1, {{"a.txt", "base"}, {"b.txt", "base"}, {"z.txt", "base"}}));
    WriteFileBytes("root.pfs.000", BuildPackArchive(PACK_KIND::PF0, {{"a.txt", "p0"}, {"c.txt", "p0"}}));
    WriteFileBytes("root.pfs.002", BuildPackFile(PACK_KIND::PF3, {{"a.txt", "p2"}}, HOST::MZ_TAIL));
    WriteFileBytes("root.pfs.999", BuildPackArchive(PACK_KIND::PF2, {{"z.txt", "p999"}}));
    // A patch's own patches are not merged.
    WriteFileBytes("root.pfs.000.000", BuildPackArchive(PACK_KIND::PF0, {{"d.txt", "nested"}}));
    WriteFileBytes("root.pfs.001x", BuildPackArchive(PACK_KIND::PF0, {{"e.txt", "misnamed"}}));

    std::string archive;
    EXPECT_EQ(Read("a.txt", &archive), "p2");
    EXPECT_EQ(archive, "root.pfs.002");
    EXPECT_EQ(Read("b.txt", &archive), "base");
    EXPECT_EQ(archive, "root.pfs");
    EXPECT_EQ(Read("c.txt", &archive), "p0");
    EXPECT_EQ(archive, "root.pfs.000");
    EXPECT_EQ(Read("z.txt"), "p999");
    EXPECT_EQ(Read("d.txt"), "<missing>");
    EXPECT_EQ(Read("e.txt"), "<missing>");
    EXPECT_EQ(List("root.pfs"), Sorted({"a.txt", "b.txt", "c.txt", "z.txt"}));
}

TEST_F(PackFileTest, EntriesReadOnlyTheirOwnBytes)
{
    WriteFileBytes("root.pfs",
                   BuildPackArchive(PACK_KIND::PF2, {{"first", "11111"}, {"second", "abcdefghij"}, {"third", "33"}}));
    CTavmerePackFile file;
    ASSERT_FALSE(file.Open("second"));
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(ReadRest(file), "abcdefghij");
    EXPECT_EQ(file.Tell(), 10);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);

    // From the current position, a target outside the entry is refused without moving.
    ASSERT_EQ(file.Seek(4, 0), 0);
    EXPECT_EQ(file.Seek(-5, 1), 0);
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.Seek(7, 1), 0);
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.Seek(6, 1), 0);
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Seek(-3, 2), 0);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 3);
    EXPECT_EQ(std::string(buffer, 3), "hij");

    // From the start or the end the target is not checked, but nothing outside the entry is read.
    struct
    {
        int32_t offset;
        int origin;
    } const outside[] = {{-1, 0}, {-5, 0}, {11, 0}, {1, 2}, {100, 2}, {0, 7}};
    for (const auto &seek : outside)
    {
        SCOPED_TRACE(::testing::Message() << seek.offset << " from " << seek.origin);
        file.Seek(seek.offset, seek.origin);
        EXPECT_EQ(file.Tell(), -1);
        EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);
    }

    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetArchivePath(), "");
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(file.Close(), -1);
}

TEST_F(PackFileTest, LooseFilesReadAsEntriesOfTheirOwn)
{
    m_dir.Write("loose.txt", "0123456789");
    m_dir.Write("sub/other.txt", "other");
    CTavmerePackFile file;
    ASSERT_FALSE(file.Open("sub/other.txt"));
    EXPECT_EQ(file.GetPath(), "sub\\other.txt");
    // Opening again replaces what the object had open.
    ASSERT_FALSE(file.Open("loose.txt"));
    EXPECT_EQ(file.GetPath(), "loose.txt");
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.GetArchivePath(), "");
    EXPECT_EQ(file.Seek(-2, 2), 0);
    EXPECT_EQ(ReadRest(file), "89");
    EXPECT_EQ(file.Seek(-20, 1), 0);
    EXPECT_EQ(file.Tell(), 10);
}

TEST_F(PackFileTest, ClonesKeepTheirClassAndTheEntry)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF1, {{"x", "pad"}, {"e.txt", "entry"}}));
    CTavmerePackFile file;
    ASSERT_FALSE(file.Open("e.txt"));
    std::shared_ptr<CFile> copy = file.Clone(true);
    auto *packCopy = dynamic_cast<CTavmerePackFile *>(copy.get());
    ASSERT_NE(packCopy, nullptr);
    EXPECT_EQ(packCopy->GetArchivePath(), "root.pfs");
    EXPECT_EQ(packCopy->GetPath(), "e.txt");
    EXPECT_EQ(ReadRest(*packCopy), "entry");

    std::shared_ptr<CFile> fresh = CPackFile().Clone(false);
    EXPECT_NE(dynamic_cast<CPackFile *>(fresh.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CTavmerePackFile *>(fresh.get()), nullptr);
    EXPECT_FALSE(fresh->IsOpen());

    CTavmerePackFileFactory factory;
    std::shared_ptr<CFile> made = factory.Create();
    EXPECT_NE(dynamic_cast<CTavmerePackFile *>(made.get()), nullptr);
    EXPECT_FALSE(made->IsOpen());
}

TEST_F(PackFileTest, ArchivesStayMountedUntilTheCacheIsCleared)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF0, {{"a", "1"}}));
    EXPECT_EQ(List("root.pfs"), std::vector<std::string>{"a"});
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF0, {{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(List("root.pfs"), std::vector<std::string>{"a"});
    CPackFile::ClearCache();
    EXPECT_EQ(CPackFile::GetCurrentArchivePath(), "root.pfs");
    EXPECT_EQ(List("root.pfs"), (std::vector<std::string>{"a", "b"}));

    // A file that is no archive stays recorded with no entries.
    WriteFileBytes("text.pfs", "hello, world");
    CPackFile file;
    EXPECT_TRUE(file.LoadArchive("text.pfs"));
    EXPECT_FALSE(file.LoadArchive("text.pfs"));
    EXPECT_TRUE(List("text.pfs").empty());
    std::vector<std::string> names;
    EXPECT_TRUE(file.ListEntries("absent.pfs", names));
}

namespace
{

struct DamagedCase
{
    const char *what;
    std::string bytes;
    bool mountFails;
    std::vector<std::string> entries;
};

std::string Pf0Record(const std::string &name, uint32_t offset, uint32_t size)
{
    std::string record = name;
    record.resize(260, '\0');
    return record + U32(offset) + U32(size);
}

// A "pf1"-"pf3" archive around a hand-made index block (scrambled for "pf3").
std::string Tagged(const char *magic, std::string block, uint32_t length)
{
    if (std::strcmp(magic, "pf3") == 0)
    {
        for (std::size_t i = 0; i < block.size(); ++i)
        {
            block[i] = static_cast<char>(block[i] ^ kPackIndexKey[i % 20]);
        }
    }
    return std::string(magic) + U32(length) + block;
}

std::string Tagged(const char *magic, const std::string &block)
{
    return Tagged(magic, block, static_cast<uint32_t>(block.size()));
}

std::string Pf2Header(uint32_t offset, uint32_t size)
{
    return U32(0) + U32(0) + U32(offset) + U32(size);
}

std::string Named(const std::string &name)
{
    return U32(static_cast<uint32_t>(name.size())) + name;
}

std::vector<DamagedCase> DamagedCases()
{
    const std::string data(64, 'd'); // entry bytes, placed at the end of each archive
    std::vector<DamagedCase> cases;
    // "pf0": data at 7 + 268 = 275 for one record.
    cases.push_back(
        {"pf0 count beyond the file", "pf0" + U32(0xFFFFFFFFu) + Pf0Record("a", 7 + 268, 4) + "aaaa", true, {"a"}});
    cases.push_back({"pf0 cut inside the second record",
                     "pf0" + U32(2) + Pf0Record("a", 0, 0) + Pf0Record("b", 0, 0).substr(0, 100),
                     true,
                     {"a"}});
    cases.push_back({"pf0 entry outside the file",
                     "pf0" + U32(2) + Pf0Record("a", 543, 100) + Pf0Record("b", 543, 4) + "bbbb",
                     false,
                     {"b"}});
    cases.push_back({"pf0 name without terminator",
                     "pf0" + U32(1) + Pf0Record(std::string(260, 'n'), 0, 7),
                     false,
                     {std::string(260, 'n')}});
    cases.push_back({"pf1 index length past the end", Tagged("pf1", U32(0) + U32(0), 1000), true, {}});
    cases.push_back({"pf1 count beyond the block",
                     Tagged("pf1", U32(0) + U32(0x7FFFFFFF) + Named("a") + U32(0) + U32(3)),
                     false,
                     {"a"}});
    cases.push_back({"pf1 name longer than the block",
                     Tagged("pf1", U32(0) + U32(2) + Named("a") + U32(0) + U32(3) + U32(0xFFFFFFF0u) + "bb"),
                     false,
                     {"a"}});
    cases.push_back({"pf1 field index beyond the block", Tagged("pf1", U32(0x20000000) + U32(1)), false, {}});
    cases.push_back(
        {"pf1 entry outside the file",
         Tagged("pf1", U32(0) + U32(2) + Named("big") + U32(10) + U32(5000) + Named("ok") + U32(0) + U32(3)),
         false,
         {"ok"}});
    cases.push_back({"pf2 object length past the block",
                     Tagged("pf2", U32(0) + U32(2) + Named("a") + U32(16) + Pf2Header(0, 3) + Named("b") +
                                       U32(0x7FFFFFFF) + Pf2Header(0, 3)),
                     false,
                     {"a"}});
    cases.push_back({"pf2 header cut short inside its object",
                     Tagged("pf2", U32(0) + U32(2) + Named("short") + U32(8) + U32(0) + U32(0) + Named("a") + U32(16) +
                                       Pf2Header(0, 3)),
                     false,
                     {"a"}});
    cases.push_back({"pf2 header pairs beyond its object",
                     Tagged("pf2", U32(0) + U32(1) + Named("a") + U32(16) + U32(0x10000000) + U32(0) + U32(0) + U32(3)),
                     false,
                     {}});
    cases.push_back({"pf3 offset and size wrap around",
                     Tagged("pf3", U32(0) + U32(2) + Named("wrap") + U32(16) + Pf2Header(0xFFFFFFF0u, 0x20) +
                                       Named("a") + U32(16) + Pf2Header(0, 3)),
                     false,
                     {"a"}});
    cases.push_back({"pf3 block cut inside the entry count", Tagged("pf3", U32(0) + "\x01"), false, {}});

    std::string mz = FakeExecutable(HOST::MZ_HEADER_WORD);
    mz.replace(28, 4, U32(0x7FFFFFF0));
    cases.push_back({"executable naming a base past its end", mz, true, {}});
    std::string tail = FakeExecutable(HOST::MZ_TAIL) + U32(0xFFFFFFFFu);
    cases.push_back({"executable whose last word points past its end", tail, true, {}});
    // Behind an executable "pf0" offsets are added to the base; a sum past 4 GiB must not wrap round onto
    // bytes near the start of the file.
    std::string wrapped = FakeExecutable(HOST::MZ_HEADER_WORD);
    const uint32_t base = static_cast<uint32_t>(wrapped.size());
    wrapped.replace(28, 4, U32(base));
    wrapped += "pf0" + U32(2) + Pf0Record("wrap", 0u - base + 8, 4) + Pf0Record("a", 7 + 2 * 268, 0);
    cases.push_back({"pf0 base plus offset past 4 GiB", wrapped, false, {"a"}});
    cases.push_back({"empty file", "", true, {}});
    cases.push_back({"MZ alone", "MZ", true, {}});
    cases.push_back({"magic and a length made of entry bytes", "pf2", true, {}});
    for (DamagedCase &c : cases)
    {
        c.bytes += data;
    }
    return cases;
}

} // namespace

TEST_F(PackFileTest, DamagedArchivesAreRefusedOrKeepOnlyWholeEntries)
{
    for (const DamagedCase &c : DamagedCases())
    {
        SCOPED_TRACE(c.what);
        CPackFile::ClearCache();
        m_log.lines.clear();
        WriteFileBytes("damaged.pfs", c.bytes);
        CPackFile file;
        EXPECT_EQ(file.LoadArchive("damaged.pfs"), c.mountFails);
        std::vector<std::string> names;
        ASSERT_FALSE(file.ListEntries("damaged.pfs", names));
        EXPECT_EQ(Sorted(names), Sorted(c.entries));

        // Whatever survived reads within the file.
        for (const std::string &name : names)
        {
            CPackFile::SetCurrentArchivePath("damaged.pfs");
            CTavmerePackFile entry;
            ASSERT_FALSE(entry.Open(name));
            const std::string bytes = ReadRest(entry);
            EXPECT_EQ(bytes.size(), entry.GetHeader().m_size);
        }
        CPackFile::SetCurrentArchivePath("root.pfs");
        EXPECT_FALSE(m_log.lines.empty()) << "no log line";
    }
}

// A file that ends inside the 7-byte header (magic and count or length) is reported as that, not as an
// index that runs past the end; the mount result stays as a count or length of 0 gives it.
TEST_F(PackFileTest, AFileTooShortForTheHeaderSaysSo)
{
    // {bytes, mount fails}
    const std::vector<std::pair<std::string, bool>> cases = {{"pf2", true},
                                                             {std::string("pf3\x10\0", 5), true},
                                                             {std::string("pf1\0\0\0", 6), true},
                                                             {"pf0", false},
                                                             {"pf0\x01", false}};
    for (const auto &[bytes, fails] : cases)
    {
        SCOPED_TRACE(bytes);
        CPackFile::ClearCache();
        m_log.lines.clear();
        WriteFileBytes("short.pfs", bytes);
        CPackFile file;
        EXPECT_EQ(file.LoadArchive("short.pfs"), fails);
        ASSERT_EQ(m_log.lines.size(), 1u);
        const std::string expected =
            "pack archive short.pfs: " + std::to_string(bytes.size()) + " bytes are too short for the archive header";
        EXPECT_EQ(m_log.lines[0].text, expected);
    }
}

TEST_F(PackFileTest, AnArchiveCutShortLogsAFewLinesNotOnePerEntry)
{
    // A large archive copied only in part: every entry but the first lies past the end of the file.
    std::vector<PackEntry> entries;
    for (int i = 0; i < 2000; ++i)
    {
        entries.push_back({"e" + std::to_string(i), std::string(64, 'x')});
    }
    const PACK_KIND kinds[] = {PACK_KIND::PF0, PACK_KIND::PF2};
    for (const PACK_KIND kind : kinds)
    {
        SCOPED_TRACE(static_cast<int>(kind));
        std::string bytes = BuildPackArchive(kind, entries);
        bytes.resize(bytes.size() - 1999 * 64);
        CPackFile::ClearCache();
        m_log.lines.clear();
        WriteFileBytes("cut.pfs", bytes);
        EXPECT_EQ(List("cut.pfs"), std::vector<std::string>{"e0"});
        EXPECT_FALSE(m_log.lines.empty());
        EXPECT_LE(m_log.lines.size(), 20u);
        // The last line says how many entries went unreported.
        EXPECT_NE(m_log.lines.back().text.find("1989"), std::string::npos) << m_log.lines.back().text;
    }
}

TEST_F(PackFileTest, AnEntryWhoseArchiveIsGoneFailsToOpen)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF1, {{"a.txt", "a"}}));
    CPackFile mounter;
    ASSERT_FALSE(mounter.LoadArchive("root.pfs"));
    mounter.Close();
    std::filesystem::remove("root.pfs");
    EXPECT_EQ(Read("a.txt"), "<missing>");
    EXPECT_FALSE(m_log.lines.empty());
}

TEST_F(PackFileTest, AnArchiveReplacedOnDiskReadsAsMountedUntilTheCacheIsCleared)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF1, {{"a.txt", "old"}}));
    EXPECT_EQ(Read("a.txt"), "old");
    // The index in memory and the bytes read stay from one file: never new bytes at old offsets.
    std::filesystem::remove("root.pfs");
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF1, {{"pad", "0123456789"}, {"a.txt", "new"}}));
    EXPECT_EQ(Read("a.txt"), "old");
    CPackFile::ClearCache();
    EXPECT_EQ(Read("a.txt"), "new");
}

TEST_F(PackFileTest, EntriesOfOneArchiveReadIndependently)
{
    WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF0, {{"a", "aaaaaaaaaa"}, {"b", "bbbbbbbbbb"}}));
    m_dir.Write("loose.txt", "llllllllll");
    CTavmerePackFile a;
    CTavmerePackFile b;
    CTavmerePackFile loose;
    ASSERT_FALSE(a.Open("a"));
    ASSERT_FALSE(b.Open("b"));
    ASSERT_FALSE(loose.Open("loose.txt"));
    std::shared_ptr<CFile> aCopy = a.Clone(true);
    std::string readA;
    std::string readB;
    std::string readLoose;
    char buffer[3];
    for (int round = 0; round < 4; ++round)
    {
        readA.append(buffer, static_cast<std::size_t>(a.Read(buffer, 3)));
        readB.append(buffer, static_cast<std::size_t>(b.Read(buffer, 3)));
        readLoose.append(buffer, static_cast<std::size_t>(loose.Read(buffer, 3)));
        EXPECT_EQ(b.Seek(0, 1), 0);
    }
    EXPECT_EQ(readA, "aaaaaaaaaa");
    EXPECT_EQ(readB, "bbbbbbbbbb");
    EXPECT_EQ(readLoose, "llllllllll");
    // The clone has a position of its own: it starts where the original was when cloned.
    EXPECT_EQ(ReadRest(*aCopy), "aaaaaaaaaa");
    a.Close();
    b.Close();
    EXPECT_EQ(aCopy->Seek(-4, 2), 0);
    EXPECT_EQ(ReadRest(*aCopy), "aaaa");
}

TEST(CPackFileHeader, SavesAsTheIndexHeaderObjectAndLoadsBack)
{
    const CPackFile::CHeader header("data.pfs", 0x01020304, 7);
    CSerializer writer;
    writer.WriteObject(header, 0);
    const std::shared_ptr<CMemory> buffer = writer.GetBuffer();
    ASSERT_TRUE(buffer);
    const std::string bytes(reinterpret_cast<const char *>(buffer->GetData()), buffer->GetSize());
    // Index (no pairs), object length, the header's own empty index, the path, offset and size.
    EXPECT_EQ(bytes, U32(0) + U32(24) + U32(0) + Named("data.pfs") + U32(0x01020304) + U32(7));

    CPackFile::CHeader loaded("old", 1, 2);
    CSerializer reader;
    reader.SetBuffer(buffer);
    reader.ReadObject(loaded, 0);
    EXPECT_EQ(loaded.m_archivePath, "data.pfs");
    EXPECT_EQ(loaded.m_offset, 0x01020304u);
    EXPECT_EQ(loaded.m_size, 7u);

    // A header cut short keeps what it held for the missing values.
    const std::string cut = U32(0) + U32(16) + U32(0) + Named("p.pfs") + U32(9).substr(0, 3);
    CPackFile::CHeader partial("old", 1, 2);
    CSerializer shortReader;
    shortReader.SetBuffer(std::make_shared<CMemory>(cut.data(), static_cast<uint32_t>(cut.size())));
    shortReader.ReadObject(partial, 0);
    EXPECT_EQ(partial.m_archivePath, "p.pfs");
    EXPECT_EQ(partial.m_offset, 1u);
    EXPECT_EQ(partial.m_size, 2u);
}

// Within a lookup round (a picture's name tried with each extension) a missing archive is asked for once; an archive
// that appears meanwhile is found by the first lookup after the round, as by any later lookup without rounds.
TEST_F(PackFileTest, ALookupRoundAsksForAMissingArchiveOnce)
{
    CPackFile::SetCurrentArchivePath("late.pfs");
    {
        const CPackFile::CLookupRound round;
        EXPECT_EQ(Read("entry.txt"), "<missing>");
        WriteFileBytes("late.pfs", BuildPackArchive(PACK_KIND::PF2, {{"entry.txt", "late"}}));
        EXPECT_EQ(Read("entry.txt"), "<missing>") << "the round found the archive missing already";
        {
            const CPackFile::CLookupRound inner;
            EXPECT_EQ(Read("entry.txt"), "<missing>") << "rounds nest";
        }
        EXPECT_EQ(Read("entry.txt"), "<missing>");
    }
    EXPECT_EQ(Read("entry.txt"), "late");
}
