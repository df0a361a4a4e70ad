// The tagged archive itself: field index, nested object blocks, the life of an archive and damaged blocks.
#include "SerializerTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

using namespace tavmere;
using namespace tavmere_test;

namespace
{

// Wraps one CSmallRecord under id 5, so a saved block is the parent's one-pair index followed by a
// length word and the child's own block.
struct CHolder : ISerializable
{
    CSmallRecord inner;
    void Save(CSerializer &archive) const override { archive.Write(inner, 5); }
    void Load(CSerializer &archive) override { archive.Read(inner, 5); }
};

// Writes and reads nothing; nested, it saves as a zero length with no bytes behind it, and loading
// it changes no member.
struct CEmptyRecord : ISerializable
{
    void Save(CSerializer &) const override {}
    void Load(CSerializer &) override {}
};

// A record that holds records of its own kind, as variable frames do.
struct CTreeNode : ISerializable
{
    // -1 marks a node that was created but never loaded, which the depth test relies on.
    int32_t value = -1;
    // Each child is saved as a nested object, so depth in this tree is nesting depth in the block.
    std::vector<std::shared_ptr<CTreeNode>> children;
    void Save(CSerializer &archive) const override
    {
        archive.Write(value, 1);
        archive.Write(children, 2);
    }
    void Load(CSerializer &archive) override
    {
        archive.Read(value, 1);
        archive.Read(children, 2);
    }
};

// Runs the given writes into a fresh tracking archive and returns the flattened buffer as bytes.
Bytes SaveBlock(const std::function<void(CSerializer &)> &save)
{
    CSerializer archive;
    save(archive);
    return ToBytes(archive.GetBuffer());
}

// The nested block of a record holding 7 under id 1 and "ab" under id 2.
const Bytes SMALL_RECORD_BLOCK = Cat({U32(2), U32(1), U32(20), U32(2), U32(24), U32(7), U32(2), Text("ab")});

} // namespace

TEST(CSerializerLayout, NestedObjectIsALengthAndABlockOfItsOwn)
{
    CHolder holder;
    holder.inner = CSmallRecord(7, "ab");
    const Bytes block = SaveBlock([&](CSerializer &a) { holder.Save(a); });

    // 20 bytes of index (4 + 2 × 8), the 7 at 20, then the length word 2 and "ab" from 24: 20 + 4
    // + 6 = 30.
    ASSERT_EQ(SMALL_RECORD_BLOCK.size(), 30u);
    // Parent: one index pair (5 at 12), then L = 30 and the 30 bytes.
    const Bytes expected = Cat({U32(1), U32(5), U32(12), U32(0x1E), SMALL_RECORD_BLOCK});
    EXPECT_EQ(block, expected);

    CHolder loaded;
    CSerializer reader;
    reader.SetBuffer(ToMemory(block));
    loaded.Load(reader);
    EXPECT_EQ(loaded.inner, CSmallRecord(7, "ab"));
}

TEST(CSerializerLayout, BlockShapesAtTheEdges)
{
    struct Case
    {
        const char *name;
        std::function<void(CSerializer &)> save;
        Bytes expected;
    };
    // Id 0 values get no pair but the count word is still written, while nothing written at all
    // gives no bytes, not even a count.
    const std::vector<Case> cases = {
        {"nothing written", [](CSerializer &) {}, {}},
        {"only id 0", [](CSerializer &a) { a.Write(int32_t(9), 0); }, Cat({U32(0), U32(9)})},
        {"empty object", [](CSerializer &a) { a.Write(CEmptyRecord(), 3); }, Cat({U32(1), U32(3), U32(12), U32(0)})},
        {"same id twice points at the later value",
         [](CSerializer &a) {
             // Both values stay in the block; the single pair for id 4 points at 16, behind the
             // first value at 12.
             a.Write(int32_t(1), 4);
             a.Write(int32_t(2), 4);
         },
         Cat({U32(1), U32(4), U32(16), U32(1), U32(2)})},
        {"index pairs in ascending id order",
         [](CSerializer &a) {
             // Three nonzero ids make a 4 + 3 × 8 = 28 byte index, so the bytes land at 28 to 31
             // in write order while the pairs are sorted by id: 2 at 29, 11 at 31, 30 at 28.
             a.Write(uint8_t(0xAA), 30);
             a.Write(uint8_t(0xBB), 2);
             a.Write(uint8_t(0xCC), 0);
             a.Write(uint8_t(0xDD), 11);
         },
         Cat({U32(3), U32(2), U32(29), U32(11), U32(31), U32(30), U32(28), {0xAA, 0xBB, 0xCC, 0xDD}})},
    };
    for (const Case &c : cases)
    {
        // The case name in the failure message tells which shape broke.
        EXPECT_EQ(SaveBlock(c.save), c.expected) << c.name;
    }
}

