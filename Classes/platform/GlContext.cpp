// OpenGL contexts on SDL windows.
#include "platform/GlContext.h"

#include <SDL.h>

namespace tavmere
{
namespace platform
{

// What a GlContext points to: the SDL context it owns and the window it was made for. Each later
// call looks the window up again, so a destroyed window is noticed instead of used.
struct GlContextRecord
{
    WindowHandle window;
    SDL_GLContext context;
};

namespace
{

SDL_Window *GlWindow(WindowHandle window)
{
    // IsWindow is asked first so that a handle to a destroyed window is never passed to
    // GetSdlWindow. Null for any window that is not live.
    return IsWindow(window) ? static_cast<SDL_Window *>(GetSdlWindow(window)) : nullptr;
}

} // namespace

bool CanCreateGlContext(WindowHandle window, std::string &reason)
{
    if (!Initialize())
    {
        reason = "no video driver is running";
        return false;
    }
    SDL_Window *sdl = GlWindow(window);
    if (sdl == nullptr)
    {
        reason = "the window is not a live top-level window";
        return false;
    }
    // SDL can make a context only on a window made with SDL_WINDOW_OPENGL, so any other window is
    // refused here.
    if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) == 0)
    {
        // Either the window was made before OpenGL was asked for, or the driver has none.
        if (SDL_GL_LoadLibrary(nullptr) == 0)
        {
            // The library was loaded only to tell the two causes apart, and the load is undone
            // here.
            SDL_GL_UnloadLibrary();
            reason = "the window was not made for OpenGL";
        }
        else
        {
            reason = std::string("the video driver \"") + SDL_GetCurrentVideoDriver() + "\" has no OpenGL";
        }
        return false;
    }
    return true;
}

GlContext CreateGlContext(WindowHandle window, const GlContextRequest &request, std::string &error)
{
    if (!CanCreateGlContext(window, error))
    {
        return nullptr;
    }
    SDL_Window *sdl = GlWindow(window);
    // These attributes are SDL's global state, read by the next SDL_GL_CreateContext, so they are
    // set anew just before each context is made. The profile is always core.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, request.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, request.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, request.robust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0);
    // A robust context asks to lose the context on a GPU reset. Otherwise no reset notification is
    // asked for.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION,
                        request.robust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (context == nullptr)
    {
        // error holds SDL's own message for why the context could not be made.
        error = SDL_GetError();
        return nullptr;
    }
    // Allocated for the caller, who must pass it to DestroyGlContext, the only place that deletes
    // it.
    return new GlContextRecord{window, context};
}

void DestroyGlContext(GlContext context)
{
    if (context == nullptr)
    {
        return;
    }
    // Unbound first when it is current on this thread, so that no current context is left pointing
    // at a deleted one.
    if (SDL_GL_GetCurrentContext() == context->context)
    {
        SDL_GL_MakeCurrent(nullptr, nullptr);
    }
    SDL_GL_DeleteContext(context->context);
    delete context;
}

bool MakeGlContextCurrent(GlContext context)
{
    if (context == nullptr)
    {
        return false;
    }
    SDL_Window *sdl = GlWindow(context->window);
    if (sdl == nullptr)
    {
        return false;
    }
    // Already current on this very window, so the switch is skipped.
    if (SDL_GL_GetCurrentContext() == context->context && SDL_GL_GetCurrentWindow() == sdl)
    {
        return true;
    }
    return SDL_GL_MakeCurrent(sdl, context->context) == 0;
}

bool IsGlContextCurrent(GlContext context)
{
    // Compares only the context, not the window it is drawn to.
    return context != nullptr && SDL_GL_GetCurrentContext() == context->context;
}

WindowHandle GetGlContextWindow(GlContext context)
{
    return context != nullptr ? context->window : nullptr;
}

void *GetGlProcAddress(const char *name)
{
    // SDL gives null for a name the loaded OpenGL library does not export.
    return SDL_GL_GetProcAddress(name);
}

void SwapGlWindow(GlContext context)
{
    if (context == nullptr)
    {
        return;
    }
    // Nothing is swapped when the context's window is no longer live.
    if (SDL_Window *sdl = GlWindow(context->window))
    {
        SDL_GL_SwapWindow(sdl);
    }
}

bool SetGlSwapInterval(int interval)
{
    // Acts on the context current on this thread. False when the driver does not take the
    // interval.
    return SDL_GL_SetSwapInterval(interval) == 0;
}

bool GetGlDrawableSize(GlContext context, int &width, int &height)
{
    SDL_Window *sdl = context != nullptr ? GlWindow(context->window) : nullptr;
    if (sdl == nullptr)
    {
        return false;
    }
    // The drawable's size in pixels, which can exceed the window's size on a high-density display.
    SDL_GL_GetDrawableSize(sdl, &width, &height);
    return true;
}

} // namespace platform
} // namespace tavmere
