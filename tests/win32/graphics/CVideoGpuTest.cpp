// The movie player on the GPU renderer (offscreen OpenGL): the picture goes through a GPU layer and surface, in
// order at its times, letterboxed with black bars, and follows the back buffer when the window is resized.
#include "win32/graphics/CVideo.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/TempDirectory.h"
#include "graphics/CSurface.h"
#include "platform/AudioMixer.h"
#include "support/ClipWriter.h"
#include "support/PlatformTestSupport.h"
#include "win32/CGameWindow.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// The GPU renderer, capturing every frame it presents.
class CCapturingRenderer : public IGraphicsRenderer
{
public:
    explicit CCapturingRenderer(std::shared_ptr<CGpuRenderer> gpu) : gpu(std::move(gpu)) {}

    bool Init(platform::WindowHandle window) override { return gpu->Init(window); }
    void RenderStart() override { gpu->RenderStart(); }
    void RenderEnd() override
    {
        gpu->RenderEnd();
        // A fresh surface is made for each present, after the GPU renderer has finished the frame,
        // so each entry in frames holds its own capture instead of sharing one surface with later
        // frames.
        auto shot = std::make_shared<CSurface>();
        gpu->Capture(shot);
        frames.push_back(shot);
    }
    void Clear() override { gpu->Clear(); }
    int GetWidth() const override { return gpu->GetWidth(); }
    int GetHeight() const override { return gpu->GetHeight(); }
    ISurface *GetRenderTarget() override { return gpu->GetRenderTarget(); }
    void SetRenderTarget(ISurface *target) override { gpu->SetRenderTarget(target); }
    void Capture(const std::shared_ptr<ISurface> &surface) override { gpu->Capture(surface); }

    std::shared_ptr<CGpuRenderer> gpu;
    // One captured surface per RenderEnd, in presentation order; tests index it by how many frames
    // the player has presented so far.
    std::vector<std::shared_ptr<CSurface>> frames;
};

class CVideoGpuTest : public ::testing::Test
{
protected:
    test::COffscreenVideo offscreen; // first: everything of the renderer goes before the driver
    test::CFakeMetrics metrics;
    test::CScopedMetrics scopedMetrics{metrics};
    test::CFakeClock clock;
    test::CScopedClock scopedClock{clock};
    tavmere::testing::TempDirectory dir;
    CGameWindow window;
    std::shared_ptr<CGpuRenderer> gpu;
    std::shared_ptr<CCapturingRenderer> renderer;
    std::unique_ptr<CVideo> video;
    std::string savedGameDirectory;

    void SetUp() override
    {
        // The player looks movie names up under GameDataPath, so it points at the temporary
        // directory for the test and the old value is put back in TearDown.
        savedGameDirectory = CDynamicVariables::GetInstance()->GetString("GameDataPath");
        CDynamicVariables::GetInstance()->SetString("GameDataPath", dir.Path());
        // Only this window is created with the OpenGL setting; it is switched off right after
        // Create and before the ASSERT, so a failed Create cannot leave it on for later windows.
        platform::SetOpenGLWindows(true);
        const int created =
            window.Create(0, 0, 320, 240, 0, "TavmereVideoGpuTest", "", platform::WS_POPUP, platform::SW_SHOW, nullptr);
        platform::SetOpenGLWindows(false);
        ASSERT_EQ(created, 0);
        gpu = std::make_shared<CGpuRenderer>();
        // Init returns nonzero on failure: the test fails where GPU support is required and is
        // skipped everywhere else.
        if (gpu->Init(window.GetHwnd()))
        {
            if (test::IsGpuRequired())
                FAIL() << "OpenGL is required here: " << gpu->GetLastError();
            GTEST_SKIP() << "no OpenGL on this machine: " << gpu->GetLastError();
        }
        test::KeepGraphicsDriversLoaded();
        renderer = std::make_shared<CCapturingRenderer>(gpu);
        // The player gets the capturing wrapper as its renderer, but layers and surfaces come
        // straight from the GPU renderer, so the picture takes the GPU layer path.
        video = std::make_unique<CVideo>(&window, renderer, std::make_shared<CGpuLayerFactory>(gpu),
                                         std::make_shared<CGpuSurfaceFactory>(gpu),
                                         std::make_shared<platform::CAudioMixer>(48000));
    }

    void TearDown() override
    {
        // Torn down from the player outwards, so nothing is released while something holding it
        // still exists; notifications still queued are pumped after the window is gone.
        video.reset();
        renderer.reset();
        gpu.reset();
        window.Destroy();
        test::PumpMessages();
        CDynamicVariables::GetInstance()->SetString("GameDataPath", savedGameDirectory);
    }

    // Writes an MPEG-4 AVI of the given size into the game directory and fails the test if the
    // writer reports an error.
    void Clip(const std::string &file, int width, int height)
    {
        test::CClipSpec spec;
        spec.muxer = "avi";
        spec.videoEncoder = "mpeg4";
        spec.width = width;
        spec.height = height;
        ASSERT_EQ(test::WriteClip(dir.Path() + "/" + file, spec), "");
    }

