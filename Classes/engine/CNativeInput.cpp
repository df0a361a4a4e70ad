// The dialog, the IME and the text field on the engine's side: their callbacks, the game screen's place in the
// window, and the rule of whether the game's input reaches the scene.
#include "engine/CNativeInput.h"

#include "engine/CCallbackWaits.h"
#include "engine/CEngineSystem.h"
#include "engine/IEngineStage.h"
#include "foundation/StringUtil.h"
#include "foundation/WrappingInt.h"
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

void CNativeInput::OnDialogClosed(int ok, const std::string &text)
{
    const CDialogResult &result = m_parts.system->GetDialogResult();
    CTavmereVariables &variables = *m_parts.variables;
    if (!result.varName.empty())
    {
        variables.SetInt(result.varName, ok);
    }
    if (!result.textVarName.empty())
    {
        // Counted in characters of the game's own character set, so that no character is cut in half.
        const std::string kept =
            result.textSize != 0 ? SubstringByChars(text, 0, result.textSize, m_parts.charset) : text;
        variables.SetString(result.textVarName, kept);
    }
    TakeHeldKeysAsOld(m_parts.input);
    m_parts.callbackWaits.EndWaitOfKind(CCaret::WAIT_KIND::DIALOG, CCaret::STATUS::DIALOG);
}

void CNativeInput::OnTextFieldChanged(const std::string &variable, const std::string &text)
{
    m_parts.variables->SetString(variable, text);
}

void CNativeInput::OnImeFinished()
{
    m_parts.deferredActions.push_back([this]() { m_parts.system->GetIme().reset(); });
    m_parts.deferredActions.push_back([this]() { m_parts.system->GetTextField().reset(); });
    TakeHeldKeysAsOld(m_parts.input);
    m_parts.callbackWaits.EndWaitOfKind(CCaret::WAIT_KIND::TEXT_FIELD, CCaret::STATUS::WAIT);
}

CRect CNativeInput::GameToWindowRect(const CRect &gameRect) const
{
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    m_parts.stageCalls->GetScreenPlacement(scale, offsetX, offsetY);
    // Scripts choose the rectangle: values beyond the int range (and NaN, as 0) are held at its ends.
    return CRect(SaturatingFloatToInt(static_cast<float>(gameRect.GetX()) * scale + offsetX),
                 SaturatingFloatToInt(static_cast<float>(gameRect.GetY()) * scale + offsetY),
                 SaturatingFloatToInt(static_cast<float>(gameRect.GetWidth()) * scale),
                 SaturatingFloatToInt(static_cast<float>(gameRect.GetHeight()) * scale), true);
}

bool CNativeInput::IsSceneInputOpen() const
{
    const CCaret::STATUS status = m_parts.caret.GetStatus();
    const std::shared_ptr<CDialog> &dialog = m_parts.dialog;
    return status != CCaret::STATUS::VIDEO && status != CCaret::STATUS::DIALOG &&
           !m_parts.stageCalls->IsVideoPlaying() && !(dialog && dialog->IsOpen());
}

} // namespace tavmere
