// Waits that a callback ends (a dialog, a text field, a synced tween, a movie, an HTTP result, a transition): the
// token the caret carries, so that a callback ends only the wait it was started for, the cancels of reset, load and
// layer deletion, and the guard for callbacks that outlive the engine.
#pragma once

#include "engine/CCaret.h"
#include "engine/CMistake.h"
#include "script/CScriptBlock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace tavmere
{

class CTavmere;

// What the waits need of the engine that holds them.
class ICallbackWaitsHost
{
public:
    virtual ~ICallbackWaitsHost() = default;
    // Enters the status the engine's way (CTavmere::SetStatus): while a saved game is replayed it is refused.
    virtual void SetStatus(CCaret::STATUS status) = 0;
    // Ends the caret's wait status: back to the status before it, then the event blocks held back meanwhile
    // (CTavmere::RunQueuedBlocks).
    virtual void RunQueuedBlocks() = 0;
    // A line at its level about a place of a scenario (CTavmere::LogAt), and the place of a block's tag
    // (CTavmere::TagPlaceOf).
    virtual void LogAt(int level, const CPlace &place, const std::string &line) = 0;
    virtual CPlace TagPlaceOf(const CScriptBlock &block) const = 0;
};

class CCallbackWaits
{
public:
    using STATUS = CCaret::STATUS;
    using WAIT_KIND = CCaret::WAIT_KIND;

    // The engine side of the host (engine/CTavmereStatus.cpp).
    static std::unique_ptr<ICallbackWaitsHost> NewEngineHost(CTavmere &engine);

    // caret and callStack are the engine's; both outlive this object.
    CCallbackWaits(std::unique_ptr<ICallbackWaitsHost> host, CCaret &caret, std::deque<CCaret> &callStack);
    ~CCallbackWaits() = default;
    CCallbackWaits(const CCallbackWaits &) = delete;
    CCallbackWaits &operator=(const CCallbackWaits &) = delete;

    // The log name of a wait's kind ("dialog", "text field", ...).
    static const char *WaitKindName(WAIT_KIND kind);

    // A tag handler that starts something which reports back later (a dialog, a text field, a synced tween, a
    // movie, an HTTP request) does, in this order:
    //   const uint32_t token = waits.BeginCallbackWait(WAIT_KIND::DIALOG, STATUS::DIALOG);
    //   if (<start the producer, its callback calling EndCallbackWait(token)> fails)
    //       waits.FailCallbackWait(token, block, "why it could not start");
    // BeginCallbackWait enters the status (through the host's SetStatus) and returns a token (never 0) that the
    // caret carries; the token is the only thing the callback keeps. The layer path (optional) is the layer the
    // wait depends on: CancelCallbackWaitsOnLayer ends the wait when that layer (or a group above it) is deleted.
    uint32_t BeginCallbackWait(WAIT_KIND kind, STATUS status, const std::string &layer = std::string());
    // Ends the wait of the token: the caret returns to the status it had before the wait and the event blocks
    // held back meanwhile run. A caret that an event block called away from the wait resumes when it is returned
    // to. A stale token ends nothing and returns false: the wait was cancelled (reset, load, reboot, its layer
    // deleted), a jump replaced the caret, another wait replaced it, or the caret moved on into another status.
    // Safe to call from any callback, also after the engine moved on.
    bool EndCallbackWait(uint32_t token);
    // The producer could not start: logs "file(line): [tag] reason" at level 1 and ends the wait at once.
    void FailCallbackWait(uint32_t token, const CScriptBlock &block, const std::string &reason);
    // True while the token's wait stands (on the caret or on a caret of the call stack).
    bool IsCallbackWaitActive(uint32_t token) const;
    // Every callback wait forgotten (their callbacks become stale); the boot calls it, so reset, load and reboot
    // cancel every wait.
    void CancelCallbackWaits();
    // The waits that depend on the layer at the path or on a layer below it end now (the scenario resumes);
    // a tag that deletes layers calls it with each deleted path. Message layers are named "~" + name.
    void CancelCallbackWaitsOnLayer(const std::string &path);
    // A callback of the kind arrived (the dialog closed, the text field decided): it ends the caret's wait of that
    // kind, or a wait in the status entered without a token; nothing when the scenario has moved on.
    void EndWaitOfKind(WAIT_KIND kind, STATUS status);
    // A callback that does nothing once this object (and so the engine) is gone: for tween, sound and timer
    // callbacks that may outlive the engine in a process-wide registry.
    std::function<void()> GuardedCallback(std::function<void()> callback) const;
    // From here on the guarded callbacks do nothing (the engine is going).
    void EndGuard() { m_life.reset(); }

private:
    std::unique_ptr<ICallbackWaitsHost> m_host;
    CCaret &m_caret;
    std::deque<CCaret> &m_callStack;
    // The last token a callback wait was given (tokens only grow; 0 is never given).
    uint32_t m_lastWaitToken = 0;
    // Alive as long as this object, or until the guard ends: guarded callbacks hold it weakly.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace tavmere
