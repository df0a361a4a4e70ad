// The read marks kept as runs: marking in any order agrees with a plain set of indices, the stored form is the
// archive's own container of (name, container of integers), and lists of older writers (unsorted, repeated)
// still read; the runs' stored form, its damage and the room it is given.
#include "engine/CReadMarks.h"
#include "foundation/CMemory.h"
#include "foundation/CSerializer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

std::shared_ptr<CMemory> Bytes(CSerializer &archive)
{
    return archive.GetBuffer();
}

std::string Text(const std::shared_ptr<CMemory> &bytes)
{
    return bytes ? std::string(reinterpret_cast<const char *>(bytes->GetData()), bytes->GetSize()) : std::string();
}

// Every order of marking gives the indices a set would hold, each mark answers whether it was new, and the runs
// stay sorted, apart and as few as the indices allow.
TEST(CReadMarksTest, MarkingInAnyOrderAgreesWithASetAndKeepsTheFewestRuns)
{
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
    struct CCase
    {
        const char *name;
        std::vector<int32_t> indices;
    };
    std::vector<CCase> cases = {
        {"forward", {0, 1, 2, 3, 4, 10, 11, 12}},
        {"backward", {12, 11, 10, 4, 3, 2, 1, 0}},
        {"a gap filled joins both sides", {1, 2, 4, 5, 3}},
        {"repeats", {5, 5, 6, 5, 6, 7, 7}},
        {"inside a run", {1, 2, 3, 4, 5, 3, 1, 5}},
        {"before the first run", {10, 11, 8, 9, 7}},
        {"the ends of the integers", {MAX, MAX - 1, MIN, MIN + 1, -1, 0, MAX}},
    };
    std::mt19937 random(80);
    for (int round = 0; round < 20; ++round)
    {
        CCase shuffled{"shuffled", {}};
        std::uniform_int_distribution<int32_t> pick(0, 400);
        for (int i = 0; i < 600; ++i)
            shuffled.indices.push_back(pick(random));
        cases.push_back(shuffled);
    }
    for (const CCase &test : cases)
    {
        CReadMarks marks;
        std::set<int32_t> expected;
        for (int32_t index : test.indices)
        {
            EXPECT_EQ(marks.Mark("a.iet", index), expected.insert(index).second) << test.name << " " << index;
        }
        EXPECT_EQ(marks.GetMarks("a.iet"), std::vector<int32_t>(expected.begin(), expected.end())) << test.name;
        EXPECT_EQ(marks.CountMarks(), expected.size()) << test.name;
        size_t runs = 0;
        int64_t previous = std::numeric_limits<int64_t>::min();
        for (int32_t index : expected)
        {
            runs += int64_t(index) != previous + 1 ? 1 : 0;
            previous = index;
        }
        const CReadMarks::RunList &kept = marks.GetFiles().at("a.iet");
        EXPECT_EQ(kept.size(), runs) << test.name;
        for (size_t i = 0; i < kept.size(); ++i)
        {
            EXPECT_LE(kept[i].first, kept[i].last) << test.name;
            if (i > 0)
            {
                EXPECT_GT(int64_t(kept[i].first), int64_t(kept[i - 1].last) + 1) << test.name;
            }
        }
        for (int32_t probe : {MIN, -1, 0, 3, 6, 13, 200, 401, MAX})
            EXPECT_EQ(marks.IsMarked("a.iet", probe), expected.count(probe) != 0) << test.name << " " << probe;
        EXPECT_FALSE(marks.IsMarked("b.iet", 0));
    }
}

