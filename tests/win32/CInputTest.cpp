/*
 * Drives the input tracker through a real popup window fed synthetic SDL events. Each frame pumps
 * the message queue, then Update with a time stamp moves every key through pressed, held, repeat,
 * released and up. A window subclass turns single wheel notches into two wheel pseudo-keys, and
 * the first query that answers true for such a key consumes it. The singleton is created in SetUp
 * only after the window exists, and released in TearDown. Key states and button swapping are reset
 * on both sides so that tests do not leak into each other. The last tests run CKeyConfig roles
 * over the same singleton.
 */
#include "win32/CInput.h"
#include "win32/CKeyConfig.h"
#include "win32/CWindow.h"

#include "platform/Input.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

using namespace tavmere;
using tavmere::test::CFakeMetrics;
using tavmere::test::CScopedMetrics;

namespace
{

// The game window's part in input: wheel notches become the wheel pseudo-keys.
class CWheelWindow : public CWindow
{
public:
    // Only a delta of exactly one notch, up or down, sets a wheel key; a larger delta is ignored.
    bool OnMessage(HWND, uint32_t message, WPARAM wParam, LPARAM, LRESULT &) override
    {
        // The instance check matters because the window already receives messages in SetUp's pump,
        // before CreateInstance runs.
        if (message == platform::WM_MOUSEWHEEL && CInput::GetInstance() != nullptr)
        {
            // The high word is cast to int16_t, so a downward notch reads as negative rather than
            // as a large positive value.
            const int delta = static_cast<int16_t>(platform::HiWord(wParam));
            if (delta == platform::WHEEL_DELTA || delta == -platform::WHEEL_DELTA)
            {
                CInput::GetInstance()->SetWheel(delta > 0);
            }
        }
        return true;
    }
};

class CInputTest : public ::testing::Test
{
protected:
    // Members are built in declaration order and destroyed in reverse. The fake metrics are
    // therefore in place before the window object exists and are still in place after it is gone.
    CFakeMetrics metrics;
    CScopedMetrics scoped{metrics};
    CWheelWindow window;
    // The fixture does not own this pointer: it belongs to the singleton, which ReleaseInstance
    // frees.
    CInput *input = nullptr;

    void SetUp() override
    {
        platform::ResetKeyStates();
        platform::SetMouseButtonsSwapped(false);
        // The window's client area is 640 by 480, which is the basis of the edge points in the
        // button test.
        ASSERT_EQ(window.Create(100, 50, 640, 480, 1, "InputTest", "", platform::WS_POPUP, platform::SW_SHOW, nullptr),
                  0);
        // The window's startup messages are pumped before the singleton is created.
        test::PumpMessages();
        input = CInput::CreateInstance(window.GetHwnd());
        platform::SetForegroundWindow(window.GetHwnd());
        // Puts the cursor inside the client area, since button queries answer only while it is
        // there.
        test::PushMotion(hwnd(), 10, 10);
    }

    void TearDown() override
    {
        CInput::ReleaseInstance();
        platform::ResetKeyStates();
        platform::SetMouseButtonsSwapped(false);
    }

    CWindow::HWND hwnd() const { return window.GetHwnd(); }

    // One frame: the queue is emptied, then the input polled.
    void Frame(uint32_t now)
    {
        // Events pushed since the last frame reach the window first, so Update sees them all at
        // once.
        test::PumpMessages();
        input->Update(now);
    }
};

} // namespace

