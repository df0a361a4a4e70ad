// The waits for the player: their deadlines and text appearing, their telling on standard output, and the commands
// requested for the next click wait or stop.
#include "engine/CPlayerWaits.h"

#include "engine/CMessageTextState.h"
#include "engine/EngineMessages.h"
#include "engine/IEngineStage.h"
#include "foundation/StandardStreams.h"
#include "text/CLinkableTextLayer.h"

#include <string>

namespace tavmere
{

CPlayerWaits::CPlayerWaits(std::unique_ptr<IPlayerWaitsHost> host, CCaret &caret,
                           const std::unique_ptr<IEngineStage> &stageCalls, const CMessageTextState &messageText)
    : m_host(std::move(host)), m_caret(caret), m_stageCalls(stageCalls), m_messageText(messageText)
{}

void CPlayerWaits::Reset(bool tellWaits)
{
    m_requests = {};
    m_tellWaits = tellWaits;
    m_waitTold = false;
}

void CPlayerWaits::SetWaitDeadline(uint32_t delay)
{
    const uint32_t deadline = m_host->GetTime() + delay;
    m_caret.m_deadline = deadline != 0 ? deadline : 1;
}

void CPlayerWaits::PlayWaitAppearance(bool untilShown)
{
    if (!untilShown)
    {
        // Skipped text appears at once.
        m_stageCalls->PlayAppearanceTweens();
        return;
    }
    // Also while skipping: the wait is for these tweens.
    CLinkableTextLayer *text = m_stageCalls->CurrentMessageText();
    if (text != nullptr)
    {
        text->PlayTweens(CMessageTextState::TweenListOf(m_messageText.m_inTweens, m_messageText.m_messageLayer), true);
    }
}

void CPlayerWaits::WaitOneFrame()
{
    m_host->SetStatus(CCaret::STATUS::WAIT);
    SetWaitDeadline(0);
}

void CPlayerWaits::OnStatusEntered(CCaret::STATUS status)
{
    using STATUS = CCaret::STATUS;
    if (status == STATUS::END && !m_hasWaited)
    {
        // After reported mistakes the likely cause is among them (a line eaten as a line command ends in "@" too):
        // the author is sent there instead of to a guess.
        WriteStandardError(
            std::string(m_host->HasReportedMistakes() ? MSG_ENDED_WITHOUT_WAIT_AFTER_ERRORS : MSG_ENDED_WITHOUT_WAIT) +
            "\n");
    }
    if (status != STATUS::RUN && status != STATUS::END)
    {
        m_hasWaited = true;
    }
    if (status == STATUS::CLICK_WAIT)
    {
        m_waitTold = false;
    }
    else if (status == STATUS::STOP)
    {
        TellWait("stopped");
    }
}

void CPlayerWaits::TellClickWaitReady()
{
    if (!m_waitTold)
    {
        TellWait("waiting for a click");
    }
}

bool CPlayerWaits::RequestCommand(const std::string &command)
{
    // In the order of REQUEST.
    static const char *const NAMES[] = {"rclick", "hide", "backlog"};
    for (size_t which = 0; which < m_requests.size(); ++which)
    {
        if (command == NAMES[which])
        {
            m_requests[which] = true;
            return true;
        }
    }
    return false;
}

void CPlayerWaits::TellWait(const char *what)
{
    m_waitTold = true;
    if (m_tellWaits)
    {
        WriteStandardOutput(std::string("tavmere: ") + what + "\n");
    }
}

} // namespace tavmere
