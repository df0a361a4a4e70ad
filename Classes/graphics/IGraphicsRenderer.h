// The screen back end every frame is drawn through: opens and presents frames, clears, takes the
// display tree's draws on its render target, can redirect drawing and copy the current frame.
#pragma once

#include <memory>

namespace tavmere
{

class ISurface;

namespace platform
{
// The window handle of platform/Window.h, declared here so that renderer users need not include it.
struct NativeWindow;
using WindowHandle = NativeWindow *;
} // namespace platform

class IGraphicsRenderer
{
public:
    virtual ~IGraphicsRenderer() = default;
    // False on success, true on failure.
    virtual bool Init(platform::WindowHandle window) = 0;
    virtual void RenderStart() = 0;
    // Ends the frame and presents it.
    virtual void RenderEnd() = 0;
    virtual void Clear() = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The surface draws go to (not owned).
    virtual ISurface *GetRenderTarget() = 0;
    // Null selects the screen.
    virtual void SetRenderTarget(ISurface *target) = 0;
    // Initialises the given surface and copies the current frame into it.
    virtual void Capture(const std::shared_ptr<ISurface> &surface) = 0;
};

} // namespace tavmere
