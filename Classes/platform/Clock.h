// The engine's millisecond clock and sleep. The source is replaceable so that tests can drive time.
#pragma once

#include <chrono>
#include <cstdint>

namespace tavmere
{
namespace platform
{

// A clock in whole milliseconds that wraps at 2^32; differences are taken as unsigned 32-bit values.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual uint32_t GetMilliseconds() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
};

// The clock in use: the system's monotonic clock unless a replacement is installed.
IClock &GetClock();

// Installs a replacement (not owned); null restores the system clock.
void SetClock(IClock *clock);

inline uint32_t GetMilliseconds()
{
    return GetClock().GetMilliseconds();
}

inline void SleepMilliseconds(uint32_t milliseconds)
{
    GetClock().Sleep(milliseconds);
}

// The system's monotonic clock in microseconds, never replaced; for measurements only.
uint64_t GetMicroseconds();

// The processor time the calling thread has used, in nanoseconds: what its work cost, whatever else the machine
// ran meanwhile. For measurements only.
uint64_t GetThreadCpuNanoseconds();

// One step of a short busy wait on another thread: the processor's pause hint (a yield where there is none).
void SpinPause();

// Busy-waits until done() is true or the time is up, whichever comes first; true when done() became true. For waits
// on another thread that usually end sooner than a sleeping thread would be woken.
template <typename TDone> bool SpinFor(std::chrono::microseconds time, TDone done)
{
    const auto until = std::chrono::steady_clock::now() + time;
    for (int spins = 1; !done(); ++spins)
    {
        SpinPause();
        // The clock is read now and then: reading it costs more than a pause.
        if (spins % 64 == 0 && std::chrono::steady_clock::now() > until)
            return done();
    }
    return true;
}

struct LocalDateTime
{
    int year;   // four digits
    int month;  // 1 to 12
    int day;    // 1 to 31
    int hour;   // 0 to 23
    int minute; // 0 to 59
    int second; // 0 to 59 (60 in a leap second)
};

// The computer's local calendar time.
LocalDateTime GetLocalDateTime();

} // namespace platform
} // namespace tavmere
