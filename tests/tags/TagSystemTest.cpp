// The system tags against real files, a real native library, a headless window and cursor: copies (sizes
// around the chunk, archives, missing folders, a cut archive and a full disk), deletions, the confinement of
// both to the game and save directories, log lines and the debug mode, the window title and the cursor, and the
// screen refit on resizes and the full-screen switch.
#include "TagTestSupport.h"

#include "engine/ProbeEngine.h"
#include "files/CPackFile.h"
#include "files/CTavmerePackFile.h"
#include "foundation/PackArchiveWriter.h"
#include "net/CProcessCommunication.h"
#include "platform/Charset.h"
#include "platform/QuitRequest.h"
#include "platform/Window.h"
#include "support/FifoProbe.h"
#include "support/StepwiseWalk.h"
#include "win32/CGameWindow.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using testing::ReadFileBytes;

// The three message texts are matched as substrings of reported lines, and the expected lines
// below are built from them, so they must match the engine's messages byte for byte.
const char *const NOT_FOUND = "ファイルが見つかりません。";
const char *const NOT_CREATED = "書き込み先ファイルが作成できません。";
const char *const COPY_FAILED = "ファイルのコピーに失敗しました。";

// Bytes that differ from their neighbours, so a chunk written twice or skipped shows.
std::string Pattern(size_t size)
{
    // Byte i is (7i + i/251) mod 256, e.g. i=1 gives 7 and i=251 gives 1758 mod 256 = 222; a 1 MiB
    // shift keeps 7i but moves i/251 by 4177 or 4178 (81 or 82 mod 256), so a chunk landing at the
    // wrong offset differs.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Names in the folder (no temporary copies may stay behind).
Texts Entries(const fs::path &folder)
{
    // Only the folder's own level is listed; subfolders and symlinks appear by name and are not
    // followed.
    Texts names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so the comparisons with the expected lists do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

// Resets the pack cache and the current archive name before and after each test, so a mounted
// archive never carries over, and keeps a sibling folder outside the game directory as the target
// that escaping paths must not reach.
class FileTagTest : public TagTest
{
protected:
    void SetUp() override
    {
        TagTest::SetUp();
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        // The sibling is "<game folder name>-outside" in the same parent, so "../<that name>/..."
        // from the game directory reaches it; the delete test builds exactly that path.
        m_outside = fs::path(m_directory.Path()).parent_path() /
                    (fs::path(m_directory.Path()).filename().string() + "-outside");
        fs::create_directories(m_outside);
    }
    void TearDown() override
    {
        // The error_code overload keeps teardown from throwing when the folder is already gone.
        std::error_code ignored;
        fs::remove_all(m_outside, ignored);
        CPackFile::ClearCache();
        CPackFile::SetCurrentArchivePath("root.pfs");
        TagTest::TearDown();
    }
    fs::path Game() const { return m_directory.Path(); }

    fs::path m_outside;
};

TEST_F(FileTagTest, CopiesEverySizeAroundTheChunkExactly)
{
    // 1048576 is 1 MiB: the sizes are empty, one byte, one below, at and one above it, and two of
    // it plus 3, so a last partial chunk and a zero-length read are both covered.
    const std::vector<size_t> sizes = {0, 1, 1048575, 1048576, 1048577, 2 * 1048576 + 3};
    std::string scenario;
    for (size_t size : sizes)
    {
        // One source and one copy tag per size, so all copies run in a single scenario.
        Write("src" + std::to_string(size) + ".bin", Pattern(size));
        scenario +=
            "[file command=copy src=src" + std::to_string(size) + ".bin dst=out" + std::to_string(size) + ".bin]\n";
    }
    RunScenario(scenario);
    for (size_t size : sizes)
    {
        const fs::path copy = Game() / ("out" + std::to_string(size) + ".bin");
        // ASSERT stops this size before file_size throws on a missing copy.
        ASSERT_TRUE(fs::is_regular_file(copy)) << size;
        EXPECT_EQ(fs::file_size(copy), size);
        // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte strings.
        EXPECT_TRUE(ReadFileBytes(copy) == Pattern(size)) << size;
    }
    EXPECT_EQ(Reported(), Texts());
}

TEST_F(FileTagTest, FilesPastFourGibibytesCopyWholeAndAreNotRunAsScenarios)
{
    // Sparse: the size costs no disk, and the copy keeps the holes. The last bytes are data.
    const uint64_t size = 4ull * 1024 * 1024 * 1024 + 5;
    // The same sparse file under two names: the .bin one is copied, the .iet one is called as a
    // scenario.
    for (const char *name : {"big.bin", "big.iet"})
    {
        std::ofstream big(Game() / name, std::ios::binary);
        // Seeking to 4294967296 and writing 5 bytes makes the size 4294967301, which taken modulo
        // 2^32 would be 5.
        big.seekp(static_cast<std::streamoff>(size - 5));
        big.write("tail!", 5);
    }
    RunScenario("[file command=copy src=big.bin dst=copied.bin]\n[call file=big.iet]\n");
    ASSERT_TRUE(fs::is_regular_file(Game() / "copied.bin"));
    EXPECT_EQ(fs::file_size(Game() / "copied.bin"), size);
    std::ifstream copied(Game() / "copied.bin", std::ios::binary);
    copied.seekg(static_cast<std::streamoff>(size - 5));
    // Six bytes with a zero at the end, so EXPECT_STREQ sees a terminated string after reading
    // five.
    char tail[6] = {};
    copied.read(tail, 5);
    EXPECT_STREQ(tail, "tail!");
    // The scenario is refused by its size, with a line that says so, instead of running as an empty file.
    std::string log;
    // Joined into one text so a single find covers every line and the whole log shows if it fails.
    for (const std::string &line : Reported())
    {
        log += line + "\n";
    }
    EXPECT_NE(log.find("big.iet: " + std::to_string(size) + " bytes"), std::string::npos) << log;
}

TEST_F(FileTagTest, AQuitStopsALongCopyAndLeavesNoCopy)
{
    // Sparse: many seconds of reading, no disk.
    {
        // Seeking to 4 GiB and writing one byte gives a sparse file of 4294967297 bytes.
        std::ofstream big(Game() / "big.bin", std::ios::binary);
        big.seekp(static_cast<std::streamoff>(4ull * 1024 * 1024 * 1024));
        big.write("!", 1);
    }
    // An existing destination, to show that a stopped copy leaves the old file as it was.
    Write("kept.bin", "old");
    // The quit flag is raised before the run so both copies stop, and cleared right after so later
    // tests run normally.
    platform::SetQuitRequested(true);
    RunScenario("[file command=copy src=big.bin dst=copied.bin]\n[file command=copy src=big.bin dst=kept.bin]\n");
    platform::SetQuitRequested(false);
    // Each stopped copy is reported once, naming its destination and the reason.
    EXPECT_EQ(LinesWith("copied.bin " + std::string(COPY_FAILED) + " (stopped: the player quit)").size(), 1u);
    EXPECT_EQ(LinesWith("kept.bin " + std::string(COPY_FAILED) + " (stopped: the player quit)").size(), 1u);
    EXPECT_EQ(ReadFileBytes(Game() / "kept.bin"), "old");
    // Neither a copy nor a temporary beside it (the system files are the end of the run's).
    EXPECT_EQ(Entries(Game()), Texts({"big.bin", "kept.bin", "main.iet", "saveg.dat", "system.dat"}));
}

TEST_F(FileTagTest, CopyMakesMissingFoldersReplacesAnOldFileAndReadsArchives)
{
    Write("note.txt", "fresh");
    // The old content is longer than the new, so a replacement that did not truncate would leave a
    // tail after "fresh".
    Write("kept/old.txt", "old content that is longer than the new one");
    // packed.txt exists only inside root.pfs, so the fourth copy must read it from the archive.
    testing::WriteFileBytes("root.pfs",
                            testing::BuildPackArchive(testing::PACK_KIND::PF2, {{"packed.txt", "from the archive"}}));
    RunScenario("[file command=copy src=note.txt dst=a/b/c/note.txt]\n"
                "[file command=copy src=note.txt dst=\"x\\\\y\\\\note.txt\"]\n"
                "[file command=copy src=note.txt dst=kept/old.txt]\n"
                "[file command=copy src=packed.txt dst=unpacked.txt]\n");
    EXPECT_EQ(ReadFileBytes(Game() / "a/b/c/note.txt"), "fresh");
    EXPECT_EQ(ReadFileBytes(Game() / "x/y/note.txt"), "fresh");
    EXPECT_EQ(ReadFileBytes(Game() / "kept/old.txt"), "fresh");
    // Replacing the file leaves nothing else beside it, such as a temporary.
    EXPECT_EQ(Entries(Game() / "kept"), Texts({"old.txt"}));
    EXPECT_EQ(ReadFileBytes(Game() / "unpacked.txt"), "from the archive");
    EXPECT_EQ(Reported(), Texts());
}

TEST_F(FileTagTest, AMissingSourceOrARefusedDestinationIsReportedAndWritesNothing)
{
    Write("note.txt", "text");
    const fs::path absoluteOutside = m_outside / "absolute.txt";
    // A symlink inside the game directory that points outside it; a path through it must be
    // refused.
    fs::create_directory_symlink(m_outside, Game() / "link");
    RunScenario("[file command=copy src=missing.txt dst=never.txt]\n"
                "[file command=copy src=note.txt dst=../escaped.txt]\n"
                "[file command=copy src=note.txt dst=sub/../../escaped.txt]\n"
                "[file command=copy src=note.txt dst=\"" +
                absoluteOutside.string() +
                "\"]\n"
                "[file command=copy src=note.txt dst=link/through-link.txt]\n"
                "[file command=copy src=note.txt dst=\"C:\\\\note.txt\"]\n"
                "[file command=copy src=note.txt dst=folder/]\n"
                "[file command=copy src=note.txt]\n"
                "[debugprint data=survived]\n");
    // The missing source is reported with NOT_FOUND, the refused destinations with NOT_CREATED.
    EXPECT_EQ(LinesWith(std::string("main.iet(1): ") + NOT_FOUND).size(), 1u);
    for (int line = 2; line <= 8; ++line)
        EXPECT_EQ(LinesWith("main.iet(" + std::to_string(line) + "): " + NOT_CREATED).size(), 1u) << line;
    EXPECT_EQ(Printed(), Texts({"survived"}));
    EXPECT_FALSE(fs::exists(Game() / "never.txt"));
    // The outside folder stays empty, so neither the absolute path nor the link wrote through.
    EXPECT_EQ(Entries(m_outside), Texts());
    EXPECT_FALSE(fs::exists(fs::path(m_directory.Path()).parent_path() / "escaped.txt"));
    // Besides the system files the end of the scenario wrote (no save directory is set here).
    EXPECT_EQ(Entries(Game()), Texts({"link", "main.iet", "note.txt", "saveg.dat", "system.dat"}));
}

TEST_F(FileTagTest, TheSaveDirectoryTakesCopiesByItsAbsoluteName)
{
    // With SaveDataPath set to the outside folder, an absolute name inside it is accepted, though
    // the same folder is refused in the test above where no save directory is set.
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_outside.string());
    Write("note.txt", "saved");
    // The missing "slot" folder is created on the way.
    RunScenario("[file command=copy src=note.txt dst=\"" + (m_outside / "slot" / "1.txt").string() + "\"]\n");
    EXPECT_EQ(ReadFileBytes(m_outside / "slot" / "1.txt"), "saved");
    EXPECT_EQ(Reported(), Texts());
}

// An archive cut short after it was mounted: the entry's bytes end early.
TEST_F(FileTagTest, AShortReadRemovesThePartialCopyAndKeepsTheOldDestination)
{
    // Just over two 1 MiB chunks, so the cut below falls in the middle of the entry's data.
    const std::string content = Pattern(2 * 1048576 + 5);
    const std::string archive = testing::BuildPackArchive(testing::PACK_KIND::PF2, {{"big.bin", content}});
    testing::WriteFileBytes("root.pfs", archive);
    Write("out/big.bin", "the old copy");
    {
        // Opening mounts the archive's index while the file is whole; Open returns false on
        // success here. The scope closes the file before it is cut.
        CTavmerePackFile mount;
        ASSERT_FALSE(mount.Open("big.bin"));
    }
    // The last 1 MiB is cut away, so the index read before the cut still gives 2 MiB + 5 bytes,
    // but fewer can be read.
    fs::resize_file(Game() / "root.pfs", archive.size() - 1048576);

    RunScenario("[file command=copy src=big.bin dst=out/big.bin]\n[debugprint data=survived]\n");
    EXPECT_EQ(LinesWith(std::string("main.iet(1): out/big.bin ") + COPY_FAILED).size(), 1u);
    EXPECT_EQ(Printed(), Texts({"survived"}));
    EXPECT_EQ(ReadFileBytes(Game() / "out/big.bin"), "the old copy");
    // Only the old copy remains in the folder, with nothing left from the partial copy.
    EXPECT_EQ(Entries(Game() / "out"), Texts({"big.bin"}));
}

// A file size limit makes the disk full for this process: writes past it fail with EFBIG.
TEST_F(FileTagTest, AFullDiskRemovesThePartialCopyAndIsReported)
{
    // More than one 1 MiB chunk, and well past the 64 KiB limit set below.
    Write("big.bin", Pattern(1048576 + 100));
    // The scenario is written and started before the limit is set, so only the writes made during
    // Run are held to it.
    Write("main.iet", "[file command=copy src=big.bin dst=copy/big.bin]\n[debugprint data=survived]\n");
    ASSERT_FALSE(Start("main.iet"));

    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // Soft limit of 65536 bytes for any file this process writes.
    small.rlim_cur = 65536;
    // SIGXFSZ is ignored so a write past the limit fails with EFBIG instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Run();
    // The limit is lifted first and then the handler restored, so the ignored signal covers every
    // write made under the limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(LinesWith(std::string("main.iet(1): copy/big.bin ") + COPY_FAILED).size(), 1u);
    EXPECT_EQ(Printed(), Texts({"survived"}));
    // The folder was made but the partial copy in it was removed.
    EXPECT_EQ(Entries(Game() / "copy"), Texts());
}

TEST_F(FileTagTest, DeleteRemovesFilesInsideAndNothingOutside)
{
    Write("gone.txt", "x");
    Write("sub/deep/gone.txt", "x");
    fs::create_directories(Game() / "folder");
    std::ofstream(m_outside / "victim.txt") << "keep";
    std::ofstream(m_outside / "absolute.txt") << "keep";
    fs::create_directory_symlink(m_outside, Game() / "link");
    // A relative path that climbs out of the game directory into the outside sibling.
    const std::string outsideName = "../" + m_outside.filename().string() + "/victim.txt";
    // Targets in order: a file, a file in subfolders written with backslashes, a missing file, a
    // folder, the outside file by "..", the outside file by absolute name, the outside file
    // through the link, an unknown command aimed at main.iet, then a print that shows the run went
    // on.
    RunScenario("[file command=delete target=gone.txt]\n"
                "[file command=delete target=\"sub\\\\deep\\\\gone.txt\"]\n"
                "[file command=delete target=missing.txt]\n"
                "[file command=delete target=folder]\n"
                "[file command=delete target=\"" +
                outsideName +
                "\"]\n"
                "[file command=delete target=\"" +
                (m_outside / "absolute.txt").string() +
                "\"]\n"
                "[file command=delete target=link/victim.txt]\n"
                "[file command=rename target=main.iet]\n"
                "[debugprint data=survived]\n");
    EXPECT_FALSE(fs::exists(Game() / "gone.txt"));
    EXPECT_FALSE(fs::exists(Game() / "sub/deep/gone.txt"));
    EXPECT_TRUE(fs::is_directory(Game() / "folder"));
    EXPECT_EQ(ReadFileBytes(m_outside / "victim.txt"), "keep");
    EXPECT_EQ(ReadFileBytes(m_outside / "absolute.txt"), "keep");
    EXPECT_TRUE(fs::exists(Game() / "main.iet"));
    EXPECT_EQ(Printed(), Texts({"survived"}));
    // Deletion reports no errors; refusals are warnings.
    EXPECT_TRUE(LinesWith("ファイル").empty());
    // Three warnings, as many as the targets that leave the game directory: by "..", by absolute
    // name and through the link.
    EXPECT_EQ(LinesWith("files are deleted only below the game or save directory").size(), 3u);
}

// What keeps a copy from being made is said on its line, at once: a file where a folder must be (not a path that
// "changed while it was opened"), a path longer than the system takes (refused before anything is made, so no file is
// written that could never be opened again), a source that is a FIFO (without blocking). A FIFO in the destination's
// place is replaced by the copy without being opened, and a folder there is left as it is.
TEST_F(FileTagTest, ACopyThatCannotBeMadeSaysWhyAndMakesNothing)
{
    Write("a.txt", "text");
    Write("note.txt", "note");
    Write("taken/inside.txt", "inside");
    // Named pipes: one as a copy source, one standing where a destination will be written.
    ASSERT_TRUE(testing::MakeFifo("pipe.txt"));
    ASSERT_TRUE(testing::MakeFifo("pipe-destination.txt"));
    // 21 folders of 200 letters: 4,221 bytes below the game folder.
    std::string tooLong;
    // Folder names of 200 letters, a to u, each with its slash: 21 × 201 = 4221 bytes, and "x.txt"
    // brings the path to 4226, past the 4095 limit in the expected text.
    for (int i = 0; i < 21; ++i)
        tooLong += std::string(200, 'a' + i % 26) + "/";
    tooLong += "x.txt";
    // Scenario lines: 1 a destination under a file, 2 a too-long destination, 3 a too-long source,
    // 4 a FIFO source, 5 a FIFO destination, 6 a destination that is a folder, 7 a print.
    RunScenario("[file command=copy src=a.txt dst=\"note.txt/copy.txt\"]\n"
                "[file command=copy src=a.txt dst=\"" +
                tooLong +
                "\"]\n"
                "[file command=copy src=\"" +
                tooLong +
                "\" dst=b.txt]\n"
                "[file command=copy src=pipe.txt dst=c.txt]\n"
                "[file command=copy src=a.txt dst=pipe-destination.txt]\n"
                "[file command=copy src=a.txt dst=taken]\n"
                "[debugprint data=survived]\n");
    const std::string limit = "longer than the 4095 the system allows)";
    const std::vector<std::tuple<int, std::string, std::string>> reported = {
        {1, NOT_CREATED, " (note.txt/copy.txt: note.txt is a file, not a folder)"},
        {2, NOT_CREATED, " (" + tooLong + ": its path is "},
        {3, NOT_FOUND, " (" + tooLong + ": its path is "},
        {4, NOT_FOUND, " (pipe.txt: it is a FIFO (a named pipe), not a file)"},
        {6, "taken " + std::string(COPY_FAILED), ""},
    };
    for (const auto &[line, message, reason] : reported)
    {
        const Texts lines = LinesWith("main.iet(" + std::to_string(line) + "): " + message + reason);
        // ASSERT with the debugger text, so a missing or doubled line shows everything the run
        // logged.
        ASSERT_EQ(lines.size(), 1u) << line << "\n" << DebuggerText(Engine());
        // For the long paths the expected text stops after "its path is ", so the limit is
        // searched for separately without spelling out the length.
        if (line == 2 || line == 3)
        {
            EXPECT_NE(lines[0].find(limit), std::string::npos) << lines[0];
        }
    }
    EXPECT_TRUE(LinesWith("changed while it was opened").empty());
    EXPECT_TRUE(LinesWith("main.iet(5):").empty());
    EXPECT_EQ(Printed(), Texts({"survived"}));
    EXPECT_EQ(ReadFileBytes(Game() / "note.txt"), "note");
    // The FIFO was replaced by a regular file holding the copy.
    EXPECT_EQ(ReadFileBytes(Game() / "pipe-destination.txt"), "text");
    EXPECT_EQ(Entries(Game() / "taken"), Texts({"inside.txt"}));
    // No b.txt, c.txt or long folders were created by the refused copies.
    EXPECT_EQ(Entries(Game()), Texts({"a.txt", "main.iet", "note.txt", "pipe-destination.txt", "pipe.txt", "saveg.dat",
                                      "system.dat", "taken"}));
}

// A game that replaces its archive (as a download would) reads the new one only after clear_cache: until then
// the mounted index and the open archive stay in use.
TEST_F(FileTagTest, ClearCacheMountsAnArchiveReplacedMeanwhile)
{
    using testing::BuildPackArchive;
    using testing::PACK_KIND;
    testing::WriteFileBytes("root.pfs", BuildPackArchive(PACK_KIND::PF2, {{"data.txt", "old"}}));
    // A second archive stored as a plain file, so it can be copied over root.pfs while that one is
    // mounted.
    testing::WriteFileBytes("next.bin", BuildPackArchive(PACK_KIND::PF2, {{"data.txt", "the new data"}}));
    RunScenario("[file command=copy src=data.txt dst=out1.txt]\n"
                "[file command=copy src=next.bin dst=root.pfs]\n"
                "[file command=copy src=data.txt dst=out2.txt]\n"
                "[file command=clear_cache]\n"
                "[file command=copy src=data.txt dst=out3.txt]\n");
    EXPECT_EQ(ReadFileBytes(Game() / "out1.txt"), "old");
    // The archive was replaced before this copy, but the mounted index is still used, so the old
    // data is read.
    EXPECT_EQ(ReadFileBytes(Game() / "out2.txt"), "old");
    // After clear_cache the new root.pfs is mounted and the new data is read.
    EXPECT_EQ(ReadFileBytes(Game() / "out3.txt"), "the new data");
    EXPECT_EQ(Reported(), Texts());
}

TEST_F(TagTest, DebugprintWritesAtItsLevelWhileTheDebugModeIsOn)
{
    // {debug mode, debug level, level parameter, written}
    const std::vector<std::tuple<int, int, std::string, bool>> cases = {
        {2, 0, "", true},        {1, 0, "", true},         {0, 3, "", false},       {2, 2, "level=3", false},
        {2, 3, "level=3", true}, {2, 0, "level=1", false}, {2, 1, "level=1", true}, {2, 0, "level=-1", true},
    };
    for (const auto &[mode, level, parameter, written] : cases)
    {
        // Each case starts from a fresh fixture and is torn down at the end of the loop body.
        SetUp();
        Engine().GetServices().log.SetDebugMode(mode);
        Engine().GetServices().log.SetDebugLevel(level);
        ::testing::internal::CaptureStdout();
        RunScenario("\n[debugprint " + parameter + " data=\"a b\"]\n");
        const std::string out = ::testing::internal::GetCapturedStdout();
        // At level 3 the block's trace line comes first.
        const std::string where = "\n" + (mode == 1 ? out : DebuggerText(Engine()));
        const bool found = where.find("\nmain.iet(2): debugprint a b\n") != std::string::npos;
        EXPECT_EQ(found, written) << mode << " " << level << " " << parameter << ": " << where;
        TearDown();
    }
}

TEST_F(TagTest, DebugprintWritesTheGamesTextAsUtf8)
{
    // The text is stored in the game's character set 0, and the check expects it back as UTF-8.
    const std::string text = Utf8ToCharset("日本語", 0);
    RunScenario("[debugprint data=" + text + "]\n");
    EXPECT_EQ(DebuggerText(Engine()), "main.iet(1): debugprint 日本語\n");
}

class CChannelProbe : public CProbeEngine
{
public:
};

// No debugger runs: the channel opened for mode 2 is one that takes nothing, but it is opened once and kept.
TEST(DebugTagTest, SetsModeAndLevelAndOpensTheChannelOnceForMode2)
{
    testing::TempDirectory directory;
    CChannelProbe engine;
    directory.Write("main.iet", "[debug level=3]\n[debug mode=1]\n[debug mode=2]\n[debug mode=2 level=1]\n"
                                "[debugprint data=kept]\n[debug mode=0]\n[debugprint data=lost]\n[debug level=2]\n");
    // Jump returns false on success; each RunStep below runs one tag, as the checks after each one
    // show.
    ASSERT_FALSE(engine.Jump("main.iet", ""));
    engine.RunStep();
    EXPECT_EQ(engine.GetServices().log.GetDebugLevel(), 3);
    EXPECT_EQ(engine.GetServices().log.GetDebugMode(), 0);
    engine.RunStep();
    EXPECT_EQ(engine.GetServices().log.GetDebugMode(), 1);
    // Mode 1 opens no debugger channel.
    EXPECT_EQ(engine.GetDebugChannels().GetDebugger(), nullptr);
    ::testing::internal::CaptureStdout();
    // Switching to mode 2 writes to standard output; it is captured only to keep it out of the
    // test output.
    engine.RunStep();
    ::testing::internal::GetCapturedStdout();
    const std::shared_ptr<CProcessCommunication> channel = engine.GetDebugChannels().GetDebugger();
    ASSERT_NE(channel, nullptr);
    engine.RunStep();
    // A second mode=2 keeps the same channel and only changes the level to 1.
    EXPECT_EQ(engine.GetDebugChannels().GetDebugger(), channel);
    EXPECT_EQ(engine.GetServices().log.GetDebugLevel(), 1);
    while (engine.GetStatus() == CCaret::STATUS::RUN)
        engine.RunStep();
    EXPECT_EQ(engine.GetServices().log.GetDebugMode(), 0);
    EXPECT_EQ(engine.GetServices().log.GetDebugLevel(), 2);
    EXPECT_EQ(engine.GetDebugChannels().GetDebugger(), channel);
    EXPECT_NE(DebuggerText(engine).find("main.iet(5): debugprint kept"), std::string::npos);
    EXPECT_EQ(DebuggerText(engine).find("lost"), std::string::npos);
}

TEST_F(TagTest, CallnativeStoresTheLibrarysTextOrAnEmptyText)
{
    // The probe library, whose path comes from TAVMERE_NATIVE_PROBE, is copied into the game
    // directory so it can be named relative to it.
    fs::copy_file(TAVMERE_NATIVE_PROBE, fs::path(m_directory.Path()) / "probe.so");
    // A stored value that a failed call must replace with an empty text.
    Engine().GetVariables().SetString("t.missing", "old");
    // Calls in order: Reverse on "ab c", a method that returns nothing, a missing library, the
    // same library by its absolute path outside the game directory, and a name that climbs out
    // with "..".
    RunScenario("[callnative module=probe.so method=Reverse param=\"ab c\" result=t.reversed]\n"
                "[callnative module=probe.so method=Nothing param=x result=t.nothing]\n"
                "[callnative module=missing.so method=Reverse param=x result=t.missing]\n"
                "[callnative module=\"" +
                std::string(TAVMERE_NATIVE_PROBE) +
                "\" method=Reverse param=x result=t.outside]\n"
                "[callnative module=../probe.so method=Reverse param=x result=t.up]\n");
    EXPECT_EQ(Var("t.reversed"), "c ba");
    EXPECT_EQ(Var("t.nothing"), "");
    EXPECT_EQ(Var("t.missing"), "");
    EXPECT_EQ(Var("t.outside"), "");
    EXPECT_EQ(Var("t.up"), "");
    EXPECT_TRUE(LinesWith("未知のタグ").empty());
}

TEST_F(TagTest, OpenbrowserRefusesEverythingButWebAddresses)
{
    // Seven addresses, none of them http or https with a well-formed host: other schemes, a space
    // in the host, text before the scheme and an empty address.
    const Texts refused = {"file:///etc/passwd",
                           "javascript:alert(1)",
                           "ftp://example.com/",
                           "mailto:a@b",
                           "http://a b",
                           "-x http://example.com",
                           ""};
    std::string scenario;
    for (const std::string &url : refused)
        scenario += "[openbrowser url=\"" + url + "\"]\n";
    RunScenario(scenario + "[debugprint data=survived]\n");
    // Exactly one refusal line per address.
    EXPECT_EQ(LinesWith("only http and https addresses are opened; refused").size(), refused.size());
    EXPECT_EQ(Printed(), Texts({"survived"}));
}

TEST_F(TagTest, TagsOfOtherPlatformsAreAcceptedQuietly)
{
    // Tags from other platforms, with and without parameters, give no report and do not stop the
    // run.
    RunScenario("[vibrate time=500]\n[direction mode=landscape]\n[statusbar visible=0]\n[vibrate]\n"
                "[debugprint data=survived]\n");
    EXPECT_EQ(Reported(), Texts());
    EXPECT_EQ(Printed(), Texts({"survived"}));
}

TEST_F(FrameTest, MouseMovesTheCursorOnlyWithBothCoordinates)
{
    const platform::POINT start{5, 7};
    // A known start position, to show that the first three tags leave the cursor where it was.
    platform::SetCursorScreenPos(start);
    // The first three tags give one coordinate or none; "@" waits for a click; only the tag after
    // it gives both.
    Start("[mouse left=100]\n[mouse top=50]\n[mouse]\n@\n[mouse left=100 top=50]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(platform::GetCursorPos().x, start.x);
    EXPECT_EQ(platform::GetCursorPos().y, start.y);
    // Return ends the click wait, and the scenario runs to its stop.
    Tap(platform::VK_RETURN);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    platform::POINT expected{100, 50};
    // The tag's coordinates are in the window's client area, so the expected screen position is
    // found with ClientToScreen.
    ASSERT_TRUE(platform::ClientToScreen(m_window.Handle(), expected));
    EXPECT_EQ(platform::GetCursorPos().x, expected.x);
    EXPECT_EQ(platform::GetCursorPos().y, expected.y);
}

TEST(CaptionTagTest, SetsTheWindowTitleFromTheGamesCharacterSet)
{
    testing::TempDirectory directory;
    CGameWindow window;
    ASSERT_EQ(
        window.Create(0, 0, 320, 240, 1, "TavmereCaptionTest", "", platform::WS_POPUP, platform::SW_SHOW, nullptr), 0);
    CProbeEngine engine(&window);
    // The title is stored in character set 0, and SDL must receive it as UTF-8.
    directory.Write("main.iet", "[caption data=\"" + Utf8ToCharset("物語 1", 0) + "\"]\n");
    ASSERT_FALSE(engine.Jump("main.iet", ""));
    while (engine.GetStatus() == CCaret::STATUS::RUN)
        engine.RunStep();
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window.GetHwnd()));
    ASSERT_NE(sdl, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "物語 1");
}

