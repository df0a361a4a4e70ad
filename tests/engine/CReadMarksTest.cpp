// The read marks kept as runs: marking in any order agrees with a plain set of indices, the stored form is the
// archive's own container of (name, container of integers), and lists of older writers (unsorted, repeated)
// still read.
#include "engine/CReadMarks.h"
#include "foundation/CMemory.h"
#include "foundation/CSerializer.h"

#include <gtest/gtest.h>

#include <cstdint>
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

} // namespace
} // namespace test
} // namespace tavmere
