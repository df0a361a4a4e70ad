// The edit control's painting: the single line with its selection, composition and caret, or a read-only
// text's lines and scroll bars.
#include "win32/widgets/CEditControl.h"

#include "win32/widgets/CEditControlImpl.h"
#include "win32/widgets/CWidgetCanvas.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <algorithm>

namespace tavmere
{
using namespace edit_control_detail;

void CEditControl::Paint(CWidgetCanvas &canvas)
{
    uint32_t background = widgets::GetSysColor(widgets::COLOR_WINDOW);
    uint32_t textColor = widgets::GetSysColor(widgets::COLOR_WINDOWTEXT);
    if (IsReadOnly())
    {
        // A read-only text takes its colours from its parent, as static text does.
        canvas.SetTextColor(widgets::GetSysColor(widgets::COLOR_WINDOWTEXT));
        // Before the parent is asked, the canvas gets static text's defaults: window text on
        // button face, drawn opaque. A parent that changes nothing leaves these.
        canvas.SetBkColor(widgets::GetSysColor(widgets::COLOR_BTNFACE));
        canvas.SetBkMode(CWidgetCanvas::OPAQUE);
        // The canvas goes as WPARAM, so the parent may set its text colour. The answer is a brush,
        // and its colour becomes the background when GetBrushColor can read one.
        const LRESULT brush =
            platform::SendMessage(platform::GetParent(m_window), platform::WM_CTLCOLORSTATIC,
                                  reinterpret_cast<WPARAM>(&canvas), reinterpret_cast<LPARAM>(m_window));
        if (!widgets::GetBrushColor(brush, background))
        {
            background = widgets::GetSysColor(widgets::COLOR_BTNFACE);
        }
        // Read back after the parent has had its say, so a colour the parent set on the canvas is
        // the one drawn.
        textColor = canvas.GetTextColor();
    }
    platform::RECT client{};
    platform::GetClientRect(m_window, client);
    // The whole client is filled first, so the text, the scroll bars and their corner are drawn
    // over it.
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
    // Layout comes before scrolling, because KeepCaretVisible works on the caret x that LayoutLine
    // has just rebuilt.
    LayoutLine();
    KeepCaretVisible();
    CWidgetFont &font = Font();
    const platform::RECT area = TextArea();
    const int height = font.GetHeight();
    // Centred vertically, but never above the area: an area 24 high with a 16-pixel font gives top
    // 4, and a font taller than the area gives 0.
    const int top = std::max((area.bottom - area.top - height) / 2, 0);
    const int left = kMargin - m_scrollX;
    const bool showSelection = m_focused && m_buffer.HasSelection() && m_composition.empty();
    for (const CShownChar &shown : m_shown)
    {
        const int x = left + shown.x;
        // Characters wholly left of the client, or starting past the area's right, are skipped.
        // Characters partly shown are still drawn.
        if (x + shown.advance < 0 || x > area.right)
        {
            continue;
        }
        uint32_t color = textColor;
        // Composition characters carry the selection's start as their offset. Because
        // showSelection is false while composing, they are never highlighted.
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
    // The caret shows in even periods of CARET_BLINK_MS since the last restart: 600 ms after a
    // restart is period 1, hidden, and 1100 ms is period 2, shown.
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
    // Kept in range on each paint, since the lines or the area may have changed since the last
    // scroll.
    m_topLine = std::clamp(m_topLine, 0, MaxTopLine());
    m_scrollX = std::clamp(m_scrollX, 0, MaxScrollX());
    const platform::RECT oldClip = canvas.GetClip();
    const platform::POINT origin = canvas.GetOrigin();
    // TextArea is in client pixels and SetClip takes canvas pixels, so the origin is added. The
    // result is intersected with the clip already set, so nothing outside that clip is touched.
    canvas.SetClip(platform::RECT{
        std::max(oldClip.left, origin.x + area.left), std::max(oldClip.top, origin.y + area.top),
        std::min(oldClip.right, origin.x + area.right), std::min(oldClip.bottom, origin.y + area.bottom)});
    // The first line starts one pixel below the area's top, and lines stop once y reaches the
    // area's bottom.
    int y = area.top + 1;
    for (size_t i = static_cast<size_t>(m_topLine); i < m_lines.size() && y < area.bottom; ++i)
    {
        font.DrawText(canvas, m_lines[i], area.left + kMargin - m_scrollX, y, textColor);
        y += lineHeight;
    }
    // Restored so the scroll bars, drawn next outside the text area, are not clipped away.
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
        // The thumb is inset two pixels across the bar and one pixel along it.
        canvas.FillRect(platform::RECT{thumb.left + 2, thumb.top + 1, thumb.right - 2, thumb.bottom - 1}, thumbColor);
    }
    if (HorizontalThumb(thumb))
    {
        canvas.FillRect(platform::RECT{area.left, area.bottom, area.right, area.bottom + SCROLL_BAR_SIZE}, track);
        canvas.FillRect(platform::RECT{thumb.left + 1, thumb.top + 2, thumb.right - 1, thumb.bottom - 2}, thumbColor);
    }
    // With both bars shown, the square where they meet is filled as well.
    if ((m_style & platform::WS_VSCROLL) != 0 && (m_style & platform::WS_HSCROLL) != 0)
    {
        canvas.FillRect(
            platform::RECT{area.right, area.bottom, area.right + SCROLL_BAR_SIZE, area.bottom + SCROLL_BAR_SIZE},
            widgets::GetSysColor(widgets::COLOR_BTNFACE));
    }
}

} // namespace tavmere
