// Monotonic clock and sleep on POSIX.
#include "platform/Clock.h"

#include <cerrno>
#include <ctime>
#include <thread>

namespace tavmere
{
namespace platform
{
namespace
{

class CSystemClock : public IClock
{
public:
    // CLOCK_MONOTONIC is not moved by changes to the wall clock. The 32-bit millisecond count
    // wraps about every 49.7 days.
    uint32_t GetMilliseconds() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Only the low 32 bits are kept: users compare with wrap-safe differences.
        return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                     static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
    }

    void Sleep(uint32_t milliseconds) override
    {
        timespec request{};
        request.tv_sec = static_cast<time_t>(milliseconds / 1000u);
        // Example: 1500 ms becomes 1 s and 500,000,000 ns.
        request.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
        timespec remaining{};
        // A signal must not cut the sleep short, or frame pacing would run fast.
        while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        {
            // nanosleep leaves the unslept time in remaining, so the loop resumes with only what
            // is left.
            request = remaining;
        }
    }
};

CSystemClock g_systemClock;
IClock *g_clock = &g_systemClock;

} // namespace

IClock &GetClock()
{
    return *g_clock;
}

void SetClock(IClock *clock)
{
    g_clock = clock != nullptr ? clock : &g_systemClock;
}

uint64_t GetMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Unlike GetMilliseconds, this is kept at 64 bits and so does not wrap.
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t GetThreadCpuNanoseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

LocalDateTime GetLocalDateTime()
{
    time_t now = time(nullptr);
    tm local{};
    // localtime_r fills the caller's tm instead of shared static storage.
    localtime_r(&now, &local);
    LocalDateTime result{};
    // tm counts years from 1900 and months from 0.
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    return result;
}

void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    // The pause hint eases a spin loop without giving up the thread's time slice.
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace platform
} // namespace tavmere
