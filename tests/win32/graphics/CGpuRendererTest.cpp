// The OpenGL renderer: back buffer and frames, render targets, capture, display-mode changes, device loss and
// its failure messages; the renderer chain's fallback to software drawing.
#include "win32/graphics/CGpuRenderer.h"

#include "foundation/CDynamicVariables.h"
#include "graphics/CSurface.h"
#include "support/FakeGraphicsDevices.h"
#include "support/LogCapture.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGlDevice.h"
#include "win32/graphics/GpuErrorText.h"
#include "win32/graphics/RendererChain.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace tavmere;
using test::Rgb;

namespace
{

// Status the tests feed through the device's reset-status query so that the next frame finds the
// context reset. The renderer reports it as GL_UNKNOWN_CONTEXT_RESET. Setting the query back to 0
// lets the following RenderStart rebuild the device.
constexpr uint32_t kUnknownContextReset = 0x8255;

// Each test calls Start(width, height) to get the renderer and window it uses, then returns early
// when the fixture reports a skip or a fatal failure, since nothing can be drawn after that.
class CGpuRendererTest : public test::CGpuTest
{};

// compare(0, n, prefix) looks only at the first prefix.size() characters, so a text shorter than
// the prefix compares unequal and yields false. It is used where an error message ends with detail
// that varies.
bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The renderer chain sees the given device files in /dev/dri (and nothing else in /dev, no Mesa switches) while
// this lives.
class CFakeGraphicsDevices
{
public:
    // The probe is a process-wide setting, so only one instance should live at a time. The loop in
    // the last test makes each one inside the loop body, so it is destroyed before the next is
    // made.
    explicit CFakeGraphicsDevices(std::vector<std::string> dri)
    {
        SetGraphicsDeviceProbe(
            test::FakeGraphicsDeviceProbe({{"/dev/dri", std::move(dri)}, {"/dev", {"null", "zero"}}}));
    }
    // Handing back an empty probe keeps the fake listing from outliving this object.
    ~CFakeGraphicsDevices() { SetGraphicsDeviceProbe({}); }
    // A copy would run a second destructor that clears the probe while the first object still
    // relies on it.
    CFakeGraphicsDevices(const CFakeGraphicsDevices &) = delete;
    CFakeGraphicsDevices &operator=(const CFakeGraphicsDevices &) = delete;
};

// A renderer chain built on a small window of the offscreen driver, on a machine that shows no graphics device,
// with the log lines written meanwhile.
struct CChainWithoutDevices
{
    // Members are built in declaration order and destroyed in reverse. The fake devices and the
    // offscreen video therefore exist before the window and chain are made, and they outlast the
    // chain.
    CFakeGraphicsDevices devices{{}};
    test::COffscreenVideo video;
    // The third argument true asks for the kind of window that can carry OpenGL. The tests that
    // pass false use it for a window that cannot.
    std::unique_ptr<test::CTestWindow> window = test::MakeWindow(40, 30, true);
    tavmere::testing::LogCapture log;
    CGraphicsRenderer chain;

    // True when there is no window or the chain failed.
    bool Build(RENDERER_CHOICE choice)
    {
        // A missing window short-circuits to true, the same value the chain returns on failure.
        // BuildRendererChain is then never called with a null handle.
        return window->Handle() == nullptr || BuildRendererChain(chain, window->Handle(), choice);
    }
};

} // namespace

// The back buffer takes the size given to Start, and no render target is set at first. A frame
// with no layers captures as 24-bit black, sampled on a 3×3 grid of first, middle and last rows
// and columns.
TEST_F(CGpuRendererTest, BackBufferTakesTheClientSizeAndClearsToBlack)
{
    Start(1024, 768);
    if (IsSkipped() || HasFatalFailure())
        return;
    EXPECT_EQ(renderer->GetWidth(), 1024);
    EXPECT_EQ(renderer->GetHeight(), 768);
    EXPECT_EQ(renderer->GetRenderTarget(), nullptr);
    auto shot = Frame({});
    ASSERT_EQ(shot->GetWidth(), 1024);
    ASSERT_EQ(shot->GetHeight(), 768);
    EXPECT_EQ(shot->GetPixelBits(), ISurface::BITS_24);
    for (int y : {0, 383, 767})
        for (int x : {0, 512, 1023})
            EXPECT_EQ(Rgb(*shot, x, y), 0u) << x << "," << y;
}

