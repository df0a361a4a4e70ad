// The GPU renderer's image layer: one textured quad per draw.
#include "win32/graphics/CGpuLayer.h"

#include "win32/graphics/CGlDevice.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGpuSurface.h"

#include <algorithm>
#include <cmath>

namespace tavmere
{

CGpuLayer::CGpuLayer(const std::shared_ptr<CGpuRenderer> &renderer)
    : CLayer(renderer), m_gpuRenderer(renderer), m_device(renderer ? renderer->GetDevice() : nullptr)
{
    for (int i = 0; i < 4; ++i)
    {
        m_quad[i] = CVertex{0, 0, 0, 1.0f, 0, 0, 0};
        m_quad2[i] = CVertex2{0, 0, 0, 1.0f, 0, 0, 0, 0, 0};
    }
}

CGpuLayer::~CGpuLayer()
{
    ReleaseVertexBuffer();
}

void CGpuLayer::ReleaseVertexBuffer()
{
    if (m_device != nullptr)
    {
        m_device->DeleteVertexBuffer(m_vertexBuffer, m_bufferGeneration);
    }
    m_vertexBuffer = 0;
}

IDisplayObject *CGpuLayer::Clone(bool copyProperties) const
{
    CGpuLayer *clone = new CGpuLayer(m_gpuRenderer);
    clone->SetSceneInput(m_sceneInput);
    if (copyProperties)
        clone->CopyFrom(*this);
    return clone;
}

void CGpuLayer::CopyFrom(const CGpuLayer &other)
{
    CLayer::CopyFrom(other);
    ReleaseVertexBuffer();
    m_gpuRenderer = other.m_gpuRenderer;
    m_device = other.m_device;
    std::copy(other.m_quad, other.m_quad + 4, m_quad);
    std::copy(other.m_quad2, other.m_quad2 + 4, m_quad2);
    m_zeroDepth = other.m_zeroDepth;
    m_fromMemory = true;
}

bool CGpuLayer::AcceptsMaskBits(int bits) const
{
    return bits == ISurface::BITS_8 || bits == ISurface::BITS_32;
}

void CGpuLayer::ToggleVertexBuffer()
{
    if (!m_fromMemory)
    {
        ReleaseVertexBuffer();
        m_fromMemory = true;
        return;
    }
    const uint32_t buffer = m_device != nullptr ? m_device->CreateVertexBuffer() : 0;
    if (buffer == 0)
        return;
    m_vertexBuffer = buffer;
    m_bufferGeneration = m_device->GetGeneration();
    m_fromMemory = false;
}

void CGpuLayer::OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags)
{
    if (!m_surface)
        return;
    // The colour key is applied while drawing, texel by texel: the surface, which other layers may show too,
    // keeps its own alpha.
    if ((dirtyFlags & DIRTY_COLORKEY) && m_layerMode == COLORKEY)
        m_dirtyFlags &= ~DIRTY_COLORKEY;
    // Layer modes beyond screen draw nothing, as on the software path.
    if (m_layerMode < NORMAL || m_layerMode > SCREEN)
        return;
    // 8-bit images draw nothing without a mask, and cannot take one, as on the software path.
    CGpuSurface *surface = dynamic_cast<CGpuSurface *>(m_surface.get());
    if (surface == nullptr || m_device == nullptr || surface->GetPixelBits() == ISurface::BITS_8)
        return;
    const CGlTexture *image = surface->GetTexture();
    if (image == nullptr)
        return;

    const bool clipped = m_clip.GetWidth() != 0 && m_clip.GetHeight() != 0;
    const float sx = clipped ? float(m_clip.GetX()) : 0.0f;
    const float sy = clipped ? float(m_clip.GetY()) : 0.0f;
    const float sw = float(clipped ? m_clip.GetWidth() : surface->GetWidth());
    const float sh = float(clipped ? m_clip.GetHeight() : surface->GetHeight());
    const float tw = float(surface->GetTextureWidth());
    const float th = float(surface->GetTextureHeight());

    // A colour-key layer shows every pixel off the key in full, whatever the mask says, as on the software path.
    CGpuSurface *maskSurface = m_layerMode != COLORKEY ? dynamic_cast<CGpuSurface *>(m_mask.get()) : nullptr;
    const CGlTexture *mask = maskSurface != nullptr ? maskSurface->GetTexture() : nullptr;

    const float clamped = std::isnan(alpha) ? 0.0f : std::max(0.0f, std::min(255.0f, alpha));
    const uint32_t a = uint32_t(std::floor(clamped + 0.5f));
    const uint32_t diffuse = (a << 24) | 0xFFFFFFu;
    const float z = m_zeroDepth ? 0.0f : 1.0f;
    // Corners in the order top-left, top-right, bottom-right, bottom-left. OpenGL samples texel centres at
    // half-integer positions, so the image's own pixel edges map onto the quad's without an offset.
    const float corners[4][2] = {{0, 0}, {sw, 0}, {sw, sh}, {0, sh}};
    const float us[4] = {sx / tw, (sx + sw) / tw, (sx + sw) / tw, sx / tw};
    const float vs[4] = {sy / th, sy / th, (sy + sh) / th, (sy + sh) / th};
    for (int i = 0; i < 4; ++i)
    {
        float x, y;
        world.TransformPoint(corners[i][0], corners[i][1], x, y);
        m_quad[i] = CVertex{x, y, z, 1.0f, diffuse, us[i], vs[i]};
    }
    if (mask != nullptr)
    {
        const float mw = float(clipped ? m_clip.GetWidth() : maskSurface->GetWidth());
        const float mh = float(clipped ? m_clip.GetHeight() : maskSurface->GetHeight());
        const float mtw = float(maskSurface->GetTextureWidth());
        const float mth = float(maskSurface->GetTextureHeight());
        const float mus[4] = {sx / mtw, (sx + mw) / mtw, (sx + mw) / mtw, sx / mtw};
        const float mvs[4] = {sy / mth, sy / mth, (sy + mh) / mth, (sy + mh) / mth};
        for (int i = 0; i < 4; ++i)
        {
            const CVertex &v = m_quad[i];
            m_quad2[i] = CVertex2{v.x, v.y, v.z, v.rhw, v.diffuse, v.tu, v.tv, mus[i], mvs[i]};
        }
    }

    CGlLayerDraw draw;
    draw.image = image;
    draw.mask = mask;
    draw.layerMode = m_layerMode;
    draw.colorKey = m_colorKey;
    draw.linear = world.IsScaledOrRotated();
    // An opaque 24-bit image at full opacity, unmasked, simply replaces what is below.
    draw.blend = a != 255 || m_layerMode != NORMAL || surface->GetPixelBits() != ISurface::BITS_24 || mask != nullptr;
    draw.vertices = mask != nullptr ? static_cast<const void *>(m_quad2) : static_cast<const void *>(m_quad);
    draw.vertexSize = mask != nullptr ? int(sizeof(CVertex2)) : int(sizeof(CVertex));
    if (m_fromMemory && DrawVisibleParts(draw, *surface, world, sx, sy, tw, th))
    {
        return;
    }
    if (m_fromMemory && DrawVisibleParts(draw, *surface, world, sx, sy, tw, th))
        return;
    if (!m_fromMemory)
    {
        // A device reset took the buffer with the old context.
        if (m_bufferGeneration != m_device->GetGeneration())
        {
            m_vertexBuffer = m_device->CreateVertexBuffer();
            m_bufferGeneration = m_device->GetGeneration();
        }
        draw.vertexBuffer = m_vertexBuffer;
    }
    m_device->Draw(draw);
}

