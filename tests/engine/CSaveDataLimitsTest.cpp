// Saves stay loadable: the writer refuses what the reader would refuse and keeps the old file, and a record list
// that a scenario grows in a loop is bounded, so that ten thousand iterations still save and load.
#include "SaveTestSupport.h"

#include "foundation/BoundedList.h"
#include "platform/QuitRequest.h"
#include "sound/SoundTestUtil.h"
#include "tags/MessageTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

TEST_F(SaveTest, TheWriterRefusesASaveTheReaderWouldRefuseAndKeepsTheOldFile)
{
    Play("[stop]\n");
    Variables().SetString("small", "kept");
    ASSERT_FALSE(Save().SaveGame("game.dat", false));
    const std::string old = ReadSave("game.dat");
    ASSERT_FALSE(old.empty());

    // One value just past the limit (the rest of the save adds more). The store refuses such a value; it is put
    // into the plain table, so that the writer's own check is what refuses the save.
    Variables().CVariables::SetString("huge", std::string(static_cast<size_t>(CSaveData::MAX_FILE_SIZE), 'x'));
    EXPECT_TRUE(Save().SaveGame("game.dat", false));
    EXPECT_EQ(ReadSave("game.dat"), old) << "the old save stays whole";
    EXPECT_EQ(LinesWith("game.dat would be larger than the 67108864 bytes a load reads").size(), 1u);
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(SavePath()))
        files += entry.path().filename().string().compare(0, 8, "game.dat") == 0 ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary is left beside it";
    Variables().Erase("huge");

    ASSERT_FALSE(Save().Load("game.dat"));
    EXPECT_EQ(Var("small"), "kept");
}

TEST_F(SaveTest, ATenThousandIterationRecordLoopSavesAndLoadsWithItsNewestRecords)
{
    Play("[stop]\n");
    for (int i = 0; i < 10000; ++i)
    {
        CScriptBlock block("lyedit", "id", "chara");
        block.SetAttribute("n", std::to_string(i));
        Save().LayerRecords().AddKeyed(block, {"n"}, true);
    }
    const CSaveData::BlockList &records = Save().LayerRecords().GetLists()["chara"];
    ASSERT_EQ(records.size(), LAYER_RECORD_LIMIT);
    EXPECT_EQ(records.front().GetAttribute("n"), std::to_string(10000 - LAYER_RECORD_LIMIT));
    EXPECT_EQ(records.back().GetAttribute("n"), "9999");
    EXPECT_FALSE(LinesWith("layer records of chara: more than 1024 entries, the oldest dropped").empty());

    ASSERT_FALSE(Save().SaveGame("loop.dat", false));
    ReplaceEngine();
    ASSERT_FALSE(Save().Load("loop.dat"));
    EXPECT_EQ(Save().LayerRecords().GetLists()["chara"].size(), LAYER_RECORD_LIMIT);
    size_t replayed = 0;
    for (const std::string &ran : Engine().ran)
        replayed += ran.compare(0, 6, "lyedit") == 0 ? 1 : 0;
    EXPECT_EQ(replayed, LAYER_RECORD_LIMIT);
}

// The bytes of a whole "saveg.dat" ('G') or "system.dat" ('X') holding these variables (and, for 'G', these
// read marks, when there are any).
std::string SystemFile(char kind, const std::map<std::string, std::string> &values,
                       const std::map<std::string, std::vector<int32_t>> &marks = {})
{
    CSerializer archive(true);
    if (kind == CSaveData::KIND_GLOBAL)
    {
        if (!marks.empty())
            archive.WriteContainer(marks, CSaveData::FIELD_GLOBAL_ALREADY_READ);
        archive.WriteContainer(values, CSaveData::FIELD_GLOBAL_VARIABLES);
    }
    else
    {
        archive.WriteContainer(values, CSaveData::FIELD_SYSTEM_VARIABLES);
    }
    const std::shared_ptr<CMemory> body = archive.GetBuffer();
    std::string bytes = {'B', 'O', 'W', kind, '\xe8', '\x03', '\0', '\0'};
    bytes.append(reinterpret_cast<const char *>(body->GetData()), body->GetSize());
    return bytes;
}

