// The main window on a headless display with a test clock: creation with the boot, the frame's update and draw
// order, every way of closing (saved once), the end of the game, full screen by Alt+Return, the wheel, the
// screen-saver exits and the software renderer's size check.
#include "ProbeEngine.h"

#include "engine/CMainWindow.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TTween.h"
#include "foundation/TweenRegistry.h"
#include "platform/QuitRequest.h"
#include "support/PlatformTestSupport.h"
#include "win32/CFps.h"

#include <SDL.h>

namespace tavmere
{
namespace test
{
namespace
{

// Records the frame's order into the probe's calls when asked.
class COrderProbe : public CProbeEngine
{
public:
    // The current stage chain is taken from the probe and put behind a COrderStage, so this stage
    // is the one installed.
    explicit COrderProbe(CGameWindow *window) : CProbeEngine(window)
    {
        SetStageCalls(std::make_unique<COrderStage>(*this, TakeStageCalls()));
    }
    // False while booting and during earlier frames, so calls stays free of stage entries until a
    // test turns recording on.
    bool recordOrder = false;

private:
    class COrderStage : public CPassingStage
    {
    public:
        COrderStage(COrderProbe &probe, std::unique_ptr<IEngineStage> next)
            : CPassingStage(std::move(next)), m_probe(probe)
        {}

        void UpdateStage() override
        {
            if (m_probe.recordOrder)
                m_probe.calls.push_back("stage");
        }
        void DrawStage(bool & /*tagsRan*/) override
        {
            if (m_probe.recordOrder)
                m_probe.calls.push_back("draw");
        }

    private:
        COrderProbe &m_probe;
    };
};

// Counts frames and posts a quit at frameLimit, so a Run that would never end still returns.
// stoppedByLimit then tells a test the loop did not end by itself.
class CTestMainWindow : public CMainWindow
{
public:
    bool softwareRenderer = false;
    bool rendererMissing = false;
    // A loop that does not end by itself is stopped after this many frames.
    int frameLimit = 200;
    int frames = 0;
    bool stoppedByLimit = false;

    // The cast holds because CreateEngine below always makes a COrderProbe.
    COrderProbe &Probe() { return *static_cast<COrderProbe *>(GetEngine()); }

    void Update() override
    {
        CMainWindow::Update();
        // The pre-increment with == posts the quit once, during the frameLimit-th update (the
        // 200th by default).
        if (++frames == frameLimit)
        {
            stoppedByLimit = true;
            platform::PostQuitMessage(0);
        }
    }

protected:
    // CreateFitted builds the engine through this method, so softwareRenderer and rendererMissing
    // must be set on the window before that call.
    std::unique_ptr<IGameLoop> CreateEngine() override
    {
        auto engine = std::make_unique<COrderProbe>(this);
        engine->softwareRenderer = softwareRenderer;
        engine->rendererMissing = rendererMissing;
        return engine;
    }
};

class MainWindowTest : public ::testing::Test
{
protected:
    // Writes the boot file and debug settings into the shared variables singleton, which the
    // window reads when it boots. TearDown releases it.
    void SetUp() override
    {
        platform::ResetKeyStates();
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("ini.Boot", "main.iet");
        board.SetInt("ini.DebugMode", 2);
        board.SetInt("ini.DebugLevel", 3);
    }
    void TearDown() override
    {
        // Cleared first, because a close test leaves the flag set.
        platform::SetClosing(false);
        // The window and its engine go before the input and variables singletons they use are
        // released.
        m_window.reset();
        CInput::ReleaseInstance();
        CDynamicVariables::ReleaseInstance();
        TweenRegistryClear();
        platform::ResetKeyStates();
    }

