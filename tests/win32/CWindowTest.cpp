/*
 * Tests CWindow and CGameWindow against a fake 1366 x 768 desktop, which CFakeMetrics supplies and
 * CScopedMetrics installs for each fixture. The captioned style used by most tests adds a 16 x 39
 * frame around the client area. Most tests go through CreateAt, then read the native window back
 * through the platform layer: GetWindowRect gives outer geometry, GetClientRect gives client size,
 * and SendMessage drives messages. The tests cover fit checks, centring, class names, re-creation,
 * the main window list, handler and hook order, Move, aspect-ratio sizing, fitted creation with
 * clamping, int-range edges and full screen.
 */
#include "win32/CWindow.h"
#include "win32/CGameWindow.h"

#include "support/LogCapture.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace tavmere;
using tavmere::test::CFakeMetrics;
using tavmere::test::CScopedMetrics;

namespace
{

// Style for nearly every window here; the frame sizes quoted in the tests (16 x 39) belong to this
// style on the fake desktop.
constexpr uint32_t kCaptioned =
    platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;

// A window that records what reaches its handler.
class CRecordingWindow : public CGameWindow
{
public:
    // Every message id handed to the handler, in arrival order, whether or not it was passed on.
    std::vector<uint32_t> messages;
    // When false, the handler claims every message and sets the result to 55, which shows that the
    // handler runs before any hook.
    bool passOn = true;

    // Returning true lets the message go on to the hooks; returning false stops the chain, and
    // result then reaches the SendMessage caller.
    bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result) override
    {
        messages.push_back(message);
        // The base handler runs first so CGameWindow's own handling, such as sizing corrections,
        // still takes effect; its return value is discarded in favour of passOn.
        CGameWindow::OnMessage(window, message, wParam, lParam, result);
        if (!passOn)
        {
            // Overwrites whatever the base handler wrote, so a test sees 55 only when this handler
            // ends the chain.
            result = 55;
        }
        return passOn;
    }
};

class CWindowTest : public ::testing::Test
{
protected:
    // Declared before scoped because members initialise in declaration order and scoped is built
    // from metrics.
    CFakeMetrics metrics;
    CScopedMetrics scoped{metrics};

    // Returns Create's result, 0 on success and 1 on failure as the tests show; the fixed
    // arguments are the same for every call.
    int CreateAt(CWindow &window, int x, int y, int width, int height, const std::string &className,
                 uint32_t style = kCaptioned, CWindow::HWND parent = nullptr)
    {
        return window.Create(x, y, width, height, 1, className, "", style, platform::SW_SHOW, parent);
    }
};

} // namespace

// Fit is tested on the outer size: 1350 + 16 = 1366 and 729 + 39 = 768 fit exactly, while one more
// pixel in either direction exceeds the desktop.
TEST_F(CWindowTest, AWindowAsLargeAsTheScreenFitsAndOnePixelMoreFails)
{
    // {client width, client height, result}; the frame adds 16 x 39 on a 1366 x 768 desktop.
    const std::vector<std::tuple<int, int, int>> cases = {
        {1350, 729, 0}, {1351, 729, 1}, {1350, 730, 1}, {800, 600, 0}};
    for (const auto &[width, height, expected] : cases)
    {
        CWindow window;
        EXPECT_EQ(CreateAt(window, 0, 0, width, height, "Fit"), expected) << width << "x" << height;
        EXPECT_EQ(window.GetHwnd() != nullptr, expected == 0);
    }
}