// "saveg.dat" and "system.dat" are read at every start and written at every close: a file larger than their
// limit is neither read nor written, the old file stays, and a line says why.
TEST_F(SaveTest, OversizeGlobalAndSystemFilesAreRefusedBothWays)
{
    struct CCase
    {
        const char *file;
        char kind;
        const char *prefix;
    };
    for (const CCase &file : {CCase{CSaveData::GLOBAL_FILE, CSaveData::KIND_GLOBAL, "g."},
                              CCase{CSaveData::SYSTEM_FILE, CSaveData::KIND_SYSTEM, "s."}})
    {
        const std::string name = std::string(file.prefix) + "huge";
        const std::string small = std::string(file.prefix) + "small";
        // Just over the limit with the header and the names: refused without a change.
        const std::string oversize =
            SystemFile(file.kind, {{name, std::string(static_cast<size_t>(CSaveData::MAX_SYSTEM_FILE_SIZE) - 16, 'x')},
                                   {small, "from the file"}});
        ASSERT_GT(oversize.size(), static_cast<size_t>(CSaveData::MAX_SYSTEM_FILE_SIZE));
        WriteSave(file.file, oversize);
        Variables().SetString(small, "before");
        EXPECT_TRUE(Save().Load(file.file)) << file.file;
        EXPECT_EQ(Var(small), "before") << file.file;
        EXPECT_EQ(LinesWith(std::string("save file not read: larger than 16777216 bytes: ") + file.file).size(), 1u);
        EXPECT_TRUE(ReadSave(file.file) == oversize) << file.file;

        // The writer refuses what the reader would refuse: the last good file stays.
        const std::string good = SystemFile(file.kind, {{small, "good"}});
        WriteSave(file.file, good);
        // Past what the store takes: put into the plain table, for the writer's own check.
        Variables().CVariables::SetString(name, std::string(static_cast<size_t>(CSaveData::MAX_SYSTEM_FILE_SIZE), 'x'));
        EXPECT_TRUE(Save().SaveSystemData(true)) << file.file;
        EXPECT_TRUE(ReadSave(file.file) == good) << file.file;
        EXPECT_EQ(LinesWith(std::string(file.file) + " would be larger than the 16777216 bytes a load reads").size(),
                  1u);
        Variables().Erase(name);
        EXPECT_FALSE(Save().Load(file.file)) << file.file;
        EXPECT_EQ(Var(small), "good") << file.file;
    }
}

// A large file of an older version within the limit is read in one pass and written back as runs.
TEST_F(SaveTest, ALargeGlobalFileWithinTheLimitRoundTrips)
{
    std::map<std::string, std::vector<int32_t>> marks;
    std::map<std::string, std::string> values;
    for (int32_t i = 0; i < 300000; ++i)
        marks[i % 2 == 0 ? "main.iet" : "other.iet"].push_back(i);
    for (int i = 0; i < 20000; ++i)
        values["g.v" + std::to_string(i)] = std::to_string(i);
    const std::string file = SystemFile(CSaveData::KIND_GLOBAL, values, marks);
    ASSERT_LT(file.size(), static_cast<size_t>(CSaveData::MAX_SYSTEM_FILE_SIZE));
    WriteSave(CSaveData::GLOBAL_FILE, file);
    ASSERT_FALSE(Save().Load(CSaveData::GLOBAL_FILE));
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet").size(), 150000u);
    EXPECT_TRUE(Engine().m_alreadyRead.IsMarked("other.iet", 299999));
    EXPECT_EQ(Var("g.v19999"), "19999");

    // Written back as runs: far smaller than the single indices, and read back the same.
    std::remove((SavePath() + "/" + CSaveData::GLOBAL_FILE).c_str());
    ASSERT_FALSE(Save().SaveSystemData(true));
    const std::string written = ReadSave(CSaveData::GLOBAL_FILE);
    // Each mark is a run of its own here: two bytes instead of four.
    EXPECT_LE(written.size() + 300000 * 2, file.size());
    ReplaceEngine();
    ASSERT_FALSE(Save().Load(CSaveData::GLOBAL_FILE));
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet").size(), 150000u);
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("other.iet").size(), 150000u);
    EXPECT_TRUE(Engine().m_alreadyRead.IsMarked("other.iet", 299999));
    EXPECT_EQ(Var("g.v19999"), "19999");

    // A file without the marks field keeps the marks the engine has.
    WriteSave(CSaveData::GLOBAL_FILE, SystemFile(CSaveData::KIND_GLOBAL, {{"g.v1", "changed"}}));
    ASSERT_FALSE(Save().Load(CSaveData::GLOBAL_FILE));
    EXPECT_EQ(Engine().m_alreadyRead.GetMarks("main.iet").size(), 150000u);
    EXPECT_EQ(Var("g.v1"), "changed");
}

