// "saveg.dat" and "system.dat" are written only when what they hold changed: the files' inode and write time
// show whether a save, a load or a boot touched them. The read marks survive every round trip through them, and
// a file another program changed is read and written again as ever.
#include "SaveTestSupport.h"

#include "engine/CReadMarks.h"
#include "platform/FileTime.h"

#include <sys/stat.h>

#include <filesystem>

namespace tavmere
{
namespace test
{
namespace
{

// The bytes of a "saveg.dat" as any writer of the format makes them: the marks' lists in the order given.
std::string GlobalFile(const std::vector<std::pair<std::string, std::vector<int32_t>>> &marks,
                       const std::map<std::string, std::string> &values)
{
    CSerializer archive(true);
    archive.WriteContainer(marks, CSaveData::FIELD_GLOBAL_ALREADY_READ);
    archive.WriteContainer(values, CSaveData::FIELD_GLOBAL_VARIABLES);
    const std::shared_ptr<CMemory> body = archive.GetBuffer();
    std::string bytes = {'B', 'O', 'W', CSaveData::KIND_GLOBAL, '\xe8', '\x03', '\0', '\0'};
    bytes.append(reinterpret_cast<const char *>(body->GetData()), body->GetSize());
    return bytes;
}

class SaveSyncTest : public SaveTest
{
protected:
    platform::FileStamp Stamp(const char *file) const
    {
        platform::FileStamp stamp;
        platform::GetFileStamp(SavePath() + "/" + file, stamp);
        return stamp;
    }
    void SaveTag() { Engine().DispatchTag(CScriptBlock("save", "file", "slot.dat", 1), false); }
    void LoadTag() { Engine().DispatchTag(CScriptBlock("load", "file", "slot.dat", 1), false); }
    // Five blocks run of main.iet, then a click wait.
    void PlayFiveBlocks()
    {
        Play("[var name=t.a data=1]\n[var name=t.a data=2]\n[var name=t.a data=3]\n[var name=t.a data=4]\n"
             "[var name=t.a data=5]\n[stop]\n[var name=t.a data=6]\n[var name=t.a data=7]\n[stop]\n");
    }
};

TEST_F(SaveSyncTest, UnchangedFilesAreNotWrittenBySavesLoadsOrBoots)
{
    PlayFiveBlocks();
    for (int i = 0; i < 2000; ++i)
    {
        Variables().SetInt("g.flag" + std::to_string(i), i);
        Variables().SetInt("s.flag" + std::to_string(i), i);
    }
    SaveTag();
    // A load resets "s.status.alreadyread", which the first save wrote as the last block left it: a change.
    LoadTag();
    SaveTag();
    const platform::FileStamp global = Stamp(CSaveData::GLOBAL_FILE);
    const platform::FileStamp system = Stamp(CSaveData::SYSTEM_FILE);
    ASSERT_GT(global.size, 0);
    ASSERT_GT(system.size, 0);

    struct CStep
    {
        const char *name;
        std::function<void()> run;
    };
    const CStep steps[] = {
        {"a save", [&] { SaveTag(); }},
        {"a load", [&] { LoadTag(); }},
        {"a save after the load", [&] { SaveTag(); }},
        {"a forced write (the close)", [&] { ASSERT_FALSE(Save().SaveSystemData(true)); }},
        {"a boot", [&] { ASSERT_FALSE(Engine().Boot()); }},
        {"a save after the boot", [&] { SaveTag(); }},
        {"a new engine's boot and save",
         [&] {
             ReplaceEngine();
             ASSERT_FALSE(Engine().Boot());
             ASSERT_FALSE(Save().SaveSystemData(true));
         }},
    };
    for (const CStep &step : steps)
    {
        step.run();
        EXPECT_EQ(Stamp(CSaveData::GLOBAL_FILE), global) << step.name;
        EXPECT_EQ(Stamp(CSaveData::SYSTEM_FILE), system) << step.name;
        EXPECT_EQ(Variables().GetInt("s.flag1999"), 1999) << step.name;
        EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), (std::vector<int32_t>{0, 1, 2, 3, 4, 5})) << step.name;
    }
}

// A load takes the "g." and "s." values the store holds as they are on disk without reading the files again; the
// values are those on disk all the same, whichever way they changed since the game was saved.
TEST_F(SaveSyncTest, ALoadGivesTheGlobalAndSystemValuesOnDisk)
{
    PlayFiveBlocks();
    for (int i = 0; i < 2000; ++i)
        Variables().SetInt("s.flag" + std::to_string(i), i);
    Variables().SetString("s.volume", "3");
    Variables().SetString("g.score", "7");
    SaveTag();
    const std::string written = ReadSave(CSaveData::SYSTEM_FILE);

    struct CCase
    {
        const char *name;
        std::function<void()> change;
        const char *volume;
    };
    const CCase cases[] = {
        {"nothing changed", [] {}, "3"},
        {"changed and written",
         [&] {
             Variables().SetString("s.volume", "4");
             ASSERT_FALSE(Save().SaveSystemData(true));
         },
         "4"},
        {"changed, not written: the file's", [&] { Variables().SetString("s.volume", "5"); }, "4"},
        {"written by another program", [&] { WriteSave(CSaveData::SYSTEM_FILE, written); }, "3"},
    };
    for (const CCase &test : cases)
    {
        test.change();
        // The save read back as the "load" tag reads it, without the tag's write of the files first.
        ASSERT_FALSE(Save().Load("slot.dat")) << test.name;
        EXPECT_EQ(Variables().GetString("s.volume"), test.volume) << test.name;
        EXPECT_EQ(Variables().GetInt("s.flag1999"), 1999) << test.name;
        EXPECT_EQ(Variables().GetString("g.score"), "7") << test.name;
        // As a file gives values back: as text, whatever the game set them as.
        ASSERT_NE(Variables().Find("s.flag1999"), nullptr) << test.name;
        EXPECT_TRUE(Variables().Find("s.flag1999")->IsString()) << test.name;
    }
}

// A boot (a load's, a reset's) keeps the "g." and "s." values the store holds as their files hold them, as text, and
// drops every other variable; a value changed since its file was written comes back as the file holds it.
TEST_F(SaveSyncTest, ABootGivesTheFilesValuesAndDropsTheGames)
{
    PlayFiveBlocks();
    Variables().SetInt("s.count", 5);
    Variables().SetInt("g.score", 7);
    Variables().SetString("t.scene", "1");
    Variables().SetInt("flag", 3);
    ASSERT_FALSE(Save().SaveSystemData(true));

    struct CCase
    {
        const char *name;
        std::function<void()> change;
        const char *count;
        const char *score;
    };
    const CCase cases[] = {
        {"nothing changed", [] {}, "5", "7"},
        {"changed, not written: the files'",
         [&] {
             Variables().SetInt("s.count", 6);
             Variables().SetInt("g.score", 8);
         },
         "5", "7"},
        {"one changed, not written", [&] { Variables().SetInt("s.count", 6); }, "5", "7"},
        {"erased, not written", [&] { Variables().Erase("g.score"); }, "5", "7"},
    };
    for (const CCase &test : cases)
    {
        test.change();
        Variables().SetString("t.scene", "1");
        Variables().SetInt("flag", 3);
        ASSERT_FALSE(Engine().Boot()) << test.name;
        EXPECT_EQ(Variables().GetString("s.count"), test.count) << test.name;
        EXPECT_EQ(Variables().GetString("g.score"), test.score) << test.name;
        for (const char *name : {"s.count", "g.score"})
        {
            ASSERT_NE(Variables().Find(name), nullptr) << test.name << " " << name;
            EXPECT_TRUE(Variables().Find(name)->IsString()) << test.name << " " << name;
        }
        EXPECT_EQ(Variables().Find("t.scene"), nullptr) << test.name;
        EXPECT_EQ(Variables().Find("flag"), nullptr) << test.name;
        EXPECT_EQ(Variables().GetInt("s.bgmvol"), 1000) << test.name;
    }
}

// Whatever changed is written, and only the file that holds it: a mark, a global value, a system value, an erased
// value, a file removed or replaced by another program, values loaded from a copy under another name.
TEST_F(SaveSyncTest, EachChangeWritesTheFileThatHoldsIt)
{
    PlayFiveBlocks();
    Variables().SetString("g.flag", "1");
    Variables().SetString("s.volume", "3");
    ASSERT_FALSE(Save().SaveSystemData(true));
    WriteSave("copy.dat", ReadSave(CSaveData::SYSTEM_FILE));
    const std::string backup = ReadSave(CSaveData::SYSTEM_FILE);

    struct CCase
    {
        const char *name;
        std::function<void()> change;
        bool global;
        bool system;
    };
    const CCase cases[] = {
        {"one more block read", [&] { Engine().m_alreadyRead.Mark("main.iet", 6); }, true, false},
        {"a block of another file read", [&] { Engine().m_alreadyRead.Mark("other.iet", 0); }, true, false},
        {"a global value", [&] { Variables().SetString("g.flag", "2"); }, true, false},
        {"a system value", [&] { Variables().SetString("s.volume", "4"); }, false, true},
        {"a system value erased", [&] { Variables().Erase("s.volume"); }, false, true},
        {"a global value made", [&] { Variables().SetInt("g.new", 0); }, true, false},
        {"every value erased", [&] { Variables().Erase(""); }, true, true},
        {"system.dat removed", [&] { std::filesystem::remove(SavePath() + "/system.dat"); }, false, true},
        {"system.dat replaced by another program", [&] { WriteSave("system.dat", backup); }, false, true},
        {"system values read from a copy", [&] { ASSERT_FALSE(Save().Load("copy.dat")); }, false, true},
        {"a game value", [&] { Variables().SetString("flag", "1"); }, false, false},
    };
    for (const CCase &test : cases)
    {
        const platform::FileStamp global = Stamp(CSaveData::GLOBAL_FILE);
        const platform::FileStamp system = Stamp(CSaveData::SYSTEM_FILE);
        test.change();
        std::map<std::string, std::string> values;
        Variables().GetAll(values);
        ASSERT_FALSE(Save().SaveSystemData(true)) << test.name;
        EXPECT_EQ(Stamp(CSaveData::GLOBAL_FILE) != global, test.global) << test.name;
        EXPECT_EQ(Stamp(CSaveData::SYSTEM_FILE) != system, test.system) << test.name;

        // What the files hold now is what the engine holds.
        const std::unique_ptr<CSaveTestEngine> other = MakeEngine();
        ASSERT_FALSE(other->GetServices().saveData->Load(CSaveData::GLOBAL_FILE)) << test.name;
        ASSERT_FALSE(other->GetServices().saveData->Load(CSaveData::SYSTEM_FILE)) << test.name;
        EXPECT_TRUE(other->m_alreadyRead == Engine().m_alreadyRead) << test.name;
        std::map<std::string, std::string> read;
        other->GetVariables().GetAll(read);
        for (const auto &value : values)
        {
            if (value.first.compare(0, 2, "g.") == 0 || value.first.compare(0, 2, "s.") == 0)
            {
                EXPECT_EQ(read[value.first], value.second) << test.name << " " << value.first;
            }
        }
        for (const auto &value : read)
            EXPECT_EQ(values.count(value.first), 1u) << test.name << " " << value.first;
    }
}

// The marks of a route survive the save, the load, the boot of a new engine and the files another program wrote.
TEST_F(SaveSyncTest, ReadMarksSurviveEveryRoundTrip)
{
    PlayFiveBlocks();
    SaveTag();
    const std::vector<int32_t> firstPage = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), firstPage);

    // The next page is read, then the game saved before it is loaded: the marks stay (the load writes them first).
    Engine().GetCaret().SetStatus(CCaret::STATUS::RUN);
    Run();
    const std::vector<int32_t> bothPages = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), bothPages);
    LoadTag();
    EXPECT_EQ(Engine().GetCaret().m_index, 6);
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), bothPages);
    LoadTag();
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), bothPages);

    ReplaceEngine();
    ASSERT_FALSE(Engine().Boot());
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), bothPages);

    // Marks another program wrote into the file are the ones a load finds, though the engine wrote it last.
    WriteSave(CSaveData::GLOBAL_FILE, GlobalFile({{"main.iet", {0, 1}}, {"side.iet", {7}}}, {}));
    ASSERT_FALSE(Save().Load("slot.dat"));
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("side.iet"), std::vector<int32_t>{7});
}