    // Creates the window over a game whose main.iet is the text; 0 on success.
    int Create(const std::string &main, uint32_t style = kCaptioned, int width = 640, int height = 480)
    {
        // Rewritten on every call, so each Create boots the text it is given.
        m_directory.Write("main.iet", main);
        m_window = std::make_unique<CTestMainWindow>();
        m_window->softwareRenderer = m_softwareRenderer;
        const int result = m_window->CreateFitted(CWindow::CENTER, CWindow::CENTER, width, height, 1, "Tavmere", "",
                                                  style, platform::SW_SHOW, nullptr);
        // A failed start can still leave a window, so the handle is checked before it is shown.
        if (m_window->GetHwnd() != nullptr)
        {
            platform::ShowWindow(m_window->GetHwnd(), platform::SW_SHOW);
            platform::SetForegroundWindow(m_window->GetHwnd());
        }
        return result;
    }
    platform::WindowHandle Hwnd() { return m_window->GetHwnd(); }
    COrderProbe &Probe() { return m_window->Probe(); }
    // One turn of the loop by hand: the waiting messages, then a paced frame.
    void Step()
    {
        // Pumping first lets the pushed events reach this frame's update. Wait paces against the
        // fake clock.
        PumpMessages();
        m_window->GetFps().Wait();
        m_window->Update();
        m_window->Draw();
    }

    // The style has no maximise box or sizing frame, unlike the WS_OVERLAPPEDWINDOW used in the
    // renderer test.
    static constexpr uint32_t kCaptioned =
        platform::WS_OVERLAPPED | platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX;

    testing::TempDirectory m_directory;
    CFakeClock m_clock;
    CScopedClock m_scopedClock{m_clock};
    CFakeMetrics m_metrics;
    CScopedMetrics m_scopedMetrics{m_metrics};
    bool m_softwareRenderer = false;
    // Declared last, so it is destroyed before the fake clock and metrics above it, which outlive
    // the window.
    std::unique_ptr<CTestMainWindow> m_window;
};

TEST_F(MainWindowTest, CreationBootsTheEngineAndAMissingBootScenarioFails)
{
    ASSERT_EQ(Create("[stop]\n"), 0);
    EXPECT_NE(CInput::GetInstance(), nullptr);
    EXPECT_EQ(Probe().GetCaret().m_fileName, "main.iet");
    m_window.reset();
    CDynamicVariables::GetInstance()->SetString("ini.Boot", "missing.iet");
    // A boot file that does not exist makes Create return 1.
    EXPECT_EQ(Create("[stop]\n"), 1);
    EXPECT_NE(Hwnd(), nullptr) << "the window exists: the start-up failure box follows";
}

TEST_F(MainWindowTest, AFrameUpdatesTweensInputAndEngineInThatOrderThenDraws)
{
    ASSERT_EQ(Create("[stop]\n"), 0);
    // The boot frame runs before calls is cleared, so only the next frame is recorded.
    Step();
    COrderProbe &probe = Probe();
    probe.calls.clear();
    probe.recordOrder = true;
    std::vector<uint32_t> tweenTimes;
    TweenRegistryAdd(new TTween<int>(
        [&](int) {
            probe.calls.push_back("tween");
            tweenTimes.push_back(m_window->GetFps().GetLastTime());
        },
        0, 1, 100000, 0));
    Step();
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"tween", "stage", "draw"}));
    // The tween saw the same timestamp the pacer read in Wait, which equals the fake clock's
    // value.
    EXPECT_EQ(tweenTimes.back(), m_clock.now) << "the time stamp the pacer read";
}

TEST_F(MainWindowTest, TheDialogKeepsTheKeysFromTheInput)
{
    ASSERT_EQ(Create("[stop]\n"), 0);
    Step();
    // In DIALOG the frame does not pass the keys to the input, so a held Return stays KEY_UP.
    Probe().GetCaret().SetStatus(CCaret::STATUS::DIALOG);
    platform::SetKeyDown(platform::VK_RETURN, true);
    Step();
    EXPECT_EQ(CInput::GetInstance()->GetKeyState(platform::VK_RETURN), CInput::KEY_UP);
    Probe().GetCaret().RestoreStatus();
    Step();
    // After RestoreStatus, the next frame reads the held Return as newly pressed.
    EXPECT_EQ(CInput::GetInstance()->GetKeyState(platform::VK_RETURN), CInput::KEY_PRESSED);
    platform::SetKeyDown(platform::VK_RETURN, false);
}

