// The software screen back end in a headless window: frame buffer, presentation, capture and targets.
#include "win32/graphics/CGdiRenderer.h"
#include "foundation/CPoint.h"
#include "foundation/CRect.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "graphics/support/TestWindow.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace tavmere;

namespace
{

// The pixel that the window shows at a client point, read back from SDL's window surface.
uint32_t ShownPixel(platform::WindowHandle window, int x, int y)
{
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window));
    SDL_Surface *screen = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
    if (!screen)
        return 0xDEADBEEF;
    SDL_LockSurface(screen);
    const uint8_t *row = static_cast<const uint8_t *>(screen->pixels) + y * screen->pitch;
    uint32_t raw = 0;
    std::memcpy(&raw, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
    SDL_UnlockSurface(screen);
    uint8_t r, g, b;
    SDL_GetRGB(raw, screen->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

} // namespace

TEST(CGdiRenderer, FrameBufferHasTheClientSizeRowsTopDown)
{
    test::CTestWindow window(80, 60);
    ASSERT_NE(window.Handle(), nullptr);
    CGdiRenderer renderer;
    ASSERT_FALSE(renderer.Init(window.Handle()));
    EXPECT_EQ(renderer.GetWidth(), 80);
    EXPECT_EQ(renderer.GetHeight(), 60);
    EXPECT_EQ(renderer.GetPixelBits(), ISurface::BITS_32);
    EXPECT_EQ(renderer.GetLine(1) - renderer.GetLine(0), 320);
    EXPECT_EQ(renderer.GetBitmap(), renderer.GetLine(0));
    EXPECT_EQ(renderer.GetRenderTarget(), static_cast<ISurface *>(&renderer));
}

TEST(CGdiRenderer, InitFailsWithoutAWindowAndCanBeRepeated)
{
    CGdiRenderer renderer;
    EXPECT_TRUE(renderer.Init(nullptr));
    test::CTestWindow small(32, 24);
    ASSERT_FALSE(renderer.Init(small.Handle()));
    renderer.Fill(0xFF112233);
    renderer.RenderEnd();
    test::CTestWindow large(40, 30);
    ASSERT_FALSE(renderer.Init(large.Handle())); // rebuilt for the new client size
    EXPECT_EQ(renderer.GetWidth(), 40);
    renderer.Clear();
    renderer.RenderEnd();
    EXPECT_EQ(ShownPixel(large.Handle(), 39, 29), 0u);
}

TEST(CGdiRenderer, PresentShowsTheFrameInTheWindow)
{
    test::CTestWindow window(16, 8);
    CGdiRenderer renderer;
    ASSERT_FALSE(renderer.Init(window.Handle()));
    renderer.Fill(0xFF204080); // B 0x80, G 0x40, R 0x20
    renderer.RenderStart();
    renderer.RenderEnd();
    EXPECT_EQ(ShownPixel(window.Handle(), 0, 0), 0x204080u);
    EXPECT_EQ(ShownPixel(window.Handle(), 15, 7), 0x204080u);
    renderer.Clear(); // as renderer
    renderer.RenderEnd();
    EXPECT_EQ(ShownPixel(window.Handle(), 5, 5), 0u); // a black window
}

TEST(CGdiRenderer, PresentRectCopiesOnlyTheClippedPart)
{
    test::CTestWindow window(16, 8);
    CGdiRenderer renderer;
    ASSERT_FALSE(renderer.Init(window.Handle()));
    renderer.Clear();
    EXPECT_FALSE(renderer.PresentRect(nullptr, nullptr));
    renderer.Fill(0xFFFFFFFF);
    const CRect part(2, 1, 3, 2, true);
    EXPECT_FALSE(renderer.PresentRect(&part, &part));
    EXPECT_EQ(ShownPixel(window.Handle(), 2, 1), 0xFFFFFFu);
    EXPECT_EQ(ShownPixel(window.Handle(), 4, 2), 0xFFFFFFu);
    EXPECT_EQ(ShownPixel(window.Handle(), 5, 2), 0u);
    EXPECT_EQ(ShownPixel(window.Handle(), 1, 1), 0u);
    const CRect right(16, 0, 4, 4, true);
    const CRect below(0, 8, 4, 4, true);
    EXPECT_TRUE(renderer.PresentRect(&right, nullptr));
    EXPECT_TRUE(renderer.PresentRect(nullptr, &below));
}

TEST(CGdiRenderer, CaptureCopiesEveryByteAsBits24)
{
    test::CTestWindow window(20, 10);
    CGdiRenderer renderer;
    ASSERT_FALSE(renderer.Init(window.Handle()));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            reinterpret_cast<uint32_t *>(renderer.GetLine(y))[x] = uint32_t(x * 7 + y * 131) * 2654435761u;
    auto shot = std::make_shared<CSurface>();
    renderer.Capture(shot);
    ASSERT_EQ(shot->GetWidth(), 20);
    ASSERT_EQ(shot->GetHeight(), 10);
    EXPECT_EQ(shot->GetPixelBits(), ISurface::BITS_24);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(std::memcmp(shot->GetLine(y), renderer.GetLine(y), 80), 0) << y;
    renderer.Capture(nullptr);
}

TEST(CGdiRenderer, RenderTargetRedirectsLayerDrawing)
{
    test::CTestWindow window(8, 8);
    auto renderer = std::make_shared<CGdiRenderer>();
    ASSERT_FALSE(renderer->Init(window.Handle()));
    renderer->Clear();
    CLayerFactory factory(renderer);
    auto layer = std::dynamic_pointer_cast<CLayer>(factory.Create());
    ASSERT_TRUE(layer);
    auto image = std::make_shared<CSurface>();
    image->Init(2, 2, ISurface::BITS_24, 0);
    image->Fill(0x00AABBCC);
    layer->SetSurface(image);

    CSurface offscreen;
    offscreen.Init(4, 4, ISurface::BITS_32, 0);
    offscreen.Clear();
    renderer->SetRenderTarget(&offscreen);
    EXPECT_EQ(renderer->GetRenderTarget(), &offscreen);
    layer->Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(offscreen.GetPixel(CPoint(1, 1)), 0x00AABBCCu);
    EXPECT_EQ(renderer->GetPixel(CPoint(1, 1)), 0u);

    renderer->SetRenderTarget(nullptr);
    EXPECT_EQ(renderer->GetRenderTarget(), static_cast<ISurface *>(renderer.get()));
    layer->Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(renderer->GetPixel(CPoint(1, 1)), 0x00AABBCCu);
}

TEST(CGdiRenderer, ChainMakesItCurrentWithItsFactories)
{
    test::CTestWindow window(8, 8);
    auto gdi = std::make_shared<CGdiRenderer>();
    auto layers = std::make_shared<CLayerFactory>(gdi);
    auto surfaces = std::make_shared<CSurfaceFactory>();
    CGraphicsRenderer chain;
    ASSERT_FALSE(chain.AddRenderer(gdi, layers, surfaces));
    ASSERT_FALSE(chain.Init(window.Handle()));
    EXPECT_EQ(chain.GetCurrentRenderer(), gdi);
    EXPECT_EQ(chain.GetWidth(), 8);
    EXPECT_TRUE(std::dynamic_pointer_cast<CLayer>(chain.GetLayerFactory()->Create()));
}

// Drawn in the window's memory, the frame is what the window is shown from: presenting copies nothing more.
TEST(CGdiRenderer, InTheWindowsMemoryTheFrameIsWhatTheWindowShows)
{
    test::CTestWindow window(16, 8);
    CGdiRenderer renderer;
    renderer.SetFrameMemory(CGdiRenderer::FRAME_MEMORY::WINDOW);
    ASSERT_FALSE(renderer.Init(window.Handle()));
    ASSERT_TRUE(renderer.DrawsIntoWindow());
    SDL_Surface *screen = SDL_GetWindowSurface(static_cast<SDL_Window *>(platform::GetSdlWindow(window.Handle())));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(renderer.GetLine(0), screen->pixels);
    EXPECT_EQ(renderer.GetLine(1) - renderer.GetLine(0), 64);
    EXPECT_EQ(renderer.GetBitmap(), screen->pixels);
    renderer.Fill(0xFF204080);
    renderer.RenderStart();
    renderer.RenderEnd();
    EXPECT_EQ(ShownPixel(window.Handle(), 15, 7), 0x204080u);
    EXPECT_EQ(renderer.GetPresentedPixels(), 16u * 8u);
    const CRect part(2, 1, 3, 2, true);
    EXPECT_FALSE(renderer.PresentRect(&part, &part));
    EXPECT_EQ(renderer.GetPresentedPixels(), 16u * 8u + 6u);

    // Asked for its own buffer, the renderer copies into the window's memory when it presents.
    renderer.SetFrameMemory(CGdiRenderer::FRAME_MEMORY::OWN);
    ASSERT_FALSE(renderer.Init(window.Handle()));
    EXPECT_FALSE(renderer.DrawsIntoWindow());
    EXPECT_NE(renderer.GetLine(0),
              SDL_GetWindowSurface(static_cast<SDL_Window *>(platform::GetSdlWindow(window.Handle())))->pixels);
}

// A window of another size gets new memory from SDL: the frame moves into a buffer of its own, copied into the
// window, and back into the window's memory once the sizes agree again; each move leaves a frame to draw whole.
TEST(CGdiRenderer, TheFrameFollowsTheWindowsMemoryThroughAChangeOfSize)
{
    test::CTestWindow window(16, 8);
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window.Handle()));
    ASSERT_NE(sdl, nullptr);
    CGdiRenderer renderer;
    renderer.SetFrameMemory(CGdiRenderer::FRAME_MEMORY::WINDOW);
    ASSERT_FALSE(renderer.Init(window.Handle()));
    ASSERT_TRUE(renderer.DrawsIntoWindow());
    renderer.RenderStart();
    const uint64_t drawn = renderer.GetContentVersion();
    renderer.RenderStart();
    EXPECT_EQ(renderer.GetContentVersion(), drawn) << "an unchanged window changes nothing";

    SDL_SetWindowSize(sdl, 24, 12);
    renderer.RenderStart();
    EXPECT_FALSE(renderer.DrawsIntoWindow());
    EXPECT_NE(renderer.GetContentVersion(), drawn);
    EXPECT_EQ(renderer.GetWidth(), 16);
    renderer.Fill(0xFF112233);
    renderer.RenderEnd();
    EXPECT_EQ(ShownPixel(window.Handle(), 15, 7), 0x112233u);
    EXPECT_EQ(ShownPixel(window.Handle(), 20, 10), 0u);

    SDL_SetWindowSize(sdl, 16, 8);
    const uint64_t copied = renderer.GetContentVersion();
    renderer.RenderStart();
    ASSERT_TRUE(renderer.DrawsIntoWindow());
    EXPECT_NE(renderer.GetContentVersion(), copied);
    EXPECT_EQ(renderer.GetLine(0), SDL_GetWindowSurface(sdl)->pixels);
    renderer.Fill(0xFF445566);
    renderer.RenderEnd();
    EXPECT_EQ(ShownPixel(window.Handle(), 0, 0), 0x445566u);
}

