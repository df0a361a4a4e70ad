// Integer tweens: a value moved from a start to an end over time along one of 31 easing curves, with a delay,
// repeats, round trips and a completion callback. Layers, text, sounds and transitions all animate through these.
#pragma once

#include "foundation/ITween.h"

#include <functional>
#include <utility>

namespace tavmere
{

// The easing curves; the values are what scenario scripts and save data store.
struct EASE_TYPE
{
    enum : int
    {
        NONE = 0,
        EASEIN_QUAD = 1,
        EASEOUT_QUAD = 2,
        EASEINOUT_QUAD = 3,
        EASEIN_CUBIC = 4,
        EASEOUT_CUBIC = 5,
        EASEINOUT_CUBIC = 6,
        EASEIN_QUART = 7,
        EASEOUT_QUART = 8,
        EASEINOUT_QUART = 9,
        EASEIN_QUINT = 10,
        EASEOUT_QUINT = 11,
        EASEINOUT_QUINT = 12,
        EASEIN_EXPO = 13,
        EASEOUT_EXPO = 14,
        EASEINOUT_EXPO = 15,
        EASEIN_CIRC = 16,
        EASEOUT_CIRC = 17,
        EASEINOUT_CIRC = 18,
        EASEIN_SINE = 19,
        EASEOUT_SINE = 20,
        EASEINOUT_SINE = 21,
        EASEIN_BACK = 22,
        EASEOUT_BACK = 23,
        EASEINOUT_BACK = 24,
        EASEIN_ELASTIC = 25,
        EASEOUT_ELASTIC = 26,
        EASEINOUT_ELASTIC = 27,
        EASEIN_BOUNCE = 28,
        EASEOUT_BOUNCE = 29,
        EASEINOUT_BOUNCE = 30,
    };
};

template <typename T> class TTween;

// The one concrete tween: an int property. Time stamps are 32-bit milliseconds that may wrap; only differences
// between them are used.
template <> class TTween<int> : public ITween
{
public:
    using Setter = std::function<void(int)>;
    using Callback = std::function<void()>;

    // The delay counts from the first update, not from construction.
    TTween(Setter setter, int from, int to, int duration, int delay);
    ~TTween() override = default;

    TTween(const TTween &) = delete;
    TTween &operator=(const TTween &) = delete;

    // Any value outside 1..30 runs linear.
    void SetEaseType(int ease) { m_ease = ease; }
    // Overshoot of the back curves and amplitude of the elastic curves; 0 keeps the default.
    void SetOvershoot(double overshoot) { m_overshoot = overshoot; }
    // Period of the elastic curves; 0 keeps the default (a share of the duration).
    void SetPeriod(double period) { m_period = period; }
    // Further forward passes; -1 (or any negative count) repeats forever. May change while the tween runs.
    void SetRepeatCount(int count) { m_repeatCount = count; }
    // Further passes in alternating direction after the repeats; -1 (or any negative count) forever. May change
    // while the tween runs.
    void SetRoundTripCount(int count) { m_roundTripCount = count; }
    void SetOnComplete(Callback onComplete) { m_onComplete = std::move(onComplete); }
    // True while a pass runs back toward the value the tween started from.
    bool IsReturning() const { return m_returning; }
    // The value this pass runs to, and the milliseconds it has left as of the last update (the delay and the whole
    // pass before the first): what a save keeps of a fade to run it on after a load.
    int GetTarget() const { return static_cast<int>(m_to); }
    int GetRemaining() const;

    bool Update(unsigned int now) override;
    void Cancel() override;
    void Finish() override;

    // The value of curve ease at time t of a pass of length d from b by the change c.
    static double EaseValue(int ease, double t, double b, double c, double d, double overshoot = 0.0,
                            double period = 0.0);
    static double BounceIn(double t, double b, double c, double d);
    static double BounceOut(double t, double b, double c, double d);

private:
    void Set(double value);
    void Complete();

    int m_ease = EASE_TYPE::NONE;
    double m_overshoot = 0.0;
    double m_period = 0.0;
    double m_from;
    double m_to;
    int m_duration;
    int m_delay;
    // Kept apart from the time stamps: any time stamp, 0 included, is a valid start after the clock wraps.
    bool m_started = false;
    unsigned int m_startTime = 0;
    unsigned int m_endTime = 0;
    unsigned int m_lastTime = 0;
    int m_repeatCount = 0;
    int m_roundTripCount = 0;
    bool m_returning = false;
    Setter m_setter;
    Callback m_onComplete;
    bool m_finished = false;
};

} // namespace tavmere
