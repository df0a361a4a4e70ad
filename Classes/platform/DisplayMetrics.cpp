// The desktop and window frames: the desktop's size, the frame the window manager draws around a top-level
// window (measured once one is shown) and the one the engine draws around a dialog, and replacement metrics.
#include "platform/Window.h"

#include "platform/WindowImpl.h"

#include <SDL.h>

namespace tavmere
{
namespace platform
{
using namespace window_detail;

namespace
{

IDisplayMetrics *g_metrics = nullptr;
RECT g_measuredFrame{0, 0, 0, 0};
// The border and title bar the engine draws around a dialog.
constexpr RECT kDrawnCaptionFrame{2, 26, 2, 2};

class CSystemMetrics : public IDisplayMetrics
{
public:
    SIZE GetDesktopSize() override
    {
        SDL_DisplayMode mode{};
        if (!g_video || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        {
            return SIZE{0, 0};
        }
        return SIZE{mode.w, mode.h};
    }

    RECT GetFrame(uint32_t style) override
    {
        // The window manager draws the decorations; their size is known once a decorated window has
        // been shown, and taken as none before.
        return HasDecorations(style) ? g_measuredFrame : RECT{0, 0, 0, 0};
    }
};

CSystemMetrics g_systemMetrics;

} // namespace

namespace window_detail
{

bool HasDecorations(uint32_t style)
{
    return (style & (WS_POPUP | WS_CHILD)) == 0 && (style & WS_CAPTION) != 0;
}

IDisplayMetrics &Metrics()
{
    return g_metrics != nullptr ? *g_metrics : g_systemMetrics;
}

RECT FrameOf(uint32_t style, WindowHandle parent)
{
    return parent != nullptr ? GetChildFrame(style) : Metrics().GetFrame(style);
}

void MeasureFrame(const CWindowRecord &record)
{
    if (record.sdlWindow == nullptr || !HasDecorations(record.style))
    {
        return;
    }
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(record.sdlWindow, &top, &left, &bottom, &right) == 0)
    {
        g_measuredFrame = RECT{left, top, right, bottom};
    }
}

} // namespace window_detail

void SetDisplayMetrics(IDisplayMetrics *metrics)
{
    g_metrics = metrics;
}

SIZE GetDesktopSize()
{
    Initialize();
    return Metrics().GetDesktopSize();
}

RECT GetChildFrame(uint32_t style)
{
    return (style & WS_CHILD) == 0 && (style & WS_CAPTION) != 0 ? kDrawnCaptionFrame : RECT{0, 0, 0, 0};
}

void AdjustChildWindowRect(RECT &rect, uint32_t style)
{
    const RECT frame = GetChildFrame(style);
    rect.left = ToInt(static_cast<int64_t>(rect.left) - frame.left);
    rect.top = ToInt(static_cast<int64_t>(rect.top) - frame.top);
    rect.right = ToInt(static_cast<int64_t>(rect.right) + frame.right);
    rect.bottom = ToInt(static_cast<int64_t>(rect.bottom) + frame.bottom);
}

void AdjustWindowRect(RECT &rect, uint32_t style)
{
    const RECT frame = Metrics().GetFrame(style);
    rect.left = ToInt(static_cast<int64_t>(rect.left) - frame.left);
    rect.top = ToInt(static_cast<int64_t>(rect.top) - frame.top);
    rect.right = ToInt(static_cast<int64_t>(rect.right) + frame.right);
    rect.bottom = ToInt(static_cast<int64_t>(rect.bottom) + frame.bottom);
}

} // namespace platform
} // namespace tavmere
