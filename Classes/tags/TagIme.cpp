// The "ime" tag: text input drawn into the current message layer through the input method, or a text field of
// the engine's own placed over the game picture; the engine waits until Return decides it. Nothing is recorded.
#include "tags/CSystemTags.h"

#include "engine/CEngineSystem.h"
#include "engine/CStage.h"
#include "foundation/StringUtil.h"
#include "text/CLinkableTextLayer.h"
#include "win32/CIme.h"
#include "win32/CTextField.h"

#include <memory>
#include <string>

namespace tavmere
{

void CSystemTags::TagIme(CScriptBlock &block, bool /*replay*/)
{
    const std::string variable = block.GetAttribute("varname");
    const std::string &initial = block.GetAttribute("default");
    // The context lives as long as the engine's tag table, beyond the input.
    ISystemTagContext &context = m_context;
    const auto onChange = [&context, variable](const std::string &text) { context.OnTextFieldChanged(variable, text); };
    const auto onDecide = [&context]() { context.OnImeFinished(); };

    // The wait begins before the input exists: a field may decide (and end it) from its first message.
    const uint32_t token = m_context.BeginCallbackWait(CCaret::WAIT_KIND::TEXT_FIELD, CCaret::STATUS::WAIT);
    CEngineSystem &system = m_context.GetSystem();
    int failed = 0;
    if (block.HasAttribute("type") && block.GetAttribute("type") == "field")
    {
        CRect &rect = system.GetTextFieldRect();
        rect = CRect(DecimalToInt(block.GetAttribute("left")), DecimalToInt(block.GetAttribute("top")),
                     DecimalToInt(block.GetAttribute("width")), DecimalToInt(block.GetAttribute("height")), true);
        std::shared_ptr<CTextField> &field = system.GetTextField();
        field = std::make_shared<CTextField>();
        const CRect placed = m_context.GameToWindowRect(rect);
        failed = field->Create(placed.GetX(), placed.GetY(), placed.GetWidth(), placed.GetHeight(), initial);
        field->SetOnChange(onChange);
        field->SetOnDecide(onDecide);
    }
    else
    {
        std::shared_ptr<CIme> &ime = system.GetIme();
        ime = std::make_shared<CIme>();
        std::shared_ptr<CTextLayer> layer;
        if (CStage *stage = m_context.GetStage())
        {
            layer = stage->GetCurrentMessageLayer();
        }
        failed = ime->Start(layer, 0, 0, initial);
        ime->SetOnChange(onChange);
        ime->SetOnDecide(onDecide);
    }
    if (failed != 0)
    {
        // Nothing will ever decide the input: the wait ends at once.
        m_context.FailCallbackWait(token, block, "the text input could not be opened");
    }
}

} // namespace tavmere