// Exposes the engine's m_charset, so RunCaption can run a game in any character set.
class CCaptionProbe : public CProbeEngine
{
public:
    using CProbeEngine::CProbeEngine;
    using CTavmere::m_charset;
};

// Runs the scenario in a game of the character set; the window's title as SDL holds it, the engine's own record of
// it, and what standard error was told.
struct CCaptioned
{
    // sdlTitle is what SDL holds, title is the engine's platform record of the window title, told
    // is everything written to standard error during the run.
    std::string sdlTitle, title, told;
};

CCaptioned RunCaption(const std::string &scenario, int charset)
{
    testing::TempDirectory directory;
    CGameWindow window;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(
        window.Create(0, 0, 320, 240, 1, "TavmereCaptionTest", "", platform::WS_POPUP, platform::SW_SHOW, nullptr), 0);
    CCaptionProbe engine(&window);
    engine.m_charset = charset;
    directory.Write("main.iet", scenario);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(engine.Jump("main.iet", ""));
    while (engine.GetStatus() == CCaret::STATUS::RUN)
        engine.RunStep();
    CCaptioned result;
    result.told = ::testing::internal::GetCapturedStderr();
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window.GetHwnd()));
    EXPECT_NE(sdl, nullptr);
    // An empty title if there is no SDL window, rather than dereferencing null.
    result.sdlTitle = sdl != nullptr ? SDL_GetWindowTitle(sdl) : "";
    result.title = platform::GetWindowTitle(window.GetHwnd());
    return result;
}

