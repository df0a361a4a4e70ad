// What the bounds of the variables and of "saveg.dat" leave room for: a load of a full save beside the "s."
// variables kept still lets the engine and the game store, and the read marks of a large game never keep the "g."
// variables out of "saveg.dat".
#include "SaveTestSupport.h"

#include "engine/CReadMarks.h"

#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

// Five game variables of 8,388,000 bytes saved, then gone, and "s." variables of 8.1 MiB set: the load brings the
// save's variables back beside them, and the engine's own stores and the game's next ones (plain and "t.") succeed.
TEST_F(SaveTest, ALoadOfAFullSaveBesideTheKeptSystemVariablesLeavesRoomForEveryStore)
{
    Play("[stop]\n");
    const std::string value(8388000, 'v');
    for (int i = 0; i < 5; ++i)
        Variables().SetString("v" + std::to_string(i), value);
    ASSERT_EQ(Var("v4").size(), value.size());
    ASSERT_FALSE(Save().SaveGame("full.dat", false));
    for (int i = 0; i < 5; ++i)
        Variables().Erase("v" + std::to_string(i));
    Variables().SetString("s.a", value);
    Variables().SetString("s.b", std::string(100000, 's'));
    ASSERT_EQ(Var("s.b").size(), 100000u);
    ASSERT_FALSE(Save().SaveSystemData(true));
    const size_t refusedBefore = LinesWith("refused:").size();

    ASSERT_FALSE(Save().Load("full.dat"));
    EXPECT_EQ(Var("v4").size(), value.size());
    EXPECT_EQ(Var("s.a").size(), value.size());
    EXPECT_NE(Variables().Find("s.current_message_layer"), nullptr);
    Variables().SetString("after", "1");
    Variables().SetString("t.after", "2");
    Variables().SetString("s.after", "3");
    EXPECT_EQ(Var("after"), "1");
    EXPECT_EQ(Var("t.after"), "2");
    EXPECT_EQ(Var("s.after"), "3");
    EXPECT_EQ(LinesWith("refused:").size(), refusedBefore);
}

// The real sizes: "g." variables near their 12 MiB and the read marks of 2,200 scenario files of 1,200 small blocks
// each, every other one read (1.3 million lines, 1.3 million marks, as many runs), which as single indices took
// more than the file may hold. All of it is written, and a new run reads it all back.
TEST_F(SaveTest, TheGlobalVariablesAndTheMarksOfALargeBranchingGameAreWrittenWhole)
{
    constexpr int FILES = 2200;
    constexpr int32_t BLOCKS = 1200;
    CReadMarks &marks = Engine().m_alreadyRead;
    for (int f = 0; f < FILES; ++f)
    {
        const std::string file = "route/part" + std::to_string(f) + ".iet";
        for (int32_t block = 0; block < BLOCKS; block += 2)
            marks.Mark(file, block);
    }
    ASSERT_EQ(marks.CountMarks(), size_t(FILES) * BLOCKS / 2);
    const std::string value(1100000, 'g');
    for (int i = 0; i < 11; ++i)
        Variables().SetString("g.v" + std::to_string(i), value);
    ASSERT_EQ(Var("g.v10").size(), value.size());
    EXPECT_GT(Variables().GetScopeBytes('g') + marks.CountMarks() * 4, size_t(CSaveData::MAX_SYSTEM_FILE_SIZE));

    ASSERT_FALSE(Save().SaveSystemData(true));
    EXPECT_TRUE(LinesWith("left out").empty());
    EXPECT_LE(ReadSave(CSaveData::GLOBAL_FILE).size(), size_t(CSaveData::MAX_SYSTEM_FILE_SIZE));

    ReplaceEngine();
    ASSERT_FALSE(Save().Load(CSaveData::GLOBAL_FILE));
    EXPECT_EQ(Var("g.v10"), value);
    EXPECT_EQ(Engine().m_alreadyRead.CountMarks(), size_t(FILES) * BLOCKS / 2);
    EXPECT_TRUE(Engine().m_alreadyRead.IsMarked("route/part2199.iet", 1198));
    EXPECT_FALSE(Engine().m_alreadyRead.IsMarked("route/part2199.iet", 1197));
}

// Marks that pass the room the variables leave: the variables go in whole, and the marks of each file that fits
// (the others are left out whole, with one line until that changes); the engine keeps every mark while it runs,
// a game load included, and a new run has the marks the file held.
TEST_F(SaveTest, MarksPastTheRoomAreLeftOutByWholeFilesAndNeverTheVariables)
{
    // A small limit plays the case with small data: the variable takes most of it.
    constexpr int64_t LIMIT = 64 << 10;
    Save().SetSystemFileLimit(LIMIT);
    Play("[stop]\n");
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    Variables().SetString("g.big", std::string(60000, 'g'));
    CReadMarks &marks = Engine().m_alreadyRead;
    marks.Mark("a.iet", 1);
    for (int32_t block = 0; block < 20000; block += 2)
        marks.Mark("b.iet", block);
    marks.Mark("c.iet", 3);

    ASSERT_FALSE(Save().SaveSystemData(true));
    const std::string line = "saveg.dat: the read marks of 1 of 4 scenario files (10000 marks) left out: with the "
                             "\"g.\" variables they would pass the 65536 bytes a load reads";
    EXPECT_EQ(LinesWith(line).size(), 1u);
    EXPECT_LE(ReadSave(CSaveData::GLOBAL_FILE).size(), size_t(LIMIT));
    // Written again as it stands: no new line.
    Variables().SetString("g.small", "1");
    ASSERT_FALSE(Save().SaveSystemData(true));
    EXPECT_EQ(LinesWith(line).size(), 1u);

    // The engine's marks hold across a game load.
    ASSERT_FALSE(Save().Load("slot.dat"));
    EXPECT_TRUE(Engine().m_alreadyRead.IsMarked("b.iet", 19998));
    EXPECT_EQ(Var("g.big").size(), 60000u);

    ReplaceEngine();
    ASSERT_FALSE(Save().Load(CSaveData::GLOBAL_FILE));
    EXPECT_EQ(Var("g.big").size(), 60000u);
    EXPECT_EQ(Var("g.small"), "1");
    EXPECT_TRUE(Engine().m_alreadyRead.IsMarked("a.iet", 1));
    EXPECT_TRUE(Engine().m_alreadyRead.IsMarked("c.iet", 3));
    EXPECT_FALSE(Engine().m_alreadyRead.IsMarked("b.iet", 0));
}

} // namespace
} // namespace test
} // namespace tavmere
