// The "dialog" tag: a message box of the engine's own, with a Cancel button and a text field when asked, while
// the engine waits in its DIALOG status. Nothing is recorded for replay.
#include "engine/CTavmere.h"

#include "foundation/StringUtil.h"
#include "script/CTavmereVariables.h"
#include "win32/CDialog.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"

namespace tavmere
{

void CTavmere::TagDialog(CScriptBlock &block, bool /*replay*/)
{
    const bool withCancel = block.HasAttribute("varname");
    const bool withField = block.HasAttribute("textfield");
    m_dialogVarName = withCancel ? block.GetAttribute("varname") : std::string();
    m_dialogTextVarName = withField ? block.GetAttribute("textfield") : std::string();
    m_dialogTextSize = withField ? DecimalToInt(block.GetAttribute("textfieldsize")) : 0;

    const uint32_t token = BeginCallbackWait(WAIT_KIND::DIALOG, STATUS::DIALOG);
    const platform::WindowHandle parent = m_window != nullptr ? m_window->GetHwnd() : nullptr;
    const int failed =
        m_dialog->Show(parent, block.GetAttribute("title"), block.GetAttribute("message"), withCancel, withField,
                       [this](bool ok, const std::string &text) { OnDialogClosed(ok ? 1 : 0, text); });
    if (failed == 0 && withField && m_dialogTextSize > 0)
    {
        // The player cannot type past the size: what is stored is what the field showed.
        m_dialog->LimitText(m_dialogTextSize);
    }
    if (m_dialog->IsOpen() && m_input != nullptr)
    {
        // The keys belong to the dialog while it is open: the game reads none as down (the main window stops
        // polling them), not even the one that led here.
        m_input->Reset();
    }
    if (failed != 0 && !m_dialog->IsOpen())
    {
        // No dialog will ever call back: the wait ends at once, with the result of a Cancel.
        if (!m_dialogVarName.empty())
        {
            m_variables->SetInt(m_dialogVarName, 0);
        }
        FailCallbackWait(token, block, "the dialog could not be opened");
    }
}

} // namespace tavmere
