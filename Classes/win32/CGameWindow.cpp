// The game window's sizing, full screen and fitting.
#include "win32/CGameWindow.h"

#include <algorithm>
#include <cmath>

namespace tavmere
{

// Starts windowed with free sizing. Because m_sizingByHeight starts false, the first fixed-ratio
// drag lets the width drive whenever a left or right edge moved.
CGameWindow::CGameWindow() : m_fullscreen(false), m_fixedAspectRatio(false), m_sizingByHeight(false) {}

int CGameWindow::GetX() const
{
    // While full screen the window sits at the screen origin, where ToggleFullscreen places it.
    // m_x and m_y are left alone, so leaving full screen puts the window back there.
    return m_fullscreen ? 0 : m_x;
}

int CGameWindow::GetY() const
{
    return m_fullscreen ? 0 : m_y;
}

bool CGameWindow::OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &)
{
    // lParam carries the address of the rectangle being dragged, which is corrected in place.
    // Nothing changes when the current window rectangle cannot be read.
    if (message == platform::WM_SIZING && m_fixedAspectRatio && lParam != 0)
    {
        platform::RECT current{};
        if (platform::GetWindowRect(window, current))
        {
            AdjustSizingRect(wParam, *reinterpret_cast<platform::RECT *>(lParam), current);
        }
    }
    return true;
}

void CGameWindow::AdjustSizingRect(WPARAM edge, platform::RECT &sizing, const platform::RECT &current)
{
    // The frame thickness is the outer size AdjustWindowRect gives the stored client size, less
    // that client size. A client of 800 by 600 that grows to 816 by 639 gives a frame of 16 by 39.
    platform::RECT frame{0, 0, m_width, m_height};
    platform::AdjustWindowRect(frame, m_style);
    const int frameWidth = (frame.right - frame.left) - m_width;
    const int frameHeight = (frame.bottom - frame.top) - m_height;

    // The driving axis sticks to the last one used. While the width drove last, any move of a left
    // or right edge keeps it driving. Once the height drove, the width takes over again only when
    // top and bottom stay where they are, so a corner drag that moves both axes never flips
    // between them.
    bool widthDrives = false;
    if (!m_sizingByHeight)
    {
        widthDrives = sizing.left != current.left || sizing.right != current.right;
    }
    else
    {
        widthDrives = sizing.top == current.top && sizing.bottom == current.bottom;
    }

    if (widthDrives)
    {
        const int clientWidth = sizing.right - sizing.left - frameWidth;
        // The ratio is kept as a float but the quotient is taken at higher precision: 1000 / 1.3333334f
        // must truncate to 749, where a float quotient would round up to 750 first.
        const int clientHeight =
            static_cast<int>(static_cast<double>(clientWidth) / static_cast<double>(m_aspectRatio));
        // The dragged side follows the pointer. For the left and right edges and the bottom
        // corners, the top stays and the bottom moves. For the top corners, the bottom stays and
        // the top moves. Any other edge leaves the rectangle as it is.
        switch (edge)
        {
        case platform::WMSZ_LEFT:
        case platform::WMSZ_RIGHT:
        case platform::WMSZ_BOTTOMLEFT:
        case platform::WMSZ_BOTTOMRIGHT:
            sizing.bottom = sizing.top + clientHeight + frameHeight;
            break;
        case platform::WMSZ_TOPLEFT:
        case platform::WMSZ_TOPRIGHT:
            sizing.top = sizing.bottom - clientHeight - frameHeight;
            break;
        default:
            break;
        }
        m_sizingByHeight = false;
    }
    else
    {
        // The height drives: a client height of 600 at a ratio of 1.3333334 gives 800.00004,
        // truncated to a width of 800.
        const int clientHeight = sizing.bottom - sizing.top - frameHeight;
        const int clientWidth =
            static_cast<int>(static_cast<double>(clientHeight) * static_cast<double>(m_aspectRatio));
        // For the left corners the right edge stays and the left one moves. For the top and bottom
        // edges and the right-hand corners, the left edge stays and the right one moves.
        switch (edge)
        {
        case platform::WMSZ_TOPLEFT:
        case platform::WMSZ_BOTTOMLEFT:
            sizing.left = sizing.right - clientWidth - frameWidth;
            break;
        case platform::WMSZ_TOP:
        case platform::WMSZ_TOPRIGHT:
        case platform::WMSZ_BOTTOM:
        case platform::WMSZ_BOTTOMRIGHT:
            sizing.right = sizing.left + clientWidth + frameWidth;
            break;
        default:
            break;
        }
        m_sizingByHeight = true;
    }
}