// Centring uses the outer size: x = (1366 - 816) / 2 = 275 and y = (768 - 639) / 2 = 64. GetWidth
// and GetHeight keep the client size, and the stored style gains WS_CLIPCHILDREN.
TEST_F(CWindowTest, CreateCentresStoresGeometryAndAddsClipChildren)
{
    CWindow window;
    ASSERT_EQ(CreateAt(window, CWindow::CENTER, CWindow::CENTER, 800, 600, "Centre"), 0);
    EXPECT_EQ(window.GetX(), (1366 - 816) / 2);
    EXPECT_EQ(window.GetY(), (768 - 639) / 2);
    EXPECT_EQ(window.GetWidth(), 800);
    EXPECT_EQ(window.GetHeight(), 600);
    EXPECT_FLOAT_EQ(window.GetAspectRatio(), 800.0f / 600.0f);
    EXPECT_EQ(window.GetStyle(), kCaptioned | platform::WS_CLIPCHILDREN);
    EXPECT_EQ(window.GetScreenWidth(), 1366);
    EXPECT_EQ(window.GetScreenHeight(), 768);
    EXPECT_EQ(window.GetClassName(), "Centre");
    // On this platform layer the device context returned is the window handle itself.
    EXPECT_EQ(window.GetDC(), window.GetHwnd());

    // The client rectangle has its origin at zero, so right and bottom are the client width and
    // height.
    platform::RECT client{};
    ASSERT_TRUE(platform::GetClientRect(window.GetHwnd(), client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    platform::RECT outer{};
    ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), outer));
    EXPECT_EQ(outer.left, window.GetX());
    EXPECT_EQ(outer.top, window.GetY());
    EXPECT_EQ(outer.right - outer.left, 816);
    EXPECT_EQ(outer.bottom - outer.top, 639);
}

// With a 0 x 0 client size the outer rectangle takes the desktop size, and the aspect ratio comes
// from 1366 / 768 rather than dividing zero by zero.
TEST_F(CWindowTest, ZeroClientSizeTakesTheWholeScreen)
{
    CWindow window;
    ASSERT_EQ(CreateAt(window, 0, 0, 0, 0, "Whole", platform::WS_POPUP), 0);
    platform::RECT outer{};
    ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), outer));
    EXPECT_EQ(outer.right - outer.left, 1366);
    EXPECT_EQ(outer.bottom - outer.top, 768);
    EXPECT_FLOAT_EQ(window.GetAspectRatio(), 1366.0f / 768.0f);
}

TEST_F(CWindowTest, TwoLiveWindowsCannotShareAClassName)
{
    auto first = std::make_unique<CWindow>();
    ASSERT_EQ(CreateAt(*first, 0, 0, 320, 240, "Shared"), 0);
    {
        CWindow second;
        EXPECT_EQ(CreateAt(second, 0, 0, 320, 240, "Shared"), 1);
        // The failed window must not take the name away from the first when it goes.
    }
    CWindow third;
    EXPECT_EQ(CreateAt(third, 0, 0, 320, 240, "Shared"), 1);
    first->Destroy();
    EXPECT_EQ(CreateAt(third, 0, 0, 320, 240, "Shared"), 0);
}

TEST_F(CWindowTest, CreatingAgainReplacesTheOldWindow)
{
    CWindow window;
    ASSERT_EQ(CreateAt(window, 0, 0, 320, 240, "Again"), 0);
    CWindow::HWND old = window.GetHwnd();
    ASSERT_EQ(CreateAt(window, 0, 0, 640, 480, "Again"), 0);
    EXPECT_FALSE(platform::IsWindow(old));
    EXPECT_TRUE(platform::IsWindow(window.GetHwnd()));
    // Too large: the old window is gone and nothing new exists.
    EXPECT_EQ(CreateAt(window, 0, 0, 4000, 480, "Again"), 1);
    EXPECT_EQ(window.GetHwnd(), nullptr);
}

// A second Create on the same object must leave only one list entry; otherwise GetMainWindow would
// still point at the destroyed object after the scope ends.
TEST_F(CWindowTest, AWindowCreatedTwiceLeavesNoEntryBehindInTheWindowList)
{
    {
        CWindow window;
        ASSERT_EQ(CreateAt(window, 0, 0, 320, 240, "Twice"), 0);
        ASSERT_EQ(CreateAt(window, 0, 0, 320, 240, "Twice"), 0);
        EXPECT_EQ(CWindow::GetMainWindow(), &window);
    }
    EXPECT_EQ(CWindow::GetMainWindow(), nullptr);
}

