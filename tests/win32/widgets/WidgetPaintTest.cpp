// What the controls look like: the dialog's frame, title bar and colours, the read-only text's scrolling, the
// field's composition underline, caret and selection, and the overlay drawing them over a frame of the software
// renderer. Fonts have fixed metrics: a character is a solid box one pixel inside its cell.
#include "win32/widgets/CWidgetOverlay.h"

#include "foundation/CPoint.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "win32/CDialog.h"
#include "win32/CTextField.h"
#include "win32/WidgetTestSupport.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/widgets/CEditControl.h"
#include "win32/widgets/CWidgetCanvas.h"
#include "win32/widgets/Controls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;

namespace
{

constexpr uint32_t kBlack = 0x000000;

// The software renderer's blending divides by 256: an opaque colour may come out one step darker.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int a = static_cast<int>((actual >> shift) & 0xFF);
        const int e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > 1 || e - a > 1)
        {
            return ::testing::AssertionFailure() << std::hex << actual << " is not " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

// A window painted into pixels of its own size.
class CPainted
{
public:
    explicit CPainted(platform::WindowHandle window)
    {
        platform::RECT rect{};
        platform::GetWindowRect(window, rect);
        width = rect.right - rect.left;
        height = rect.bottom - rect.top;
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        canvas = std::make_unique<CWidgetCanvas>(pixels.data(), width * 4, width, height);
        CWidgetOverlay::Paint(window, *canvas);
    }

    uint32_t At(int x, int y) const { return canvas->GetPixel(x, y); }

    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    std::unique_ptr<CWidgetCanvas> canvas;
};

class CWidgetPaintTest : public test::CWidgetTest
{
protected:
    const platform::RECT frame = platform::GetChildFrame(platform::WS_CAPTION);

    // A control's client origin within its top-level child window (the dialog or the field's host).
    platform::POINT OffsetIn(platform::WindowHandle outer, platform::WindowHandle control) const
    {
        platform::RECT outerRect{};
        platform::GetWindowRect(outer, outerRect);
        platform::POINT origin{0, 0};
        platform::ClientToScreen(control, origin);
        return platform::POINT{origin.x - outerRect.left, origin.y - outerRect.top};
    }
};

} // namespace

TEST_F(CWidgetPaintTest, TheDialogHasAFrameATitleBarAndButtonFaceColours)
{
    CDialog dialog;
    ASSERT_EQ(dialog.Show(Main(), "Title", "hello", true, false, nullptr), 0);
    const CPainted painted(dialog.GetHwnd());
    EXPECT_EQ(painted.width, 240 + frame.left + frame.right);
    EXPECT_EQ(painted.At(0, 0), 0x5A5A5Au);
    EXPECT_EQ(painted.At(painted.width - 4, frame.top - 3), widgets::GetSysColor(widgets::COLOR_ACTIVECAPTION));
    // The title's first character, in the caption's text colour.
    EXPECT_EQ(painted.At(frame.left + 6 + 3, frame.left + 10), widgets::GetSysColor(widgets::COLOR_CAPTIONTEXT));
    // The dialog's own background, and the read-only text on it: no background of its own, black text.
    EXPECT_EQ(painted.At(frame.left + 3, frame.top + 3), widgets::GetSysColor(widgets::COLOR_BTNFACE));
    const platform::POINT edit = OffsetIn(dialog.GetHwnd(), dialog.GetEditHwnd());
    EXPECT_EQ(painted.At(edit.x + 60, edit.y + 5), widgets::GetSysColor(widgets::COLOR_BTNFACE));
    EXPECT_EQ(painted.At(edit.x + 5, edit.y + 7), kBlack);
    // A button: face, border, label.
    const platform::POINT ok = OffsetIn(dialog.GetHwnd(), dialog.GetOkHwnd());
    EXPECT_EQ(painted.At(ok.x + 3, ok.y + 3), widgets::GetSysColor(widgets::COLOR_BTNFACE));
    EXPECT_EQ(painted.At(ok.x + 45, ok.y + 15), kBlack);
}

TEST_F(CWidgetPaintTest, TheDialogsInputFieldIsWhite)
{
    CDialog dialog;
    ASSERT_EQ(dialog.Show(Main(), "", "", false, true, nullptr), 0);
    const CPainted painted(dialog.GetHwnd());
    const platform::POINT edit = OffsetIn(dialog.GetHwnd(), dialog.GetEditHwnd());
    EXPECT_EQ(painted.At(edit.x + 60, edit.y + 5), widgets::GetSysColor(widgets::COLOR_WINDOW));
    // The focused OK... is not focused: the text field is. The caret shows at its start.
    EXPECT_EQ(painted.At(edit.x + 2, edit.y + 5), kBlack);
}

