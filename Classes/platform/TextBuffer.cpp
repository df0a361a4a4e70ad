// Text buffers over anonymous mappings: madvise gives read pages back while the mapping stays whole. A file mapped
// in place is guarded while it is held: a page that another program cut from the file reads as zeros (the end of
// the text) instead of ending the engine with SIGBUS.
#include "platform/TextBuffer.h"

#include "platform/LargePages.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace tavmere
{
namespace platform
{

namespace
{

// The files mapped now, each its first and past-its-last address, and whether a page of it was cut. A slot is
// claimed by setting its start; the handler reads the slots without a lock.
struct CGuardedRange
{
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> cut{false};
};
constexpr int kGuardedRanges = 16;
CGuardedRange g_guarded[kGuardedRanges];
struct sigaction g_earlierBusHandler;

void OnBusError(int signal, siginfo_t *info, void *context)
{
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (CGuardedRange &range : g_guarded)
    {
        const uintptr_t start = range.start.load(std::memory_order_acquire);
        if (start != 0 && address >= start && address < range.end.load(std::memory_order_acquire))
        {
            // The page the file no longer has becomes a page of zeros, and the read that faulted is made again.
            const size_t page = SmallPageSize();
            void *at = reinterpret_cast<void *>(address / page * page);
            if (mmap(at, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
            {
                range.cut.store(true, std::memory_order_release);
                return;
            }
        }
    }
    // Not a page of a mapped text: the fault is left to the handler there was before (or to the default).
    if ((g_earlierBusHandler.sa_flags & SA_SIGINFO) != 0 && g_earlierBusHandler.sa_sigaction != nullptr)
    {
        g_earlierBusHandler.sa_sigaction(signal, info, context);
        return;
    }
    if (g_earlierBusHandler.sa_handler != SIG_DFL && g_earlierBusHandler.sa_handler != SIG_IGN &&
        g_earlierBusHandler.sa_handler != nullptr)
    {
        g_earlierBusHandler.sa_handler(signal);
        return;
    }
    ::signal(SIGBUS, SIG_DFL);
}

bool InstallBusGuard()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        struct sigaction action
        {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        installed = sigaction(SIGBUS, &action, &g_earlierBusHandler) == 0;
    });
    return installed;
}

// A slot guarding the range, or -1 when every slot is taken (the file is then read, not mapped).
int GuardRange(const char *data, size_t length)
{
    if (!InstallBusGuard())
        return -1;
    for (int i = 0; i < kGuardedRanges; ++i)
    {
        uintptr_t free = 0;
        if (g_guarded[i].start.compare_exchange_strong(free, ~uintptr_t(0)))
        {
            g_guarded[i].cut.store(false);
            g_guarded[i].end.store(reinterpret_cast<uintptr_t>(data) + length, std::memory_order_release);
            g_guarded[i].start.store(reinterpret_cast<uintptr_t>(data), std::memory_order_release);
            return i;
        }
    }
    return -1;
}

} // namespace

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
    m_guard = GuardRange(static_cast<char *>(data), filePages);
    if (m_guard < 0)
    {
        munmap(room, mapped);
        return false;
    }
    // Kept to tell a cut within a page, which reads as the zeros past the file's new end without a fault.
    m_descriptor = dup(descriptor);
    // The text is read once from its start to its end.
    madvise(data, filePages, MADV_SEQUENTIAL);
    m_data = static_cast<char *>(data);
    m_mapped = mapped;
    m_capacity = length;
    m_length = length;
    m_released = 0;
    // Written, not left to the zeros past the file's end: a file that grew since its size was taken has its new
    // bytes there.
    m_data[length] = 0;
    return true;
}

bool CTextBuffer::WasCut() const
{
    if (m_guard < 0)
        return false;
    if (g_guarded[m_guard].cut.load(std::memory_order_acquire))
        return true;
    struct stat status
    {};
    return m_descriptor >= 0 && fstat(m_descriptor, &status) == 0 && status.st_size >= 0 &&
           static_cast<uint64_t>(status.st_size) < m_length;
}

void CTextBuffer::Free()
{
    if (m_guard >= 0)
    {
        // Unguarded before it is unmapped: the handler never maps a page where another mapping may be made.
        g_guarded[m_guard].start.store(0, std::memory_order_release);
    }
    if (m_data != nullptr)
        munmap(m_data, m_mapped);
    if (m_descriptor >= 0)
        close(m_descriptor);
    m_descriptor = -1;
    m_guard = -1;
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