TEST_F(MainWindowTest, TheEndOfTheGameClosesTheWindowWithoutTheAutosave)
{
    // [exit] ends the loop by itself. With autosave on, the only save recorded is the forced one
    // made on reaching the end.
    ASSERT_EQ(Create("[exit]\n"), 0);
    Probe().GetServices().modes.m_autosaveMode = 1;
    Probe().calls.clear();
    m_window->Run();
    EXPECT_FALSE(m_window->stoppedByLimit);
    EXPECT_EQ(Probe().calls, std::vector<std::string>{"system forced"}) << "saved once, on reaching the end";
}

TEST_F(MainWindowTest, EveryCloseRequestSavesOnceThenEndsTheLoop)
{
    struct Case
    {
        const char *name;
        std::function<void(platform::WindowHandle)> close;
    };
    const Case cases[] = {
        {"close button twice",
         [](platform::WindowHandle window) {
             PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
             PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
         }},
        {"Alt+F4",
         [](platform::WindowHandle window) {
             PushKey(window, SDL_SCANCODE_LALT, true, KMOD_LALT);
             PushKey(window, SDL_SCANCODE_F4, true, KMOD_LALT);
         }},
    };
    // Each case makes its own window and ends with reset, so one close cannot leak into the next.
    for (const Case &c : cases)
    {
        ASSERT_EQ(Create("[stop]\n"), 0);
        Probe().GetServices().modes.m_autosaveMode = 1;
        // The boot frame runs before calls is cleared.
        Step();
        Probe().calls.clear();
        platform::SetClosing(false);
        c.close(Hwnd());
        m_window->Run();
        EXPECT_FALSE(m_window->stoppedByLimit) << c.name;
        // Two close events still give one pair of saves, so a repeated request does not save
        // again.
        EXPECT_EQ(Probe().calls, (std::vector<std::string>{"autosave with backlog", "system forced"})) << c.name;
        // The close's saves call hooks, which the watchdog's grace bounds from here on.
        EXPECT_TRUE(platform::IsClosing()) << c.name;
        EXPECT_TRUE(platform::IsWindow(Hwnd())) << "the window goes with the object, not with the close";
        m_window.reset();
        platform::ResetKeyStates();
    }
}

TEST_F(MainWindowTest, AltReturnTogglesFullScreenAndDoesNotDecide)
{
    // [@] leaves the engine in CLICK_WAIT, and only a decide moves it on toward [stop].
    ASSERT_EQ(Create("[@]\n[tag data=after]\n[stop]\n"), 0);
    Step();
    ASSERT_EQ(Probe().GetStatus(), CCaret::STATUS::CLICK_WAIT);
    PushKey(Hwnd(), SDL_SCANCODE_LALT, true, KMOD_LALT);
    PushKey(Hwnd(), SDL_SCANCODE_RETURN, true, KMOD_LALT);
    // Alt+Return switches to full screen, and the status stays CLICK_WAIT, so that Return did not
    // decide.
    Step();
    EXPECT_TRUE(m_window->IsFullscreen());
    EXPECT_EQ(Probe().GetStatus(), CCaret::STATUS::CLICK_WAIT);
    // Both keys are released between toggles, so the next Alt+Return is a fresh press.
    PushKey(Hwnd(), SDL_SCANCODE_RETURN, false, KMOD_LALT);
    PushKey(Hwnd(), SDL_SCANCODE_LALT, false);
    Step();
    PushKey(Hwnd(), SDL_SCANCODE_LALT, true, KMOD_LALT);
    PushKey(Hwnd(), SDL_SCANCODE_RETURN, true, KMOD_LALT);
    // A second Alt+Return switches back.
    Step();
    EXPECT_FALSE(m_window->IsFullscreen());
    PushKey(Hwnd(), SDL_SCANCODE_RETURN, false, KMOD_LALT);
    PushKey(Hwnd(), SDL_SCANCODE_LALT, false);
    Step();
    // Return alone decides.
    PushKey(Hwnd(), SDL_SCANCODE_RETURN, true);
    // Return without Alt decides, and the run reaches [stop].
    Step();
    EXPECT_EQ(Probe().GetStatus(), CCaret::STATUS::STOP);
    PushKey(Hwnd(), SDL_SCANCODE_RETURN, false);
    Step();
}

