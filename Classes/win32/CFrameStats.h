// Frame-interval statistics for measuring the pacing of the frame loop (TAVMERE_FRAME_STATS).
#pragma once

#include <cstdint>
#include <vector>

namespace tavmere
{

class CFrameStats
{
public:
    // Measures for the given seconds (0 or less: off) at the given frame rate.
    CFrameStats(double seconds, uint32_t framesPerSecond);

    bool IsEnabled() const { return m_duration > 0; }

    // Records one frame at a reading of a microsecond clock; true once the measuring time is over. A frame
    // counts as late when the pacer reported it late (its update overran) or when it came more than 1.5
    // periods after the one before (a sleep that overshot).
    bool OnFrame(uint64_t nowMicroseconds, bool late);

    int GetLateFrames() const { return m_late; }
    // Logs count, mean, deviation, extremes and late frames of the intervals.
    void Report(int width, int height) const;

private:
    uint64_t m_duration;
    double m_lateInterval;
    bool m_started = false;
    uint64_t m_start = 0;
    uint64_t m_previous = 0;
    std::vector<double> m_intervals;
    int m_late = 0;
};

} // namespace tavmere
