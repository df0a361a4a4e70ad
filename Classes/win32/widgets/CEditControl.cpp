// The edit control: its making and messages, and the model both its input and its painting read: the text
// area and scroll bars, a read-only text's lines and scroll position, and the single line's shown characters.
#include "win32/widgets/CEditControl.h"

#include "files/SystemIni.h"
#include "foundation/StringUtil.h"
#include "win32/widgets/CEditControlImpl.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <algorithm>

namespace tavmere
{
using namespace edit_control_detail;

namespace
{

const char *const kStateProperty = "tavmere.edit";
// Lines one notch of the wheel scrolls.
constexpr int kWheelLines = 3;

} // namespace

// The buffer starts in the game's character set with the default limit. SplitLines runs so that a
// multiline control begins with one empty line.
CEditControl::CEditControl(HWND window, const platform::CREATESTRUCT &create)
    : m_window(window), m_style(create.style), m_buffer(GetGameCharset(), widgets::DEFAULT_TEXT_LIMIT)
{
    SplitLines();
}

CEditControl::~CEditControl()
{
    // A control destroyed while focused still holds its input method context, so the context is
    // released here.
    if (m_context != nullptr)
    {
        platform::ImmReleaseContext(m_window, m_context);
    }
}

bool CEditControl::IsMultiLine() const
{
    return (m_style & widgets::ES_MULTILINE) != 0;
}

bool CEditControl::IsReadOnly() const
{
    return (m_style & widgets::ES_READONLY) != 0;
}

CWidgetFont &CEditControl::Font()
{
    return m_font != nullptr ? *m_font : CWidgetFont::GetDefault();
}

CEditControl::LRESULT CEditControl::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    return widgets::ControlWindowProc<CEditControl>(kStateProperty, window, message, wParam, lParam);
}

