// The push button of class "BUTTON": its label is the window's title; a click, or Space pressed and released
// while it has the focus, tells the parent with WM_COMMAND and BN_CLICKED. One object per button window.
#pragma once

#include "platform/Window.h"

#include <cstdint>

namespace tavmere
{

class CWidgetCanvas;
class CWidgetFont;

class CButtonControl
{
public:
    using HWND = platform::WindowHandle;
    using WPARAM = platform::WPARAM;
    using LPARAM = platform::LPARAM;
    using LRESULT = platform::LRESULT;

    static LRESULT WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

    // Made and driven by the window procedure.
    CButtonControl(HWND window, const platform::CREATESTRUCT &) : m_window(window) {}
    LRESULT OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
    void Paint(CWidgetCanvas &canvas);

private:
    bool Contains(int x, int y) const;
    // Tells the parent; the button may be gone afterwards.
    void Click();

    HWND m_window;
    CWidgetFont *m_font = nullptr;
    bool m_focused = false;
    // Pressed by the mouse (and the pointer still over it) or by Space.
    bool m_pressed = false;
    bool m_mouseDown = false;
    bool m_spaceDown = false;
};

} // namespace tavmere