// Marks in several files, taken in turns, agree with a set per file; and a mark remembered from an earlier call
// never answers for marks that were replaced since (cleared, taken over, loaded, copied or moved).
TEST(CReadMarksTest, MarksInTurnsAcrossFilesAndReplacedMarksAgreeWithASet)
{
    std::mt19937 random(92);
    std::uniform_int_distribution<int32_t> pickIndex(0, 60);
    std::uniform_int_distribution<int> pickFile(0, 2);
    const char *const names[] = {"a.iet", "b.iet", "ab.iet"};
    CReadMarks marks;
    std::map<std::string, std::set<int32_t>> expected;
    for (int i = 0; i < 3000; ++i)
    {
        const std::string file = names[i % 7 < 5 ? 0 : pickFile(random)];
        const int32_t index = pickIndex(random);
        ASSERT_EQ(marks.Mark(file, index), expected[file].insert(index).second) << file << " " << index;
    }
    for (const auto &file : expected)
        EXPECT_EQ(marks.GetMarks(file.first), std::vector<int32_t>(file.second.begin(), file.second.end()));

    struct CCase
    {
        const char *name;
        void (*replace)(CReadMarks &marks);
    };
    const std::vector<CCase> cases = {
        {"cleared", [](CReadMarks &m) { m.Clear(); }},
        {"taken over",
         [](CReadMarks &m) {
             CReadMarks other;
             other.Mark("b.iet", 1);
             m.Take(std::move(other));
             // The marks given away start again from nothing.
             EXPECT_TRUE(other.Mark("a.iet", 3));
         }},
        {"loaded",
         [](CReadMarks &m) {
             CReadMarks other;
             other.Mark("b.iet", 1);
             CSerializer archive(true);
             other.Save(archive, 1);
             CSerializer reader(true);
             reader.SetBuffer(archive.GetBuffer());
             ASSERT_TRUE(m.Load(reader, 1));
         }},
        {"copied",
         [](CReadMarks &m) {
             CReadMarks other;
             other.Mark("b.iet", 1);
             m = other;
             // The copy's marks are its own.
             EXPECT_TRUE(other.Mark("a.iet", 3));
         }},
        {"moved",
         [](CReadMarks &m) {
             CReadMarks other;
             other.Mark("b.iet", 1);
             m = std::move(other);
         }},
    };
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        CReadMarks replaced;
        for (int32_t i = 0; i < 5; ++i)
            replaced.Mark("a.iet", i);
        EXPECT_FALSE(replaced.Mark("a.iet", 3));
        c.replace(replaced);
        EXPECT_TRUE(replaced.Mark("a.iet", 3));
        EXPECT_FALSE(replaced.Mark("a.iet", 3));
        EXPECT_EQ(replaced.GetMarks("a.iet"), std::vector<int32_t>{3});
        // A copy goes on from the marks it copied.
        CReadMarks copy = replaced;
        EXPECT_FALSE(copy.Mark("a.iet", 3));
        EXPECT_TRUE(copy.Mark("a.iet", 4));
        EXPECT_FALSE(replaced.IsMarked("a.iet", 4));
    }
}

// The stored form is byte for byte what the archive writes for a sorted map of sorted integer lists, and reads
// back into the same marks; the generation moves with every change and only then.
TEST(CReadMarksTest, TheStoredFormIsTheArchivesContainerOfIntegerListsAndReadsBack)
{
    CReadMarks marks;
    std::map<std::string, std::vector<int32_t>> reference;
    for (int32_t i = 0; i < 5000; ++i)
    {
        if (i % 50 < 40)
        {
            marks.Mark("chapter2.iet", 4999 - i);
            reference["chapter2.iet"].insert(reference["chapter2.iet"].begin(), 4999 - i);
        }
    }
    marks.Mark("chapter1.iet", -3);
    reference["chapter1.iet"] = {-3};

    const uint64_t generation = marks.GetGeneration();
    EXPECT_FALSE(marks.Mark("chapter1.iet", -3));
    EXPECT_EQ(marks.GetGeneration(), generation);

    CSerializer written(true);
    marks.Save(written, 1);
    written.WriteInt32(7, 2);
    CSerializer expected(true);
    expected.WriteContainer(reference, 1);
    expected.WriteInt32(7, 2);
    const std::shared_ptr<CMemory> bytes = Bytes(written);
    ASSERT_EQ(Text(bytes), Text(Bytes(expected)));

    CSerializer reader(true);
    reader.SetBuffer(bytes);
    CReadMarks read;
    read.Mark("stale.iet", 1);
    const uint64_t before = read.GetGeneration();
    ASSERT_TRUE(read.Load(reader, 1));
    EXPECT_FALSE(reader.IsDamaged());
    EXPECT_TRUE(read == marks);
    EXPECT_NE(read.GetGeneration(), before);
    int32_t after = 0;
    reader.Read(after, 2);
    EXPECT_EQ(after, 7);

    // An absent field changes nothing.
    CReadMarks untouched;
    untouched.Mark("kept.iet", 2);
    EXPECT_FALSE(untouched.Load(reader, 9));
    EXPECT_EQ(untouched.GetMarks("kept.iet"), std::vector<int32_t>{2});
}