// A hook added before Create already sees WM_CREATE. WM_NCCREATE, which arrives earlier, reaches
// neither the handler nor the hooks.
TEST_F(CWindowTest, CreateMessageReachesHandlerAndHooksButEarlierMessagesDoNot)
{
    CRecordingWindow window;
    std::vector<uint32_t> hooked;
    window.AddMessageHook(1,
                          [&](CWindow::HWND, uint32_t message, CWindow::WPARAM, CWindow::LPARAM, CWindow::LRESULT &) {
                              hooked.push_back(message);
                              return true;
                          });
    ASSERT_EQ(CreateAt(window, 0, 0, 320, 240, "Created"), 0);
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages.front(), platform::WM_CREATE);
    ASSERT_FALSE(hooked.empty());
    EXPECT_EQ(hooked.front(), platform::WM_CREATE);
    for (uint32_t message : window.messages)
    {
        EXPECT_NE(message, platform::WM_NCCREATE);
    }
}

// Hooks run in ascending key order, whatever order they were added in. Each hook here reacts only
// to WM_USER so that unrelated messages do not disturb the order vector.
TEST_F(CWindowTest, HooksRunInKeyOrderAndAHandledMessageStopsTheChain)
{
    CRecordingWindow window;
    ASSERT_EQ(CreateAt(window, 0, 0, 320, 240, "Hooks"), 0);
    std::vector<int> order;
    auto hook = [&order](int id, bool passOn) {
        return [&order, id, passOn](CWindow::HWND, uint32_t message, CWindow::WPARAM, CWindow::LPARAM,
                                    CWindow::LRESULT &result) {
            if (message != platform::WM_USER)
            {
                return true;
            }
            order.push_back(id);
            if (!passOn)
            {
                result = 77;
            }
            return passOn;
        };
    };
    window.AddMessageHook(30, hook(30, true));
    window.AddMessageHook(10, hook(10, true));
    window.AddMessageHook(20, hook(20, true));
    // With every hook passing the message on, SendMessage returns 0.
    EXPECT_EQ(platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0), 0);
    EXPECT_EQ(order, (std::vector<int>{10, 20, 30}));

    // Adding under a used key replaces that hook.
    order.clear();
    // Hook 21 replaces 20 and stops the chain with 77, so hook 30 never runs.
    window.AddMessageHook(20, hook(21, false));
    EXPECT_EQ(platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0), 77);
    EXPECT_EQ(order, (std::vector<int>{10, 21}));

    order.clear();
    // Removing key 20 drops the replacement; removing absent key 99 changes nothing.
    window.RemoveMessageHook(20);
    window.RemoveMessageHook(99);
    platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0);
    EXPECT_EQ(order, (std::vector<int>{10, 30}));

    // The window's own handler comes first and can stop every hook.
    order.clear();
    window.passOn = false;
    // The handler ends the chain before any hook, so its 55 is the result and order stays empty.
    EXPECT_EQ(platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0), 55);
    EXPECT_TRUE(order.empty());
}

// The first send records 1 then 2: removing hook 1 inside its own call does not cut off hook 2.
// The second send records only 2 because hook 1 is gone.
TEST_F(CWindowTest, AHookMayRemoveItselfWhileTheChainRuns)
{
    CWindow window;
    ASSERT_EQ(CreateAt(window, 0, 0, 320, 240, "SelfRemove"), 0);
    std::vector<int> order;
    window.AddMessageHook(1,
                          [&](CWindow::HWND, uint32_t message, CWindow::WPARAM, CWindow::LPARAM, CWindow::LRESULT &) {
                              if (message == platform::WM_USER)
                              {
                                  order.push_back(1);
                                  window.RemoveMessageHook(1);
                              }
                              return true;
                          });
    window.AddMessageHook(2,
                          [&](CWindow::HWND, uint32_t message, CWindow::WPARAM, CWindow::LPARAM, CWindow::LRESULT &) {
                              if (message == platform::WM_USER)
                              {
                                  order.push_back(2);
                              }
                              return true;
                          });
    platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0);
    platform::SendMessage(window.GetHwnd(), platform::WM_USER, 0, 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 2}));
}