TEST(CSerializerLayout, FlatteningTwiceGivesTheSameBlock)
{
    // GetBuffer must not consume or alter the archive: a second call returns the same block.
    CSerializer archive;
    archive.Write(int32_t(5), 1);
    const Bytes first = ToBytes(archive.GetBuffer());
    EXPECT_EQ(first, Cat({U32(1), U32(1), U32(12), U32(5)}));
    EXPECT_EQ(ToBytes(archive.GetBuffer()), first);
}

TEST(CSerializerLayout, NonTrackingArchiveWritesNoIndex)
{
    // false makes an archive that keeps no index: values sit back to back in write order.
    CSerializer archive(false);
    archive.Write(int32_t(5), 1);
    archive.Write(std::string("x"), 2);
    EXPECT_EQ(ToBytes(archive.GetBuffer()), Cat({U32(5), U32(1), Text("x")}));

    CSerializer reader(false);
    reader.SetBuffer(ToMemory(Cat({U32(5), U32(1), Text("x")})));
    int32_t number = 0;
    std::string text;
    // Without an index the ids are ignored, so reads must come in the order of the writes.
    reader.Read(number, 1);
    reader.Read(text, 2);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(text, "x");
}

TEST(CSerializerFields, FieldsAreFoundByIdInAnyOrder)
{
    const Bytes block = SaveBlock([](CSerializer &a) {
        a.Write(int32_t(10), 0);
        a.Write(int32_t(20), 0);
        a.Write(int32_t(44), 4);
        a.Write(std::string("tail"), 7);
    });
    CSerializer reader;
    reader.SetBuffer(ToMemory(block));
    // The index covers ids 4 and 7 (4 + 2 × 8 = 20 bytes), so 10 and 20 sit at 20 and 24, 44 at 28
    // and "tail" from 32.
    int32_t a = 0, b = 0, four = 0;
    std::string seven;
    // Id 7 before id 4: keyed reads go through the index, not the write order.
    reader.Read(seven, 7);
    reader.Read(four, 4);
    EXPECT_EQ(four, 44);
    EXPECT_EQ(seven, "tail");

    // Sequential reading goes on from wherever the stream stands, so id 0 values come after the index.
    CSerializer sequential;
    sequential.SetBuffer(ToMemory(block));
    // A fresh reader stands at 20, right behind the index, where the first id 0 value lies.
    sequential.Read(a, 0);
    sequential.Read(b, 0);
    // A keyed read after sequential ones still jumps to id 4's position.
    sequential.Read(four, 4);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);
    EXPECT_EQ(four, 44);
}

