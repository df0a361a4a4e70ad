// The message tags' rows of the tag vocabulary and the notices they share: a message layer named between two fixed
// parts, and the line a bounded list of the current message layer gives when it lets its oldest entry go.
#include "tags/CMessageTags.h"

#include "engine/CMessageTextState.h"
#include "engine/CMistake.h"
#include "engine/CPageRecords.h"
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

} // namespace

// The block is recorded under whichever message layer is current at the call, so a "chgmsg" before
// it changes which layer's page it joins.
void IMessageTagContext::RecordMessageBlock(const CScriptBlock &block)
{
    m_pageRecords.Record(m_mistakes, m_text.m_messageLayer, block);
}

const std::vector<CTagFamilyRow> &CMessageTags::GetRows()
{
    // Built once, on the first call, and shared by every later call. A row lists its tag names,
    // the handler's name, the function run and the parameter string. Names in one row share a
    // handler: "linkreset" and "linkenable" both run TagLinkreset.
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

// The stack names which bounded list let its entry go; the layer named is the current one at the
// call.
std::string CMessageTags::StackNotice(const CScriptBlock &block, const char *stack) const
{
    return CPageRecords::ListNotice(m_context.GetMistakes(), m_context.GetText().m_messageLayer, block, stack);
}

void CMessageTags::LogLayerNotice(const CScriptBlock &block, const char *before, const char *after)
{
    ITagMistakes &mistakes = m_context.GetMistakes();
    // Only the two fixed parts go through GameText; the layer name goes in as it is. With before
    // "A", layer "message0" and after "B", the line is GameText("A") + "message0" + GameText("B"),
    // logged at TRACE at the tag's place.
    m_context.LogLine(TRACE, mistakes.TagPlaceOf(block),
                      mistakes.GameText(before) + m_context.GetText().m_messageLayer + mistakes.GameText(after));
}

} // namespace tavmere
