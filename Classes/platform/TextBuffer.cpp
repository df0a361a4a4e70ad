// Text buffers over anonymous mappings: madvise gives read pages back while the mapping stays whole.
#include "platform/TextBuffer.h"

#include "platform/LargePages.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

namespace tavmere
{
namespace platform
{

bool CTextBuffer::Allocate(size_t capacity)
{
    Free();
    const size_t page = SmallPageSize();
    if (capacity > SIZE_MAX - 2 * page)
        return false;
    const size_t mapped = (capacity + 1 + page - 1) / page * page;
    // A long text starts on a large page, so that the steps given back are whole large pages: the room is mapped a
    // large page longer and the ends around the aligned part are unmapped again.
    const bool large = mapped >= 2 * LARGE_PAGE && mapped <= SIZE_MAX - LARGE_PAGE;
    const size_t reserved = large ? mapped + LARGE_PAGE : mapped;
    void *data = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return false;
    if (large)
    {
        const auto base = reinterpret_cast<uintptr_t>(data);
        const uintptr_t aligned = (base + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
        if (aligned != base)
            munmap(data, aligned - base);
        if (base + reserved != aligned + mapped)
            munmap(reinterpret_cast<void *>(aligned + mapped), base + reserved - aligned - mapped);
        data = reinterpret_cast<void *>(aligned);
        AdviseLargePages(data, mapped);
    }
    m_data = static_cast<char *>(data);
    m_mapped = mapped;
    m_capacity = capacity;
    m_length = 0;
    m_released = 0;
    m_data[0] = 0;
    return true;
}

bool CTextBuffer::MapFile(std::FILE *file, size_t length)
{
    Free();
    if (file == nullptr)
        return false;
    const int descriptor = fileno(file);
    struct stat status
    {};
    // A file cut shorter since its size was taken would fault past its end: it is read instead.
    if (length == 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<uint64_t>(status.st_size) < length)
        return false;
    const size_t page = SmallPageSize();
    if (length > SIZE_MAX - 2 * page)
        return false;
    // Room for the text and its NUL, cleared memory, over whose start the file's pages are mapped: the NUL falls
    // in the zeros after the file's end, in its last page or the page after it.
    const size_t mapped = (length + 1 + page - 1) / page * page;
    const size_t filePages = (length + page - 1) / page * page;
    void *room = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED)
        return false;
    void *data = mmap(room, filePages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, descriptor, 0);
    if (data == MAP_FAILED)
    {
        munmap(room, mapped);
        return false;
    }
    // The text is read once from its start to its end.
    madvise(data, filePages, MADV_SEQUENTIAL);
    m_data = static_cast<char *>(data);
    m_mapped = mapped;
    m_capacity = length;
    m_length = length;
    m_released = 0;
    return true;
}

void CTextBuffer::Free()
{
    if (m_data != nullptr)
        munmap(m_data, m_mapped);
    m_data = nullptr;
    m_mapped = 0;
    m_capacity = 0;
    m_length = 0;
    m_released = 0;
}

void CTextBuffer::SetLength(size_t length)
{
    if (m_data == nullptr)
        return;
    m_length = length < m_capacity ? length : m_capacity;
    m_data[m_length] = 0;
}

void CTextBuffer::ReleaseBefore(const char *point)
{
    if (m_data == nullptr || point < m_data || point > m_data + m_length)
        return;
    // The mapping starts at a page and the step is a whole number of pages.
    const size_t upTo = static_cast<size_t>(point - m_data) / RELEASE_STEP * RELEASE_STEP;
    if (upTo <= m_released)
        return;
    // The pages stay mapped: a look back reads zeros instead of faulting.
    madvise(m_data + m_released, upTo - m_released, MADV_DONTNEED);
    m_released = upTo;
}

} // namespace platform
} // namespace tavmere