// Repeat starts only once more than 500 ms have passed since the press: at 1500 the key is still
// held, and at 1501 it repeats. IsPush answers on both the press and the repeat frames. The down
// edge and IsDecide answer only on the press frame.
TEST_F(CInputTest, HeldKeyGoesFromPressedToHeldToRepeatAfterTheDelay)
{
    const int key = platform::VK_RETURN;
    test::PushKey(hwnd(), SDL_SCANCODE_RETURN, true);
    // {time stamp, state, IsPush}
    const std::vector<std::tuple<uint32_t, int, bool>> frames = {
        {1000, CInput::KEY_PRESSED, true}, {1016, CInput::KEY_HELD, false},  {1500, CInput::KEY_HELD, false},
        {1501, CInput::KEY_REPEAT, true},  {1517, CInput::KEY_REPEAT, true},
    };
    for (const auto &[now, state, push] : frames)
    {
        Frame(now);
        EXPECT_EQ(input->GetKeyState(key), state) << now;
        EXPECT_EQ(input->IsPush(key), push) << now;
        EXPECT_TRUE(input->IsDown(key)) << now;
        EXPECT_EQ(input->IsDownEdge(key), state == CInput::KEY_PRESSED) << now;
        EXPECT_EQ(input->IsDecide(key), state == CInput::KEY_PRESSED) << now;
        EXPECT_FALSE(input->IsUpEdge(key)) << now;
    }
}

TEST_F(CInputTest, ReleasedKeyShowsTheUpEdgeForOneFrame)
{
    test::PushKey(hwnd(), SDL_SCANCODE_SPACE, true);
    Frame(0);
    test::PushKey(hwnd(), SDL_SCANCODE_SPACE, false);
    Frame(16);
    EXPECT_EQ(input->GetKeyState(platform::VK_SPACE), CInput::KEY_RELEASED);
    EXPECT_TRUE(input->IsUpEdge(platform::VK_SPACE));
    EXPECT_FALSE(input->IsDown(platform::VK_SPACE));
    // A released key shows KEY_RELEASED for a single frame and is back to KEY_UP on the next one.
    Frame(32);
    EXPECT_EQ(input->GetKeyState(platform::VK_SPACE), CInput::KEY_UP);
    EXPECT_FALSE(input->IsUpEdge(platform::VK_SPACE));
}

TEST_F(CInputTest, PressAndReleaseBetweenTwoFramesAreSeenOnceEach)
{
    // Keys and buttons: a press that ends before the frame still shows its down edge, then its up edge.
    struct Case
    {
        const char *name;
        int key;
        // The push helper takes the window and whether the key goes down. The shift case sets
        // KMOD_LSHIFT only on the down event.
        std::function<void(CWindow::HWND, bool)> push;
    };
    const Case cases[] = {
        {"key", 'A', [](CWindow::HWND w, bool down) { test::PushKey(w, SDL_SCANCODE_A, down); }},
        {"shift", platform::VK_SHIFT,
         [](CWindow::HWND w, bool down) { test::PushKey(w, SDL_SCANCODE_LSHIFT, down, down ? KMOD_LSHIFT : 0); }},
        {"button", platform::VK_LBUTTON,
         [](CWindow::HWND w, bool down) { test::PushButton(w, SDL_BUTTON_LEFT, down, 10, 10); }},
    };
    uint32_t now = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        c.push(hwnd(), true);
        // Both events arrive before the same frame, yet the press is not lost: it takes three
        // frames to go from pressed through released to up.
        c.push(hwnd(), false);
        Frame(now += 16);
        EXPECT_EQ(input->GetKeyState(c.key), CInput::KEY_PRESSED);
        EXPECT_TRUE(input->IsDownEdge(c.key));
        Frame(now += 16);
        EXPECT_EQ(input->GetKeyState(c.key), CInput::KEY_RELEASED);
        EXPECT_FALSE(input->IsDownEdge(c.key));
        Frame(now += 16);
        EXPECT_EQ(input->GetKeyState(c.key), CInput::KEY_UP);
    }

    // A held key released and pressed again between two frames is a new press.
    test::PushKey(hwnd(), SDL_SCANCODE_B, true);
    Frame(now += 16);
    Frame(now += 16);
    // The second frame moves B from pressed to held, so the next assertion can only pass if the
    // release and re-press were both seen.
    EXPECT_EQ(input->GetKeyState('B'), CInput::KEY_HELD);
    test::PushKey(hwnd(), SDL_SCANCODE_B, false);
    test::PushKey(hwnd(), SDL_SCANCODE_B, true);
    Frame(now += 16);
    EXPECT_EQ(input->GetKeyState('B'), CInput::KEY_PRESSED);
    // Auto-repeat events of a held key are no new presses.
    test::PushKey(hwnd(), SDL_SCANCODE_B, true);
    Frame(now += 16);
    EXPECT_EQ(input->GetKeyState('B'), CInput::KEY_HELD);
}