// The handler passes WM_CLOSE on, and the default handling that follows destroys the window, so
// WM_DESTROY is the last message recorded.
TEST_F(CWindowTest, UnhandledCloseReachesTheDefaultHandlingWhichDestroysTheWindow)
{
    CRecordingWindow window;
    ASSERT_EQ(CreateAt(window, 0, 0, 320, 240, "Close"), 0);
    platform::SendMessage(window.GetHwnd(), platform::WM_CLOSE, 0, 0);
    EXPECT_FALSE(platform::IsWindow(window.GetHwnd()));
    EXPECT_EQ(window.messages.back(), platform::WM_DESTROY);
    // Destroy on an already destroyed handle still clears it to null.
    window.Destroy(); // the stale handle is harmless
    EXPECT_EQ(window.GetHwnd(), nullptr);
}

// The main window is the first top-level window created, and a later top-level window does not
// replace it. The WS_CHILD window gets no SDL window of its own but keeps main as its parent. All
// three are destroyed at the brace, which empties the list.
TEST_F(CWindowTest, MainWindowIsTheFirstTopLevelWindowAndChildrenNeverEnterTheList)
{
    EXPECT_EQ(CWindow::GetMainWindow(), nullptr);
    {
        CWindow main;
        CWindow second;
        CWindow child;
        ASSERT_EQ(CreateAt(main, 0, 0, 320, 240, "Main"), 0);
        ASSERT_EQ(CreateAt(second, 0, 0, 320, 240, "Second"), 0);
        ASSERT_EQ(CreateAt(child, 10, 10, 100, 20, "Child", platform::WS_CHILD, main.GetHwnd()), 0);
        EXPECT_EQ(CWindow::GetMainWindow(), &main);
        EXPECT_EQ(platform::GetSdlWindow(child.GetHwnd()), nullptr);
        EXPECT_EQ(platform::GetParent(child.GetHwnd()), main.GetHwnd());
    }
    EXPECT_EQ(CWindow::GetMainWindow(), nullptr);
}

// Move applies to the native window only: the style becomes WS_POPUP, x centres to (1366 - 640) /
// 2 = 363 and y is taken as given. The outer width equals the client width of 640, while GetX and
// GetWidth keep the values from Create.
TEST_F(CWindowTest, MoveRestylesAndResizesButKeepsTheStoredGeometry)
{
    CWindow window;
    ASSERT_EQ(CreateAt(window, 10, 20, 320, 240, "Move"), 0);
    window.Move(CWindow::CENTER, 5, 640, 480, platform::WS_POPUP);
    EXPECT_EQ(platform::GetWindowStyle(window.GetHwnd()), platform::WS_POPUP);
    platform::RECT outer{};
    ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), outer));
    EXPECT_EQ(outer.left, (1366 - 640) / 2);
    EXPECT_EQ(outer.top, 5);
    EXPECT_EQ(outer.right - outer.left, 640);
    EXPECT_EQ(window.GetX(), 10);
    EXPECT_EQ(window.GetWidth(), 320);
}

