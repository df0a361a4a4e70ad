// Showing a window's surface, on the thread that owns the window: SDL's video calls, and the window's size they
// clip against, belong to the thread that handles the window's events.
#include "platform/Window.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace tavmere
{
namespace platform
{

void PresentWindowParts(WindowHandle window, const std::vector<RECT> &parts)
{
    SDL_Window *sdl = static_cast<SDL_Window *>(GetSdlWindow(window));
    if (sdl == nullptr || parts.empty())
        return;
    // The parts are the frame's, and the window may have been made smaller since: X11 refuses (and by default ends
    // the process over) a part that starts outside the window, so each is cut to the window's present size.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    std::vector<SDL_Rect> rects;
    rects.reserve(parts.size());
    for (const RECT &part : parts)
    {
        const int left = std::max(part.left, 0);
        const int top = std::max(part.top, 0);
        const int right = std::min(part.right, width);
        const int bottom = std::min(part.bottom, height);
        if (left < right && top < bottom)
            rects.push_back(SDL_Rect{left, top, right - left, bottom - top});
    }
    if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(sdl, rects.data(), static_cast<int>(rects.size()));
}

} // namespace platform
} // namespace tavmere