CEditControl::LRESULT CEditControl::OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case platform::WM_SETTEXT:
    {
        // SetText puts the caret at the end. The view then returns to the first line and the left
        // edge, and the lines are split again.
        const bool cut = m_buffer.SetText(lParam != 0 ? reinterpret_cast<const char *>(lParam) : "");
        m_scrollX = 0;
        m_topLine = 0;
        SplitLines();
        // Returns 0 when the text had to be cut to the limit, and 1 otherwise.
        return cut ? 0 : 1;
    }
    case platform::WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(m_buffer.GetText().size());
    case platform::WM_GETTEXT:
    {
        if (wParam == 0 || lParam == 0)
        {
            return 0;
        }
        // Whole characters only, so that a short buffer never ends inside one.
        const std::string &text = m_buffer.GetText();
        // wParam counts the terminator. For example, with wParam 4 and the text "a", then a
        // two-byte character, then "b", three bytes are copied and 3 is returned.
        const size_t end = CEditBuffer::FitWholeChars(text, static_cast<size_t>(wParam) - 1, m_buffer.GetCharset());
        char *out = reinterpret_cast<char *>(lParam);
        std::copy_n(text.data(), end, out);
        out[end] = '\0';
        return static_cast<LRESULT>(end);
    }
    case platform::WM_SETFONT:
        m_font = reinterpret_cast<CWidgetFont *>(wParam);
        // -1 marks the cached widest line as stale, so MaxScrollX measures it again with the new
        // font.
        m_widestLine = -1;
        return 0;
    case platform::WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case widgets::EM_LIMITTEXT:
        // A zero wParam sets the fixed large limit rather than a limit of zero bytes.
        m_buffer.SetLimit(wParam == 0 ? static_cast<size_t>(0x7FFFFFFE) : static_cast<size_t>(wParam));
        return 0;
    case widgets::EM_LIMITCHARS:
        // A zero wParam removes the character limit.
        m_buffer.SetCharLimit(static_cast<size_t>(wParam));
        return 0;
    case widgets::EM_GETLIMITTEXT:
        return static_cast<LRESULT>(m_buffer.GetLimit());
    case widgets::EM_GETSEL:
        // The start goes in the low 16 bits and the end above them. For example, a selection from
        // 3 to 7 gives 3 + 7 × 65536 = 458755.
        return static_cast<LRESULT>(m_buffer.GetSelectionStart() | (m_buffer.GetSelectionEnd() << 16));
    case widgets::EM_SETSEL:
    {
        const size_t size = m_buffer.GetText().size();
        // wParam is read as a signed value, so that -1 can be recognised.
        const auto start = static_cast<platform::LPARAM>(static_cast<intptr_t>(wParam));
        // A negative start drops the selection and leaves the caret where it is.
        if (start < 0)
        {
            m_buffer.MoveTo(m_buffer.GetCaret(), false);
            return 0;
        }
        // A negative end selects up to the end of the text. SetSelection then snaps both offsets
        // to character starts.
        const size_t end = lParam < 0 ? size : static_cast<size_t>(lParam);
        m_buffer.SetSelection(static_cast<size_t>(start), end);
        RestartCaretBlink();
        return 0;
    }
    case widgets::EM_REPLACESEL:
        // Read-only controls and null text are ignored. A successful replacement restarts the
        // blink but sends no EN_CHANGE.
        if (!IsReadOnly() && lParam != 0 && m_buffer.Insert(reinterpret_cast<const char *>(lParam)))
        {
            RestartCaretBlink();
        }
        return 0;
    case widgets::WM_COPY:
        Copy();
        return 0;
    case widgets::WM_CUT:
        // Copying works even when the control is read-only; only the deletion is refused there.
        Copy();
        if (!IsReadOnly() && m_buffer.DeleteSelection())
        {
            NotifyChange();
        }
        return 0;
    case widgets::WM_PASTE:
        if (Paste())
        {
            NotifyChange();
        }
        return 0;
    case widgets::WM_CLEAR:
        if (!IsReadOnly() && m_buffer.DeleteSelection())
        {
            NotifyChange();
        }
        return 0;
    case platform::WM_SETFOCUS:
        m_focused = true;
        RestartCaretBlink();
        // Only an editable control fetches an input method context, and only once while it holds
        // the focus.
        if (!IsReadOnly() && m_context == nullptr)
        {
            m_context = platform::ImmGetContext(m_window);
            PlaceInputMethodWindow();
        }
        return 0;
    case platform::WM_KILLFOCUS:
        m_focused = false;
        // A composition left unfinished is dropped when the focus goes, and the context is
        // released until the next WM_SETFOCUS.
        m_composition.clear();
        if (m_context != nullptr)
        {
            platform::ImmReleaseContext(m_window, m_context);
            m_context = nullptr;
        }
        return 0;
    case platform::WM_CHAR:
        // OnChar, OnKeyDown and OnComposition return true when the text changed, and only then
        // does the parent get EN_CHANGE.
        if (OnChar(static_cast<char32_t>(wParam)))
        {
            NotifyChange();
        }
        return 0;
    case platform::WM_KEYDOWN:
        if (OnKeyDown(static_cast<int>(wParam)))
        {
            NotifyChange();
        }
        return 0;
    case platform::WM_IME_STARTCOMPOSITION:
        m_composition.clear();
        m_compositionCursor = 0;
        return 0;
    case platform::WM_IME_COMPOSITION:
        if (OnComposition(lParam))
        {
            NotifyChange();
        }
        return 0;
    case platform::WM_IME_ENDCOMPOSITION:
        m_composition.clear();
        m_compositionCursor = 0;
        RestartCaretBlink();
        return 0;
    case platform::WM_LBUTTONDOWN:
        if (platform::GetFocus() != m_window)
        {
            platform::SetFocus(m_window);
        }
        // The focus is taken before the press is handled, so the control is focused, and holds its
        // context if editable, when OnButtonDown runs.
        OnButtonDown(platform::GetXLParam(lParam), platform::GetYLParam(lParam), Shift());
        return 0;
    case platform::WM_MOUSEMOVE:
        OnMouseMove(platform::GetXLParam(lParam), platform::GetYLParam(lParam));
        return 0;
    case platform::WM_LBUTTONUP:
        // Releasing the button ends any drag; the capture is released only if this window holds
        // it.
        m_drag = DRAG::NONE;
        if (platform::GetCapture() == m_window)
        {
            platform::ReleaseCapture();
        }
        return 0;
    case platform::WM_CAPTURECHANGED:
        m_drag = DRAG::NONE;
        return 0;
    case platform::WM_MOUSEWHEEL:
        if (IsMultiLine())
        {
            // The high word of wParam is the signed wheel delta. Each message scrolls three lines
            // whatever its size, so a delta of 240 still scrolls three lines up.
            const auto delta = static_cast<int16_t>(platform::HiWord(wParam));
            ScrollLines(delta > 0 ? -kWheelLines : kWheelLines);
            return 0;
        }
        return platform::DefWindowProc(m_window, message, wParam, lParam);
    default:
        return platform::DefWindowProc(m_window, message, wParam, lParam);
    }
}

void CEditControl::NotifyChange()
{
    // Any change to the text may change the widest line, so its cached width is dropped.
    m_widestLine = -1;
    RestartCaretBlink();
    PlaceInputMethodWindow();
    widgets::NotifyParent(m_window, widgets::EN_CHANGE);
}

void CEditControl::RestartCaretBlink()
{
    m_caretStart = Now();
}

void CEditControl::PlaceInputMethodWindow()
{
    if (m_context == nullptr)
    {
        return;
    }
    // Where the caret is once laid out: the input method's window opens below the control's text line.
    platform::RECT client{};
    platform::GetClientRect(m_window, client);
    // The whole client rectangle is handed to the input method.
    platform::ImmSetCompositionWindow(m_context, m_window, client);
}

