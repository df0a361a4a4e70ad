// Waits that a callback ends (a dialog, a text field, a synced tween, a movie, an HTTP result): the token the
// caret carries, so that a callback ends only the wait it was started for, and the cancels of reset, load and
// layer deletion; and the rule of whether the game's input reaches the scene.
#include "engine/CTavmere.h"
#include "engine/IEngineStage.h"

#include "win32/CDialog.h"

namespace tavmere
{

namespace
{

// The path names the layer or a group above it.
bool IsAtOrBelow(const std::string &layer, const std::string &path)
{
    return layer.size() >= path.size() && layer.compare(0, path.size(), path) == 0 &&
           (layer.size() == path.size() || layer[path.size()] == '.');
}

// The caret (the engine's own, else one of the call stack) that carries the token; null when none does.
template <class Caret, class Stack> Caret *CaretOfToken(Caret &current, Stack &stack, uint32_t token)
{
    if (token == 0)
    {
        return nullptr;
    }
    if (current.m_waitToken == token)
    {
        return &current;
    }
    for (Caret &caret : stack)
    {
        if (caret.m_waitToken == token)
        {
            return &caret;
        }
    }
    return nullptr;
}

} // namespace

const char *CTavmere::WaitKindName(WAIT_KIND kind)
{
    switch (kind)
    {
    case WAIT_KIND::DIALOG:
        return "dialog";
    case WAIT_KIND::TEXT_FIELD:
        return "text field";
    case WAIT_KIND::TWEEN:
        return "tween";
    case WAIT_KIND::VIDEO:
        return "video";
    case WAIT_KIND::HTTP:
        return "http";
    case WAIT_KIND::TRANSITION:
        return "transition";
    default:
        return "none";
    }
}

uint32_t CTavmere::BeginCallbackWait(WAIT_KIND kind, STATUS status, const std::string &layer)
{
    // A token is never 0 and never given twice in a session (2^32 waits would take years of frames).
    if (++m_lastWaitToken == 0)
    {
        ++m_lastWaitToken;
    }
    const STATUS before = m_caret.GetStatus();
    SetStatus(status);
    if (m_caret.GetStatus() != status)
    {
        // While a saved game is replayed nothing waits: the token is stale from the start.
        return m_lastWaitToken;
    }
    if (m_caret.GetPreviousStatus() == status)
    {
        // A wait started from the same status (a second wait replacing the first) must still resume running.
        m_caret.SetPreviousStatus(before == status ? STATUS::RUN : before);
    }
    m_caret.m_waitToken = m_lastWaitToken;
    m_caret.m_waitKind = kind;
    m_caret.m_waitStatus = status;
    m_caret.m_waitLayer = layer;
    return m_lastWaitToken;
}

bool CTavmere::EndCallbackWait(uint32_t token)
{
    CCaret *caret = CaretOfToken(m_caret, m_callStack, token);
    if (caret == nullptr)
    {
        return false;
    }
    caret->ForgetWait();
    if (caret->GetStatus() != caret->m_waitStatus)
    {
        // The scenario has moved on: the late callback must not force it back to running.
        return false;
    }
    if (caret == &m_caret)
    {
        RunQueuedBlocks();
    }
    else
    {
        // An event block called away from the wait: the caret resumes running when it is returned to.
        caret->RestoreStatus();
    }
    return true;
}

void CTavmere::FailCallbackWait(uint32_t token, const CScriptBlock &block, const std::string &reason)
{
    LogAt(ERROR, m_log.TagPlaceOf(block), "%s", reason.c_str());
    EndCallbackWait(token);
}

bool CTavmere::IsCallbackWaitActive(uint32_t token) const
{
    const CCaret *caret = CaretOfToken(m_caret, m_callStack, token);
    return caret != nullptr && caret->GetStatus() == caret->m_waitStatus;
}

void CTavmere::CancelCallbackWaits()
{
    m_caret.ForgetWait();
    for (CCaret &caret : m_callStack)
    {
        caret.ForgetWait();
    }
}

void CTavmere::CancelCallbackWaitsOnLayer(const std::string &path)
{
    if (path.empty())
    {
        return;
    }
    // The call stack first: ending the current caret's wait may run event blocks that change the stack.
    std::vector<uint32_t> tokens;
    for (const CCaret &caret : m_callStack)
    {
        if (caret.m_waitToken != 0 && !caret.m_waitLayer.empty() && IsAtOrBelow(caret.m_waitLayer, path))
        {
            tokens.push_back(caret.m_waitToken);
        }
    }
    if (m_caret.m_waitToken != 0 && !m_caret.m_waitLayer.empty() && IsAtOrBelow(m_caret.m_waitLayer, path))
    {
        tokens.push_back(m_caret.m_waitToken);
    }
    for (uint32_t token : tokens)
    {
        if (IsCallbackWaitActive(token))
        {
            LogAt(TRACE, CPlace{m_caret.m_fileName, CPlace::NO_LINE, std::string()},
                  "the %s wait ends with its layer %s",
                  WaitKindName(m_caret.m_waitToken == token ? m_caret.m_waitKind : WAIT_KIND::NONE), path.c_str());
        }
        EndCallbackWait(token);
    }
}

std::function<void()> CTavmere::GuardedCallback(std::function<void()> callback) const
{
    return [life = std::weak_ptr<int>(m_life), callback = std::move(callback)]() {
        if (!life.expired() && callback)
        {
            callback();
        }
    };
}

bool CTavmere::IsSceneInputOpen()
{
    const STATUS status = m_caret.GetStatus();
    return status != STATUS::VIDEO && status != STATUS::DIALOG && !m_stageCalls->IsVideoPlaying() && !IsDialogOpen();
}

bool CTavmere::IsDialogOpen()
{
    return m_dialog && m_dialog->IsOpen();
}

} // namespace tavmere