// Each case checks that a zero in either dimension gives a 1366 x 768 window at (0, 0), while the
// stored width stays 320.
TEST_F(CWindowTest, MoveWithAZeroClientSizeCoversTheScreen)
{
    // {client width, client height}: either size 0 makes the window as large as the screen.
    const std::vector<std::tuple<int, int>> cases = {{0, 0}, {640, 0}, {0, 480}};
    for (const auto &[width, height] : cases)
    {
        CWindow window;
        ASSERT_EQ(CreateAt(window, 10, 20, 320, 240, "MoveZero"), 0);
        window.Move(CWindow::CENTER, CWindow::CENTER, width, height, platform::WS_POPUP);
        platform::RECT outer{};
        ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), outer));
        EXPECT_EQ(outer.left, 0) << width << "x" << height;
        EXPECT_EQ(outer.top, 0) << width << "x" << height;
        EXPECT_EQ(outer.right - outer.left, 1366) << width << "x" << height;
        EXPECT_EQ(outer.bottom - outer.top, 768) << width << "x" << height;
        EXPECT_EQ(window.GetWidth(), 320);
    }
}

namespace
{

// One drag of an edge or corner under a fixed aspect ratio, given as offsets from the window's
// current outer rectangle.
struct CSizingCase
{
    const char *name;
    platform::WPARAM edge;
    // How the dragged rectangle differs from the current one: left, top, right, bottom.
    int dl, dt, dr, db;
    // Expected rectangle relative to the current one.
    int el, et, er, eb;
};

} // namespace

// The width drives through 1000 / 1.3333334 = 749.99..., which is truncated to 749, so the bottom
// moves by 149. The height drives through 750 * 1.3333334, which gives 1000, so the right edge
// moves by 200. A dragged top or left edge moves, and the opposite edge stays put.
TEST_F(CWindowTest, FixedAspectRatioCorrectsTheSizingRectangle)
{
    // The window is 800 x 600 (ratio 1.3333334) with a frame of 16 x 39; its outer rectangle is
    // (100, 50) - (916, 689).
    const std::vector<CSizingCase> cases = {
        // Right edge to a client width of 1000: client height 749 (the quotient is truncated).
        {"right", platform::WMSZ_RIGHT, 0, 0, 200, 0, 0, 0, 200, 149},
        // Top edge to a client height of 750: the right edge follows to a client width of 1000.
        {"top", platform::WMSZ_TOP, 0, -150, 0, 0, 0, -150, 200, 0},
        {"left", platform::WMSZ_LEFT, -200, 0, 0, 0, -200, 0, 0, 149},
        {"top-left by width", platform::WMSZ_TOPLEFT, -200, -10, 0, 0, -200, -149, 0, 0},
        {"bottom-left by height", platform::WMSZ_BOTTOMLEFT, 0, 0, 0, 150, -200, 0, 0, 150},
        {"bottom-right by width", platform::WMSZ_BOTTOMRIGHT, 0, 0, 200, 10, 0, 0, 200, 149},
        {"bottom by height", platform::WMSZ_BOTTOM, 0, 0, 0, 150, 0, 0, 200, 150},
    };
    for (const CSizingCase &c : cases)
    {
        // A fresh window per case, so no driving dimension is left over from an earlier drag.
        CGameWindow window;
        ASSERT_EQ(CreateAt(window, 100, 50, 800, 600, "Sizing"), 0);
        window.SetFixedAspectRatio(true);
        platform::RECT current{};
        ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), current));
        ASSERT_EQ(current.left, 100);
        // The dragged rectangle goes through LPARAM as a pointer, and the handler corrects it in
        // place.
        platform::RECT sizing{current.left + c.dl, current.top + c.dt, current.right + c.dr, current.bottom + c.db};
        platform::SendMessage(window.GetHwnd(), platform::WM_SIZING, c.edge,
                              reinterpret_cast<platform::LPARAM>(&sizing));
        EXPECT_EQ(sizing.left, current.left + c.el) << c.name;
        EXPECT_EQ(sizing.top, current.top + c.et) << c.name;
        EXPECT_EQ(sizing.right, current.right + c.er) << c.name;
        EXPECT_EQ(sizing.bottom, current.bottom + c.eb) << c.name;
    }
}

