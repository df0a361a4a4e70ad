// Shared byte buffers and views into them.
#include "foundation/CMemory.h"

#include <algorithm>
#include <cstring>

namespace tavmere
{

// Each byte is given the value 0, so it is cleared even with the unfilled allocator.
CMemory::CMemory(uint32_t size) : m_storage(std::make_shared<Storage>(size, uint8_t{0})), m_start(0), m_size(size) {}

std::shared_ptr<CMemory> CMemory::Unfilled(uint32_t size)
{
    // Storage(size) gives its bytes no value, so CUnfilledAllocator leaves them as they were.
    return std::make_shared<CMemory>(std::make_shared<Storage>(size), 0, size);
}

CMemory::CMemory(std::shared_ptr<Storage> storage, uint32_t start, uint32_t size) : m_storage(std::move(storage))
{
    // A null storage becomes an empty block so that GetData has something to point into; the view
    // then has size 0.
    if (!m_storage)
    {
        m_storage = std::make_shared<Storage>();
    }
    const uint64_t length = m_storage->size();
    // With a storage of 100 bytes, start 120 and size 50 become 100 and 0; start 90 and size 50
    // become 90 and 10.
    m_start = static_cast<uint32_t>(std::min<uint64_t>(start, length));
    m_size = static_cast<uint32_t>(std::min<uint64_t>(size, length - m_start));
}

// With null data the block is zero-filled instead, so no byte is left without a value.
CMemory::CMemory(const void *data, uint32_t size)
    : m_storage(data != nullptr ? std::make_shared<Storage>(size) : std::make_shared<Storage>(size, uint8_t{0})),
      m_start(0), m_size(size)
{
    if (size != 0 && data != nullptr)
    {
        std::memcpy(m_storage->data(), data, size);
    }
}

CMemory::~CMemory() = default;

uint8_t *CMemory::GetData() const
{
    return m_storage->data() + m_start;
}

uint32_t CMemory::GetCapacity() const
{
    // Counts from m_start to the end of the shared block, so SetSize may grow a view into bytes
    // that other views also cover.
    return static_cast<uint32_t>(std::min<uint64_t>(m_storage->size() - m_start, UINT32_MAX));
}

void CMemory::SetSize(uint32_t size)
{
    m_size = std::min(size, GetCapacity());
}

std::shared_ptr<CMemory> CMemory::MakeView(uint32_t offset, uint32_t size) const
{
    // The offset is relative to this buffer. With m_start 10 and m_size 20, MakeView(15, 10) gives
    // a 5-byte view starting at byte 25 of the storage.
    const uint32_t start = std::min(offset, m_size);
    const uint32_t length = std::min(size, m_size - start);
    return std::make_shared<CMemory>(m_storage, m_start + start, length);
}

} // namespace tavmere
