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

constexpr uint32_t kFrameColor = 0x5A5A5A;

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
    const platform::RECT area =
        Intersect(clip, platform::RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
    if (area.left >= area.right || area.top >= area.bottom)
    {
        return;
    }
    canvas.SetOrigin(origin.x, origin.y);
    canvas.SetClip(area);
    const auto target = reinterpret_cast<platform::WPARAM>(&canvas);
    platform::SendMessage(window, platform::WM_ERASEBKGND, target, 0);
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
    const platform::RECT frame = platform::GetChildFrame(platform::GetWindowStyle(window));
    platform::RECT client{};
    platform::GetClientRect(window, client);
    const platform::RECT whole{0, 0, canvas.GetWidth(), canvas.GetHeight()};
    if (frame.top > 0)
    {
        canvas.SetOrigin(0, 0);
        canvas.SetClip(whole);
        canvas.FillRect(whole, kFrameColor);
        canvas.FillRect(platform::RECT{frame.left, frame.left, whole.right - frame.right, frame.top},
                        widgets::GetSysColor(widgets::COLOR_ACTIVECAPTION));
        CWidgetFont &font = CWidgetFont::GetDefault();
        const std::vector<char32_t> chars = DecodeUtf8(platform::GetWindowTitle(window));
        canvas.SetClip(platform::RECT{frame.left, 0, whole.right - frame.right, frame.top});
        font.DrawText(canvas, std::u32string(chars.begin(), chars.end()), frame.left + 6,
                      frame.left + (frame.top - frame.left - font.GetHeight()) / 2,
                      widgets::GetSysColor(widgets::COLOR_CAPTIONTEXT));
    }
    PaintClient(window, canvas, platform::POINT{frame.left, frame.top},
                platform::RECT{frame.left, frame.top, frame.left + client.right, frame.top + client.bottom});
}

bool CWidgetOverlay::HasVisibleControls(platform::WindowHandle window)
{
    for (platform::WindowHandle child : platform::GetChildWindows(window))
    {
        if (platform::IsWindowVisible(child))
        {
            return true;
        }
    }
    return false;
}

void CWidgetOverlay::Draw(platform::WindowHandle window)
{
    std::map<platform::WindowHandle, CEntry> kept;
    platform::POINT windowOrigin{0, 0};
    platform::ClientToScreen(window, windowOrigin);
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
        auto found = m_entries.find(child);
        CEntry entry = found != m_entries.end() ? found->second : CEntry();
        if (!entry.surface || entry.width != width || entry.height != height)
        {
            entry.surface = m_surfaceFactory->Create();
            if (!entry.surface || entry.surface->Init(width, height, ISurface::BITS_32, 0))
            {
                continue;
            }
            entry.width = width;
            entry.height = height;
        }
        if (!entry.layer)
        {
            entry.layer = m_layerFactory->Create();
            if (!entry.layer)
            {
                continue;
            }
        }
        entry.surface->Lock();
        uint8_t *pixels = entry.surface->GetLine(0);
        if (pixels == nullptr)
        {
            entry.surface->Unlock();
            continue;
        }
        // Nothing painted stays see-through.
        for (int y = 0; y < height; ++y)
        {
            std::fill_n(entry.surface->GetLine(y), static_cast<size_t>(width) * 4, uint8_t{0});
        }
        CWidgetCanvas canvas(pixels, entry.surface->GetPitch(), width, height);
        Paint(child, canvas);
        entry.surface->Unlock();
        // Set again every frame: a layer keeps a prepared copy of the surface it was given.
        entry.layer->SetSurface(entry.surface);
        entry.layer->SetLeft(rect.left - windowOrigin.x);
        entry.layer->SetTop(rect.top - windowOrigin.y);
        const CMatrix2D identity;
        entry.layer->Update(identity, 255.0f);
        entry.layer->Draw(identity, 255.0f);
        kept[child] = entry;
    }
    m_entries.swap(kept);
}

} // namespace tavmere