TEST_F(CWidgetPaintTest, TheReadOnlyTextScrollsByWheelAndKeys)
{
    // Line i holds i + 1 characters, so the first line shown tells the scroll position.
    std::string message;
    for (int i = 0; i < 60; ++i)
    {
        message += std::string(static_cast<size_t>(i + 1), 'm') + "\n";
    }
    CDialog dialog;
    ASSERT_EQ(dialog.Show(Main(), "", message, false, false, nullptr), 0);
    const platform::POINT edit = OffsetIn(dialog.GetHwnd(), dialog.GetEditHwnd());
    // Characters are 10 pixels wide: the fourth character's box of the first line shown.
    const auto fourthCharacterShown = [&] {
        const CPainted painted(dialog.GetHwnd());
        return painted.At(edit.x + 2 + 30 + 5, edit.y + 1 + 5) == kBlack;
    };
    EXPECT_FALSE(fourthCharacterShown());
    // Over the text, one notch scrolls three lines.
    platform::POINT centre{0, 0};
    platform::ClientToScreen(dialog.GetEditHwnd(), centre);
    platform::ScreenToClient(Main(), centre);
    test::PushMotion(Main(), centre.x + 20, centre.y + 20);
    test::PushWheel(Main(), -1);
    test::PumpMessages();
    EXPECT_TRUE(fourthCharacterShown());
    test::PushWheel(Main(), 1);
    test::PumpMessages();
    EXPECT_FALSE(fourthCharacterShown());
    platform::SetFocus(dialog.GetEditHwnd());
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_TRUE(fourthCharacterShown());
    Tap(SDL_SCANCODE_HOME);
    EXPECT_FALSE(fourthCharacterShown());
}

TEST_F(CWidgetPaintTest, TheFieldShowsTheCompositionUnderlinedAndTheCaretBlinks)
{
    CTextField field;
    ASSERT_EQ(field.Create(100, 100, 200, 24, "ab"), 0);
    const platform::WindowHandle host = field.GetHostHwnd();
    // At size 24 an ASCII character is 12 pixels wide, a Japanese one 24; the text begins 2 pixels in.
    {
        const CPainted painted(host);
        EXPECT_EQ(painted.At(2 + 24, 10), kBlack); // the caret after "ab"
        EXPECT_EQ(painted.At(2 + 24 + 12, 23), widgets::GetSysColor(widgets::COLOR_WINDOW));
    }
    clock.now += CEditControl::CARET_BLINK_MS;
    {
        const CPainted painted(host);
        EXPECT_EQ(painted.At(2 + 24, 10), widgets::GetSysColor(widgets::COLOR_WINDOW));
    }
    Compose("かな", 2);
    {
        const CPainted painted(host);
        // The composition's boxes and its underline on the cell's last row, between the boxes.
        EXPECT_EQ(painted.At(2 + 24 + 12, 10), kBlack);
        EXPECT_EQ(painted.At(2 + 24 + 24, 23), kBlack);
        EXPECT_EQ(painted.At(2 + 24 + 24, 22), widgets::GetSysColor(widgets::COLOR_WINDOW));
        // The caret stands after the composition, blinking anew.
        EXPECT_EQ(painted.At(2 + 24 + 48, 10), kBlack);
    }
    Commit("仮名");
    {
        const CPainted painted(host);
        EXPECT_EQ(painted.At(2 + 24 + 24, 23), widgets::GetSysColor(widgets::COLOR_WINDOW));
    }
}

TEST_F(CWidgetPaintTest, TheFocusedFieldShowsItsSelection)
{
    CTextField field;
    ASSERT_EQ(field.Create(100, 100, 200, 24, "abcd"), 0);
    Tap(SDL_SCANCODE_LEFT, {SDL_SCANCODE_LSHIFT});
    {
        const CPainted painted(field.GetHostHwnd());
        // "d" on the highlight: its cell's edge in the highlight colour, its box in the highlight's text colour.
        EXPECT_EQ(painted.At(2 + 36 + 11, 10), widgets::GetSysColor(widgets::COLOR_HIGHLIGHT));
        EXPECT_EQ(painted.At(2 + 36 + 5, 10), widgets::GetSysColor(widgets::COLOR_HIGHLIGHTTEXT));
        EXPECT_EQ(painted.At(2 + 24 + 5, 10), kBlack);
    }
    platform::SetFocus(nullptr);
    {
        const CPainted painted(field.GetHostHwnd());
        EXPECT_EQ(painted.At(2 + 36 + 5, 10), kBlack);
    }
}

