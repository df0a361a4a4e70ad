// Where keyboard, text, input-method and mouse messages go: the focus window, the window under the pointer or the
// one that captured it; the characters of key messages; the input method's strings as each message is handled.
#include "platform/Ime.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tavmere;

namespace
{

// One logged message, with the input context's two strings and the Control state sampled inside
// the handler, so a test sees what each handler saw and not the state left once all messages are
// pumped.
struct CReceived
{
    platform::WindowHandle window;
    uint32_t message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    // What the input context held when the message was handled.
    std::string composition;
    std::string result;
    // GetKeyState of VK_CONTROL at handling time; the key-state test compares it across keys
    // queued in one batch.
    bool controlHeld;
};

// Shared by every window of the class, in handling order; tests clear it right before the step
// they check so creation, show and focus messages do not count.
std::vector<CReceived> g_received;
// The context the Recorder reads its strings from; a test sets it with ImmGetContext and TearDown
// releases it if still held.
platform::InputContext g_context = nullptr;

// Window procedure of the class Routed: logs every message, answers WM_CREATE itself with 0 and
// hands the rest to DefWindowProc.
platform::LRESULT Recorder(platform::WindowHandle window, uint32_t message, platform::WPARAM wParam,
                           platform::LPARAM lParam)
{
    g_received.push_back(CReceived{window, message, wParam, lParam,
                                   platform::ImmGetCompositionString(g_context, platform::GCS_COMPSTR),
                                   platform::ImmGetCompositionString(g_context, platform::GCS_RESULTSTR),
                                   platform::GetKeyState(platform::VK_CONTROL)});
    if (message == platform::WM_CREATE)
    {
        return 0;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// Each test starts with a shown 300 by 200 popup at 0,0 and a visible child covering its x 50 to
// 149 and y 40 to 69; the mouse cases and the wheel position are worked out from those rectangles.
class CInputRoutingTest : public ::testing::Test
{
protected:
    platform::WindowHandle top = nullptr;
    platform::WindowHandle child = nullptr;

    void SetUp() override
    {
        // The class must exist before CreateWindow names it; an ASSERT here stops the test before
        // its body runs.
        ASSERT_TRUE(platform::RegisterClass("Routed", &Recorder));
        top = platform::CreateWindow("Routed", "top", platform::WS_POPUP, 0, 0, 300, 200, nullptr, nullptr);
        ASSERT_NE(top, nullptr);
        platform::ShowWindow(top, platform::SW_SHOW);
        child = platform::CreateWindow("Routed", "", platform::WS_CHILD | platform::WS_VISIBLE, 50, 40, 100, 30, top,
                                       nullptr);
        ASSERT_NE(child, nullptr);
        // Handling the queued creation and show messages before clearing leaves the log empty at
        // the start of each test.
        test::PumpMessages();
        g_received.clear();
    }

    void TearDown() override
    {
        // A context still held would keep text input on into the next test, since it stays on
        // while any context is held.
        if (g_context != nullptr)
        {
            platform::ImmReleaseContext(top, g_context);
            g_context = nullptr;
        }
        platform::DestroyWindow(top);
        platform::UnregisterClass("Routed");
        // Key states are global; a key left down here would show as held in the next test.
        platform::ResetKeyStates();
        g_received.clear();
    }

    std::vector<CReceived> Received(uint32_t message) const
    {
        std::vector<CReceived> out;
        for (const CReceived &received : g_received)
        {
            if (received.message == message)
            {
                out.push_back(received);
            }
        }
        return out;
    }

    std::vector<uint32_t> ImeMessages() const
    {
        std::vector<uint32_t> out;
        for (const CReceived &received : g_received)
        {
            // The range must contain WM_IME_ENDCOMPOSITION as well, since the composition test
            // expects end messages in this list.
            if (received.message >= platform::WM_IME_STARTCOMPOSITION &&
                received.message <= platform::WM_IME_COMPOSITION)
            {
                out.push_back(received.message);
            }
        }
        return out;
    }
};

} // namespace

TEST_F(CInputRoutingTest, KeysAndCharactersGoToTheFocusWindowOfTheirTopLevelWindow)
{
    // SetFocus returns the window that had the focus before, none right after SetUp, and sends
    // WM_SETFOCUS only to the new one.
    EXPECT_EQ(platform::SetFocus(child), nullptr);
    EXPECT_EQ(platform::GetFocus(), child);
    ASSERT_EQ(Received(platform::WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(Received(platform::WM_SETFOCUS)[0].window, child);
    g_received.clear();

    // The key is pushed at the top-level window yet arrives at its focus window, with the virtual
    // key 'A' as wParam.
    test::TapKey(top, SDL_SCANCODE_A);
    test::PumpMessages();
    const std::vector<CReceived> downs = Received(platform::WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].window, child);
    EXPECT_EQ(downs[0].wParam, platform::WPARAM('A'));

    // Taking the focus away gives the keys back to the top-level window.
    platform::SetFocus(nullptr);
    EXPECT_EQ(Received(platform::WM_KILLFOCUS).back().window, child);
    g_received.clear();
    test::TapKey(top, SDL_SCANCODE_B);
    test::PumpMessages();
    ASSERT_EQ(Received(platform::WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(Received(platform::WM_KEYDOWN)[0].window, top);
}

TEST_F(CInputRoutingTest, DestroyingTheFocusWindowTellsItAndReturnsTheKeysToTheTopLevelWindow)
{
    platform::SetFocus(child);
    g_received.clear();
    platform::DestroyWindow(child);
    // WM_KILLFOCUS is the very first message the child gets from its destruction, and the focus is
    // left empty rather than passed on.
    ASSERT_FALSE(g_received.empty());
    EXPECT_EQ(g_received[0].message, platform::WM_KILLFOCUS);
    EXPECT_EQ(g_received[0].window, child);
    EXPECT_EQ(platform::GetFocus(), nullptr);
    g_received.clear();
    test::TapKey(top, SDL_SCANCODE_C);
    test::PumpMessages();
    ASSERT_EQ(Received(platform::WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(Received(platform::WM_KEYDOWN)[0].window, top);
}

TEST_F(CInputRoutingTest, KeysThatTypeNothingGiveCharactersUnlessControlIsHeld)
{
    // {key, character expected}
    const std::vector<std::pair<SDL_Scancode, platform::WPARAM>> keys = {{SDL_SCANCODE_BACKSPACE, 8},
                                                                         {SDL_SCANCODE_TAB, 9},
                                                                         {SDL_SCANCODE_RETURN, 13},
                                                                         {SDL_SCANCODE_KP_ENTER, 13},
                                                                         {SDL_SCANCODE_ESCAPE, 27}};
    // Each of these keys alone gives exactly one WM_CHAR with its control character; Return and
    // keypad Enter both give 13.
    for (const auto &[scancode, character] : keys)
    {
        g_received.clear();
        test::TapKey(top, scancode);
        test::PumpMessages();
        const std::vector<CReceived> chars = Received(platform::WM_CHAR);
        ASSERT_EQ(chars.size(), 1u) << scancode;
        EXPECT_EQ(chars[0].wParam, character);
        // The character comes right after its key went down.
        ASSERT_GE(g_received.size(), 2u);
        EXPECT_EQ(g_received[0].message, platform::WM_KEYDOWN);
        EXPECT_EQ(g_received[1].message, platform::WM_CHAR);
    }
    // A letter key gives no WM_CHAR from its key messages here, and Return with Control held gives
    // none either.
    g_received.clear();
    test::TapKey(top, SDL_SCANCODE_A);
    test::TapKey(top, SDL_SCANCODE_RETURN, {SDL_SCANCODE_LCTRL});
    test::PumpMessages();
    EXPECT_TRUE(Received(platform::WM_CHAR).empty());
}

TEST_F(CInputRoutingTest, KeyStateFollowsTheMessagesAsTheyAreHandled)
{
    // All of it is read from SDL at once; the handler of each key still sees Control as it was for that key.
    test::TapKey(top, SDL_SCANCODE_V, {SDL_SCANCODE_LCTRL});
    test::TapKey(top, SDL_SCANCODE_V);
    test::PumpMessages();
    // Three downs: Control's own, reported with the generic VK_CONTROL rather than a sided code,
    // then each V; the second V is handled after Control's release, though all were read together.
    const std::vector<CReceived> downs = Received(platform::WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].wParam, platform::WPARAM(platform::VK_CONTROL));
    EXPECT_TRUE(downs[1].controlHeld);
    EXPECT_FALSE(downs[2].controlHeld);
    EXPECT_FALSE(platform::IsKeyDown(platform::VK_CONTROL));
    // One side released leaves the other held.
    test::PushKey(top, SDL_SCANCODE_LCTRL, true);
    test::PushKey(top, SDL_SCANCODE_RCTRL, true);
    test::PushKey(top, SDL_SCANCODE_LCTRL, false);
    test::PumpMessages();
    // The generic Control stays held until both the left and right keys are up.
    EXPECT_TRUE(platform::GetKeyState(platform::VK_CONTROL));
    test::PushKey(top, SDL_SCANCODE_RCTRL, false);
    test::PumpMessages();
    EXPECT_FALSE(platform::GetKeyState(platform::VK_CONTROL));
}

TEST_F(CInputRoutingTest, TextInputIsOnOnlyWhileAnInputContextIsHeld)
{
    EXPECT_FALSE(platform::IsTextInputOn());
    // Text input off: the system's text never arrives.
    test::PushText(top, "a");
    test::PumpMessages();
    EXPECT_TRUE(Received(platform::WM_CHAR).empty());

    // The first context taken turns text input on.
    g_context = platform::ImmGetContext(top);
    ASSERT_NE(g_context, nullptr);
    EXPECT_TRUE(platform::IsTextInputOn());
    // Every window gets the same context, and each take must be matched by one release: after the
    // child's release the top's take still holds text input on.
    platform::InputContext second = platform::ImmGetContext(child);
    EXPECT_EQ(second, g_context);
    EXPECT_TRUE(platform::ImmReleaseContext(child, second));
    EXPECT_TRUE(platform::IsTextInputOn());
    test::PushText(top, "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80"); // a é 漢 😀
    test::PumpMessages();
    // One WM_CHAR per code point: 0x1F600, above 0xFFFF, arrives whole in a single wParam rather
    // than in two halves.
    const std::vector<CReceived> chars = Received(platform::WM_CHAR);
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0].wParam, platform::WPARAM('a'));
    EXPECT_EQ(chars[1].wParam, platform::WPARAM(0xE9));
    EXPECT_EQ(chars[2].wParam, platform::WPARAM(0x6F22));
    EXPECT_EQ(chars[3].wParam, platform::WPARAM(0x1F600));

    EXPECT_TRUE(platform::ImmReleaseContext(top, g_context));
    // A release past the number of takes returns false; the count reaching zero turns text input
    // off.
    EXPECT_FALSE(platform::ImmReleaseContext(top, g_context));
    g_context = nullptr;
    EXPECT_FALSE(platform::IsTextInputOn());
    EXPECT_EQ(platform::ImmGetContext(nullptr), nullptr);
}

TEST_F(CInputRoutingTest, CompositionMessagesCarryTheirOwnStringsToTheFocusWindow)
{
    g_context = platform::ImmGetContext(top);
    platform::SetFocus(child);
    g_received.clear();
    // Read from SDL in one go, handled one by one: each message sees the strings it came with.
    test::PushEditing(top, "k", 1);
    test::PushEditing(top, "\xE3\x81\x8B", 1); // か
    test::PushText(top, "\xE8\xA6\x8B");       // 見 committed
    test::PushEditing(top, "\xE3\x81\x82", 0); // あ, a new composition
    test::PushEditing(top, "", 0);             // cancelled
    test::PumpMessages();
    // Each editing and the commit gives one WM_IME_COMPOSITION; the first editing opens a
    // composition, the commit closes it after its result message, the next editing opens another,
    // and the empty editing gives an empty composition message before closing it.
    EXPECT_EQ(ImeMessages(), (std::vector<uint32_t>{platform::WM_IME_STARTCOMPOSITION, platform::WM_IME_COMPOSITION,
                                                    platform::WM_IME_COMPOSITION, platform::WM_IME_COMPOSITION,
                                                    platform::WM_IME_ENDCOMPOSITION, platform::WM_IME_STARTCOMPOSITION,
                                                    platform::WM_IME_COMPOSITION, platform::WM_IME_COMPOSITION,
                                                    platform::WM_IME_ENDCOMPOSITION}));
    const std::vector<CReceived> compositions = Received(platform::WM_IME_COMPOSITION);
    ASSERT_EQ(compositions.size(), 5u);
    for (const CReceived &received : compositions)
    {
        // Composition messages follow the focus to the child, though pushed at the top-level
        // window.
        EXPECT_EQ(received.window, child);
    }
    EXPECT_EQ(compositions[0].composition, "k");
    EXPECT_EQ(compositions[1].composition, "\xE3\x81\x8B");
    // The lParam flags which string changed: an editing sets GCS_COMPSTR without GCS_RESULTSTR,
    // the commit sets GCS_RESULTSTR and leaves the composition empty.
    EXPECT_NE(compositions[1].lParam & platform::LPARAM(platform::GCS_COMPSTR), 0);
    EXPECT_EQ(compositions[1].lParam & platform::LPARAM(platform::GCS_RESULTSTR), 0);
    EXPECT_NE(compositions[2].lParam & platform::LPARAM(platform::GCS_RESULTSTR), 0);
    EXPECT_EQ(compositions[2].result, "\xE8\xA6\x8B");
    EXPECT_EQ(compositions[2].composition, "");
    EXPECT_EQ(compositions[3].composition, "\xE3\x81\x82");
    EXPECT_EQ(compositions[4].composition, "");
    // A committed text is never typed twice.
    EXPECT_TRUE(Received(platform::WM_CHAR).empty());
    // The cursor is the one given with the last editing, 0 for the cancel.
    EXPECT_EQ(platform::ImmGetCompositionCursor(g_context), 0);
}

TEST_F(CInputRoutingTest, ALongCompositionArrivesWhole)
{
    g_context = platform::ImmGetContext(top);
    std::string longText;
    for (int i = 0; i < 20; ++i)
    {
        longText += "\xE3\x81\x82"; // あ
    }
    // Twenty three-byte characters make 60 bytes, given with cursor 20.
    test::PushEditing(top, longText, 20);
    test::PumpMessages();
    const std::vector<CReceived> compositions = Received(platform::WM_IME_COMPOSITION);
    ASSERT_EQ(compositions.size(), 1u);
    EXPECT_EQ(compositions[0].composition, longText);
    // The cursor counts characters, 20, not the 60 bytes.
    EXPECT_EQ(platform::ImmGetCompositionCursor(g_context), 20);
}

TEST_F(CInputRoutingTest, ReleasingTheLastContextEndsAComposition)
{
    g_context = platform::ImmGetContext(top);
    test::PushEditing(top, "k", 1);
    test::PumpMessages();
    EXPECT_EQ(platform::ImmGetCompositionString(g_context, platform::GCS_COMPSTR), "k");
    // Releasing the only context drops the count to zero and clears the composition; a fresh take
    // does not bring it back.
    platform::ImmReleaseContext(top, g_context);
    g_context = platform::ImmGetContext(top);
    EXPECT_EQ(platform::ImmGetCompositionString(g_context, platform::GCS_COMPSTR), "");
    g_received.clear();
    // The next text is typed text, not the result of a composition the player can no longer see.
    test::PushText(top, "x");
    test::PumpMessages();
    EXPECT_EQ(Received(platform::WM_CHAR).size(), 1u);
    // With no composition open, the text brings no IME messages at all.
    EXPECT_TRUE(ImeMessages().empty());
}

TEST_F(CInputRoutingTest, TheMouseGoesToTheDeepestVisibleWindowUnderItOrToTheCapture)
{
    platform::WindowHandle inner =
        platform::CreateWindow("Routed", "", platform::WS_CHILD | platform::WS_VISIBLE, 10, 5, 20, 10, child, nullptr);
    // This window covers the whole top-level window but lacks WS_VISIBLE; each case below expects
    // another window, so hit-testing must skip it.
    platform::WindowHandle hidden =
        platform::CreateWindow("Routed", "", platform::WS_CHILD, 0, 0, 300, 200, top, nullptr);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(hidden, nullptr);
    g_received.clear();
    // {x, y, window, client x, client y} of a click in the top-level window.
    const struct
    {
        int x, y;
        platform::WindowHandle window;
        int clientX, clientY;
    } cases[] = {{5, 5, top, 5, 5}, {55, 45, child, 5, 5}, {65, 48, inner, 5, 3}, {149, 69, child, 99, 29}};
    // Inner sits at 10,5 in child, so at x 60 to 79 and y 45 to 54 in top; 65,48 falls in inner at
    // 5,3, and 149,69 is child's last pixel, 99,29, right of inner.
    for (const auto &c : cases)
    {
        g_received.clear();
        test::PushButton(top, SDL_BUTTON_LEFT, true, c.x, c.y);
        test::PushButton(top, SDL_BUTTON_LEFT, false, c.x, c.y);
        test::PumpMessages();
        const std::vector<CReceived> downs = Received(platform::WM_LBUTTONDOWN);
        ASSERT_EQ(downs.size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ(downs[0].window, c.window) << c.x << "," << c.y;
        // The lParam packs the point in the receiving window's own coordinates.
        EXPECT_EQ(platform::GetXLParam(downs[0].lParam), c.clientX);
        EXPECT_EQ(platform::GetYLParam(downs[0].lParam), c.clientY);
    }
    // Captured, the moves outside still reach the child, in its coordinates.
    platform::SetCapture(child);
    g_received.clear();
    // At x 10, left of child's origin at 50, the captured child gets 10 minus 50, -40.
    test::PushMotion(top, 10, 10);
    test::PumpMessages();
    ASSERT_EQ(Received(platform::WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(Received(platform::WM_MOUSEMOVE)[0].window, child);
    EXPECT_EQ(platform::GetXLParam(Received(platform::WM_MOUSEMOVE)[0].lParam), -40);
    platform::ReleaseCapture();
    // Releasing sends WM_CAPTURECHANGED once and leaves no capture.
    EXPECT_EQ(Received(platform::WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(platform::GetCapture(), nullptr);
}

TEST_F(CInputRoutingTest, TheWheelGoesUpFromAChildControlToItsTopLevelWindow)
{
    // The wheel event carries no point; the last motion, at 60,50 inside child, sets where it
    // lands.
    test::PushMotion(top, 60, 50);
    test::PumpMessages();
    g_received.clear();
    test::PushWheel(top, 1);
    test::PumpMessages();
    const std::vector<CReceived> wheels = Received(platform::WM_MOUSEWHEEL);
    // Two messages: the child under the pointer first, then the top-level window.
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].window, child);
    EXPECT_EQ(wheels[1].window, top);
}

TEST_F(CInputRoutingTest, ADialogWindowHasTheFrameTheEngineDrawsAndItsFrameTakesNoClicks)
{
    platform::WindowHandle dialog = platform::CreateWindow(
        "Routed", "Title", platform::WS_CAPTION | platform::WS_VISIBLE, 100, 50, 120, 90, top, nullptr);
    ASSERT_NE(dialog, nullptr);
    // GetChildFrame gives the border widths for a style: the top, holding the title bar, is wider
    // than the sides, and a WS_CHILD window gets no top border even with a caption.
    const platform::RECT frame = platform::GetChildFrame(platform::WS_CAPTION);
    EXPECT_GT(frame.top, frame.left);
    EXPECT_EQ(platform::GetChildFrame(platform::WS_CHILD | platform::WS_CAPTION).top, 0);
    platform::RECT client{};
    platform::GetClientRect(dialog, client);
    // The client rect is the 120 by 90 outer size less the frame on each side.
    EXPECT_EQ(client.right, 120 - frame.left - frame.right);
    EXPECT_EQ(client.bottom, 90 - frame.top - frame.bottom);
    EXPECT_EQ(platform::GetWindowTitle(dialog), "Title");
    const std::vector<platform::WindowHandle> children = platform::GetChildWindows(top);
    // Children come in creation order: child from SetUp, then dialog.
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], child);
    EXPECT_EQ(children[1], dialog);
    EXPECT_EQ(platform::GetTopLevelWindow(dialog), top);
    g_received.clear();
    // This is 10,5 inside the dialog's outer rect, in the title bar as long as frame.top exceeds
    // 5; no window at all gets the button down.
    test::PushButton(top, SDL_BUTTON_LEFT, true, 110, 55); // on the title bar
    test::PushButton(top, SDL_BUTTON_LEFT, false, 110, 55);
    test::PumpMessages();
    EXPECT_TRUE(Received(platform::WM_LBUTTONDOWN).empty());
}

TEST_F(CInputRoutingTest, ASubclassedWindowReachesItsOldProcedureThroughCallWindowProc)
{
    // Static because a lambda converted to a plain window procedure can capture nothing; seen is
    // reset since statics outlive one run of the test.
    static platform::WindowProcedure previous = nullptr;
    static int seen = 0;
    seen = 0;
    previous = platform::SetWindowProcedure(
        child, [](platform::WindowHandle window, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam) {
            ++seen;
            return platform::CallWindowProc(previous, window, message, wParam, lParam);
        });
    // SetWindowProcedure returns the procedure it replaced, here the class's Recorder.
    EXPECT_EQ(previous, &Recorder);
    platform::SetDlgCtrlID(child, 42);
    EXPECT_EQ(platform::GetDlgCtrlID(child), 42);
    g_received.clear();
    // SendMessage delivers before it returns, so no pump is needed; one WM_USER in the log shows
    // the call reached Recorder through CallWindowProc.
    platform::SendMessage(child, platform::WM_USER, 1, 2);
    EXPECT_EQ(seen, 1);
    ASSERT_EQ(Received(platform::WM_USER).size(), 1u);
    // A null window has no procedure to replace and gives back null.
    EXPECT_EQ(platform::SetWindowProcedure(nullptr, &Recorder), nullptr);
}