// The red layer covers rows 0 to 9, and the blue one, moved to top 38, covers rows 38 to 47 (38 +
// 10 = 48 rows). Red at row 0 shows that the capture's first row is the window's top row. Row 10
// falls in the gap and stays black.
TEST_F(CGpuRendererTest, CaptureReadsTheLastPresentedFrameTopRowFirst)
{
    Start(64, 48);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto top = Layer(Surface(64, 10, ISurface::BITS_24, 0x00FF0000));
    auto bottom = Layer(Surface(64, 10, ISurface::BITS_24, 0x000000FF));
    bottom->SetTop(38);
    auto shot = Frame({top.get(), bottom.get()});
    ASSERT_EQ(shot->GetWidth(), 64);
    EXPECT_EQ(Rgb(*shot, 5, 0), 0xFF0000u);
    EXPECT_EQ(Rgb(*shot, 63, 9), 0xFF0000u);
    EXPECT_EQ(Rgb(*shot, 5, 10), 0u);
    EXPECT_EQ(Rgb(*shot, 5, 47), 0x0000FFu);
    // Captured again without a new frame: still the presented picture.
    auto again = std::make_shared<CSurface>();
    renderer->Capture(again);
    EXPECT_EQ(Rgb(*again, 5, 47), 0x0000FFu);
}

// The green draw goes into the target, and Clear puts the screen back as the target. The target is
// then drawn at left 10, so green covers x 10 to 17 and rows 0 to 7. Pixel (18, 7) shows the
// target's zero fill, and (5, 5) is black because the green never reached the screen directly.
TEST_F(CGpuRendererTest, RenderTargetsTakeTheDrawsAndClearGoesBackToTheScreen)
{
    Start(32, 32);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto target = Surface(32, 32, ISurface::BITS_32, 0, ISurface::FLAG_RENDER_TARGET);
    ASSERT_TRUE(target->IsRenderTarget());
    auto green = Layer(Surface(8, 8, ISurface::BITS_24, 0x0000FF00));
    renderer->RenderStart();
    renderer->SetRenderTarget(target.get());
    EXPECT_EQ(renderer->GetRenderTarget(), target.get());
    green->Draw(CMatrix2D(), 255.0f);
    renderer->Clear();
    EXPECT_EQ(renderer->GetRenderTarget(), nullptr);
    // The target kept the draw: shown as a layer on the cleared screen.
    auto shown = Layer(target);
    shown->SetLeft(10);
    shown->Draw(CMatrix2D(), 255.0f);
    renderer->RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer->Capture(shot);
    EXPECT_EQ(Rgb(*shot, 10, 0), 0x00FF00u);
    EXPECT_EQ(Rgb(*shot, 17, 7), 0x00FF00u);
    EXPECT_EQ(Rgb(*shot, 18, 7), 0u);
    EXPECT_EQ(Rgb(*shot, 5, 5), 0u);
}

