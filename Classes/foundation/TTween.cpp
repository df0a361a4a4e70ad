// Integer tweens and the easing curves. The curves keep the single-precision constants games were tuned with
// (widened to double), so that every intermediate value, and the moment a pass reaches its end, match.
#include "foundation/TTween.h"

#include "foundation/WrappingInt.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace tavmere
{

namespace
{

// Single-precision values widened to double; they must stay exactly these.
constexpr double kHalfPi = 1.5707963705062866;
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;
constexpr double kBackOvershoot = 1.7015800476074219;       // 1.70158f
constexpr double kBackInOutScale = 1.524999976158142;       // 1.525f
constexpr double kElasticPeriod = 0.30000001192092896;      // 0.3f
constexpr double kElasticPeriodInOut = 0.45000001788139343; // 0.3f * 1.5f
constexpr double kBounce1 = 0.3636363744735718;             // 1 / 2.75
constexpr double kBounce2 = 0.7272727489471436;             // 2 / 2.75
constexpr double kBounce25 = 0.9090909361839294;            // 2.5 / 2.75
constexpr double kBounce15 = 0.5454545617103577;            // 1.5 / 2.75
constexpr double kBounce225 = 0.8181818127632141;           // 2.25 / 2.75
constexpr double kBounce2625 = 0.9545454382896423;          // 2.625 / 2.75

static_assert(kHalfPi == static_cast<double>(1.5707963267948966f) && kPi == static_cast<double>(3.141592653589793f) &&
                  kTwoPi == static_cast<double>(6.283185307179586f),
              "angles are the single-precision ones");
static_assert(kBackOvershoot == static_cast<double>(1.70158f) && kBackInOutScale == static_cast<double>(1.525f) &&
                  kElasticPeriod == static_cast<double>(0.3f) &&
                  kElasticPeriodInOut == static_cast<double>(static_cast<float>(0.3f * 1.5f)),
              "curve shapes are the single-precision ones");
static_assert(sizeof(unsigned int) == 4, "time stamps are 32-bit milliseconds");

// Elastic amplitude a and phase q. The amplitude only replaces c when it is at least |c|, c compared as an
// integer.
// The damped sine shared by the elastic curves: a * 2^exponent * sin((t * d - q) * 2pi / p).
inline double ElasticWave(double a, double exponent, double t, double d, double q, double p)
{
    return a * std::pow(2.0, exponent) * std::sin((t * d - q) * kTwoPi / p);
}

void ElasticShape(double c, double overshoot, double p, double &a, double &q)
{
    if (overshoot == 0.0 || overshoot < std::fabs(std::trunc(c)))
    {
        a = c;
        q = p / 4;
    }
    else
    {
        a = overshoot;
        q = p / kTwoPi * std::asin(c / a);
    }
}

} // namespace

TTween<int>::TTween(Setter setter, int from, int to, int duration, int delay)
    : m_from(from), m_to(to), m_duration(duration), m_delay(delay), m_setter(std::move(setter))
{}

double TTween<int>::BounceOut(double t, double b, double c, double d)
{
    t /= d;
    if (t < kBounce1)
    {
        return c * (7.5625 * t * t) + b;
    }
    if (t < kBounce2)
    {
        t -= kBounce15;
        return c * (7.5625 * t * t + 0.75) + b;
    }
    if (t < kBounce25)
    {
        t -= kBounce225;
        return c * (7.5625 * t * t + 0.9375) + b;
    }
    t -= kBounce2625;
    return c * (7.5625 * t * t + 0.984375) + b;
}

double TTween<int>::BounceIn(double t, double b, double c, double d)
{
    return c - BounceOut(d - t, 0, c, d) + b;
}

double TTween<int>::EaseValue(int ease, double t, double b, double c, double d, double overshoot, double period)
{
    const double s = overshoot == 0.0 ? kBackOvershoot : overshoot;
    switch (ease)
    {
    case EASE_TYPE::EASEIN_QUAD:
        t /= d;
        return c * t * t + b;
    case EASE_TYPE::EASEOUT_QUAD:
        t /= d;
        return -c * t * (t - 2) + b;
    case EASE_TYPE::EASEINOUT_QUAD:
        t /= d / 2;
        if (t < 1)
        {
            return c / 2 * t * t + b;
        }
        t -= 1;
        return -c / 2 * (t * (t - 2) - 1) + b;
    case EASE_TYPE::EASEIN_CUBIC:
        t /= d;
        return c * t * t * t + b;
    case EASE_TYPE::EASEOUT_CUBIC:
        t = t / d - 1;
        return c * (t * t * t + 1) + b;
    case EASE_TYPE::EASEINOUT_CUBIC:
        t /= d / 2;
        if (t < 1)
        {
            return c / 2 * t * t * t + b;
        }
        t -= 2;
        return c / 2 * (t * t * t + 2) + b;
    case EASE_TYPE::EASEIN_QUART:
        t /= d;
        return c * t * t * t * t + b;
    case EASE_TYPE::EASEOUT_QUART:
        t = t / d - 1;
        return -c * (t * t * t * t - 1) + b;
    case EASE_TYPE::EASEINOUT_QUART:
        t /= d / 2;
        if (t < 1)
        {
            return c / 2 * t * t * t * t + b;
        }
        t -= 2;
        return -c / 2 * (t * t * t * t - 2) + b;
    case EASE_TYPE::EASEIN_QUINT:
        t /= d;
        return c * t * t * t * t * t + b;
    case EASE_TYPE::EASEOUT_QUINT:
        t = t / d - 1;
        return c * (t * t * t * t * t + 1) + b;
    case EASE_TYPE::EASEINOUT_QUINT:
        t /= d / 2;
        if (t < 1)
        {
            return c / 2 * t * t * t * t * t + b;
        }
        t -= 2;
        return c / 2 * (t * t * t * t * t + 2) + b;
    case EASE_TYPE::EASEIN_EXPO:
        return t == 0 ? b : c * std::pow(2.0, 10 * (t / d - 1)) + b;
    case EASE_TYPE::EASEOUT_EXPO:
        return t == d ? b + c : c * (-std::pow(2.0, -10 * t / d) + 1) + b;
    case EASE_TYPE::EASEINOUT_EXPO:
        if (t == 0)
        {
            return b;
        }
        if (t == d)
        {
            return b + c;
        }
        t /= d / 2;
        if (t < 1)
        {
            return c / 2 * std::pow(2.0, 10 * (t - 1)) + b;
        }
        t -= 1;
        return c / 2 * (-std::pow(2.0, -10 * t) + 2) + b;
    case EASE_TYPE::EASEIN_CIRC:
        t /= d;
        return -c * (std::sqrt(1 - t * t) - 1) + b;
    case EASE_TYPE::EASEOUT_CIRC:
        t = t / d - 1;
        return c * std::sqrt(1 - t * t) + b;
    case EASE_TYPE::EASEINOUT_CIRC:
        t /= d / 2;
        if (t < 1)
        {
            return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
        }
        t -= 2;
        return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
    case EASE_TYPE::EASEIN_SINE:
        return -c * std::cos(t / d * kHalfPi) + c + b;
    case EASE_TYPE::EASEOUT_SINE:
        return c * std::sin(t / d * kHalfPi) + b;
    case EASE_TYPE::EASEINOUT_SINE:
        return -c / 2 * (std::cos(kPi * t / d) - 1) + b;
    case EASE_TYPE::EASEIN_BACK:
        t /= d;
        return c * t * t * ((s + 1) * t - s) + b;
    case EASE_TYPE::EASEOUT_BACK:
        t = t / d - 1;
        return c * (t * t * ((s + 1) * t + s) + 1) + b;
    case EASE_TYPE::EASEINOUT_BACK:
    {
        const double s2 = s * kBackInOutScale;
        t /= d / 2;
        if (t < 1)
        {
            return c / 2 * (t * t * ((s2 + 1) * t - s2)) + b;
        }
        t -= 2;
        return c / 2 * (t * t * ((s2 + 1) * t + s2) + 2) + b;
    }
    case EASE_TYPE::EASEIN_ELASTIC:
    {
        if (t == 0)
        {
            return b;
        }
        t /= d;
        if (t == 1)
        {
            return b + c;
        }
        const double p = period == 0.0 ? d * kElasticPeriod : period;
        double a, q;
        ElasticShape(c, overshoot, p, a, q);
        t -= 1;
        return -ElasticWave(a, 10 * t, t, d, q, p) + b;
    }
    case EASE_TYPE::EASEOUT_ELASTIC:
    {
        if (t == 0)
        {
            return b;
        }
        t /= d;
        if (t == 1)
        {
            return b + c;
        }
        const double p = period == 0.0 ? d * kElasticPeriod : period;
        double a, q;
        ElasticShape(c, overshoot, p, a, q);
        return ElasticWave(a, -10 * t, t, d, q, p) + c + b;
    }
    case EASE_TYPE::EASEINOUT_ELASTIC:
    {
        if (t == 0)
        {
            return b;
        }
        t /= d / 2;
        if (t == 2)
        {
            return b + c;
        }
        const double p = period == 0.0 ? d * kElasticPeriodInOut : period;
        double a, q;
        ElasticShape(c, overshoot, p, a, q);
        if (t < 1)
        {
            t -= 1;
            return -0.5 * ElasticWave(a, 10 * t, t, d, q, p) + b;
        }
        t -= 1;
        return ElasticWave(a, -10 * t, t, d, q, p) * 0.5 + c + b;
    }
    case EASE_TYPE::EASEIN_BOUNCE:
        return BounceIn(t, b, c, d);
    case EASE_TYPE::EASEOUT_BOUNCE:
        return BounceOut(t, b, c, d);
    case EASE_TYPE::EASEINOUT_BOUNCE:
        if (t < d / 2)
        {
            return BounceIn(t * 2, 0, c, d) * 0.5 + b;
        }
        return BounceOut(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;
    default:
        return b + t * (c / d);
    }
}

void TTween<int>::Set(double value)
{
    // Truncation toward zero; curves that overshoot far beyond the int range are held at its ends instead of
    // overflowing the conversion.
    const int v = SaturatingFloatToInt(value);
    if (m_setter)
    {
        m_setter(v);
    }
}

void TTween<int>::Complete()
{
    // The callback is moved out first: it may replace itself through SetOnComplete while it runs.
    if (m_onComplete)
    {
        Callback onComplete = std::move(m_onComplete);
        m_onComplete = nullptr;
        onComplete();
    }
}

int TTween<int>::GetRemaining() const
{
    if (!m_started)
    {
        return m_delay + m_duration;
    }
    const std::int32_t left = static_cast<std::int32_t>(m_endTime - m_lastTime);
    return left > 0 ? left : 0;
}

bool TTween<int>::Update(unsigned int now)
{
    if (m_finished)
    {
        return true;
    }
    if (!m_started)
    {
        m_started = true;
        m_startTime = now + static_cast<unsigned int>(m_delay);
        m_endTime = m_startTime + static_cast<unsigned int>(m_duration);
    }
    m_lastTime = now;

    // Signed differences keep a pass that spans the wrap of the 32-bit clock continuous.
    const std::int32_t elapsed = static_cast<std::int32_t>(now - m_startTime);
    const std::int32_t span = static_cast<std::int32_t>(m_endTime - m_startTime);
    double v;
    if (elapsed <= 0)
    {
        v = m_from;
    }
    else if (elapsed >= span)
    {
        v = m_to;
    }
    else
    {
        v = EaseValue(m_ease, elapsed, m_from, m_to - m_from, span, m_overshoot, m_period);
    }

    Set(v);
    // The setter may have cancelled or finished this tween through the registry.
    if (m_finished)
    {
        return true;
    }
    if (v != m_to)
    {
        return false;
    }

    // The pass is complete; the value reaching its end decides that, not the clock. A negative count repeats
    // forever and is never counted down (down from the most negative count it could not go).
    if (m_repeatCount != 0)
    {
        m_endTime = now + (m_endTime - m_startTime);
        m_startTime = now;
        if (m_repeatCount > 0)
        {
            --m_repeatCount;
        }
        return false;
    }
    if (m_roundTripCount != 0)
    {
        std::swap(m_from, m_to);
        m_endTime = now + (m_endTime - m_startTime);
        m_startTime = now;
        m_returning = !m_returning;
        if (m_roundTripCount > 0)
        {
            --m_roundTripCount;
        }
        return false;
    }
    m_finished = true;
    Complete();
    return true;
}

void TTween<int>::Cancel()
{
    m_finished = true;
}

void TTween<int>::Finish()
{
    if (m_finished)
    {
        return;
    }
    // An odd number of passes left ends on the far side of the current one.
    const double end = (m_roundTripCount > 0 && m_roundTripCount % 2 == 1) ? m_from : m_to;
    // Marked first, so a setter that finishes this tween again does not run the callback twice.
    m_finished = true;
    Set(end);
    Complete();
}

} // namespace tavmere
