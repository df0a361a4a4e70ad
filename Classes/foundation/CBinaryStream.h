// In-memory byte stream: written by appending into a list of chunks (bytes once written never move) and read
// from one flat buffer. The tagged archive and the HTTP request bodies are built on it.
#pragma once

#include "foundation/CMemory.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace tavmere
{

class CBinaryStream
{
public:
    using ChunkList = std::deque<std::shared_ptr<CMemory>>;

    CBinaryStream();
    virtual ~CBinaryStream();

    // Appends count bytes, or with atFront puts a chunk holding a copy of them before everything written.
    void Write(const void *data, uint32_t count, bool atFront);
    void Write(const void *data, uint32_t count) { Write(data, count, false); }

    // Copies count bytes from the read buffer at the position and advances it. When fewer than count bytes
    // remain (or there is no read buffer) nothing is copied, the destination keeps its contents and the
    // position stays: callers set a default first and keep it on a short stream. Returns the bytes copied
    // (count or 0).
    uint32_t Read(void *destination, uint32_t count);

    uint32_t GetPosition() const { return m_position; }
    void SetPosition(uint32_t position) { m_position = position; }
    // Bytes of the read buffer from the position to its end (0 when the position is at or past the end).
    uint32_t GetRemaining() const;

    void Clear();
    // Clear, then reading starts at the first byte of buffer.
    void SetBuffer(std::shared_ptr<CMemory> buffer);
    // Flattens the written chunks into one buffer, which also becomes the read buffer; empty when nothing
    // (or nothing but empty chunks) was written. The chunks stay and the position is not changed.
    std::shared_ptr<CMemory> GetBuffer();
    const std::shared_ptr<CMemory> &GetReadBuffer() const { return m_readBuffer; }

    // Moves the other stream's chunks (no copy) to the front or the end of this one and empties the other.
    // Nothing moves when either stream has no chunks.
    void Insert(CBinaryStream &other, bool atFront);
    void Append(CBinaryStream &other) { Insert(other, false); }
    // Writes a copy of the other stream's bytes at the end of this one; the other stream stays as it is.
    void AppendCopy(const CBinaryStream &other);
    // Empties the stream for writing again, keeping the storage of its last chunk for the next bytes.
    void Rewind();

    const ChunkList &GetChunks() const { return m_chunks; }
    uint32_t GetFill() const { return m_fill; }
    uint32_t GetFree() const { return m_free; }

private:
    void StartChunk(uint32_t count);
    void TrimLastChunk();

    ChunkList m_chunks;
    std::shared_ptr<CMemory> m_readBuffer;
    uint32_t m_position = 0;
    uint32_t m_fill = 0;
    uint32_t m_free = 0;
};

} // namespace tavmere
