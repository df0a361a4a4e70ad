// The hardware screen back end on OpenGL 3.3: frames are drawn by GPU layers into an off-screen frame of the
// window's client size, which presenting copies onto the window. Drawing can be redirected into render-target
// surfaces, the last frame can be captured, and a lost context (a graphics device reset) is survived: frames are
// skipped until the device is back, then the context is made anew and render targets are made again.
#pragma once

#include "graphics/IGraphicsRenderer.h"
#include "graphics/ISurface.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{

class CGlDevice;

// Whether an OpenGL renderer name (GL_RENDERER) is one of Mesa's software rasterisers.
bool IsSoftwareRasteriser(const std::string &rendererName);

class CGpuRenderer : public IGraphicsRenderer
{
public:
    using ResetCallback = std::function<void()>;

    CGpuRenderer();
    ~CGpuRenderer() override;

    CGpuRenderer(const CGpuRenderer &) = delete;
    CGpuRenderer &operator=(const CGpuRenderer &) = delete;

    // Makes the OpenGL context on the window (made for OpenGL, platform::SetOpenGLWindows) and a frame of its
    // client size. False on success; true with the reason in GetLastError.
    bool Init(platform::WindowHandle window) override;
    // While the device is lost: waits for the device to come back, then resets it.
    void RenderStart() override;
    // Presents the frame; notices a lost device.
    void RenderEnd() override;
    // Sets the screen as target and clears it to transparent black.
    void Clear() override;
    // The back buffer's size.
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    // Null for the screen.
    ISurface *GetRenderTarget() override { return m_target; }
    // Null draws on the screen, a GPU render-target surface into that surface; any other surface is only
    // remembered (the device keeps drawing where it did).
    void SetRenderTarget(ISurface *target) override;
    // The last frame drawn on the screen as a BITS_24 surface of the back buffer's size. Without a device, or
    // when the frame cannot be read back, the surface is left empty (0 x 0).
    void Capture(const std::shared_ptr<ISurface> &surface) override;

    // Follows the window's client size (and a new window); after a lost device, makes the context anew with
    // the on-lost callbacks before and the on-reset callbacks after. False on success.
    bool DeviceReset();
    // Back buffer for the window's client area. Full screen is a borderless window of the desktop's size,
    // so windowed is what the engine asks; otherwise the pixel format is checked and kept. False on success.
    bool ChangeDisplayMode(platform::WindowHandle window, ISurface::PIXEL_BITS bits, bool windowed);
    // Functions called around a reset of a lost device, in ascending order of their owners' keys; a new
    // registration under a key replaces the old.
    void SetResetCallbacks(const void *owner, const ResetCallback &onLost, const ResetCallback &onReset);
    // Forgets the owner's callbacks (its destructor calls this).
    void RemoveResetCallbacks(const void *owner);
    bool HasResetCallbacks(const void *owner) const { return m_onLost.count(owner) != 0; }
    CGlDevice *GetDevice() { return m_device.get(); }
    // Drops the frame and the context.
    void ReleaseDevice();

    const std::string &GetLastError() const { return m_lastError; }
    // Why the last Init failed, in a few plain words for a player's terminal (no source position).
    const std::string &GetFailureReason() const { return m_failureReason; }
    // False refuses OpenGL drawn by a software rasteriser (Init fails), since the engine's own software renderer
    // draws the same frames at a fraction of the cost. Accepted by default.
    void SetAcceptSoftwareRasteriser(bool accept) { m_acceptSoftwareRasteriser = accept; }
    bool IsDeviceLost() const { return m_lost; }
    bool IsWindowed() const { return m_windowed; }
    // The format the back buffer is kept in: the desktop's while windowed, the one asked for full screen.
    ISurface::PIXEL_BITS GetBackBufferFormat() const { return m_windowed ? m_windowedFormat : m_fullScreenFormat; }
    // Waits until the GPU has drawn every frame asked for so far (benchmarks and tests).
    void Finish();

private:
    // Frames are not drawn while a full-screen window is in the background.
    bool IsHidden() const;
    // Draws into the window from now on, at the size of its client area.
    void TakeWindow(platform::WindowHandle window);

    std::string m_lastError;
    std::string m_failureReason;
    bool m_acceptSoftwareRasteriser = true;
    ISurface *m_target = nullptr;
    std::unique_ptr<CGlDevice> m_device;
    platform::WindowHandle m_window = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_windowed = true;
    ISurface::PIXEL_BITS m_fullScreenFormat = ISurface::BITS_24;
    ISurface::PIXEL_BITS m_windowedFormat = ISurface::BITS_24;
    bool m_lost = false;
    std::map<const void *, ResetCallback> m_onLost;
    std::map<const void *, ResetCallback> m_onReset;
};

} // namespace tavmere
