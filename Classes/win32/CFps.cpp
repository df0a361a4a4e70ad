// Frame pacing on the 1/1024 ms grid.
#include "win32/CFps.h"

#include "platform/CTimer.h"

namespace tavmere
{

CFps::CFps(uint32_t framesPerSecond)
    : m_timer(CTimer::GetInstance()), m_fps(framesPerSecond == 0 ? 60u : framesPerSecond), m_period(0),
      m_lastRawTime(0), m_lastTime(0), m_carry(0), m_late(false), m_noWait(false)
{
    // For example, 60 fps gives 1024000 / 60 = 17066 units, about 16.67 ms. The dropped remainder
    // makes each slot slightly short.
    m_period = UNITS_PER_SECOND / m_fps;
}

void CFps::SetFps(uint32_t framesPerSecond)
{
    if (framesPerSecond != 0)
    {
        m_fps = framesPerSecond;
    }
    m_period = UNITS_PER_SECOND / m_fps;
    m_lastTime = 0;
    m_carry = 0;
    m_late = false;
    m_noWait = false;
}

void CFps::Restart()
{
    m_lastTime = 0;
    m_carry = 0;
    m_late = false;
}

uint32_t CFps::GetTime()
{
    m_lastRawTime = m_timer->GetTime();
    // The shifted value wraps about every 4194 seconds. Unsigned differences between two readings
    // stay correct across the wrap.
    return m_lastRawTime << 10;
}

void CFps::Wait()
{
    // In no-wait mode the clock is still read, but the grid is dropped. Pacing therefore starts
    // afresh once waiting resumes.
    if (m_noWait)
    {
        GetTime();
        m_lastTime = 0;
        m_late = false;
        return;
    }
    if (m_lastTime == 0)
    {
        // The first Wait of a grid only marks its start and does not sleep.
        m_lastTime = GetTime();
        m_late = false;
        return;
    }
    const uint32_t now = GetTime();
    const uint32_t elapsed = now - m_lastTime;
    if (elapsed >= UNITS_PER_SECOND)
    {
        // A long pause (a dragged window, a long load): start a new grid instead of a run of late frames.
        SetFps(m_fps);
        m_lastTime = now;
        return;
    }
    // The result is what is left of this slot. For example, a period of 17066 units, a carry of 0
    // and 10000 units elapsed leave 7066 units, a 6 ms sleep.
    const int32_t remain = static_cast<int32_t>(m_period + static_cast<uint32_t>(m_carry) - elapsed);
    if (remain < 0)
    {
        // m_lastTime stays put and the carry grows by one period. The next Wait therefore measures
        // against the following slot on the same grid.
        m_carry += static_cast<int32_t>(m_period);
        m_late = true;
        return;
    }
    // Less than 1 ms is too short to sleep, so it is carried into the next slot instead.
    if (remain < 1024)
    {
        m_lastTime = now;
        m_carry = remain;
        m_late = false;
        return;
    }
    m_timer->Sleep(static_cast<uint32_t>(remain) >> 10);
    const uint32_t after = GetTime();
    m_lastTime = after;
    // Oversleeping makes the carry negative, which shortens the next slot by the same amount.
    m_carry = remain - static_cast<int32_t>(after - now);
    m_late = false;
}

} // namespace tavmere
