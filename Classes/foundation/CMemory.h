// A byte buffer on shared storage: streams, archives, pack indexes and save files pass bytes around in these,
// and several buffers can be views into one block without copying it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tavmere
{

// Gives bytes made without a value their room only: a block that a file is read into is not cleared first (for a
// save of tens of megabytes the clearing cost as much as the read). Bytes given a value get it.
template <class T> struct CUnfilledAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = CUnfilledAllocator<U>;
    };
    CUnfilledAllocator() = default;
    template <class U> CUnfilledAllocator(const CUnfilledAllocator<U> &) noexcept {}
    template <class U> void construct(U *place) noexcept { ::new (static_cast<void *>(place)) U; }
    template <class U, class... Value> void construct(U *place, Value &&...value)
    {
        ::new (static_cast<void *>(place)) U(std::forward<Value>(value)...);
    }
};

class CMemory
{
public:
    // The block all views share. Its length is known, so a view can never reach past it.
    using Storage = std::vector<uint8_t, CUnfilledAllocator<uint8_t>>;

    // New zero-filled storage of size bytes, start 0.
    explicit CMemory(uint32_t size);
    // New storage of size bytes that are not cleared first: for a caller that writes them all before any is read
    // (a file read into it, cut to what was read with SetSize).
    static std::shared_ptr<CMemory> Unfilled(uint32_t size);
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