// Only a crafted save lists more macro files than the engine keeps: the first ones are kept in their order, each
// once, a line says so, and a tag the engine does not know then looks at each of them once, not at every name.
TEST_F(SaveTest, ACraftedSaveOfTwoHundredThousandMacroFilesKeepsTheFirstOnesAndUnknownTagsStayQuick)
{
    Play("[stop]\n");
    std::vector<std::string> names = {"m1.iet"};
    for (int i = 0; i < 200000; ++i)
        names.push_back("m" + std::to_string(i) + ".iet");
    Engine().GetServices().scenarioStore.GetMacroFiles() = names;
    ASSERT_FALSE(Save().SaveGame("crafted.dat", false));
    EXPECT_GT(ReadSave("crafted.dat").size(), size_t(2) << 20);

    ReplaceEngine();
    ASSERT_FALSE(Save().Load("crafted.dat"));
    const std::vector<std::string> &kept = Engine().GetServices().scenarioStore.GetMacroFiles();
    ASSERT_EQ(kept.size(), CScenarioStore::MACRO_FILE_LIMIT);
    EXPECT_EQ(kept[0], "m1.iet");
    EXPECT_EQ(kept[1], "m0.iet");
    EXPECT_EQ(kept[2], "m2.iet");
    EXPECT_EQ(kept.back(), "m255.iet");
    EXPECT_EQ(
        LinesWith("crafted.dat: the save lists 200001 macro files, more than the 256 a game may have: 256 kept").size(),
        1u);

    // Each kept file is looked at once: one made after the first look is not seen while the list stays as it is
    // (what a look past the kept files costs is measured in benchmarks/engine/scenario_dispatch.cpp).
    for (int i = 0; i < 5; ++i)
        Engine().DispatchTag(CScriptBlock("sparkle", 1), false);
    EXPECT_EQ(LinesWith("[sparkle] 未知のタグ、または未定義のマクロです。").size(), 5u);
    Write("m255.iet", "*sparkle\n[debugprint data=found]\n[return]\n");
    Engine().DispatchTag(CScriptBlock("sparkle", 1), false);
    EXPECT_EQ(LinesWith("[sparkle] 未知のタグ、または未定義のマクロです。").size(), 6u);
}

// Once the player asked to quit, a save or a load the game asks for does not begin (the close writes the
// autosave); a crafted save's long macro file list, read as the quit comes, stops the load at once and leaves the
// game as it was.
TEST_F(SaveTest, NoSaveOrLoadBeginsOnceThePlayerAskedToQuit)
{
    Play("[stop]\n");
    Variables().SetString("t.x", "saved");
    Engine().DispatchTag(CScriptBlock("save", "file", "quit.dat", 1), false);
    ASSERT_TRUE(SaveExists("quit.dat"));
    Variables().SetString("t.x", "after");
    platform::SetQuitRequested(true);
    Engine().DispatchTag(CScriptBlock("save", "file", "other.dat", 2), false);
    Engine().DispatchTag(CScriptBlock("load", "file", "quit.dat", 3), false);
    platform::SetQuitRequested(false);
    EXPECT_FALSE(SaveExists("other.dat"));
    EXPECT_EQ(Variables().GetString("t.x"), "after");

    std::vector<std::string> names;
    for (int i = 0; i < 200000; ++i)
        names.push_back("m" + std::to_string(i) + ".iet");
    Engine().GetServices().scenarioStore.GetMacroFiles() = names;
    ASSERT_FALSE(Save().SaveGame("crafted.dat", false));
    ReplaceEngine();
    Play("[stop]\n");
    platform::SetQuitRequested(true);
    EXPECT_TRUE(Save().Load("crafted.dat"));
    platform::SetQuitRequested(false);
    EXPECT_EQ(LinesWith("save file not read: crafted.dat (stopped there to quit)").size(), 1u);
    EXPECT_EQ(Engine().GetServices().scenarioStore.GetMacroFiles(), std::vector<std::string>{"macro.iet"});
}

