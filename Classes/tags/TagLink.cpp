// The link tags: text printed between "link" and "/link" becomes clickable, and a click runs the link's own block
// as an event block (a jump or call, then the handler tag). The file that was current when the link was made is
// written into the block, so the link leads there wherever the scenario has moved since, and the recorded block
// rebuilds the same link when a saved game is restored.
#include "engine/CTavmere.h"

#include "engine/EngineMessages.h"

#include "text/CLinkableTextLayer.h"

#include <string>

namespace tavmere
{

void CTavmere::TagLink(CScriptBlock &block, bool replay)
{
    if (!block.HasAttribute("file"))
    {
        block.SetAttribute("file", m_caret.m_fileName);
    }
    m_linkBlocks[m_messageLayer] = block;
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        // A click on a link whose place is missing does nothing, and the game may wait for good: the author
        // hears of it with the link's own place, as a "jump" would tell.
        text->BeginLink(GuardedCallback([this, action = block, from = m_caret.m_fileName]() {
            const bool hasPlace = action.HasAttribute("file") || action.HasAttribute("label");
            if (RunEventBlock(action) && hasPlace && m_callStack.size() < MAX_CALL_DEPTH)
            {
                const std::string tag = TagText(action.GetTagName(), {{"file", action.GetAttribute("file")},
                                                                      {"label", action.GetAttribute("label")}});
                LogAt(ERROR, CPlace{from, action.GetLine(), tag}, "%s",
                      MissingPlaceMessage(action.GetAttribute("file")).c_str());
            }
        }));
    }
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

void CTavmere::TagEndLink(CScriptBlock &block, bool replay)
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        text->EndLink();
    }
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

void CTavmere::TagLinkdisable(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        text->DisableLinks();
    }
}

void CTavmere::TagLinkreset(CScriptBlock & /*block*/, bool /*replay*/)
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        text->EnableLinks();
    }
}

} // namespace tavmere
