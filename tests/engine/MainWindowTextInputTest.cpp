// The game window's loop hands text input to the IME, the text field and the input dialog: the characters of
// Return and Backspace and the system's text reach the IME's hook through the main window's own handler, and the
// keys of a focused control go to it rather than to the game.
#include "ProbeEngine.h"

#include "engine/CMainWindow.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"
#include "support/PlatformTestSupport.h"
#include "text/TextLayerTestSupport.h"
#include "win32/CDialog.h"
#include "win32/CFps.h"
#include "win32/CIme.h"
#include "win32/CTextField.h"
#include "win32/widgets/CWidgetFont.h"

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

// The window builds a CProbeEngine as its game loop, so the tests drive the real main window with
// that engine behind it.
class CTextInputMainWindow : public CMainWindow
{
protected:
    std::unique_ptr<IGameLoop> CreateEngine() override { return std::make_unique<CProbeEngine>(this); }
};

class MainWindowTextInputTest : public ::testing::Test
{
protected:
    // The key states, boot variable, font maker and boot script are all set before the window
    // exists. The window is then shown and brought to the foreground, and one Step runs so each
    // test starts after a first frame.
    void SetUp() override
    {
        platform::ResetKeyStates();
        CDynamicVariables::GetInstance()->SetString("ini.Boot", "main.iet");
        CWidgetFont::SetFontMaker([] { return std::make_unique<testing::CFixedMetricsFont>(); });
        m_directory.Write("main.iet", "[stop]\n");
        m_window = std::make_unique<CTextInputMainWindow>();
        ASSERT_EQ(m_window->CreateFitted(CWindow::CENTER, CWindow::CENTER, 640, 480, 1, "Tavmere", "",
                                         platform::WS_POPUP, platform::SW_SHOW, nullptr),
                  0);
        platform::ShowWindow(m_window->GetHwnd(), platform::SW_SHOW);
        platform::SetForegroundWindow(m_window->GetHwnd());
        Step();
    }

    // The window goes first, while the font maker and singletons it may still use are in place.
    // Key states are reset again so no pressed key carries into the next test.
    void TearDown() override
    {
        m_window.reset();
        CWidgetFont::SetFontMaker({});
        CInput::ReleaseInstance();
        CDynamicVariables::ReleaseInstance();
        TweenRegistryClear();
        platform::ResetKeyStates();
    }

    platform::WindowHandle Hwnd() { return m_window->GetHwnd(); }

    // One turn of the loop: the waiting messages (translated as the loop translates them), then a frame.
    void Step()
    {
        PumpMessages();
        m_window->GetFps().Wait();
        m_window->Update();
    }

    // The declaration order matters: each scope object is built after the fake it installs and
    // destroyed before it, and m_window, declared last, is destroyed first while the fake clock
    // and metrics are still installed.
    testing::TempDirectory m_directory;
    CFakeClock m_clock;
    CScopedClock m_scopedClock{m_clock};
    CFakeMetrics m_metrics;
    CScopedMetrics m_scopedMetrics{m_metrics};
    std::unique_ptr<CTextInputMainWindow> m_window;
};

} // namespace

TEST_F(MainWindowTextInputTest, TheImeHearsTextBackspaceAndReturnThroughTheGameWindow)
{
    auto layer = testing::MakeFixedLayer();
    CIme ime;
    std::vector<std::string> changes;
    int decisions = 0;
    ime.SetOnChange([&](const std::string &text) { changes.push_back(text); });
    ime.SetOnDecide([&] { ++decisions; });
    ASSERT_EQ(ime.Start(layer, 0, 0, ""), 0);
    PushText(Hwnd(), "a");
    PushText(Hwnd(), "b");
    TapKey(Hwnd(), SDL_SCANCODE_BACKSPACE);
    PushEditing(Hwnd(), "\xE3\x81\x8B", 1); // か
    PushText(Hwnd(), "\xE8\x9A\x8A");       // 蚊
    Step();
    // Backspace removed "b", and the committed 蚊 took the place of the composition, held in the
    // encoding testing::Sjis gives, as the game's text.
    EXPECT_EQ(ime.GetText(), "a" + testing::Sjis("蚊"));
    EXPECT_EQ(decisions, 0);
    // Return has not been pressed yet, so nothing has been decided; this second turn carries only
    // Return.
    TapKey(Hwnd(), SDL_SCANCODE_RETURN);
    Step();
    EXPECT_EQ(decisions, 1);
    EXPECT_EQ(changes.back(), "a" + testing::Sjis("蚊"));
}

TEST_F(MainWindowTextInputTest, ATextFieldTakesItsKeysWhileTheGameKeepsItsWindow)
{
    CTextField field;
    ASSERT_EQ(field.Create(10, 10, 200, 24, ""), 0);
    int decisions = 0;
    field.SetOnDecide([&] { ++decisions; });
    // The field is created but never explicitly focused; the text and keys sent to the game window
    // still reach it.
    PushText(Hwnd(), "x");
    TapKey(Hwnd(), SDL_SCANCODE_RETURN);
    Step();
    EXPECT_EQ(field.GetText(), "x");
    // The two Returns yield only one decision between them; the clock moves 1001 ms between the
    // first, sent with the text, and the second.
    m_clock.now += 1001;
    TapKey(Hwnd(), SDL_SCANCODE_RETURN);
    Step();
    EXPECT_EQ(decisions, 1);
}

TEST_F(MainWindowTextInputTest, TheDialogClosesOnReturnAfterItsGuardTime)
{
    CDialog dialog;
    std::vector<std::string> texts;
    ASSERT_EQ(dialog.Show(Hwnd(), "", "", true, true,
                          [&](bool ok, const std::string &text) { texts.push_back((ok ? "ok:" : "cancel:") + text); }),
              0);
    PushText(Hwnd(), "y");
    TapKey(Hwnd(), SDL_SCANCODE_RETURN);
    Step();
    // A Return sent right after the dialog opens leaves it open, yet "y" typed in the same turn
    // stays in its field.
    EXPECT_TRUE(dialog.IsOpen());
    // Once 500 ms have passed, Return closes the dialog, and the callback receives ok with the
    // typed text, recorded as "ok:y".
    m_clock.now += 500;
    TapKey(Hwnd(), SDL_SCANCODE_RETURN);
    Step();
    EXPECT_EQ(texts, std::vector<std::string>{"ok:y"});
}

} // namespace test
} // namespace tavmere
