// A byte buffer on shared storage: streams, archives, pack indexes and save files pass bytes around in these,
// and several buffers can be views into one block without copying it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tavmere
{

class CMemory
{
public:
    // The block all views share. Its length is known, so a view can never reach past it.
    using Storage = std::vector<uint8_t>;

    // New zero-filled storage of size bytes, start 0.
    explicit CMemory(uint32_t size);
    // A view into existing storage (no copy). start and size are clamped to the storage's length.
    CMemory(std::shared_ptr<Storage> storage, uint32_t start, uint32_t size);
    // New storage holding a copy of size bytes from data (data may be null only when size is 0).
    CMemory(const void *data, uint32_t size);
    virtual ~CMemory();

    uint8_t *GetData() const;
    uint32_t GetSize() const { return m_size; }
    uint32_t GetStart() const { return m_start; }
    const std::shared_ptr<Storage> &GetStorage() const { return m_storage; }

    // Bytes the storage holds from start onwards: how far the size may be raised again.
    uint32_t GetCapacity() const;
    // Shortens (or lengthens up to the capacity) the buffer; the storage itself stays allocated.
    void SetSize(uint32_t size);

    // A view of size bytes from offset inside this buffer, clamped to this buffer's bytes.
    std::shared_ptr<CMemory> MakeView(uint32_t offset, uint32_t size) const;

private:
    std::shared_ptr<Storage> m_storage;
    uint32_t m_start = 0;
    uint32_t m_size = 0;
};

} // namespace tavmere
