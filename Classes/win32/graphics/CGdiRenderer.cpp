// The software screen back end on SDL2: the frame is a CPU buffer that is copied onto the window's
// surface when presented.
#include "win32/graphics/CGdiRenderer.h"

#include "foundation/CBlitRect.h"
#include "foundation/CRect.h"
#include "foundation/Log.h"
#include "graphics/BlendKernels.h"
#include "graphics/FrameSignature.h"
#include "platform/Window.h"

#include <SDL.h>

#include <cstring>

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
    if (width <= 0 || height <= 0 || CSurface::Init(width, height, BITS_32, 0))
    {
        Log(LOG_ERROR, "CGdiRenderer::Init: no %dx%d frame buffer", width, height);
        return true;
    }
    // Byte order B, G, R, A is ARGB8888 read as little-endian words, and XRGB8888 (RGB888) too with a byte that
    // is not alpha: the frame takes the window's own format when it is one of them, so that presenting is a copy.
    uint32_t format = SDL_PIXELFORMAT_ARGB8888;
    if (SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window)))
    {
        PreferNativeFramebuffer();
        SDL_Surface *screen = SDL_GetWindowSurface(sdl);
        if (screen && screen->format->format == SDL_PIXELFORMAT_RGB888)
            format = SDL_PIXELFORMAT_RGB888;
    }
    m_frame = SDL_CreateRGBSurfaceWithFormatFrom(GetLine(0), width, height, 32, GetPitch(), format);
    if (m_frame)
        SDL_SetSurfaceBlendMode(static_cast<SDL_Surface *>(m_frame), SDL_BLENDMODE_NONE);
    else
        Log(LOG_WARNING, "CGdiRenderer::Init: frames will not be shown (%s)", SDL_GetError());
    return false;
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
    SDL_Window *window = static_cast<SDL_Window *>(platform::GetSdlWindow(m_window));
    SDL_Surface *frame = static_cast<SDL_Surface *>(m_frame);
    SDL_Surface *screen = window && frame ? SDL_GetWindowSurface(window) : nullptr;
    const CRect whole(0, 0, CSurface::GetWidth(), CSurface::GetHeight(), true);
    std::vector<SDL_Rect> shown;
    shown.reserve(parts.size());
    for (const CRect &part : parts)
    {
        const CBlitRect rect(whole, whole, nullptr, &part);
        if (!rect.valid)
            continue;
        SDL_Rect from{rect.srcX, rect.srcY, rect.width, rect.height};
        SDL_Rect to = from;
        if (screen)
            SDL_BlitSurface(frame, &from, screen, &to);
        shown.push_back(from);
        m_presentedPixels += uint64_t(rect.width) * uint64_t(rect.height);
    }
    if (shown.empty())
        return;
    ++m_presentedFrames;
    if (screen)
        SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size()));
}

void *CGdiRenderer::GetBitmap()
{
    return GetLine(0);
}

} // namespace tavmere