TEST(CSerializerFields, MissingFieldLeavesTheMemberAndThePosition)
{
    const Bytes block = SaveBlock([](CSerializer &a) {
        a.Write(int32_t(1), 0);
        a.Write(int32_t(2), 0);
    });
    CSerializer reader;
    reader.SetBuffer(ToMemory(block));
    int32_t first = 0;
    // The index is empty (count 0), so the values lie at 4 and 8 and the stream stands at 8 after
    // this read.
    reader.Read(first, 0);
    const uint32_t position = reader.GetStream()->GetPosition();

    int32_t missingNumber = 77;
    std::string missingText = "keep";
    std::vector<int32_t> missingList = {1, 2, 3};
    CSmallRecord missingRecord(5, "old");
    std::shared_ptr<CSmallRecord> missingPointer;
    // The test expects true for id 9 with false here, though no id 9 is stored.
    EXPECT_TRUE(reader.BeginReadField(9, false));
    // Id 3 is absent; each kind of target (number, text, list, object, pointer) must keep its
    // value and leave the stream where it stands.
    reader.Read(missingNumber, 3);
    reader.Read(missingText, 3);
    reader.Read(missingList, 3);
    reader.Read(missingRecord, 3);
    reader.Read(missingPointer, 3);
    EXPECT_EQ(missingNumber, 77);
    EXPECT_EQ(missingText, "keep");
    EXPECT_EQ(missingList, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(missingRecord, CSmallRecord(5, "old"));
    EXPECT_EQ(missingPointer, nullptr);
    // The unchanged position is what lets the next id 0 read still find the 2 at 8.
    EXPECT_EQ(reader.GetStream()->GetPosition(), position);

    int32_t second = 0;
    reader.Read(second, 0);
    EXPECT_EQ(second, 2);
}

TEST(CSerializerFields, NewerAndOlderReadersShareBlocks)
{
    // A newer record adds id 3; an older reader ignores it and a newer reader of an old block keeps its default.
    struct CNewer : ISerializable
    {
        int32_t number = 0;
        std::string text;
        int32_t added = 123;
        void Save(CSerializer &archive) const override
        {
            archive.Write(number, 1);
            archive.Write(text, 2);
            archive.Write(added, 3);
        }
        void Load(CSerializer &archive) override
        {
            archive.Read(number, 1);
            archive.Read(text, 2);
            archive.Read(added, 3);
        }
    };
    CNewer newer;
    newer.number = 8;
    newer.text = "new";
    newer.added = 9;
    CSmallRecord old;
    CSerializer reader;
    reader.SetBuffer(ToMemory(SaveBlock([&](CSerializer &a) { newer.Save(a); })));
    // CSmallRecord looks up only its own ids, so the extra id 3 in the newer block is never read.
    old.Load(reader);
    EXPECT_EQ(old, CSmallRecord(8, "new"));

    CNewer fromOld;
    CSerializer oldReader;
    oldReader.SetBuffer(ToMemory(SaveBlock([&](CSerializer &a) { CSmallRecord(4, "x").Save(a); })));
    // The old block has no id 3, so added keeps its initializer 123.
    fromOld.Load(oldReader);
    EXPECT_EQ(fromOld.number, 4);
    EXPECT_EQ(fromOld.added, 123);
}

TEST(CSerializerObjects, EmptyObjectLoadsWithoutChangingMembers)
{
    const Bytes block = SaveBlock([](CSerializer &a) { a.Write(CEmptyRecord(), 3); });
    CSmallRecord record(6, "six");
    CSerializer reader;
    reader.SetBuffer(ToMemory(block));
    // Id 3 holds a zero-length object; reading it into a record with fields leaves both fields as
    // they were.
    reader.Read(record, 3);
    EXPECT_EQ(record, CSmallRecord(6, "six"));
}

TEST(CSerializerObjects, SiblingAndNestedObjectsShareTheChildArchiveCorrectly)
{
    CTreeNode root;
    root.value = 1;
    // Child i gets i grandchildren valued 100 × (i + 1) + j, so siblings differ in shape, from
    // none to two grandchildren.
    for (int i = 0; i < 3; ++i)
    {
        auto child = std::make_shared<CTreeNode>();
        child->value = 10 + i;
        for (int j = 0; j < i; ++j)
        {
            auto grandchild = std::make_shared<CTreeNode>();
            grandchild->value = 100 * (i + 1) + j;
            child->children.push_back(grandchild);
        }
        root.children.push_back(child);
    }
    CSerializer writer;
    root.Save(writer);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    CTreeNode loaded;
    loaded.Load(reader);

    ASSERT_EQ(loaded.children.size(), 3u);
    // Each loaded child must keep its own value and grandchild count; state leaking between
    // sibling child archives would shift these.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loaded.children[i]->value, 10 + i);
        ASSERT_EQ(loaded.children[i]->children.size(), static_cast<size_t>(i));
        for (int j = 0; j < i; ++j)
        {
            EXPECT_EQ(loaded.children[i]->children[j]->value, 100 * (i + 1) + j);
            EXPECT_TRUE(loaded.children[i]->children[j]->children.empty());
        }
    }
}

