// The software screen back end on SDL2: the frame is drawn into the memory SDL shows the window from, or into a
// CPU buffer that is copied there when presented.
#include "win32/graphics/CGdiRenderer.h"

#include "foundation/CBlitRect.h"
#include "foundation/CRect.h"
#include "foundation/Log.h"
#include "graphics/BlendKernels.h"
#include "graphics/DrawBands.h"
#include "graphics/DrawList.h"
#include "graphics/FrameSignature.h"
#include "platform/Window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavmere
{

namespace
{

// Where the video driver can show a frame from memory by itself (X11 through shared memory, the offscreen
// driver), the software frame goes to the window that way. SDL would otherwise upload it into a texture of an
// OpenGL renderer behind the window: on a machine without a GPU that costs as much as drawing the frame, and the
// software renderer is also what runs when OpenGL is broken. A choice the player made in SDL's own hint stands.
void PreferNativeFramebuffer()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    if (SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION) == nullptr && driver != nullptr &&
        (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "offscreen") == 0))
    {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
}

} // namespace

CGdiRenderer::CGdiRenderer() : m_target(this) {}

CGdiRenderer::~CGdiRenderer()
{
    ReleaseWindowBuffer();
}

void CGdiRenderer::ReleaseWindowBuffer()
{
    if (m_frame)
    {
        SDL_FreeSurface(static_cast<SDL_Surface *>(m_frame));
        m_frame = nullptr;
    }
    m_windowSurface = nullptr;
    m_windowPixels = nullptr;
}

bool CGdiRenderer::Init(platform::WindowHandle window)
{
    ReleaseWindowBuffer();
    m_window = window;
    platform::RECT client{};
    if (!platform::GetClientRect(window, client))
    {
        Log(LOG_ERROR, "CGdiRenderer::Init: the window has no client area");
        return true;
    }
    const int width = client.right;
    const int height = client.bottom;
    SDL_Surface *screen = nullptr;
    if (width > 0 && height > 0 && !Reshape(width, height, BITS_32, 0, false))
    {
        if (SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window)))
        {
            PreferNativeFramebuffer();
            screen = SDL_GetWindowSurface(sdl);
        }
        if (UseWindowMemory(screen) || !UseOwnMemory(screen))
            return false;
    }
    Log(LOG_ERROR, "CGdiRenderer::Init: no %dx%d frame buffer", width, height);
    return true;
}

bool CGdiRenderer::WantsWindowMemory() const
{
    if (m_frameMemory != FRAME_MEMORY::AUTO)
        return m_frameMemory == FRAME_MEMORY::WINDOW;
    const char *chosen = std::getenv("TAVMERE_FRAME_MEMORY");
    if (chosen != nullptr && (SDL_strcmp(chosen, "window") == 0 || SDL_strcmp(chosen, "own") == 0))
        return SDL_strcmp(chosen, "window") == 0;
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "offscreen") != 0;
}

bool CGdiRenderer::UseWindowMemory(void *windowSurface)
{
    SDL_Surface *screen = static_cast<SDL_Surface *>(windowSurface);
    const int width = CSurface::GetWidth();
    const int height = CSurface::GetHeight();
    // Byte order B, G, R, X is XRGB8888 (SDL's RGB888) read as little-endian words: the frame's own layout, with a
    // fourth byte the display ignores. A window with an alpha channel would show the frame's alpha bytes.
    if (!WantsWindowMemory() || screen == nullptr || screen->pixels == nullptr || SDL_MUSTLOCK(screen) ||
        screen->format->format != SDL_PIXELFORMAT_RGB888 || screen->w != width || screen->h != height ||
        screen->pitch != width * 4)
        return false;
    // The renderer's own buffer goes, and what was drawn with it: the next frame is drawn whole.
    Reshape(width, height, BITS_32, 0, false);
    ReleaseWindowBuffer();
    // SDL makes the window's surface anew (and frees the old one) after the window changed size; the new one does
    // not carry this mark, which is how RenderStart tells it from the one the frame is in.
    screen->userdata = this;
    m_windowSurface = screen;
    m_windowPixels = static_cast<uint8_t *>(screen->pixels);
    return true;
}

