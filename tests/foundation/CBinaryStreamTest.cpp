/*
 * Tests CBinaryStream, which collects writes into a list of CMemory chunks and flattens them into
 * one buffer that it then reads from. Writes fill the last chunk and open new ones, starting at
 * 1024 bytes and doubling, or taking the write's own size when that is larger. Prepending, Insert
 * and Append move whole chunks between streams, while AppendCopy copies bytes. GetBuffer joins the
 * chunks in order and makes the result the read buffer; SetBuffer sets one directly, and Read
 * takes bytes from it only when the whole request fits.
 */
#include "foundation/CBinaryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// A null buffer gives an empty vector, so a stream with nothing to flatten compares equal to no
// bytes.
std::vector<uint8_t> Bytes(const std::shared_ptr<CMemory> &memory)
{
    if (!memory)
    {
        return {};
    }
    return std::vector<uint8_t>(memory->GetData(), memory->GetData() + memory->GetSize());
}

// Counts up from first and wraps past 255, since the values are uint8_t.
std::vector<uint8_t> Sequence(size_t count, uint8_t first = 0)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

std::vector<uint32_t> ChunkSizes(const CBinaryStream &stream)
{
    std::vector<uint32_t> sizes;
    for (const auto &chunk : stream.GetChunks())
    {
        sizes.push_back(chunk->GetSize());
    }
    return sizes;
}

} // namespace

TEST(CBinaryStream, ChunksGrowGeometricallyAndFlattenInOrder)
{
    struct Case
    {
        const char *name;
        std::vector<uint32_t> writes;
        std::vector<uint32_t> chunkCapacities;
        uint32_t fill;
    };
    // Worked example, split across chunks: 1000 bytes go into a first 1024-byte chunk, 24 of the
    // next 100 fill it, and the other 76 open a chunk of twice that size, 2048, so the fill is 76.
    const Case cases[] = {
        {"small write", {10}, {1024}, 10},
        {"large first write", {3000}, {3000}, 3000},
        {"after a full large chunk", {3000, 1}, {3000, 6000}, 1},
        {"split across chunks", {1000, 100}, {1024, 2048}, 76},
        {"exactly full", {1024}, {1024}, 1024},
        {"three chunks", {1024, 2048, 1}, {1024, 2048, 4096}, 1},
        {"write larger than the doubled chunk", {1024, 5000}, {1024, 5000}, 5000},
    };
    for (const Case &c : cases)
    {
        CBinaryStream stream;
        std::vector<uint8_t> expected;
        uint8_t next = 0;
        for (uint32_t count : c.writes)
        {
            auto data = Sequence(count, next);
            // next carries the count on from write to write, so the bytes differ between writes
            // and the flattened order can be checked.
            next = static_cast<uint8_t>(next + count);
            stream.Write(data.data(), count);
            expected.insert(expected.end(), data.begin(), data.end());
        }
        EXPECT_EQ(ChunkSizes(stream), c.chunkCapacities) << c.name;
        EXPECT_EQ(stream.GetFill(), c.fill) << c.name;
        EXPECT_EQ(stream.GetPosition(), expected.size()) << c.name;
        EXPECT_EQ(Bytes(stream.GetBuffer()), expected) << c.name;
    }
}

TEST(CBinaryStream, FlatteningGivesExactlyTheWrittenBytesAndBecomesTheReadBuffer)
{
    CBinaryStream stream;
    // Nothing written means no buffer: GetBuffer returns null, for a zero-length write as well.
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    stream.Write("0123456789", 10);
    auto buffer = stream.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetSize(), 10u);
    // The flattened buffer is the same object GetReadBuffer returns, and the position stays at the
    // 10 bytes written.
    EXPECT_EQ(stream.GetReadBuffer(), buffer);
    EXPECT_EQ(stream.GetPosition(), 10u);
    // Chunks stay: flattening again gives the same bytes.
    EXPECT_EQ(Bytes(stream.GetBuffer()), Bytes(buffer));

    CBinaryStream empty;
    empty.Write("", 0);
    EXPECT_EQ(empty.GetBuffer(), nullptr);
}

TEST(CBinaryStream, AppendAfterFlatteningStartsANewChunk)
{
    CBinaryStream stream;
    stream.Write("abc", 3);
    stream.GetBuffer();
    stream.Write("de", 2);
    // After flattening, the first chunk reports 3 bytes, and the next write opens a fresh
    // 1024-byte chunk rather than filling that one.
    EXPECT_EQ(ChunkSizes(stream), (std::vector<uint32_t>{3, 1024}));
    auto bytes = Bytes(stream.GetBuffer());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcde");
}