using SaveLimitsTest = MessageTagTest;

// A tag block with its attributes, as the scenario would give it.
CScriptBlock Tag(const std::string &name, const std::vector<std::pair<std::string, std::string>> &attributes = {})
{
    CScriptBlock block(name, 1);
    for (const auto &attribute : attributes)
        block.SetAttribute(attribute.first, attribute.second);
    return block;
}

TEST_F(SaveLimitsTest, TenThousandIterationsOfEveryGrowingRecordFamilyKeepTheSaveBoundedAndLoadable)
{
    struct Family
    {
        const char *name;
        // The blocks of iteration i.
        std::function<std::vector<CScriptBlock>(int)> blocks;
    };
    const auto id = [](const char *prefix, int i) { return prefix + std::to_string(i); };
    // A tween of layer "a" that records itself rather than an end value.
    const auto endless = [](const char *param, const char *key, const char *value) {
        return Tag("lytween", {{"id", "a"}, {"param", param}, {"to", "9"}, {"time", "100000"}, {key, value}});
    };
    // The same blocks in every iteration.
    const auto same = [](std::vector<CScriptBlock> blocks) { return [blocks](int) { return blocks; }; };
    const Family families[] = {
        {"font", same({Tag("font", {{"size", "20"}})})},
        {"font and /font", same({Tag("font", {{"size", "20"}}), Tag("/font")})},
        {"fontinit", same({Tag("fontinit")})},
        {"indent", same({Tag("indent", {{"pair", "()"}})})},
        {"prohibit", same({Tag("prohibit", {{"head", ","}})})},
        {"link and /link", same({Tag("link", {{"label", "x"}}), Tag("/link")})},
        {"voice and /voice", same({Tag("voice", {{"file", "v.wav"}}), Tag("/voice")})},
        {"scein and sceout", same({Tag("scein"), Tag("sceout")})},
        {"rt", same({Tag("rt")})},
        {"endless lytween", same({endless("left", "loop", "-1")})},
        {"endless yoyo lytween", same({endless("top", "yoyo", "-1")})},
        {"deleting lytween", same({endless("alpha", "delete", "1")})},
        {"scetween add",
         same({Tag("scetween", {{"mode", "add"}, {"type", "in"}, {"param", "alpha"}, {"diff", "255"}})})},
        {"chgmsg new ids",
         [&id](int i) {
             return std::vector<CScriptBlock>{Tag("chgmsg", {{"id", id("m", i)}}), Tag("/chgmsg")};
         }},
        {"chgmsg random names", same({Tag("chgmsg"), Tag("/chgmsg")})},
        {"one-shots under new ids",
         [&id](int i) {
             return std::vector<CScriptBlock>{Tag("seplay", {{"id", id("e", i)}, {"file", "v.wav"}})};
         }},
        {"macroadd new names",
         [&id](int i) {
             return std::vector<CScriptBlock>{Tag("macroadd", {{"file", id("m", i)}})};
         }},
    };
    for (const Family &family : families)
    {
        SCOPED_TRACE(family.name);
        Boot("[lyc id=a width=8 height=8 color=ff0000]\n[stop]\n");
        m_directory.Write("v.wav", testing::SteadyWave(64, 1000));
        Frame();
        Engine().GetServices().log.SetDebugLevel(WARNING);
        std::vector<uintmax_t> sizes;
        for (int i = 0; i < 10000; ++i)
        {
            for (CScriptBlock &block : family.blocks(i))
                Engine().DispatchTag(block, false);
            if (i == 4999 || i == 9999)
            {
                const std::string file = "limits" + std::to_string(i) + ".dat";
                ASSERT_FALSE(Engine().GetServices().saveData->SaveGame(file, false));
                sizes.push_back(std::filesystem::file_size(CSaveData::SaveFileHostPath(file)));
            }
        }
        // Past its limit a family grows the save no further: the second half of the loop adds (nearly) nothing.
        EXPECT_LE(sizes[1], sizes[0] + 4096) << sizes[0] << " then " << sizes[1];
        EXPECT_LT(sizes[1], uintmax_t(8) << 20);
        Load("limits9999.dat");
        EXPECT_TRUE(Layer("a")) << "the game comes back";
        Shutdown();
    }
}

} // namespace
} // namespace test
} // namespace tavmere