// A plain CSurface can be set as the target and is returned by GetRenderTarget, but draws still
// land on the back buffer. Red appears in the capture while the software surface keeps its
// 0x11223344 fill.
TEST_F(CGpuRendererTest, ASoftwareSurfaceAsTargetIsRememberedButTheDeviceDrawsOn)
{
    Start(16, 16);
    if (IsSkipped() || HasFatalFailure())
        return;
    CSurface software;
    software.Init(16, 16, ISurface::BITS_32, 0);
    software.Fill(0x11223344);
    auto red = Layer(Surface(16, 16, ISurface::BITS_24, 0x00FF0000));
    renderer->RenderStart();
    renderer->Clear();
    renderer->SetRenderTarget(&software);
    EXPECT_EQ(renderer->GetRenderTarget(), &software);
    red->Draw(CMatrix2D(), 255.0f);
    renderer->RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer->Capture(shot);
    EXPECT_EQ(Rgb(*shot, 8, 8), 0xFF0000u);
    EXPECT_EQ(software.GetPixel(CPoint(8, 8)), 0x11223344u);
}

TEST_F(CGpuRendererTest, DisplayModeChangesFollowTheClientAreaAndCheckFullScreenFormats)
{
    Start(64, 48);
    if (IsSkipped() || HasFatalFailure())
        return;
    // The target is made before the mode changes so its picture can be checked after them.
    auto target = Surface(8, 8, ISurface::BITS_32, 0xFF00FF00, ISurface::FLAG_RENDER_TARGET);
    // The window is resized to 100×80 and the client rect is read afterwards. Borders can make the
    // client area smaller than the window, and client.right and client.bottom act as its width and
    // height.
    platform::SetWindowPos(window->Handle(), platform::ZORDER::UNCHANGED, 0, 0, 100, 80,
                           platform::SWP_NOMOVE | platform::SWP_NOZORDER);
    platform::RECT client{};
    platform::GetClientRect(window->Handle(), client);
    // ChangeDisplayMode returns false on success. In windowed mode an unknown bits value of 7 is
    // not refused, and the back buffer takes the new client size.
    EXPECT_FALSE(renderer->ChangeDisplayMode(window->Handle(), static_cast<ISurface::PIXEL_BITS>(7), true));
    EXPECT_EQ(renderer->GetWidth(), client.right);
    EXPECT_EQ(renderer->GetHeight(), client.bottom);

    const std::string before = renderer->GetLastError();
    // Full screen with bits value 3 is refused: the call returns true, sets the message checked
    // next and leaves the renderer windowed.
    EXPECT_TRUE(renderer->ChangeDisplayMode(window->Handle(), static_cast<ISurface::PIXEL_BITS>(3), false));
    EXPECT_EQ(renderer->GetLastError(), "Unsupported Pixed Format.");
    EXPECT_TRUE(renderer->IsWindowed()) << "a refused mode changes nothing";
    // Full screen at 32 bits is accepted and becomes the back-buffer format. The call after it
    // returns to windowed mode at 24 bits.
    EXPECT_FALSE(renderer->ChangeDisplayMode(window->Handle(), ISurface::BITS_32, false));
    EXPECT_FALSE(renderer->IsWindowed());
    EXPECT_EQ(renderer->GetBackBufferFormat(), ISurface::BITS_32);
    EXPECT_FALSE(renderer->ChangeDisplayMode(window->Handle(), ISurface::BITS_24, true));

    // A live context keeps its render targets' pictures across the change.
    auto shown = Layer(target);
    auto shot = Frame({shown.get()});
    ASSERT_EQ(shot->GetWidth(), client.right);
    EXPECT_EQ(Rgb(*shot, 3, 3), 0x00FF00u);
}