bool CGdiRenderer::UseOwnMemory(void *windowSurface)
{
    ReleaseWindowBuffer();
    const int width = CSurface::GetWidth();
    const int height = CSurface::GetHeight();
    if (CSurface::Init(width, height, BITS_32, 0))
        return true;
    SDL_Surface *screen = static_cast<SDL_Surface *>(windowSurface);
    if (screen != nullptr)
        screen->userdata = this;
    m_windowSurface = screen;
    // ARGB8888 has the frame's byte order; the window's own XRGB8888 makes presenting a plain copy.
    const uint32_t format = screen != nullptr && screen->format->format == SDL_PIXELFORMAT_RGB888
                                ? SDL_PIXELFORMAT_RGB888
                                : SDL_PIXELFORMAT_ARGB8888;
    m_frame = SDL_CreateRGBSurfaceWithFormatFrom(GetLine(0), width, height, 32, GetPitch(), format);
    if (m_frame)
        SDL_SetSurfaceBlendMode(static_cast<SDL_Surface *>(m_frame), SDL_BLENDMODE_NONE);
    else
        Log(LOG_WARNING, "CGdiRenderer::Init: frames will not be shown (%s)", SDL_GetError());
    return false;
}

void CGdiRenderer::RenderStart()
{
    SDL_Window *window = m_window != nullptr ? static_cast<SDL_Window *>(platform::GetSdlWindow(m_window)) : nullptr;
    if (window == nullptr || CSurface::GetWidth() <= 0)
        return;
    // A frame kept in the renderer's own memory by choice is drawn there whatever the window's surface is: the
    // surface is fetched when the frame is presented.
    if (m_windowPixels == nullptr && !WantsWindowMemory())
        return;
    // Cheap while the window's surface stands; after a change of size SDL makes it anew here.
    SDL_Surface *screen = SDL_GetWindowSurface(window);
    if (screen != nullptr && screen == m_windowSurface && screen->userdata == this)
        return;
    if (UseWindowMemory(screen))
        return;
    if (m_windowPixels == nullptr)
    {
        // The frame stays in the renderer's own buffer; it is copied into the new surface from now on.
        if (screen != nullptr)
            screen->userdata = this;
        m_windowSurface = screen;
        return;
    }
    // The window's memory went with what was drawn into it, and the new one does not fit the frame.
    if (UseOwnMemory(screen))
        Log(LOG_ERROR, "CGdiRenderer: no %dx%d frame buffer", CSurface::GetWidth(), CSurface::GetHeight());
}

uint8_t *CGdiRenderer::GetLine(int y)
{
    return m_windowPixels != nullptr ? m_windowPixels + size_t(y) * size_t(GetPitch()) : CSurface::GetLine(y);
}

void CGdiRenderer::ClearPart(const CRect &part)
{
    const CRect whole(0, 0, CSurface::GetWidth(), CSurface::GetHeight(), true);
    const CBlitRect rect(whole, whole, nullptr, &part);
    if (!rect.valid || GetLine(0) == nullptr)
        return;
    TouchContent();
    for (int y = rect.dstY; y < rect.dstY + rect.height; ++y)
        std::memset(GetLine(y) + size_t(rect.dstX) * 4, 0, size_t(rect.width) * 4);
}

std::vector<CRect> CGdiRenderer::DrawChangedParts(CDrawList &frame, CDrawList &shown, bool whole, size_t maxParts)
{
    const CRect all(0, 0, CSurface::GetWidth(), CSurface::GetHeight(), true);
    std::vector<CRect> parts = whole ? std::vector<CRect>{all} : frame.DamageSince(shown, all, maxParts);
    for (const CRect &part : parts)
    {
        // A part that a background copies over whole would only be cleared to be overwritten.
        if (!frame.CoversWhole(part))
            ClearPart(part);
        frame.Replay(*this, part);
    }
    frame.ReleasePictures();
    std::swap(frame, shown);
    return parts;
}

void CGdiRenderer::SetRenderTarget(ISurface *target)
{
    m_target = target ? target : this;
}