TEST(CSerializerIndex, IndexAsAValue)
{
    // Given out of id order; the written block below lists the pairs by ascending id.
    CSerializer::FieldIndex index = {{3, 30}, {1, 10}};
    const Bytes block = SaveBlock([&](CSerializer &a) { a.WriteIndex(index, 2); });
    // One index pair (2 at 12), then the stored index: its count 2 and the pairs (1, 10) and (3,
    // 30).
    EXPECT_EQ(block, Cat({U32(1), U32(2), U32(12), U32(2), U32(1), U32(10), U32(3), U32(30)}));

    // Preset with an entry absent from the block: the expectation shows ReadIndex replaces the
    // whole contents, so {9, 9} must vanish.
    CSerializer::FieldIndex loaded = {{9, 9}};
    CSerializer reader;
    reader.SetBuffer(ToMemory(block));
    reader.ReadIndex(loaded, 2);
    EXPECT_EQ(loaded, index);

    CSerializer::FieldIndex kept = {{9, 9}};
    // Id 4 is absent, so the target keeps its prior contents.
    reader.ReadIndex(kept, 4);
    EXPECT_EQ(kept, (CSerializer::FieldIndex{{9, 9}}));

    // An id stored twice keeps its first position.
    CSerializer twice(false);
    twice.SetBuffer(ToMemory(Cat({U32(2), U32(1), U32(100), U32(1), U32(200)})));
    // Non-tracking, so id 0 reads the count at the current position; the second pair for id 1, (1,
    // 200), is dropped.
    twice.ReadIndex(loaded, 0);
    EXPECT_EQ(loaded, (CSerializer::FieldIndex{{1, 100}}));
}

TEST(CSerializerDamage, DamagedBlocksReadAsAbsentOrEmpty)
{
    // Each block is read as CSmallRecord (7 and "ab" before reading) under the index it carries.
    struct Case
    {
        const char *name;
        Bytes block;
        int32_t number;
        std::string text;
    };
    // Worked cases: a count of 0xFFFFFFFF keeps the one whole pair (1, 12), reaching 5; with id 1
    // at 0xFFFFFFFF, id 2 at 20 still gives "z"; position 16 equals the block size, so no bytes
    // are left; position 4 lands inside the index, so the number reads the word there, 1; a text
    // whose length runs past the data reads as empty rather than being kept.
    const std::vector<Case> cases = {
        {"empty block", {}, 7, "ab"},
        {"index count cut short", {0x02, 0x00}, 7, "ab"},
        {"index count larger than the block", Cat({U32(1000000), U32(1), U32(20), U32(5)}), 7, "ab"},
        {"index count of 0xFFFFFFFF keeps the pairs that fit", Cat({U32(0xFFFFFFFFu), U32(1), U32(12), U32(5)}), 5,
         "ab"},
        {"last pair cut in half", Cat({U32(2), U32(1), U32(20), U32(2)}), 7, "ab"},
        {"position past the end", Cat({U32(1), U32(1), U32(5000), U32(5)}), 7, "ab"},
        {"position at the very end", Cat({U32(1), U32(1), U32(16), U32(5)}), 7, "ab"},
        {"position 0xFFFFFFFF", Cat({U32(2), U32(1), U32(0xFFFFFFFFu), U32(2), U32(20), U32(1), Text("z")}), 7, "z"},
        {"value cut short", Cat({U32(1), U32(1), U32(12), {0x05, 0x00}}), 7, "ab"},
        {"string length past the end", Cat({U32(1), U32(2), U32(12), U32(1000), Text("abc")}), 7, ""},
        {"string length 0xFFFFFFFF", Cat({U32(1), U32(2), U32(12), U32(0xFFFFFFFFu)}), 7, ""},
        {"string length word missing", Cat({U32(1), U32(2), U32(12), {0x01}}), 7, ""},
        {"position inside the index", Cat({U32(1), U32(1), U32(4), U32(5)}), 1, "ab"},
    };
    for (const Case &c : cases)
    {
        CSmallRecord record(7, "ab");
        CSerializer reader;
        reader.SetBuffer(ToMemory(c.block));
        record.Load(reader);
        EXPECT_EQ(record.number, c.number) << c.name;
        EXPECT_EQ(record.text, c.text) << c.name;
        // An empty block is an object in which nothing was written; everything else here is damage.
        EXPECT_EQ(reader.IsDamaged(), !c.block.empty()) << c.name;
    }
}

