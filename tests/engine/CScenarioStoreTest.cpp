// The scenario store alone, over a host that records what the store tells and says which files are in use: the
// least recently used files released first past the budget with the files in use kept, a released file read again
// without its chunks and notes, and the macro files that did not open left alone until the list changes.
#include "engine/CScenarioStore.h"

#include "foundation/StringUtil.h"
#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavmere
{
namespace
{

class CRecordingHost : public IScenarioStoreHost
{
public:
    int GetCharset() const override { return CHARSET::UTF8; }
    void AddFilesInUse(std::unordered_set<std::string> &files) const override
    {
        files.insert(inUse.begin(), inUse.end());
    }
    void Report(int /*level*/, const CPlace &place, const std::string &message, bool /*unfiltered*/) override
    {
        lines.push_back(place.Text() + ": " + message);
    }
    void WarnOnce(const CPlace &place, const std::string & /*what*/, const char * /*kind*/,
                  const std::function<std::string()> &message) override
    {
        lines.push_back(place.Text() + ": " + message());
    }
    bool RunLuaChunk(const std::string &code, const std::string &file, int32_t /*codeLine*/) override
    {
        chunks.push_back(file + ": " + code);
        return false;
    }
    void TellLuaChunkFailure(const std::string & /*file*/, int32_t /*line*/, int32_t /*codeLine*/) override {}
    void TellValueNotes(const std::string & /*file*/, const CTavmereParser & /*parser*/) override {}
    std::string MissingFileNote(const std::string & /*name*/,
                                const std::vector<std::string> & /*extensions*/) const override
    {
        return std::string();
    }
    CPlace ReadingPlace() const override { return reading; }

    std::vector<std::string> inUse;
    CPlace reading{"main.iet", 7, "[jump]"};
    std::vector<std::string> lines;
    std::vector<std::string> chunks;
};

std::vector<std::string> StoredNames(const CScenarioStore &store)
{
    std::vector<std::string> names;
    for (const auto &file : store.GetFiles())
        names.push_back(file.first);
    return names;
}

TEST(CScenarioStore, PastTheBudgetTheLeastRecentlyUsedFilesNotInUseAreReleasedFirst)
{
    // a, b and c are read in that order and a is used again; d's reading then releases what the budget (counted in
    // files of one size) cannot hold, the oldest use first, never a file in use nor d itself (being read).
    struct CCase
    {
        const char *name;
        size_t budgetFiles;
        std::vector<std::string> inUse;
        std::vector<std::string> stored;
    };
    const CCase cases[] = {
        {"all fit", 3, {}, {"a.iet", "b.iet", "c.iet", "d.iet"}},
        {"room for two", 2, {}, {"a.iet", "c.iet", "d.iet"}},
        {"room for one", 1, {}, {"a.iet", "d.iet"}},
        {"room for one, the oldest in use", 1, {"b.iet"}, {"a.iet", "b.iet", "d.iet"}},
        {"no room, one in use", 0, {"c.iet"}, {"c.iet", "d.iet"}},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        testing::TempDirectory directory;
        for (const char *name : {"a.iet", "b.iet", "c.iet", "d.iet"})
            directory.Write(name, "*top\n[tag data=1]\n[tag data=2]\n[return]\n");
        CRecordingHost host;
        host.inUse = c.inUse;
        CScenarioStore store(host);
        for (std::string name : {"a", "b", "c", "a"})
            ASSERT_FALSE(store.Load(name));
        const size_t fileBytes = store.GetFiles().at("a.iet").GetMemoryBytes();
        store.SetCacheBytes(fileBytes * c.budgetFiles);
        std::string name = "d.iet";
        ASSERT_FALSE(store.Load(name));
        EXPECT_EQ(StoredNames(store), c.stored);
        // A released file's labels go with it.
        EXPECT_EQ(store.GetLabels().size(), c.stored.size());
    }
}

TEST(CScenarioStore, AReleasedFileIsReadAgainAsItWasOrAsItIsNowWhenItChanged)
{
    // Unchanged, a file read again runs nothing and tells nothing. Changed, it is told at the place that reads it,
    // runs the chunks whose code did not run before (wherever they stand now), and tells its mistakes.
    struct CCase
    {
        const char *name;
        const char *textAfter;
        std::vector<std::string> chunksAfter;
        std::vector<std::string> linesAfter;
    };
    const char *const text = "[lua]\nruns = 1\n[/lua]\n*top\n[tag data=1]\n";
    const std::string changed = "main.iet(7): chapter.iet changed since it was read first; it is read again as it is "
                                "now: its new [lua] blocks run, and its mistakes are told";
    const CCase cases[] = {
        {"unchanged", text, {}, {}},
        {"one chunk changed", "[lua]\nruns = 2\n[/lua]\n*top\n[tag data=2]\n", {"\nruns = 2\n"}, {changed}},
        {"a chunk added before the one that ran",
         "[lua]\nadded = 1\n[/lua]\n*top\n[lua]\nruns = 1\n[/lua]\n[tag data=1]\n",
         {"\nadded = 1\n"},
         {changed}},
        {"the chunk that ran written twice",
         "[lua]\nruns = 1\n[/lua]\n*top\n[lua]\nruns = 1\n[/lua]\n",
         {"\nruns = 1\n"},
         {changed}},
        {"text changed, the chunk as it was", "[lua]\nruns = 1\n[/lua]\n*top\n[tag data=3]\n", {}, {changed}},
        {"a label written twice and a text line that begins with a star",
         "[lua]\nruns = 1\n[/lua]\n*top\n[tag data=1]\n*top\n*sigh* she said.\n",
         {},
         {changed,
          "chapter.iet(7): a line that begins with \"*\" is a label: this one is named \"sigh*\", and the rest of the "
          "line, \"she said.\", is dropped (write \"\\*\" to begin a line of text with a star)",
          "chapter.iet(6): the label *top is written twice, at lines 4 and 6: jumps and calls reach this one, line 6, "
          "not line 4"}},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        testing::TempDirectory directory;
        directory.Write("chapter.iet", text);
        CRecordingHost host;
        CScenarioStore store(host);
        std::string name = "chapter";
        ASSERT_FALSE(store.Load(name));
        EXPECT_EQ(name, "chapter.iet");
        EXPECT_EQ(host.chunks, std::vector<std::string>{"chapter.iet: \nruns = 1\n"});
        host.chunks.clear();

        // Nothing is in use and there is no budget: the next reading releases the chapter.
        store.SetCacheBytes(0);
        directory.Write("other.iet", "[tag]\n");
        std::string other = "other.iet";
        ASSERT_FALSE(store.Load(other));
        ASSERT_EQ(store.GetFiles().count("chapter.iet"), 0u);

        directory.Write("chapter.iet", c.textAfter);
        const CScenarioStore::BlockList *found = store.Find("chapter.iet");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(store.GetLabels().at("chapter.iet").count("top"), 1u);
        std::vector<std::string> chunksAfter;
        for (const std::string &chunk : c.chunksAfter)
            chunksAfter.push_back("chapter.iet: " + chunk);
        EXPECT_EQ(host.chunks, chunksAfter);
        EXPECT_EQ(host.lines, c.linesAfter);

        // Read a third time as it is, after another release: nothing runs again and nothing is told again.
        host.chunks.clear();
        host.lines.clear();
        ASSERT_FALSE(store.Load(other));
        ASSERT_EQ(store.GetFiles().count("chapter.iet"), 0u);
        ASSERT_NE(store.Find("chapter.iet"), nullptr);
        EXPECT_TRUE(host.chunks.empty());
        EXPECT_TRUE(host.lines.empty());
        // A file never read is not read by a lookup.
        EXPECT_EQ(store.Find("never.iet"), nullptr);
    }
}

TEST(CScenarioStore, AMacroFileThatDidNotOpenIsTriedAgainOnlyWhenTheListChanges)
{
    testing::TempDirectory directory;
    directory.Write("macros.iet", "*greet\n[return]\n");
    CRecordingHost host;
    CScenarioStore store(host);
    store.GetMacroFiles() = {"first.iet", "macros.iet"};
    std::string file;
    ASSERT_EQ(store.FindMacroFile("greet", file), CScenarioStore::MACRO_LOOKUP::FOUND);
    EXPECT_EQ(file, "macros.iet");
    EXPECT_EQ(store.FindMacroFile("wave", file), CScenarioStore::MACRO_LOOKUP::NOT_FOUND);

    // first.iet appears, but the list is as it was: the lookup does not open it.
    directory.Write("first.iet", "*greet\n[return]\n");
    ASSERT_EQ(store.FindMacroFile("greet", file), CScenarioStore::MACRO_LOOKUP::FOUND);
    EXPECT_EQ(file, "macros.iet");

    // A changed list is looked through anew, in its order.
    store.GetMacroFiles().push_back("more.iet");
    ASSERT_EQ(store.FindMacroFile("greet", file), CScenarioStore::MACRO_LOOKUP::FOUND);
    EXPECT_EQ(file, "first.iet");
}

} // namespace
} // namespace tavmere

