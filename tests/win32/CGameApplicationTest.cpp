#include "win32/CGameApplication.h"

#include "graphics/DrawBands.h"
#include "support/PlatformTestSupport.h"
#include "win32/CFps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace tavmere;
using tavmere::test::CFakeClock;
using tavmere::test::CScopedClock;

namespace
{

class CRecordingApplication : public CGameApplication
{
public:
    CRecordingApplication() : CGameApplication(60) {}

    std::vector<std::string> log;
    int updates = 0;
    int quitAfter = 3;
    CFakeClock *clock = nullptr;
    uint32_t slowFrame = 0; // the frame whose update takes 20 ms

    void Update() override
    {
        ++updates;
        log.push_back("update" + std::string(GetFps().IsLate() ? " late" : ""));
        if (clock != nullptr && static_cast<uint32_t>(updates) == slowFrame)
        {
            clock->now += 20;
        }
        if (updates == quitAfter)
        {
            platform::PostQuitMessage(7);
        }
    }
    void Draw() override { log.push_back("draw"); }
};

std::vector<std::string> *g_messageLog = nullptr;

platform::LRESULT RecordingProcedure(platform::WindowHandle window, uint32_t message, platform::WPARAM wParam,
                                     platform::LPARAM lParam)
{
    if (message == platform::WM_USER && g_messageLog != nullptr)
    {
        g_messageLog->push_back("message");
        return 0;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

} // namespace

TEST(CGameApplication, PendingMessagesAreAllHandledBeforeAnyFrame)
{
    CFakeClock clock;
    CScopedClock scoped(clock);
    CRecordingApplication application;
    ASSERT_TRUE(platform::PostMessage(nullptr, platform::WM_USER + 1, 0, 0));
    ASSERT_TRUE(platform::PostMessage(nullptr, platform::WM_USER + 2, 0, 0));
    platform::PostQuitMessage(3);
    EXPECT_EQ(application.Run(), 0);
    EXPECT_EQ(application.updates, 0);
}

TEST(CGameApplication, FramesUpdateAndDrawUntilQuitAndALateFrameSkipsItsDraw)
{
    CFakeClock clock;
    CScopedClock scoped(clock);
    CRecordingApplication application;
    application.clock = &clock;
    application.slowFrame = 2;
    application.quitAfter = 4;
    // Run returns 0 whatever exit code the quit message carries.
    EXPECT_EQ(application.Run(), 0);
    EXPECT_EQ(application.log,
              (std::vector<std::string>{"update", "draw", "update", "draw", "update late", "update", "draw"}));
}

TEST(CGameApplication, AMessagePostedByAFrameIsDispatchedBeforeTheNextFrame)
{
    CFakeClock clock;
    CScopedClock scoped(clock);
    ASSERT_TRUE(platform::RegisterClass("LoopOrder", &RecordingProcedure));
    platform::WindowHandle window =
        platform::CreateWindow("LoopOrder", "", platform::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    class CPostingApplication : public CRecordingApplication
    {
    public:
        platform::WindowHandle target = nullptr;
        void Update() override
        {
            CRecordingApplication::Update();
            if (updates == 1)
            {
                platform::PostMessage(target, platform::WM_USER, 0, 0);
            }
        }
    } application;
    application.target = window;
    application.quitAfter = 2;
    g_messageLog = &application.log;
    EXPECT_EQ(application.Run(), 0);
    g_messageLog = nullptr;
    EXPECT_EQ(application.log, (std::vector<std::string>{"update", "draw", "message", "update", "draw"}));
    platform::DestroyWindow(window);
    platform::UnregisterClass("LoopOrder");
}

// Each frame drawn tells the drawing threads what is left of its time once the update is done (they are woken only
// for frames one thread would not draw in it); a frame that is not waited for (a skip) wants its drawing at once.
TEST(CGameApplication, EachFrameTellsTheDrawingWhatIsLeftOfItsTime)
{
    CFakeClock clock;
    CScopedClock scoped(clock);
    class CPacedApplication : public CRecordingApplication
    {
    public:
        std::vector<int64_t> budgets;
        void Update() override
        {
            CRecordingApplication::Update();
            // The second update takes 10 ms; the third frame is a skip's.
            clock->now += updates == 2 ? 10 : 0;
            GetFps().SetNoWait(updates == 3);
        }
        void Draw() override { budgets.push_back(GetDrawFrameBudget()); }
    } application;
    application.clock = &clock;
    application.quitAfter = 4;
    EXPECT_EQ(application.Run(), 0);
    SetDrawFrameBudget(0);
    EXPECT_EQ(application.budgets, (std::vector<int64_t>{16666, 6666, 0, 16666}));
}

// While the game says it has nothing to do the loop sleeps after the frame, and a message posted by another thread
// (a video's frame, a worker's result) wakes it: the message is dispatched before the next frame.
TEST(CGameApplication, AnIdleLoopSleepsUntilAMessageFromAnotherThreadComes)
{
    ASSERT_TRUE(platform::RegisterClass("IdleLoop", &RecordingProcedure));
    platform::WindowHandle window =
        platform::CreateWindow("IdleLoop", "", platform::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    class CIdleApplication : public CRecordingApplication
    {
    public:
        std::atomic<bool> sleeping{false};
        size_t messageAt = 0;
        void Update() override
        {
            CRecordingApplication::Update();
            if (messageAt == 0 && !log.empty() && std::find(log.begin(), log.end(), "message") != log.end())
            {
                messageAt = log.size();
                platform::PostQuitMessage(0);
            }
        }
        // Asleep until the message has come (a heartbeat frame meanwhile sleeps again).
        uint32_t GetIdleMilliseconds() override
        {
            const bool idle = std::find(log.begin(), log.end(), "message") == log.end();
            log.push_back(idle ? "sleep" : "awake");
            sleeping = idle;
            return idle ? UINT32_MAX : 0;
        }
    } application;
    application.quitAfter = 1000;
    g_messageLog = &application.log;
    std::thread poster([&] {
        while (!application.sleeping)
            std::this_thread::yield();
        platform::PostMessageFromThread(window, platform::WM_USER, 0, 0);
    });
    EXPECT_EQ(application.Run(), 0);
    poster.join();
    g_messageLog = nullptr;
    EXPECT_GE(application.GetIdleSleeps(), 1u);
    const std::vector<std::string> &log = application.log;
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"message", "update", "draw", "awake"}));
    // Each frame before the message went back to sleep.
    for (size_t i = 0; i + 4 < log.size(); i += 3)
    {
        EXPECT_EQ(std::vector<std::string>(log.begin() + long(i), log.begin() + long(i) + 3),
                  (std::vector<std::string>{"update", "draw", "sleep"}));
    }
    platform::DestroyWindow(window);
    platform::UnregisterClass("IdleLoop");
}