TEST(CSerializerDamage, DamagedNestedObjectsReadAsEmpty)
{
    struct Case
    {
        const char *name;
        Bytes block;
    };
    // Every case makes the nested object unreadable, even a length of 31 for a 30-byte block; in
    // the last, the nested block is 16 bytes, so its position 20 is past its end although the
    // parent's bytes continue.
    const std::vector<Case> cases = {
        {"length past the end", Cat({U32(1), U32(5), U32(12), U32(31), SMALL_RECORD_BLOCK})},
        {"length 0xFFFFFFFF", Cat({U32(1), U32(5), U32(12), U32(0xFFFFFFFFu), SMALL_RECORD_BLOCK})},
        {"length word missing", Cat({U32(1), U32(5), U32(12)})},
        {"nested index count past its block", Cat({U32(1), U32(5), U32(12), U32(8), U32(500), U32(1)})},
        {"nested position past its block (bytes behind it belong to the parent)",
         Cat({U32(1), U32(5), U32(12), U32(16), U32(1), U32(1), U32(20), U32(2), U32(99)})},
    };
    for (const Case &c : cases)
    {
        CHolder holder;
        holder.inner = CSmallRecord(3, "old");
        CSerializer reader;
        reader.SetBuffer(ToMemory(c.block));
        holder.Load(reader);
        // A damaged nested object reads as empty, so the holder's preset inner record survives
        // unchanged.
        EXPECT_EQ(holder.inner, CSmallRecord(3, "old")) << c.name;
        // Damage inside a nested object is the outer archive's damage too.
        EXPECT_TRUE(reader.IsDamaged()) << c.name;
    }
}

TEST(CSerializerDamage, ContainerCountsAreBoundedByTheBytesLeft)
{
    struct Case
    {
        const char *name;
        Bytes data;
        std::vector<int32_t> expected;
    };
    // Counts past the data are cut to the whole elements present, here 1 and 2; a count word cut
    // short yields an empty vector.
    const std::vector<Case> cases = {
        {"count far beyond the data", Cat({U32(0xFFFFFFFFu), U32(1), U32(2)}), {1, 2}},
        {"count one beyond the data", Cat({U32(3), U32(1), U32(2)}), {1, 2}},
        {"count word cut short", {0x03, 0x00}, {}},
        {"exact", Cat({U32(2), U32(1), U32(2)}), {1, 2}},
    };
    for (const Case &c : cases)
    {
        // Preset {9}: in every case the expected result lacks it, so a container read replaces the
        // target rather than adding to it.
        std::vector<int32_t> values = {9};
        CSerializer reader;
        reader.SetBuffer(ToMemory(Cat({U32(1), U32(1), U32(12), c.data})));
        reader.Read(values, 1);
        EXPECT_EQ(values, c.expected) << c.name;
        // Only the exact count is whole; any cut counts as damage.
        EXPECT_EQ(reader.IsDamaged(), std::string(c.name) != "exact") << c.name;
    }

    // Nested containers of strings with hostile counts at every level stay small.
    std::map<std::string, std::vector<std::string>> nested;
    CSerializer reader;
    // Index count 0, then at 4 a map count 0x7FFFFFFF, key "k", a vector count 0x7FFFFFFF and a
    // first string length 0x7FFFFFFF with no text behind it.
    reader.SetBuffer(ToMemory(Cat({U32(0), U32(0x7FFFFFFF), U32(1), Text("k"), U32(0x7FFFFFFF), U32(0x7FFFFFFF)})));
    reader.Read(nested, 0);
    // At most the one key fits, and its vector at most one string, however large the counts claim.
    ASSERT_LE(nested.size(), 1u);
    if (!nested.empty())
    {
        EXPECT_LE(nested.begin()->second.size(), 1u);
    }
}

