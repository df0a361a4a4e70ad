// The GPU renderer's surface: a texture with a copy of its pixels in memory, or a render target that lives
// only in the GPU. Locking hands out the copy; unlocking has it uploaded before the texture is drawn next.
#pragma once

#include "graphics/CSurface.h"
#include "win32/graphics/CGlDevice.h"

#include <memory>
#include <string>

namespace tavmere
{

class CGpuRenderer;

class CGpuSurface : public CSurface
{
public:
    explicit CGpuSurface(const std::shared_ptr<CGpuRenderer> &renderer);
    ~CGpuSurface() override;

    // Flags bit 0 makes a render target. True, with the reason in GetLastError, when the texture cannot be
    // made; the surface then has no texture, and locking and filling it do nothing.
    bool Init(int width, int height, PIXEL_BITS bits, int flags) override;
    // Bytes from one row to the next of the copy in memory (loaders size their rows by it before locking);
    // 0 for a render target, which has no such copy.
    int GetPitch() const override { return IsRenderTarget() ? 0 : CSurface::GetPitch(); }
    // Nothing for a render target or a surface without texture.
    void Lock() override;
    void Unlock() override;
    // Null while not locked.
    uint8_t *GetLine(int y) override;
    // A render target becomes the renderer's target and is cleared to the value (0xAARRGGBB); any other
    // surface is filled while it is locked.
    void Fill(uint32_t value) override;
    void Clear() override { Fill(0); }
    void Commit() override {}
    void Retire() override {}
    // The texture's size (always the surface's: OpenGL 3 has textures of any size).
    virtual int GetTextureWidth() const { return m_texture.width; }
    virtual int GetTextureHeight() const { return m_texture.height; }

    // A rectangle of texels, right and bottom exclusive.
    struct CTexels
    {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        bool IsEmpty() const { return right <= left || bottom <= top; }
    };
    // What the pixels held when they were last uploaded: the rectangle outside of which every pixel is wholly
    // transparent, and a rectangle inside it of wholly opaque pixels (empty when there is none). A picture
    // without alpha is opaque throughout; a render target's pixels are unknown (visible throughout, no core).
    const CTexels &GetVisibleTexels() const { return m_visible; }
    const CTexels &GetOpaqueTexels() const { return m_opaque; }

    // The texture ready to draw with: made again after a device reset, with the latest pixels uploaded. Null
    // when the surface has none.
    const CGlTexture *GetTexture();
    bool HasTexture() const { return m_hasTexture; }
    bool IsRenderTarget() const { return (GetFlags() & FLAG_RENDER_TARGET) != 0; }
    // Draws go into this render target from now on (nothing for other surfaces).
    void BindAsTarget();
    void ReleaseTexture();
    const std::string &GetLastError() const { return m_lastError; }

private:
    // Makes the texture (again) at the surface's size; 0 or an error code.
    uint32_t MakeTexture();
    void MeasureCoverage();

    std::string m_lastError;
    std::shared_ptr<CGpuRenderer> m_renderer;
    CGlDevice *m_device;
    CGlTexture m_texture;
    bool m_hasTexture = false;
    int m_lockedPitch = 0;
    uint8_t *m_lockedBits = nullptr;
    int m_locks = 0;
    bool m_dirty = false;
    CTexels m_visible;
    CTexels m_opaque;
};

// Makes GPU surfaces on one renderer.
class CGpuSurfaceFactory : public ISurfaceFactory
{
public:
    explicit CGpuSurfaceFactory(const std::shared_ptr<CGpuRenderer> &renderer) : m_renderer(renderer) {}
    std::shared_ptr<ISurface> Create() override;

private:
    std::shared_ptr<CGpuRenderer> m_renderer;
};

} // namespace tavmere
