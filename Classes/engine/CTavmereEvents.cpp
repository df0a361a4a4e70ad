// Things that reach the engine from outside the scenario's own flow: layer mouse events (and the sound and tween
// ends that ride on them), the callbacks of the dialog, the IME and the text field, and the rule of whether the
// game's input reaches the scene.
#include "engine/CTavmere.h"

#include "engine/CEngineSystem.h"
#include "engine/IEngineStage.h"
#include "foundation/StringUtil.h"
#include "platform/CTimer.h"
#include "script/CTavmereVariables.h"
#include "win32/CDialog.h"
#include "win32/CInput.h"

namespace tavmere
{

namespace
{

// The Return or click that closed a dialog or decided an input is still down when the game takes the keys back:
// it counts as held from before, so that it does not also decide the game's next click wait.
void TakeHeldKeysAsOld(CInput *input)
{
    if (input != nullptr)
    {
        const uint32_t now = CTimer::GetInstance()->GetTime();
        input->Update(now);
        input->Update(now);
    }
}

} // namespace

void CTavmere::OnLayerEvent(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block)
{
    m_frameActive = true;
    if (!penetration)
    {
        if (type == ILayer::CLICK)
        {
            if (m_clickEventFired)
            {
                return;
            }
            m_clickEventFired = true;
        }
        else if (type == ILayer::ROLLOVER)
        {
            if (m_rolloverEventFired)
            {
                return;
            }
            m_rolloverEventFired = true;
        }
    }
    switch (m_caret.GetStatus())
    {
    case STATUS::RUN:
    case STATUS::CLICK_WAIT:
    case STATUS::STOP:
    case STATUS::WAIT:
        RunEventBlock(block);
        break;
    default:
        // Transitions, hiding, the backlog and the other waits run it when they end.
        m_queuedEventBlocks.push_back(block);
        break;
    }
}

void CTavmere::OnDialogClosed(int ok, const std::string &text)
{
    const CDialogResult &result = m_system->GetDialogResult();
    if (!result.varName.empty())
    {
        m_variables->SetInt(result.varName, ok);
    }
    if (!result.textVarName.empty())
    {
        // Counted in characters of the game's own character set, so that no character is cut in half.
        const std::string kept = result.textSize != 0 ? SubstringByChars(text, 0, result.textSize, m_charset) : text;
        m_variables->SetString(result.textVarName, kept);
    }
    TakeHeldKeysAsOld(m_input);
    m_callbackWaits.EndWaitOfKind(WAIT_KIND::DIALOG, STATUS::DIALOG);
}

void CTavmere::OnTextFieldChanged(const std::string &variable, const std::string &text)
{
    m_variables->SetString(variable, text);
}

void CTavmere::OnImeFinished()
{
    m_deferredActions.push_back([this]() { m_system->GetIme().reset(); });
    m_deferredActions.push_back([this]() { m_system->GetTextField().reset(); });
    TakeHeldKeysAsOld(m_input);
    m_callbackWaits.EndWaitOfKind(WAIT_KIND::TEXT_FIELD, STATUS::WAIT);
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
