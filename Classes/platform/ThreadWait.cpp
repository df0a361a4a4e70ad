// Linux futexes behind WaitOnWord and WakeWord: a sleep on a word of the process's own memory, no lock taken.
#include "platform/ThreadWait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavmere
{
namespace platform
{

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

void WaitOnWord(const std::atomic<uint32_t> &word, uint32_t expected)
{
    syscall(SYS_futex, reinterpret_cast<const uint32_t *>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void WakeWord(std::atomic<uint32_t> &word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

} // namespace platform
} // namespace tavmere