TEST_F(CInputTest, PressingAgainRightAfterAReleaseStartsANewPress)
{
    test::PushKey(hwnd(), SDL_SCANCODE_Z, true);
    Frame(0);
    test::PushKey(hwnd(), SDL_SCANCODE_Z, false);
    Frame(400);
    test::PushKey(hwnd(), SDL_SCANCODE_Z, true);
    Frame(416);
    EXPECT_EQ(input->GetKeyState('Z'), CInput::KEY_PRESSED);
    Frame(600); // 600 ms after the first press, but only 184 after the new one
    EXPECT_EQ(input->GetKeyState('Z'), CInput::KEY_HELD);
    Frame(917);
    // At 917 it is 501 ms after the new press at 416, just past the repeat delay, while the first
    // press at 0 plays no part.
    EXPECT_EQ(input->GetKeyState('Z'), CInput::KEY_REPEAT);
}

TEST_F(CInputTest, SidedModifiersAlsoHoldTheGenericCode)
{
    test::PushKey(hwnd(), SDL_SCANCODE_RSHIFT, true);
    test::PushKey(hwnd(), SDL_SCANCODE_LCTRL, true);
    Frame(0);
    EXPECT_TRUE(input->IsDown(platform::VK_SHIFT));
    // Only the side that was pressed is down: the right shift, not the left.
    EXPECT_TRUE(input->IsDown(platform::VK_RSHIFT));
    EXPECT_FALSE(input->IsDown(platform::VK_LSHIFT));
    EXPECT_TRUE(input->IsDown(platform::VK_CONTROL));
    // Alt (VK_MENU) was not pressed and stays up.
    EXPECT_FALSE(input->IsDown(platform::VK_MENU));
}

TEST_F(CInputTest, KeypadKeysAreNavigationKeysWhileNumLockIsOff)
{
    // {scancode, code with Num Lock on, code with Num Lock off}
    const std::vector<std::tuple<SDL_Scancode, int, int>> keys = {
        {SDL_SCANCODE_KP_0, platform::VK_NUMPAD0, platform::VK_INSERT},
        {SDL_SCANCODE_KP_1, platform::VK_NUMPAD0 + 1, platform::VK_END},
        {SDL_SCANCODE_KP_2, platform::VK_NUMPAD0 + 2, platform::VK_DOWN},
        {SDL_SCANCODE_KP_3, platform::VK_NUMPAD0 + 3, platform::VK_NEXT},
        {SDL_SCANCODE_KP_4, platform::VK_NUMPAD0 + 4, platform::VK_LEFT},
        {SDL_SCANCODE_KP_5, platform::VK_NUMPAD0 + 5, platform::VK_CLEAR},
        {SDL_SCANCODE_KP_6, platform::VK_NUMPAD0 + 6, platform::VK_RIGHT},
        {SDL_SCANCODE_KP_7, platform::VK_NUMPAD0 + 7, platform::VK_HOME},
        {SDL_SCANCODE_KP_8, platform::VK_NUMPAD0 + 8, platform::VK_UP},
        {SDL_SCANCODE_KP_9, platform::VK_NUMPAD0 + 9, platform::VK_PRIOR},
        {SDL_SCANCODE_KP_PERIOD, platform::VK_DECIMAL, platform::VK_DELETE},
        // Operators and Enter do not depend on Num Lock.
        {SDL_SCANCODE_KP_PLUS, platform::VK_ADD, platform::VK_ADD},
        {SDL_SCANCODE_KP_ENTER, platform::VK_RETURN, platform::VK_RETURN},
    };
    uint32_t now = 0;
    for (const auto &[scancode, onCode, offCode] : keys)
    {
        for (const bool numLock : {true, false})
        {
            // For the operators and Enter both codes are the same, so the check at the other code
            // is skipped for them.
            const int expected = numLock ? onCode : offCode;
            const int other = numLock ? offCode : onCode;
            test::PushKey(hwnd(), scancode, true, numLock ? KMOD_NUM : KMOD_NONE);
            Frame(now += 16);
            EXPECT_TRUE(input->IsDownEdge(expected)) << SDL_GetScancodeName(scancode) << " " << numLock;
            if (other != expected)
            {
                EXPECT_FALSE(input->IsDown(other)) << SDL_GetScancodeName(scancode) << " " << numLock;
            }
            // Released after Num Lock was switched over: the key that went down comes up.
            test::PushKey(hwnd(), scancode, false, numLock ? KMOD_NONE : KMOD_NUM);
            Frame(now += 16);
            EXPECT_TRUE(input->IsUpEdge(expected)) << SDL_GetScancodeName(scancode) << " " << numLock;
            Frame(now += 16);
            EXPECT_FALSE(input->IsDown(expected)) << SDL_GetScancodeName(scancode) << " " << numLock;
            EXPECT_FALSE(input->IsDown(other)) << SDL_GetScancodeName(scancode) << " " << numLock;
        }
    }
}