// Lists as older writers stored them: in any order, with repeats, a file named twice (its first list counts). A
// list cut short damages the archive and leaves the marks as they were.
TEST(CReadMarksTest, UnsortedListsReadAndACutListChangesNothing)
{
    std::vector<std::pair<std::string, std::vector<int32_t>>> lists = {
        {"b.iet", {9, 3, 4, 3, 8, 0}},
        {"a.iet", {2}},
        {"b.iet", {100}},
        {"c.iet", {}},
    };
    CSerializer archive(true);
    archive.WriteContainer(lists, 1);
    const std::shared_ptr<CMemory> bytes = Bytes(archive);

    CSerializer reader(true);
    reader.SetBuffer(bytes);
    CReadMarks marks;
    ASSERT_TRUE(marks.Load(reader, 1));
    EXPECT_FALSE(reader.IsDamaged());
    EXPECT_EQ(marks.GetMarks("b.iet"), (std::vector<int32_t>{0, 3, 4, 8, 9}));
    EXPECT_EQ(marks.GetMarks("a.iet"), std::vector<int32_t>{2});
    EXPECT_EQ(marks.GetFiles().count("c.iet"), 1u);
    EXPECT_EQ(marks.CountMarks(), 6u);

    // The last index of "c.iet"'s neighbour cut off: the list count says more than the bytes hold.
    const std::string whole = Text(bytes);
    for (size_t cut : {size_t(4), size_t(12), size_t(17)})
    {
        const std::string shortened = whole.substr(0, whole.size() - cut);
        auto memory = std::make_shared<CMemory>(static_cast<uint32_t>(shortened.size()));
        std::copy(shortened.begin(), shortened.end(), memory->GetData());
        CSerializer damaged(true);
        damaged.SetBuffer(memory);
        CReadMarks kept;
        kept.Mark("kept.iet", 5);
        kept.Load(damaged, 1);
        EXPECT_TRUE(damaged.IsDamaged()) << cut;
        EXPECT_EQ(kept.GetMarks("kept.iet"), std::vector<int32_t>{5}) << cut;
        EXPECT_EQ(kept.GetFiles().size(), 1u) << cut;
    }
}

// The runs' stored form reads back into the same marks for every shape of runs, costs a few bytes a run (the
// single indices took four a mark), and its bytes are the LEB128 numbers the layout names.
TEST(CReadMarksTest, RunsReadBackAndCostAFewBytesARun)
{
    constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
    constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
    struct CCase
    {
        const char *name;
        std::vector<int32_t> indices;
    };
    std::vector<CCase> cases = {
        {"none", {}},
        {"one", {0}},
        {"a long run", {}},
        {"every other block", {}},
        {"the ends of the integers", {MIN, MIN + 1, -5, -1, 0, 1, MAX - 1, MAX}},
        {"negative only", {-300, -299, -7}},
    };
    for (int32_t i = 0; i < 100000; ++i)
        cases[2].indices.push_back(i);
    for (int32_t i = 0; i < 20000; i += 2)
        cases[3].indices.push_back(i);
    for (const CCase &test : cases)
    {
        CReadMarks marks;
        for (int32_t index : test.indices)
            marks.Mark("a.iet", index);
        marks.Mark("b.iet", 7);
        CSerializer written(true);
        const CReadMarks::CLeftOut leftOut = marks.SaveRuns(written, 3, SIZE_MAX);
        EXPECT_EQ(leftOut.files, 0u) << test.name;
        written.WriteInt32(7, 4);
        const std::shared_ptr<CMemory> bytes = Bytes(written);
        CSerializer reader(true);
        reader.SetBuffer(bytes);
        CReadMarks read;
        read.Mark("stale.iet", 1);
        ASSERT_TRUE(read.LoadRuns(reader, 3)) << test.name;
        EXPECT_FALSE(reader.IsDamaged()) << test.name;
        EXPECT_TRUE(read == marks) << test.name;
        int32_t after = 0;
        reader.Read(after, 4);
        EXPECT_EQ(after, 7) << test.name;
        // Index (4 + 2 x 8), the count, each file's name and two lengths, the integer after it: the rest is runs.
        const size_t runBytes = bytes->GetSize() - 20 - 4 - (8 + 5) * marks.GetFiles().size() - 4;
        const size_t runs = marks.GetFiles().count("a.iet") ? marks.GetFiles().at("a.iet").size() + 1 : 1;
        EXPECT_LE(runBytes, runs * 10) << test.name;
        if (runs > 1000)
        {
            EXPECT_LE(runBytes, runs * 3) << test.name;
        }
    }

    // The layout: 5 and 6 as runs, then 9: 5 zigzag-coded is 10, a length of 1; 9 lies 9 - 6 - 2 = 1 past; 0.
    CReadMarks marks;
    for (int32_t index : {5, 6, 9})
        marks.Mark("x", index);
    CSerializer written(true);
    marks.SaveRuns(written, 1, SIZE_MAX);
    CSerializer expected(true);
    expected.WriteContainer(std::vector<std::pair<std::string, std::string>>{{"x", std::string("\x0a\x01\x01\x00", 4)}},
                            1);
    EXPECT_EQ(Text(Bytes(written)), Text(Bytes(expected)));
}

