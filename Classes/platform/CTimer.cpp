// The process-wide millisecond clock over the platform clock.
#include "platform/CTimer.h"

#include "platform/Clock.h"

namespace tavmere
{
namespace
{
// Linux sleeps at fine resolution already: there is no timer period to set or end.
CTimer *g_timer = nullptr;
} // namespace

CTimer *CTimer::GetInstance()
{
    if (g_timer == nullptr)
    {
        g_timer = new CTimer();
    }
    return g_timer;
}

void CTimer::ReleaseInstance()
{
    delete g_timer;
    g_timer = nullptr;
}

uint32_t CTimer::GetTime()
{
    return platform::GetMilliseconds();
}

void CTimer::Sleep(uint32_t milliseconds)
{
    platform::SleepMilliseconds(milliseconds);
}

void CTimer::GetLocalDateTime(int &year, int &month, int &day, int &hour, int &minute, int &second)
{
    const platform::LocalDateTime now = platform::GetLocalDateTime();
    year = now.year;
    month = now.month;
    day = now.day;
    hour = now.hour;
    minute = now.minute;
    second = now.second;
}

} // namespace tavmere