TEST_F(CGpuRendererTest, ALostDeviceSkipsFramesUntilItCanBeResetThenCallsBackInKeyOrder)
{
    Start(32, 32);
    if (IsSkipped() || HasFatalFailure())
        return;
    uint32_t status = 0;
    // The lambda reads status by reference, so the test decides at each step whether the context
    // reports a reset.
    renderer->GetDevice()->SetResetStatusQuery([&status]() { return status; });
    std::vector<std::string> calls;
    // The addresses of the two array elements serve as keys, and &keys[0] is below &keys[1]. They
    // are registered in the order 1 then 0, yet the expected calls run every "lost" callback
    // before any "reset" callback, each group in key order rather than registration order.
    const int keys[2] = {0, 0};
    renderer->SetResetCallbacks(
        &keys[1], [&]() { calls.push_back("lost 1"); }, [&]() { calls.push_back("reset 1"); });
    renderer->SetResetCallbacks(
        &keys[0], [&]() { calls.push_back("lost 0"); }, [&]() { calls.push_back("reset 0"); });
    // The render target is filled blue and the ordinary picture yellow. The generation is
    // remembered to prove the device is made again.
    auto target = Surface(8, 8, ISurface::BITS_32, 0xFF0000FF, ISurface::FLAG_RENDER_TARGET);
    auto picture = Surface(8, 8, ISurface::BITS_24, 0x00FFFF00);
    const unsigned generation = renderer->GetDevice()->GetGeneration();

    // RenderEnd finds the reset and marks the device lost. The message joins the source position,
    // the method, the code's name and its description.
    status = kUnknownContextReset;
    renderer->RenderStart();
    renderer->RenderEnd();
    EXPECT_TRUE(renderer->IsDeviceLost());
    EXPECT_EQ(renderer->GetLastError(), "..\\..\\..\\Classes\\win32\\graphics\\CGpuRenderer(129): "
                                        "tavmere::CGpuRenderer::RenderEnd() GL_UNKNOWN_CONTEXT_RESET - The graphics "
                                        "device was reset for an unknown reason.");
    // Still being reset: nothing is drawn, captured or called back.
    renderer->RenderStart();
    EXPECT_TRUE(StartsWith(renderer->GetLastError(), "..\\..\\..\\Classes\\win32\\graphics\\CGpuRenderer(107): "
                                                     "tavmere::CGpuRenderer::RenderStart() GL_UNKNOWN_CONTEXT_RESET"));
    renderer->RenderEnd();
    EXPECT_TRUE(calls.empty());
    // The surface starts as 4×4, and the capture leaves it 0 wide, so a lost device empties the
    // capture instead of keeping an old picture.
    auto lostShot = std::make_shared<CSurface>();
    lostShot->Init(4, 4, ISurface::BITS_24, 0);
    renderer->Capture(lostShot);
    EXPECT_EQ(lostShot->GetWidth(), 0) << "no stale picture while the device is lost";

    // With the status back at 0, RenderStart rebuilds the device, which gets a new generation, and
    // fires the callbacks.
    status = 0;
    renderer->RenderStart();
    EXPECT_FALSE(renderer->IsDeviceLost());
    EXPECT_NE(renderer->GetDevice()->GetGeneration(), generation);
    EXPECT_EQ(calls, (std::vector<std::string>{"lost 0", "lost 1", "reset 0", "reset 1"}));
    // The render target is there again, empty; the picture's texture is made again from its pixels.
    ASSERT_TRUE(target->HasTexture());
    auto shownTarget = Layer(target);
    auto shownPicture = Layer(picture);
    shownPicture->SetLeft(16);
    renderer->Clear();
    shownTarget->Draw(CMatrix2D(), 255.0f);
    shownPicture->Draw(CMatrix2D(), 255.0f);
    renderer->RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer->Capture(shot);
    ASSERT_EQ(shot->GetWidth(), 32);
    EXPECT_EQ(Rgb(*shot, 3, 3), 0u);
    EXPECT_EQ(Rgb(*shot, 19, 3), 0xFFFF00u);
}