// Runs that end inside a number, or pass the 32-bit indices, damage the archive and leave the marks as they were;
// of a file named twice the first counts; an absent field changes nothing.
TEST(CReadMarksTest, DamagedRunsChangeNothing)
{
    const struct
    {
        const char *name;
        std::string runs;
    } cases[] = {
        {"a number cut", std::string("\x0a\x81", 2)},
        {"a run without its length", std::string("\x0a", 1)},
        {"a number of six bytes", std::string("\x80\x80\x80\x80\x80\x01\x00", 7)},
        {"a number past 32 bits", std::string("\xff\xff\xff\xff\x1f\x00", 6)},
        {"a last index past 32 bits", std::string("\xfe\xff\xff\xff\x0f\x01", 6)},
        {"a later run past 32 bits", std::string("\xfc\xff\xff\xff\x0f\x00\x00\x00", 8)},
    };
    for (const auto &c : cases)
    {
        CSerializer archive(true);
        archive.WriteContainer(std::vector<std::pair<std::string, std::string>>{{"ok.iet", "\x02\x03"}, {"x", c.runs}},
                               3);
        CSerializer reader(true);
        reader.SetBuffer(Bytes(archive));
        CReadMarks kept;
        kept.Mark("kept.iet", 5);
        kept.LoadRuns(reader, 3);
        EXPECT_TRUE(reader.IsDamaged()) << c.name;
        EXPECT_EQ(kept.GetFiles().size(), 1u) << c.name;
        EXPECT_EQ(kept.GetMarks("kept.iet"), std::vector<int32_t>{5}) << c.name;
    }

    CSerializer archive(true);
    archive.WriteContainer(std::vector<std::pair<std::string, std::string>>{{"a", "\x02\x01"}, {"a", "\x04\x00"}}, 3);
    CSerializer reader(true);
    reader.SetBuffer(Bytes(archive));
    CReadMarks marks;
    ASSERT_TRUE(marks.LoadRuns(reader, 3));
    EXPECT_EQ(marks.GetMarks("a"), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(marks.LoadRuns(reader, 1));
    EXPECT_EQ(marks.GetMarks("a"), (std::vector<int32_t>{1, 2}));
}

// Within a room, files go in whole in name order, one that does not fit is left out and counted, and the later ones
// that fit still go in; a room too small for the count itself writes no field.
TEST(CReadMarksTest, FilesThatDoNotFitTheRoomAreLeftOutWhole)
{
    CReadMarks marks;
    for (int32_t i = 0; i < 1000; i += 2)
        marks.Mark("b.iet", i);
    marks.Mark("a.iet", 0);
    marks.Mark("c.iet", 3);
    marks.Mark("c.iet", 4);
    // The count (4), "a.iet" (8 + 5 + 2) and "c.iet" (8 + 5 + 2): "b.iet" takes far more.
    CSerializer written(true);
    const CReadMarks::CLeftOut leftOut = marks.SaveRuns(written, 3, 4 + 15 + 15);
    EXPECT_EQ(leftOut.files, 1u);
    EXPECT_EQ(leftOut.marks, 500u);
    const std::shared_ptr<CMemory> bytes = Bytes(written);
    EXPECT_EQ(bytes->GetSize(), 12u + 4 + 15 + 15);
    CSerializer reader(true);
    reader.SetBuffer(bytes);
    CReadMarks read;
    ASSERT_TRUE(read.LoadRuns(reader, 3));
    EXPECT_EQ(read.GetFiles().size(), 2u);
    EXPECT_TRUE(read.IsMarked("a.iet", 0));
    EXPECT_EQ(read.GetMarks("c.iet"), (std::vector<int32_t>{3, 4}));
    EXPECT_FALSE(read.IsMarked("b.iet", 0));

    CSerializer none(true);
    EXPECT_EQ(marks.SaveRuns(none, 3, 3).files, 3u);
    EXPECT_EQ(Text(Bytes(none)), "");
}

} // namespace
} // namespace test
} // namespace tavmere
