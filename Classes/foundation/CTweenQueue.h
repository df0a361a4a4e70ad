// A chain of tweens run one after another as a single tween; the "tweenset" tags collect animations into one.
#pragma once

#include "foundation/ITween.h"

#include <deque>

namespace tavmere
{

class CTweenQueue : public ITween
{
public:
    CTweenQueue() = default;
    // Deletes the queued tweens without cancelling or finishing them.
    ~CTweenQueue() override;

    CTweenQueue(const CTweenQueue &) = delete;
    CTweenQueue &operator=(const CTweenQueue &) = delete;

    // Appends a tween; the queue owns it from then on.
    void Add(ITween *tween);

    // Updates the front tween; when it ends, the next one starts with the same time stamp.
    bool Update(unsigned int now) override;
    // Cancels every queued tween, front first; no callbacks run.
    void Cancel() override;
    // Finishes every queued tween in order: each one's final value and callback.
    void Finish() override;

private:
    // Takes every member out, front first, ends it with Cancel or Finish and deletes it.
    void EndAll(void (ITween::*end)());
    void Dispose(ITween *tween);

    std::deque<ITween *> m_tweens;
    // The member whose Update is running; a callback that cancels or finishes the queue meanwhile must not
    // delete it under its own feet.
    ITween *m_running = nullptr;
    bool m_runningRemoved = false;
};

} // namespace tavmere