// A list read one element at a time: strings passed over are checked as a read checks them, and a count past the
// data is cut as a container's is.
TEST(CSerializerDamage, ElementsReadOneAtATimeAndStringsPassedOverAreChecked)
{
    // Builds a length-prefixed text: a 4-byte length word and the characters.
    const auto string = [](const std::string &text) {
        return Cat({U32(static_cast<uint32_t>(text.size())), Text(text)});
    };
    struct Case
    {
        const char *name;
        Bytes list;
        uint32_t count;
        std::string second;
        bool damaged;
    };
    // With count 1000, the 19 bytes left after the count word (11 + 8), divided by the smallest
    // element size 4 passed below, cut the count to 4; with count 2, the 8 bytes left allow 2, and
    // damage comes only when the first string claims 100 bytes.
    const std::vector<Case> cases = {
        {"whole", Cat({U32(3), string("skipped"), string("kept"), string("rest")}), 3, "kept", false},
        {"count past the data", Cat({U32(1000), string("skipped"), string("kept")}), 4, "kept", true},
        {"skipped string past the data", Cat({U32(2), U32(100), U32(1)}), 2, "", true},
    };
    for (const Case &c : cases)
    {
        CSerializer reader;
        reader.SetBuffer(ToMemory(Cat({U32(1), U32(7), U32(12), c.list})));
        uint32_t count = 0;
        // Id 7 is present, so this returns true and sets count from the list's count word, cut by
        // the bytes left.
        ASSERT_TRUE(reader.BeginReadElements(7, 4, count)) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
        // In the last case the skipped string's length of 100 runs past the data, which marks
        // damage, and the next read then gives an empty text.
        reader.SkipString();
        std::string second;
        // Id 0 reads straight on from where SkipString left the stream.
        reader.Read(second, 0);
        EXPECT_EQ(second, c.second) << c.name;
        EXPECT_EQ(reader.IsDamaged(), c.damaged) << c.name;
        uint32_t absent = 5;
        // Id 8 is absent: the call returns false and count keeps 5.
        EXPECT_FALSE(reader.BeginReadElements(8, 4, absent)) << c.name;
        EXPECT_EQ(absent, 5u) << c.name;
    }
}

TEST(CSerializerDamage, WhatAReadBuildsIsBoundedByABudgetProportionateToTheData)
{
    // An empty object is four bytes on disk; this one is four kilobytes in memory.
    struct CBulkyRecord : ISerializable
    {
        // 4096 bytes in memory per object against 4 bytes on disk, so reading many of them would
        // multiply the data's size in memory.
        char payload[4096] = {};
        void Save(CSerializer &) const override {}
        void Load(CSerializer &) override {}
    };
    const uint32_t count = 1024;
    // One index pair (1 at 12), then a vector count of 1024; the zeroed tail gives 1024 zero
    // length words, 16 + 4096 = 4112 bytes in all.
    Bytes data = Cat({U32(1), U32(1), U32(12), U32(count)});
    data.resize(data.size() + 4 * count, 0); // every object an empty block
    for (bool pointers : {false, true})
    {
        SCOPED_TRACE(pointers ? "object pointers" : "objects");
        CSerializer reader;
        reader.SetBuffer(ToMemory(data));
        size_t built = 0;
        if (pointers)
        {
            std::vector<std::shared_ptr<CBulkyRecord>> records;
            reader.Read(records, 1);
            built = records.size();
        }
        else
        {
            std::vector<CBulkyRecord> records;
            reader.Read(records, 1);
            built = records.size();
        }
        // A thousandfold would be 4 MiB from 4 KiB; the budget stops it at the floor plus eight times the data.
        const uint64_t budget = CSerializer::MEMORY_BUDGET_FLOOR + CSerializer::MEMORY_BUDGET_FACTOR * data.size();
        // Whatever was built, plain objects or pointers, must fit in the floor plus the factor
        // times the 4112 bytes.
        EXPECT_LE(built * sizeof(CBulkyRecord), budget);
        // The budget must stop the read before all 1024 objects, and stopping counts as damage.
        EXPECT_LT(built, count);
        EXPECT_TRUE(reader.IsDamaged());
    }

    // The densest genuine data, pairs of empty texts, reads whole however much of it there is.
    std::vector<std::pair<std::string, std::string>> pairs(40000);
    CSerializer writer;
    writer.Write(pairs, 1);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    std::vector<std::pair<std::string, std::string>> read;
    reader.Read(read, 1);
    EXPECT_EQ(read.size(), pairs.size());
    // Genuine data, however dense, must trip neither the budget nor the damage flag.
    EXPECT_FALSE(reader.IsDamaged());
}

