// A saved record compared with a block built independently (fixtures/make_archive_sample.py, struct-packed).
#include "SerializerTestUtil.h"
#include "foundation/TempDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace tavmere;
using namespace tavmere_test;

namespace
{

// Save and Load use opposite orders for the id-bearing fields, so the fixture also checks that
// ids, not write order, locate them; the two id 0 fields stay tied to field 9.
struct CSample : ISerializable
{
    int32_t number = 0;
    std::string title;
    std::map<std::string, std::vector<int32_t>> lists;
    std::vector<CNumber> objects;
    float scale = 0;
    bool visible = false;
    std::string sequential;
    int32_t trailing = 0;

    void Save(CSerializer &archive) const override
    {
        archive.Write(number, 1);
        archive.Write(title, 2);
        archive.Write(lists, 3);
        archive.Write(objects, 4);
        archive.Write(scale, 5);
        archive.Write(visible, 9);
        archive.Write(sequential, 0);
        archive.Write(trailing, 0);
    }
    void Load(CSerializer &archive) override
    {
        // Id 0 values are read from wherever the stream stands: right behind field 9, where they were written.
        archive.Read(visible, 9);
        archive.Read(sequential, 0);
        archive.Read(trailing, 0);
        archive.Read(scale, 5);
        archive.Read(objects, 4);
        archive.Read(lists, 3);
        archive.Read(title, 2);
        archive.Read(number, 1);
    }
};

// Reads the committed fixture from the source tree, not the build directory, and copies its
// characters into a Bytes vector.
Bytes ReadFixture()
{
    const std::string bytes = tavmere::testing::ReadFileBytes(std::string(TAVMERE_TEST_SOURCE_DIR) +
                                                              "/foundation/fixtures/archive_sample.bin");
    return Bytes(bytes.begin(), bytes.end());
}

} // namespace

TEST(CSerializerFixture, SavedRecordMatchesTheIndependentBlockAndLoadsBack)
{
    const Bytes fixture = ReadFixture();
    // The index holds six pairs, 4 + 6 × 8 = 52 bytes, and the values fill the rest; a size
    // mismatch stops the test before any byte comparison.
    ASSERT_EQ(fixture.size(), 155u);

    CSample sample;
    sample.number = -7;
    sample.title = "title";
    sample.lists = {{"a", {1, 2}}, {"b", {}}};
    sample.objects = {CNumber(0x11), CNumber(0x22)};
    sample.scale = 0.25f;
    sample.visible = true;
    sample.sequential = "seq";
    sample.trailing = 99;
    CSerializer writer;
    sample.Save(writer);
    // Byte equality with the independently packed block pins the whole layout: index order,
    // positions and every value encoding.
    EXPECT_EQ(ToBytes(writer.GetBuffer()), fixture);

    CSample loaded;
    CSerializer reader;
    reader.SetBuffer(ToMemory(fixture));
    loaded.Load(reader);
    EXPECT_EQ(loaded.number, -7);
    EXPECT_EQ(loaded.title, "title");
    EXPECT_EQ(loaded.lists, sample.lists);
    ASSERT_EQ(loaded.objects.size(), 2u);
    EXPECT_EQ(loaded.objects[1].value, 0x22);
    EXPECT_EQ(loaded.scale, 0.25f);
    EXPECT_TRUE(loaded.visible);
    EXPECT_EQ(loaded.sequential, "seq");
    EXPECT_EQ(loaded.trailing, 99);
}

TEST(CSerializerFixture, EveryTruncationOfTheBlockLoadsSafely)
{
    const Bytes fixture = ReadFixture();
    ASSERT_FALSE(fixture.empty());
    // Every proper prefix, from empty up to one byte short, is loaded; none holds the whole
    // record.
    for (size_t length = 0; length < fixture.size(); ++length)
    {
        CSample loaded;
        // A sentinel that is neither 0 nor -7, so the expectation below can tell a kept member
        // from one that was overwritten.
        loaded.number = 1234;
        CSerializer reader;
        reader.SetBuffer(ToMemory(Bytes(fixture.begin(), fixture.begin() + length)));
        loaded.Load(reader);
        // The first value sits at byte 52; cut before its end the member keeps its value.
        EXPECT_EQ(loaded.number, length >= 56 ? -7 : 1234) << length;
        // A cut list may come back shorter, but never longer than the two objects written.
        EXPECT_LE(loaded.objects.size(), 2u);
    }
}
