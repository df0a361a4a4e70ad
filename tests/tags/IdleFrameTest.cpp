// Frames that would show what is already on screen are neither drawn nor presented: a page waiting for a click
// costs no drawing, while text appearing, a tween, a changed picture, a tag or an uncovered window draw again.
#include "MessageTestSupport.h"

#include "graphics/CLayerSet.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/ISurface.h"
#include "win32/graphics/CGpuRenderer.h"
#include "win32/graphics/CGraphicsRenderer.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavmere
{
namespace test
{
namespace
{

using IdleFrameTest = MessageTagTest;

TEST_F(IdleFrameTest, APageWaitingForAClickIsDrawnOnceAndThenLeftAlone)
{
    Boot("[lyc id=bg width=320 height=240 color=203040][flip]abcdef@ghi@");
    SettleOnTheClickWait();
    EXPECT_EQ(DrawnOver(120), 0u) << "two seconds of an unchanged page";
    EXPECT_GE(Stage().GetSkippedFrames(), 120u);

    // The click goes on to the next text, which is drawn.
    const uint64_t before = Stage().GetDrawnFrames();
    Tap(KEY_RETURN);
    Engine().Draw();
    EXPECT_EQ(Stage().GetDrawnFrames(), before + 1);
    SettleOnTheClickWait();
    EXPECT_EQ(DrawnOver(60), 0u);
}

TEST_F(IdleFrameTest, AnIdlePageIsLeftAloneOnTheGpuRendererToo)
{
    COffscreenVideo video;
    m_gpu = true;
    Boot("[lyc id=bg width=320 height=240 color=203040][flip]abcdef@");
    if (Stage().IsSoftwareRenderer())
    {
        if (IsGpuRequired())
            FAIL() << "OpenGL is required here";
        GTEST_SKIP() << "no OpenGL on this machine";
    }
    SettleOnTheClickWait();
    EXPECT_EQ(DrawnOver(120), 0u);
    Engine().OnWindowExposed();
    EXPECT_EQ(DrawnOver(30), 1u);
    Stage().GetRootLayerSet()->GetChild("bg")->SetLeft(4);
    EXPECT_EQ(DrawnOver(30), 1u);

    // A device lost as a frame ends is reset, and the frame drawn again, with nothing else changed.
    auto gpu = std::dynamic_pointer_cast<CGpuRenderer>(Stage().GetRenderer()->GetCurrentRenderer());
    ASSERT_NE(gpu, nullptr);
    uint32_t status = 0x8255; // GL_UNKNOWN_CONTEXT_RESET
    gpu->GetDevice()->SetResetStatusQuery([&status]() { return status; });
    Stage().GetRootLayerSet()->GetChild("bg")->SetLeft(8);
    EXPECT_EQ(DrawnOver(1), 1u);
    ASSERT_TRUE(gpu->IsDeviceLost());
    EXPECT_EQ(DrawnOver(3), 3u) << "every frame tries while the device is being reset";
    status = 0;
    EXPECT_EQ(DrawnOver(1), 1u);
    EXPECT_FALSE(gpu->IsDeviceLost());
    EXPECT_EQ(DrawnOver(30), 0u);
    gpu->GetDevice()->SetResetStatusQuery(nullptr);
    KeepGraphicsDriversLoaded();
}

TEST_F(IdleFrameTest, AnUncoveredWindowAndAChangedPictureAreDrawnOnce)
{
    Boot("[lyc id=bg width=320 height=240 color=203040][flip]abc@");
    SettleOnTheClickWait();
    ASSERT_EQ(DrawnOver(30), 0u);

    Engine().OnWindowExposed();
    EXPECT_EQ(DrawnOver(30), 1u) << "the whole frame once after an expose";

    // Pixels written into a shown surface, with no tag and no property changed.
    const std::shared_ptr<CLayerSet> layer = Stage().GetRootLayerSet()->GetChild("bg");
    ASSERT_NE(layer, nullptr);
    const std::shared_ptr<ISurface> surface = layer->GetSurface();
    ASSERT_NE(surface, nullptr);
    surface->Lock();
    surface->Fill(0xff102030u);
    surface->Unlock();
    EXPECT_EQ(DrawnOver(30), 1u);

    // A property changed outside the tags (as a tween does) shows in the next frame.
    layer->SetLeft(10);
    EXPECT_EQ(DrawnOver(30), 1u);
}

TEST_F(IdleFrameTest, EveryFrameThatRanATagIsDrawn)
{
    Boot("*top\n[wait time=100]\n[jump label=top]\n");
    const uint64_t drawn = DrawnOver(60);
    EXPECT_GE(drawn, 8u) << "about one frame in six runs the jump and the wait";
    EXPECT_LT(drawn, 30u) << "the frames in between show nothing new";
}

} // namespace
} // namespace test
} // namespace tavmere
