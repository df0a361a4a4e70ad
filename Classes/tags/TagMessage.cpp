// The message text tags: text printed unit by unit into the current message layer, line breaks, ruby over a
// base text, the page break that hands the page to the backlog, and the show and hide tweens of the page. Each
// records its block on the current page, so that a restored game prints the page again by replaying them.
#include "engine/CTavmere.h"

#include "engine/CSaveData.h"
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

void CTavmere::QueuePageBreak(const CScriptBlock &rest)
{
    // After the blocks already waiting there, before the next scenario block.
    m_caret.m_injected.emplace_back("@", rest.GetLine());
    m_caret.m_injected.emplace_back("rp", rest.GetLine());
    // A link the full page cut goes on as a link of its own on the next page, with the same action: a menu
    // that does not fit its box still leaves every choice clickable. The queued "link" is recorded with the new
    // page, so a game saved there rebuilds it.
    const CLinkableTextLayer *text = CurrentMessageText();
    auto link = m_linkBlocks.find(m_messageLayer);
    if (text != nullptr && text->IsLinkOpen() && link != m_linkBlocks.end())
    {
        m_caret.m_injected.push_back(link->second);
    }
    m_caret.m_injected.push_back(rest);
}

void CTavmere::TagPrint(CScriptBlock &block, bool replay)
{
    if (m_inRuby)
    {
        // Collected for "/ruby", which prints the whole base as one unit.
        m_rubyBase += block.GetAttribute("data");
        if (!replay)
        {
            RecordMessageBlock(block);
        }
        return;
    }
    CLinkableTextLayer *text = CurrentMessageText();
    if (text == nullptr)
    {
        if (!replay)
        {
            RecordMessageBlock(block);
        }
        return;
    }
    const std::string data = block.GetAttribute("data");
    const char *rest = nullptr;
    const int result = Refusal(*text, text->PrintText(data.c_str(), &rest));
    if (result == CTextLayer::PRINT_TOO_WIDE)
    {
        // The units before it stay on the page, unrecorded.
        LogAt(WARNING, PlaceOf(block), "%s(%s)", GameText(MSG_UNIT_TOO_WIDE).c_str(),
              QuotedPart(rest, data.size() - static_cast<size_t>(rest - data.c_str()), m_charset).c_str());
        return;
    }
    if (result == CTextLayer::PRINT_PAGE_FULL)
    {
        const size_t printed = static_cast<size_t>(rest - data.c_str());
        LogAt(WARNING, PlaceOf(block), "%s(%s)", GameText(MSG_OVERFLOW).c_str(),
              QuotedPart(rest, data.size() - printed, m_charset).c_str());
        m_variables->SetInt("s.overflowed", 1);
        QueuePageBreak(CScriptBlock("print", "data", data.substr(printed), block.GetLine()));
        if (!replay)
        {
            CScriptBlock part = block;
            part.SetAttribute("data", data.substr(0, printed));
            RecordMessageBlock(part);
        }
        return;
    }
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

void CTavmere::TagRt(CScriptBlock &block, bool replay)
{
    if (CLinkableTextLayer *text = CurrentMessageText())
    {
        text->NewLine();
    }
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

void CTavmere::TagRuby(CScriptBlock &block, bool replay)
{
    if (m_inRuby)
    {
        LogAt(ERROR, TagPlaceOf(block), "%s", GameText(MSG_RUBY_NESTED).c_str());
    }
    else
    {
        m_inRuby = true;
        m_rubyBase.clear();
        m_rubyText = block.GetAttribute("text");
    }
    // Recorded also when refused: the replay meets the same refusal.
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

void CTavmere::TagEndRuby(CScriptBlock &block, bool replay)
{
    if (!m_inRuby)
    {
        LogAt(ERROR, TagPlaceOf(block), "%s", GameText(MSG_RUBY_NOT_OPEN).c_str());
        return;
    }
    CLinkableTextLayer *text = CurrentMessageText();
    const int result = text != nullptr ? Refusal(*text, text->PrintUnit(m_rubyBase.c_str(), m_rubyText.c_str())) : 0;
    if (result == CTextLayer::PRINT_TOO_WIDE)
    {
        LogAt(WARNING, PlaceOf(block), "%s(%s)", GameText(MSG_UNIT_TOO_WIDE).c_str(),
              QuotedPart(m_rubyBase.c_str(), m_rubyBase.size(), m_charset).c_str());
        m_inRuby = false;
        return;
    }
    if (result == CTextLayer::PRINT_PAGE_FULL)
    {
        // The ruby stays open with its base and annotation: the queued copy prints the same unit on the new page.
        LogAt(WARNING, PlaceOf(block), "%s(%s)", GameText(MSG_OVERFLOW).c_str(),
              QuotedPart(m_rubyBase.c_str(), m_rubyBase.size(), m_charset).c_str());
        m_variables->SetInt("s.overflowed", 1);
        QueuePageBreak(block);
        return;
    }
    m_inRuby = false;
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

void CTavmere::TagRp(CScriptBlock &block, bool replay)
{
    CLinkableTextLayer *text = CurrentMessageText();
    if (!replay)
    {
        bool write = m_backlogSettings.write;
        if (block.HasAttribute("backlog"))
        {
            write = block.GetAttribute("backlog") != "0";
        }
        CSaveData::BlockList &records = m_saveData->GetMessageRecords()[m_messageLayer];
        CSaveData::FontStack &pageFonts = m_saveData->GetPageFontStacks()[m_messageLayer];
        if (write && text != nullptr)
        {
            m_backLog->AddPage(*text, pageFonts, records, m_backlogSettings.includeFont,
                               m_variables->GetString("s.backlog.annotation"));
        }
        records.clear();
        auto fonts = m_fontStacks.find(m_messageLayer);
        pageFonts = fonts != m_fontStacks.end() ? fonts->second : CSaveData::FontStack();
        CSaveData::BlockMap &pageIndents = m_saveData->GetPageIndents();
        auto indent = pageIndents.find(m_messageLayer);
        if (indent != pageIndents.end())
        {
            m_saveData->GetCarriedIndents()[m_messageLayer] = indent->second;
            pageIndents.erase(indent);
        }
    }
    if (text == nullptr)
    {
        return;
    }
    // The removal tweens run while the next page is printed ("wait" scenario=2 waits for them).
    if (IsSkipping())
    {
        text->Clear();
    }
    else
    {
        text->ClearWithTweens(TweenListOf(m_outTweens, m_messageLayer));
    }
}

void CTavmere::TagScein(CScriptBlock &block, bool replay)
{
    PlayPageTweens(CurrentMessageText(), TweenListOf(m_showTweens, m_messageLayer));
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

void CTavmere::TagSceout(CScriptBlock &block, bool replay)
{
    PlayPageTweens(CurrentMessageText(), TweenListOf(m_hideTweens, m_messageLayer));
    if (!replay)
    {
        RecordMessageBlock(block);
    }
}

} // namespace tavmere