TEST_F(MainWindowTest, OnlyASingleWheelNotchCounts)
{
    ASSERT_EQ(Create("[stop]\n"), 0);
    CInput *input = CInput::GetInstance();
    // The value goes into the high word of WPARAM. 120 is one notch up, and 65416 is -120 read as
    // unsigned 16 bits, one notch down. 240 (two notches) and 0 set neither key.
    const std::vector<std::pair<uint32_t, int>> cases = {
        {120, CInput::KEY_WHEEL_UP}, {65416, CInput::KEY_WHEEL_DOWN}, {240, -1}, {0, -1}};
    for (const auto &c : cases)
    {
        // Reset clears both wheel keys, so only the current message is seen.
        input->Reset();
        platform::SendMessage(Hwnd(), platform::WM_MOUSEWHEEL, static_cast<platform::WPARAM>(c.first) << 16, 0);
        for (int key : {CInput::KEY_WHEEL_UP, CInput::KEY_WHEEL_DOWN})
            EXPECT_EQ(input->GetKeyState(key), key == c.second ? CInput::KEY_PRESSED : CInput::KEY_UP) << c.first;
    }
}

TEST_F(MainWindowTest, SkippingTurnsFramePacingOff)
{
    ASSERT_EQ(Create("[stop]\n"), 0);
    Step();
    EXPECT_FALSE(m_window->GetFps().IsNoWait());
    // With Control held, the frame turns pacing off. Releasing it turns pacing back on at the next
    // frame.
    platform::SetKeyDown(platform::VK_CONTROL, true);
    Step();
    EXPECT_TRUE(m_window->GetFps().IsNoWait());
    platform::SetKeyDown(platform::VK_CONTROL, false);
    Step();
    EXPECT_FALSE(m_window->GetFps().IsNoWait());
}

TEST_F(MainWindowTest, AScreenSaverEndsOnAnyInput)
{
    // Screen-saver mode: each case must end Run by itself rather than by the frame limit.
    CDynamicVariables::GetInstance()->SetBool("ini.ScreenSaver", true);
    struct Case
    {
        const char *name;
        std::function<void(platform::WindowHandle)> input;
    };
    const Case cases[] = {
        {"key", [](platform::WindowHandle w) { PushKey(w, SDL_SCANCODE_X, true); }},
        {"button", [](platform::WindowHandle w) { PushButton(w, SDL_BUTTON_LEFT, true, 5, 5); }},
        {"middle button", [](platform::WindowHandle w) { PushButton(w, SDL_BUTTON_MIDDLE, true, 5, 5); }},
        {"wheel", [](platform::WindowHandle w) { PushWheel(w, -1); }},
        {"Alt key", [](platform::WindowHandle w) { PushKey(w, SDL_SCANCODE_LALT, true, KMOD_LALT); }},
        {"move away",
         [](platform::WindowHandle w) {
             // The first motion is recorded, the repeat changes nothing, and the move to (11, 10)
             // ends the loop.
             PushMotion(w, 10, 10);
             PushMotion(w, 10, 10);
             PushMotion(w, 11, 10);
         }},
    };
    for (const Case &c : cases)
    {
        ASSERT_EQ(Create("[stop]\n"), 0);
        c.input(Hwnd());
        m_window->Run();
        EXPECT_FALSE(m_window->stoppedByLimit) << c.name;
        m_window.reset();
        platform::ResetKeyStates();
    }

    // The first position is only recorded, and the same position again changes nothing.
    ASSERT_EQ(Create("[stop]\n"), 0);
    // Lowered to 5 so that the loop expected not to end stops after five frames.
    m_window->frameLimit = 5;
    PushMotion(Hwnd(), 10, 10);
    PushMotion(Hwnd(), 10, 10);
    m_window->Run();
    EXPECT_TRUE(m_window->stoppedByLimit);
}

