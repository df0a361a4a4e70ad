// Saves stay loadable: the writer refuses what the reader would refuse and keeps the old file, and a record list
// that a scenario grows in a loop is bounded, so that ten thousand iterations still save and load.
#include "SaveTestSupport.h"

#include "foundation/BoundedList.h"

#include <string>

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

    // One value just past the limit (the rest of the save adds more).
    Variables().SetString("huge", std::string(static_cast<size_t>(CSaveData::MAX_FILE_SIZE), 'x'));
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
        Save().AddLayerRecordKeyed(block, {"n"}, true);
    }
    const CSaveData::BlockList &records = Save().GetLayerRecords()["chara"];
    ASSERT_EQ(records.size(), LAYER_RECORD_LIMIT);
    EXPECT_EQ(records.front().GetAttribute("n"), std::to_string(10000 - LAYER_RECORD_LIMIT));
    EXPECT_EQ(records.back().GetAttribute("n"), "9999");
    EXPECT_FALSE(LinesWith("layer records of chara: more than 1024 entries, the oldest dropped").empty());

    ASSERT_FALSE(Save().SaveGame("loop.dat", false));
    ReplaceEngine();
    ASSERT_FALSE(Save().Load("loop.dat"));
    EXPECT_EQ(Save().GetLayerRecords()["chara"].size(), LAYER_RECORD_LIMIT);
    size_t replayed = 0;
    for (const std::string &ran : Engine().ran)
        replayed += ran.compare(0, 6, "lyedit") == 0 ? 1 : 0;
    EXPECT_EQ(replayed, LAYER_RECORD_LIMIT);
}

} // namespace
} // namespace test
} // namespace tavmere
