// The controls drawn over a frame of the GPU renderer: the overlay's surfaces and layers come from that renderer's
// factories, so the dialog shows in an OpenGL frame as it does in a software one.
#include "win32/widgets/CWidgetOverlay.h"

#include "text/TextLayerTestSupport.h"
#include "win32/CDialog.h"
#include "win32/graphics/support/GpuTestSupport.h"
#include "win32/widgets/CWidgetFont.h"
#include "win32/widgets/Controls.h"

#include <gtest/gtest.h>

using namespace tavmere;

namespace
{

class CWidgetGpuTest : public test::CGpuTest
{
protected:
    void SetUp() override
    {
        CWidgetFont::SetFontMaker([] { return std::make_unique<tavmere::testing::CFixedMetricsFont>(); });
        Start(320, 240);
    }
    void TearDown() override { CWidgetFont::SetFontMaker({}); }
};

} // namespace

TEST_F(CWidgetGpuTest, TheDialogIsDrawnOverTheFrame)
{
    CDialog dialog;
    ASSERT_EQ(dialog.Show(window->Handle(), "T", "hi", false, false, nullptr), 0);
    CWidgetOverlay overlay(layers, surfaces);
    renderer->RenderStart();
    renderer->Clear();
    overlay.Draw(window->Handle());
    renderer->RenderEnd();
    auto shot = std::make_shared<CSurface>();
    renderer->Capture(shot);
    ASSERT_EQ(shot->GetWidth(), 320);
    platform::RECT rect{};
    platform::GetWindowRect(dialog.GetHwnd(), rect);
    platform::POINT corner{rect.left, rect.top};
    platform::ScreenToClient(window->Handle(), corner);
    const platform::RECT frame = platform::GetChildFrame(platform::WS_CAPTION);
    EXPECT_EQ(test::Rgb(*shot, corner.x + 5, corner.y + 5), widgets::GetSysColor(widgets::COLOR_ACTIVECAPTION));
    EXPECT_EQ(test::Rgb(*shot, corner.x + frame.left + 3, corner.y + frame.top + 3),
              widgets::GetSysColor(widgets::COLOR_BTNFACE));
    // Outside the dialog the cleared frame shows.
    EXPECT_EQ(test::Rgb(*shot, 2, 2), 0u);
    dialog.Destroy();
}