// Each call passes the same current rectangle. The first call makes the height drive: a bottom of
// 839 gives client height 750 and width 1000.
TEST_F(CWindowTest, SizingKeepsTheHeightDrivingUntilOnlyTheWidthChanges)
{
    CGameWindow window;
    ASSERT_EQ(CreateAt(window, 100, 50, 800, 600, "Driving"), 0);
    window.SetFixedAspectRatio(true);
    const platform::RECT current{100, 50, 916, 689};
    // A corner drag where the height drove last time: both edges moved, so the height drives again.
    platform::RECT first{100, 50, 916, 839};
    window.AdjustSizingRect(platform::WMSZ_BOTTOM, first, current);
    EXPECT_EQ(first.right, 100 + 1000 + 16);
    platform::RECT corner{100, 50, 1016, 739}; // client height 650
    // Both edges moved, so the height drives again: 650 * 1.3333334 = 866.67, which truncates to
    // 866, and the dragged right edge of 1016 is overruled.
    window.AdjustSizingRect(platform::WMSZ_BOTTOMRIGHT, corner, current);
    EXPECT_EQ(corner.right, 100 + 866 + 16);
    // Only the width moved: the width drives.
    platform::RECT wide{100, 50, 1116, 689}; // client width 1000
    // The bottom equals the current bottom, so the width drives: 1000 gives a height of 749.
    window.AdjustSizingRect(platform::WMSZ_RIGHT, wide, current);
    EXPECT_EQ(wide.bottom, 50 + 749 + 39);
}

// Without SetFixedAspectRatio the WM_SIZING rectangle comes back unchanged.
TEST_F(CWindowTest, WithoutTheFixedAspectRatioSizingIsLeftAlone)
{
    CGameWindow window;
    ASSERT_EQ(CreateAt(window, 100, 50, 800, 600, "Loose"), 0);
    platform::RECT sizing{100, 50, 1116, 689};
    const platform::RECT before = sizing;
    platform::SendMessage(window.GetHwnd(), platform::WM_SIZING, platform::WMSZ_RIGHT,
                          reinterpret_cast<platform::LPARAM>(&sizing));
    EXPECT_EQ(sizing.right, before.right);
    EXPECT_EQ(sizing.bottom, before.bottom);
}

// Uses the real SDL event path. The first pump drains the creation events, and SDL_FlushEvent
// drops the events SDL queued for the manual resize, so only the two pushed notices arrive in
// order. The 1000-wide client is then corrected to 749 high, and the SDL window is resized to
// match.
TEST_F(CWindowTest, AUserResizeIsCorrectedToTheAspectRatio)
{
    CGameWindow window;
    ASSERT_EQ(window.Create(100, 50, 800, 600, 1, "UserResize", "", platform::WS_OVERLAPPEDWINDOW, platform::SW_SHOW,
                            nullptr),
              0);
    window.SetFixedAspectRatio(true);
    test::PumpMessages();
    // The window manager has resized the window when its notices arrive, the resize first.
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window.GetHwnd()));
    SDL_SetWindowSize(sdl, 1000, 600);
    SDL_FlushEvent(SDL_WINDOWEVENT);
    test::PushWindowEvent(window.GetHwnd(), SDL_WINDOWEVENT_RESIZED, 1000, 600);
    test::PushWindowEvent(window.GetHwnd(), SDL_WINDOWEVENT_SIZE_CHANGED, 1000, 600);
    test::PumpMessages();
    platform::RECT client{};
    ASSERT_TRUE(platform::GetClientRect(window.GetHwnd(), client));
    EXPECT_EQ(client.right, 1000);
    EXPECT_EQ(client.bottom, 749);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 749);
}