// Older engines wrote each file's marks in the order of a hash set. Such a file loads whole, is left as it is
// while nothing changes, and is written sorted with the next mark.
TEST_F(SaveSyncTest, AnOldGlobalFileWithUnsortedMarksLoadsAndIsWrittenSortedOnTheNextChange)
{
    const std::string bytes = GlobalFile({{"main.iet", {7, 2, 5, 3, 4, 0}}, {"other.iet", {1}}}, {{"g.score", "42"}});
    WriteSave(CSaveData::GLOBAL_FILE, bytes);

    ASSERT_FALSE(Save().Load(CSaveData::GLOBAL_FILE));
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet"), (std::vector<int32_t>{0, 2, 3, 4, 5, 7}));
    EXPECT_EQ(Variables().GetString("g.score"), "42");
    ASSERT_FALSE(Save().SaveSystemData(true));
    EXPECT_EQ(ReadSave(CSaveData::GLOBAL_FILE), bytes);

    Engine().m_alreadyRead.Mark("main.iet", 6);
    ASSERT_FALSE(Save().SaveSystemData(true));
    const std::string written = ReadSave(CSaveData::GLOBAL_FILE);
    CSerializer reader(true);
    auto memory = std::make_shared<CMemory>(static_cast<uint32_t>(written.size() - CSaveData::HEADER_SIZE));
    std::copy(written.begin() + CSaveData::HEADER_SIZE, written.end(), memory->GetData());
    reader.SetBuffer(memory);
    // Written as runs now; the single indices are no longer written.
    CReadMarks read;
    ASSERT_TRUE(read.LoadRuns(reader, CSaveData::FIELD_GLOBAL_READ_RUNS));
    EXPECT_EQ(read.GetMarks("main.iet"), (std::vector<int32_t>{0, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(read.GetMarks("other.iet"), std::vector<int32_t>{1});
    EXPECT_EQ(FieldIndex(written).count(CSaveData::FIELD_GLOBAL_ALREADY_READ), 0u);
}

} // namespace
} // namespace test
} // namespace tavmere
