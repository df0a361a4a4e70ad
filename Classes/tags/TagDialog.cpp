// The "dialog" tag: a message box of the engine's own, with a Cancel button and a text field when asked, while
// the engine waits in its DIALOG status. Nothing is recorded for replay.
#include "tags/CSystemTags.h"

#include "engine/CEngineSystem.h"
#include "foundation/StringUtil.h"
#include "script/CTavmereVariables.h"
#include "win32/CDialog.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"

namespace tavmere
{

void CSystemTags::TagDialog(CScriptBlock &block, bool /*replay*/)
{
    const bool withCancel = block.HasAttribute("varname");
    const bool withField = block.HasAttribute("textfield");
    CDialogResult &result = m_context.GetSystem().GetDialogResult();
    result.varName = withCancel ? block.GetAttribute("varname") : std::string();
    result.textVarName = withField ? block.GetAttribute("textfield") : std::string();
    result.textSize = withField ? DecimalToInt(block.GetAttribute("textfieldsize")) : 0;

    const uint32_t token = m_context.BeginCallbackWait(CCaret::WAIT_KIND::DIALOG, CCaret::STATUS::DIALOG);
    CGameWindow *window = m_context.GetWindow();
    const platform::WindowHandle parent = window != nullptr ? window->GetHwnd() : nullptr;
    CDialog &dialog = m_context.GetDialog();
    ISystemTagContext &context = m_context;
    const int failed =
        dialog.Show(parent, block.GetAttribute("title"), block.GetAttribute("message"), withCancel, withField,
                    [&context](bool ok, const std::string &text) { context.OnDialogClosed(ok ? 1 : 0, text); });
    if (failed == 0 && withField && result.textSize > 0)
    {
        // The player cannot type past the size: what is stored is what the field showed.
        dialog.LimitText(result.textSize);
    }
    CInput *input = m_context.GetInput();
    if (dialog.IsOpen() && input != nullptr)
    {
        // The keys belong to the dialog while it is open: the game reads none as down (the main window stops
        // polling them), not even the one that led here.
        input->Reset();
    }
    if (failed != 0 && !dialog.IsOpen())
    {
        // No dialog will ever call back: the wait ends at once, with the result of a Cancel.
        if (!result.varName.empty())
        {
            m_context.GetVariables().SetInt(result.varName, 0);
        }
        m_context.FailCallbackWait(token, block, "the dialog could not be opened");
    }
}

} // namespace tavmere
