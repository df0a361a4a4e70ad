// The current page's records of the current message layer, which a save and the backlog keep, and the notice a
// bounded list of a message layer gives when it lets its oldest entry go.
#include "engine/CTavmere.h"

#include "engine/CSaveData.h"
#include "foundation/BoundedList.h"

#include <string>

namespace tavmere
{

std::string CTavmere::StackNotice(const CScriptBlock &block, const char *stack) const
{
    CMistake notice;
    notice.place = TagPlaceOf(block);
    notice.message = stack + (" of message layer " + m_messageLayer);
    return notice.Line();
}

void CTavmere::RecordMessageBlock(const CScriptBlock &block)
{
    // A page that never ends (a loop of tags that print nothing, or of text too short to fill it) would grow its
    // records, and every save, without end. Past the limit the oldest record of the same tag goes: the scenario
    // repeats that tag, and for "scein"/"sceout" only the last one counts anyway.
    CSaveData::BlockList &records = m_saveData->GetMessageRecords()[m_messageLayer];
    const std::string what = records.size() < MESSAGE_RECORD_LIMIT ? std::string() : StackNotice(block, "page records");
    AppendBoundedWhere(records, block, MESSAGE_RECORD_LIMIT, what.c_str(),
                       [&block](const CScriptBlock &recorded) { return recorded.GetTagName() == block.GetTagName(); });
}

} // namespace tavmere
