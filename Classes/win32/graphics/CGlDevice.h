// The OpenGL side of the GPU renderer: one OpenGL 3.3 context on the game window, the off-screen frame that
// every frame is drawn into (kept after presenting, so that it can be captured), textures with their
// framebuffers, and the shaders and blend states that image layers draw with. GPU surfaces and layers reach it
// through CGpuRenderer::GetDevice.
//
// Pictures and render targets are stored with their top row first, as surfaces keep their pixels; the frame is
// stored bottom row first, as the window's framebuffer is, so that presenting it is a plain copy.
#pragma once

#include "graphics/ISurface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavmere
{

namespace platform
{
struct NativeWindow;
using WindowHandle = NativeWindow *;
struct GlContextRecord;
} // namespace platform

struct CGlFunctions;

// A texture of the device, with a framebuffer when it is a render target. A texture made before the context was
// lost and made again belongs to an earlier generation and is never touched.
struct CGlTexture
{
    uint32_t texture = 0;
    uint32_t framebuffer = 0;
    int width = 0;
    int height = 0;
    ISurface::PIXEL_BITS bits = ISurface::BITS_32;
    unsigned generation = 0;
};

// One image layer's draw: four vertices (top-left, top-right, bottom-right, bottom-left) laid out as the layer
// keeps them, 28 bytes each (x, y, z, rhw as floats, diffuse as 0xAARRGGBB, u, v) or 36 bytes (then the mask's
// u, v), positions in target pixels and texture coordinates from 0 to 1.
struct CGlLayerDraw
{
    const CGlTexture *image = nullptr;
    const CGlTexture *mask = nullptr;
    int layerMode = 0;
    // Compared with the image's colours (red * 65536 + green * 256 + blue) in colour-key mode.
    int colorKey = 0;
    bool linear = false;
    bool blend = true;
    const void *vertices = nullptr;
    int vertexSize = 28;
    // 0: the vertices travel with the draw; else a buffer of CreateVertexBuffer that they are copied into.
    uint32_t vertexBuffer = 0;
};

class CGlDevice
{
public:
    CGlDevice();
    ~CGlDevice();

    CGlDevice(const CGlDevice &) = delete;
    CGlDevice &operator=(const CGlDevice &) = delete;

    // Makes the context on the window (first one that reports device resets, then a plain one) and the
    // objects drawing needs. 0 on success, else a code of GpuErrorText.h with the driver's words in detail.
    uint32_t Create(platform::WindowHandle window, std::string &detail);
    // Drops the context and everything made in it.
    void Destroy();
    bool IsCreated() const { return m_context != nullptr; }
    // Makes the context current; false when there is none or its window is gone.
    bool Activate();
    platform::WindowHandle GetWindow() const;
    unsigned GetGeneration() const { return m_generation; }
    bool IsLive(const CGlTexture &texture) const
    {
        return texture.texture != 0 && texture.generation == m_generation && m_context != nullptr;
    }
    bool IsRobust() const { return m_robust; }
    int GetMaxTextureSize() const { return m_maxTextureSize; }
    // The driver's own name for what draws (GL_RENDERER), e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    const std::string &GetRendererName() const { return m_rendererName; }

    // 0 while the context is sound; the reset code while the device is being reset after a loss, 0 again
    // once it has been reset (the context then has to be made anew). Contexts that cannot report resets answer 0.
    uint32_t GetResetStatus();
    // Replaces where the reset status is read from (a null function restores the driver's answer): lets tests
    // and tools go through a device loss that no driver can be made to produce on purpose.
    void SetResetStatusQuery(const std::function<uint32_t()> &query) { m_resetStatusQuery = query; }
    // The oldest recorded OpenGL error (all of them are taken off), 0 for none.
    uint32_t TakeError();

    // 0 or an error code. Render targets get a framebuffer and start cleared to transparent black.
    uint32_t CreateTexture(int width, int height, ISurface::PIXEL_BITS bits, bool renderTarget, CGlTexture &out);
    void DeleteTexture(CGlTexture &texture);
    // Replaces the whole picture with packed rows (width x bytes per pixel each), top row first.
    void Upload(const CGlTexture &texture, const uint8_t *pixels);

    // The frame: an RGBA texture of the back buffer's size that is drawn into and shown by Present.
    uint32_t CreateScreen(int width, int height);
    void DeleteScreen();
    const CGlTexture &GetScreen() const { return m_screen; }
    // Draws into the texture's framebuffer, or into the frame for null.
    void BindTarget(const CGlTexture *target);
    // Fills the current target with 0xAARRGGBB.
    void Clear(uint32_t argb);
    // Copies the frame onto the window's drawable (stretched when their sizes differ) and swaps.
    void Present();
    // The frame's pixels as B, G, R, A bytes, bottom row first, width x 4 bytes a row. 0 or an error code.
    uint32_t ReadScreen(uint8_t *pixels);
    void Draw(const CGlLayerDraw &draw);
    // A buffer for the vertices of one layer (a 36-byte quad fits); 0 when none could be made.
    uint32_t CreateVertexBuffer();
    void DeleteVertexBuffer(uint32_t buffer, unsigned generation);
    bool SetSwapInterval(int interval);
    // Waits until everything asked of the device so far is drawn.
    void Finish();

private:
    struct CProgram;

    bool CreateObjects(std::string &detail);
    CProgram *GetProgram(int variant);
    void UseTexture(int unit, uint32_t texture);
    void SetBlend(bool on, int layerMode);
    void BindFramebuffer(uint32_t framebuffer, int width, int height);

    std::unique_ptr<CGlFunctions> m_gl;
    platform::GlContextRecord *m_context = nullptr;
    unsigned m_generation = 0;
    bool m_robust = false;
    int m_maxTextureSize = 0;
    std::string m_rendererName;
    std::function<uint32_t()> m_resetStatusQuery;

    CGlTexture m_screen;
    std::map<int, std::unique_ptr<CProgram>> m_programs;
    uint32_t m_emptyArray = 0;
    uint32_t m_bufferArray = 0;
    uint32_t m_samplers[2] = {0, 0};

    // What is bound, so that unchanged state is not set again for every layer.
    uint32_t m_framebuffer = ~0u;
    int m_targetWidth = 0;
    int m_targetHeight = 0;
    CProgram *m_program = nullptr;
    uint32_t m_textures[2] = {0, 0};
    int m_samplerUsed[2] = {-1, -1};
    int m_blend = -2;
    uint32_t m_array = 0;
};

} // namespace tavmere