platform::RECT CEditControl::TextArea() const
{
    platform::RECT client{};
    platform::GetClientRect(m_window, client);
    if (IsMultiLine())
    {
        // Each scroll bar takes SCROLL_BAR_SIZE off the right or bottom edge. The max keeps the
        // rectangle from turning inside out when the control is narrower than the bar.
        if ((m_style & platform::WS_VSCROLL) != 0)
        {
            client.right = std::max(client.right - SCROLL_BAR_SIZE, client.left);
        }
        if ((m_style & platform::WS_HSCROLL) != 0)
        {
            client.bottom = std::max(client.bottom - SCROLL_BAR_SIZE, client.top);
        }
    }
    return client;
}

void CEditControl::SplitLines()
{
    m_lines.clear();
    m_widestLine = -1;
    if (!IsMultiLine())
    {
        return;
    }
    const std::u32string text = widgets::ToUnicode(m_buffer.GetText(), m_buffer.GetCharset());
    std::u32string line;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A CR directly before an LF is dropped, so CRLF breaks a line once. A CR on its own stays
        // in the line.
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
        {
            continue;
        }
        if (text[i] == U'\n')
        {
            m_lines.push_back(line);
            line.clear();
            continue;
        }
        line += text[i];
    }
    // A text ending in a line break has no line after it worth a scroll position.
    if (!line.empty() || m_lines.empty())
    {
        // An empty text still gives one empty line. "a\nb\n" gives the two lines "a" and "b".
        m_lines.push_back(line);
    }
}

int CEditControl::LineHeight()
{
    // Never below 1, so dividing by the line height cannot divide by zero.
    return std::max(Font().GetHeight(), 1);
}

int CEditControl::VisibleLines()
{
    const platform::RECT area = TextArea();
    // Two pixels of the area's height are left out of the count. For example, an area 100 high
    // with 16-pixel lines shows 98 / 16 = 6 lines.
    return std::max((area.bottom - area.top - 2) / LineHeight(), 0);
}

int CEditControl::MaxTopLine()
{
    // With 10 lines and 6 visible, the top line can be at most 4. When no line fits, the count is
    // treated as one.
    return std::max(static_cast<int>(m_lines.size()) - std::max(VisibleLines(), 1), 0);
}

int CEditControl::MaxScrollX()
{
    // The widest line is measured only when the cache is marked stale with -1, then kept until the
    // text or the font changes.
    if (m_widestLine < 0)
    {
        m_widestLine = 0;
        for (const std::u32string &line : m_lines)
        {
            m_widestLine = std::max(m_widestLine, Font().Measure(line));
        }
    }
    const platform::RECT area = TextArea();
    // The range is how far the widest line, with a margin on each side, overhangs the text area.
    // It is 0 when the line fits.
    return std::max(m_widestLine + 2 * kMargin - (area.right - area.left), 0);
}

void CEditControl::ScrollLines(int lines)
{
    // The clamp stops the wheel at the first line and at the last full page.
    m_topLine = std::clamp(m_topLine + lines, 0, MaxTopLine());
}

void CEditControl::LayoutLine()
{
    m_shown.clear();
    const std::string &text = m_buffer.GetText();
    const int charset = m_buffer.GetCharset();
    const bool composing = !m_composition.empty();
    // Without a composition, both bounds lie past every offset, so nothing is hidden and the
    // composition is never inserted inside the loop.
    const size_t hiddenStart = composing ? m_buffer.GetSelectionStart() : text.size() + 1;
    const size_t hiddenEnd = composing ? m_buffer.GetSelectionEnd() : text.size() + 1;
    CWidgetFont &font = Font();
    int x = 0;
    m_caretX = -1;
    // Composed characters all carry the offset where the selection begins and are marked as
    // composing. The caret goes at the composition cursor, or after the composition when the
    // cursor is at or past its end.
    const auto addComposition = [&] {
        for (size_t i = 0; i < m_composition.size(); ++i)
        {
            if (static_cast<int>(i) == m_compositionCursor)
            {
                m_caretX = x;
            }
            const int advance = font.GetAdvance(m_composition[i]);
            m_shown.push_back(CShownChar{m_composition[i], x, advance, hiddenStart, true});
            x += advance;
        }
        if (m_compositionCursor >= static_cast<int>(m_composition.size()))
        {
            m_caretX = x;
        }
    };
    size_t offset = 0;
    while (offset < text.size())
    {
        const size_t length = CharLength(text, offset, charset);
        // The composition is shown where the selection it will replace begins, and the selected
        // characters are hidden in its place.
        if (offset == hiddenStart)
        {
            addComposition();
        }
        if (offset < hiddenStart || offset >= hiddenEnd)
        {
            // While a composition is shown, its cursor places the caret, not the buffer caret.
            if (!composing && offset == m_buffer.GetCaret())
            {
                m_caretX = x;
            }
            const std::u32string c = widgets::ToUnicode(text.substr(offset, length), charset);
            // A character that does not decode is shown as U+FFFD.
            const char32_t code = c.empty() ? U'\xFFFD' : c[0];
            const int advance = font.GetAdvance(code);
            m_shown.push_back(CShownChar{code, x, advance, offset, false});
            x += advance;
        }
        offset += length;
    }
    // A selection at the end of the text is never reached by the loop, so the composition is
    // appended here.
    if (composing && hiddenStart >= text.size())
    {
        addComposition();
    }
    if (m_caretX < 0)
    {
        m_caretX = x;
    }
    m_lineWidth = x;
}

