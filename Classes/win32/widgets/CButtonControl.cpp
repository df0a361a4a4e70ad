// The push button: pressing by mouse and Space, and its painting.
#include "win32/widgets/CButtonControl.h"

#include "platform/Charset.h"
#include "platform/Input.h"
#include "win32/widgets/CWidgetCanvas.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <vector>

namespace tavmere
{
namespace
{

// The key under which ControlWindowProc keeps this control's state for the window.
const char *const kStateProperty = "tavmere.button";
constexpr uint32_t kBorder = 0xADADAD;
constexpr uint32_t kFocusBorder = 0x0078D7;
constexpr uint32_t kPressedFace = 0xCCE4F7;

} // namespace

CButtonControl::LRESULT CButtonControl::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
{
    // Each message passes through ControlWindowProc, which, as the header says, makes the button
    // object and hands the message on to OnMessage.
    return widgets::ControlWindowProc<CButtonControl>(kStateProperty, window, message, wParam, lParam);
}

bool CButtonControl::Contains(int x, int y) const
{
    platform::RECT client{};
    platform::GetClientRect(m_window, client);
    // The right and bottom edges are exclusive. With a client area 80 pixels wide, x = 79 is
    // inside and x = 80 is outside.
    return x >= client.left && y >= client.top && x < client.right && y < client.bottom;
}

void CButtonControl::Click()
{
    // The parent may destroy the button while it handles the notification. Every caller therefore
    // calls this last and touches no member afterwards.
    widgets::NotifyParent(m_window, widgets::BN_CLICKED);
}

CButtonControl::LRESULT CButtonControl::OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case platform::WM_SETTEXT:
        // A null lParam stores an empty title. The return value 1 reports success.
        platform::SetWindowText(m_window, lParam != 0 ? reinterpret_cast<const char *>(lParam) : "");
        return 1;
    case platform::WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(platform::GetWindowTitle(m_window).size());
    case platform::WM_GETTEXT:
    {
        // wParam is the buffer size including the terminator. With zero there is not even room for
        // the '\0', so nothing is written.
        if (wParam == 0 || lParam == 0)
        {
            return 0;
        }
        const std::string title = platform::GetWindowTitle(m_window);
        // The copy is cut at byte wParam - 1. For example, "Cancel" with wParam 4 copies "Can" and
        // returns 3.
        const size_t count = std::min(title.size(), static_cast<size_t>(wParam) - 1);
        char *out = reinterpret_cast<char *>(lParam);
        title.copy(out, count);
        out[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case platform::WM_SETFONT:
        // The pointer is only stored, not owned. A null font means the default font is used when
        // painting.
        m_font = reinterpret_cast<CWidgetFont *>(wParam);
        return 0;
    case platform::WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font);
    case platform::WM_SETFOCUS:
        m_focused = true;
        return 0;
    case platform::WM_KILLFOCUS:
        m_focused = false;
        m_spaceDown = false;
        // Losing the focus cancels a Space press without a click. A mouse button still held keeps
        // the pressed look.
        m_pressed = m_mouseDown;
        return 0;
    case platform::WM_LBUTTONDOWN:
        platform::SetFocus(m_window);
        m_mouseDown = true;
        m_pressed = true;
        // Capture makes the moves and the release arrive here even after the pointer leaves the
        // button.
        platform::SetCapture(m_window);
        return 0;
    case platform::WM_MOUSEMOVE:
        if (m_mouseDown)
        {
            // lParam holds client coordinates. The pressed look follows whether the pointer is
            // still over the button.
            m_pressed = Contains(platform::GetXLParam(lParam), platform::GetYLParam(lParam));
        }
        return 0;
    case platform::WM_LBUTTONUP:
    {
        // A click needs a press that began on this button and a release over it.
        const bool click = m_mouseDown && Contains(platform::GetXLParam(lParam), platform::GetYLParam(lParam));
        m_mouseDown = false;
        // A Space key that is still held keeps the button drawn pressed.
        m_pressed = m_spaceDown;
        if (platform::GetCapture() == m_window)
        {
            platform::ReleaseCapture();
        }
        if (click)
        {
            // This comes after the state is reset and the capture released, since the button may
            // be gone once Click returns.
            Click();
        }
        return 0;
    }
    case platform::WM_CAPTURECHANGED:
        // When something else takes the capture, the mouse press ends without a click.
        m_mouseDown = false;
        m_pressed = m_spaceDown;
        return 0;
    case platform::WM_KEYDOWN:
        if (wParam == static_cast<WPARAM>(platform::VK_SPACE))
        {
            m_spaceDown = true;
            m_pressed = true;
            return 0;
        }
        return platform::DefWindowProc(m_window, message, wParam, lParam);
    case platform::WM_KEYUP:
        // The m_spaceDown test means a Space release whose press was cancelled by a focus loss
        // does not click.
        if (wParam == static_cast<WPARAM>(platform::VK_SPACE) && m_spaceDown)
        {
            m_spaceDown = false;
            m_pressed = m_mouseDown;
            Click();
            return 0;
        }
        return platform::DefWindowProc(m_window, message, wParam, lParam);
    default:
        return platform::DefWindowProc(m_window, message, wParam, lParam);
    }
}

void CButtonControl::Paint(CWidgetCanvas &canvas)
{
    platform::RECT client{};
    platform::GetClientRect(m_window, client);
    canvas.FillRect(client, m_pressed ? kPressedFace : widgets::GetSysColor(widgets::COLOR_BTNFACE));
    canvas.FrameRect(client, m_focused ? kFocusBorder : kBorder);
    if (m_focused)
    {
        canvas.FrameRect(platform::RECT{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1},
                         kFocusBorder);
    }
    // Falls back to the shared default font when none was set.
    CWidgetFont &font = m_font != nullptr ? *m_font : CWidgetFont::GetDefault();
    // The title is decoded as UTF-8 here, not in the game's character set.
    const std::vector<char32_t> chars = DecodeUtf8(platform::GetWindowTitle(m_window));
    const std::u32string label(chars.begin(), chars.end());
    // Centred in the client area. A label wider than the button gives a negative x, so it is
    // clipped equally on both sides.
    const int x = (client.right - client.left - font.Measure(label)) / 2;
    const int y = (client.bottom - client.top - font.GetHeight()) / 2;
    font.DrawText(canvas, label, x, y, widgets::GetSysColor(widgets::COLOR_WINDOWTEXT));
}

} // namespace tavmere
