// Frame-interval statistics.
#include "win32/CFrameStats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tavmere
{

namespace
{

// Output longer than 511 characters is cut off by snprintf.
template <typename... Args> std::string Line(const char *format, Args... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    return buffer;
}

} // namespace

// Seconds become microseconds, matching the frame clock. The late threshold is in milliseconds:
// 1.5 * 1000 / 60 = 25 ms at 60 fps.
CFrameStats::CFrameStats(double seconds, uint32_t framesPerSecond, uint64_t started)
    : m_enabled(seconds >= 0.0), m_duration(seconds > 0.0 ? static_cast<uint64_t>(seconds * 1e6) : 0u),
      m_lateInterval(1.5 * 1000.0 / (framesPerSecond != 0 ? framesPerSecond : 60u)), m_programStart(started)
{}

double CFrameStats::ParseSeconds(const char *text)
{
    if (text == nullptr || *text == '\0')
    {
        return -1.0;
    }
    char *end = nullptr;
    const double seconds = std::strtod(text, &end);
    // The whole text must be a finite, non-negative number. For example, "2.5" gives 2.5, while
    // "2s", "-1", "inf" and "nan" all give -1.
    return *end == '\0' && seconds >= 0.0 && std::isfinite(seconds) ? seconds : -1.0;
}

bool CFrameStats::OnFrame(uint64_t nowMicroseconds, bool late)
{
    if (!m_enabled)
    {
        return false;
    }
    if (!m_started)
    {
        // The first frame only fixes the start, so intervals begin with the second frame.
        m_started = true;
        m_start = nowMicroseconds;
    }
    else
    {
        const double interval = static_cast<double>(nowMicroseconds - m_previous) / 1000.0;
        m_intervals.push_back(interval);
        // A frame counts once even when it is both reported late and too long.
        m_late += late || interval > m_lateInterval ? 1 : 0;
    }
    m_previous = nowMicroseconds;
    // Frames keep being recorded after the measuring time ends, but true comes only once. With a
    // duration of 0 it comes at the first frame.
    if (m_over || nowMicroseconds - m_start < m_duration)
    {
        return false;
    }
    m_over = true;
    return true;
}

std::string CFrameStats::Report(int width, int height)
{
    if (m_reported)
    {
        return std::string();
    }
    m_reported = true;
    // This is milliseconds from the program's start, or -1 when no frame came.
    const double firstFrame = m_started ? static_cast<double>(m_start - m_programStart) / 1000.0 : -1.0;
    if (m_intervals.empty())
    {
        return Line("frame stats (window %dx%d): first frame %.1f ms after start, no intervals measured", width, height,
                    firstFrame);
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
    // The deviation below divides by the count of intervals, not by the count minus one.
    const double mean = sum / static_cast<double>(m_intervals.size());
    double squares = 0.0;
    for (double interval : m_intervals)
    {
        squares += (interval - mean) * (interval - mean);
    }
    const double deviation = std::sqrt(squares / static_cast<double>(m_intervals.size()));
    // The total is printed in seconds and the rate is derived from the mean. For example, a mean
    // of 16.667 ms prints about 60.000 fps.
    return Line("frame stats (window %dx%d): first frame %.1f ms after start, %zu intervals over %.3f s, mean %.4f ms "
                "(%.3f fps), standard deviation %.4f ms, min %.3f ms, max %.3f ms, late frames %d",
                width, height, firstFrame, m_intervals.size(), sum / 1000.0, mean, 1000.0 / mean, deviation, minimum,
                maximum, m_late);
}

} // namespace tavmere
