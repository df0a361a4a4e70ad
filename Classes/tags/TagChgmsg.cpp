// The message-layer tags: which message layer the text, font, link and tween tags act on. A layer is made on
// its first selection and starts with the default text settings; the previous layer can be remembered on a
// stack and returned to. The current name and the stack are saved with the engine state.
#include "tags/CMessageTags.h"

#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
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

void CMessageTags::TagChgmsg(CScriptBlock &block, bool /*replay*/)
{
    // A message layer may enter the layer tree under its name.
    if (m_context.RefuseLayerPath(block, "id"))
    {
        return;
    }
    CMessageTextState &state = m_context.GetText();
    const std::string name =
        block.HasAttribute("id") ? block.GetAttribute("id") : std::to_string(m_context.GetRandom());
    const bool known = state.m_fontStacks.count(name) != 0 || m_context.HasMessageLayer(name);
    const size_t made = state.m_fontStacks.size();
    if (!known && made >= MESSAGE_LAYER_LIMIT)
    {
        // Every layer made stays with its text and settings in every save: a scenario making new ones in a loop
        // (random names too) would grow them without end. The current layer stays selected.
        ITagMistakes &mistakes = m_context.GetMistakes();
        mistakes.ReportError(mistakes.TagPlaceOf(block), "no new message layer " + name + ": the game has made " +
                                                             std::to_string(made) + ", the most it may");
        return;
    }
    if (block.GetAttribute("stack") != "0")
    {
        // A scenario that switches without ever returning would grow the stack, and every save, without end.
        const std::string list =
            state.m_messageLayerStack.size() < STACK_LIMIT ? std::string() : StackNotice(block, "message-layer stack");
        AppendBounded(state.m_messageLayerStack, state.m_messageLayer, STACK_LIMIT, list.c_str());
    }
    // The glyph shown belongs to the layer being left: it is taken off that layer's text before the switch.
    m_context.HideClickGlyph();
    state.m_messageLayer = name;
    int mode = 0;
    if (block.HasAttribute("layered"))
    {
        mode = block.GetAttribute("layered") != "0" ? 1 : -1;
    }
    m_context.SelectMessageLayer(state.m_messageLayer, mode);
    if (state.m_fontStacks.count(state.m_messageLayer) == 0)
    {
        // The first selection: the layer starts with the default settings, also on its first page's record.
        m_context.SetMessageLayerFont(state.m_defaultFont);
        std::deque<CFontProperty> &stack = state.m_fontStacks[state.m_messageLayer];
        stack.push_back(state.m_defaultFont);
        m_context.GetPageRecords().fontStacks[state.m_messageLayer] = stack;
    }
    m_context.GetVariables().SetString("s.current_message_layer", state.m_messageLayer);
    LogLayerNotice(block, MSG_LAYER_CHANGED_BEFORE, MSG_LAYER_CHANGED_AFTER);
}

void CMessageTags::TagEndChgmsg(CScriptBlock &block, bool /*replay*/)
{
    CMessageTextState &state = m_context.GetText();
    if (state.m_messageLayerStack.empty())
    {
        LogLayerNotice(block, MSG_CHGMSG_NOT_OPEN_BEFORE, MSG_CHGMSG_NOT_OPEN_AFTER);
        return;
    }
    m_context.HideClickGlyph();
    state.m_messageLayer = state.m_messageLayerStack.back();
    state.m_messageLayerStack.pop_back();
    m_context.SelectMessageLayer(state.m_messageLayer, 0);
    m_context.GetVariables().SetString("s.current_message_layer", state.m_messageLayer);
    LogLayerNotice(block, MSG_LAYER_CHANGED_BEFORE, MSG_LAYER_CHANGED_AFTER);
}

} // namespace tavmere
