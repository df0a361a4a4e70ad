// Large-page advice through madvise (transparent huge pages on Linux).
#include "platform/LargePages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tavmere
{
namespace platform
{

size_t SmallPageSize()
{
    static const size_t size = [] {
        const long got = sysconf(_SC_PAGESIZE);
        return got > 0 ? static_cast<size_t>(got) : size_t{4096};
    }();
    return size;
}

void AdviseLargePages(void *data, size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    if (data == nullptr || bytes < 2 * LARGE_PAGE)
        return;
    // The advice covers every small page the block lies on, not only its whole large pages: a block that malloc
    // mapped on its own stays one mapping, which realloc can still move by remapping (a mapping cut in three
    // cannot be, and realloc would copy the whole block beside itself).
    const uintptr_t page = SmallPageSize();
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = start / page * page;
    const uintptr_t to = (start + bytes + page - 1) / page * page;
    madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace platform
} // namespace tavmere
