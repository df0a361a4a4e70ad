// The message pages' records of a game: under each message layer's name, the blocks of its current page that a
// restored game runs again (text, ruby, voices, scene fades), the page's font stack and indents, and the indent a
// page carries into the next. The message and sound tags keep them; a game save writes and reads them as fields.
#pragma once

#include "script/CScriptBlock.h"
#include "text/CFontProperty.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace tavmere
{

class ITagMistakes;

struct CPageRecords
{
    using BlockList = std::vector<CScriptBlock>;
    using BlockListMap = std::map<std::string, BlockList>;
    using BlockMap = std::map<std::string, CScriptBlock>;
    using FontStack = std::deque<CFontProperty>;
    using FontStackMap = std::map<std::string, FontStack>;

    BlockListMap messages;
    FontStackMap fontStacks;
    BlockMap carriedIndents;
    BlockMap pageIndents;

    void Clear();
    // The block joins the records of the message layer's page. A page that never ends (a loop of tags that print
    // nothing, or of text too short to fill it) would grow its records, and every save, without end: past the limit
    // the oldest record of the same tag goes, told through the families' object for mistakes.
    void Record(const ITagMistakes &mistakes, const std::string &layer, const CScriptBlock &block);
    // What a bounded list of a message layer tells when it lets its oldest entry go, with the block's place.
    static std::string ListNotice(const ITagMistakes &mistakes, const std::string &layer, const CScriptBlock &block,
                                  const char *list);
};

} // namespace tavmere