TEST_F(CInputTest, WheelNotchIsReportedOnceAndNeverAsAnUpEdge)
{
    // Pushes one upward notch.
    test::PushWheel(hwnd(), 1);
    Frame(0);
    EXPECT_TRUE(input->IsDown(CInput::KEY_WHEEL_UP));
    // The first IsDown already consumed the notch, so the second asks after it is gone.
    EXPECT_FALSE(input->IsDown(CInput::KEY_WHEEL_UP));
    EXPECT_FALSE(input->IsDown(CInput::KEY_WHEEL_DOWN));

    // Each query that answers true consumes the notch; IsUpEdge never does.
    using Query = std::function<bool(CInput &, int)>;
    const std::vector<Query> queries = {
        [](CInput &in, int key) { return in.IsDown(key); },
        [](CInput &in, int key) { return in.IsPush(key); },
        [](CInput &in, int key) { return in.IsDownEdge(key); },
        [](CInput &in, int key) { return in.IsDecide(key); },
    };
    for (const Query &query : queries)
    {
        test::PushWheel(hwnd(), -1);
        Frame(16);
        // IsUpEdge is asked first and answers false. The query right after still answers true,
        // which shows that IsUpEdge did not consume the notch.
        EXPECT_FALSE(input->IsUpEdge(CInput::KEY_WHEEL_DOWN));
        EXPECT_TRUE(query(*input, CInput::KEY_WHEEL_DOWN));
        EXPECT_FALSE(query(*input, CInput::KEY_WHEEL_DOWN));
    }
}

TEST_F(CInputTest, ANotchLastsOneFrameWhetherQueriedOrNot)
{
    // A notch nobody asks for in its frame is gone by the next one: it cannot stop a later key's action.
    test::PushWheel(hwnd(), 1);
    Frame(0);
    EXPECT_EQ(input->GetKeyState(CInput::KEY_WHEEL_UP), CInput::KEY_PRESSED);
    Frame(16);
    // The notch was never asked for, yet one frame later the wheel key is back to KEY_UP.
    EXPECT_EQ(input->GetKeyState(CInput::KEY_WHEEL_UP), CInput::KEY_UP);
    EXPECT_FALSE(input->IsDown(CInput::KEY_WHEEL_UP));

    // A notch that comes in between two frames is seen in the next one; Reset drops it.
    test::PushWheel(hwnd(), -1);
    Frame(32);
    // The frame at 32 saw the first downward notch. This one arrives between frames and belongs to
    // the frame at 48.
    test::PushWheel(hwnd(), -1);
    Frame(48);
    EXPECT_TRUE(input->IsDown(CInput::KEY_WHEEL_DOWN));
    test::PushWheel(hwnd(), 1);
    Frame(64);
    // The upward notch was seen at frame 64, and Reset drops it before anything asks.
    input->Reset();
    EXPECT_FALSE(input->IsDown(CInput::KEY_WHEEL_UP));
}

