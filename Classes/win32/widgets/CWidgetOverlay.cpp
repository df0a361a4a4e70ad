// Painting the control windows and drawing them over the frame.
#include "win32/widgets/CWidgetOverlay.h"

#include "foundation/CMatrix2D.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"
#include "platform/Charset.h"
#include "win32/widgets/CWidgetCanvas.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <algorithm>
#include <vector>

namespace tavmere
{
namespace
{

// The border colour: the whole canvas of a titled window is filled with it, and the caption strip
// then covers all but a rim of it.
constexpr uint32_t kFrameColor = 0x5A5A5A;

// The overlap of two rectangles; when they do not meet, left >= right or top >= bottom, which
// callers test as empty. Example: {0,0,10,10} and {5,5,20,20} give {5,5,10,10}.
platform::RECT Intersect(const platform::RECT &a, const platform::RECT &b)
{
    return platform::RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                          std::min(a.bottom, b.bottom)};
}

// Paints the client area of a window whose client origin lies at origin on the canvas, within clip, then its
// visible children.
void PaintClient(platform::WindowHandle window, CWidgetCanvas &canvas, platform::POINT origin,
                 const platform::RECT &clip)
{
    platform::RECT client{};
    platform::GetClientRect(window, client);
    // The client rectangle placed at origin on the canvas, cut to the clip the parent passed down,
    // so a child reaching past its parent's client area paints only the part inside it.
    const platform::RECT area =
        Intersect(clip, platform::RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
    // Nothing of this window falls inside clip, so its children, whose clip would lie within this
    // empty area, are skipped as well.
    if (area.left >= area.right || area.top >= area.bottom)
    {
        return;
    }
    canvas.SetOrigin(origin.x, origin.y);
    canvas.SetClip(area);
    // The canvas travels by address in wParam; ControlWindowProc casts it back to a CWidgetCanvas
    // for WM_PRINTCLIENT.
    const auto target = reinterpret_cast<platform::WPARAM>(&canvas);
    platform::SendMessage(window, platform::WM_ERASEBKGND, target, 0);
    // Origin and clip are set again on the shared canvas after the erase handler has run, before
    // the client is painted.
    canvas.SetOrigin(origin.x, origin.y);
    canvas.SetClip(area);
    platform::SendMessage(window, platform::WM_PRINTCLIENT, target, 0);
    for (platform::WindowHandle child : platform::GetChildWindows(window))
    {
        if (!platform::IsWindowVisible(child))
        {
            continue;
        }
        // Children lie in the parent's client coordinates; their frames are drawn by nobody.
        platform::POINT childOrigin{0, 0};
        // A child's offset inside its parent is the difference of their client origins on screen.
        // Example: parent at (100,50), child at (110,80) and origin (4,24) give the child origin
        // (14,54).
        platform::ClientToScreen(child, childOrigin);
        platform::POINT parentOrigin{0, 0};
        platform::ClientToScreen(window, parentOrigin);
        PaintClient(
            child, canvas,
            platform::POINT{origin.x + childOrigin.x - parentOrigin.x, origin.y + childOrigin.y - parentOrigin.y},
            area);
    }
}

} // namespace

CWidgetOverlay::CWidgetOverlay(std::shared_ptr<ILayerFactory> layerFactory,
                               std::shared_ptr<ISurfaceFactory> surfaceFactory)
    : m_layerFactory(std::move(layerFactory)), m_surfaceFactory(std::move(surfaceFactory))
{}

CWidgetOverlay::~CWidgetOverlay() = default;

void CWidgetOverlay::Paint(platform::WindowHandle window, CWidgetCanvas &canvas)
{
    // The frame widths the style asks for; frame.top includes the title bar, so only a window with
    // a caption has frame.top > 0.
    const platform::RECT frame = platform::GetChildFrame(platform::GetWindowStyle(window));
    platform::RECT client{};
    platform::GetClientRect(window, client);
    const platform::RECT whole{0, 0, canvas.GetWidth(), canvas.GetHeight()};
    if (frame.top > 0)
    {
        canvas.SetOrigin(0, 0);
        canvas.SetClip(whole);
        canvas.FillRect(whole, kFrameColor);
        // The caption strip is inset by the left border's width on the left, the top and the
        // right.
        canvas.FillRect(platform::RECT{frame.left, frame.left, whole.right - frame.right, frame.top},
                        widgets::GetSysColor(widgets::COLOR_ACTIVECAPTION));
        CWidgetFont &font = CWidgetFont::GetDefault();
        const std::vector<char32_t> chars = DecodeUtf8(platform::GetWindowTitle(window));
        // Clipped to the caption strip, so a long title is cut at the right border.
        canvas.SetClip(platform::RECT{frame.left, 0, whole.right - frame.right, frame.top});
        // The title starts 6 px inside the border and is centred in the strip. Example: frame.left
        // 3, frame.top 27 and font height 12 give y = 3 + (27 - 3 - 12) / 2 = 9.
        font.DrawText(canvas, std::u32string(chars.begin(), chars.end()), frame.left + 6,
                      frame.left + (frame.top - frame.left - font.GetHeight()) / 2,
                      widgets::GetSysColor(widgets::COLOR_CAPTIONTEXT));
    }
    // The client area starts below and right of the frame and is clipped to its own size; a window
    // without a frame starts at (0,0).
    PaintClient(window, canvas, platform::POINT{frame.left, frame.top},
                platform::RECT{frame.left, frame.top, frame.left + client.right, frame.top + client.bottom});
}

bool CWidgetOverlay::HasVisibleControls(platform::WindowHandle window)
{
    // Only direct children are tested; the first visible one answers true.
    for (platform::WindowHandle child : platform::GetChildWindows(window))
    {
        if (platform::IsWindowVisible(child))
        {
            return true;
        }
    }
    return false;
}

bool CWidgetOverlay::Refresh(platform::WindowHandle window)
{
    // Only children that are still visible and of positive size go into this map. It replaces
    // m_entries at the end, so the entries of all other children are dropped with their surface
    // and layer.
    std::map<platform::WindowHandle, CEntry> kept;
    platform::POINT windowOrigin{0, 0};
    // The game window's client origin on screen; each entry's left and top are measured from it.
    platform::ClientToScreen(window, windowOrigin);
    std::vector<uint32_t> painted;
    for (platform::WindowHandle child : platform::GetChildWindows(window))
    {
        platform::RECT rect{};
        if (!platform::IsWindowVisible(child) || !platform::GetWindowRect(child, rect))
        {
            continue;
        }
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        if (width <= 0 || height <= 0)
        {
            continue;
        }
        // Nothing painted stays see-through.
        painted.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        // The stride is width * 4 bytes, one 32-bit pixel per column.
        CWidgetCanvas canvas(reinterpret_cast<uint8_t *>(painted.data()), width * 4, width, height);
        Paint(child, canvas);
        auto found = m_entries.find(child);
        CEntry entry = found != m_entries.end() ? std::move(found->second) : CEntry();
        const int left = rect.left - windowOrigin.x;
        const int top = rect.top - windowOrigin.y;
        // The whole pixel vector is compared. Any change of place, size or pixel marks the surface
        // stale and the frame changed.
        if (entry.left != left || entry.top != top || entry.width != width || entry.height != height ||
            entry.pixels != painted)
        {
            // The old pixels go back into painted, which is overwritten for the next child anyway.
            entry.pixels.swap(painted);
            entry.left = left;
            entry.top = top;
            entry.width = width;
            entry.height = height;
            entry.stale = true;
            m_changed = true;
        }
        kept[child] = std::move(entry);
    }
    // A control hidden or gone since.
    for (const auto &entry : m_entries)
    {
        if (kept.find(entry.first) == kept.end())
        {
            m_changed = true;
        }
    }
    m_entries.swap(kept);
    // m_changed stays true until Draw clears it, so Refresh calls between two Draws keep reporting
    // a change seen by an earlier call.
    return m_changed;
}

void CWidgetOverlay::Draw(platform::WindowHandle window)
{
    // Refresh comes first so the layers show the current pixels; clearing m_changed afterwards
    // ends the change Refresh reported.
    Refresh(window);
    m_changed = false;
    // Going through the windows in their own order, rather than the map's, draws later children
    // over earlier ones.
    for (platform::WindowHandle child : platform::GetChildWindows(window))
    {
        auto found = m_entries.find(child);
        if (found == m_entries.end())
        {
            continue;
        }
        CEntry &entry = found->second;
        const int width = entry.width;
        const int height = entry.height;
        if (!entry.surface || entry.surface->GetWidth() != width || entry.surface->GetHeight() != height)
        {
            entry.surface = m_surfaceFactory->Create();
            // A non-zero Init result counts as failure. With no surface kept, the next Draw tries
            // to make one again.
            if (!entry.surface || entry.surface->Init(width, height, ISurface::BITS_32, 0))
            {
                entry.surface.reset();
                continue;
            }
            // A new surface holds none of the pixels yet.
            entry.stale = true;
        }
        if (!entry.layer)
        {
            entry.layer = m_layerFactory->Create();
            if (!entry.layer)
            {
                continue;
            }
        }
        if (entry.stale)
        {
            entry.surface->Lock();
            // With no pixel row to write, stale stays true and the copy is tried again on the next
            // Draw.
            if (entry.surface->GetLine(0) == nullptr)
            {
                entry.surface->Unlock();
                continue;
            }
            // The rows are copied one by one through GetLine, since the surface gives each row its
            // own address.
            for (int y = 0; y < height; ++y)
            {
                std::copy_n(entry.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                            static_cast<size_t>(width), reinterpret_cast<uint32_t *>(entry.surface->GetLine(y)));
            }
            entry.surface->Unlock();
            entry.stale = false;
        }
        // Set again every frame drawn: a layer keeps a prepared copy of the surface it was given.
        entry.layer->SetSurface(entry.surface);
        entry.layer->SetLeft(entry.left);
        entry.layer->SetTop(entry.top);
        // An identity matrix and opacity 255 place the layer at its left and top, unscaled and
        // opaque.
        const CMatrix2D identity;
        entry.layer->Update(identity, 255.0f);
        entry.layer->Draw(identity, 255.0f);
    }
}

} // namespace tavmere
