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
#include "graphics/LayerSampling.h"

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

int ToIntCeil(float value)
{
    return static_cast<int>(std::ceil(ClampCoordinate(value)));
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

    // The destination rectangle holds the target pixels whose centres the picture covers, as a rasteriser fills
    // the picture's quad: from its mapped edges, a pixel counting when its centre lies at or right of (below) the
    // left (top) edge and left of (above) the right (bottom) edge.
    const float corners[4][2] = {{0.0f, 0.0f},
                                 {static_cast<float>(w), 0.0f},
                                 {0.0f, static_cast<float>(h)},
                                 {static_cast<float>(w), static_cast<float>(h)}};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool finite = true;
    for (int i = 0; i < 4; ++i)
    {
        float x, y;
        world.TransformPoint(corners[i][0], corners[i][1], x, y);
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
    const int left = ToIntCeil(minX - 0.5f);
    const int top = ToIntCeil(minY - 0.5f);
    const int right = ToIntCeil(maxX - 0.5f) - 1;
    const int bottom = ToIntCeil(maxY - 0.5f) - 1;
    if (!finite || w <= 0 || h <= 0 || right < left || bottom < top)
    {
        // Nothing sensible to show (a degenerate matrix, an empty clip, or a picture shrunk between two centres).
        m_drawSurface.reset();
        m_rebuildPending = true;
        return;
    }
    m_destination.SetLeft(left);
    m_destination.SetTop(top);
    m_destination.SetRight(right);
    m_destination.SetBottom(bottom);

    if (!m_rebuildPending && !(dirtyFlags & DIRTY_SHAPE))
        return;
    m_rebuildPending = false;

    const bool resample = world.IsScaledOrRotated();
    ISurface *target = m_renderer ? m_renderer->GetRenderTarget() : nullptr;
    const bool wholePlace = world.GetTx() == std::floor(world.GetTx()) && world.GetTy() == std::floor(world.GetTy());
    if (!resample && !clipped && wholePlace)
    {
        // A picture moved by whole pixels is drawn as it is; under a mask only while it lies wholly on the target,
        // where the masked draw reads the same pixels a masked copy would hold.
        const bool inside = target != nullptr && m_destination.GetX() >= 0 && m_destination.GetY() >= 0 &&
                            m_destination.GetRight() < target->GetWidth() &&
                            m_destination.GetBottom() < target->GetHeight();
        if (!m_mask || inside)
        {
            m_drawSurface = m_surface;
            return;
        }
    }
    // Moved only, the picture's pixels are taken whole (the nearest to each centre), as the GPU renderer samples an
    // untransformed layer.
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
    // Cut at the target's edges. Every pixel samples at its own centre, so the kept ones sample where they would
    // in the whole image.
    if (m_destination.GetX() < 0)
    {
        m_destination.SetLeft(0);
        m_rebuildPending = true;
    }
    if (m_destination.GetY() < 0)
    {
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
    Resample(smooth);
}

void CLayer::Resample(bool smooth)
{
    // A singular matrix has no inverse to sample with: the image covers no area (the determinant in single
    // precision, as the inversion computes it).
    const float det = m_world.GetA() * m_world.GetD() - m_world.GetB() * m_world.GetC();
    const bool clipped = m_clip.GetWidth() != 0 && m_clip.GetHeight() != 0;
    CLayerSampling sampling;
    sampling.picture = m_surface.get();
    sampling.mask = m_mask.get();
    // Source bounds, kept inside the surface even when the clip reaches beyond it.
    sampling.right = m_surface->GetWidth() - 1;
    sampling.bottom = m_surface->GetHeight() - 1;
    sampling.width = m_surface->GetWidth();
    sampling.height = m_surface->GetHeight();
    if (clipped)
    {
        sampling.left = std::max(0, m_clip.GetX());
        sampling.top = std::max(0, m_clip.GetY());
        sampling.right = int(std::min<int64_t>(sampling.right, m_clip.GetRight()));
        sampling.bottom = int(std::min<int64_t>(sampling.bottom, m_clip.GetBottom()));
        sampling.originX = m_clip.GetX();
        sampling.originY = m_clip.GetY();
        sampling.width = m_clip.GetWidth();
        sampling.height = m_clip.GetHeight();
    }
    sampling.inverse = m_inverseWorld;
    sampling.destination = m_destination;
    sampling.smooth = smooth;
    // Turned off the axes, an opaque picture does not cover the corners of its rectangle: its image gets an alpha
    // byte, clear there and opaque over the picture, so that the corners show what lies under them, as on the GPU
    // renderer. (Under a mask the mask's alpha byte does this.)
    const bool alongAxes =
        (m_world.GetB() == 0.0f && m_world.GetC() == 0.0f) || (m_world.GetA() == 0.0f && m_world.GetD() == 0.0f);
    sampling.clearOutside = m_surface->GetPixelBits() == ISurface::BITS_24 && !m_mask && !alongAxes;
    std::shared_ptr<CSurface> image;
    if (det != 0.0f && std::isfinite(det))
        image = SampleLayerPicture(sampling);
    m_drawSurface = image;
    if (!image)
        m_rebuildPending = true;
}

} // namespace tavmere
