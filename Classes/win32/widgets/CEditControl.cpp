// The edit control: editing by keys, characters, the input method, the mouse and the clipboard, and its painting.
#include "win32/widgets/CEditControl.h"

#include "foundation/StringUtil.h"
#include "foundation/SystemIni.h"
#include "platform/Charset.h"
#include "platform/Clipboard.h"
#include "platform/Input.h"
#include "win32/CTimer.h"
#include "win32/widgets/CWidgetCanvas.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <algorithm>

namespace tavmere
{
namespace
{

const char *const kStateProperty = "tavmere.edit";
// Pixels between the control's edge and its text.
constexpr int kMargin = 2;
// Lines one notch of the wheel scrolls.
constexpr int kWheelLines = 3;
// Pixels a horizontal arrow key scrolls a read-only text.
constexpr int kHorizontalStep = 16;

uint32_t Now()
{
    return CTimer::GetInstance()->GetTime();
}

// The modifiers as of the key or mouse message being handled.
bool Shift()
{
    return platform::GetKeyState(platform::VK_SHIFT);
}

bool Control()
{
    return platform::GetKeyState(platform::VK_CONTROL);
}

// The first line of a pasted text: a single-line control keeps what comes before the first line break.
std::string FirstLine(const std::string &text)
{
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
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        {
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

CEditControl::CEditControl(HWND window, const platform::CREATESTRUCT &create)
    : m_window(window), m_style(create.style), m_buffer(GetGameCharset(), widgets::DEFAULT_TEXT_LIMIT)
{
    SplitLines();
}

CEditControl::~CEditControl()
{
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
        const bool cut = m_buffer.SetText(lParam != 0 ? reinterpret_cast<const char *>(lParam) : "");
        m_scrollX = 0;
        m_topLine = 0;
        SplitLines();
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
        const size_t end = CEditBuffer::FitWholeChars(text, static_cast<size_t>(wParam) - 1, m_buffer.GetCharset());
        char *out = reinterpret_cast<char *>(lParam);
        std::copy_n(text.data(), end, out);
        out[end] = '\0';
        return static_cast<LRESULT>(end);
    }
    case platform::WM_SETFONT:
        m_font = reinterpret_cast<CWidgetFont *>(wParam);
        m_widestLine = -1;
        return 0;
    case platform::WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case widgets::EM_LIMITTEXT:
        m_buffer.SetLimit(wParam == 0 ? static_cast<size_t>(0x7FFFFFFE) : static_cast<size_t>(wParam));
        return 0;
    case widgets::EM_GETLIMITTEXT:
        return static_cast<LRESULT>(m_buffer.GetLimit());
    case widgets::EM_GETSEL:
        return static_cast<LRESULT>(m_buffer.GetSelectionStart() | (m_buffer.GetSelectionEnd() << 16));
    case widgets::EM_SETSEL:
    {
        const size_t size = m_buffer.GetText().size();
        const auto start = static_cast<platform::LPARAM>(static_cast<intptr_t>(wParam));
        if (start < 0)
        {
            m_buffer.MoveTo(m_buffer.GetCaret(), false);
            return 0;
        }
        const size_t end = lParam < 0 ? size : static_cast<size_t>(lParam);
        m_buffer.SetSelection(static_cast<size_t>(start), end);
        RestartCaretBlink();
        return 0;
    }
    case widgets::EM_REPLACESEL:
        if (!IsReadOnly() && lParam != 0 && m_buffer.Insert(reinterpret_cast<const char *>(lParam)))
        {
            RestartCaretBlink();
        }
        return 0;
    case widgets::WM_COPY:
        Copy();
        return 0;
    case widgets::WM_CUT:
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
        if (!IsReadOnly() && m_context == nullptr)
        {
            m_context = platform::ImmGetContext(m_window);
            PlaceInputMethodWindow();
        }
        return 0;
    case platform::WM_KILLFOCUS:
        m_focused = false;
        m_composition.clear();
        if (m_context != nullptr)
        {
            platform::ImmReleaseContext(m_window, m_context);
            m_context = nullptr;
        }
        return 0;
    case platform::WM_CHAR:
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
        OnButtonDown(platform::GetXLParam(lParam), platform::GetYLParam(lParam), Shift());
        return 0;
    case platform::WM_MOUSEMOVE:
        OnMouseMove(platform::GetXLParam(lParam), platform::GetYLParam(lParam));
        return 0;
    case platform::WM_LBUTTONUP:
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
    platform::ImmSetCompositionWindow(m_context, m_window, client);
}

bool CEditControl::OnChar(char32_t c)
{
    RestartCaretBlink();
    if (IsReadOnly() || IsMultiLine())
    {
        return false;
    }
    if (c == 8)
    {
        return m_buffer.DeleteBackward();
    }
    // Other control characters (Tab, Return, Escape, Ctrl combinations) type nothing.
    if (c < 0x20 || c == 0x7F)
    {
        return false;
    }
    std::string utf8;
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
    if ((flags & platform::GCS_RESULTSTR) != 0)
    {
        const std::string result = platform::ImmGetCompositionString(m_context, platform::GCS_RESULTSTR);
        std::string text;
        // The result goes in whole or not at all: a part of a word is worse than none.
        if (!result.empty() && widgets::FromUtf8(result, m_buffer.GetCharset(), text))
        {
            changed = m_buffer.Insert(text);
        }
        m_composition.clear();
        m_compositionCursor = 0;
    }
    if ((flags & platform::GCS_COMPSTR) != 0)
    {
        const std::vector<char32_t> chars =
            DecodeUtf8(platform::ImmGetCompositionString(m_context, platform::GCS_COMPSTR));
        m_composition.assign(chars.begin(), chars.end());
        m_compositionCursor =
            std::clamp(platform::ImmGetCompositionCursor(m_context), 0, static_cast<int>(m_composition.size()));
    }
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
        platform::SetClipboardText(ToLineFeeds(CharsetToUtf8(text, m_buffer.GetCharset())));
    }
}

bool CEditControl::OnKeyDown(int key)
{
    RestartCaretBlink();
    const bool shift = Shift();
    const bool control = Control();
    if (control && key == 'C')
    {
        Copy();
        return false;
    }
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
        if (shift)
        {
            Copy();
            return !IsReadOnly() && m_buffer.DeleteSelection();
        }
        return !IsReadOnly() && m_buffer.DeleteForward();
    case platform::VK_INSERT:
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

platform::RECT CEditControl::TextArea() const
{
    platform::RECT client{};
    platform::GetClientRect(m_window, client);
    if (IsMultiLine())
    {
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
        m_lines.push_back(line);
    }
}

int CEditControl::LineHeight()
{
    return std::max(Font().GetHeight(), 1);
}

int CEditControl::VisibleLines()
{
    const platform::RECT area = TextArea();
    return std::max((area.bottom - area.top - 2) / LineHeight(), 0);
}

int CEditControl::MaxTopLine()
{
    return std::max(static_cast<int>(m_lines.size()) - std::max(VisibleLines(), 1), 0);
}

int CEditControl::MaxScrollX()
{
    if (m_widestLine < 0)
    {
        m_widestLine = 0;
        for (const std::u32string &line : m_lines)
        {
            m_widestLine = std::max(m_widestLine, Font().Measure(line));
        }
    }
    const platform::RECT area = TextArea();
    return std::max(m_widestLine + 2 * kMargin - (area.right - area.left), 0);
}

void CEditControl::ScrollLines(int lines)
{
    m_topLine = std::clamp(m_topLine + lines, 0, MaxTopLine());
}

void CEditControl::LayoutLine()
{
    m_shown.clear();
    const std::string &text = m_buffer.GetText();
    const int charset = m_buffer.GetCharset();
    const bool composing = !m_composition.empty();
    const size_t hiddenStart = composing ? m_buffer.GetSelectionStart() : text.size() + 1;
    const size_t hiddenEnd = composing ? m_buffer.GetSelectionEnd() : text.size() + 1;
    CWidgetFont &font = Font();
    int x = 0;
    m_caretX = -1;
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
        if (offset == hiddenStart)
        {
            addComposition();
        }
        if (offset < hiddenStart || offset >= hiddenEnd)
        {
            if (!composing && offset == m_buffer.GetCaret())
            {
                m_caretX = x;
            }
            const std::u32string c = widgets::ToUnicode(text.substr(offset, length), charset);
            const char32_t code = c.empty() ? U'\xFFFD' : c[0];
            const int advance = font.GetAdvance(code);
            m_shown.push_back(CShownChar{code, x, advance, offset, false});
            x += advance;
        }
        offset += length;
    }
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
    if (m_caretX - m_scrollX >= width)
    {
        // Windows edits jump a third of the width ahead, so that typing does not scroll at every character.
        m_scrollX = m_caretX - width + width / 3;
    }
    if (m_caretX < m_scrollX)
    {
        m_scrollX = std::max(m_caretX - width / 3, 0);
    }
    m_scrollX = std::clamp(m_scrollX, 0, std::max(m_lineWidth - width + 1, 0));
}

size_t CEditControl::HitTest(int x)
{
    LayoutLine();
    KeepCaretVisible();
    const int textX = x - kMargin + m_scrollX;
    for (const CShownChar &shown : m_shown)
    {
        if (!shown.composing && textX < shown.x + shown.advance / 2)
        {
            return shown.offset;
        }
    }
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
    const int visible = std::clamp(VisibleLines(), 1, total);
    const int size = std::max(track * visible / total, std::min(track, SCROLL_BAR_SIZE));
    const int range = MaxTopLine();
    const int top = range > 0 ? (track - size) * m_topLine / range : 0;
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
    const int total = track + range;
    const int size = total > 0 ? std::max(track * track / total, std::min(track, SCROLL_BAR_SIZE)) : track;
    const int left = range > 0 ? (track - size) * m_scrollX / range : 0;
    thumb = platform::RECT{area.left + left, area.bottom, area.left + left + size, area.bottom + SCROLL_BAR_SIZE};
    return true;
}

void CEditControl::OnButtonDown(int x, int y, bool shift)
{
    RestartCaretBlink();
    if (!IsMultiLine())
    {
        m_buffer.MoveTo(HitTest(x), shift);
        m_drag = DRAG::SELECT;
        platform::SetCapture(m_window);
        return;
    }
    const platform::RECT area = TextArea();
    platform::RECT thumb{};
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
    if (y >= area.bottom && x < area.right && HorizontalThumb(thumb))
    {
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
        m_buffer.MoveTo(HitTest(x), true);
        RestartCaretBlink();
        break;
    case DRAG::VERTICAL_THUMB:
    {
        platform::RECT thumb{};
        VerticalThumb(thumb);
        const platform::RECT area = TextArea();
        const int free = (area.bottom - area.top) - (thumb.bottom - thumb.top);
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

void CEditControl::Paint(CWidgetCanvas &canvas)
{
    uint32_t background = widgets::GetSysColor(widgets::COLOR_WINDOW);
    uint32_t textColor = widgets::GetSysColor(widgets::COLOR_WINDOWTEXT);
    if (IsReadOnly())
    {
        // A read-only text takes its colours from its parent, as static text does.
        canvas.SetTextColor(widgets::GetSysColor(widgets::COLOR_WINDOWTEXT));
        canvas.SetBkColor(widgets::GetSysColor(widgets::COLOR_BTNFACE));
        canvas.SetBkMode(CWidgetCanvas::OPAQUE);
        const LRESULT brush =
            platform::SendMessage(platform::GetParent(m_window), platform::WM_CTLCOLORSTATIC,
                                  reinterpret_cast<WPARAM>(&canvas), reinterpret_cast<LPARAM>(m_window));
        if (!widgets::GetBrushColor(brush, background))
        {
            background = widgets::GetSysColor(widgets::COLOR_BTNFACE);
        }
        textColor = canvas.GetTextColor();
    }
    platform::RECT client{};
    platform::GetClientRect(m_window, client);
    canvas.FillRect(client, background);
    if (IsMultiLine())
    {
        PaintLines(canvas, textColor);
        PaintScrollBars(canvas);
    }
    else
    {
        PaintSingleLine(canvas, textColor);
    }
}

void CEditControl::PaintSingleLine(CWidgetCanvas &canvas, uint32_t textColor)
{
    LayoutLine();
    KeepCaretVisible();
    CWidgetFont &font = Font();
    const platform::RECT area = TextArea();
    const int height = font.GetHeight();
    const int top = std::max((area.bottom - area.top - height) / 2, 0);
    const int left = kMargin - m_scrollX;
    const bool showSelection = m_focused && m_buffer.HasSelection() && m_composition.empty();
    for (const CShownChar &shown : m_shown)
    {
        const int x = left + shown.x;
        if (x + shown.advance < 0 || x > area.right)
        {
            continue;
        }
        uint32_t color = textColor;
        if (showSelection && shown.offset >= m_buffer.GetSelectionStart() && shown.offset < m_buffer.GetSelectionEnd())
        {
            canvas.FillRect(platform::RECT{x, top, x + shown.advance, top + height},
                            widgets::GetSysColor(widgets::COLOR_HIGHLIGHT));
            color = widgets::GetSysColor(widgets::COLOR_HIGHLIGHTTEXT);
        }
        font.DrawChar(canvas, shown.code, x, top, color);
        if (shown.composing)
        {
            // The composition is underlined, as input methods show text not yet decided.
            canvas.FillRect(platform::RECT{x, top + height - 1, x + shown.advance, top + height}, textColor);
        }
    }
    const bool caretOn = ((Now() - m_caretStart) / CARET_BLINK_MS) % 2 == 0;
    if (m_focused && !IsReadOnly() && caretOn)
    {
        const int x = left + m_caretX;
        canvas.FillRect(platform::RECT{x, top, x + 1, top + height}, textColor);
    }
}

void CEditControl::PaintLines(CWidgetCanvas &canvas, uint32_t textColor)
{
    CWidgetFont &font = Font();
    const platform::RECT area = TextArea();
    const int lineHeight = LineHeight();
    m_topLine = std::clamp(m_topLine, 0, MaxTopLine());
    m_scrollX = std::clamp(m_scrollX, 0, MaxScrollX());
    const platform::RECT oldClip = canvas.GetClip();
    const platform::POINT origin = canvas.GetOrigin();
    canvas.SetClip(platform::RECT{
        std::max(oldClip.left, origin.x + area.left), std::max(oldClip.top, origin.y + area.top),
        std::min(oldClip.right, origin.x + area.right), std::min(oldClip.bottom, origin.y + area.bottom)});
    int y = area.top + 1;
    for (size_t i = static_cast<size_t>(m_topLine); i < m_lines.size() && y < area.bottom; ++i)
    {
        font.DrawText(canvas, m_lines[i], area.left + kMargin - m_scrollX, y, textColor);
        y += lineHeight;
    }
    canvas.SetClip(oldClip);
}

void CEditControl::PaintScrollBars(CWidgetCanvas &canvas)
{
    const platform::RECT area = TextArea();
    const uint32_t track = 0xE8E8E8;
    const uint32_t thumbColor = 0xB8B8B8;
    platform::RECT thumb{};
    if (VerticalThumb(thumb))
    {
        canvas.FillRect(platform::RECT{area.right, area.top, area.right + SCROLL_BAR_SIZE, area.bottom}, track);
        canvas.FillRect(platform::RECT{thumb.left + 2, thumb.top + 1, thumb.right - 2, thumb.bottom - 1}, thumbColor);
    }
    if (HorizontalThumb(thumb))
    {
        canvas.FillRect(platform::RECT{area.left, area.bottom, area.right, area.bottom + SCROLL_BAR_SIZE}, track);
        canvas.FillRect(platform::RECT{thumb.left + 1, thumb.top + 2, thumb.right - 1, thumb.bottom - 2}, thumbColor);
    }
    if ((m_style & platform::WS_VSCROLL) != 0 && (m_style & platform::WS_HSCROLL) != 0)
    {
        canvas.FillRect(
            platform::RECT{area.right, area.bottom, area.right + SCROLL_BAR_SIZE, area.bottom + SCROLL_BAR_SIZE},
            widgets::GetSysColor(widgets::COLOR_BTNFACE));
    }
}

} // namespace tavmere
