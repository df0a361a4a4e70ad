// The edit control of class "EDIT": a single-line editor with caret, selection, clipboard and input-method
// composition shown in place, or (ES_MULTILINE with ES_READONLY) a read-only text of several lines that scrolls
// with keys, the wheel and its scroll bars. One object per control window, made at WM_CREATE and deleted at
// WM_DESTROY.
#pragma once

#include "platform/Ime.h"
#include "platform/Window.h"
#include "win32/widgets/CEditBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavmere
{

class CWidgetCanvas;
class CWidgetFont;

class CEditControl
{
public:
    using HWND = platform::WindowHandle;
    using WPARAM = platform::WPARAM;
    using LPARAM = platform::LPARAM;
    using LRESULT = platform::LRESULT;

    // The window procedure of the class.
    static LRESULT WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

    // Milliseconds the caret stays shown, then hidden.
    static constexpr uint32_t CARET_BLINK_MS = 530;
    // Thickness of a scroll bar.
    static constexpr int SCROLL_BAR_SIZE = 16;

    // Made and driven by the window procedure; the text is in the game's character set.
    CEditControl(HWND window, const platform::CREATESTRUCT &create);
    // Lets go of the input context it holds.
    ~CEditControl();
    CEditControl(const CEditControl &) = delete;
    CEditControl &operator=(const CEditControl &) = delete;
    LRESULT OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
    void Paint(CWidgetCanvas &canvas);

private:
    enum class DRAG
    {
        NONE,
        SELECT,
        VERTICAL_THUMB,
        HORIZONTAL_THUMB,
    };

    bool IsMultiLine() const;
    bool IsReadOnly() const;
    CWidgetFont &Font();

    // Editing: each returns true when the text changed (the parent is then told with EN_CHANGE).
    bool OnChar(char32_t c);
    bool OnKeyDown(int key);
    bool OnComposition(LPARAM flags);
    bool Paste();
    void Copy();
    // Tells the parent that the player changed the text; the control may be gone afterwards.
    void NotifyChange();
    void RestartCaretBlink();
    void PlaceInputMethodWindow();

    // Geometry of the text area and the scroll bars, in client pixels.
    platform::RECT TextArea() const;
    void SplitLines();
    int LineHeight();
    int VisibleLines();
    int MaxTopLine();
    int MaxScrollX();
    void ScrollLines(int lines);
    // Single line: the characters shown (text with the composition in place of the selection) and their x.
    void LayoutLine();
    void KeepCaretVisible();
    size_t HitTest(int x);
    // Read-only text: the scroll bars' thumbs.
    bool VerticalThumb(platform::RECT &thumb);
    bool HorizontalThumb(platform::RECT &thumb);
    void OnButtonDown(int x, int y, bool shift);
    void OnMouseMove(int x, int y);

    void PaintSingleLine(CWidgetCanvas &canvas, uint32_t textColor);
    void PaintLines(CWidgetCanvas &canvas, uint32_t textColor);
    void PaintScrollBars(CWidgetCanvas &canvas);

    HWND m_window;
    uint32_t m_style;
    CEditBuffer m_buffer;
    CWidgetFont *m_font = nullptr;
    bool m_focused = false;
    platform::InputContext m_context = nullptr;
    std::u32string m_composition;
    int m_compositionCursor = 0;
    uint32_t m_caretStart = 0;
    int m_scrollX = 0;
    int m_topLine = 0;
    DRAG m_drag = DRAG::NONE;
    int m_dragOrigin = 0;
    int m_dragScrollOrigin = 0;

    // Single line, rebuilt by LayoutLine: per shown character its code point, its x (text coordinates) and the
    // byte offset it stands for (composition characters: the selection's start), the caret's x and the
    // composition's span.
    struct CShownChar
    {
        char32_t code;
        int x;
        int advance;
        size_t offset;
        bool composing;
    };
    std::vector<CShownChar> m_shown;
    int m_lineWidth = 0;
    int m_caretX = 0;
    // Read-only text: its lines.
    std::vector<std::u32string> m_lines;
    int m_widestLine = -1;
};

} // namespace tavmere
