// The message loop's wait under a video driver that cannot wait for events (the tests run under "dummy"): it sleeps
// until its time has passed, and a message posted from another thread or a quit signal taken by any thread ends it.
#include "platform/Clock.h"
#include "platform/QuitRequest.h"
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <thread>

using namespace tavmere;

namespace
{

// Long enough that a wait ended by its time, and not by what the test sends, fails the test on any machine.
constexpr uint32_t kLongWait = 60000;

class MessageWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::Initialize() || SDL_WasInit(SDL_INIT_EVENTS) != 0);
        DrainQueue();
        platform::SetQuitRequested(false);
        // A wake-up left over from before (a message posted and taken) ends one wait early: take it here.
        platform::WaitMessage(0);
    }
    void TearDown() override
    {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        DrainQueue();
        platform::SetQuitRequested(false);
    }
    static void DrainQueue()
    {
        platform::MSG message{};
        while (platform::PeekMessage(message, platform::PM_REMOVE))
        {}
    }
};

TEST_F(MessageWaitTest, AMessagePostedFromAnotherThreadEndsTheWait)
{
    std::thread poster([] { EXPECT_TRUE(platform::PostMessageFromThread(nullptr, platform::WM_USER + 7, 3, 4)); });
    const uint32_t start = platform::GetMilliseconds();
    // The message may come before the sleep starts or during it: either way the wait ends with it.
    bool came = false;
    while (!came && platform::GetMilliseconds() - start < kLongWait)
    {
        came = platform::WaitMessage(kLongWait);
        platform::MSG message{};
        came = came && platform::PeekMessage(message, platform::PM_REMOVE) && message.message == platform::WM_USER + 7;
    }
    poster.join();
    EXPECT_TRUE(came);
    EXPECT_LT(platform::GetMilliseconds() - start, kLongWait);
}

TEST_F(MessageWaitTest, AQuitSignalTakenByAnotherThreadEndsTheWait)
{
    platform::InstallQuitSignalHandlers();
    // The handler runs on the thread the signal is sent to, not on the waiting one.
    std::thread signaller([] { pthread_kill(pthread_self(), SIGTERM); });
    const uint32_t start = platform::GetMilliseconds();
    while (!platform::IsQuitRequested() && platform::GetMilliseconds() - start < kLongWait)
    {
        platform::WaitMessage(kLongWait);
    }
    signaller.join();
    EXPECT_TRUE(platform::IsQuitRequested());
    EXPECT_LT(platform::GetMilliseconds() - start, kLongWait);
}

TEST_F(MessageWaitTest, WithNothingToWakeItTheWaitLastsItsTime)
{
    for (uint32_t wait : {0u, 1u, 30u})
    {
        const uint32_t start = platform::GetMilliseconds();
        EXPECT_FALSE(platform::WaitMessage(wait)) << wait;
        EXPECT_GE(platform::GetMilliseconds() - start, wait) << wait;
    }
}

} // namespace
