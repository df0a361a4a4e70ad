// The "ime" tag: text input drawn into the current message layer through the input method, or a text field of
// the engine's own placed over the game picture; the engine waits until Return decides it. Nothing is recorded.
#include "engine/CTavmere.h"

#include "engine/CStage.h"
#include "foundation/StringUtil.h"
#include "text/CLinkableTextLayer.h"
#include "win32/CIme.h"
#include "win32/CTextField.h"

#include <memory>
#include <string>

namespace tavmere
{

void CTavmere::TagIme(CScriptBlock &block, bool /*replay*/)
{
    const std::string variable = block.GetAttribute("varname");
    const std::string &initial = block.GetAttribute("default");
    const auto onChange = [this, variable](const std::string &text) { OnTextFieldChanged(variable, text); };
    const auto onDecide = [this]() { OnImeFinished(); };

    // The wait begins before the input exists: a field may decide (and end it) from its first message.
    const uint32_t token = BeginCallbackWait(WAIT_KIND::TEXT_FIELD, STATUS::WAIT);
    int failed = 0;
    if (block.HasAttribute("type") && block.GetAttribute("type") == "field")
    {
        m_imeRect = CRect(DecimalToInt(block.GetAttribute("left")), DecimalToInt(block.GetAttribute("top")),
                          DecimalToInt(block.GetAttribute("width")), DecimalToInt(block.GetAttribute("height")), true);
        m_textField = std::make_shared<CTextField>();
        const CRect placed = GameToWindowRect(m_imeRect);
        failed = m_textField->Create(placed.GetX(), placed.GetY(), placed.GetWidth(), placed.GetHeight(), initial);
        m_textField->SetOnChange(onChange);
        m_textField->SetOnDecide(onDecide);
    }
    else
    {
        m_ime = std::make_shared<CIme>();
        std::shared_ptr<CTextLayer> layer;
        if (m_stage)
        {
            layer = m_stage->GetCurrentMessageLayer();
        }
        failed = m_ime->Start(layer, 0, 0, initial);
        m_ime->SetOnChange(onChange);
        m_ime->SetOnDecide(onDecide);
    }
    if (failed != 0)
    {
        // Nothing will ever decide the input: the wait ends at once.
        FailCallbackWait(token, block, "the text input could not be opened");
    }
}

} // namespace tavmere
