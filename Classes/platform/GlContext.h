// OpenGL contexts on top-level windows through SDL, for the GPU renderer, which makes the GL calls itself.
// A window can carry a context only when it was created while SetOpenGLWindows was on and the video driver
// offers OpenGL (SDL's offscreen driver does through EGL; its dummy driver does not).
#pragma once

#include "platform/Window.h"

#include <string>

namespace tavmere
{
namespace platform
{

struct GlContextRecord;
using GlContext = GlContextRecord *;

// An OpenGL 3.3 core context. With robust set, the context reports a reset of the graphics device
// (the driver restarted, the GPU hung) instead of carrying on undefined; drivers that cannot do that refuse it.
struct GlContextRequest
{
    int major = 3;
    int minor = 3;
    bool robust = false;
};

// Whether the window can carry a context: a live top-level window made for OpenGL on a driver that has it.
// False with the reason otherwise.
bool CanCreateGlContext(WindowHandle window, std::string &reason);
// Creates the context on the window and makes it current. Null, with the reason in error, when the window is
// not a live top-level window made for OpenGL, or the driver cannot give the version asked.
GlContext CreateGlContext(WindowHandle window, const GlContextRequest &request, std::string &error);
// Destroys the context (the objects made in it go with it); null is ignored.
void DestroyGlContext(GlContext context);
// Makes the context current on its window; false when the window is gone or the driver refuses.
bool MakeGlContextCurrent(GlContext context);
bool IsGlContextCurrent(GlContext context);
WindowHandle GetGlContextWindow(GlContext context);
// The address of a GL function of the loaded driver, null when it has none.
void *GetGlProcAddress(const char *name);
// Shows the window's back buffer.
void SwapGlWindow(GlContext context);
// 1 waits for the display's refresh before a swap, 0 does not; false when the driver refuses.
bool SetGlSwapInterval(int interval);
// The size of the window's drawable in pixels (larger than the client size on high-density displays).
bool GetGlDrawableSize(GlContext context, int &width, int &height);

} // namespace platform
} // namespace tavmere