TEST_F(CWidgetPaintTest, ALongTextScrollsToKeepTheCaretInView)
{
    CTextField field;
    ASSERT_EQ(field.Create(100, 100, 120, 24, std::string(30, 'x')), 0);
    Tap(SDL_SCANCODE_END);
    const CPainted atEnd(field.GetHostHwnd());
    // The last character's box ends near the right edge; nothing is drawn past the field.
    EXPECT_EQ(atEnd.width, 120);
    Tap(SDL_SCANCODE_HOME);
    const CPainted atHome(field.GetHostHwnd());
    EXPECT_EQ(atHome.At(2 + 5, 10), kBlack);
    EXPECT_EQ(atHome.At(1, 10), widgets::GetSysColor(widgets::COLOR_WINDOW));
}

TEST_F(CWidgetPaintTest, TheOverlayDrawsTheControlsOverTheFrameWhereTheyStand)
{
    CGdiRenderer *raw = new CGdiRenderer();
    std::shared_ptr<CGdiRenderer> renderer(raw);
    ASSERT_FALSE(renderer->Init(Main()));
    CWidgetOverlay overlay(std::make_shared<CLayerFactory>(renderer), std::make_shared<CSurfaceFactory>());
    CDialog dialog;
    ASSERT_EQ(dialog.Show(Main(), "T", "hello", false, false, nullptr), 0);
    CTextField field;
    ASSERT_EQ(field.Create(20, 30, 100, 24, ""), 0);

    renderer->RenderStart();
    renderer->Fill(0xFF102030);
    overlay.Draw(Main());
    platform::RECT rect{};
    platform::GetWindowRect(dialog.GetHwnd(), rect);
    platform::POINT corner{rect.left, rect.top};
    platform::ScreenToClient(Main(), corner);
    EXPECT_TRUE(Near(renderer->GetPixel(CPoint(corner.x + 5, corner.y + 5)),
                     widgets::GetSysColor(widgets::COLOR_ACTIVECAPTION)));
    EXPECT_TRUE(Near(renderer->GetPixel(CPoint(20 + 50, 30 + 12)), widgets::GetSysColor(widgets::COLOR_WINDOW)));
    // Around them the frame stays as drawn.
    EXPECT_EQ(renderer->GetPixel(CPoint(5, 5)) & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(renderer->GetPixel(CPoint(20 + 50, 30 + 30)) & 0xFFFFFF, 0x102030u);
    renderer->RenderEnd();

    // Gone windows are drawn no more.
    dialog.Destroy();
    renderer->RenderStart();
    renderer->Fill(0xFF102030);
    overlay.Draw(Main());
    EXPECT_EQ(renderer->GetPixel(CPoint(corner.x + 5, corner.y + 5)) & 0xFFFFFF, 0x102030u);
    renderer->RenderEnd();
}

// The frame is drawn again for the controls only when what they show changed since the overlay last drew them.
TEST_F(CWidgetPaintTest, TheOverlayTellsAChangeOnlyWhenWhatTheControlsShowChanged)
{
    std::shared_ptr<CGdiRenderer> renderer = std::make_shared<CGdiRenderer>();
    ASSERT_FALSE(renderer->Init(Main()));
    CWidgetOverlay overlay(std::make_shared<CLayerFactory>(renderer), std::make_shared<CSurfaceFactory>());
    const auto draw = [&] {
        renderer->RenderStart();
        overlay.Draw(Main());
        renderer->RenderEnd();
    };
    EXPECT_FALSE(overlay.Refresh(Main())) << "no control shows";

    CDialog dialog;
    ASSERT_EQ(dialog.Show(Main(), "T", "hello", false, false, nullptr), 0);
    EXPECT_TRUE(overlay.Refresh(Main())) << "opened";
    EXPECT_TRUE(overlay.Refresh(Main())) << "a change stays told until it is drawn";
    draw();
    EXPECT_FALSE(overlay.Refresh(Main()));
    EXPECT_FALSE(overlay.Refresh(Main()));

    struct Case
    {
        const char *name;
        std::function<void()> change;
    };
    const platform::WindowHandle window = dialog.GetHwnd();
    const Case cases[] = {
        {"moved",
         [&] {
             platform::SetWindowPos(window, platform::ZORDER::UNCHANGED, 3, 4, 0, 0,
                                    platform::SWP_NOSIZE | platform::SWP_NOZORDER);
         }},
        {"its title", [&] { platform::SetWindowText(window, "a longer title"); }},
        {"its text", [&] { widgets::SetControlText(dialog.GetEditHwnd(), "hello again"); }},
        {"hidden", [&] { platform::ShowWindow(window, platform::SW_HIDE); }},
        {"shown again", [&] { platform::ShowWindow(window, platform::SW_SHOW); }},
        {"closed", [&] { dialog.Destroy(); }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(overlay.Refresh(Main()));
        draw();
        EXPECT_FALSE(overlay.Refresh(Main()));
    }
}
