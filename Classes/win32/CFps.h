// Frame pacing: frames on a fixed grid of slots in units of 1/1024 ms. A frame that starts after its
// slot is reported late (its draw is skipped) instead of waiting, so updates keep the rate.
#pragma once

#include <cstdint>

namespace tavmere
{

class CTimer;

class CFps
{
public:
    // One second in time units.
    static constexpr uint32_t UNITS_PER_SECOND = 1024000u;

    // A frame rate of 0 means 60.
    explicit CFps(uint32_t framesPerSecond);
    virtual ~CFps() = default;

    // A rate of 0 keeps the current one; the grid, carry, late and no-wait are cleared.
    void SetFps(uint32_t framesPerSecond);
    // Starts a new grid with the next Wait (after the loop slept through frames it had nothing to do in).
    void Restart();
    // The clock in units (milliseconds shifted left by 10, kept in 32 bits); remembers the raw reading.
    uint32_t GetTime();
    // Waits for the current frame's slot.
    void Wait();
    bool IsLate() const { return m_late; }
    void SetNoWait(bool noWait) { m_noWait = noWait; }
    bool IsNoWait() const { return m_noWait; }
    // The millisecond reading of the last GetTime: an absolute time stamp, not a frame length.
    uint32_t GetLastTime() const { return m_lastRawTime; }

    uint32_t GetFps() const { return m_fps; }
    uint32_t GetPeriod() const { return m_period; }
    int32_t GetCarry() const { return m_carry; }

private:
    CTimer *m_timer;
    uint32_t m_fps;
    uint32_t m_period;
    uint32_t m_lastRawTime;
    uint32_t m_lastTime; // 0: no grid started
    int32_t m_carry;
    bool m_late;
    bool m_noWait;
};

} // namespace tavmere
