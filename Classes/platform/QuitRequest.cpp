// The quit request over POSIX signals and SDL's event queue.
#include "platform/QuitRequest.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace tavmere
{
namespace platform
{
namespace
{

// Lock-free, so that a signal handler may set it (and another thread, a watchdog).
std::atomic<int> g_requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets the flag");
uint32_t g_lastLook = 0;
bool g_looked = false;
// The window system's queue is looked into no more often than this.
constexpr uint32_t LOOK_INTERVAL_MS = 50;

extern "C" void OnQuitSignal(int)
{
    g_requested.store(1);
}

bool IsCloseWaiting()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
    {
        return false;
    }
    SDL_PumpEvents();
    SDL_Event events[64];
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0)
    {
        return true;
    }
    const int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
    {
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE)
        {
            return true;
        }
    }
    return false;
}

} // namespace

void InstallQuitSignalHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool IsQuitRequested()
{
    if (g_requested.load() != 0)
    {
        return true;
    }
    const uint32_t now = SDL_GetTicks();
    if (g_looked && now - g_lastLook < LOOK_INTERVAL_MS)
    {
        return false;
    }
    g_looked = true;
    g_lastLook = now;
    if (IsCloseWaiting())
    {
        g_requested.store(1);
    }
    return g_requested.load() != 0;
}

void SetQuitRequested(bool requested)
{
    g_requested.store(requested ? 1 : 0);
}

} // namespace platform
} // namespace tavmere
