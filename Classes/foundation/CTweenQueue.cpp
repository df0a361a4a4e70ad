// A chain of tweens run one after another.
#include "foundation/CTweenQueue.h"

#include "foundation/Log.h"

namespace tavmere
{

CTweenQueue::~CTweenQueue()
{
    for (ITween *tween : m_tweens)
    {
        delete tween;
    }
}

void CTweenQueue::Add(ITween *tween)
{
    if (tween == nullptr)
    {
        Log(LOG_WARNING, "CTweenQueue::Add: no tween given");
        return;
    }
    m_tweens.push_back(tween);
}

void CTweenQueue::Dispose(ITween *tween)
{
    if (tween == m_running)
    {
        m_runningRemoved = true;
    }
    else
    {
        delete tween;
    }
}

bool CTweenQueue::Update(unsigned int now)
{
    if (m_running != nullptr)
    {
        // Re-entered from a member's own setter or callback: the outer call carries on.
        return false;
    }
    while (!m_tweens.empty())
    {
        ITween *front = m_tweens.front();
        m_running = front;
        m_runningRemoved = false;
        const bool ended = front->Update(now);
        m_running = nullptr;
        if (m_runningRemoved)
        {
            // Cancel or Finish of the queue ran inside that update and already took the member out.
            m_runningRemoved = false;
            delete front;
            continue;
        }
        if (!ended)
        {
            return false;
        }
        m_tweens.pop_front();
        delete front;
    }
    return true;
}

void CTweenQueue::EndAll(void (ITween::*end)())
{
    // Each member leaves the queue before it is touched, so a callback that reaches the queue again sees only
    // the ones still waiting.
    while (!m_tweens.empty())
    {
        ITween *tween = m_tweens.front();
        m_tweens.pop_front();
        (tween->*end)();
        Dispose(tween);
    }
}

void CTweenQueue::Cancel()
{
    EndAll(&ITween::Cancel);
}

void CTweenQueue::Finish()
{
    EndAll(&ITween::Finish);
}

} // namespace tavmere
