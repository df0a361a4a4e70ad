// The message-layer tags: which message layer the text, font, link and tween tags act on. A layer is made on
// its first selection and starts with the default text settings; the previous layer can be remembered on a
// stack and returned to. The current name and the stack are saved with the engine state.
#include "engine/CTavmere.h"

#include "engine/CSaveData.h"
#include "engine/CStage.h"
#include "foundation/BoundedList.h"
#include "script/CTavmereVariables.h"

#include <string>

namespace tavmere
{

namespace
{

// The notices name a layer in their middle; the name goes in as an argument, never as part of a format.
const char *const MSG_LAYER_CHANGED_BEFORE = "メッセージレイヤーが ";
const char *const MSG_LAYER_CHANGED_AFTER = " に変更されました。";
const char *const MSG_CHGMSG_NOT_OPEN_BEFORE = "対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは ";
const char *const MSG_CHGMSG_NOT_OPEN_AFTER = " です。";

} // namespace

void CTavmere::LogLayerNotice(const CScriptBlock &block, const char *before, const char *after)
{
    LogAt(TRACE, TagPlaceOf(block), "%s%s%s", GameText(before).c_str(), m_messageLayer.c_str(),
          GameText(after).c_str());
}

void CTavmere::TagChgmsg(CScriptBlock &block, bool /*replay*/)
{
    // A message layer may enter the layer tree under its name.
    if (RefuseLayerPath(block, "id"))
    {
        return;
    }
    const std::string name = block.HasAttribute("id") ? block.GetAttribute("id") : std::to_string(m_random());
    const bool known = m_fontStacks.count(name) != 0 || (m_stage && m_stage->GetMessageLayers().count(name) != 0);
    const size_t made = m_fontStacks.size();
    if (!known && made >= MESSAGE_LAYER_LIMIT)
    {
        // Every layer made stays with its text and settings in every save: a scenario making new ones in a loop
        // (random names too) would grow them without end. The current layer stays selected.
        LogAt(ERROR, TagPlaceOf(block), "no new message layer %s: the game has made %zu, the most it may", name.c_str(),
              made);
        return;
    }
    if (block.GetAttribute("stack") != "0")
    {
        // A scenario that switches without ever returning would grow the stack, and every save, without end.
        const std::string list =
            m_messageLayerStack.size() < STACK_LIMIT ? std::string() : StackNotice(block, "message-layer stack");
        AppendBounded(m_messageLayerStack, m_messageLayer, STACK_LIMIT, list.c_str());
    }
    // The glyph shown belongs to the layer being left: it is taken off that layer's text before the switch.
    HideClickGlyph();
    m_messageLayer = name;
    int mode = 0;
    if (block.HasAttribute("layered"))
    {
        mode = block.GetAttribute("layered") != "0" ? 1 : -1;
    }
    SelectMessageLayer(m_messageLayer, mode);
    if (m_fontStacks.count(m_messageLayer) == 0)
    {
        // The first selection: the layer starts with the default settings, also on its first page's record.
        SetMessageLayerFont(m_defaultFont);
        std::deque<CFontProperty> &stack = m_fontStacks[m_messageLayer];
        stack.push_back(m_defaultFont);
        m_saveData->GetPageFontStacks()[m_messageLayer] = stack;
    }
    m_variables->SetString("s.current_message_layer", m_messageLayer);
    LogLayerNotice(block, MSG_LAYER_CHANGED_BEFORE, MSG_LAYER_CHANGED_AFTER);
}

void CTavmere::TagEndChgmsg(CScriptBlock &block, bool /*replay*/)
{
    if (m_messageLayerStack.empty())
    {
        LogLayerNotice(block, MSG_CHGMSG_NOT_OPEN_BEFORE, MSG_CHGMSG_NOT_OPEN_AFTER);
        return;
    }
    HideClickGlyph();
    m_messageLayer = m_messageLayerStack.back();
    m_messageLayerStack.pop_back();
    SelectMessageLayer(m_messageLayer, 0);
    m_variables->SetString("s.current_message_layer", m_messageLayer);
    LogLayerNotice(block, MSG_LAYER_CHANGED_BEFORE, MSG_LAYER_CHANGED_AFTER);
}

} // namespace tavmere
