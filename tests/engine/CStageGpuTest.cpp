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

constexpr uint32_t RED = 0xffff0000u, BLUE = 0xff0000ffu;

class StageGpuTest : public StageFixture
{
protected:
    // The stage on a window made for OpenGL; skipped (or failed where OpenGL is required) when the GPU renderer
    // does not start.
    void MakeGpuStage(int width, int height)
    {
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

    // The shown red picture and the prepared blue one.
    void PrepareBlueOverRed(int width, int height)
    {
        const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
        root->SetChild("bg", Solid(width, height, RED));
        root->CommitBack();
        root->SetChild("bg", Solid(width, height, BLUE));
    }

    COffscreenVideo m_video;
};

TEST_F(StageGpuTest, FadeShowsThePreparedPictureWithTheTransitionLayersAlpha)
{
    MakeGpuStage(64, 32);
    if (IsSkipped() || HasFailure())
        return;
    PrepareBlueOverRed(64, 32);
    EXPECT_TRUE(Near(Rgb(Frame(), 10, 10), 0xff0000u));
    m_stage->SetTransitionState(CStage::TRANSITION_FADE);
    struct Moment
    {
        int alpha;
        uint32_t rgb;
    };
    for (const Moment &m :
         {Moment{0, 0xff0000u}, Moment{64, 0xbf0040u}, Moment{128, 0x7f0080u}, Moment{255, 0x0000ffu}})
    {
        m_stage->GetTransitionLayer()->SetAlpha(m.alpha);
        EXPECT_TRUE(Near(Rgb(Frame(), 10, 10), m.rgb)) << "alpha " << m.alpha;
    }
    m_stage->Flip();
    EXPECT_TRUE(Near(Rgb(Frame(), 10, 10), 0x0000ffu));
}

TEST_F(StageGpuTest, RuleTransitionRevealsTheDarkestRuleBytesFirst)
{
    MakeGpuStage(256, 16);
    if (IsSkipped() || HasFailure())
        return;
    PrepareBlueOverRed(256, 16);
    CSurface &rule = *m_stage->GetRuleSurface();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x)
            rule.GetLine(y)[x] = uint8_t(x);
    m_stage->SetTransitionState(CStage::TRANSITION_RULE);

    m_stage->SetTransitionVagueness(0);
    m_stage->SetTransitionValue(100);
    ISurface &hard = Frame();
    EXPECT_TRUE(Near(Rgb(hard, 0, 5), 0x0000ffu));
    EXPECT_TRUE(Near(Rgb(hard, 100, 5), 0x0000ffu));
    EXPECT_TRUE(Near(Rgb(hard, 101, 5), 0xff0000u));
    EXPECT_TRUE(Near(Rgb(hard, 255, 5), 0xff0000u));

    // The mask is computed anew in every frame: a soft edge of 32 around 100, half way at column 100.
    m_stage->SetTransitionVagueness(32);
    ISurface &soft = Frame();
    EXPECT_TRUE(Near(Rgb(soft, 68, 5), 0x0000ffu));
    EXPECT_TRUE(Near(Rgb(soft, 100, 5), 0x7f0080u));
    EXPECT_TRUE(Near(Rgb(soft, 132, 5), 0xff0000u));

    m_stage->Flip();
    EXPECT_TRUE(Near(Rgb(Frame(), 200, 5), 0x0000ffu));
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
