/*
 * Tests a Win32-style window and message layer built on SDL: window classes, creation messages,
 * the translation of pushed SDL input into key and mouse messages, the posted-message queue,
 * closing, focus, child windows, properties and OpenGL windows. Every message reaching the
 * Recorder procedure is appended to g_received, which tests compare against the expected sequence.
 * The fixture creates a shown popup at 20,30 and pumps and clears the record before each test, so
 * only the test's own messages remain. TearDown destroys the window, unregisters the class and
 * resets key states, so a key left down in one test does not carry into the next.
 */
#include "platform/Window.h"

#include "platform/Input.h"
#include "support/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <vector>

using namespace tavmere;

namespace
{

// Global because a window procedure is a plain function without user data. Each test clears it
// before use.
std::vector<platform::MSG> g_received;

// Records every message, then lets creation proceed by returning 0 for WM_CREATE. Everything else
// goes to DefWindowProc, whose default handling is what destroys the window in the close tests.
platform::LRESULT Recorder(platform::WindowHandle window, uint32_t message, platform::WPARAM wParam,
                           platform::LPARAM lParam)
{
    g_received.push_back(platform::MSG{window, message, wParam, lParam, 0});
    if (message == platform::WM_CREATE)
    {
        return 0;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// Returning -1 from WM_CREATE makes CreateWindow give back no window.
platform::LRESULT Refuser(platform::WindowHandle window, uint32_t message, platform::WPARAM wParam,
                          platform::LPARAM lParam)
{
    if (message == platform::WM_CREATE)
    {
        return -1;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

class CWindowQueueTest : public ::testing::Test
{
protected:
    platform::WindowHandle window = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(platform::RegisterClass("Recorder", &Recorder));
        int marker = 0;
        // The origin 20,30 is what the cursor and ClientToScreen checks add to client positions.
        window = platform::CreateWindow("Recorder", "test", platform::WS_POPUP, 20, 30, 200, 100, nullptr, &marker);
        ASSERT_NE(window, nullptr);
        platform::ShowWindow(window, platform::SW_SHOW);
        // Delivers the messages that showing produces, so the clear below leaves nothing from
        // setup.
        test::PumpMessages();
        g_received.clear();
    }

    void TearDown() override
    {
        platform::DestroyWindow(window);
        platform::UnregisterClass("Recorder");
        // Clears modifiers left down by a test, as AltF4ClosesTheWindowWhenNobodyHandlesIt leaves
        // Alt pressed.
        platform::ResetKeyStates();
        g_received.clear();
    }

    std::vector<uint32_t> ReceivedMessages() const
    {
        std::vector<uint32_t> messages;
        for (const platform::MSG &message : g_received)
        {
            messages.push_back(message.message);
        }
        return messages;
    }
};

} // namespace

TEST(WindowClass, ANameCanBeRegisteredOnceUntilUnregistered)
{
    EXPECT_TRUE(platform::RegisterClass("Once", &Recorder));
    // A name registers only once, unregisters only once, and an empty name is refused.
    EXPECT_FALSE(platform::RegisterClass("Once", &Recorder));
    EXPECT_TRUE(platform::UnregisterClass("Once"));
    EXPECT_FALSE(platform::UnregisterClass("Once"));
    EXPECT_FALSE(platform::RegisterClass("", &Recorder));
    EXPECT_EQ(platform::CreateWindow("Unknown", "", platform::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr), nullptr);
}

TEST(WindowClass, CreationSendsNcCreateThenCreateWithTheParameter)
{
    ASSERT_TRUE(platform::RegisterClass("Creation", &Recorder));
    g_received.clear();
    int marker = 0;
    platform::WindowHandle window =
        platform::CreateWindow("Creation", "", platform::WS_POPUP, 0, 0, 10, 10, nullptr, &marker);
    ASSERT_NE(window, nullptr);
    ASSERT_GE(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, platform::WM_NCCREATE);
    EXPECT_EQ(g_received[1].message, platform::WM_CREATE);
    EXPECT_EQ(reinterpret_cast<platform::CREATESTRUCT *>(g_received[1].lParam)->lpCreateParams, &marker);
    // A window created without being shown is not visible.
    EXPECT_FALSE(platform::IsWindowVisible(window));
    EXPECT_TRUE(platform::DestroyWindow(window));
    // The handle is stale after the first destroy, so a second destroy fails.
    EXPECT_FALSE(platform::DestroyWindow(window));
    platform::UnregisterClass("Creation");
}

TEST(WindowClass, AWindowWhoseCreateFailsIsNotMade)
{
    ASSERT_TRUE(platform::RegisterClass("Refuser", &Refuser));
    EXPECT_EQ(platform::CreateWindow("Refuser", "", platform::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr), nullptr);
    platform::UnregisterClass("Refuser");
}

TEST_F(CWindowQueueTest, KeysBecomeKeyMessagesWithTheGenericCode)
{
    test::PushKey(window, SDL_SCANCODE_LSHIFT, true);
    test::PushKey(window, SDL_SCANCODE_Q, true);
    test::PushKey(window, SDL_SCANCODE_Q, false);
    test::PushKey(window, SDL_SCANCODE_LSHIFT, false);
    // Pushed events reach the procedure only when pumped.
    test::PumpMessages();
    ASSERT_EQ(ReceivedMessages(), (std::vector<uint32_t>{platform::WM_KEYDOWN, platform::WM_KEYDOWN, platform::WM_KEYUP,
                                                         platform::WM_KEYUP}));
    // Left Shift arrives as the generic Shift code, and Q as the upper-case letter code.
    EXPECT_EQ(g_received[0].wParam, static_cast<platform::WPARAM>(platform::VK_SHIFT));
    EXPECT_EQ(g_received[1].wParam, static_cast<platform::WPARAM>('Q'));
    // Key-up messages carry the transition bits.
    EXPECT_NE(static_cast<uint32_t>(g_received[2].lParam) & 0xC0000000u, 0u);
}

TEST_F(CWindowQueueTest, AltCombinationsAreSystemKeys)
{
    test::PushKey(window, SDL_SCANCODE_LALT, true);
    test::PushKey(window, SDL_SCANCODE_RETURN, true);
    test::PumpMessages();
    ASSERT_EQ(g_received.size(), 2u);
    // Alt pressed alone is a plain key message, while Return with Alt held becomes a system key.
    EXPECT_EQ(g_received[0].message, platform::WM_KEYDOWN); // Alt alone
    EXPECT_EQ(g_received[1].message, platform::WM_SYSKEYDOWN);
    EXPECT_EQ(g_received[1].wParam, static_cast<platform::WPARAM>(platform::VK_RETURN));
    // Releases both keys so no key stays held for the rest of the run.
    test::PushKey(window, SDL_SCANCODE_RETURN, false);
    test::PushKey(window, SDL_SCANCODE_LALT, false);
    test::PumpMessages();
}

TEST_F(CWindowQueueTest, MouseEventsBecomeMouseMessagesAndMoveTheCursor)
{
    test::PushMotion(window, 15, 25);
    test::PushButton(window, SDL_BUTTON_LEFT, true, 16, 26);
    test::PushButton(window, SDL_BUTTON_LEFT, false, 16, 26);
    test::PushWheel(window, 2);
    test::PushWheel(window, -1);
    test::PumpMessages();
    // A wheel move of 2 gives two messages and -1 gives one, which makes six messages in all.
    ASSERT_EQ(ReceivedMessages(),
              (std::vector<uint32_t>{platform::WM_MOUSEMOVE, platform::WM_LBUTTONDOWN, platform::WM_LBUTTONUP,
                                     platform::WM_MOUSEWHEEL, platform::WM_MOUSEWHEEL, platform::WM_MOUSEWHEEL}));
    // Mouse positions in lParam are in client coordinates.
    EXPECT_EQ(platform::GetXLParam(g_received[0].lParam), 15);
    EXPECT_EQ(platform::GetYLParam(g_received[0].lParam), 25);
    // One message per notch, each of one wheel step.
    EXPECT_EQ(static_cast<int16_t>(platform::HiWord(g_received[3].wParam)), platform::WHEEL_DELTA);
    EXPECT_EQ(static_cast<int16_t>(platform::HiWord(g_received[4].wParam)), platform::WHEEL_DELTA);
    EXPECT_EQ(static_cast<int16_t>(platform::HiWord(g_received[5].wParam)), -platform::WHEEL_DELTA);
    const platform::POINT cursor = platform::GetCursorPos();
    // The cursor is in screen coordinates: the window origin 20,30 plus the last button position
    // 16,26 gives 36,56.
    EXPECT_EQ(cursor.x, 20 + 16);
    EXPECT_EQ(cursor.y, 30 + 26);
}

TEST_F(CWindowQueueTest, PostedMessagesKeepTheirOrderAgainstInput)
{
    // Posted messages and pushed input share one queue in arrival order.
    ASSERT_TRUE(platform::PostMessage(window, platform::WM_USER + 5, 1, 2));
    test::PushKey(window, SDL_SCANCODE_B, true);
    ASSERT_TRUE(platform::PostMessage(window, platform::WM_USER + 6, 3, 4));
    test::PumpMessages();
    ASSERT_EQ(ReceivedMessages(),
              (std::vector<uint32_t>{platform::WM_USER + 5, platform::WM_KEYDOWN, platform::WM_USER + 6}));
    EXPECT_EQ(g_received[0].wParam, 1u);
    EXPECT_EQ(g_received[0].lParam, 2);
}

TEST_F(CWindowQueueTest, PeekWithoutRemovalLeavesTheMessageAndGetMessageEndsOnQuit)
{
    platform::PostMessage(window, platform::WM_USER, 0, 0);
    platform::PostQuitMessage(9);
    platform::MSG message{};
    // Peeking without removal twice returns the same message.
    ASSERT_TRUE(platform::PeekMessage(message, platform::PM_NOREMOVE));
    EXPECT_EQ(message.message, platform::WM_USER);
    ASSERT_TRUE(platform::PeekMessage(message, platform::PM_NOREMOVE));
    EXPECT_EQ(message.message, platform::WM_USER);
    // GetMessage returns 1 for an ordinary message and 0 once it takes WM_QUIT, whose wParam
    // carries the code given to PostQuitMessage.
    EXPECT_EQ(platform::GetMessage(message), 1);
    EXPECT_EQ(platform::GetMessage(message), 0);
    EXPECT_EQ(message.message, platform::WM_QUIT);
    EXPECT_EQ(message.wParam, 9u);
}

TEST_F(CWindowQueueTest, CloseRequestsDestroyTheWindowThroughTheDefaultHandling)
{
    test::PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    test::PumpMessages();
    // The close event arrives as WM_CLOSE. Recorder passes it to DefWindowProc, which destroys the
    // window and sends WM_DESTROY.
    EXPECT_EQ(ReceivedMessages(), (std::vector<uint32_t>{platform::WM_CLOSE, platform::WM_DESTROY}));
    EXPECT_FALSE(platform::IsWindow(window));
    // A stale handle answers nothing and accepts nothing.
    EXPECT_EQ(platform::SendMessage(window, platform::WM_USER, 0, 0), 0);
    EXPECT_FALSE(platform::PostMessage(window, platform::WM_USER, 0, 0));
    platform::RECT rect{};
    EXPECT_FALSE(platform::GetWindowRect(window, rect));
}

TEST_F(CWindowQueueTest, AltF4ClosesTheWindowWhenNobodyHandlesIt)
{
    test::PushKey(window, SDL_SCANCODE_F4, true); // F4 alone does nothing
    test::PushKey(window, SDL_SCANCODE_F4, false);
    test::PumpMessages();
    EXPECT_TRUE(platform::IsWindow(window));
    // Alt is pressed first, so F4 arrives with Alt held. With Recorder passing keys to the default
    // handling, this closes the window.
    test::PushKey(window, SDL_SCANCODE_LALT, true);
    test::PushKey(window, SDL_SCANCODE_F4, true);
    test::PumpMessages();
    EXPECT_FALSE(platform::IsWindow(window));
    const std::vector<uint32_t> received = ReceivedMessages();
    ASSERT_GE(received.size(), 2u);
    // Only the last two messages are checked, since the key messages before them come first.
    EXPECT_EQ(received[received.size() - 2], platform::WM_CLOSE);
    EXPECT_EQ(received.back(), platform::WM_DESTROY);
}

TEST_F(CWindowQueueTest, FocusEventsMoveTheForegroundWindow)
{
    // ShowWindow in SetUp made this window the foreground one.
    EXPECT_EQ(platform::GetForegroundWindow(), window); // showing activates
    test::PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_LOST);
    test::PumpMessages();
    EXPECT_EQ(platform::GetForegroundWindow(), nullptr);
    // Losing focus sends WM_ACTIVATE then WM_KILLFOCUS and leaves no foreground window.
    EXPECT_EQ(ReceivedMessages(), (std::vector<uint32_t>{platform::WM_ACTIVATE, platform::WM_KILLFOCUS}));
    test::PushWindowEvent(window, SDL_WINDOWEVENT_FOCUS_GAINED);
    test::PumpMessages();
    EXPECT_EQ(platform::GetForegroundWindow(), window);
}

TEST_F(CWindowQueueTest, ChildWindowsAreVirtualAndFollowTheirParent)
{
    // The child sits at 5,6 inside the parent, which itself is at 20,30.
    platform::WindowHandle child =
        platform::CreateWindow("Recorder", "", platform::WS_CHILD, 5, 6, 50, 20, window, nullptr);
    ASSERT_NE(child, nullptr);
    // A child has no SDL window of its own.
    EXPECT_EQ(platform::GetSdlWindow(child), nullptr);
    platform::POINT point{0, 0};
    ASSERT_TRUE(platform::ClientToScreen(child, point));
    EXPECT_EQ(point.x, 20 + 5);
    EXPECT_EQ(point.y, 30 + 6);
    // Destroying the parent destroys the child.
    platform::DestroyWindow(window);
    EXPECT_FALSE(platform::IsWindow(child));
}

TEST_F(CWindowQueueTest, PropertiesAreKeptPerWindow)
{
    int value = 0;
    // Properties are looked up by name per window, and the stored pointer is returned unchanged.
    platform::SetProp(window, "core", &value);
    EXPECT_EQ(platform::GetProp(window, "core"), &value);
    EXPECT_EQ(platform::GetProp(window, "other"), nullptr);
    platform::RemoveProp(window, "core");
    EXPECT_EQ(platform::GetProp(window, "core"), nullptr);
}

TEST(WindowClass, AWindowAskedForOpenGLIsStillMadeWhereTheDriverHasNone)
{
    ASSERT_TRUE(platform::RegisterClass("OpenGL", &Recorder));
    // The OpenGL setting applies to windows created while it is on, and is turned off right away
    // so later tests get ordinary windows.
    platform::SetOpenGLWindows(true);
    platform::WindowHandle window =
        platform::CreateWindow("OpenGL", "", platform::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr);
    platform::SetOpenGLWindows(false);
    ASSERT_NE(window, nullptr);
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window));
    ASSERT_NE(sdl, nullptr);
    const bool driverHasOpenGL = SDL_GL_LoadLibrary(nullptr) == 0;
    // The window is made either way. It carries the OpenGL flag exactly when the GL library can be
    // loaded.
    EXPECT_EQ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) != 0, driverHasOpenGL);
    if (driverHasOpenGL)
    {
        // Balances the load done for the check above.
        SDL_GL_UnloadLibrary();
    }
    platform::DestroyWindow(window);
    platform::UnregisterClass("OpenGL");
}