TEST_F(CInputTest, ButtonQueriesNeedTheCursorInsideTheClientArea)
{
    test::PushButton(hwnd(), SDL_BUTTON_LEFT, true, 100, 100);
    Frame(0);
    EXPECT_TRUE(input->IsDown(platform::VK_LBUTTON));
    // {client x, client y, inside}: the right and bottom edge lines count as inside.
    const std::vector<std::tuple<int, int, bool>> points = {
        {640, 480, true}, {0, 0, true}, {641, 100, false}, {100, 481, false}, {-1, 100, false}};
    uint32_t now = 16;
    for (const auto &[x, y, inside] : points)
    {
        test::PushMotion(hwnd(), x, y);
        Frame(now);
        now += 16;
        EXPECT_EQ(input->IsMouseInClient(), inside) << x << "," << y;
        // The button is still physically held throughout, so the answer depends only on where the
        // cursor is.
        EXPECT_EQ(input->IsDown(platform::VK_LBUTTON), inside) << x << "," << y;
        // The keyboard does not care where the cursor is.
        EXPECT_FALSE(input->IsDown(platform::VK_RETURN));
    }
}

TEST_F(CInputTest, MiddleAndExtraButtonsAreKeysFourFiveAndSix)
{
    test::PushButton(hwnd(), SDL_BUTTON_MIDDLE, true, 5, 5);
    test::PushButton(hwnd(), SDL_BUTTON_X1, true, 5, 5);
    test::PushButton(hwnd(), SDL_BUTTON_X2, true, 5, 5);
    Frame(0);
    EXPECT_TRUE(input->IsDownEdge(platform::VK_MBUTTON));
    EXPECT_TRUE(input->IsDownEdge(platform::VK_XBUTTON1));
    EXPECT_TRUE(input->IsDownEdge(platform::VK_XBUTTON2));
    EXPECT_FALSE(input->IsDown(platform::VK_LBUTTON));
}

TEST_F(CInputTest, WithSwappedButtonsAQueryForTheLeftButtonReportsTheRightOne)
{
    platform::SetMouseButtonsSwapped(true);
    test::PushButton(hwnd(), SDL_BUTTON_RIGHT, true, 50, 50);
    Frame(0);
    // With the buttons swapped, the physical right button answers for VK_LBUTTON, and VK_RBUTTON
    // stays up.
    EXPECT_TRUE(input->IsDown(platform::VK_LBUTTON));
    EXPECT_FALSE(input->IsDown(platform::VK_RBUTTON));
}

TEST_F(CInputTest, EveryQueryAnswersFalseWhileAnotherWindowHasTheFocus)
{
    test::PushKey(hwnd(), SDL_SCANCODE_ESCAPE, true);
    test::PushWindowEvent(hwnd(), SDL_WINDOWEVENT_FOCUS_LOST);
    Frame(0);
    EXPECT_FALSE(input->IsForeground());
    EXPECT_FALSE(input->IsDown(platform::VK_ESCAPE));
    EXPECT_FALSE(input->IsDownEdge(platform::VK_ESCAPE));
    EXPECT_FALSE(input->IsPush(platform::VK_ESCAPE));
    // The states go on being tracked.
    EXPECT_EQ(input->GetKeyState(platform::VK_ESCAPE), CInput::KEY_PRESSED);
    test::PushWindowEvent(hwnd(), SDL_WINDOWEVENT_FOCUS_GAINED);
    // A frame has passed since the press, so the key is now held: IsDown answers but the down edge
    // is over.
    Frame(16);
    EXPECT_TRUE(input->IsForeground());
    EXPECT_TRUE(input->IsDown(platform::VK_ESCAPE));
    EXPECT_FALSE(input->IsDownEdge(platform::VK_ESCAPE));
}

