// The message tags' rows of the tag vocabulary and the notices they share: a message layer named between two fixed
// parts, and the line a bounded list of the current message layer gives when it lets its oldest entry go.
#include "tags/CMessageTags.h"

#include "engine/CMessageTextState.h"
#include "engine/CMistake.h"
#include "engine/CSaveData.h"
#include "engine/CTavmereNames.h"
#include "foundation/BoundedList.h"
#include "script/CScriptBlock.h"

#include <string>

namespace tavmere
{

namespace
{

// A row's handler: a handler object on the family's context for the one tag.
template <void (CMessageTags::*handler)(CScriptBlock &, bool)>
constexpr auto Run = &RunFamilyTag<CMessageTags, IMessageTagContext, handler>;

// What a bounded list of a message layer tells when it lets its oldest entry go, with the block's place.
std::string LayerListNotice(const ITagMistakes &mistakes, const std::string &layer, const CScriptBlock &block,
                            const char *list)
{
    CMistake notice;
    notice.place = mistakes.TagPlaceOf(block);
    notice.message = list + (" of message layer " + layer);
    return notice.Line();
}

} // namespace

void IMessageTagContext::RecordMessageBlock(const CScriptBlock &block)
{
    CMessageTags::RecordPageBlock(m_mistakes, m_text, m_saveData, block);
}

void CMessageTags::RecordPageBlock(const ITagMistakes &mistakes, const CMessageTextState &text, CSaveData &saveData,
                                   const CScriptBlock &block)
{
    // A page that never ends (a loop of tags that print nothing, or of text too short to fill it) would grow its
    // records, and every save, without end. Past the limit the oldest record of the same tag goes: the scenario
    // repeats that tag, and for "scein"/"sceout" only the last one counts anyway.
    CSaveData::BlockList &records = saveData.GetMessageRecords()[text.m_messageLayer];
    const std::string what = records.size() < MESSAGE_RECORD_LIMIT
                                 ? std::string()
                                 : LayerListNotice(mistakes, text.m_messageLayer, block, "page records");
    AppendBoundedWhere(records, block, MESSAGE_RECORD_LIMIT, what.c_str(),
                       [&block](const CScriptBlock &recorded) { return recorded.GetTagName() == block.GetTagName(); });
}

const std::vector<CTagFamilyRow> &CMessageTags::GetRows()
{
    static const std::vector<CTagFamilyRow> rows = {
        {{"print"}, "TagPrint", Run<&CMessageTags::TagPrint>, "data"},
        {{"rt"}, "TagRt", Run<&CMessageTags::TagRt>, ""},
        {{"rp"}, "TagRp", Run<&CMessageTags::TagRp>, "backlog"},
        {{"scein"}, "TagScein", Run<&CMessageTags::TagScein>, ""},
        {{"sceout"}, "TagSceout", Run<&CMessageTags::TagSceout>, ""},
        {{"ruby"}, "TagRuby", Run<&CMessageTags::TagRuby>, "text"},
        {{"/ruby"}, "TagEndRuby", Run<&CMessageTags::TagEndRuby>, ""},
        {{"fontdefault"}, "TagFontdefault", Run<&CMessageTags::TagFontdefault>, "<font>"},
        {{"fontinit"}, "TagFontinit", Run<&CMessageTags::TagFontinit>, ""},
        {{"font"}, "TagFont", Run<&CMessageTags::TagFont>, "<font> stack"},
        {{"/font"}, "TagEndFont", Run<&CMessageTags::TagEndFont>, ""},
        {{"prohibit"}, "TagProhibit", Run<&CMessageTags::TagProhibit>, "head foot"},
        {{"indent"}, "TagIndent", Run<&CMessageTags::TagIndent>, "pair nest"},
        {{"link"}, "TagLink", Run<&CMessageTags::TagLink>, "<event>"},
        {{"/link"}, "TagEndLink", Run<&CMessageTags::TagEndLink>, ""},
        {{"linkreset", "linkenable"}, "TagLinkreset", Run<&CMessageTags::TagLinkreset>, ""},
        {{"linkdisable"}, "TagLinkdisable", Run<&CMessageTags::TagLinkdisable>, ""},
        {{"chgmsg"}, "TagChgmsg", Run<&CMessageTags::TagChgmsg>, "id stack layered"},
        {{"/chgmsg"}, "TagEndChgmsg", Run<&CMessageTags::TagEndChgmsg>, ""},
        {{"scetween"},
         "TagScetween",
         Run<&CMessageTags::TagScetween>,
         "mode type param ease diff delay time msec randomdelay"},
        {{"glyph"}, "TagGlyph", Run<&CMessageTags::TagGlyph>, "layer left top rplayer rpleft rptop homing"},
    };
    return rows;
}

std::string CMessageTags::StackNotice(const CScriptBlock &block, const char *stack) const
{
    return LayerListNotice(m_context.GetMistakes(), m_context.GetText().m_messageLayer, block, stack);
}

void CMessageTags::LogLayerNotice(const CScriptBlock &block, const char *before, const char *after)
{
    ITagMistakes &mistakes = m_context.GetMistakes();
    m_context.LogLine(TRACE, mistakes.TagPlaceOf(block),
                      mistakes.GameText(before) + m_context.GetText().m_messageLayer + mistakes.GameText(after));
}

} // namespace tavmere
