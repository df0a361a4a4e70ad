// Frame-pacing figures of the running program (the TAVMERE_FRAME_STATS switch): the time from the start to the
// first frame and the intervals between frames, printed on standard output.
#pragma once

#include <cstdint>
#include <vector>

namespace tavmere
{

class CFrameStats
{
public:
    // Measures for the given seconds from the first frame; started is the program's start in microseconds of
    // the monotonic clock.
    CFrameStats(double seconds, uint64_t started);

    // Records one frame; true once the measuring time is over (the first time only).
    bool OnFrame(bool late);
    // Prints the figures once; later calls print nothing.
    void Report(int width, int height);
    bool IsReported() const { return m_reported; }

private:
    uint64_t m_duration;
    uint64_t m_started;
    uint64_t m_first = 0;
    uint64_t m_previous = 0;
    std::vector<double> m_intervals;
    int m_late = 0;
    bool m_over = false;
    bool m_reported = false;
};

} // namespace tavmere