TEST_F(MainWindowTest, TheSoftwareRendererNeedsTheAskedSize)
{
    m_softwareRenderer = true;
    // The asked 800x600 is larger than this 640x480 desktop.
    m_metrics.desktop = {640, 480};
    ::testing::internal::CaptureStderr();
    // Create returns 1, and the failure text goes to stderr.
    EXPECT_EQ(Create("[stop]\n", kCaptioned, 800, 600), 1);
    // Titled as the other start-up errors, with the sizes; WinMain shows no second box after it.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "起動エラー: デスクトップ解像度が不足しているため起動できません。"),
              std::string::npos);
    EXPECT_NE(Hwnd(), nullptr);
    // The window has already shown its own failure, so HasToldFailure is set.
    EXPECT_TRUE(m_window->HasToldFailure());
    m_window.reset();

    // At the asked size the window loses its maximise box and sizing frame.
    m_metrics.desktop = {1366, 768};
    // On a large enough desktop the same renderer starts, and the style is trimmed from
    // WS_OVERLAPPEDWINDOW.
    ASSERT_EQ(Create("[stop]\n", platform::WS_OVERLAPPEDWINDOW, 800, 600), 0);
    const uint32_t style = platform::GetWindowStyle(Hwnd());
    EXPECT_EQ(style & (platform::WS_MAXIMIZEBOX | platform::WS_THICKFRAME), 0u);
    EXPECT_NE(style & platform::WS_CAPTION, 0u);
}

TEST_F(MainWindowTest, AWindowLargerThanAskedIsNotTooSmall)
{
    // A width the window system cannot make is raised to one pixel: the window is larger than asked, and fits.
    m_softwareRenderer = true;
    m_metrics.desktop = {1366, 768};
    ::testing::internal::CaptureStderr();
    // Create returns 0, and no desktop-size error is printed.
    EXPECT_EQ(Create("[stop]\n", kCaptioned, -5, 600), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("デスクトップ解像度が不足しているため起動できません。"),
              std::string::npos);
}

TEST_F(MainWindowTest, WithoutARendererTheStartFailsBeforeTheBoot)
{
    m_directory.Write("main.iet", "[stop]\n");
    m_window = std::make_unique<CTestMainWindow>();
    // Set before CreateFitted, which builds the engine and reads the flag.
    m_window->rendererMissing = true;
    ::testing::internal::CaptureStderr();
    // The start fails with 1, and the renderer error is printed with the start-up error title.
    EXPECT_EQ(m_window->CreateFitted(CWindow::CENTER, CWindow::CENTER, 640, 480, 1, "Tavmere", "", kCaptioned,
                                     platform::SW_SHOW, nullptr),
              1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("起動エラー: No renderer could start"), std::string::npos);
    EXPECT_NE(Hwnd(), nullptr);
    EXPECT_TRUE(m_window->HasToldFailure()) << "its own box tells it: no start-up failure box follows";
    // The empty file name shows the boot never ran.
    EXPECT_EQ(Probe().GetCaret().m_fileName, "") << "the engine is not booted";
}

} // namespace
} // namespace test
} // namespace tavmere
