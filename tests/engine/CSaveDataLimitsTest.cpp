// Saves stay loadable: the writer refuses what the reader would refuse and keeps the old file, and a record list
// that a scenario grows in a loop is bounded, so that ten thousand iterations still save and load.
#include "SaveTestSupport.h"

#include "foundation/BoundedList.h"
#include "sound/SoundTestUtil.h"
#include "tags/MessageTestSupport.h"

#include <filesystem>
#include <functional>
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
    };
    for (const Family &family : families)
    {
        SCOPED_TRACE(family.name);
        Boot("[lyc id=a width=8 height=8 color=ff0000]\n[stop]\n");
        m_directory.Write("v.wav", testing::SteadyWave(64, 1000));
        Frame();
        Engine().SetDebugLevel(CTavmere::WARNING);
        std::vector<uintmax_t> sizes;
        for (int i = 0; i < 10000; ++i)
        {
            for (CScriptBlock &block : family.blocks(i))
                Engine().DispatchTag(block, false);
            if (i == 4999 || i == 9999)
            {
                const std::string file = "limits" + std::to_string(i) + ".dat";
                ASSERT_FALSE(Engine().GetSaveData().SaveGame(file, false));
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
