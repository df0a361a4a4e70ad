// Showing a window's surface. On X11 the server copies each part shown out of the shared memory itself, and SDL
// waits for that copy to end; a thread of its own does the waiting, so that the server's copy of one frame
// overlaps the drawing of the next.
#include "platform/Window.h"

#include "platform/Clock.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tavmere
{
namespace platform
{

namespace
{

// How long the thread looks for the next frame before it sleeps.
constexpr auto kLookAhead = std::chrono::microseconds(250);
// How long a wait for the display spins before it sleeps.
constexpr auto kWaitBeforeSleep = std::chrono::microseconds(2000);

class CPresenter
{
public:
    ~CPresenter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_request.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Present(SDL_Window *window, std::vector<SDL_Rect> parts)
    {
        Wait();
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Serve(); });
        bool sleeping;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_window = window;
            m_parts = std::move(parts);
            m_busy.store(true, std::memory_order_relaxed);
            m_pending.store(true, std::memory_order_release);
            sleeping = m_sleeping;
        }
        if (sleeping)
            m_request.notify_one();
    }

    void Wait()
    {
        // The display's copy takes a fraction of a millisecond, and the next frame waits for nothing else: a wake-up
        // after a sleep would cost it more than spinning for that long.
        if (SpinFor(kWaitBeforeSleep, [this] { return !m_busy.load(std::memory_order_acquire); }))
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return !m_busy.load(std::memory_order_acquire); });
    }

private:
    void Serve()
    {
        for (;;)
        {
            // Frames drawn faster than the display takes them follow each other closely: the thread looks for the
            // next one for a moment before it sleeps, which spares both threads a wake-up on every frame.
            SpinFor(kLookAhead, [this] { return m_pending.load(std::memory_order_acquire); });
            std::unique_lock<std::mutex> lock(m_mutex);
            m_sleeping = true;
            m_request.wait(lock, [this] { return m_pending.load() || m_stop; });
            m_sleeping = false;
            if (m_stop && !m_pending.load())
                return;
            m_pending.store(false, std::memory_order_relaxed);
            SDL_Window *window = m_window;
            const std::vector<SDL_Rect> parts = std::move(m_parts);
            lock.unlock();
            SDL_UpdateWindowSurfaceRects(window, parts.data(), static_cast<int>(parts.size()));
            lock.lock();
            m_busy.store(false, std::memory_order_release);
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_request;
    std::condition_variable m_done;
    std::thread m_thread;
    SDL_Window *m_window = nullptr;
    std::vector<SDL_Rect> m_parts;
    std::atomic<bool> m_pending{false};
    bool m_sleeping = false;
    bool m_stop = false;
    std::atomic<bool> m_busy{false};
};

CPresenter &Presenter()
{
    static CPresenter presenter;
    return presenter;
}

std::atomic<bool> g_alwaysOnThread{false};

} // namespace

// Only where SDL's update waits for a display server that copies the parts itself is a thread worth it.
bool PresentsOnItsOwnThread()
{
    const char *driver = SDL_GetCurrentVideoDriver();
    return g_alwaysOnThread.load() || (driver != nullptr && SDL_strcmp(driver, "x11") == 0);
}

void SetPresentsOnItsOwnThread(bool always)
{
    WaitForWindowPresent();
    g_alwaysOnThread = always;
}

void PresentWindowParts(WindowHandle window, const std::vector<RECT> &parts)
{
    SDL_Window *sdl = static_cast<SDL_Window *>(GetSdlWindow(window));
    if (sdl == nullptr || parts.empty())
        return;
    std::vector<SDL_Rect> rects;
    rects.reserve(parts.size());
    for (const RECT &part : parts)
        rects.push_back(SDL_Rect{part.left, part.top, part.right - part.left, part.bottom - part.top});
    if (PresentsOnItsOwnThread())
    {
        Presenter().Present(sdl, std::move(rects));
        return;
    }
    WaitForWindowPresent();
    SDL_UpdateWindowSurfaceRects(sdl, rects.data(), static_cast<int>(rects.size()));
}

void WaitForWindowPresent()
{
    Presenter().Wait();
}

} // namespace platform
} // namespace tavmere
