// The stage on the GPU renderer (OpenGL under SDL's offscreen driver): a fade and a rule transition in captured
// frames, and the back buffer and layout following a resized window.
#include "StageTestSupport.h"

#include "graphics/ILayer.h"
#include "win32/CInput.h"
#include "win32/graphics/CGraphicsRenderer.h"

namespace tavmere
{
namespace test
{
namespace
{

constexpr uint32_t RED = 0xffff0000u;

class StageGpuTest : public StageFixture
{
protected:
    // The stage on a window made for OpenGL; skipped (or failed where OpenGL is required) when the GPU renderer
    // does not start.
    void MakeGpuStage(int width, int height)
    {
        m_forceSoftware = false;
        platform::SetOpenGLWindows(true);
        MakeStage(width, height, width, height);
        platform::SetOpenGLWindows(false);
        if (m_stage->IsSoftwareRenderer())
        {
            if (IsGpuRequired())
                FAIL() << "OpenGL is required here";
            GTEST_SKIP() << "no OpenGL on this machine";
        }
        KeepGraphicsDriversLoaded();
    }

    COffscreenVideo m_video;
};

TEST_F(StageGpuTest, FadeShowsThePreparedPictureWithTheTransitionLayersAlpha)
{
    MakeGpuStage(64, 32);
    if (IsSkipped() || HasFailure())
        return;
    PrepareBlueOverRed();
    CheckFadeMoments();
}

TEST_F(StageGpuTest, RuleTransitionRevealsTheDarkestRuleBytesFirst)
{
    MakeGpuStage(256, 16);
    if (IsSkipped() || HasFailure())
        return;
    PrepareBlueOverRed();
    CheckRuleMoments();
}

TEST_F(StageGpuTest, AResizedWindowGetsABackBufferOfItsSizeAndANewLayout)
{
    MakeGpuStage(320, 240);
    if (IsSkipped() || HasFailure())
        return;
    m_stage->GetRootLayerSet()->SetChild("bg", Solid(320, 240, RED));
    m_stage->GetRootLayerSet()->CommitBack();
    m_stage->SetTransitionState(CStage::TRANSITION_FADE);
    Frame();
    ASSERT_FALSE(m_stage->GetFullRedraw());

    m_window->Move(0, 0, 400, 240, m_window->GetStyle());
    m_stage->FitToWindow();
    EXPECT_EQ(m_stage->GetRenderer()->GetWidth(), 400);
    EXPECT_NEAR(m_stage->GetScreenOffsetX(), 40.0f, 1e-3);
    EXPECT_TRUE(m_stage->GetSideBand(0)->GetVisible());
    EXPECT_TRUE(m_stage->GetFullRedraw()) << "the prepared picture is drawn again after the reset";
    m_stage->Flip();
    ISurface &frame = Frame();
    EXPECT_EQ(frame.GetWidth(), 400);
    EXPECT_TRUE(Near(Rgb(frame, 20, 100), 0x000000u));
    EXPECT_TRUE(Near(Rgb(frame, 200, 100), 0xff0000u));
    EXPECT_TRUE(Near(Rgb(frame, 380, 100), 0x000000u));
    Mouse(40, 0, false);
    EXPECT_EQ(m_input->GetMousePosition().GetX(), 0) << "clicks follow the new layout";
}

} // namespace
} // namespace test
} // namespace tavmere
