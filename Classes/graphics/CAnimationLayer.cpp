// The frame animation layer.
#include "graphics/CAnimationLayer.h"

#include "graphics/FrameSignature.h"
#include "platform/CTimer.h"

namespace tavmere
{

const IDisplayObject *CAnimationLayer::FirstFrame() const
{
    auto it = m_frames.find(0);
    return it != m_frames.end() ? it->second.get() : nullptr;
}

int CAnimationLayer::GetRight() const
{
    const IDisplayObject *first = FirstFrame();
    return first ? first->GetRight() : m_left;
}

int CAnimationLayer::GetBottom() const
{
    const IDisplayObject *first = FirstFrame();
    return first ? first->GetBottom() : m_top;
}

int CAnimationLayer::GetWidth() const
{
    const IDisplayObject *first = FirstFrame();
    return first ? first->GetWidth() : 0;
}

int CAnimationLayer::GetHeight() const
{
    const IDisplayObject *first = FirstFrame();
    return first ? first->GetHeight() : 0;
}

IDisplayObject *CAnimationLayer::Clone(bool copyProperties) const
{
    CAnimationLayer *clone = new CAnimationLayer();
    if (copyProperties)
    {
        clone->CopyProperties(*this);
        clone->m_frames = m_frames;
        clone->m_startTime = m_startTime;
    }
    return clone;
}

void CAnimationLayer::Start(const std::shared_ptr<IDisplayObject> &firstFrame)
{
    m_startTime = CTimer::GetInstance()->GetTime();
    m_frames.clear();
    m_frames[0] = firstFrame;
}

void CAnimationLayer::AddFrame(const std::shared_ptr<IDisplayObject> &frame, uint32_t timeMs)
{
    m_frames[timeMs] = frame;
}

void CAnimationLayer::AddToFrameSignature(float alpha) const
{
    CDisplayObject::AddToFrameSignature(alpha);
    CFrameSignature::AddClock(CTimer::GetInstance()->GetTime());
}

void CAnimationLayer::OnDraw(const CMatrix2D &world, float alpha, int)
{
    const uint32_t now = CTimer::GetInstance()->GetTime();
    // Each loop entry moves the start time on by its own time; an animation not drawn for a long time
    // catches up here. The walk is bounded: a loop entry at time 0 would never move the start time, and
    // a huge gap is reduced in one step instead of one loop per iteration.
    for (;;)
    {
        const uint32_t elapsed = now - m_startTime;
        uint32_t previous = 0;
        bool looped = false;
        for (const auto &entry : m_frames)
        {
            if (entry.first > elapsed)
            {
                auto it = m_frames.find(previous);
                if (it != m_frames.end() && it->second)
                    it->second->Draw(world, alpha);
                return;
            }
            if (!entry.second)
            {
                if (entry.first == 0)
                    return; // a loop of length zero shows nothing
                m_startTime += (elapsed / entry.first) * entry.first;
                looped = true;
                break;
            }
            previous = entry.first;
        }
        if (!looped)
            return; // past the last entry of a sequence without a loop: nothing is shown
    }
}

} // namespace tavmere
