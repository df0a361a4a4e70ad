// Frame-interval statistics.
#include "engine/CFrameStats.h"

#include "platform/Clock.h"

#include <cmath>
#include <cstdio>

namespace tavmere
{

// A zero or negative length gives a duration of 0, so OnFrame reports the end on the first frame;
// 2.5 s becomes 2,500,000 µs.
CFrameStats::CFrameStats(double seconds, uint64_t started)
    : m_duration(seconds > 0.0 ? static_cast<uint64_t>(seconds * 1e6) : 0), m_started(started)
{}

bool CFrameStats::OnFrame(bool late)
{
    const uint64_t now = platform::GetMicroseconds();
    // A zero m_first means no frame yet; the first frame only starts the clock, so its late flag
    // is not counted.
    if (m_first == 0)
    {
        m_first = now;
    }
    else
    {
        // The interval is stored in milliseconds: a gap of 16,667 µs becomes 16.667 ms.
        m_intervals.push_back(static_cast<double>(now - m_previous) / 1000.0);
        m_late += late ? 1 : 0;
    }
    m_previous = now;
    // The time is counted from the first frame; intervals keep being recorded after the end, but
    // true is returned only once.
    if (m_over || now - m_first < m_duration)
    {
        return false;
    }
    m_over = true;
    return true;
}

void CFrameStats::Report(int width, int height)
{
    if (m_reported)
    {
        return;
    }
    m_reported = true;
    // Without any frame, the first frame's time is printed as -1.
    const double firstFrame = m_first != 0 ? static_cast<double>(m_first - m_started) / 1000.0 : -1.0;
    if (m_intervals.empty())
    {
        std::printf("frame stats (window %dx%d): first frame %.1f ms after start, no intervals measured\n", width,
                    height, firstFrame);
        std::fflush(stdout);
        return;
    }
    double sum = 0.0;
    double minimum = m_intervals.front();
    double maximum = m_intervals.front();
    for (double interval : m_intervals)
    {
        sum += interval;
        minimum = interval < minimum ? interval : minimum;
        maximum = interval > maximum ? interval : maximum;
    }
    // The mean is taken over all intervals, and the fps follows from it: a mean of 16.667 ms gives
    // 60.000 fps.
    const double mean = sum / static_cast<double>(m_intervals.size());
    double squares = 0.0;
    for (double interval : m_intervals)
    {
        squares += (interval - mean) * (interval - mean);
    }
    // This is the population deviation, dividing by n rather than n - 1.
    const double deviation = std::sqrt(squares / static_cast<double>(m_intervals.size()));
    std::printf("frame stats (window %dx%d): first frame %.1f ms after start, %zu intervals over %.3f s, mean %.4f ms "
                "(%.3f fps), standard deviation %.4f ms, min %.3f ms, max %.3f ms, late frames %d\n",
                width, height, firstFrame, m_intervals.size(), sum / 1000.0, mean, 1000.0 / mean, deviation, minimum,
                maximum, m_late);
    std::fflush(stdout);
}

} // namespace tavmere