namespace tavmere
{
namespace
{

TEST(CScenarioStore, AMacroWhoseReleasedFileIsGoneIsToldSoAndATagNoFileHadIsNot)
{
    for (const char *listed : {"macros.iet", "macros"})
    {
        SCOPED_TRACE(listed);
        testing::TempDirectory directory;
        directory.Write("macros.iet", "*greet\n[return]\n");
        directory.Write("other.iet", "[tag]\n");
        CRecordingHost host;
        CScenarioStore store(host);
        store.GetMacroFiles() = {"first.iet", listed};
        std::string file;
        ASSERT_EQ(store.FindMacroFile("greet", file), CScenarioStore::MACRO_LOOKUP::FOUND);

        // Released, then deleted.
        store.SetCacheBytes(0);
        std::string other = "other.iet";
        ASSERT_FALSE(store.Load(other));
        ASSERT_EQ(store.GetFiles().count("macros.iet"), 0u);
        std::remove("macros.iet");
        for (int lookup = 0; lookup < 2; ++lookup)
        {
            ASSERT_EQ(store.FindMacroFile("greet", file), CScenarioStore::MACRO_LOOKUP::GONE);
            EXPECT_EQ(file, listed);
            EXPECT_EQ(store.FindMacroFile("wave", file), CScenarioStore::MACRO_LOOKUP::NOT_FOUND);
        }
        // An earlier file of the list that has the macro now is the macro's.
        directory.Write("first.iet", "*greet\n[return]\n");
        store.GetMacroFiles().push_back("more.iet");
        ASSERT_EQ(store.FindMacroFile("greet", file), CScenarioStore::MACRO_LOOKUP::FOUND);
        EXPECT_EQ(file, "first.iet");
        // A file taken off the list is not told gone.
        store.GetMacroFiles() = {"more.iet"};
        EXPECT_EQ(store.FindMacroFile("greet", file), CScenarioStore::MACRO_LOOKUP::NOT_FOUND);
    }
}

} // namespace
} // namespace tavmere
