// Support for tests of the GPU renderer. They need OpenGL, which SDL's dummy driver (the one every test starts
// with) does not have: COffscreenVideo restarts the platform layer under the offscreen driver (OpenGL through
// EGL; Mesa's llvmpipe where there is no GPU). A machine without any OpenGL
// skips these tests with the reason, unless TAVMERE_REQUIRE_GPU is set, which turns the skip into a failure.
#pragma once

#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "graphics/ILayer.h"
#include "graphics/ISurface.h"
#include "graphics/support/TestWindow.h"
#include "platform/Window.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGpuLayer.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGpuSurface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tavmere
{
namespace test
{

class COffscreenVideo
{
public:
    // SDL reads the driver's name when video starts: a running driver other than offscreen is stopped first.
    // Once running, offscreen video stays on for the rest of the process (later tests are as headless under it
    // as under the dummy driver): stopping it would unload Mesa's driver, whose own leftovers LeakSanitizer could
    // then no longer name (and a suppression no longer match).
    COffscreenVideo()
    {
        if (!IsOffscreenRunning())
        {
            platform::Shutdown();
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
    }
    COffscreenVideo(const COffscreenVideo &) = delete;
    COffscreenVideo &operator=(const COffscreenVideo &) = delete;

private:
    static bool IsOffscreenRunning()
    {
        const char *driver = std::getenv("SDL_VIDEODRIVER");
        return driver != nullptr && std::string(driver) == "offscreen" && platform::Initialize();
    }
};

// Mesa unloads its driver when the process ends, before LeakSanitizer looks at what is left: the driver's own
// leftovers would then show under no library name, where no suppression can match them. Pinning the libraries
// once they are loaded keeps them named.
inline void KeepGraphicsDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            for (const char *part : {"_dri.so", "libgallium", "libEGL_mesa", "libLLVM", "libglapi"})
            {
                if (name.find(part) != std::string::npos)
                {
                    dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                }
            }
            return 0;
        },
        nullptr);
}

inline bool IsGpuRequired()
{
    return std::getenv("TAVMERE_REQUIRE_GPU") != nullptr;
}

// A window made for OpenGL (or not), under whatever driver runs.
inline std::unique_ptr<CTestWindow> MakeWindow(int width, int height, bool openGL)
{
    platform::SetOpenGLWindows(openGL);
    auto window = std::make_unique<CTestWindow>(width, height);
    platform::SetOpenGLWindows(false);
    return window;
}

// A GPU renderer on an offscreen OpenGL window. Tests call Start in SetUp and return when it skipped.
class CGpuTest : public ::testing::Test
{
protected:
    void Start(int width, int height)
    {
        window = MakeWindow(width, height, true);
        ASSERT_NE(window->Handle(), nullptr) << "no offscreen window";
        renderer = std::make_shared<CGpuRenderer>();
        if (renderer->Init(window->Handle()))
        {
            if (IsGpuRequired())
                FAIL() << "OpenGL is required here: " << renderer->GetLastError();
            GTEST_SKIP() << "no OpenGL on this machine: " << renderer->GetLastError();
        }
        KeepGraphicsDriversLoaded();
        surfaces = std::make_shared<CGpuSurfaceFactory>(renderer);
        layers = std::make_shared<CGpuLayerFactory>(renderer);
    }

    // A GPU surface of the given pixels, written through a lock as the image loaders do.
    std::shared_ptr<CGpuSurface> Surface(int width, int height, ISurface::PIXEL_BITS bits, uint32_t fill, int flags = 0)
    {
        auto surface = std::make_shared<CGpuSurface>(renderer);
        EXPECT_FALSE(surface->Init(width, height, bits, flags)) << surface->GetLastError();
        surface->Lock();
        surface->Fill(fill);
        surface->Unlock();
        return surface;
    }

    std::shared_ptr<CGpuLayer> Layer(const std::shared_ptr<ISurface> &surface)
    {
        auto layer = std::make_shared<CGpuLayer>(renderer);
        layer->SetSurface(surface);
        return layer;
    }

    // One frame of the given layers (drawn in order over a cleared screen), presented and captured.
    std::shared_ptr<CSurface> Frame(std::initializer_list<IDisplayObject *> objects)
    {
        renderer->RenderStart();
        renderer->Clear();
        for (IDisplayObject *object : objects)
            object->Draw(CMatrix2D(), 255.0f);
        renderer->RenderEnd();
        auto shot = std::make_shared<CSurface>();
        renderer->Capture(shot);
        return shot;
    }

    // Declared first, destroyed last: everything of the renderer goes before the driver is stopped.
    COffscreenVideo video;
    std::unique_ptr<CTestWindow> window;
    std::shared_ptr<CGpuRenderer> renderer;
    std::shared_ptr<CGpuSurfaceFactory> surfaces;
    std::shared_ptr<CGpuLayerFactory> layers;
};

// The GPU renderer's test beside the software renderer on a second window of the same size, with its layers and
// surfaces: the tests that draw one scene with both and compare the frames.
class CGpuAndSoftwareTest : public CGpuTest
{
protected:
    void StartBoth(int width, int height)
    {
        Start(width, height);
        if (IsSkipped() || HasFatalFailure())
            return;
        gdiWindow = MakeWindow(width, height, false);
        ASSERT_NE(gdiWindow->Handle(), nullptr);
        gdi = std::make_shared<CGdiRenderer>();
        ASSERT_FALSE(gdi->Init(gdiWindow->Handle()));
        softwareLayers = std::make_shared<CLayerFactory>(gdi);
    }

    std::unique_ptr<CTestWindow> gdiWindow;
    std::shared_ptr<CGdiRenderer> gdi;
    std::shared_ptr<CLayerFactory> softwareLayers;
    CSurfaceFactory softwareSurfaces;
};

// The B, G, R bytes of a pixel of a 4-byte surface as 0xRRGGBB.
inline uint32_t Rgb(ISurface &surface, int x, int y)
{
    const uint8_t *p = surface.GetLine(y) + x * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Keeps the larger of worst and the largest channel difference of the two pixels at x, y (0xRRGGBB), described in
// where when it grows.
inline void NoteWorstChannel(uint32_t gpu, uint32_t software, int x, int y, int &worst, std::string &where)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int difference = std::abs(int((gpu >> shift) & 255) - int((software >> shift) & 255));
        if (difference > worst)
        {
            worst = difference;
            char text[96];
            std::snprintf(text, sizeof text, "at %d,%d GPU %06X software %06X", x, y, gpu, software);
            where = text;
        }
    }
}

} // namespace test
} // namespace tavmere
