// A stage on a headless game window of a chosen client size, with the input singleton, a scratch game directory
// and helpers that build solid image layers, place the cursor and read pixels of captured frames.
#pragma once

#include "engine/CStage.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TempDirectory.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CSurface.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/ILayerFactory.h"
#include "platform/Input.h"
#include "support/PlatformTestSupport.h"
#include "win32/CGameWindow.h"
#include "win32/CInput.h"
#include "win32/graphics/support/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace tavmere
{
namespace test
{

inline int Channel(uint32_t rgb, int shift)
{
    return int((rgb >> shift) & 255u);
}

// Each channel within the tolerance: the blend kernels divide by 256, so an opaque colour blended at full alpha
// (or resampled) may come out one or two below.
inline ::testing::AssertionResult Near(uint32_t rgb, uint32_t expected, int tolerance = 3)
{
    for (int shift : {16, 8, 0})
    {
        if (std::abs(Channel(rgb, shift) - Channel(expected, shift)) > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06x is not near 0x%06x", unsigned(rgb), unsigned(expected));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class StageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::ResetKeyStates();
        m_metrics.desktop = {4000, 3000};
    }

    void TearDown() override
    {
        m_stage.reset();
        m_window.reset();
        CInput::ReleaseInstance();
        CDynamicVariables::ReleaseInstance();
        TweenRegistryClear();
        platform::ResetKeyStates();
    }

    // A borderless window of the client size, then the stage on it for a game of the given size.
    void MakeWindow(int clientWidth, int clientHeight)
    {
        m_window = std::make_unique<CGameWindow>();
        ASSERT_EQ(m_window->Create(0, 0, clientWidth, clientHeight, 1, "TavmereStageTest", "", platform::WS_POPUP,
                                   platform::SW_SHOW, nullptr),
                  0);
        platform::SetForegroundWindow(m_window->GetHwnd());
        m_input = CInput::CreateInstance(m_window->GetHwnd());
    }

    void MakeStage(int clientWidth, int clientHeight, int gameWidth, int gameHeight, bool sideCut = false)
    {
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetInt("ini.Width", gameWidth);
        board.SetInt("ini.Height", gameHeight);
        board.SetBool("ini.SideCut", sideCut);
        board.SetBool("ini.ForceSoftwareRender", m_forceSoftware);
        // The GPU renderer is what such a test is about, even where a software rasteriser draws OpenGL.
        board.SetBool("ini.ForceGpuRender", !m_forceSoftware);
        MakeWindow(clientWidth, clientHeight);
        m_stage = std::make_unique<CStage>(m_window.get());
        ASSERT_TRUE(m_stage->HasRenderer());
    }

    // A width x height opaque image layer of one colour (0xRRGGBB) at (x, y), as a node of the layer tree.
    std::shared_ptr<CTavmereLayer> Solid(int width, int height, uint32_t argb, int x = 0, int y = 0)
    {
        std::shared_ptr<ISurface> surface = m_stage->GetSurfaceFactory()->Create();
        surface->Init(width, height, ISurface::BITS_24, 0);
        surface->Lock();
        surface->Fill(argb);
        surface->Unlock();
        std::shared_ptr<ILayer> layer = m_stage->GetLayerFactory()->Create();
        layer->SetSurface(surface);
        layer->SetLeft(x);
        layer->SetTop(y);
        return std::make_shared<CTavmereLayer>(m_stage->GetSurfaceManager(), layer);
    }

    // The shown picture red, the prepared one blue, both of the screen's size.
    void PrepareBlueOverRed()
    {
        const int width = m_stage->GetScreenWidth();
        const int height = m_stage->GetScreenHeight();
        const std::shared_ptr<CTavmereLayer> &root = m_stage->GetRootLayerSet();
        root->SetChild("bg", Solid(width, height, 0xffff0000u));
        root->CommitBack();
        root->SetChild("bg", Solid(width, height, 0xff0000ffu));
    }

    // A fade of the prepared blue over the shown red at chosen moments, then the flip.
    void CheckFadeMoments()
    {
        EXPECT_TRUE(Near(Rgb(Frame(), 10, 10), 0xff0000u)) << "the shown picture until the transition";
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
        EXPECT_TRUE(Near(Rgb(Frame(), 10, 10), 0x0000ffu)) << "the flip shows the prepared picture";
    }

    // A rule transition over a 256-pixel-wide screen whose rule byte is the column: a hard edge at 100, then a soft
    // edge of 32 around it (half way at column 100), then the flip.
    void CheckRuleMoments()
    {
        CSurface &rule = *m_stage->GetRuleSurface();
        for (int y = 0; y < rule.GetHeight(); ++y)
            for (int x = 0; x < rule.GetWidth(); ++x)
                rule.GetLine(y)[x] = uint8_t(x);
        m_stage->SetTransitionState(CStage::TRANSITION_RULE);
        m_stage->SetTransitionVagueness(0);
        m_stage->SetTransitionValue(100);
        ISurface &hard = Frame();
        EXPECT_TRUE(Near(Rgb(hard, 0, 5), 0x0000ffu));
        EXPECT_TRUE(Near(Rgb(hard, 100, 5), 0x0000ffu)) << "a rule byte equal to the value is through";
        EXPECT_TRUE(Near(Rgb(hard, 101, 5), 0xff0000u));
        EXPECT_TRUE(Near(Rgb(hard, 255, 5), 0xff0000u));

        // The mask is computed anew in every frame.
        m_stage->SetTransitionVagueness(32);
        ISurface &soft = Frame();
        EXPECT_TRUE(Near(Rgb(soft, 68, 5), 0x0000ffu));
        EXPECT_TRUE(Near(Rgb(soft, 100, 5), 0x7f0080u));
        EXPECT_TRUE(Near(Rgb(soft, 132, 5), 0xff0000u));

        m_stage->Flip();
        EXPECT_FALSE(m_stage->GetTransitionLayer()->GetMask()) << "the flip takes the mask off";
        EXPECT_TRUE(Near(Rgb(Frame(), 200, 5), 0x0000ffu));
    }

    // Draws one frame and returns what the renderer shows.
    ISurface &Frame()
    {
        m_stage->Draw();
        m_stage->TakeScreenshot();
        return *m_stage->GetScreenshotSurface();
    }

    // The cursor on a client point with the left button up or down, then the frame's input poll.
    void Mouse(int x, int y, bool down)
    {
        platform::POINT point{x, y};
        platform::ClientToScreen(m_window->GetHwnd(), point);
        platform::SetCursorScreenPos(point);
        platform::SetKeyDown(platform::VK_LBUTTON, down);
        m_now += 16;
        m_input->Update(m_now);
    }

    testing::TempDirectory m_directory;
    CFakeMetrics m_metrics;
    CScopedMetrics m_scopedMetrics{m_metrics};
    std::unique_ptr<CGameWindow> m_window;
    CInput *m_input = nullptr;
    std::unique_ptr<CStage> m_stage;
    uint32_t m_now = 1000;
    // The software renderer unless a test asks for the chain's choice.
    bool m_forceSoftware = true;
};

} // namespace test
} // namespace tavmere
