// The link tags: text printed between "link" and "/link" becomes clickable, and a click runs the link's own block
// as an event block (a jump or call, then the handler tag). The file that was current when the link was made is
// written into the block, so the link leads there wherever the scenario has moved since, and the recorded block
// rebuilds the same link when a saved game is restored.
#include "tags/CMessageTags.h"

#include "engine/CMessageTextState.h"
#include "engine/CMistake.h"
#include "text/CLinkableTextLayer.h"

#include <string>

namespace tavmere
{

void CMessageTags::TagLink(CScriptBlock &block, bool replay)
{
    IMessageTagContext &context = m_context;
    if (!block.HasAttribute("file"))
    {
        block.SetAttribute("file", context.GetCaretFile());
    }
    CMessageTextState &state = context.GetText();
    state.m_linkBlocks[state.m_messageLayer] = block;
    if (CLinkableTextLayer *text = context.CurrentMessageText())
    {
        // A click on a link whose place is missing does nothing, and the game may wait for good: the author
        // hears of it with the link's own place, as a "jump" would tell. The context lives as long as the engine's
        // tag table, which the guard outlives.
        text->BeginLink(context.GuardedCallback([&context, action = block, from = context.GetCaretFile()]() {
            const bool hasPlace = action.HasAttribute("file") || action.HasAttribute("label");
            if (context.RunEventBlock(action) && hasPlace && context.CanCallDeeper())
            {
                const std::string tag = TagText(action.GetTagName(), {{"file", action.GetAttribute("file")},
                                                                      {"label", action.GetAttribute("label")}});
                context.GetMistakes().ReportError(CPlace{from, action.GetLine(), tag},
                                                  context.MissingPlaceMessage(action.GetAttribute("file")));
            }
        }));
    }
    if (!replay)
    {
        context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagEndLink(CScriptBlock &block, bool replay)
{
    if (CLinkableTextLayer *text = m_context.CurrentMessageText())
    {
        text->EndLink();
    }
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagLinkdisable(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (CLinkableTextLayer *text = m_context.CurrentMessageText())
    {
        text->DisableLinks();
    }
}

void CMessageTags::TagLinkreset(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (CLinkableTextLayer *text = m_context.CurrentMessageText())
    {
        text->EnableLinks();
    }
}

} // namespace tavmere
