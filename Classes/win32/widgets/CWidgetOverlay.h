// Shows the engine's own controls (the input dialog, text fields) over the game frame. The windows with a parent
// have no system window: the overlay paints every visible child window of the game window, with its children, into
// pixels of its own, and draws them as layers over what the renderer has drawn. The frame is drawn again only when
// those pixels change. The window's client pixels are the back buffer's, so no scaling is involved.
#pragma once

#include "platform/Window.h"

#include <map>
#include <memory>
#include <vector>

namespace tavmere
{

class CWidgetCanvas;
class ILayer;
class ILayerFactory;
class ISurface;
class ISurfaceFactory;

class CWidgetOverlay
{
public:
    // The factories of the renderer the frame is drawn with.
    CWidgetOverlay(std::shared_ptr<ILayerFactory> layerFactory, std::shared_ptr<ISurfaceFactory> surfaceFactory);
    ~CWidgetOverlay();
    CWidgetOverlay(const CWidgetOverlay &) = delete;
    CWidgetOverlay &operator=(const CWidgetOverlay &) = delete;

    // Paints the visible child windows of the window anew; whether what they show differs from what the last Draw
    // showed (a control shown, hidden or moved, a key typed, a caret's blink), so that the frame must be drawn.
    bool Refresh(platform::WindowHandle window);
    // Draws the visible child windows of the window as Refresh painted them, later ones over earlier ones. Call
    // between the renderer's RenderStart and RenderEnd, after the game's picture.
    void Draw(platform::WindowHandle window);
    // Whether the window has a visible control to draw.
    static bool HasVisibleControls(platform::WindowHandle window);

    // Paints a window and its visible children into a canvas as large as the window's rectangle: the frame the
    // engine draws for it (border and title bar of a dialog), then WM_ERASEBKGND and WM_PRINTCLIENT with the canvas
    // as drawing target, clipped to the client area and to the parent's.
    static void Paint(platform::WindowHandle window, CWidgetCanvas &canvas);

private:
    struct CEntry
    {
        std::shared_ptr<ISurface> surface;
        std::shared_ptr<ILayer> layer;
        // What the control showed when last painted, rows of width pixels, and where, in client coordinates.
        std::vector<uint32_t> pixels;
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        // The surface does not hold the pixels yet.
        bool stale = true;
    };

    std::shared_ptr<ILayerFactory> m_layerFactory;
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    std::map<platform::WindowHandle, CEntry> m_entries;
    // Something changed since the last Draw.
    bool m_changed = false;
};

} // namespace tavmere
