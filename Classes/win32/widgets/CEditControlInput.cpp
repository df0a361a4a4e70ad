// The edit control's input: characters, keys, the input method's composition, the clipboard and the mouse.
#include "win32/widgets/CEditControl.h"

#include "platform/Charset.h"
#include "platform/Clipboard.h"
#include "win32/widgets/CEditControlImpl.h"
#include "win32/widgets/Controls.h"

#include <algorithm>

namespace tavmere
{
using namespace edit_control_detail;

namespace
{

// Pixels a horizontal arrow key scrolls a read-only text.
constexpr int kHorizontalStep = 16;

// The first line of a pasted text: a single-line control keeps what comes before the first line break.
std::string FirstLine(const std::string &text)
{
    // "ab\r\ncd" gives "ab". A text that starts with a line break gives an empty string, which
    // Paste refuses.
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

// Line breaks of the system's clipboard are bare line feeds.
std::string ToLineFeeds(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Only a carriage return followed by a line feed is dropped: "a\r\nb" becomes "a\nb",
        // while a lone "\r" is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        {
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

bool CEditControl::OnChar(char32_t c)
{
    // Every character restarts the blink, even one that is refused, so the caret stays shown while
    // typing.
    RestartCaretBlink();
    // Only an editable single line takes characters.
    if (IsReadOnly() || IsMultiLine())
    {
        return false;
    }
    if (c == 8)
    {
        // Backspace (8) goes to DeleteBackward, whose result tells whether anything changed.
        return m_buffer.DeleteBackward();
    }
    // Other control characters (Tab, Return, Escape, Ctrl combinations) type nothing.
    if (c < 0x20 || c == 0x7F)
    {
        return false;
    }
    std::string utf8;
    // The character is encoded to UTF-8 and then converted to the buffer's character set. An empty
    // encoding or a failed conversion inserts nothing.
    AppendUtf8(utf8, c);
    std::string text;
    // A character the game's character set cannot hold is refused.
    if (utf8.empty() || !widgets::FromUtf8(utf8, m_buffer.GetCharset(), text))
    {
        return false;
    }
    return m_buffer.Insert(text);
}

bool CEditControl::OnComposition(LPARAM flags)
{
    if (IsReadOnly() || m_context == nullptr)
    {
        return false;
    }
    bool changed = false;
    // The result is handled before the composition string. A message carrying both first commits
    // the decided text and clears the old composition, then loads the new one.
    if ((flags & platform::GCS_RESULTSTR) != 0)
    {
        const std::string result = platform::ImmGetCompositionString(m_context, platform::GCS_RESULTSTR);
        std::string text;
        // The result goes in whole or not at all: a part of a word is worse than none.
        if (!result.empty() && widgets::FromUtf8(result, m_buffer.GetCharset(), text))
        {
            changed = m_buffer.Insert(text);
        }
        // Cleared even when the result was refused, so no composition from before stays shown.
        m_composition.clear();
        m_compositionCursor = 0;
    }
    if ((flags & platform::GCS_COMPSTR) != 0)
    {
        const std::vector<char32_t> chars =
            DecodeUtf8(platform::ImmGetCompositionString(m_context, platform::GCS_COMPSTR));
        m_composition.assign(chars.begin(), chars.end());
        // Clamped to the composition's length: a cursor of 7 reported for 5 characters gives 5,
        // and a negative one gives 0.
        m_compositionCursor =
            std::clamp(platform::ImmGetCompositionCursor(m_context), 0, static_cast<int>(m_composition.size()));
    }
    // changed is true only when a result was inserted. A composition still being typed does not
    // change the text.
    RestartCaretBlink();
    return changed;
}

bool CEditControl::Paste()
{
    if (IsReadOnly())
    {
        return false;
    }
    std::string text;
    // Only the clipboard's first line is pasted, converted as typed text is. The whole line is
    // refused when any character cannot be held.
    const std::string clip = FirstLine(platform::GetClipboardText());
    if (clip.empty() || !widgets::FromUtf8(clip, m_buffer.GetCharset(), text))
    {
        return false;
    }
    return m_buffer.Insert(text);
}

void CEditControl::Copy()
{
    // A read-only text is copied whole: it shows no selection.
    const std::string text = IsMultiLine() ? m_buffer.GetText() : m_buffer.GetSelectedText();
    if (!text.empty())
    {
        // Converted to UTF-8 with bare line feeds before the clipboard gets it. An empty text
        // leaves the clipboard as it was.
        platform::SetClipboardText(ToLineFeeds(CharsetToUtf8(text, m_buffer.GetCharset())));
    }
}

bool CEditControl::OnKeyDown(int key)
{
    RestartCaretBlink();
    const bool shift = Shift();
    const bool control = Control();
    // Ctrl+C copies in every mode and never changes the text. It is checked before the multi-line
    // keys.
    if (control && key == 'C')
    {
        Copy();
        return false;
    }
    // A read-only text has no caret, so keys only scroll it and the text never changes.
    if (IsMultiLine())
    {
        switch (key)
        {
        case platform::VK_UP:
            ScrollLines(-1);
            break;
        case platform::VK_DOWN:
            ScrollLines(1);
            break;
        case platform::VK_PRIOR:
            // A page is the number of visible lines, at least one so that a tiny area still moves.
            ScrollLines(-std::max(VisibleLines(), 1));
            break;
        case platform::VK_NEXT:
            ScrollLines(std::max(VisibleLines(), 1));
            break;
        case platform::VK_HOME:
            m_topLine = 0;
            m_scrollX = 0;
            break;
        case platform::VK_END:
            // End moves to the last page but keeps the horizontal scroll, while Home resets both.
            m_topLine = MaxTopLine();
            break;
        case platform::VK_LEFT:
            m_scrollX = std::max(m_scrollX - kHorizontalStep, 0);
            break;
        case platform::VK_RIGHT:
            m_scrollX = std::min(m_scrollX + kHorizontalStep, MaxScrollX());
            break;
        default:
            break;
        }
        return false;
    }
    switch (key)
    {
    case platform::VK_LEFT:
        m_buffer.MoveLeft(control, shift);
        break;
    case platform::VK_RIGHT:
        m_buffer.MoveRight(control, shift);
        break;
    case platform::VK_HOME:
        m_buffer.MoveHome(shift);
        break;
    case platform::VK_END:
        m_buffer.MoveEnd(shift);
        break;
    case platform::VK_DELETE:
        // Shift+Delete cuts: the selection is copied even in a read-only control, but it is
        // deleted only in an editable one.
        if (shift)
        {
            Copy();
            return !IsReadOnly() && m_buffer.DeleteSelection();
        }
        return !IsReadOnly() && m_buffer.DeleteForward();
    case platform::VK_INSERT:
        // Ctrl+Insert copies and Shift+Insert pastes. Ctrl wins when both are held.
        if (control)
        {
            Copy();
        }
        else if (shift)
        {
            return Paste();
        }
        break;
    case 'A':
        if (control)
        {
            m_buffer.SelectAll();
        }
        break;
    case 'X':
        if (control)
        {
            Copy();
            return !IsReadOnly() && m_buffer.DeleteSelection();
        }
        break;
    case 'V':
        if (control)
        {
            return Paste();
        }
        break;
    default:
        break;
    }
    return false;
}

void CEditControl::OnButtonDown(int x, int y, bool shift)
{
    RestartCaretBlink();
    if (!IsMultiLine())
    {
        // A click in a single line moves the caret to the character hit, extending the selection
        // with Shift. The mouse is captured, so dragging outside the control keeps selecting.
        m_buffer.MoveTo(HitTest(x), shift);
        m_drag = DRAG::SELECT;
        platform::SetCapture(m_window);
        return;
    }
    const platform::RECT area = TextArea();
    platform::RECT thumb{};
    // The vertical bar lies right of the text area. A click above or below its thumb pages, and a
    // click on the thumb starts a drag from the current top line.
    if (x >= area.right && VerticalThumb(thumb))
    {
        if (y < thumb.top)
        {
            ScrollLines(-std::max(VisibleLines(), 1));
        }
        else if (y >= thumb.bottom)
        {
            ScrollLines(std::max(VisibleLines(), 1));
        }
        else
        {
            m_drag = DRAG::VERTICAL_THUMB;
            m_dragOrigin = y;
            m_dragScrollOrigin = m_topLine;
            platform::SetCapture(m_window);
        }
        return;
    }
    // x < area.right keeps the corner square out of the horizontal bar.
    if (y >= area.bottom && x < area.right && HorizontalThumb(thumb))
    {
        // A horizontal page is the area's width less one bar, but at least kHorizontalStep: an
        // area 200 wide pages by 184 pixels.
        const int page = std::max(area.right - area.left - SCROLL_BAR_SIZE, kHorizontalStep);
        if (x < thumb.left)
        {
            m_scrollX = std::max(m_scrollX - page, 0);
        }
        else if (x >= thumb.right)
        {
            m_scrollX = std::min(m_scrollX + page, MaxScrollX());
        }
        else
        {
            m_drag = DRAG::HORIZONTAL_THUMB;
            m_dragOrigin = x;
            m_dragScrollOrigin = m_scrollX;
            platform::SetCapture(m_window);
        }
    }
}

void CEditControl::OnMouseMove(int x, int y)
{
    switch (m_drag)
    {
    case DRAG::SELECT:
        // The position under the mouse is passed with the extend flag set, as a Shift click does.
        m_buffer.MoveTo(HitTest(x), true);
        RestartCaretBlink();
        break;
    case DRAG::VERTICAL_THUMB:
    {
        platform::RECT thumb{};
        VerticalThumb(thumb);
        const platform::RECT area = TextArea();
        // These are the pixels the thumb can travel, mapped onto the scroll range in proportion.
        // With 100 free pixels and MaxTopLine 50, moving 20 pixels scrolls 10 lines from where the
        // drag began. The product is taken before dividing.
        const int free = (area.bottom - area.top) - (thumb.bottom - thumb.top);
        // With no travel left, because the thumb fills the bar, the scroll stays as it is.
        if (free > 0)
        {
            m_topLine = std::clamp(m_dragScrollOrigin + (y - m_dragOrigin) * MaxTopLine() / free, 0, MaxTopLine());
        }
        break;
    }
    case DRAG::HORIZONTAL_THUMB:
    {
        platform::RECT thumb{};
        HorizontalThumb(thumb);
        const platform::RECT area = TextArea();
        // The same proportion as the vertical drag, in pixels of horizontal scroll.
        const int free = (area.right - area.left) - (thumb.right - thumb.left);
        if (free > 0)
        {
            m_scrollX = std::clamp(m_dragScrollOrigin + (x - m_dragOrigin) * MaxScrollX() / free, 0, MaxScrollX());
        }
        break;
    }
    case DRAG::NONE:
        break;
    }
}

} // namespace tavmere
