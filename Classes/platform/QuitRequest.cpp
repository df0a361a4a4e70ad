// The quit request over POSIX signals and SDL's event queue.
#include "platform/QuitRequest.h"

#include "platform/MessageWake.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tavmere
{
namespace platform
{
namespace
{

// Lock-free, so that a signal handler may set it (and another thread, a watchdog).
std::atomic<int> g_requested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler sets the flag");
std::atomic<int> g_closing{0};
uint32_t g_lastLook = 0;
bool g_looked = false;
// The window system's queue is looked into no more often than this.
constexpr uint32_t LOOK_INTERVAL_MS = 50;

// A pipe whose read end a waiting watchdog polls: a byte written wakes it. Written from the signal handler
// (write is async-signal-safe), so made before the handlers are installed; both ends never block.
struct CWakePipe
{
    int read = -1;
    int write = -1;
    CWakePipe()
    {
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0)
        {
            read = ends[0];
            write = ends[1];
        }
    }
};

CWakePipe &WakePipe()
{
    static CWakePipe pipe;
    return pipe;
}

void Wake()
{
    // The message loop's sleep too, which the signal may not break when another thread takes it.
    WakeMessageWait();
    const int fd = WakePipe().write;
    if (fd >= 0)
    {
        // A full pipe already wakes the waiter.
        const int saved = errno;
        ssize_t ignored = ::write(fd, "q", 1);
        (void)ignored;
        errno = saved;
    }
}

extern "C" void OnQuitSignal(int)
{
    g_requested.store(1);
    Wake();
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
    WakePipe();
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool IsQuitFlagRaised()
{
    return g_requested.load() != 0;
}

bool IsQuitRequested()
{
    if (IsQuitFlagRaised())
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
        Wake();
    }
    return IsQuitFlagRaised();
}

void SetQuitRequested(bool requested)
{
    g_requested.store(requested ? 1 : 0);
    if (requested)
    {
        Wake();
    }
}

void SetClosing(bool closing)
{
    g_closing.store(closing ? 1 : 0);
    if (closing)
    {
        Wake();
    }
}

bool IsClosing()
{
    return g_closing.load() != 0;
}

bool WaitForQuitRequest(uint32_t milliseconds)
{
    const int fd = WakePipe().read;
    if (fd < 0)
    {
        usleep(useconds_t(std::min<uint32_t>(milliseconds, 1000)) * 1000);
    }
    else
    {
        pollfd wait = {fd, POLLIN, 0};
        poll(&wait, 1, milliseconds > INT32_MAX ? -1 : int(milliseconds));
    }
    if (fd >= 0)
    {
        char drained[64];
        while (read(fd, drained, sizeof drained) > 0)
        {}
    }
    return g_requested.load() != 0;
}

void WakeQuitWaiter()
{
    Wake();
}

void EndProcessAtOnce(int code)
{
    std::fflush(stderr);
    _exit(code);
}

} // namespace platform
} // namespace tavmere
