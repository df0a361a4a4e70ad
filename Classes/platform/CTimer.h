// The engine's millisecond clock: one process-wide instance for frame pacing, timed tags, animations
// and the script clock.
#pragma once

#include <cstdint>

namespace tavmere
{

class CTimer
{
public:
    // Creates the instance on first use; later calls return the same one.
    static CTimer *GetInstance();
    // Deletes the instance when there is one.
    static void ReleaseInstance();

    // Milliseconds of the monotonic clock, wrapping at 2^32: compare with unsigned differences.
    uint32_t GetTime();
    void Sleep(uint32_t milliseconds);
    void GetLocalDateTime(int &year, int &month, int &day, int &hour, int &minute, int &second);

private:
    CTimer() = default;
    ~CTimer() = default;
    CTimer(const CTimer &) = delete;
    CTimer &operator=(const CTimer &) = delete;
};

} // namespace tavmere