bool CGpuLayer::DrawVisibleParts(const CGlLayerDraw &whole, const CGpuSurface &surface, const CMatrix2D &world,
                                 float sx, float sy, float tw, float th)
{
    // Only where every screen pixel shows one whole texel: an untransformed layer at a whole-pixel position
    // without mask. Transparent texels leave the target as it is in every mode but colour key (whose alpha
    // comes from the key), so they are not drawn; opaque texels of a normal layer at full opacity replace the
    // target, so they are drawn without blending, which is the costly part of drawing on the CPU.
    if (whole.linear || whole.mask != nullptr || whole.layerMode == COLORKEY ||
        surface.GetPixelBits() != ISurface::BITS_32 || world.GetTx() != std::floor(world.GetTx()) ||
        world.GetTy() != std::floor(world.GetTy()))
        return false;
    using CTexels = CGpuSurface::CTexels;
    auto intersect = [](const CTexels &a, const CTexels &b) {
        return CTexels{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                       std::min(a.bottom, b.bottom)};
    };
    const CTexels source{
        int(sx), int(sy),
        int(sx) + int(m_clip.GetWidth() != 0 && m_clip.GetHeight() != 0 ? m_clip.GetWidth() : surface.GetWidth()),
        int(sy) + int(m_clip.GetWidth() != 0 && m_clip.GetHeight() != 0 ? m_clip.GetHeight() : surface.GetHeight())};
    const CTexels visible = intersect(source, surface.GetVisibleTexels());
    if (visible.IsEmpty())
        return true;
    const bool opaqueDraw = whole.layerMode == NORMAL && (m_quad[0].diffuse >> 24) == 255u;
    const CTexels core = opaqueDraw ? intersect(visible, surface.GetOpaqueTexels()) : CTexels();

    auto drawPart = [&](const CTexels &part, bool blend) {
        if (part.IsEmpty())
            return;
        const float left = float(part.left), top = float(part.top);
        const float right = float(part.right), bottom = float(part.bottom);
        const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        CVertex quad[4];
        for (int i = 0; i < 4; ++i)
        {
            float x, y;
            world.TransformPoint(corners[i][0] - sx, corners[i][1] - sy, x, y);
            quad[i] = CVertex{x, y, m_quad[i].z, 1.0f, m_quad[i].diffuse, corners[i][0] / tw, corners[i][1] / th};
        }
        CGlLayerDraw draw = whole;
        draw.blend = blend;
        draw.vertices = quad;
        draw.vertexSize = int(sizeof(CVertex));
        m_device->Draw(draw);
    };
    if (core.IsEmpty())
    {
        drawPart(visible, whole.blend);
        return true;
    }
    drawPart(core, false);
    drawPart(CTexels{visible.left, visible.top, visible.right, core.top}, true);
    drawPart(CTexels{visible.left, core.bottom, visible.right, visible.bottom}, true);
    drawPart(CTexels{visible.left, core.top, core.left, core.bottom}, true);
    drawPart(CTexels{core.right, core.top, visible.right, core.bottom}, true);
    return true;
}

std::shared_ptr<ILayer> CGpuLayerFactory::Create()
{
    auto layer = std::make_shared<CGpuLayer>(m_renderer);
    layer->SetSceneInput(GetSceneInput());
    return layer;
}

static_assert(sizeof(CGpuLayer::CVertex) == 28, "28-byte vertices");
static_assert(sizeof(CGpuLayer::CVertex2) == 36, "36-byte vertices");

} // namespace tavmere
