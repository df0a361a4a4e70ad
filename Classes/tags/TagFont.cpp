// The font and layout tags: the text settings of the current message layer with a stack per layer, so that a
// change can be undone by "/font"; the default settings that new layers and "fontinit" start from; hanging
// indentation after opening brackets and the characters that may not begin or end a line.
#include "tags/CMessageTags.h"

#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/CTavmereNames.h"
#include "foundation/BoundedList.h"
#include "foundation/StringUtil.h"
#include "text/CLinkableTextLayer.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tavmere
{

namespace
{

const char *const MSG_FONT_NOT_OPEN = "対になるfontタグが見つかりません。";

// The characters of a tag's text, each a lead byte with its trail bytes or one byte. A character cut off by the
// end of the text is not one: the walk ends there and never reads past the text.
std::vector<std::string> SplitCharacters(const std::string &text, int charset)
{
    std::vector<std::string> chars;
    size_t pos = 0;
    while (pos < text.size())
    {
        int trail = 0;
        const bool lead = IsLeadByte(static_cast<unsigned char>(text[pos]), &trail, charset);
        const size_t length = lead ? 1 + static_cast<size_t>(trail) : 1;
        if (length > text.size() - pos)
        {
            break;
        }
        chars.push_back(text.substr(pos, length));
        pos += length;
    }
    return chars;
}

} // namespace

void CMessageTags::TagFont(CScriptBlock &block, bool replay)
{
    CMessageTextState &state = m_context.GetText();
    std::deque<CFontProperty> &stack = state.m_fontStacks[state.m_messageLayer];
    const CLinkableTextLayer *text = m_context.CurrentMessageText();
    CFontProperty font =
        text != nullptr ? CFontProperty(text->GetProperty()) : (stack.empty() ? state.m_defaultFont : stack.back());
    font.Parse(block.GetAttributes());
    m_context.SetMessageLayerFont(font);
    if (stack.empty() || block.GetAttribute("stack") != "0")
    {
        // A scenario that pushes without popping would grow the stack, and every save, without end.
        const std::string list = stack.size() < STACK_LIMIT ? std::string() : StackNotice(block, "font stack");
        AppendBounded(stack, font, STACK_LIMIT, list.c_str());
    }
    else
    {
        stack.back() = font;
    }
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagEndFont(CScriptBlock &block, bool replay)
{
    CMessageTextState &state = m_context.GetText();
    std::deque<CFontProperty> &stack = state.m_fontStacks[state.m_messageLayer];
    if (stack.size() <= 1)
    {
        ITagMistakes &mistakes = m_context.GetMistakes();
        m_context.LogLine(TRACE, mistakes.TagPlaceOf(block), mistakes.GameText(MSG_FONT_NOT_OPEN));
        return;
    }
    stack.pop_back();
    m_context.SetMessageLayerFont(stack.back());
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagFontinit(CScriptBlock &block, bool replay)
{
    CMessageTextState &state = m_context.GetText();
    m_context.SetMessageLayerFont(state.m_defaultFont);
    std::deque<CFontProperty> &stack = state.m_fontStacks[state.m_messageLayer];
    stack.clear();
    stack.push_back(state.m_defaultFont);
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
    }
}

void CMessageTags::TagFontdefault(CScriptBlock &block, bool /*replay*/)
{
    // Shown only from the next "fontinit" or a message layer's first selection.
    m_context.GetText().m_defaultFont.Parse(block.GetAttributes());
}

void CMessageTags::TagIndent(CScriptBlock &block, bool replay)
{
    const CMessageTextState &state = m_context.GetText();
    const std::vector<std::string> chars =
        SplitCharacters(block.GetAttribute("pair"), m_context.GetMistakes().GetCharset());
    std::map<std::string, std::string> pairs;
    // An opening character without its closing partner is ignored.
    for (size_t i = 0; i + 1 < chars.size(); i += 2)
    {
        pairs[chars[i]] = chars[i + 1];
    }
    if (CLinkableTextLayer *text = m_context.CurrentMessageText())
    {
        text->SetIndent(pairs, block.IsFlagOn("nest"));
    }
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
        m_context.GetPageRecords().pageIndents[state.m_messageLayer] = block;
    }
}

void CMessageTags::TagProhibit(CScriptBlock &block, bool replay)
{
    const CMessageTextState &state = m_context.GetText();
    const int charset = m_context.GetMistakes().GetCharset();
    const std::vector<std::string> head = SplitCharacters(block.GetAttribute("head"), charset);
    const std::vector<std::string> foot = SplitCharacters(block.GetAttribute("foot"), charset);
    if (CLinkableTextLayer *text = m_context.CurrentMessageText())
    {
        // An empty set brings back the layer's built-in list for that side.
        text->SetKinsoku(std::set<std::string>(head.begin(), head.end()),
                         std::set<std::string>(foot.begin(), foot.end()));
    }
    if (!replay)
    {
        m_context.RecordMessageBlock(block);
        m_context.GetPageRecords().pageIndents[state.m_messageLayer] = block;
    }
}

} // namespace tavmere
