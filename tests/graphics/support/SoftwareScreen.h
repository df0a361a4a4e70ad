// A headless window with the software renderer on it, through the renderer chain as the stage builds it:
// frames are drawn by a callback and captured as BITS_24 surfaces.
#pragma once

#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "graphics/support/TestWindow.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <functional>
#include <memory>

namespace tavmere
{
namespace test
{

class CSoftwareScreen
{
public:
    CSoftwareScreen(int width, int height) : window(width, height) {}

    // False on success: the window exists and the software renderer took it.
    bool Init()
    {
        if (!window.Handle())
            return true;
        auto gdi = std::make_shared<CGdiRenderer>();
        chain.AddRenderer(gdi, std::make_shared<CLayerFactory>(gdi), std::make_shared<CSurfaceFactory>());
        return chain.Init(window.Handle());
    }

    // One frame: opened, cleared, drawn by draw, ended (presented), then captured.
    std::shared_ptr<CSurface> Frame(const std::function<void()> &draw)
    {
        chain.RenderStart();
        chain.Clear();
        draw();
        chain.RenderEnd();
        auto shot = std::make_shared<CSurface>();
        chain.Capture(shot);
        return shot;
    }

    CTestWindow window;
    CGraphicsRenderer chain;
};

} // namespace test
} // namespace tavmere
