// Waits that a callback ends: the token the caret (or a caret of the call stack) carries, the end of the wait it
// names, the cancels of reset, load and layer deletion, and the guard of callbacks that outlive the engine.
#include "engine/CCallbackWaits.h"

#include "engine/CTavmereNames.h"

#include <utility>
#include <vector>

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

CCallbackWaits::CCallbackWaits(std::unique_ptr<ICallbackWaitsHost> host, CCaret &caret, std::deque<CCaret> &callStack)
    : m_host(std::move(host)), m_caret(caret), m_callStack(callStack)
{}

const char *CCallbackWaits::WaitKindName(WAIT_KIND kind)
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

uint32_t CCallbackWaits::BeginCallbackWait(WAIT_KIND kind, STATUS status, const std::string &layer)
{
    // A token is never 0 and never given twice in a session (2^32 waits would take years of frames).
    if (++m_lastWaitToken == 0)
    {
        ++m_lastWaitToken;
    }
    const STATUS before = m_caret.GetStatus();
    m_host->SetStatus(status);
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

bool CCallbackWaits::EndCallbackWait(uint32_t token)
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
        m_host->RunQueuedBlocks();
    }
    else
    {
        // An event block called away from the wait: the caret resumes running when it is returned to.
        caret->RestoreStatus();
    }
    return true;
}

void CCallbackWaits::FailCallbackWait(uint32_t token, const CScriptBlock &block, const std::string &reason)
{
    m_host->LogAt(ERROR, m_host->TagPlaceOf(block), reason);
    EndCallbackWait(token);
}

bool CCallbackWaits::IsCallbackWaitActive(uint32_t token) const
{
    const CCaret *caret = CaretOfToken(m_caret, m_callStack, token);
    return caret != nullptr && caret->GetStatus() == caret->m_waitStatus;
}

void CCallbackWaits::CancelCallbackWaits()
{
    m_caret.ForgetWait();
    for (CCaret &caret : m_callStack)
    {
        caret.ForgetWait();
    }
}

void CCallbackWaits::CancelCallbackWaitsOnLayer(const std::string &path)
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
        const CCaret *caret = CaretOfToken(m_caret, m_callStack, token);
        if (caret != nullptr && caret->GetStatus() == caret->m_waitStatus)
        {
            m_host->LogAt(TRACE, CPlace{m_caret.m_fileName, CPlace::NO_LINE, std::string()},
                          std::string("the ") + WaitKindName(caret->m_waitKind) + " wait ends with its layer " + path);
        }
        EndCallbackWait(token);
    }
}

void CCallbackWaits::EndWaitOfKind(WAIT_KIND kind, STATUS status)
{
    if (m_caret.m_waitToken != 0 && m_caret.m_waitKind == kind)
    {
        EndCallbackWait(m_caret.m_waitToken);
    }
    else if (m_caret.m_waitToken == 0 && m_caret.GetStatus() == status)
    {
        // A wait entered without a token.
        m_host->RunQueuedBlocks();
    }
    // Otherwise the scenario has moved on: a late callback does not force it back to running.
}

std::function<void()> CCallbackWaits::GuardedCallback(std::function<void()> callback) const
{
    return [life = std::weak_ptr<int>(m_life), callback = std::move(callback)]() {
        if (!life.expired() && callback)
        {
            callback();
        }
    };
}

} // namespace tavmere
