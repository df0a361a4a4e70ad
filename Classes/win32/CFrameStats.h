// Frame-interval statistics for measuring the pacing of the frame loop (TAVMERE_FRAME_STATS): the time from the
// program's start to its first frame and the intervals between frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{

class CFrameStats
{
public:
    // Measures for the given seconds from the first frame at the given frame rate (0: the measuring is over with the
    // first frame; less than 0: off); started is the program's start on the same microsecond clock as the frames.
    CFrameStats(double seconds, uint32_t framesPerSecond, uint64_t started = 0);

    bool IsEnabled() const { return m_enabled; }

    // The seconds a switch's text asks for: a number of 0 or more, else (no text, not a number) -1 for off.
    static double ParseSeconds(const char *text);

    // Records one frame at a reading of a microsecond clock; true once, when the measuring time is over. A frame
    // counts as late when the pacer reported it late (its update overran) or when it came more than 1.5 periods
    // after the one before (a sleep that overshot).
    bool OnFrame(uint64_t nowMicroseconds, bool late);

    int GetLateFrames() const { return m_late; }
    // The figures as one line: time to the first frame, count, mean, deviation, extremes and late frames of the
    // intervals; given once, later calls give "".
    std::string Report(int width, int height);
    bool IsReported() const { return m_reported; }

private:
    bool m_enabled;
    uint64_t m_duration;
    double m_lateInterval;
    uint64_t m_programStart;
    bool m_started = false;
    bool m_over = false;
    bool m_reported = false;
    uint64_t m_start = 0;
    uint64_t m_previous = 0;
    std::vector<double> m_intervals;
    int m_late = 0;
};

} // namespace tavmere
