// The tweens the layer tags keep from one tag to the next: the chain collected between "tweenset" and "/tweenset"
// (its tweens, the layers they animate and the wait token of a synced one) and the registry handle of the running
// screen transition's tween, which the frame may finish early. The engine owns it; a boot ends the transition and
// drops an open chain.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace tavmere
{

class CTweenQueue;

class CLayerTweens
{
public:
    CLayerTweens();
    // A chain still being collected has never been handed to the registry: it goes with its keeper.
    ~CLayerTweens();
    CLayerTweens(const CLayerTweens &) = delete;
    CLayerTweens &operator=(const CLayerTweens &) = delete;

    // The open chain; null while none is open.
    CTweenQueue *GetChain() const { return m_chain.get(); }
    // A new, empty chain without a wait token, when none is open.
    void OpenChain();
    // The open chain handed over to the caller (null when none was open); its layers and wait stay until taken.
    CTweenQueue *ReleaseChain();
    // The open chain deleted and its layers forgotten (its wait token stays: the caret's waits go another way).
    void DropChain();
    // The layer ids the open chain's tweens animate.
    std::set<std::string> &GetChainLayers() { return m_chainLayers; }
    // The wait token of a synced tween in the open chain, filled in when "/tweenset" starts the wait (the chain
    // runs only from there on); null while no tween of the open chain is synced.
    std::shared_ptr<uint32_t> &GetChainWait() { return m_chainWait; }

    // The registry handle of the running transition's tween (0: none started since the boot).
    int GetTransitionTween() const { return m_transitionTween; }
    void SetTransitionTween(int handle) { m_transitionTween = handle; }

private:
    std::unique_ptr<CTweenQueue> m_chain;
    std::set<std::string> m_chainLayers;
    std::shared_ptr<uint32_t> m_chainWait;
    int m_transitionTween = 0;
};

} // namespace tavmere