// The window changed size under a frame kept in the renderer's own memory, as when the player drags its corner:
// a present names parts of the frame, which may lie outside a smaller window, and the window's memory SDL made anew
// holds nothing of the frames before. Each present shows what fits, and the first present into new memory copies the
// whole frame even when only a small part changed.
TEST(CGdiRenderer, AWindowResizedUnderTheFrameShowsTheWholeFrameAgain)
{
    test::CTestWindow window(64, 32);
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window.Handle()));
    ASSERT_NE(sdl, nullptr);
    CGdiRenderer renderer;
    renderer.SetFrameMemory(CGdiRenderer::FRAME_MEMORY::OWN);
    ASSERT_FALSE(renderer.Init(window.Handle()));
    ASSERT_FALSE(renderer.DrawsIntoWindow());
    renderer.RenderStart();
    renderer.Fill(0xFF102030u);
    renderer.RenderEnd();
    ASSERT_EQ(ShownPixel(window.Handle(), 63, 31), 0x102030u);

    // Smaller: parts outside the window, partly inside, and inside.
    SDL_SetWindowSize(sdl, 8, 4);
    renderer.RenderStart();
    renderer.Fill(0xFF405060u);
    renderer.PresentRects({CRect(40, 20, 10, 10, true), CRect(4, 2, 30, 30, true)});
    EXPECT_EQ(ShownPixel(window.Handle(), 7, 3), 0x405060u);
    EXPECT_EQ(ShownPixel(window.Handle(), 0, 0), 0x405060u) << "new memory gets the whole frame";
    renderer.Fill(0xFF708090u);
    renderer.PresentRects({CRect(40, 20, 10, 10, true)});
    EXPECT_EQ(ShownPixel(window.Handle(), 0, 0), 0x405060u) << "a part outside the window changes nothing in it";

    // Larger again: a change of one pixel still shows the whole frame.
    SDL_SetWindowSize(sdl, 80, 40);
    renderer.Fill(0xFFA0B0C0u);
    renderer.PresentRects({CRect(0, 0, 1, 1, true)});
    EXPECT_EQ(ShownPixel(window.Handle(), 63, 31), 0xA0B0C0u);
    EXPECT_EQ(ShownPixel(window.Handle(), 70, 35), 0u) << "outside the frame the window is black";
    renderer.Fill(0xFF010203u);
    renderer.PresentRects({CRect(0, 0, 1, 1, true)});
    EXPECT_EQ(ShownPixel(window.Handle(), 0, 0), 0x010203u);
    EXPECT_EQ(ShownPixel(window.Handle(), 63, 31), 0xA0B0C0u) << "the same memory again: only the part is copied";
}