void CGdiRenderer::Capture(const std::shared_ptr<ISurface> &surface)
{
    if (!surface)
        return;
    const int width = CSurface::GetWidth();
    const int height = CSurface::GetHeight();
    if (surface->Init(width, height, BITS_24, 0))
        return;
    const CRect whole(0, 0, width, height, true);
    const CBlitRect rect(whole, whole, nullptr, nullptr);
    // Reading the frame leaves it as it is: the next frame can still be drawn in parts.
    const CFrameSignature::CWalk reading;
    if (rect.valid)
        BlitCopy(*surface, *this, rect);
    surface->Commit();
}

bool CGdiRenderer::PresentRect(const IRect *destinationClip, const IRect *sourceClip)
{
    const CRect whole(0, 0, CSurface::GetWidth(), CSurface::GetHeight(), true);
    const CBlitRect rect(whole, whole, sourceClip, destinationClip);
    if (!rect.valid)
        return true;
    PresentRects({CRect(rect.dstX, rect.dstY, rect.width, rect.height, true)});
    return false;
}

void CGdiRenderer::Present()
{
    PresentRects({CRect(0, 0, CSurface::GetWidth(), CSurface::GetHeight(), true)});
}

void CGdiRenderer::PresentRects(const std::vector<CRect> &parts)
{
    // The frame's own pixels are complete either way: a window without a screen has nothing to show them in.
    // Drawn in the window's memory, the parts are already where the window is shown from; otherwise they are
    // copied there first.
    SDL_Window *window = static_cast<SDL_Window *>(platform::GetSdlWindow(m_window));
    SDL_Surface *frame = m_windowPixels == nullptr ? static_cast<SDL_Surface *>(m_frame) : nullptr;
    SDL_Surface *screen = window && frame ? SDL_GetWindowSurface(window) : nullptr;
    const CRect whole(0, 0, CSurface::GetWidth(), CSurface::GetHeight(), true);
    // A surface SDL made anew (the window changed size) holds nothing of the frames before: it gets the whole frame.
    const bool fresh = screen != nullptr && (screen != m_windowSurface || screen->userdata != this);
    if (fresh)
    {
        screen->userdata = this;
        m_windowSurface = screen;
    }
    const std::vector<CRect> wholeFrame{whole};
    const std::vector<CRect> &shownParts = fresh ? wholeFrame : parts;
    // The frame's layout in the window's own memory: a plain copy of the bytes, made past the caches, which the
    // display server reads faster than bytes still in this process's caches.
    const bool plain = screen != nullptr && screen->pixels != nullptr && !SDL_MUSTLOCK(screen) &&
                       screen->format->format == frame->format->format &&
                       screen->format->format == SDL_PIXELFORMAT_RGB888 && screen->w == whole.GetWidth() &&
                       screen->h == whole.GetHeight();
    std::vector<platform::RECT> shown;
    shown.reserve(shownParts.size());
    for (const CRect &part : shownParts)
    {
        const CBlitRect rect(whole, whole, nullptr, &part);
        if (!rect.valid)
            continue;
        if (plain)
        {
            const size_t left = size_t(rect.srcX) * 4;
            StreamRows(static_cast<uint8_t *>(screen->pixels) + size_t(rect.srcY) * size_t(screen->pitch) + left,
                       size_t(screen->pitch), GetLine(rect.srcY) + left, size_t(GetPitch()), rect.srcY, rect.height,
                       size_t(rect.width) * 4);
        }
        else if (screen)
        {
            SDL_Rect from{rect.srcX, rect.srcY, rect.width, rect.height};
            SDL_Rect to = from;
            SDL_BlitSurface(frame, &from, screen, &to);
        }
        shown.push_back(platform::RECT{rect.srcX, rect.srcY, rect.srcX + rect.width, rect.srcY + rect.height});
        m_presentedPixels += uint64_t(rect.width) * uint64_t(rect.height);
    }
    // The frame's drawing is done: the drawing threads sleep while it is shown and until the next one.
    EndDrawFrame();
    if (shown.empty())
        return;
    ++m_presentedFrames;
    // A window surface made anew since the frame began refuses the update; the next frame starts with it.
    if (screen || (window && m_windowPixels))
        platform::PresentWindowParts(m_window, shown);
}

void *CGdiRenderer::GetBitmap()
{
    return GetLine(0);
}

} // namespace tavmere