void CEditControl::KeepCaretVisible()
{
    const platform::RECT area = TextArea();
    const int width = std::max(area.right - area.left - 2 * kMargin, 1);
    // For example, with a width of 90, a caret at x 100 and no scroll, the view scrolls to 100 -
    // 90 + 30 = 40, which shows the caret at 60.
    if (m_caretX - m_scrollX >= width)
    {
        // Windows edits jump a third of the width ahead, so that typing does not scroll at every character.
        m_scrollX = m_caretX - width + width / 3;
    }
    if (m_caretX < m_scrollX)
    {
        // A caret left of the view scrolls back so the caret sits a third of the width in, never
        // below 0. A caret at 20 with a width of 90 gives 0.
        m_scrollX = std::max(m_caretX - width / 3, 0);
    }
    // The clamp leaves at most one pixel past the line's end, which is room for a caret there.
    m_scrollX = std::clamp(m_scrollX, 0, std::max(m_lineWidth - width + 1, 0));
}

size_t CEditControl::HitTest(int x)
{
    // The line is laid out and scrolled first, so the hit is tested against what is on screen.
    LayoutLine();
    KeepCaretVisible();
    const int textX = x - kMargin + m_scrollX;
    for (const CShownChar &shown : m_shown)
    {
        // Composed characters are skipped. A click on a character's left half lands before it, and
        // one on its right half lands at the next character's offset. For example, with a
        // character at x 10 and an advance of 8, any textX below 14 gives its offset.
        if (!shown.composing && textX < shown.x + shown.advance / 2)
        {
            return shown.offset;
        }
    }
    // A click past the last character puts the caret at the end of the text.
    return m_buffer.GetText().size();
}

bool CEditControl::VerticalThumb(platform::RECT &thumb)
{
    if ((m_style & platform::WS_VSCROLL) == 0)
    {
        return false;
    }
    const platform::RECT area = TextArea();
    const int track = area.bottom - area.top;
    const int total = std::max(static_cast<int>(m_lines.size()), 1);
    // visible is kept between 1 and the number of lines, so the thumb never outgrows the track.
    const int visible = std::clamp(VisibleLines(), 1, total);
    // The thumb's size is in proportion to the share of lines shown, but at least SCROLL_BAR_SIZE,
    // or the track when the track is shorter. For example, a track of 100 with 5 of 20 lines shown
    // gives 25.
    const int size = std::max(track * visible / total, std::min(track, SCROLL_BAR_SIZE));
    const int range = MaxTopLine();
    // The thumb's position follows m_topLine in proportion across the space the thumb leaves free
    // in the track.
    const int top = range > 0 ? (track - size) * m_topLine / range : 0;
    // The thumb sits in the strip that TextArea took off the right of the text area.
    thumb = platform::RECT{area.right, area.top + top, area.right + SCROLL_BAR_SIZE, area.top + top + size};
    return true;
}

bool CEditControl::HorizontalThumb(platform::RECT &thumb)
{
    if ((m_style & platform::WS_HSCROLL) == 0)
    {
        return false;
    }
    const platform::RECT area = TextArea();
    const int track = area.right - area.left;
    const int range = MaxScrollX();
    // The content width is taken as the view plus the scroll range. For example, a track of 200
    // with a range of 200 gives a thumb of 100, and m_scrollX 100 puts it at (200 - 100) × 100 /
    // 200 = 50.
    const int total = track + range;
    // total can be 0 only when the track is 0, since the range is never negative.
    const int size = total > 0 ? std::max(track * track / total, std::min(track, SCROLL_BAR_SIZE)) : track;
    const int left = range > 0 ? (track - size) * m_scrollX / range : 0;
    thumb = platform::RECT{area.left + left, area.bottom, area.left + left + size, area.bottom + SCROLL_BAR_SIZE};
    return true;
}

} // namespace tavmere
