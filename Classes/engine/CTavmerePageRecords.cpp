// The current page's records of the current message layer, which a save and the backlog keep: the engine's entry
// for the tags outside the message family (a voice joins the page for the backlog).
#include "engine/CTavmere.h"

#include "tags/CMessageTags.h"
#include "tags/TagFamily.h"

namespace tavmere
{

void CTavmere::RecordMessageBlock(const CScriptBlock &block)
{
    CMessageTags::RecordPageBlock(*m_tagFamilies->mistakes, m_messageText, *m_saveData, block);
}

} // namespace tavmere