// With false, the window cannot carry OpenGL. Init returns true for failure, and only the message
// prefix up to "(" is compared because the detail inside the parentheses varies.
TEST(CGpuRendererFailure, AWindowWithoutOpenGLFailsWithTheInitMessage)
{
    auto window = test::MakeWindow(32, 32, false);
    ASSERT_NE(window->Handle(), nullptr);
    CGpuRenderer renderer;
    EXPECT_TRUE(renderer.Init(window->Handle()));
    EXPECT_TRUE(StartsWith(renderer.GetLastError(), "..\\..\\..\\Classes\\win32\\graphics\\CGpuRenderer(88): "
                                                    "tavmere::CGpuRenderer::Init() GPU_ERROR_NOT_AVAILABLE - OpenGL "
                                                    "is not available for this window. ("))
        << renderer.GetLastError();
    // Nothing to draw with: every frame operation is harmless.
    renderer.RenderStart();
    renderer.Clear();
    renderer.RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer.Capture(shot);
    EXPECT_EQ(shot->GetWidth(), 0);
    EXPECT_TRUE(renderer.DeviceReset());
    EXPECT_TRUE(StartsWith(renderer.GetLastError(), "..\\..\\..\\Classes\\win32\\graphics\\CGpuRenderer(201): "
                                                    "tavmere::CGpuRenderer::DeviceReset() GPU_ERROR_NO_DEVICE"));
}

// Each code maps to a name and a description, and a code not in the table gets "Unknown".
// FormatGpuFailure builds "file(position): function() NAME - description. (detail)". For example,
// ("file", 7, "f", 0x0501, "why") becomes the string expected below.
TEST(GpuErrorText, NamesAndDescribesCodes)
{
    struct Case
    {
        uint32_t code;
        const char *name;
        const char *description;
    };
    const Case cases[] = {
        {0x0505, "GL_OUT_OF_MEMORY", "There is not enough memory left to execute the command."},
        {0x8CDD, "GL_FRAMEBUFFER_UNSUPPORTED", "The driver cannot render into this texture format."},
        {GPU_ERROR_TOO_LARGE, "GPU_ERROR_TOO_LARGE", "The texture is larger than the driver allows."},
        {0x1234, "Unknown", "An unknown result code."},
    };
    for (const Case &c : cases)
    {
        EXPECT_STREQ(GetGpuErrorName(c.code), c.name);
        EXPECT_STREQ(GetGpuErrorDescription(c.code), c.description);
    }
    EXPECT_EQ(FormatGpuFailure("file", 7, "f", 0x0501, "why"),
              "file(7): f() GL_INVALID_VALUE - A numeric argument is out of range. (why)");
}

// The fake device files make an automatic choice try OpenGL, which fails on this window. The chain
// still succeeds (false) with the software renderer at index 1, behind the failed GPU renderer. It
// writes one trace-level line with the reason and the code, and hands out the plain
// CSurfaceFactory.
TEST(RendererChain, WithoutOpenGLTheSoftwareRendererDrawsInTheSameWindowAfterOneLine)
{
    // A device that would draw OpenGL, on a window that cannot carry it.
    CFakeGraphicsDevices devices({"card0", "renderD128"});
    auto window = test::MakeWindow(40, 30, false);
    ASSERT_NE(window->Handle(), nullptr);
    tavmere::testing::LogCapture log;
    CGraphicsRenderer chain;
    EXPECT_FALSE(BuildRendererChain(chain, window->Handle(), false));
    EXPECT_EQ(chain.GetCurrentIndex(), 1);
    auto gdi = std::dynamic_pointer_cast<CGdiRenderer>(chain.GetCurrentRenderer());
    ASSERT_NE(gdi, nullptr);
    EXPECT_EQ(gdi->GetWindow(), window->Handle());
    EXPECT_EQ(chain.GetWidth(), 40);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LOG_TRACE) << "chosen automatically, software drawing is no warning";
    EXPECT_NE(log.lines[0].text.find("GPU renderer could not start"), std::string::npos);
    EXPECT_NE(log.lines[0].text.find("GPU_ERROR_NOT_AVAILABLE"), std::string::npos) << log.lines[0].text;
    EXPECT_NE(std::dynamic_pointer_cast<CSurfaceFactory>(chain.GetSurfaceFactory()), nullptr);
}

