// The GPU renderer's surfaces.
#include "win32/graphics/CGpuSurface.h"

#include "graphics/FrameSignature.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/GpuErrorText.h"

#include <algorithm>

namespace tavmere
{

namespace
{

// The call site named in the surface's failure messages.
const char *const kSourceFile = "..\\..\\..\\Classes\\win32\\graphics\\CGpuSurface";
constexpr int kInitLine = 52;

// GL_INVALID_ENUM, GL_INVALID_VALUE and GL_OUT_OF_MEMORY: the codes the driver would give for such a texture.
uint32_t ShapeError(int width, int height, ISurface::PIXEL_BITS bits)
{
    if (bits != ISurface::BITS_8 && bits != ISurface::BITS_24 && bits != ISurface::BITS_32)
    {
        return 0x0500;
    }
    if (width < 0 || height < 0)
    {
        return 0x0501;
    }
    if (width > CSurface::MAX_SIDE || height > CSurface::MAX_SIDE)
    {
        return GPU_ERROR_TOO_LARGE;
    }
    return 0x0505;
}

} // namespace

CGpuSurface::CGpuSurface(const std::shared_ptr<CGpuRenderer> &renderer)
    : m_renderer(renderer), m_device(renderer ? renderer->GetDevice() : nullptr)
{}

CGpuSurface::~CGpuSurface()
{
    if (m_renderer)
    {
        // Neither a reset nor the next frame may reach a destroyed surface.
        m_renderer->RemoveResetCallbacks(this);
        if (m_renderer->GetRenderTarget() == this)
        {
            m_renderer->SetRenderTarget(nullptr);
        }
    }
    ReleaseTexture();
}

uint32_t CGpuSurface::MakeTexture()
{
    if (m_device == nullptr)
    {
        return GPU_ERROR_NO_DEVICE;
    }
    const uint32_t result =
        m_device->CreateTexture(GetWidth(), GetHeight(), GetPixelBits(), IsRenderTarget(), m_texture);
    m_hasTexture = result == 0;
    // A texture made from the copy in memory gets the copy's pixels before it is drawn.
    m_dirty = m_hasTexture && !IsRenderTarget();
    if (IsRenderTarget())
    {
        MeasureCoverage();
    }
    return result;
}

bool CGpuSurface::Init(int width, int height, PIXEL_BITS bits, int flags)
{
    ReleaseTexture();
    const bool target = (flags & FLAG_RENDER_TARGET) != 0;
    // Render targets keep no copy in memory: their pixels are only ever drawn by the GPU.
    uint32_t result = Reshape(width, height, bits, flags, !target) ? ShapeError(width, height, bits) : 0;
    if (result == 0)
    {
        result = MakeTexture();
    }
    if (m_renderer)
    {
        if (target)
        {
            // A render target's picture is gone with a lost device; it starts again empty, of the same shape.
            m_renderer->SetResetCallbacks(
                this, [this]() { ReleaseTexture(); },
                [this, width, height, bits, flags]() { Init(width, height, bits, flags); });
        }
        else
        {
            m_renderer->RemoveResetCallbacks(this);
        }
    }
    if (result != 0)
    {
        m_lastError = FormatGpuFailure(kSourceFile, kInitLine, "tavmere::CGpuSurface::Init", result);
        return true;
    }
    return false;
}

void CGpuSurface::Lock()
{
    if (!m_hasTexture || IsRenderTarget())
    {
        return;
    }
    if (m_locks++ == 0)
    {
        m_lockedBits = CSurface::GetLine(0);
        m_lockedPitch = CSurface::GetPitch();
    }
}

void CGpuSurface::Unlock()
{
    if (!CFrameSignature::IsWalking())
    {
        TouchContent();
    }
    if (m_locks == 0)
    {
        return;
    }
    if (--m_locks == 0)
    {
        m_lockedBits = nullptr;
        m_lockedPitch = 0;
        m_dirty = true;
    }
}

uint8_t *CGpuSurface::GetLine(int y)
{
    return m_lockedBits != nullptr ? m_lockedBits + size_t(y) * size_t(m_lockedPitch) : nullptr;
}

void CGpuSurface::Fill(uint32_t value)
{
    TouchContent();
    if (!m_hasTexture)
    {
        return;
    }
    if (IsRenderTarget())
    {
        if (m_renderer && m_device)
        {
            m_renderer->SetRenderTarget(this);
            m_device->Clear(value);
        }
        return;
    }
    CSurface::Fill(value);
}

const CGlTexture *CGpuSurface::GetTexture()
{
    if (!m_hasTexture || m_device == nullptr)
    {
        return nullptr;
    }
    if (!m_device->IsLive(m_texture) && MakeTexture() != 0)
    {
        // Made in a context that is gone, and none can be made now.
        m_hasTexture = true;
        return nullptr;
    }
    if (m_dirty)
    {
        m_device->Upload(m_texture, CSurface::GetLine(0));
        MeasureCoverage();
        m_dirty = false;
    }
    return &m_texture;
}

void CGpuSurface::MeasureCoverage()
{
    const int width = GetWidth();
    const int height = GetHeight();
    m_visible = CTexels{0, 0, width, height};
    m_opaque = CTexels();
    if (IsRenderTarget() || GetPixelBits() == BITS_8)
    {
        return;
    }
    if (GetPixelBits() == BITS_24)
    {
        m_opaque = m_visible;
        return;
    }
    auto alpha = [this](int x, int y) { return CSurface::GetLine(y)[x * 4 + 3]; };
    CTexels visible{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            if (alpha(x, y) != 0)
            {
                visible.left = std::min(visible.left, x);
                visible.right = std::max(visible.right, x + 1);
                visible.top = std::min(visible.top, y);
                visible.bottom = y + 1;
            }
        }
    }
    m_visible = visible.IsEmpty() ? CTexels() : visible;
    if (m_visible.IsEmpty())
    {
        return;
    }
    // A large opaque rectangle, grown side by side from the middle of the visible part while every new row or
    // column is wholly opaque: sprites are mostly an opaque figure inside a soft edge.
    const int cx = (m_visible.left + m_visible.right) / 2;
    const int cy = (m_visible.top + m_visible.bottom) / 2;
    if (alpha(cx, cy) != 255)
    {
        return;
    }
    CTexels core{cx, cy, cx + 1, cy + 1};
    auto opaqueRow = [&](int y, int left, int right) {
        for (int x = left; x < right; ++x)
            if (alpha(x, y) != 255)
                return false;
        return true;
    };
    auto opaqueColumn = [&](int x, int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            if (alpha(x, y) != 255)
                return false;
        return true;
    };
    for (bool grew = true; grew;)
    {
        grew = false;
        if (core.top > 0 && opaqueRow(core.top - 1, core.left, core.right))
            --core.top, grew = true;
        if (core.bottom < height && opaqueRow(core.bottom, core.left, core.right))
            ++core.bottom, grew = true;
        if (core.left > 0 && opaqueColumn(core.left - 1, core.top, core.bottom))
            --core.left, grew = true;
        if (core.right < width && opaqueColumn(core.right, core.top, core.bottom))
            ++core.right, grew = true;
    }
    m_opaque = core;
}

void CGpuSurface::BindAsTarget()
{
    if (!IsRenderTarget())
    {
        return;
    }
    if (const CGlTexture *texture = GetTexture())
    {
        m_device->BindTarget(texture);
    }
}

void CGpuSurface::ReleaseTexture()
{
    if (m_device != nullptr)
    {
        m_device->DeleteTexture(m_texture);
    }
    m_texture = CGlTexture();
    m_hasTexture = false;
    m_locks = 0;
    m_lockedBits = nullptr;
    m_lockedPitch = 0;
}

std::shared_ptr<ISurface> CGpuSurfaceFactory::Create()
{
    return std::make_shared<CGpuSurface>(m_renderer);
}

} // namespace tavmere