TEST(CSerializerDamage, DeepNestingStopsAtTheDepthLimit)
{
    // Build a chain of nested single-child nodes deeper than the limit by hand: each level is
    // [L][n=2][1,20][2,24][value][count=1][next level...]
    const uint32_t levels = CSerializer::MAX_OBJECT_DEPTH + 50;
    // Innermost level: pairs for id 1 at 20 and id 2 at 24, its value levels and a children count
    // of 0.
    Bytes inner = Cat({U32(2), U32(1), U32(20), U32(2), U32(24), U32(levels), U32(0)});
    // Counts level down from levels - 1 to 1, wrapping the block built so far as the single child
    // after value level, count 1 and a length word; the outermost level thus holds 1.
    for (uint32_t level = levels; level-- > 1;)
    {
        inner = Cat({U32(2), U32(1), U32(20), U32(2), U32(24), U32(level), U32(1),
                     U32(static_cast<uint32_t>(inner.size())), inner});
    }
    CTreeNode root;
    CSerializer reader;
    reader.SetBuffer(ToMemory(inner));
    root.Load(reader);

    uint32_t depth = 0;
    const CTreeNode *node = &root;
    // Walks the first-child chain, checking that each level holds its depth plus one, until a node
    // has no children.
    while (!node->children.empty())
    {
        EXPECT_EQ(node->value, static_cast<int32_t>(depth + 1));
        node = node->children.front().get();
        ++depth;
    }
    // Levels down to the limit load; the one below it is an empty object made with its defaults.
    EXPECT_EQ(depth, CSerializer::MAX_OBJECT_DEPTH + 1);
    // The node past the limit was created but not loaded, so it keeps CTreeNode's default -1.
    EXPECT_EQ(node->value, -1);
    EXPECT_TRUE(reader.IsDamaged());

    // Below the limit the same shape loads whole.
    CTreeNode shallow;
    shallow.value = 1;
    shallow.children.push_back(std::make_shared<CTreeNode>());
    shallow.children[0]->value = 2;
    CSerializer writer;
    shallow.Save(writer);
    CSerializer shallowReader;
    shallowReader.SetBuffer(writer.GetBuffer());
    CTreeNode loaded;
    loaded.Load(shallowReader);
    ASSERT_EQ(loaded.children.size(), 1u);
    EXPECT_EQ(loaded.children[0]->value, 2);
    EXPECT_FALSE(shallowReader.IsDamaged());
}

TEST(CSerializerDamage, WholeDataIsNotDamageAndTheFlagStartsAfreshWithEachBuffer)
{
    // Every shape written and read back whole, an absent field asked for, and an empty object inside.
    CHolder holder;
    holder.inner = CSmallRecord(5, "five");
    CSerializer writer;
    holder.Save(writer);
    // Appends an empty object under id 9 after the holder's field 5.
    writer.WriteObject(CEmptyRecord(), 9);
    const std::shared_ptr<CMemory> whole = writer.GetBuffer();

    CSerializer reader;
    reader.SetBuffer(whole);
    CHolder loaded;
    loaded.Load(reader);
    int32_t absent = 4;
    // Id 77 was never written: absence is not damage.
    reader.Read(absent, 77);
    CSmallRecord empty(1, "x");
    // The empty object at id 9 leaves the record's values as they were.
    reader.ReadObject(empty, 9);
    EXPECT_EQ(loaded.inner, CSmallRecord(5, "five"));
    EXPECT_EQ(absent, 4);
    EXPECT_EQ(empty, CSmallRecord(1, "x"));
    EXPECT_FALSE(reader.IsDamaged());

    // A single pair pointing id 1 at 5000 in a 12-byte block; the read finds no value and marks
    // damage.
    reader.SetBuffer(ToMemory(Cat({U32(1), U32(1), U32(5000)})));
    reader.Read(absent, 1);
    EXPECT_TRUE(reader.IsDamaged());
    // Setting a buffer clears the flag, even for a buffer already read whole.
    reader.SetBuffer(whole);
    EXPECT_FALSE(reader.IsDamaged());
}
