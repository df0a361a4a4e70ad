// The message pages' records: emptied with the engine's boot, and a block recorded on a page, bounded.
#include "engine/CPageRecords.h"

#include "engine/CMistake.h"
#include "engine/ITagMistakes.h"
#include "foundation/BoundedList.h"

namespace tavmere
{

void CPageRecords::Clear()
{
    messages.clear();
    fontStacks.clear();
    carriedIndents.clear();
    pageIndents.clear();
}

std::string CPageRecords::ListNotice(const ITagMistakes &mistakes, const std::string &layer, const CScriptBlock &block,
                                     const char *list)
{
    CMistake notice;
    notice.place = mistakes.TagPlaceOf(block);
    notice.message = list + (" of message layer " + layer);
    return notice.Line();
}

void CPageRecords::Record(const ITagMistakes &mistakes, const std::string &layer, const CScriptBlock &block)
{
    // Past the limit the oldest record of the same tag goes: the scenario repeats that tag, and for "scein"/"sceout"
    // only the last one counts anyway.
    BlockList &records = messages[layer];
    const std::string what =
        records.size() < MESSAGE_RECORD_LIMIT ? std::string() : ListNotice(mistakes, layer, block, "page records");
    AppendBoundedWhere(records, block, MESSAGE_RECORD_LIMIT, what.c_str(),
                       [&block](const CScriptBlock &recorded) { return recorded.GetTagName() == block.GetTagName(); });
}

} // namespace tavmere