// The notice reports 1366 x 768 while the window is still 800 x 600; acting on it would resize the
// window, so the size must stay unchanged.
TEST_F(CWindowTest, AResizeNoticeForASizeTheWindowNoLongerHasIsIgnored)
{
    CGameWindow window;
    ASSERT_EQ(window.Create(100, 50, 800, 600, 1, "StaleResize", "", platform::WS_OVERLAPPEDWINDOW, platform::SW_SHOW,
                            nullptr),
              0);
    window.SetFixedAspectRatio(true);
    test::PumpMessages();
    // Left over from full screen: the window is 800 x 600 again by now.
    test::PushWindowEvent(window.GetHwnd(), SDL_WINDOWEVENT_RESIZED, 1366, 768);
    test::PumpMessages();
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(static_cast<SDL_Window *>(platform::GetSdlWindow(window.GetHwnd())), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
}

TEST_F(CWindowTest, CreateFittedLetterboxesIntoASmallDesktop)
{
    // {asked width, asked height, client width, client height, x, y}
    const std::vector<std::tuple<int, int, int, int, int, int>> cases = {
        {1920, 1080, 1296, 729, 35, 0},  // wider desktop: full height, centred horizontally
        {600, 1200, 365, 729, 500, 0},   // tall game
        {4000, 1000, 1350, 338, 0, 215}, // very wide game: full width, centred vertically
        {800, 600, 800, 600, 275, 64},   // fits: unchanged
    };
    for (const auto &[askedWidth, askedHeight, width, height, x, y] : cases)
    {
        CGameWindow window;
        ASSERT_EQ(window.CreateFitted(CWindow::CENTER, CWindow::CENTER, askedWidth, askedHeight, 1, "Fitted", "",
                                      kCaptioned, platform::SW_SHOW, nullptr),
                  0)
            << askedWidth << "x" << askedHeight;
        EXPECT_EQ(window.GetWidth(), width) << askedWidth << "x" << askedHeight;
        EXPECT_EQ(window.GetHeight(), height) << askedWidth << "x" << askedHeight;
        EXPECT_EQ(window.GetX(), x) << askedWidth << "x" << askedHeight;
        EXPECT_EQ(window.GetY(), y) << askedWidth << "x" << askedHeight;
    }
}

// Sizes from "system.ini" may be anything: one no window can have is clamped to 1..16384 with one log
// line, and the fitted window then keeps the ratio of the clamped size.
TEST_F(CWindowTest, SizesNoWindowCanHaveAreClampedWithOneLogLine)
{
    // {asked width, asked height, client width, client height, x, y, logged}
    const std::vector<std::tuple<int, int, int, int, int, int, bool>> cases = {
        {INT_MIN, 600, 1, 600, 674, 64, true},  {-1, 600, 1, 600, 674, 64, true},
        {800, 99999999, 36, 729, 665, 0, true}, // 800 x 16384, letterboxed
        {-1, 99999999, 1, 729, 682, 0, true},   // 1 x 16384: never narrower than a pixel
        {99999999, -1, 1350, 1, 0, 383, true},  {INT_MAX, INT_MAX, 729, 729, 318, 0, true},
        {800, 600, 800, 600, 275, 64, false},   {0, 0, 0, 0, 0, 0, false}, // the whole screen
    };
    for (const auto &[askedWidth, askedHeight, width, height, x, y, logged] : cases)
    {
        // Labels every failure in this iteration with the asked size.
        SCOPED_TRACE(std::to_string(askedWidth) + "x" + std::to_string(askedHeight));
        tavmere::testing::LogCapture log;
        CGameWindow window;
        ASSERT_EQ(window.CreateFitted(CWindow::CENTER, CWindow::CENTER, askedWidth, askedHeight, 1, "Clamped", "",
                                      kCaptioned, platform::SW_SHOW, nullptr),
                  0);
        // Clamped sizes: 800 x 16384 fits to 729 high and 729 * 800 / 16384 = 35.6 becomes 36
        // wide; 1 x 16384 would round to 0 wide but stays 1; 16384 x 1 gives 1350 wide and stays 1
        // high. A 0 x 0 request is left alone, so the stored size stays 0 and nothing is logged.
        EXPECT_EQ(window.GetWidth(), width);
        EXPECT_EQ(window.GetHeight(), height);
        EXPECT_EQ(window.GetX(), x);
        EXPECT_EQ(window.GetY(), y);
        ASSERT_EQ(log.lines.size(), logged ? 1u : 0u);
        if (logged)
        {
            // The log line must quote the size as asked, before clamping.
            EXPECT_NE(log.lines[0].text.find(std::to_string(askedWidth) + "x" + std::to_string(askedHeight)),
                      std::string::npos)
                << log.lines[0].text;
        }
    }
    int width = 20000;
    int height = -5;
    // Returns true when either value changed: 20000 becomes the upper bound and -5 becomes 1.
    EXPECT_TRUE(CWindow::ClampClientSize(width, height));
    EXPECT_EQ(width, CWindow::MAX_CLIENT_SIZE);
    EXPECT_EQ(height, 1);
}

// Positions at the ends of the int range: the frame arithmetic stays inside it.
TEST_F(CWindowTest, PositionsAtTheEndsOfTheIntRangeDoNotOverflow)
{
    // INT_MAX - 1 plus an outer width of 816 would overflow, so the right edge is expected to stop
    // at INT_MAX. ClientToScreen stops there too, and after Move the bottom stops at INT_MAX.
    CWindow window;
    ASSERT_EQ(CreateAt(window, INT_MAX - 1, INT_MIN, 800, 600, "Far"), 0);
    platform::RECT outer{};
    ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), outer));
    EXPECT_EQ(outer.right, INT_MAX);
    EXPECT_EQ(outer.top, INT_MIN);
    platform::POINT point{INT_MAX, INT_MAX};
    ASSERT_TRUE(platform::ClientToScreen(window.GetHwnd(), point));
    EXPECT_EQ(point.x, INT_MAX);
    window.Move(INT_MIN, INT_MAX - 3, 800, 600, kCaptioned);
    ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), outer));
    EXPECT_EQ(outer.left, INT_MIN);
    EXPECT_EQ(outer.bottom, INT_MAX);
}