TEST_F(CInputTest, CodesOutsideTheTableAnswerFalse)
{
    // The codes lie below 0 or at 256 and above. The minimum is written as -2147483647 - 1 because
    // the literal 2147483648 would not fit in an int before negation.
    for (int key : {-1, 256, 1000, -2147483647 - 1, 2147483647})
    {
        EXPECT_FALSE(input->IsPush(key)) << key;
        EXPECT_FALSE(input->IsDown(key)) << key;
        EXPECT_FALSE(input->IsDownEdge(key)) << key;
        EXPECT_FALSE(input->IsUpEdge(key)) << key;
        EXPECT_FALSE(input->IsDecide(key)) << key;
        EXPECT_EQ(input->GetKeyState(key), CInput::KEY_UP) << key;
    }
}

TEST_F(CInputTest, MouseMapsBetweenClientAndGameCoordinatesThroughScaleAndOffset)
{
    input->SetScale(0.5f);
    input->SetOffset(80.0f, 0.0f);
    // Game coordinates are (client - offset) * scale: x (480 - 80) * 0.5 = 200, and y (300 - 0) *
    // 0.5 = 150.
    test::PushMotion(hwnd(), 480, 300);
    Frame(0);
    EXPECT_EQ(input->GetClientMousePosition().GetX(), 480);
    EXPECT_EQ(input->GetMousePosition().GetX(), 200);
    EXPECT_EQ(input->GetMousePosition().GetY(), 150);

    test::PushMotion(hwnd(), 0, 0);
    Frame(16);
    EXPECT_EQ(input->GetClientMousePosition().GetX(), 0);
    // SetMousePosition maps the other way, client = game / scale + offset: 200 / 0.5 + 80 = 480,
    // and 150 / 0.5 + 0 = 300. The cursor is moved there.
    input->SetMousePosition(200, 150);
    platform::POINT cursor = platform::GetCursorPos();
    ASSERT_TRUE(platform::ScreenToClient(hwnd(), cursor));
    EXPECT_EQ(cursor.x, 480);
    EXPECT_EQ(cursor.y, 300);
    // The cached position stays until the next update.
    EXPECT_EQ(input->GetClientMousePosition().GetX(), 0);
    Frame(32);
    EXPECT_EQ(input->GetMousePosition().GetX(), 200);
}

TEST_F(CInputTest, TwoMouseQueriesInOneFrameSeeTheSamePosition)
{
    test::PushMotion(hwnd(), 30, 40);
    Frame(0);
    const CPoint first = input->GetMousePosition();
    test::PushMotion(hwnd(), 300, 400);
    // The motion has reached the window, but Update has not run, so both positions still show the
    // frame at 0.
    test::PumpMessages();
    EXPECT_EQ(input->GetMousePosition().GetX(), first.GetX());
    EXPECT_EQ(input->GetClientMousePosition().GetY(), 40);
    input->Update(16);
    EXPECT_EQ(input->GetMousePosition().GetX(), 300);
}

TEST_F(CInputTest, SingletonIsCreatedOnceAndReleased)
{
    // A second CreateInstance ignores its argument and returns the existing instance.
    EXPECT_EQ(CInput::CreateInstance(nullptr), input);
    EXPECT_EQ(CInput::GetInstance(), input);
    CInput::ReleaseInstance();
    EXPECT_EQ(CInput::GetInstance(), nullptr);
    // The instance is recreated, so this test ends with one as every other test does.
    input = CInput::CreateInstance(hwnd());
}

// Key roles over the same input.
namespace
{
// Role numbers picked by the test; they are only keys for Bind.
constexpr int kDecide = 1;
constexpr int kCancel = 2;
} // namespace

