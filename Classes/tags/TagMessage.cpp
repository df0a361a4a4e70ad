// The message text tags: text printed unit by unit into the current message layer, line breaks, ruby over a
// base text, the page break that hands the page to the backlog, and the show and hide tweens of the page. Each
// records its block on the current page, so that a restored game prints the page again by replaying them.
#include "tags/CMessageTags.h"

#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/CTavmereNames.h"
#include "foundation/BoundedList.h"
#include "foundation/StringUtil.h"
#include "script/CTavmereVariables.h"
#include "text/CBackLog.h"
#include "text/CLinkableTextLayer.h"

#include <string>
#include <vector>

namespace tavmere
{

namespace
{

const char *const MSG_UNIT_TOO_WIDE = "このシナリオブロックは単体で一行に収まらないため無視されます。";
const char *const MSG_OVERFLOW = "メッセージレイヤーがあふれました。";
const char *const MSG_RUBY_NOT_OPEN = "対になるrubyタグが見つかりません。";
const char *const MSG_RUBY_NESTED = "rubyタグは二重にできません。";

// The most of a text a warning quotes: a message of any length is named by its beginning.
constexpr size_t QUOTE_LIMIT = 256;

// The text as a warning quotes it: whole, or its first characters up to QUOTE_LIMIT bytes (never half a character
// of the game's character set) and the count of the bytes left out.
std::string QuotedPart(const char *text, size_t length, int charset)
{
    if (length <= QUOTE_LIMIT)
    {
        return std::string(text, length);
    }
    size_t cut = 0;
    while (cut < length)
    {
        const size_t next = cut + CharLength(text, cut, charset);
        if (next > QUOTE_LIMIT)
        {
            break;
        }
        cut = next;
    }
    return std::string(text, cut) + "... +" + std::to_string(length - cut) + " bytes";
}

// A page on which nothing was placed yet: a unit refused there could never be placed on a new page either.
bool IsBlankPage(const CTextLayer &text)
{
    return text.GetCharCount() == 0 && text.GetCurrentLine() == 0;
}

// The text layer's answer for a unit, with a refusal on a blank page turned into the unit being dropped, so that
// a message box too small for it cannot turn pages without end.
int Refusal(const CTextLayer &text, int result)
{
    return result == CTextLayer::PRINT_PAGE_FULL && IsBlankPage(text) ? CTextLayer::PRINT_TOO_WIDE : result;
}

// The show or hide tweens of the whole page: running appearance tweens are finished and forgotten, and every
// character takes part, not only those printed since the last start.
void PlayPageTweens(CLinkableTextLayer *text, const std::vector<CTextLayer::CTweenInfo> &tweens)
{
    if (text != nullptr)
    {
        text->Invalidate();
        text->PlayTweens(tweens, false);
    }
}

} // namespace

void CMessageTags::WarnOfUnit(const CScriptBlock &block, const char *message, const char *unit, size_t length)
{
    const ITagMistakes &mistakes = m_context.GetMistakes();
    m_context.LogLine(WARNING, m_context.PlaceOf(block),
                      mistakes.GameText(message) + "(" + QuotedPart(unit, length, mistakes.GetCharset()) + ")");
}

void CMessageTags::QueuePageBreak(const CScriptBlock &rest)
{
    // After the blocks already waiting there, before the next scenario block.
    m_context.InjectBlock(CScriptBlock("@", rest.GetLine()));
    m_context.InjectBlock(CScriptBlock("rp", rest.GetLine()));
    // A link the full page cut goes on as a link of its own on the next page, with the same action: a menu
    // that does not fit its box still leaves every choice clickable. The queued "link" is recorded with the new
    // page, so a game saved there rebuilds it.
    const CMessageTextState &state = m_context.GetText();
    const CLinkableTextLayer *text = m_context.CurrentMessageText();
    auto link = state.m_linkBlocks.find(state.m_messageLayer);
    if (text != nullptr && text->IsLinkOpen() && link != state.m_linkBlocks.end())
    {
        m_context.InjectBlock(link->second);
    }
    m_context.InjectBlock(rest);
}

void CMessageTags::TagPrint(CScriptBlock &block, bool replay)
{
    CMessageTextState &state = m_context.GetText();
    if (state.m_inRuby)
    {
        // Collected for "/ruby", which prints the whole base as one unit.
        state.m_rubyBase += block.GetAttribute("data");
        if (!replay)
        {
            m_context.RecordMessageBlock(block);
        }
        return;
    }
    CLinkableTextLayer *text = m_context.CurrentMessageText();
    if (text == nullptr)
    {
        if (!replay)
        {
            m_context.RecordMessageBlock(block);
        }
        return;
    }
    const std::string data = block.GetAttribute("data");
    const char *rest = nullptr;
    const int result = Refusal(*text, text->PrintText(data.c_str(), &rest));
    if (result == CTextLayer::PRINT_TOO_WIDE)
    {
        // The units before it stay on the page, unrecorded.
        WarnOfUnit(block, MSG_UNIT_TOO_WIDE, rest, data.size() - static_cast<size_t>(rest - data.c_str()));
        return;
    }
    if (result == CTextLayer::PRINT_PAGE_FULL)
    {
        const size_t printed = static_cast<size_t>(rest - data.c_str());
        WarnOfUnit(block, MSG_OVERFLOW, rest, data.size() - printed);
        m_context.GetVariables().SetInt("s.overflowed", 1);
        QueuePageBreak(CScriptBlock("print", "data", data.substr(printed), block.GetLine()));
        if (!replay)
        {
            CScriptBlock part = block;
            part.SetAttribute("data", data.substr(0, printed));
            m_context.RecordMessageBlock(part);
        }
        return;
    }
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagRt(CScriptBlock &block, bool replay)
{
    if (CLinkableTextLayer *text = m_context.CurrentMessageText())
    {
        text->NewLine();
    }
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagRuby(CScriptBlock &block, bool replay)
{
    CMessageTextState &state = m_context.GetText();
    if (state.m_inRuby)
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        mistakes.ReportError(mistakes.TagPlaceOf(block), mistakes.GameText(MSG_RUBY_NESTED));
    }
    else
    {
        state.m_inRuby = true;
        state.m_rubyBase.clear();
        state.m_rubyText = block.GetAttribute("text");
    }
    // Recorded also when refused: the replay meets the same refusal.
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagEndRuby(CScriptBlock &block, bool replay)
{
    CMessageTextState &state = m_context.GetText();
    if (!state.m_inRuby)
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        mistakes.ReportError(mistakes.TagPlaceOf(block), mistakes.GameText(MSG_RUBY_NOT_OPEN));
        return;
    }
    CLinkableTextLayer *text = m_context.CurrentMessageText();
    const int result =
        text != nullptr ? Refusal(*text, text->PrintUnit(state.m_rubyBase.c_str(), state.m_rubyText.c_str())) : 0;
    if (result == CTextLayer::PRINT_TOO_WIDE)
    {
        WarnOfUnit(block, MSG_UNIT_TOO_WIDE, state.m_rubyBase.c_str(), state.m_rubyBase.size());
        state.m_inRuby = false;
        return;
    }
    if (result == CTextLayer::PRINT_PAGE_FULL)
    {
        // The ruby stays open with its base and annotation: the queued copy prints the same unit on the new page.
        WarnOfUnit(block, MSG_OVERFLOW, state.m_rubyBase.c_str(), state.m_rubyBase.size());
        m_context.GetVariables().SetInt("s.overflowed", 1);
        QueuePageBreak(block);
        return;
    }
    state.m_inRuby = false;
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagRp(CScriptBlock &block, bool replay)
{
    const CMessageTextState &state = m_context.GetText();
    CLinkableTextLayer *text = m_context.CurrentMessageText();
    if (!replay)
    {
        bool write = m_context.IsBacklogWritten();
        if (block.HasAttribute("backlog"))
        {
            write = block.GetAttribute("backlog") != "0";
        }
        CPageRecords &pages = m_context.GetPageRecords();
        CPageRecords::BlockList &records = pages.messages[state.m_messageLayer];
        CPageRecords::FontStack &pageFonts = pages.fontStacks[state.m_messageLayer];
        if (write && text != nullptr)
        {
            m_context.AddBacklogPage(*text, pageFonts, records);
        }
        records.clear();
        auto fonts = state.m_fontStacks.find(state.m_messageLayer);
        pageFonts = fonts != state.m_fontStacks.end() ? fonts->second : CPageRecords::FontStack();
        CPageRecords::BlockMap &pageIndents = pages.pageIndents;
        auto indent = pageIndents.find(state.m_messageLayer);
        if (indent != pageIndents.end())
        {
            pages.carriedIndents[state.m_messageLayer] = indent->second;
            pageIndents.erase(indent);
        }
    }
    if (text == nullptr)
    {
        return;
    }
    // The removal tweens run while the next page is printed ("wait" scenario=2 waits for them).
    if (m_context.IsSkipping())
    {
        text->Clear();
    }
    else
    {
        text->ClearWithTweens(CMessageTextState::TweenListOf(state.m_outTweens, state.m_messageLayer));
    }
}

void CMessageTags::TagScein(CScriptBlock &block, bool replay)
{
    const CMessageTextState &state = m_context.GetText();
    PlayPageTweens(m_context.CurrentMessageText(),
                   CMessageTextState::TweenListOf(state.m_showTweens, state.m_messageLayer));
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagSceout(CScriptBlock &block, bool replay)
{
    const CMessageTextState &state = m_context.GetText();
    PlayPageTweens(m_context.CurrentMessageText(),
                   CMessageTextState::TweenListOf(state.m_hideTweens, state.m_messageLayer));
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

} // namespace tavmere
