// The events that layers, sounds and tweens hand the engine with their handler block: run at once while the scenario
// runs or waits for the player, held back while the engine waits for anything else (a transition, hiding, the
// backlog, a callback) until that wait ends; and, without penetration, only the first click and the first rollover
// of a stage update run.
#pragma once

#include "engine/CCaret.h"
#include "engine/ILayerEventSink.h"
#include "script/CScriptBlock.h"

#include <deque>
#include <memory>

namespace tavmere
{

class CTavmere;

// What the events need of the engine that holds them.
class ILayerEventsHost
{
public:
    virtual ~ILayerEventsHost() = default;
    // Runs a stored event block: a jump, a call or a handler tag (CTavmere::RunEventBlock).
    virtual void RunEventBlock(const CScriptBlock &block) = 0;
};

class CLayerEvents final : public ILayerEventSink
{
public:
    // The engine side of the host (engine/CTavmereEvents.cpp).
    static std::unique_ptr<ILayerEventsHost> NewEngineHost(CTavmere &engine);

    // The caret's status decides whether a block runs or waits; frameActive is set by every event that arrives
    // (the frame after it is drawn, whatever became of the event). Both are the engine's and outlive this object.
    CLayerEvents(std::unique_ptr<ILayerEventsHost> host, const CCaret &caret, bool &frameActive)
        : m_host(std::move(host)), m_caret(caret), m_frameActive(frameActive)
    {}
    ~CLayerEvents() = default;
    CLayerEvents(const CLayerEvents &) = delete;
    CLayerEvents &operator=(const CLayerEvents &) = delete;

    void OnLayerEvent(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block) override;
    // A new stage update: its first click and its first rollover run again.
    void StartUpdate()
    {
        m_clickFired = false;
        m_rolloverFired = false;
    }
    // The blocks held back, in the order they came: the ones there now run (a block held back meanwhile waits for
    // the next time); all forgotten (the boot).
    void RunHeldBack();
    void Clear() { m_heldBack.clear(); }
    std::deque<CScriptBlock> &GetHeldBack() { return m_heldBack; }

private:
    std::unique_ptr<ILayerEventsHost> m_host;
    const CCaret &m_caret;
    bool &m_frameActive;
    bool m_clickFired = false;
    bool m_rolloverFired = false;
    std::deque<CScriptBlock> m_heldBack;
};

} // namespace tavmere
