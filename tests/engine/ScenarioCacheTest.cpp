// The store of scenario files within its budget: a released file read again gives the same blocks and labels and
// runs its Lua chunks once, the files of the call stack and the caret are never released, and many distinct files
// do not raise the peak resident size.
#include "EngineTestSupport.h"

#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tavmere
{
namespace
{

using test::DebuggerText;
using test::EngineTest;
using test::TraceMarkers;

class ScenarioCacheTest : public EngineTest
{};

// Every block of a stored file as the engine runs it.
std::vector<std::string> Blocks(CTavmere &engine, const std::string &file)
{
    std::vector<std::string> blocks;
    for (const CScriptBlock &block : engine.GetServices().scenarioStore.GetFiles().at(file))
        blocks.push_back(block.FormatMessage(file, ""));
    return blocks;
}

// A chapter with labels, an if/else and a loop (whose jumps are indices into the file), a tag with parameters, an
// escape, and a Lua chunk that counts its runs.
const char *const CHAPTER =
    "[&linetag allow=0]\n*top\n[tag data=top]\n[lua]\nruns = (runs or 0) + 1\n"
    "function tell(lua) lua:tag({'tag', data = 'runs' .. runs}) end\n[/lua]\n"
    "[if estimate=\"$f.x==1\"]\n[tag data=one]\n[elseif estimate=\"$f.x==2\"]\n[tag data=two]\n[else]\n"
    "[tag data=other]\n[/if]\n[loop estimate=\"$f.i<2\"]\n[var name=f.i data=\"$f.i+1\"]\n[/loop]\n"
    "Text \\[with] an escape[r]\n*back\n[tag data=back]\n[return]\n";

TEST_F(ScenarioCacheTest, AReleasedFileIsReadAgainWithTheSameBlocksLabelsAndOneRunOfItsChunks)
{
    struct CCase
    {
        const char *name;
        size_t budget;
        bool released;
    };
    const CCase cases[] = {
        {"kept within the default budget", CScenarioStore::DEFAULT_CACHE_BYTES, false},
        {"released with no budget", 0, true},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        Engine().GetServices().scenarioStore.SetCacheBytes(c.budget);
        Write("chapter.iet", CHAPTER);
        Write("other.iet", "[tag data=other]\n[return]\n");
        Write("main.iet", "[call file=chapter.iet label=back]\n[call file=other.iet]\n"
                          "[call file=chapter.iet label=top]\n[calllua function=tell]\n[stop]\n");
        ASSERT_FALSE(Start("main.iet"));
        std::string name = "chapter.iet";
        ASSERT_FALSE(Engine().GetServices().scenarioStore.Load(name));
        const std::vector<std::string> first = Blocks(Engine(), "chapter.iet");
        const CTavmereParser::LabelMap firstLabels = Engine().GetServices().scenarioStore.GetLabels().at("chapter.iet");

        // Two calls into the chapter with another file read between them.
        Run();
        EXPECT_EQ(Engine().GetStatus(), CCaret::STATUS::STOP);
        const std::vector<std::string> markers = TraceMarkers(DebuggerText(Engine()));
        EXPECT_EQ(markers, (std::vector<std::string>{"back", "other", "top", "other", "back", "runs1"}))
            << DebuggerText(Engine());
        // Without a budget the chapter was released when the other file was read, and read again for the second
        // call, which released the other file.
        EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("chapter.iet"), 1u);
        EXPECT_EQ(Engine().GetServices().scenarioStore.GetFiles().count("other.iet"), c.released ? 0u : 1u);
        EXPECT_EQ(Blocks(Engine(), "chapter.iet"), first);
        EXPECT_EQ(Engine().GetServices().scenarioStore.GetLabels().at("chapter.iet"), firstLabels);
        TearDown();
    }
}

TEST_F(ScenarioCacheTest, TheFilesOfTheCallStackAndTheCaretAreNeverReleased)
{
    // main calls a, a calls b, b jumps to c (b leaves the stack), c calls d and e; every file is read once with no
    // budget for any file not in use.
    struct CCase
    {
        const char *name;
        size_t budget;
        std::vector<std::string> stored;
    };
    const CCase cases[] = {
        {"default budget",
         CScenarioStore::DEFAULT_CACHE_BYTES,
         {"a.iet", "b.iet", "c.iet", "d.iet", "e.iet", "main.iet"}},
        // At e's reading, b (left by its jump) and d (returned from) were in use by nothing.
        {"no budget", 0, {"a.iet", "c.iet", "e.iet", "main.iet"}},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        Engine().GetServices().scenarioStore.SetCacheBytes(c.budget);
        Write("main.iet", "[tag data=m1]\n[call file=a.iet]\n[tag data=m2]\n[stop]\n");
        Write("a.iet", "[tag data=a1]\n[call file=b.iet]\n[tag data=a2]\n[return]\n");
        Write("b.iet", "[tag data=b1]\n[jump file=c.iet]\n");
        Write("c.iet", "[tag data=c1]\n[call file=d.iet]\n[call file=e.iet]\n[tag data=c2]\n[return]\n");
        Write("d.iet", "[tag data=d1]\n[return]\n");
        Write("e.iet", "[tag data=e1]\n[return]\n");
        ASSERT_FALSE(Start("main.iet"));
        Run();
        EXPECT_EQ(Engine().GetStatus(), CCaret::STATUS::STOP);
        EXPECT_EQ(TraceMarkers(DebuggerText(Engine())),
                  (std::vector<std::string>{"m1", "a1", "b1", "c1", "d1", "e1", "c2", "a2", "m2"}));
        std::vector<std::string> stored;
        for (const auto &file : Engine().GetServices().scenarioStore.GetFiles())
            stored.push_back(file.first);
        EXPECT_EQ(stored, c.stored);
        TearDown();
    }
}

// The peak resident size of a child process that reads the given number of distinct 100 KB scenario files, one
// call after another, within a budget of 1 MB for the files not in use; in kilobytes, -1 when the child failed.
long PeakKilobytesReadingFiles(int files)
{
    const pid_t child = fork();
    if (child == 0)
    {
        CTavmere engine(nullptr);
        engine.GetServices().scenarioStore.SetCacheBytes(1024 * 1024);
        engine.GetServices().log.SetDebugMode(0);
        if (engine.Jump("main.iet", ""))
            _exit(2);
        engine.GetVariables().SetInt("f.last", files);
        while (engine.GetStatus() == CCaret::STATUS::RUN)
            engine.RunStep();
        _exit(engine.GetVariables().GetInt("f.n") == files ? 0 : 3);
    }
    int status = 0;
    struct rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

TEST(ScenarioCacheBudget, ManyDistinctFilesDoNotRaiseThePeakResidentSize)
{
    testing::TempDirectory directory;
    // Each file: a page of text lines and tags, about 100 KB; every file its own name.
    std::string page;
    for (int line = 0; page.size() < 100 * 1024; ++line)
        page += "[lyc id=10 file=image/bg" + std::to_string(line % 9) + ".png left=" + std::to_string(line) +
                "]\nThe rain kept on falling over the harbour town, line " + std::to_string(line) + ".[r]\n";
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i)
        directory.Write("chapter" + std::to_string(i) + ".iet",
                        "[&linetag allow=0]\n[var name=f.n data=\"$f.n+1\"]\n[return]\n" + page);
    directory.Write("main.iet", "[var name=f.n data=0]\n*next\n[call file=\"$'chapter' + f.n + '.iet'\"]\n"
                                "[if estimate=\"$f.n<f.last\"]\n[jump label=next]\n[/if]\n[stop]\n");
    // A few files and all of them: held whole, the 400 files would take some 60 MB more than the 10 do.
    const long few = PeakKilobytesReadingFiles(10);
    const long many = PeakKilobytesReadingFiles(kFiles);
    ASSERT_GT(few, 0);
    ASSERT_GT(many, 0);
    EXPECT_LT(many - few, 16 * 1024) << "peak " << few << " KB after 10 files, " << many << " KB after " << kFiles;
}

} // namespace
} // namespace tavmere
