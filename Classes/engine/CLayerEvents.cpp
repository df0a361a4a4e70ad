// The events that layers, sounds and tweens hand the engine: the once-per-update rule and the blocks held back while
// the engine waits.
#include "engine/CLayerEvents.h"

namespace tavmere
{

void CLayerEvents::OnLayerEvent(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block)
{
    m_frameActive = true;
    if (!penetration)
    {
        if (type == ILayer::CLICK)
        {
            if (m_clickFired)
            {
                return;
            }
            m_clickFired = true;
        }
        else if (type == ILayer::ROLLOVER)
        {
            if (m_rolloverFired)
            {
                return;
            }
            m_rolloverFired = true;
        }
    }
    switch (m_caret.GetStatus())
    {
    case CCaret::STATUS::RUN:
    case CCaret::STATUS::CLICK_WAIT:
    case CCaret::STATUS::STOP:
    case CCaret::STATUS::WAIT:
        m_run(block);
        break;
    default:
        // Transitions, hiding, the backlog and the other waits run it when they end.
        m_heldBack.push_back(block);
        break;
    }
}

void CLayerEvents::RunHeldBack()
{
    std::deque<CScriptBlock> heldBack;
    heldBack.swap(m_heldBack);
    for (const CScriptBlock &block : heldBack)
    {
        m_run(block);
    }
}

} // namespace tavmere