// Full screen stores position (0, 0) and puts WS_POPUP with WS_CLIPCHILDREN on the native window
// so it covers the desktop. Toggling back restores the stored 100, 50, the stored style and the
// 816 x 639 outer size, and leaves the window visible.
TEST_F(CWindowTest, FullScreenCoversTheDesktopAndTogglingBackRestoresTheWindow)
{
    CGameWindow window;
    ASSERT_EQ(CreateAt(window, 100, 50, 800, 600, "Full"), 0);
    window.ToggleFullscreen();
    EXPECT_TRUE(window.IsFullscreen());
    EXPECT_EQ(window.GetX(), 0);
    EXPECT_EQ(window.GetY(), 0);
    EXPECT_EQ(platform::GetWindowStyle(window.GetHwnd()), platform::WS_POPUP | platform::WS_CLIPCHILDREN);
    platform::RECT outer{};
    ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.right, 1366);
    EXPECT_EQ(outer.bottom, 768);

    window.ToggleFullscreen();
    EXPECT_FALSE(window.IsFullscreen());
    EXPECT_EQ(window.GetX(), 100);
    EXPECT_EQ(window.GetY(), 50);
    EXPECT_EQ(platform::GetWindowStyle(window.GetHwnd()), window.GetStyle());
    ASSERT_TRUE(platform::GetWindowRect(window.GetHwnd(), outer));
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 50);
    EXPECT_EQ(outer.right - outer.left, 816);
    EXPECT_EQ(outer.bottom - outer.top, 639);
    EXPECT_TRUE(platform::IsWindowVisible(window.GetHwnd()));
}