TEST(CBinaryStream, PrependedBytesComeFirst)
{
    CBinaryStream stream;
    stream.Write("body", 4);
    stream.Write("head", 4, true);
    stream.Write("tail", 4);
    EXPECT_EQ(stream.GetPosition(), 12u);
    // Two chunks: the prepended head gets its own chunk in front, and tail goes on into the body's
    // chunk, which still had room.
    EXPECT_EQ(stream.GetChunks().size(), 2u);
    auto bytes = Bytes(stream.GetBuffer());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "headbodytail");

    CBinaryStream fresh;
    // Prepending into an empty stream makes the first chunk, and the next write follows it.
    fresh.Write("1234", 4, true);
    fresh.Write("5678", 4);
    bytes = Bytes(fresh.GetBuffer());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345678");
}

TEST(CBinaryStream, MovingChunksBetweenStreams)
{
    CBinaryStream target;
    target.Write("middle", 6);
    CBinaryStream front;
    front.Write("front-", 6);
    CBinaryStream back;
    back.Write("-back", 5);

    // true puts front's chunks ahead of target's; both calls leave the source stream with no
    // chunks.
    target.Insert(front, true);
    target.Append(back);
    EXPECT_TRUE(front.GetChunks().empty());
    EXPECT_EQ(front.GetPosition(), 0u);
    EXPECT_TRUE(back.GetChunks().empty());
    EXPECT_EQ(target.GetPosition(), 17u);
    // GetFree is 0 because the last chunk is now back's, cut to its 5 bytes, so the '!' written
    // next has to open another chunk.
    EXPECT_EQ(target.GetFree(), 0u);
    // The moved chunks were cut to what they hold, not copied.
    EXPECT_EQ(ChunkSizes(target), (std::vector<uint32_t>{6, 6, 5}));

    target.Write("!", 1);
    auto bytes = Bytes(target.GetBuffer());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "front-middle-back!");
}

TEST(CBinaryStream, CopyingAnotherStreamsBytesLeavesItAsItWas)
{
    // A prepended head, a full first chunk and a part-filled last one.
    CBinaryStream source;
    const std::vector<uint8_t> body = Sequence(1500, 7);
    source.Write(body.data(), 1000);
    source.Write(body.data() + 1000, 500);
    source.Write("hd", 2, true);
    CBinaryStream target;
    target.Write("<", 1);
    target.AppendCopy(source);
    // Copying a stream into itself adds nothing: the expected bytes hold the source only once.
    target.AppendCopy(target);
    target.Write(">", 1);
    EXPECT_EQ(source.GetPosition(), 1502u);
    // Source keeps its three chunks: the one holding hd, the full 1024-byte one and the one
    // holding the last 476 bytes.
    EXPECT_EQ(source.GetChunks().size(), 3u);
    std::vector<uint8_t> expected = {'<', 'h', 'd'};
    expected.insert(expected.end(), body.begin(), body.end());
    expected.push_back('>');
    EXPECT_EQ(Bytes(target.GetBuffer()), expected);
}

TEST(CBinaryStream, RewindEmptiesTheStreamAndKeepsItsLastChunkForTheNextBytes)
{
    CBinaryStream stream;
    stream.Write("abcdef", 6);
    const CMemory *kept = stream.GetChunks().back().get();
    stream.Rewind();
    EXPECT_EQ(stream.GetPosition(), 0u);
    // Rewind empties the last chunk and keeps it, so all 1024 of its bytes are free again.
    EXPECT_EQ(stream.GetFree(), 1024u);
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    // A second Rewind on an empty stream changes nothing, and the next write reuses the kept
    // chunk, as its pointer shows.
    stream.Rewind();
    stream.Write("xy", 2);
    EXPECT_EQ(stream.GetChunks().back().get(), kept);
    EXPECT_EQ(Bytes(stream.GetBuffer()), (std::vector<uint8_t>{'x', 'y'}));

    // A chunk still shared with someone else is not written into again.
    CBinaryStream shared;
    shared.Write("ab", 2);
    // Holding this shared_ptr is what makes the chunk shared; Rewind then drops it from the
    // stream, and the bytes seen through other stay as written.
    const std::shared_ptr<CMemory> other = shared.GetChunks().back();
    shared.Rewind();
    EXPECT_TRUE(shared.GetChunks().empty());
    EXPECT_EQ(other->GetData()[0], 'a');
}