namespace
{

// Whether a loaded shared object's path holds the text.
bool IsLoaded(const char *part)
{
    // The lambda captures nothing so it can pass as a function pointer. The needle and the found
    // flag therefore travel through the data pointer.
    std::pair<const char *, bool> search{part, false};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *wanted = static_cast<std::pair<const char *, bool> *>(data);
            // Once found, the flag stays true. Returning 0 lets the walk go on over every loaded
            // object.
            wanted->second = wanted->second || std::strstr(info->dlpi_name, wanted->first) != nullptr;
            return 0;
        },
        &search);
    return search.second;
}

} // namespace

// Under the offscreen driver a window gets OpenGL through EGL. The GL library and the driver behind it stay
// loaded once the first OpenGL window has loaded them, also after every window and the video subsystem are
// gone; in the sanitizer build the leak check at exit then sees the driver's memory as the driver's.
TEST(WindowClass, TheOpenGLDriverStaysLoadedAfterItsWindowsAreGone)
{
    // Ends the video subsystem, so it starts again under the driver set below.
    platform::Shutdown();
    const char *previous = std::getenv("SDL_VIDEODRIVER");
    // The value is copied before setenv, because setenv can invalidate the pointer getenv
    // returned.
    const std::string restore = previous != nullptr ? previous : "";
    const bool wasSet = previous != nullptr;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(platform::RegisterClass("OpenGLDriver", &Recorder));
    platform::SetOpenGLWindows(true);
    platform::WindowHandle window =
        platform::CreateWindow("OpenGLDriver", "", platform::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr);
    platform::SetOpenGLWindows(false);
    SDL_Window *sdl = static_cast<SDL_Window *>(platform::GetSdlWindow(window));
    const bool hasOpenGL = sdl != nullptr && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) != 0;
    // A context is made only when the window really has OpenGL, which decides at the end whether
    // the check runs.
    SDL_GLContext context = hasOpenGL ? SDL_GL_CreateContext(sdl) : nullptr;
    if (context != nullptr)
    {
        using ClearFunction = void (*)(unsigned int);
        auto clear = reinterpret_cast<ClearFunction>(SDL_GL_GetProcAddress("glClear"));
        ASSERT_NE(clear, nullptr);
        clear(0x00004000); // GL_COLOR_BUFFER_BIT
        SDL_GL_SwapWindow(sdl);
        SDL_GL_DeleteContext(context);
    }
    platform::DestroyWindow(window);
    platform::UnregisterClass("OpenGLDriver");
    // After this shutdown no window and no video subsystem remain, which is the state the check
    // below is about.
    platform::Shutdown();
    // The environment is restored before any skip, so later tests see the driver they started
    // with.
    if (wasSet)
    {
        setenv("SDL_VIDEODRIVER", restore.c_str(), 1);
    }
    else
    {
        unsetenv("SDL_VIDEODRIVER");
    }
    if (context == nullptr)
    {
        GTEST_SKIP() << "no OpenGL under the offscreen driver here";
    }
    // Matches any loaded object whose path contains this text.
    EXPECT_TRUE(IsLoaded("libEGL"));
}
