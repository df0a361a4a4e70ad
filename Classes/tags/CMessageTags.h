// The message tags: text printed into the current message layer with its line and page breaks and ruby, the page
// shown and hidden; the font and layout settings of each layer; links; the choice of the current message layer;
// the text tween lists; the click glyphs. They see the engine through IMessageTagContext; their state is the
// engine's message text (CMessageTextState) and the save's page records.
#pragma once

#include "engine/TagFamily.h"
#include "tags/IMessageTagContext.h"

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{

struct CEngineServices;
class CMessageTextState;
class CScriptBlock;

// A handler object lives for one tag.
class CMessageTags
{
public:
    explicit CMessageTags(IMessageTagContext &context) : m_context(context) {}

    // The family's rows of the tag vocabulary, and its context on a running engine (CMessageTagContext.cpp, beside it).
    static const std::vector<CTagFamilyRow> &GetRows();
    static std::unique_ptr<CTagFamilyContext> NewContext(const CEngineServices &services);

    // Message text: printing, line and page breaks, ruby, showing and hiding the page (TagMessage.cpp).
    void TagPrint(CScriptBlock &block, bool replay);
    void TagRt(CScriptBlock &block, bool replay);
    void TagRuby(CScriptBlock &block, bool replay);
    void TagEndRuby(CScriptBlock &block, bool replay);
    void TagRp(CScriptBlock &block, bool replay);
    void TagScein(CScriptBlock &block, bool replay);
    void TagSceout(CScriptBlock &block, bool replay);

    // Fonts and layout (TagFont.cpp), links (TagLink.cpp), message layers (TagChgmsg.cpp), text tweens
    // (TagScetween.cpp), click glyphs (TagGlyph.cpp).
    void TagFont(CScriptBlock &block, bool replay);
    void TagEndFont(CScriptBlock &block, bool replay);
    void TagFontinit(CScriptBlock &block, bool replay);
    void TagFontdefault(CScriptBlock &block, bool replay);
    void TagIndent(CScriptBlock &block, bool replay);
    void TagProhibit(CScriptBlock &block, bool replay);
    void TagLink(CScriptBlock &block, bool replay);
    void TagEndLink(CScriptBlock &block, bool replay);
    void TagLinkreset(CScriptBlock &block, bool replay);
    void TagLinkdisable(CScriptBlock &block, bool replay);
    void TagChgmsg(CScriptBlock &block, bool replay);
    void TagEndChgmsg(CScriptBlock &block, bool replay);
    void TagScetween(CScriptBlock &block, bool replay);
    void TagGlyph(CScriptBlock &block, bool replay);

private:
    // A full page: its click wait, the page break, the link it cut (when one is open) and what is left to print,
    // queued before the next scenario block.
    void QueuePageBreak(const CScriptBlock &rest);
    // A unit that does not fit (a line too narrow, or a full page): the warning quotes its beginning.
    void WarnOfUnit(const CScriptBlock &block, const char *message, const char *unit, size_t length);
    // A message-layer notice whose text names the current layer between two fixed parts.
    void LogLayerNotice(const CScriptBlock &block, const char *before, const char *after);
    // What a bounded list of the current message layer tells when it lets its oldest entry go, with the block's
    // place.
    std::string StackNotice(const CScriptBlock &block, const char *stack) const;
    // The text tween list a "scetween" type names (null: none).
    std::vector<CTextLayer::CTweenInfo> *TextTweenList(const std::string &type);

    IMessageTagContext &m_context;
};

} // namespace tavmere
