// The events that layers, sounds and tweens hand the engine with their handler block: run at once while the scenario
// runs or waits for the player, held back while the engine waits for anything else (a transition, hiding, the
// backlog, a callback) until that wait ends; and, without penetration, only the first click and the first rollover
// of a stage update run.
#pragma once

#include "engine/CCaret.h"
#include "graphics/ILayer.h"
#include "script/CScriptBlock.h"

#include <deque>
#include <functional>

namespace tavmere
{

class CLayerEvents final
{
public:
    // Runs a stored event block: a jump, a call or a handler tag (the engine's CTavmere::RunEventBlock).
    using RunEventBlock = std::function<void(const CScriptBlock &block)>;

    // The caret's status decides whether a block runs or waits; frameActive is set by every event that arrives
    // (the frame after it is drawn, whatever became of the event). Both are the engine's and outlive this object.
    CLayerEvents(RunEventBlock run, const CCaret &caret, bool &frameActive)
        : m_run(std::move(run)), m_caret(caret), m_frameActive(frameActive)
    {}
    ~CLayerEvents() = default;
    CLayerEvents(const CLayerEvents &) = delete;
    CLayerEvents &operator=(const CLayerEvents &) = delete;

    // A layer's mouse event (also a sound's end and a tween's end: type CLICK, penetration true) with its handler.
    void OnLayerEvent(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block);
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
    RunEventBlock m_run;
    const CCaret &m_caret;
    bool &m_frameActive;
    bool m_clickFired = false;
    bool m_rolloverFired = false;
    std::deque<CScriptBlock> m_heldBack;
};

} // namespace tavmere