TEST(CBinaryStream, MovingFromOrIntoAnEmptyStreamChangesNeither)
{
    CBinaryStream empty;
    CBinaryStream full;
    full.Write("xyz", 3);

    // Append into a stream with no chunks takes nothing: full keeps its one chunk, with 3 bytes
    // used and 1021 free.
    empty.Append(full);
    EXPECT_TRUE(empty.GetChunks().empty());
    EXPECT_EQ(empty.GetPosition(), 0u);
    EXPECT_EQ(full.GetChunks().size(), 1u);
    EXPECT_EQ(full.GetPosition(), 3u);
    EXPECT_EQ(full.GetFree(), 1021u);

    full.Insert(empty, true);
    EXPECT_EQ(full.GetPosition(), 3u);
    EXPECT_EQ(full.GetFree(), 1021u);

    // Appending a stream to itself also leaves its bytes as they were.
    full.Append(full);
    EXPECT_EQ(Bytes(full.GetBuffer()), (std::vector<uint8_t>{'x', 'y', 'z'}));
}

TEST(CBinaryStream, ReadsStopAtTheEndWithoutMoving)
{
    CBinaryStream stream;
    uint8_t destination[4] = {9, 9, 9, 9};
    // With no buffer set, Read returns 0.
    EXPECT_EQ(stream.Read(destination, 1), 0u);

    stream.SetBuffer(std::make_shared<CMemory>("abcdefg", 7));
    EXPECT_EQ(stream.Read(destination, 4), 4u);
    EXPECT_EQ(std::memcmp(destination, "abcd", 4), 0);
    EXPECT_EQ(stream.GetRemaining(), 3u);

    std::memset(destination, 9, 4);
    // Asking for 4 bytes with 3 left reads nothing, leaves the position at 4 and leaves
    // destination untouched: a read takes all it asks for or nothing.
    EXPECT_EQ(stream.Read(destination, 4), 0u);
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_EQ(destination[0], 9);
    EXPECT_EQ(stream.Read(destination, 3), 3u);
    EXPECT_EQ(std::memcmp(destination, "efg", 3), 0);
    EXPECT_EQ(stream.GetRemaining(), 0u);
}

TEST(CBinaryStream, PositionsAndCountsThatWouldWrapReadNothing)
{
    struct Case
    {
        uint32_t position, count, remaining;
    };
    // In the first and third cases position plus count wraps in 32 bits; 8 + 0xFFFFFFFF gives 7,
    // inside the 9-byte buffer, yet nothing is read. Positions at or past the end leave 0
    // remaining.
    const Case cases[] = {{8, 0xFFFFFFFFu, 1}, {0xFFFFFFFFu, 1, 0}, {0xFFFFFFF0u, 0x20, 0}, {100, 1, 0}, {9, 1, 0}};
    for (const Case &c : cases)
    {
        CBinaryStream stream;
        stream.SetBuffer(std::make_shared<CMemory>("012345678", 9));
        stream.SetPosition(c.position);
        uint8_t destination[1] = {7};
        EXPECT_EQ(stream.Read(destination, c.count), 0u) << c.position << "+" << c.count;
        EXPECT_EQ(stream.GetPosition(), c.position);
        EXPECT_EQ(destination[0], 7);
        EXPECT_EQ(stream.GetRemaining(), c.remaining);
    }
}

TEST(CBinaryStream, ClearAndSetBufferStartOver)
{
    CBinaryStream stream;
    stream.Write("abc", 3);
    stream.GetBuffer();
    stream.Clear();
    EXPECT_TRUE(stream.GetChunks().empty());
    EXPECT_EQ(stream.GetReadBuffer(), nullptr);
    EXPECT_EQ(stream.GetPosition(), 0u);
    EXPECT_EQ(stream.GetFill(), 0u);
    // Unlike Rewind, Clear keeps no chunk, so GetFree is 0 as well.
    EXPECT_EQ(stream.GetFree(), 0u);

    stream.Write("abc", 3);
    auto buffer = std::make_shared<CMemory>("xy", 2);
    // SetBuffer drops the chunks written just before it and starts reading at 0.
    stream.SetBuffer(buffer);
    EXPECT_TRUE(stream.GetChunks().empty());
    EXPECT_EQ(stream.GetPosition(), 0u);
    char c = 0;
    EXPECT_EQ(stream.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'x');
}

TEST(CBinaryStream, ReadsAViewThroughItsOwnBounds)
{
    auto whole = std::make_shared<CMemory>("HDRpayload", 10);
    CBinaryStream stream;
    stream.SetBuffer(whole->MakeView(3, 4));
    char out[8] = {};
    // The view covers 4 bytes from offset 3, so a read of 5 fails although the memory holds 7
    // bytes past that offset.
    EXPECT_EQ(stream.Read(out, 5), 0u);
    EXPECT_EQ(stream.Read(out, 4), 4u);
    EXPECT_EQ(std::string(out, 4), "payl");
}
