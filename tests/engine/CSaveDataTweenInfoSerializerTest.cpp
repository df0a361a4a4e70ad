// The archive extension of text tween descriptions: its block byte for byte, the round trip, absent fields and
// values of other types.
#include "engine/CSaveData.h"
#include "foundation/CSerializer.h"
#include "text/CTextLayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace tavmere;

namespace
{

class CTweenInfoSerializerTest : public ::testing::Test
{
protected:
    // Registering in SetUp and unregistering in TearDown means writes of a CTweenInfo go through
    // CSaveData::CTweenInfoSerializer only while a test runs.
    void SetUp() override { RegisterSerializerExtension(extension); }
    void TearDown() override { UnregisterSerializerExtension(extension); }

    // Copies the archive's whole buffer into a vector so it can be compared with a byte sequence
    // built by hand.
    static std::vector<uint8_t> Bytes(CSerializer &archive)
    {
        std::shared_ptr<CMemory> buffer = archive.GetBuffer();
        const uint8_t *data = buffer->GetData();
        return std::vector<uint8_t>(data, data + buffer->GetSize());
    }

    // Appends the value as four bytes, low byte first: 300 becomes 2C 01 00 00 and -255 becomes 01
    // FF FF FF.
    static void Put32(std::vector<uint8_t> &out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    }

    std::shared_ptr<ISerializerExtension> extension = std::make_shared<CSaveData::CTweenInfoSerializer>();
};

// Sets every field, with negative diff and roundtrip, so sign handling is covered as well.
CTextLayer::CTweenInfo Sample()
{
    CTextLayer::CTweenInfo info;
    info.m_param = CTextLayer::CTweenInfo::ALPHA;
    info.m_entire = true;
    info.m_ease = 5;
    info.m_diff = -255;
    info.m_time = 300;
    info.m_delay = 40;
    info.m_randomDelay = true;
    info.m_roundTrip = -1;
    info.m_out = true;
    return info;
}

} // namespace

TEST_F(CTweenInfoSerializerTest, BlockLayout)
{
    CSerializer archive;
    archive.Write(Sample(), 7);
    const std::vector<uint8_t> bytes = Bytes(archive);

    // The nested block, laid out by hand: 9 index pairs in ascending id order, then the values in the order the
    // record holds them (param, entire, ease, diff, time, delay, randomdelay, roundtrip, out).
    std::vector<uint8_t> inner;
    Put32(inner, 9);
    // Each pair is an id and the offset of its value from the block's start. The count and 9 pairs
    // take 4 + 72 = 76 bytes, so param starts at 76. Each later value starts after the 4 bytes of
    // a number or the 1 byte of a flag before it.
    const uint32_t index[9][2] = {{1, 102}, {2, 98}, {3, 85}, {4, 81}, {5, 76}, {6, 93}, {7, 89}, {8, 80}, {9, 97}};
    for (const auto &pair : index)
    {
        Put32(inner, pair[0]);
        Put32(inner, pair[1]);
    }
    // ALPHA is written as the number 2. Flags take one byte and numbers four.
    Put32(inner, 2);          // 76 param
    inner.push_back(1);       // 80 entire
    Put32(inner, 5);          // 81 ease
    // -255 is written in two's complement, and roundtrip's -1 below becomes FF FF FF FF.
    Put32(inner, 0xFFFFFF01); // 85 diff
    Put32(inner, 300);        // 89 time
    Put32(inner, 40);         // 93 delay
    inner.push_back(1);       // 97 randomdelay
    Put32(inner, 0xFFFFFFFF); // 98 roundtrip
    inner.push_back(1);       // 102 out
    // 76 bytes of index plus 27 of values.
    ASSERT_EQ(inner.size(), 103u);

    std::vector<uint8_t> expected;
    // Around the block the archive keeps an index of its own with one entry: id 7, as passed to
    // Write, at offset 12. That offset lies just past the count and the pair, where the block's
    // length and then the block stand.
    Put32(expected, 1);
    Put32(expected, 7);
    Put32(expected, 12);
    Put32(expected, uint32_t(inner.size()));
    expected.insert(expected.end(), inner.begin(), inner.end());
    EXPECT_EQ(bytes, expected);
}

TEST_F(CTweenInfoSerializerTest, ListsComeBackIdentical)
{
    std::vector<CTextLayer::CTweenInfo> saved{Sample(), CTextLayer::CTweenInfo()};
    saved[1].m_param = CTextLayer::CTweenInfo::TOP;
    saved[1].m_diff = 12;
    CSerializer out;
    // The vector goes out under id 3 and is read back from the same buffer by a second archive.
    out.Write(saved, 3);
    CSerializer in;
    in.SetBuffer(out.GetBuffer());
    std::vector<CTextLayer::CTweenInfo> loaded;
    in.Read(loaded, 3);
    EXPECT_EQ(loaded, saved);
}

TEST_F(CTweenInfoSerializerTest, AbsentFieldsKeepTheirValues)
{
    // A block holding only the time (id 7).
    std::vector<uint8_t> inner;
    Put32(inner, 1);
    Put32(inner, 7);
    Put32(inner, 12);
    Put32(inner, 777);
    std::vector<uint8_t> block;
    Put32(block, 1);
    Put32(block, 4);
    Put32(block, 12);
    Put32(block, uint32_t(inner.size()));
    block.insert(block.end(), inner.begin(), inner.end());
    auto memory = std::make_shared<CMemory>(block.data(), uint32_t(block.size()));

    CSerializer in;
    in.SetBuffer(memory);
    // The target starts as Sample(), not as a default record, so a field Read leaves alone can be
    // told apart from one reset to its default.
    CTextLayer::CTweenInfo info = Sample();
    in.Read(info, 4);
    CTextLayer::CTweenInfo expected = Sample();
    expected.m_time = 777;
    EXPECT_EQ(info, expected);
}

TEST_F(CTweenInfoSerializerTest, OtherTypesAreRefused)
{
    CSerializer archive;
    const int32_t number = 5;
    const CTextLayer::CTweenInfo info;
    // Save accepts only a pointer to a const CTweenInfo. A pointer to another type and a record
    // held by value are refused.
    EXPECT_FALSE(extension->Save(archive, std::any(&number)));
    EXPECT_FALSE(extension->Save(archive, std::any(info)));
    EXPECT_TRUE(extension->Save(archive, std::any(&info)));
    CTextLayer::CTweenInfo target;
    int32_t other = 0;
    // Load needs a pointer it can write through, so a pointer to int and a pointer to const
    // CTweenInfo both return false.
    EXPECT_FALSE(extension->Load(archive, std::any(&other)));
    EXPECT_FALSE(extension->Load(archive, std::any(static_cast<const CTextLayer::CTweenInfo *>(&target))));
}