TEST_F(CInputTest, KeyRoleBoundToTheWheelAnswersOncePerNotch)
{
    CKeyConfig config;
    config.Bind(kDecide, CInput::KEY_WHEEL_UP);
    test::PushWheel(hwnd(), 1);
    Frame(0);
    EXPECT_TRUE(config.IsDown(kDecide));
    // The first role query consumed the notch, just as a direct wheel query does.
    EXPECT_FALSE(config.IsDown(kDecide));
    EXPECT_FALSE(config.IsDown(kCancel)); // never bound
}

TEST_F(CInputTest, KeyRoleBoundToBothWheelsConsumesBothNotchesInOneTest)
{
    CKeyConfig config;
    config.Bind(kDecide, CInput::KEY_WHEEL_UP);
    config.Bind(kDecide, CInput::KEY_WHEEL_DOWN);
    config.Bind(kCancel, CInput::KEY_WHEEL_DOWN);
    test::PushWheel(hwnd(), 1);
    test::PushWheel(hwnd(), -1);
    Frame(0);
    // The single query answers through one wheel key and consumes both notches. That is why the
    // cancel role, bound to the downward wheel, finds nothing left.
    EXPECT_TRUE(config.IsDecide(kDecide));
    EXPECT_FALSE(config.IsDecide(kCancel));
}

TEST_F(CInputTest, KeyRoleAnswersForAnyOfItsKeys)
{
    CKeyConfig config;
    config.Bind(kDecide, platform::VK_LBUTTON);
    config.Bind(kDecide, platform::VK_RETURN);
    Frame(0);
    EXPECT_FALSE(config.IsDown(kDecide));

    test::PushKey(hwnd(), SDL_SCANCODE_RETURN, true);
    Frame(16);
    EXPECT_TRUE(config.IsDown(kDecide));
    EXPECT_TRUE(config.IsDecide(kDecide));
    Frame(32);
    // Return is now held: the role is still down, but it no longer decides.
    EXPECT_TRUE(config.IsDown(kDecide));
    EXPECT_FALSE(config.IsDecide(kDecide));

    test::PushKey(hwnd(), SDL_SCANCODE_RETURN, false);
    test::PushButton(hwnd(), SDL_BUTTON_LEFT, true, 20, 20);
    Frame(48);
    // The role decides again because the left button's press is new, even though Return was only
    // just released.
    EXPECT_TRUE(config.IsDecide(kDecide));
    // The button still needs the cursor in the client area.
    test::PushMotion(hwnd(), 900, 20);
    // x 900 lies outside the 640-wide client area, and Return is up, so no key of the role
    // answers.
    Frame(64);
    EXPECT_FALSE(config.IsDown(kDecide));
}

TEST_F(CInputTest, ClearedRoleAnswersFalseUntilBoundAgain)
{
    CKeyConfig config;
    config.Bind(kCancel, platform::VK_ESCAPE);
    // The same key is bound twice. Clear still removes every binding, the duplicate included.
    config.Bind(kCancel, platform::VK_ESCAPE);
    config.Bind(kCancel, CInput::KEY_WHEEL_DOWN);
    config.Clear(kCancel);
    test::PushKey(hwnd(), SDL_SCANCODE_ESCAPE, true);
    test::PushWheel(hwnd(), -1);
    Frame(0);
    EXPECT_FALSE(config.IsDown(kCancel));
    EXPECT_FALSE(config.IsDecide(kCancel));
    config.Bind(kCancel, platform::VK_ESCAPE);
    // Escape is still in its pressed frame from the frame at 0, so the new binding decides without
    // another Update.
    EXPECT_TRUE(config.IsDecide(kCancel));
}

TEST(CKeyConfig, WithoutAnInputInstanceEveryRoleAnswersFalse)
{
    // This relies on every fixture test having released the singleton in its TearDown.
    ASSERT_EQ(CInput::GetInstance(), nullptr);
    CKeyConfig config;
    config.Bind(1, platform::VK_RETURN);
    config.Bind(1, CInput::KEY_WHEEL_UP);
    EXPECT_FALSE(config.IsDown(1));
    EXPECT_FALSE(config.IsDecide(1));
}
