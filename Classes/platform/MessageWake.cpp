// The message loop's own sleep over an eventfd that any thread, and a signal handler, may write.
#include "platform/MessageWake.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tavmere
{
namespace platform
{
namespace
{

// Made before main, so that a signal handler never makes it; both ends never block.
const int g_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

} // namespace

void WakeMessageWait()
{
    if (g_wake >= 0)
    {
        // A counter already at its limit wakes the sleep as well.
        const int saved = errno;
        const uint64_t one = 1;
        ssize_t ignored = ::write(g_wake, &one, sizeof one);
        (void)ignored;
        errno = saved;
    }
}

bool SleepUntilMessageWake(uint32_t milliseconds)
{
    if (g_wake < 0)
    {
        usleep(useconds_t(std::min<uint32_t>(milliseconds, 1000)) * 1000);
        return false;
    }
    pollfd wait = {g_wake, POLLIN, 0};
    // A signal that breaks the sleep on this thread is a wake-up too (its handler may not write here).
    const int result = poll(&wait, 1, milliseconds > uint32_t(INT_MAX) ? -1 : int(milliseconds));
    if (result > 0)
    {
        uint64_t count = 0;
        ssize_t ignored = ::read(g_wake, &count, sizeof count);
        (void)ignored;
    }
    return result != 0;
}

} // namespace platform
} // namespace tavmere