// With software forced, only the software renderer is registered, so it sits at index 0 and
// nothing is logged.
TEST(RendererChain, ForcedSoftwareRegistersNoGpuRendererAndSaysNothing)
{
    auto window = test::MakeWindow(40, 30, false);
    ASSERT_NE(window->Handle(), nullptr);
    tavmere::testing::LogCapture log;
    CGraphicsRenderer chain;
    EXPECT_FALSE(BuildRendererChain(chain, window->Handle(), true));
    EXPECT_EQ(chain.GetCurrentIndex(), 0);
    EXPECT_NE(std::dynamic_pointer_cast<CGdiRenderer>(chain.GetCurrentRenderer()), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// The switch is the key "fsr" in the ApplicationArguments map, matched with exact case. The
// setting is ini.ForceSoftwareRender, and either one forces software. ReleaseInstance drops the
// shared board so these values go away with it.
TEST(RendererChain, SoftwareIsForcedByTheSwitchOrTheSetting)
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    board.SetMap("ApplicationArguments", {{"0", "game"}});
    board.SetBool("ini.ForceSoftwareRender", false);
    EXPECT_FALSE(IsSoftwareRenderForced());
    board.SetMap("ApplicationArguments", {{"fsr", ""}});
    EXPECT_TRUE(IsSoftwareRenderForced());
    board.SetMap("ApplicationArguments", {{"FSR", ""}});
    EXPECT_FALSE(IsSoftwareRenderForced()) << "switch names are case-sensitive";
    board.SetBool("ini.ForceSoftwareRender", true);
    EXPECT_TRUE(IsSoftwareRenderForced());
    CDynamicVariables::ReleaseInstance();
}

TEST(RendererChain, WithOpenGLChosenTheGpuRendererIsCurrent)
{
    test::COffscreenVideo video;
    PrepareRendererWindows(false);
    auto window = std::make_unique<test::CTestWindow>(40, 30);
    PrepareRendererWindows(true);
    ASSERT_NE(window->Handle(), nullptr);
    tavmere::testing::LogCapture log;
    CGraphicsRenderer chain;
    // When OpenGL cannot start here the chain falls back, and the test then fails only on machines
    // where IsGpuRequired says OpenGL must work; elsewhere it skips.
    const bool failed = BuildRendererChain(chain, window->Handle(), RENDERER_CHOICE::GPU);
    test::KeepGraphicsDriversLoaded();
    EXPECT_FALSE(failed);
    if (chain.GetCurrentIndex() != 0)
    {
        if (test::IsGpuRequired())
            FAIL() << "OpenGL is required here";
        GTEST_SKIP() << "no OpenGL on this machine";
    }
    EXPECT_NE(std::dynamic_pointer_cast<CGpuRenderer>(chain.GetCurrentRenderer()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CGpuSurfaceFactory>(chain.GetSurfaceFactory()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CGpuLayerFactory>(chain.GetLayerFactory()), nullptr);
    // A GPU renderer that starts brings its own surface and layer factories and writes no log
    // line.
    EXPECT_TRUE(log.lines.empty());
}

TEST(RendererChain, SoftwareRasterisersAreToldByTheirNames)
{
    // Names that contain a known software rasteriser marker, such as llvmpipe, softpipe, "Software
    // Rasterizer" or swrast, count as software. Hardware-style names and the empty string do not.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa DRI swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(IsSoftwareRasteriser(entry.first), entry.second) << entry.first;
}

// The environment variable, when it holds a recognised value, decides over every switch and
// setting. Otherwise "fsr" or ForceSoftwareRender gives SOFTWARE and wins over ForceGpuRender, as
// the row with both fsr and forceGpu shows. ForceGpuRender alone gives GPU, and with none of them
// the choice is AUTOMATIC.
TEST(RendererChain, TheChoiceComesFromTheEnvironmentThenTheSwitchAndSettings)
{
    CDynamicVariables &board = *CDynamicVariables::GetInstance();
    struct Case
    {
        const char *environment;
        bool fsr;
        bool forceSoftware;
        bool forceGpu;
        RENDERER_CHOICE expected;
    };
    const Case cases[] = {
        {nullptr, false, false, false, RENDERER_CHOICE::AUTOMATIC},
        {nullptr, true, false, false, RENDERER_CHOICE::SOFTWARE},
        {nullptr, false, true, false, RENDERER_CHOICE::SOFTWARE},
        {nullptr, false, false, true, RENDERER_CHOICE::GPU},
        {nullptr, true, false, true, RENDERER_CHOICE::SOFTWARE},
        {"software", false, false, true, RENDERER_CHOICE::SOFTWARE},
        {"GPU", true, true, false, RENDERER_CHOICE::GPU},
        {"opengl", false, false, false, RENDERER_CHOICE::GPU},
        {"something", false, false, false, RENDERER_CHOICE::AUTOMATIC},
    };
    for (const Case &c : cases)
    {
        // The third setenv argument of 1 overwrites a value left by the previous case.
        if (c.environment != nullptr)
            setenv("TAVMERE_RENDERER", c.environment, 1);
        else
            unsetenv("TAVMERE_RENDERER");
        board.SetMap("ApplicationArguments",
                     c.fsr ? std::map<std::string, std::string>{{"fsr", ""}} : std::map<std::string, std::string>{});
        board.SetBool("ini.ForceSoftwareRender", c.forceSoftware);
        board.SetBool("ini.ForceGpuRender", c.forceGpu);
        EXPECT_EQ(GetRendererChoice(), c.expected)
            << (c.environment ? c.environment : "-") << " " << c.fsr << c.forceSoftware << c.forceGpu;
    }
    // Removing the variable keeps the last case's value from reaching later tests.
    unsetenv("TAVMERE_RENDERER");
    CDynamicVariables::ReleaseInstance();
}

// Chosen automatically, OpenGL drawn by a software rasteriser gives way to the engine's software renderer with
// one plain line that names the rasteriser.
TEST(RendererChain, AutomaticallyASoftwareRasteriserGivesWayToTheSoftwareRenderer)
{
    // A device file that promises a GPU, where Mesa may still draw in software (a display-only device).
    CFakeGraphicsDevices devices({"card0"});
    test::COffscreenVideo video;
    PrepareRendererWindows(false);
    auto window = std::make_unique<test::CTestWindow>(40, 30);
    PrepareRendererWindows(true);
    ASSERT_NE(window->Handle(), nullptr);
    std::string rendererName;
    {
        // The probe lives in its own scope so that its device is released and it is destroyed
        // before the chain makes its own context.
        CGpuRenderer probe;
        if (probe.Init(window->Handle()))
        {
            if (test::IsGpuRequired())
                FAIL() << "OpenGL is required here";
            GTEST_SKIP() << "no OpenGL on this machine";
        }
        // The probe reads the driver's renderer name, which decides which outcome below is
        // expected.
        rendererName = probe.GetDevice()->GetRendererName();
        probe.ReleaseDevice();
    }
    tavmere::testing::LogCapture log;
    CGraphicsRenderer chain;
    EXPECT_FALSE(BuildRendererChain(chain, window->Handle(), RENDERER_CHOICE::AUTOMATIC));
    test::KeepGraphicsDriversLoaded();
    // On a hardware driver the GPU renderer stays current. Only a software rasteriser makes the
    // automatic choice step aside.
    if (!IsSoftwareRasteriser(rendererName))
    {
        EXPECT_NE(std::dynamic_pointer_cast<CGpuRenderer>(chain.GetCurrentRenderer()), nullptr) << rendererName;
        return;
    }
    EXPECT_NE(std::dynamic_pointer_cast<CGdiRenderer>(chain.GetCurrentRenderer()), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LOG_TRACE);
    EXPECT_NE(log.lines[0].text.find(rendererName), std::string::npos) << log.lines[0].text;
    // The line names the rasteriser but carries no source position, unlike failure messages built
    // by FormatGpuFailure.
    EXPECT_EQ(log.lines[0].text.find(".cpp"), std::string::npos) << "no source position: " << log.lines[0].text;
}

// A machine that plainly has no GPU (no device file for one) draws in software without making any OpenGL context:
// the GPU renderer is not even registered, and one trace line says why.
TEST(RendererChain, AutomaticallyWithoutAGraphicsDeviceNoOpenGLIsTried)
{
    // /dev/dri is empty here, so the automatic choice skips OpenGL. The GPU renderer is never
    // registered, which leaves the software renderer alone at index 0, and the exact trace line
    // gives the reason.
    CChainWithoutDevices built;
    EXPECT_FALSE(WillTryOpenGL(RENDERER_CHOICE::AUTOMATIC));
    ASSERT_FALSE(built.Build(RENDERER_CHOICE::AUTOMATIC));
    EXPECT_EQ(built.chain.GetCurrentIndex(), 0) << "the software renderer is the only one registered";
    EXPECT_NE(std::dynamic_pointer_cast<CGdiRenderer>(built.chain.GetCurrentRenderer()), nullptr);
    ASSERT_EQ(built.log.lines.size(), 1u);
    EXPECT_EQ(built.log.lines[0].level, LOG_TRACE);
    EXPECT_EQ(built.log.lines[0].text, "no GPU here (no graphics device in /dev): frames are drawn in software");
}

// Asked for, OpenGL is tried whatever the device files say.
TEST(RendererChain, ForcedGpuIsTriedWithoutAGraphicsDevice)
{
    // A forced GPU choice tries OpenGL even with no device files. On success it is current at
    // index 0 with no log; otherwise the software renderer takes index 1 and one failure line is
    // written.
    CChainWithoutDevices built;
    EXPECT_TRUE(WillTryOpenGL(RENDERER_CHOICE::GPU));
    ASSERT_FALSE(built.Build(RENDERER_CHOICE::GPU));
    test::KeepGraphicsDriversLoaded();
    if (built.chain.GetCurrentIndex() == 0)
    {
        EXPECT_NE(std::dynamic_pointer_cast<CGpuRenderer>(built.chain.GetCurrentRenderer()), nullptr);
        EXPECT_TRUE(built.log.lines.empty());
        return;
    }
    // No OpenGL at all here: the attempt failed, and said so.
    EXPECT_EQ(built.chain.GetCurrentIndex(), 1);
    ASSERT_EQ(built.log.lines.size(), 1u);
    EXPECT_NE(built.log.lines[0].text.find("GPU renderer could not start"), std::string::npos)
        << built.log.lines[0].text;
}

TEST(RendererChain, OpenGLIsTriedWhenAskedForOrChosenWhereADeviceShows)
{
    const struct
    {
        std::vector<std::string> dri;
        RENDERER_CHOICE choice;
        bool tried;
        const char *reason;
    } cases[] = {
        {{"renderD128"}, RENDERER_CHOICE::AUTOMATIC, true, ""},
        {{}, RENDERER_CHOICE::AUTOMATIC, false, "no graphics device in /dev"},
        {{"renderD128"}, RENDERER_CHOICE::SOFTWARE, false, ""},
        {{}, RENDERER_CHOICE::SOFTWARE, false, ""},
        {{}, RENDERER_CHOICE::GPU, true, ""},
    };
    // reason starts as "unchanged" to prove that WillTryOpenGL writes it in every case. It gets
    // the device reason only when an automatic choice finds no device, and "" otherwise.
    for (const auto &c : cases)
    {
        CFakeGraphicsDevices devices(c.dri);
        std::string reason = "unchanged";
        EXPECT_EQ(WillTryOpenGL(c.choice, &reason), c.tried) << static_cast<int>(c.choice) << " " << c.dri.size();
        EXPECT_EQ(reason, c.reason);
    }
}
