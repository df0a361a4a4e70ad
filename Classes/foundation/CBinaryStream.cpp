// Chunked in-memory byte stream.
#include "foundation/CBinaryStream.h"

#include <algorithm>
#include <cstring>

namespace tavmere
{

namespace
{
const uint32_t MIN_CHUNK = 1024;
}

CBinaryStream::CBinaryStream() = default;

CBinaryStream::~CBinaryStream() = default;

// Called only when the last chunk has no free room, so m_fill is what that chunk held: after 1500
// bytes filled it, a write of 5000 starts a chunk of max(3000, 5000, 1024) = 5000 bytes.
void CBinaryStream::StartChunk(uint32_t count)
{
    // Twice the chunk that just filled up, at least the write itself and at least 1024 bytes.
    uint64_t capacity = static_cast<uint64_t>(m_fill) * 2;
    capacity = std::max<uint64_t>(capacity, count);
    capacity = std::max<uint64_t>(capacity, MIN_CHUNK);
    // The doubled fill can pass what a 32-bit capacity holds.
    capacity = std::min<uint64_t>(capacity, UINT32_MAX);
    m_chunks.push_back(std::make_shared<CMemory>(static_cast<uint32_t>(capacity)));
    m_fill = 0;
    m_free = static_cast<uint32_t>(capacity);
}

void CBinaryStream::Write(const void *data, uint32_t count, bool atFront)
{
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    if (atFront)
    {
        // The front chunk is exactly count bytes, so it has no free room; m_fill and m_free go on
        // describing the back chunk.
        m_chunks.push_front(std::make_shared<CMemory>(bytes, count));
        m_position += count;
        return;
    }
    for (;;)
    {
        if (m_free == 0)
        {
            // Sized for all the bytes still to come, so the rest of this write fits in the new
            // chunk and the loop runs at most twice.
            StartChunk(count);
        }
        const uint32_t part = std::min(count, m_free);
        if (part != 0)
        {
            std::memcpy(m_chunks.back()->GetData() + m_fill, bytes, part);
        }
        m_position += part;
        m_fill += part;
        m_free -= part;
        bytes += part;
        count -= part;
        if (count == 0)
        {
            return;
        }
    }
}

uint32_t CBinaryStream::GetRemaining() const
{
    if (!m_readBuffer || m_position >= m_readBuffer->GetSize())
    {
        return 0;
    }
    return m_readBuffer->GetSize() - m_position;
}

uint32_t CBinaryStream::Read(void *destination, uint32_t count)
{
    // Compared as "count fits in what remains" so that a large position or count cannot wrap around.
    if (!m_readBuffer || m_position > m_readBuffer->GetSize() || count > m_readBuffer->GetSize() - m_position)
    {
        return 0;
    }
    if (count != 0)
    {
        std::memcpy(destination, m_readBuffer->GetData() + m_position, count);
    }
    m_position += count;
    return count;
}

void CBinaryStream::Clear()
{
    m_chunks.clear();
    m_readBuffer.reset();
    m_position = 0;
    m_fill = 0;
    m_free = 0;
}

void CBinaryStream::AppendCopy(const CBinaryStream &other)
{
    if (&other == this)
    {
        return;
    }
    for (size_t i = 0; i < other.m_chunks.size(); ++i)
    {
        const CMemory &chunk = *other.m_chunks[i];
        // The last chunk may hold free room behind what was written.
        const bool last = i + 1 == other.m_chunks.size();
        // Only the last chunk can have free room; once trimmed or full (m_free 0), its size is
        // exactly what was written.
        const uint32_t size = last && other.m_free != 0 ? other.m_fill : chunk.GetSize();
        if (size != 0)
        {
            Write(chunk.GetData(), size);
        }
    }
}

void CBinaryStream::Rewind()
{
    std::shared_ptr<CMemory> kept;
    // The last chunk is reused only when no other holder shares it, since writing into it again
    // would change bytes that holder still sees.
    if (!m_chunks.empty() && m_chunks.back().use_count() == 1)
    {
        kept = std::move(m_chunks.back());
        // Undoes TrimLastChunk, so the whole capacity is free room again; Clear leaves m_fill at
        // 0.
        kept->SetSize(kept->GetCapacity());
    }
    Clear();
    if (kept)
    {
        m_free = kept->GetSize();
        m_chunks.push_back(std::move(kept));
    }
}

void CBinaryStream::SetBuffer(std::shared_ptr<CMemory> buffer)
{
    Clear();
    m_readBuffer = std::move(buffer);
}

void CBinaryStream::TrimLastChunk()
{
    if (m_free != 0 && !m_chunks.empty())
    {
        // Each chunk's size becomes the bytes written to it. With m_free 0, the next Write starts
        // a new chunk rather than writing into one that may now be shared.
        m_chunks.back()->SetSize(m_fill);
    }
    m_free = 0;
}

std::shared_ptr<CMemory> CBinaryStream::GetBuffer()
{
    if (m_chunks.empty())
    {
        return nullptr;
    }
    TrimLastChunk();
    uint64_t total = 0;
    for (const auto &chunk : m_chunks)
    {
        total += chunk->GetSize();
    }
    // Empty chunks alone, or 3 GiB plus 2 GiB, give no buffer.
    if (total == 0 || total > UINT32_MAX)
    {
        // Positions and sizes are 32-bit: a stream past 4 GiB cannot be one buffer.
        return nullptr;
    }
    auto result = std::make_shared<CMemory>(static_cast<uint32_t>(total));
    uint8_t *out = result->GetData();
    for (const auto &chunk : m_chunks)
    {
        if (chunk->GetSize() != 0)
        {
            std::memcpy(out, chunk->GetData(), chunk->GetSize());
            out += chunk->GetSize();
        }
    }
    // Reading starts at the current position, which is not reset.
    m_readBuffer = result;
    return result;
}

void CBinaryStream::Insert(CBinaryStream &other, bool atFront)
{
    if (&other == this || m_chunks.empty() || other.m_chunks.empty())
    {
        return;
    }
    // Trimmed so that the moved chunks hold only written bytes and the next write to this stream
    // opens a chunk of its own.
    TrimLastChunk();
    other.TrimLastChunk();
    uint32_t moved = 0;
    for (const auto &chunk : other.m_chunks)
    {
        moved += chunk->GetSize();
    }
    if (atFront)
    {
        m_chunks.insert(m_chunks.begin(), other.m_chunks.begin(), other.m_chunks.end());
    }
    else
    {
        m_chunks.insert(m_chunks.end(), other.m_chunks.begin(), other.m_chunks.end());
    }
    // The position advances by the bytes moved, as it does for Write.
    m_position += moved;
    other.Clear();
}

} // namespace tavmere