size_t Occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    // Counts non-overlapping matches by moving past each one, so "aaaa" holds "aa" twice, not
    // three times.
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

// A title past the bound is cut on a whole character of the game's character set before the window sees it, and
// the cut is told at its line; a Shift_JIS character whose trail byte is a letter ("ア" is 0x83 0x41) is never
// split into its lead byte and an "A".
TEST(CaptionTagTest, ALongTitleIsCutOnAWholeCharacterAndTheCutIsTold)
{
    const size_t bound = platform::MAX_WINDOW_TITLE_BYTES;
    const std::string a = Utf8ToCharset("ア", CHARSET::SJIS);
    // The Shift_JIS cases below rest on this encoding, so the test stops if it differs.
    ASSERT_EQ(a, "\x83\x41");
    struct Case
    {
        const char *name;
        int charset;
        std::string title;
        std::string expected; // UTF-8
        bool cut;
    };
    // Worked bytes: bound-3 x plus 3-byte 語 is exactly the bound, so nothing is cut; bound-1 x
    // plus 語 would end at bound+2, so 語 is dropped; bound-1 x plus 2-byte ア would end at bound+1,
    // so ア is dropped whole; bound-2 x plus ア ends at the bound, so ア stays and only the x is cut.
    const Case cases[] = {
        {"short", CHARSET::SJIS, Utf8ToCharset("物語 1", CHARSET::SJIS), "物語 1", false},
        {"exactly the bound", CHARSET::UTF8, std::string(bound - 3, 'x') + "語", std::string(bound - 3, 'x') + "語",
         false},
        {"a UTF-8 character across the bound", CHARSET::UTF8, std::string(bound - 1, 'x') + "語x",
         std::string(bound - 1, 'x'), true},
        {"a Shift_JIS character across the bound", CHARSET::SJIS, std::string(bound - 1, 'x') + a + "x",
         std::string(bound - 1, 'x'), true},
        {"a Shift_JIS character ending at the bound", CHARSET::SJIS, std::string(bound - 2, 'x') + a + "x",
         std::string(bound - 2, 'x') + "ア", true},
        {"16 MiB of Japanese", CHARSET::UTF8,
         [] {
             // 16u << 20 is 16777216 bytes of 3-byte characters.
             std::string huge;
             while (huge.size() < 16u << 20)
                 huge += "語";
             return huge;
         }(),
         [bound] {
             std::string kept;
             // The most whole 語 characters that fit in the bound: bound/3*3 bytes.
             while (kept.size() + 3 <= bound)
                 kept += "語";
             return kept;
         }(),
         true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        const CCaptioned shown = RunCaption("[caption data=\"" + c.title + "\"]\n", c.charset);
        // In UTF-8 the kept ア takes 3 bytes where it took 2, so the SDL title can be one byte
        // longer than the bound.
        EXPECT_EQ(shown.sdlTitle.size(), c.expected.size());
        EXPECT_TRUE(shown.sdlTitle == c.expected) << shown.sdlTitle.substr(shown.sdlTitle.size() - 8);
        EXPECT_TRUE(shown.title == c.expected);
        // The cut line gives the byte counts in the game's character set, so the kept part is
        // converted back from UTF-8 to count them.
        const std::string line = "main.iet(1): [caption] the title of " + std::to_string(c.title.size()) +
                                 " bytes is cut to its first " +
                                 std::to_string(Utf8ToCharset(c.expected, c.charset).size()) + " bytes";
        // A cut is told exactly once; an uncut title produces no cut line at all.
        if (c.cut)
            EXPECT_EQ(Occurrences(shown.told, line), 1u) << shown.told.substr(0, 2000);
        else
            EXPECT_EQ(shown.told.find("is cut"), std::string::npos) << shown.told.substr(0, 2000);
    }
}

// A title of 16 MiB that Lua sets again and again reaches the window cut, and the cut is told once.
TEST(CaptionTagTest, ALongTitleFromLuaIsCutAndToldOnce)
{
    // 4 MiB: far past the bound, and within the 8 MiB a value from Lua may hold.
    const CCaptioned shown = RunCaption("[lua]\n"
                                        "function title(lua)\n"
                                        "  local huge = string.rep('題', 4 * 1024 * 1024 / 3 + 1)\n"
                                        "  for i = 1, 3 do lua:tag({'caption', data = huge}) end\n"
                                        "end\n"
                                        "[/lua]\n"
                                        "[calllua function=title]\n",
                                        CHARSET::UTF8);
    // Cut to the largest multiple of 3 within the bound, so only whole characters remain.
    EXPECT_EQ(shown.sdlTitle.size(), platform::MAX_WINDOW_TITLE_BYTES / 3 * 3);
    // The first two characters, as 6 bytes, show the kept part is the start of the string.
    EXPECT_EQ(shown.sdlTitle.substr(0, 6), "題題");
    EXPECT_EQ(Occurrences(shown.told, "is cut to its first"), 1u) << shown.told.substr(0, 2000);
}

// The stage's part of a refit, recorded.
class CRefitProbe : public CProbeEngine
{
public:
    // Puts CRefitStage first in the engine's stage chain, taking the existing chain as its next
    // stage, so refit calls reach the probe.
    explicit CRefitProbe(CGameWindow *window = nullptr) : CProbeEngine(window)
    {
        SetStageCalls(std::make_unique<CRefitStage>(*this, TakeStageCalls()));
    }
    // The placement the stage reports, read each time it is asked, so a test can change it between
    // calls.
    float scale = 1.5f;
    float offsetX = 10.5f;
    float offsetY = 20.25f;

private:
    class CRefitStage : public CPassingStage
    {
    public:
        CRefitStage(CRefitProbe &probe, std::unique_ptr<IEngineStage> next)
            : CPassingStage(std::move(next)), m_probe(probe)
        {}

        // Records the call instead of fitting anything.
        void FitStageToWindow() override { m_probe.calls.push_back("fit"); }
        void GetScreenPlacement(float &s, float &x, float &y) override
        {
            s = m_probe.scale;
            x = m_probe.offsetX;
            y = m_probe.offsetY;
        }

    private:
        CRefitProbe &m_probe;
    };
};

TEST(RefitTest, GameRectanglesMapToTheWindowTruncatedTowardZero)
{
    CRefitProbe engine;
    // {x, y, width, height, window x, window y, window width, window height}
    const std::vector<std::array<int, 8>> cases = {
        {100, 50, 201, 33, 160, 95, 301, 49},
        {0, 0, 1, 1, 10, 20, 1, 1},
        {-21, -30, 0, 3, -21, -24, 0, 4}, // -31.5 + 10.5 = -21; -45 + 20.25 = -24.75 -> -24
        {2000000000, 0, 2000000000, 0, INT32_MAX, 20, INT32_MAX, 0},
    };
    for (const auto &c : cases)
    {
        const CRect rect = engine.GetNativeInput().GameToWindowRect(CRect(c[0], c[1], c[2], c[3], true));
        EXPECT_EQ(rect.GetX(), c[4]) << c[0];
        EXPECT_EQ(rect.GetY(), c[5]) << c[1];
        EXPECT_EQ(rect.GetWidth(), c[6]) << c[2];
        EXPECT_EQ(rect.GetHeight(), c[7]) << c[3];
    }
    engine.scale = 1.0f;
    engine.offsetX = -0.5f;
    engine.offsetY = 0.0f;
    // Truncation gives 0 where rounding down would give -1.
    EXPECT_EQ(engine.GetNativeInput().GameToWindowRect(CRect(0, 0, 10, 10, true)).GetX(), 0); // -0.5 toward zero
}

TEST(RefitTest, ResizesAndTheFullScreenSwitchRefitTheScreenExceptWithTheSoftwareRenderer)
{
    CGameWindow window;
    ASSERT_EQ(window.Create(0, 0, 320, 240, 1, "TavmereRefitTest", "", platform::WS_POPUP, platform::SW_SHOW, nullptr),
              0);
    CRefitProbe engine(&window);
    // A resize refits the stage once.
    engine.OnWindowResized();
    EXPECT_EQ(engine.calls, Texts({"fit"}));
    engine.ToggleFullscreen();
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_EQ(engine.calls, Texts({"fit", "fit"}));

    // With the software renderer set, the toggle leaves the window full screen and neither the
    // toggle nor the resize adds a fit.
    engine.softwareRenderer = true;
    engine.ToggleFullscreen();
    engine.OnWindowResized();
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_EQ(engine.calls, Texts({"fit", "fit"}));

    engine.softwareRenderer = false;
    // With the software renderer cleared again, the toggle leaves full screen and refits once
    // more.
    engine.ToggleFullscreen();
    EXPECT_FALSE(window.IsFullscreen());
    EXPECT_EQ(engine.calls, Texts({"fit", "fit", "fit"}));
}

} // namespace
} // namespace test
} // namespace tavmere