    // Reads the picture's number from a captured frame's pixels inside the player's current video
    // rect, so it also depends on where the player placed the picture.
    int Number(CSurface &frame) const
    {
        const CRect &rect = video->GetVideoRect();
        return test::ReadIndex(frame.GetLine(0), frame.GetPitch(), rect.GetX(), rect.GetY(), rect.GetWidth(),
                               rect.GetHeight());
    }
};

} // namespace

TEST_F(CVideoGpuTest, PicturesGoThroughAGpuLayerInOrderBetweenBlackBars)
{
    Clip("wide.avi", 64, 36);
    ASSERT_EQ(video->Play("wide.avi"), 0);
    ASSERT_EQ(renderer->frames.size(), 1u);
    EXPECT_EQ(Number(*renderer->frames[0]), 0);
    // 64 x 36 is 16:9: 320 / 1.7777778 gives 179.99999 rows, truncated to 179, and (240 - 179) / 2
    // puts the top at 30.
    const CRect rect = video->GetVideoRect(); // 320 x 179 at top 30
    ASSERT_EQ(rect.GetY(), 30);
    ASSERT_EQ(rect.GetHeight(), 179);

    // At 25 pictures a second, 80 ms makes picture 2 due and picture 1 is skipped; 40 ms more
    // reaches picture 3 at 120 ms.
    clock.now += 80;
    platform::SendMessage(window.GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0);
    clock.now += 40;
    platform::SendMessage(window.GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0);
    ASSERT_EQ(renderer->frames.size(), 3u);
    EXPECT_EQ(Number(*renderer->frames[1]), 2);
    EXPECT_EQ(Number(*renderer->frames[2]), 3);

    CSurface &last = *renderer->frames[2];
    // Rows 0 and 29 lie above the picture and rows 209 and 239 below it, since the picture spans
    // rows 30 to 208.
    for (int x : {0, 160, 319})
    {
        EXPECT_EQ(test::Rgb(last, x, 0), 0u);
        EXPECT_EQ(test::Rgb(last, x, 29), 0u);
        EXPECT_EQ(test::Rgb(last, x, 209), 0u);
        EXPECT_EQ(test::Rgb(last, x, 239), 0u);
    }
}

TEST_F(CVideoGpuTest, APictureEnlargedOnTheGpuCoversItsPlaceExactly)
{
    test::CClipSpec spec;
    spec.muxer = "avi";
    spec.videoEncoder = "mpeg4";
    spec.width = 64;
    spec.height = 36;
    // Index 4095 paints every block white, so every pixel of the picture should read close to
    // white.
    spec.paint = [](int, AVFrame *frame) { test::PaintIndex(4095, frame); };
    ASSERT_EQ(test::WriteClip(dir.Path() + "/white.avi", spec), "");
    ASSERT_EQ(video->Play("white.avi"), 0); // 320 x 179 at top 30, from 64 x 36
    CSurface &frame = *renderer->frames.back();
    for (int x : {0, 160, 319})
    {
        EXPECT_EQ(test::Rgb(frame, x, 29), 0u) << x;
        // The GPU enlargement must reach the first row 30 and the last row 208, whereas the
        // software layer leaves its outer two rows dark.
        EXPECT_GT(test::Rgb(frame, x, 30) & 0xFF, 0xE0u) << x;
        EXPECT_GT(test::Rgb(frame, x, 208) & 0xFF, 0xE0u) << x;
        EXPECT_EQ(test::Rgb(frame, x, 209), 0u) << x;
    }
}

TEST_F(CVideoGpuTest, AResizedBackBufferGetsTheRecentredPicture)
{
    Clip("square.avi", 64, 48);
    ASSERT_EQ(video->Play("square.avi"), 0);
    // As the stage does it: the window changes, the back buffer follows, then the player.
    window.Move(0, 0, 480, 240, platform::WS_POPUP);
    // ChangeDisplayMode returns true on failure, with the reason in GetLastError.
    ASSERT_FALSE(gpu->ChangeDisplayMode(window.GetHwnd(), ISurface::BITS_24, true)) << gpu->GetLastError();
    video->FitToWindow();
    // A 4:3 picture 240 rows high is 320 wide, centred at (480 - 320) / 2 = 80.
    EXPECT_EQ(video->GetVideoRect().GetX(), 80); // 320 x 240 in 480 x 240
    EXPECT_EQ(video->GetVideoRect().GetWidth(), 320);
    // The notification presents the same picture again, now into the wider back buffer.
    platform::SendMessage(window.GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0);
    CSurface &frame = *renderer->frames.back();
    ASSERT_EQ(frame.GetWidth(), 480);
    EXPECT_EQ(Number(frame), 0);
    // Columns 79 and 400 lie just outside the picture's columns 80 to 399.
    EXPECT_EQ(test::Rgb(frame, 79, 120), 0u);
    EXPECT_EQ(test::Rgb(frame, 400, 120), 0u);
}
