// The quit request: raised by SIGTERM and SIGINT once the handlers are in, and by a close or quit event
// waiting in the window system's queue, which stays there for the message loop.
#include "platform/QuitRequest.h"

#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>

namespace tavmere
{
namespace
{

class QuitRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::Initialize() || SDL_WasInit(SDL_INIT_EVENTS) != 0);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        platform::SetQuitRequested(false);
    }
    void TearDown() override
    {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        platform::SetQuitRequested(false);
    }
};

TEST_F(QuitRequestTest, TerminationSignalsRaiseTheRequest)
{
    platform::InstallQuitSignalHandlers();
    for (int signal : {SIGTERM, SIGINT})
    {
        EXPECT_FALSE(platform::IsQuitRequested());
        std::raise(signal);
        EXPECT_TRUE(platform::IsQuitRequested()) << signal;
        platform::SetQuitRequested(false);
    }
}

TEST_F(QuitRequestTest, AWaitingCloseOrQuitEventRaisesItAndStaysQueued)
{
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (SDL_Event event : {close, quit})
    {
        platform::SetQuitRequested(false);
        // Nothing is queued: no look into the queue, however many pass meanwhile, raises the request.
        SDL_Delay(60); // past the interval between two looks into the queue
        EXPECT_FALSE(platform::IsQuitRequested());
        ASSERT_EQ(SDL_PushEvent(&event), 1);
        // The next look raises it (two minutes are only a guard against a look that never comes).
        const Uint32 guard = SDL_GetTicks() + 120000;
        while (!platform::IsQuitRequested() && !SDL_TICKS_PASSED(SDL_GetTicks(), guard))
            SDL_Delay(1);
        EXPECT_TRUE(platform::IsQuitRequested()) << event.type;
        EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, event.type, event.type), 1) << "left for the loop";
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

} // namespace
} // namespace tavmere