void CGameWindow::ToggleFullscreen()
{
    // Without a window there is nothing to restyle, and the flag stays as it is.
    if (m_hwnd == nullptr)
    {
        return;
    }
    // SWP_FRAMECHANGED makes the new style's frame take effect. SWP_SHOWWINDOW shows the window
    // again after it was hidden on the way back.
    const uint32_t flags = platform::SWP_FRAMECHANGED | platform::SWP_SHOWWINDOW | platform::SWP_NOCOPYBITS;
    if (!m_fullscreen)
    {
        // The borderless popup style is set before the window is placed, topmost, over the whole
        // screen at the origin.
        m_fullscreen = true;
        platform::SetWindowStyle(m_hwnd, platform::WS_POPUP | platform::WS_CLIPCHILDREN);
        platform::SetWindowPos(m_hwnd, platform::ZORDER::TOPMOST, 0, 0, m_screenWidth, m_screenHeight, flags);
        platform::SetWindowFullscreen(m_hwnd, true);
    }
    else
    {
        m_fullscreen = false;
        platform::SetWindowFullscreen(m_hwnd, false);
        // The window is hidden while the framed style comes back. It is then placed at its stored
        // position, no longer topmost, with the outer size the style gives the stored client size.
        // The show flag in the flags makes it visible again.
        platform::ShowWindow(m_hwnd, platform::SW_HIDE);
        platform::SetWindowStyle(m_hwnd, m_style);
        platform::RECT rect{0, 0, m_width, m_height};
        platform::AdjustWindowRect(rect, m_style);
        platform::SetWindowPos(m_hwnd, platform::ZORDER::NOTOPMOST, m_x, m_y, rect.right - rect.left,
                               rect.bottom - rect.top, flags);
    }
}

int CGameWindow::CreateFitted(int x, int y, int clientWidth, int clientHeight, int icon, const std::string &className,
                              const std::string &title, uint32_t style, int showCommand, HWND parent)
{
    // Clamped here already, so that the fitted size keeps the ratio of the size that is used.
    ClampClientSize(clientWidth, clientHeight);
    // A failed first creation is returned as is.
    if (Create(x, y, clientWidth, clientHeight, icon, className, title, style, showCommand, parent) == 0)
    {
        return 0;
    }
    // The room for the client area is the screen size less the frame.
    const int availableWidth = m_screenWidth - m_frameWidth;
    const int availableHeight = m_screenHeight - m_frameHeight;
    // With nothing to fit against, the window from the first creation stays and 1 is returned.
    if (availableWidth <= 0 || availableHeight <= 0 || clientWidth <= 0 || clientHeight <= 0)
    {
        return 1;
    }
    // Ratios are floats; the products are taken at higher precision, as with the sizing arithmetic.
    const float availableRatio = static_cast<float>(availableWidth) / static_cast<float>(availableHeight);
    const float askedRatio = static_cast<float>(clientWidth) / static_cast<float>(clientHeight);
    // When the sizes are usable, the window is created again at the largest fitting size. A
    // request narrower in ratio than the room is limited by the height. On a 1920 by 1080 screen
    // with a frame of 20 by 80, the room is 1900 by 1000. An 800 by 600 request then gets
    // floor(1000 × 1.3333334 + 0.5) = 1333 by 1000, at x = (1920 - 1333) / 2 = 293 and y 0.
    if (askedRatio < availableRatio)
    {
        // At least one pixel: a size of 0 would mean the whole screen.
        const int newWidth = std::max(
            1,
            static_cast<int>(std::floor(static_cast<double>(availableHeight) * static_cast<double>(askedRatio) + 0.5)));
        return Create((m_screenWidth - newWidth) / 2, 0, newWidth, availableHeight, icon, className, title, style,
                      showCommand, parent);
    }
    // Otherwise the width is the limit, equal ratios included. In the same room a 2000 by 500
    // request gets 1900 by floor(1900 / 4 + 0.5) = 475, at x 0 and y = (1080 - 475) / 2 = 302.
    const int newHeight = std::max(
        1, static_cast<int>(std::floor(static_cast<double>(availableWidth) / static_cast<double>(askedRatio) + 0.5)));
    return Create(0, (m_screenHeight - newHeight) / 2, availableWidth, newHeight, icon, className, title, style,
                  showCommand, parent);
}

} // namespace tavmere
