// The software image layer: properties, mouse events and dragging, and its draw pass (the prepared,
// resampled image and its composition onto the render target).
#include "graphics/CLayer.h"

#include "foundation/CBlitRect.h"
#include "foundation/WrappingInt.h"
#include "graphics/BlendKernels.h"
#include "graphics/CSurface.h"
#include "graphics/DrawList.h"
#include "graphics/FrameSignature.h"
#include "graphics/IGraphicsRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tavmere
{

namespace
{

// Float coordinates are kept inside this range before they become ints, so that huge scales and
// degenerate matrices give far-away rectangles instead of undefined conversions.
constexpr float kCoordinateLimit = 1.0e9f;

float ClampCoordinate(float value)
{
    return std::isnan(value) ? 0.0f : std::max(-kCoordinateLimit, std::min(kCoordinateLimit, value));
}

int ToIntFloor(float value)
{
    return static_cast<int>(std::floor(ClampCoordinate(value)));
}

// 16.16 fixed point of a float, truncated, kept in 64 bits so that stepping over a large image cannot
// overflow.
int64_t ToFixed(float value)
{
    const double scaled = static_cast<double>(value) * 65536.0;
    if (std::isnan(scaled))
        return 0;
    const double limit = 4.0e15;
    return static_cast<int64_t>(std::max(-limit, std::min(limit, scaled)));
}

// The effective alpha as the kernels' opacity, 0..255, rounded.
int ToOpacity(float alpha)
{
    const float clamped = std::isnan(alpha) ? 0.0f : std::max(0.0f, std::min(255.0f, alpha));
    return static_cast<int>(std::floor(clamped + 0.5f));
}

bool IsValidType(int type)
{
    return type >= 0 && type < ILayer::EVENT_COUNT;
}

} // namespace

CLayer::CLayer(const std::shared_ptr<IGraphicsRenderer> &renderer) : m_renderer(renderer) {}

int CLayer::GetWidth() const
{
    if (!m_surface)
        return 0;
    return m_clip.GetWidth() != 0 ? m_clip.GetWidth() : m_surface->GetWidth();
}

int CLayer::GetHeight() const
{
    if (!m_surface)
        return 0;
    return m_clip.GetHeight() != 0 ? m_clip.GetHeight() : m_surface->GetHeight();
}

int CLayer::GetRight() const
{
    // Edges wrap as a rectangle's do: a script may put a layer or its clip anywhere.
    return m_surface ? WrapSub(WrapAdd(m_left, GetWidth()), 1) : 0;
}

int CLayer::GetBottom() const
{
    return m_surface ? WrapSub(WrapAdd(m_top, GetHeight()), 1) : 0;
}

IDisplayObject *CLayer::Clone(bool copyProperties) const
{
    CLayer *clone = new CLayer(m_renderer);
    clone->m_sceneInput = m_sceneInput;
    if (copyProperties)
        clone->CopyFrom(*this);
    return clone;
}

void CLayer::CopyFrom(const CLayer &other)
{
    // CopyProperties counts the change.
    CopyProperties(other);
    m_renderer = other.m_renderer;
    m_surface = other.m_surface;
    m_mask = other.m_mask;
    m_colorKey = other.m_colorKey;
    m_clickableThreshold = other.m_clickableThreshold;
    m_draggable = other.m_draggable;
    for (int i = 0; i < EVENT_COUNT; ++i)
    {
        m_handlers[i] = other.m_handlers[i];
        m_enabled[i] = other.m_enabled[i];
    }
    m_hover = other.m_hover;
    m_dragStart = other.m_dragStart;
    m_dragOrigin = other.m_dragOrigin;
    m_inverseWorld = other.m_inverseWorld;
    m_destination = other.m_destination;
    m_drawSurface = other.m_drawSurface;
    m_matrixChanged = other.m_matrixChanged;
    m_rebuildPending = other.m_rebuildPending;
}

void CLayer::SetVisible(bool visible)
{
    if (m_handlers[ROLLOUT] && !m_visible && visible)
        m_hover = HitTest();
    CDisplayObject::SetVisible(visible);
}

ILayer::EventHandler CLayer::GetEventHandler(EVENT_TYPE type) const
{
    return IsValidType(type) ? m_handlers[type] : EventHandler();
}

bool CLayer::IsEventEnabled(EVENT_TYPE type) const
{
    return IsValidType(type) && m_enabled[type];
}

void CLayer::SetSurface(const std::shared_ptr<ISurface> &surface)
{
    CFrameSignature::NoteChange();
    m_dirtyFlags |= DIRTY_SHAPE | DIRTY_COLORKEY;
    m_surface = surface;
    m_mask.reset();
    m_drawSurface.reset();
}

void CLayer::SetMask(const std::shared_ptr<ISurface> &mask)
{
    if (!mask)
    {
        if (m_mask)
            CFrameSignature::NoteChange();
        m_mask.reset();
        m_dirtyFlags |= DIRTY_SHAPE;
        return;
    }
    if (!m_surface)
        return;
    const ISurface::PIXEL_BITS bits = m_surface->GetPixelBits();
    if (bits != ISurface::BITS_24 && bits != ISurface::BITS_32)
        return;
    if (!AcceptsMaskBits(mask->GetPixelBits()) || mask->GetWidth() != m_surface->GetWidth() ||
        mask->GetHeight() != m_surface->GetHeight())
        return;
    m_mask = mask;
    m_dirtyFlags |= DIRTY_SHAPE;
    CFrameSignature::NoteChange();
}

bool CLayer::AcceptsMaskBits(int bits) const
{
    return bits == ISurface::BITS_8;
}

void CLayer::SetColorKey(int key)
{
    if (key != m_colorKey)
    {
        m_dirtyFlags |= DIRTY_COLORKEY;
        CFrameSignature::NoteChange();
    }
    m_colorKey = key;
}

bool CLayer::HasAnyHandler() const
{
    for (const EventHandler &handler : m_handlers)
        if (handler)
            return true;
    return false;
}

void CLayer::SetEventHandler(EVENT_TYPE type, const EventHandler &handler)
{
    if (!IsValidType(type))
        return;
    // A layer that has been ignoring the mouse must not report a rollout for a pointer it never
    // reported over it.
    if (type == ROLLOUT && m_visible && !m_draggable && !HasAnyHandler())
        m_hover = HitTest();
    m_handlers[type] = handler;
}

void CLayer::SetEventEnabled(EVENT_TYPE type, bool enabled)
{
    if (IsValidType(type))
        m_enabled[type] = enabled;
}

ISceneInput *CLayer::Input()
{
    // Asked for each time rather than kept: layers may be made before the input exists, and must not
    // hold on to it after it is released at shutdown. Null while the scene is closed to input.
    return m_sceneInput ? m_sceneInput() : nullptr;
}

void CLayer::Fire(EVENT_TYPE type)
{
    if (m_handlers[type] && m_enabled[type])
    {
        // The handler may replace itself; keep the one being called alive.
        EventHandler handler = m_handlers[type];
        handler();
    }
}

void CLayer::StartDrag()
{
    if (!m_draggable)
        return;
    Fire(DRAGIN);
    ISceneInput *input = Input();
    m_dragStart = input ? input->GetMousePosition() : CPoint(0, 0);
    m_dragOrigin = CPoint(m_left, m_top);
}

bool CLayer::HitTest()
{
    ISceneInput *input = Input();
    if (!input || !m_surface)
        return false;
    const CPoint client = input->GetClientMousePosition();
    float fx, fy;
    m_inverseWorld.TransformPoint(static_cast<float>(client.GetX()) + 0.5f, static_cast<float>(client.GetY()) + 0.5f,
                                  fx, fy);
    if (!std::isfinite(fx) || !std::isfinite(fy))
        return false;
    int64_t px = ToIntFloor(fx);
    int64_t py = ToIntFloor(fy);
    if (px < 0 || px >= GetWidth() || py < 0 || py >= GetHeight())
        return false;
    px += m_clip.GetX();
    py += m_clip.GetY();
    // A clip may reach beyond its surface; there is no pixel to hit there.
    if (px < 0 || py < 0 || px >= m_surface->GetWidth() || py >= m_surface->GetHeight())
        return false;
    const CFrameSignature::CWalk reading;
    m_surface->Lock();
    const uint32_t pixel = m_surface->GetPixel(CPoint(static_cast<int>(px), static_cast<int>(py)));
    m_surface->Unlock();
    const uint32_t alpha = (pixel >> 24) & 255u;
    return alpha >= static_cast<uint32_t>(m_clickableThreshold);
}

void CLayer::AddToFrameSignature(float alpha) const
{
    CDisplayObject::AddToFrameSignature(alpha);
    // Whole words only: padding between fields would feed the digest bytes nobody wrote.
    const uint64_t pixels[5] = {reinterpret_cast<uintptr_t>(m_surface.get()),
                                m_surface ? m_surface->GetContentVersion() : 0u,
                                reinterpret_cast<uintptr_t>(m_mask.get()), m_mask ? m_mask->GetContentVersion() : 0u,
                                static_cast<uint64_t>(static_cast<uint32_t>(m_colorKey))};
    CFrameSignature::AddValue(pixels);
}

void CLayer::UpdateMatrix()
{
    CDisplayObject::UpdateMatrix();
    m_inverseWorld = CMatrix2D(m_world, true);
    m_matrixChanged = true;
}

void CLayer::OnUpdate(const CMatrix2D &, float, int)
{
    auto active = [this](EVENT_TYPE type) { return m_handlers[type] && m_enabled[type]; };
    if (!m_draggable && !active(CLICK) && !active(ROLLOVER) && !active(ROLLOUT))
        return;
    ISceneInput *input = Input();
    if (!input)
        return;
    const bool hit = HitTest();
    if (active(CLICK) && hit && !m_draggable && input->IsDecide(1))
        Fire(CLICK);
    if (active(ROLLOVER) && hit && !m_hover)
        Fire(ROLLOVER);
    if (active(ROLLOUT) && !hit && m_hover)
        Fire(ROLLOUT);
    if (m_draggable)
    {
        if (m_dragStart.GetX() != -1 || m_dragStart.GetY() != -1)
        {
            const CPoint mouse = input->GetMousePosition();
            SetLeft(WrapAdd(m_dragOrigin.GetX(), WrapSub(mouse.GetX(), m_dragStart.GetX())));
            SetTop(WrapAdd(m_dragOrigin.GetY(), WrapSub(mouse.GetY(), m_dragStart.GetY())));
            // Recomputed at once so that this frame's draw (and hit tests) already see the new place,
            // also under a rotated or scaled layer.
            if (m_dirtyFlags & DIRTY_MATRIX)
                UpdateMatrix();
            if (input->IsDown(1))
            {
                Fire(DRAG);
            }
            else
            {
                Fire(DRAGOUT);
                m_dragStart = CPoint(-1, -1);
            }
        }
        else if (hit && input->IsDownEdge(1))
        {
            StartDrag();
        }
    }
    m_hover = hit;
}

bool CLayer::DrawCellDirect(const CMatrix2D &world, float alpha)
{
    if (m_mask || m_clip.GetWidth() <= 0 || m_clip.GetHeight() <= 0 || world.IsScaledOrRotated())
        return false;
    // Only a cell inside its surface (edges in 64 bits: a script may put a clip anywhere).
    if (m_clip.GetX() < 0 || m_clip.GetY() < 0 ||
        int64_t(m_clip.GetX()) + m_clip.GetWidth() > int64_t(m_surface->GetWidth()) ||
        int64_t(m_clip.GetY()) + m_clip.GetHeight() > int64_t(m_surface->GetHeight()))
        return false;
    const float tx = world.GetTx();
    const float ty = world.GetTy();
    if (!(std::fabs(tx) < kCoordinateLimit && std::fabs(ty) < kCoordinateLimit) || tx != std::floor(tx) ||
        ty != std::floor(ty))
        return false;
    // Whatever was prepared belongs to another shape: the next transformed draw builds its image anew.
    m_drawSurface.reset();
    m_rebuildPending = true;
    m_destination = CRect(static_cast<int>(tx), static_cast<int>(ty), m_clip.GetWidth(), m_clip.GetHeight(), true);
    ISurface *target = m_renderer ? m_renderer->GetRenderTarget() : nullptr;
    if (!target)
        return true;
    const CRect screen(0, 0, target->GetWidth(), target->GetHeight(), true);
    CBlitRect geometry(m_destination, screen, nullptr, nullptr);
    if (!geometry.valid)
        return true;
    geometry.srcX += m_clip.GetX();
    geometry.srcY += m_clip.GetY();
    DrawOrRecord(*target, {m_surface, nullptr, geometry, m_layerMode, GetBlitSource(m_surface->GetPixelBits(), false),
                           ToOpacity(alpha), m_colorKey});
    return true;
}

void CLayer::OnDraw(const CMatrix2D &world, float alpha, int dirtyFlags)
{
    if (!m_surface)
        return;
    // A cell of a shared surface (a glyph-atlas cell) at a whole-pixel place, neither scaled nor turned, is drawn
    // straight from the surface: the prepared copy would hold the same pixels.
    if (DrawCellDirect(world, alpha))
        return;
    PrepareDrawSurface(world, dirtyFlags, true);
    if (!m_renderer || !m_drawSurface)
        return;
    ISurface *target = m_renderer->GetRenderTarget();
    if (!target)
        return;
    // The destination rectangle decides where and how much is drawn, but never more than the prepared
    // image holds: a kept image (after a fractional move, or a shape change while off the target) can
    // differ from the rectangle, and the kernels must not read beyond it.
    const CRect source(m_destination.GetX(), m_destination.GetY(),
                       std::min(m_destination.GetWidth(), m_drawSurface->GetWidth()),
                       std::min(m_destination.GetHeight(), m_drawSurface->GetHeight()), true);
    const CRect screen(0, 0, target->GetWidth(), target->GetHeight(), true);
    const CBlitRect geometry(source, screen, nullptr, nullptr);
    if (!geometry.valid)
        return;
    if (m_mask && m_drawSurface == m_surface)
    {
        // Drawn through its mask as it stands in this frame (a transition's mask changes in every frame).
        DrawOrRecord(*target, {m_surface, m_mask, geometry, m_layerMode, 0, ToOpacity(alpha), m_colorKey});
        return;
    }
    const BLIT_SOURCE kind = GetBlitSource(m_drawSurface->GetPixelBits(), m_mask != nullptr);
    DrawOrRecord(*target, {m_drawSurface, nullptr, geometry, m_layerMode, kind, ToOpacity(alpha), m_colorKey});
}

void CLayer::PrepareDrawSurface(const CMatrix2D &world, int dirtyFlags, bool smooth)
{
    if (!m_surface || m_xscale <= 0 || m_yscale <= 0 || !m_visible)
        return;
    if (!m_matrixChanged && !(dirtyFlags & DIRTY_SHAPE))
        return;
    const bool clipped = m_clip.GetWidth() != 0 && m_clip.GetHeight() != 0;
    const int w = clipped ? m_clip.GetWidth() : m_surface->GetWidth();
    const int h = clipped ? m_clip.GetHeight() : m_surface->GetHeight();

    // The destination rectangle spans the mapped centres of the corner pixels.
    const float centres[4][2] = {{0.5f, 0.5f},
                                 {static_cast<float>(w) - 0.5f, 0.5f},
                                 {0.5f, static_cast<float>(h) - 0.5f},
                                 {static_cast<float>(w) - 0.5f, static_cast<float>(h) - 0.5f}};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool finite = true;
    for (int i = 0; i < 4; ++i)
    {
        float x, y;
        world.TransformPoint(centres[i][0], centres[i][1], x, y);
        finite = finite && std::isfinite(x) && std::isfinite(y);
        if (i == 0 || x < minX)
            minX = x;
        if (i == 0 || y < minY)
            minY = y;
        if (i == 0 || x > maxX)
            maxX = x;
        if (i == 0 || y > maxY)
            maxY = y;
    }
    m_matrixChanged = false;
    if (!finite || w <= 0 || h <= 0)
    {
        // Nothing sensible to show (a degenerate matrix or an empty clip).
        m_drawSurface.reset();
        m_rebuildPending = true;
        return;
    }
    // The target pixels whose area holds the mapped centres: rounded down on either side of 0, so that a layer at
    // x = -10 starts at -10 (its pixel centres map to -9.5) and shows on the target where the GPU renderer shows it.
    m_destination.SetLeft(ToIntFloor(minX));
    m_destination.SetTop(ToIntFloor(minY));
    m_destination.SetRight(ToIntFloor(maxX));
    m_destination.SetBottom(ToIntFloor(maxY));

    if (!m_rebuildPending && !(dirtyFlags & DIRTY_SHAPE))
        return;
    m_rebuildPending = false;

    bool resample = world.IsScaledOrRotated();
    ISurface *target = m_renderer ? m_renderer->GetRenderTarget() : nullptr;
    if (!resample && !clipped)
    {
        // An unmoved picture is drawn as it is; under a mask only while it lies wholly on the target, where the
        // masked draw reads the same pixels a masked copy would hold.
        const bool inside = target != nullptr && m_destination.GetX() >= 0 && m_destination.GetY() >= 0 &&
                            m_destination.GetRight() < target->GetWidth() &&
                            m_destination.GetBottom() < target->GetHeight();
        if (!m_mask || inside)
        {
            m_drawSurface = m_surface;
            return;
        }
    }
    if (!resample)
    {
        smooth = false;
    }

    if (!target)
    {
        // Without a target nothing is drawn; building an unclamped image could be enormous.
        m_rebuildPending = true;
        return;
    }
    const int targetWidth = target->GetWidth();
    const int targetHeight = target->GetHeight();
    if (m_destination.GetRight() < 0 || m_destination.GetBottom() < 0 || targetWidth - 1 < m_destination.GetX() ||
        targetHeight - 1 < m_destination.GetY())
    {
        m_rebuildPending = true;
        return;
    }
    // Cut at the target's left or top edge, the samples keep their place within the target's pixels: the first
    // kept column samples where it would have in the whole image, as a layer right of the edge does.
    if (m_destination.GetX() < 0)
    {
        minX = std::max(0.0f, minX - static_cast<float>(m_destination.GetX()));
        m_destination.SetLeft(0);
        m_rebuildPending = true;
    }
    if (m_destination.GetY() < 0)
    {
        minY = std::max(0.0f, minY - static_cast<float>(m_destination.GetY()));
        m_destination.SetTop(0);
        m_rebuildPending = true;
    }
    if (m_destination.GetRight() > targetWidth - 1)
    {
        m_destination.SetRight(targetWidth - 1);
        m_rebuildPending = true;
    }
    if (m_destination.GetBottom() > targetHeight - 1)
    {
        m_destination.SetBottom(targetHeight - 1);
        m_rebuildPending = true;
    }
    Resample(minX, minY, smooth);
}

void CLayer::Resample(float minX, float minY, bool smooth)
{
    // A singular matrix has no inverse to sample with: the image covers no area.
    const CMatrix2D &inv = m_inverseWorld;
    // (the determinant in single precision, as the inversion computes it).
    const float det = m_world.GetA() * m_world.GetD() - m_world.GetB() * m_world.GetC();
    // A 24-bit picture has no alpha: under a mask its pixels count as opaque.
    const bool opaque = m_surface->GetPixelBits() == ISurface::BITS_24;
    ISurface *mask = m_mask.get();
    // Turned, an opaque picture does not cover the corners of its rectangle: its image gets an alpha byte, clear
    // there and opaque over the picture, so that the corners show what lies under them, as on the GPU renderer.
    const bool clearCorners = opaque && mask == nullptr && (m_world.GetB() != 0.0f || m_world.GetC() != 0.0f);
    auto drawSurface = std::make_shared<CSurface>();
    if (det == 0.0f || !std::isfinite(det) ||
        drawSurface->Init(m_destination.GetWidth(), m_destination.GetHeight(),
                          clearCorners ? ISurface::BITS_32 : m_surface->GetPixelBits(), 0))
    {
        m_drawSurface.reset();
        m_rebuildPending = true;
        return;
    }
    const int surfaceWidth = m_surface->GetWidth();
    const int surfaceHeight = m_surface->GetHeight();
    const bool clipped = m_clip.GetWidth() != 0 && m_clip.GetHeight() != 0;
    // Source bounds, kept inside the surface even when the clip reaches beyond it.
    int64_t left = 0, top = 0, right = surfaceWidth - 1, bottom = surfaceHeight - 1;
    if (clipped)
    {
        left = std::max<int64_t>(left, m_clip.GetX());
        top = std::max<int64_t>(top, m_clip.GetY());
        right = std::min<int64_t>(right, m_clip.GetRight());
        bottom = std::min<int64_t>(bottom, m_clip.GetBottom());
    }
    const int J = m_surface->GetBytesPerPixel();

    float sx, sy;
    inv.TransformPoint(minX, minY, sx, sy);
    if (clipped)
    {
        sx += static_cast<float>(m_clip.GetX());
        sy += static_cast<float>(m_clip.GetY());
    }
    const int64_t x0Start = ToFixed(sx);
    const int64_t y0Start = ToFixed(sy);
    const int64_t stepA = ToFixed(inv.GetA());
    const int64_t stepB = ToFixed(inv.GetB());
    const int64_t stepC = ToFixed(inv.GetC());
    const int64_t stepD = ToFixed(inv.GetD());

    const int outWidth = drawSurface->GetWidth();
    const int outHeight = drawSurface->GetHeight();
    m_surface->Lock();
    if (mask)
        mask->Lock();
    drawSurface->Lock();
    // The source's lines are looked up once, not for every sample.
    std::vector<const uint8_t *> lines(static_cast<size_t>(surfaceHeight));
    std::vector<const uint8_t *> maskLines(mask ? static_cast<size_t>(surfaceHeight) : 0u);
    for (int y = 0; y < surfaceHeight; ++y)
    {
        lines[size_t(y)] = m_surface->GetLine(y);
        if (mask)
            maskLines[size_t(y)] = mask->GetLine(y);
    }
    for (int r = 0; r < outHeight; ++r)
    {
        uint8_t *out = drawSurface->GetLine(r);
        int64_t X = x0Start + r * stepB;
        int64_t Y = y0Start + r * stepD;
        for (int c = 0; c < outWidth; ++c, X += stepA, Y += stepC, out += J)
        {
            const int64_t x0 = X >> 16;
            const int64_t y0 = Y >> 16;
            if (x0 < left || x0 > right || y0 < top || y0 > bottom)
            {
                std::fill(out, out + J, uint8_t(0));
                continue;
            }
            const int ix = static_cast<int>(x0);
            const int iy = static_cast<int>(y0);
            const uint8_t *s00 = lines[size_t(iy)] + ix * J;
            if (!smooth || x0 + 1 > right || y0 + 1 > bottom)
            {
                std::copy(s00, s00 + J, out);
                if (mask)
                {
                    const int m = maskLines[size_t(iy)][ix];
                    out[3] = static_cast<uint8_t>((opaque ? 255 : s00[3]) * (m + 1) >> 8);
                }
                else if (clearCorners)
                {
                    out[3] = 255;
                }
                continue;
            }
            const int fx = static_cast<int>((X >> 8) & 255);
            const int fy = static_cast<int>((Y >> 8) & 255);
            const int w00 = ((255 - fx) * (256 - fy) >> 8) + 1;
            const int w10 = (fx * (256 - fy) >> 8) + 1;
            const int w01 = ((255 - fx) * (fy + 1) >> 8) + 1;
            const int w11 = (fx * (fy + 1) >> 8) + 1;
            const uint8_t *s10 = s00 + J;
            const uint8_t *s01 = lines[size_t(iy) + 1] + ix * J;
            const uint8_t *s11 = s01 + J;
            auto weigh = [&](int v00, int v10, int v01, int v11) {
                const int sum = (v00 * w00 >> 8) + (v10 * w10 >> 8) + (v01 * w01 >> 8) + (v11 * w11 >> 8);
                return std::min(sum, 255);
            };
            const int channels = mask ? 3 : J;
            for (int k = 0; k < channels; ++k)
                out[k] = static_cast<uint8_t>(weigh(s00[k], s10[k], s01[k], s11[k]));
            if (clearCorners)
            {
                out[3] = 255;
            }
            else if (mask)
            {
                const uint8_t *m0 = maskLines[size_t(iy)] + ix;
                const uint8_t *m1 = maskLines[size_t(iy) + 1] + ix;
                const int a = opaque ? 255 : weigh(s00[3], s10[3], s01[3], s11[3]);
                const int m = weigh(m0[0], m0[1], m1[0], m1[1]);
                out[3] = static_cast<uint8_t>(a * (m + 1) >> 8);
            }
        }
    }
    drawSurface->Unlock();
    if (mask)
        mask->Unlock();
    m_surface->Unlock();
    drawSurface->Commit();
    m_drawSurface = drawSurface;
}

} // namespace tavmere
