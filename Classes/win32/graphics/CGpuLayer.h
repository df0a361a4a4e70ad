// The GPU renderer's image layer: properties and mouse handling are the software layer's; drawing is one quad
// through the device, transformed by the world matrix and blended by the layer mode.
#pragma once

#include "graphics/CLayer.h"
#include "graphics/ILayerFactory.h"

#include <cstdint>
#include <memory>

namespace tavmere
{

class CGlDevice;
class CGpuRenderer;
class CGpuSurface;
struct CGlLayerDraw;

class CGpuLayer : public CLayer
{
public:
    // A corner of the layer's quad: position in target pixels, depth, 1 / w, 0xAARRGGBB, texture coordinates.
    struct CVertex
    {
        float x, y, z, rhw;
        uint32_t diffuse;
        float tu, tv;
    };
    // The same with the mask's texture coordinates.
    struct CVertex2
    {
        float x, y, z, rhw;
        uint32_t diffuse;
        float tu0, tv0;
        float tu1, tv1;
    };

    explicit CGpuLayer(const std::shared_ptr<CGpuRenderer> &renderer);
    ~CGpuLayer() override;

    CGpuLayer(const CGpuLayer &) = delete;
    CGpuLayer &operator=(const CGpuLayer &) = delete;

    // Nothing to prepare: the GPU transforms the surface itself.
    void PrepareDrawSurface(const CMatrix2D &, int, bool) override {}
    void OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags) override;
    IDisplayObject *Clone(bool copyProperties) const override;
    // The software layer's copy, then the renderer, both quads and both switches. The copy draws its vertices
    // from memory: a vertex buffer belongs to one layer.
    void CopyFrom(const CGpuLayer &other);

    virtual bool IsZeroDepth() const { return m_zeroDepth; }
    virtual void SetZeroDepth(bool zeroDepth) { m_zeroDepth = zeroDepth; }
    // Switches between vertices that go with each draw and a vertex buffer of the layer's own. A buffer that
    // cannot be made leaves the layer drawing from memory.
    virtual void ToggleVertexBuffer();
    bool IsDrawingFromMemory() const { return m_fromMemory; }
    const CVertex *GetQuad() const { return m_quad; }
    const CVertex2 *GetQuad2() const { return m_quad2; }

protected:
    // The shaders take 32-bit masks too (their alpha), beside 8-bit ones.
    bool AcceptsMaskBits(int bits) const override;

private:
    void ReleaseVertexBuffer();
    // Draws only the parts of the picture that change the target, the opaque middle without blending, where
    // that gives the same pixels as the whole quad; false where it does not apply.
    bool DrawVisibleParts(const CGlLayerDraw &whole, const CGpuSurface &surface, const CMatrix2D &world, float sx,
                          float sy, float tw, float th);

    std::shared_ptr<CGpuRenderer> m_gpuRenderer;
    CGlDevice *m_device;
    uint32_t m_vertexBuffer = 0;
    unsigned m_bufferGeneration = 0;
    CVertex m_quad[4];
    CVertex2 m_quad2[4];
    bool m_zeroDepth = true;
    bool m_fromMemory = true;
};

// Makes GPU layers on one renderer.
class CGpuLayerFactory : public ILayerFactory
{
public:
    explicit CGpuLayerFactory(const std::shared_ptr<CGpuRenderer> &renderer) : m_renderer(renderer) {}
    std::shared_ptr<ILayer> Create() override;

private:
    std::shared_ptr<CGpuRenderer> m_renderer;
};

} // namespace tavmere
