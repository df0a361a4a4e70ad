// The layer tags' tween chain and transition handle.
#include "engine/CLayerTweens.h"

#include "foundation/CTweenQueue.h"

namespace tavmere
{

CLayerTweens::CLayerTweens() = default;

CLayerTweens::~CLayerTweens() = default;

void CLayerTweens::OpenChain()
{
    if (!m_chain)
    {
        m_chain = std::make_unique<CTweenQueue>();
        m_chainWait.reset();
    }
}

CTweenQueue *CLayerTweens::ReleaseChain()
{
    return m_chain.release();
}

void CLayerTweens::DropChain()
{
    m_chain.reset();
    m_chainLayers.clear();
}

} // namespace tavmere
