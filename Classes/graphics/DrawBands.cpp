// The drawing threads: a small pool that takes the bands of one large draw at a time, used for the frames whose
// drawing pays for them. Between jobs a thread sleeps (after a few microseconds' look within a shared frame).
#include "graphics/DrawBands.h"

#include "platform/Clock.h"
#include "platform/ThreadWait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tavmere
{

namespace
{

// Below this many pixels a draw is made faster by one thread than by waking others for it.
constexpr int64_t kMinParallelPixels = 24 * 1024;
// A frame whose large draws add up to this many pixels pays for waking the threads: the next frame is shared.
// Below it (a text page, a tween over part of the screen) the game's own thread draws faster per processor second.
constexpr int64_t kFramePixels = 3 * 1024 * 1024;
constexpr int kMaxThreads = 16;
// Target rows are dealt to the threads in stripes this high, the same rows to the same thread every time.
constexpr int64_t kStripeRows = 32;
constexpr int kDefaultMaxThreads = 3;
// How long a thread of a shared frame looks for the next job before it sleeps: about what one large draw takes on
// one thread. Draws of a frame follow each other within a microsecond, but their parts end up to a part's time
// apart; a thread that slept through that would be woken too late for the next draw (measured: a look of 5 us
// made a hundred sprites slower on three threads than on one). Threads stop looking once the frame is presented.
constexpr auto kSpinTime = std::chrono::microseconds(20);
// The longest a draw waits for the other threads' parts before it sleeps.
constexpr auto kMaxPartWait = std::chrono::microseconds(200);

int DefaultThreads()
{
    if (const char *chosen = std::getenv("TAVMERE_DRAW_THREADS"))
    {
        char *end = nullptr;
        const long value = std::strtol(chosen, &end, 10);
        if (end != chosen && *end == '\0' && value >= 1 && value <= kMaxThreads)
            return int(value);
    }
    // One processor is left to the display server, which copies each frame while the next one is drawn.
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(int(processors) - 1, 1, kDefaultMaxThreads);
}

thread_local bool t_inBand = false;

struct CJob
{
    BandFunction draw = nullptr;
    void *context = nullptr;
    int64_t top = 0;
    int64_t rows = 0;
    // Part p is every stripe of the target whose number leaves p when divided by the number of parts.
    int parts = 0;
    // Each on a cache line of its own: the threads write them while they read the fields above.
    struct alignas(64) CClaim
    {
        std::atomic<bool> taken{false};
    };
    CClaim claimed[kMaxThreads];
    alignas(64) std::atomic<uint32_t> done{0};

    void DrawPart(int part) const
    {
        const int64_t end = top + rows;
        int64_t stripe = top / kStripeRows;
        stripe += (part - stripe % parts + parts) % parts;
        for (; stripe * kStripeRows < end; stripe += parts)
        {
            const int64_t first = std::max(stripe * kStripeRows, top);
            const int64_t last = std::min((stripe + 1) * kStripeRows, end);
            draw(context, first - top, last - top);
        }
    }

    // The thread's own part first, then any part another thread has not started; true when it drew any.
    bool Work(int own)
    {
        uint32_t finished = 0;
        for (int i = 0; i < parts; ++i)
        {
            const int part = (own + i) % parts;
            std::atomic<bool> &taken = claimed[part].taken;
            if (!taken.load(std::memory_order_relaxed) && !taken.exchange(true, std::memory_order_acq_rel))
            {
                DrawPart(part);
                ++finished;
            }
        }
        if (finished > 0)
            done.fetch_add(finished);
        return finished > 0;
    }
};

// One job at a time, in a slot the threads share. The state counts jobs: odd while job (state + 1) / 2 is open to
// the threads, even once it is done. A thread joins an open job by counting itself active and reading the state
// again; the slot is written anew only once no thread is active, so a thread that comes late to a job finds it
// closed or all of its parts taken, and never reads a slot that is being written.
//
// Threads wake only for frames whose drawing pays for them: each frame's large draws are added up, and the next
// frame is shared among the threads only when that sum reaches kFramePixels. Everywhere else a thread with nothing
// to do sleeps; in a frame that is shared it looks for the next draw for a moment first (kSpinTime).
class CDrawThreads
{
public:
    CDrawThreads() : m_threads(DefaultThreads()) {}
    ~CDrawThreads() { Stop(); }

    int GetThreads() const { return m_threads.load(); }

    void SetThreads(int threads)
    {
        threads = std::clamp(threads, 1, kMaxThreads);
        if (threads == m_threads.load())
            return;
        bool expected = false;
        while (!m_busy.compare_exchange_weak(expected, true))
        {
            expected = false;
            std::this_thread::yield();
        }
        Stop();
        m_threads = threads;
        m_busy = false;
    }

    void EndFrame()
    {
        m_shared.store(m_framePixels.exchange(0, std::memory_order_relaxed) >= kFramePixels, std::memory_order_relaxed);
        // Threads looking for the next draw go to sleep: the frame has no more.
        m_frames.fetch_add(1, std::memory_order_relaxed);
    }

    bool IsShared() const { return m_shared.load(std::memory_order_relaxed); }

    void Run(int64_t top, int64_t rows, int64_t rowPixels, BandFunction draw, void *context)
    {
        const int threads = m_threads.load(std::memory_order_relaxed);
        const int64_t pixels = rows * std::max<int64_t>(rowPixels, 1);
        if (threads < 2 || rows < 2 || pixels < kMinParallelPixels || t_inBand)
        {
            draw(context, 0, rows);
            return;
        }
        m_framePixels.fetch_add(pixels, std::memory_order_relaxed);
        bool expected = false;
        if (!m_shared.load(std::memory_order_relaxed) ||
            !m_busy.compare_exchange_strong(expected, true, std::memory_order_acquire))
        {
            draw(context, 0, rows);
            return;
        }
        Start(threads - 1);
        for (int spins = 1; m_active.load() != 0; ++spins)
            spins % 64 == 0 ? std::this_thread::yield() : platform::SpinPause();
        m_job.draw = draw;
        m_job.context = context;
        m_job.top = top;
        m_job.rows = rows;
        m_job.parts = threads;
        for (int p = 0; p < threads; ++p)
            m_job.claimed[p].taken.store(false, std::memory_order_relaxed);
        m_job.done.store(0, std::memory_order_relaxed);
        const uint64_t open = m_state.load() + 1;
        m_state.store(open);
        Signal();
        const auto start = std::chrono::steady_clock::now();
        t_inBand = true;
        m_job.Work(0);
        t_inBand = false;
        // Every part is taken, and the ones other threads draw are as large as this thread's own: they end within
        // about the time that took, unless the system took a thread away, which the wait then sleeps out.
        const auto ownPart =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        const auto finished = [&] { return m_job.done.load(std::memory_order_acquire) >= uint32_t(threads); };
        if (!platform::SpinFor(std::clamp(ownPart, kSpinTime, kMaxPartWait), finished))
        {
            m_waitingForParts.store(true);
            for (uint32_t done = m_job.done.load(); done < uint32_t(threads); done = m_job.done.load())
                platform::WaitOnWord(m_job.done, done);
            m_waitingForParts.store(false);
        }
        m_state.store(open + 1);
        m_busy.store(false, std::memory_order_release);
    }

private:
    void Start(int workers)
    {
        if (int(m_workers.size()) == workers)
            return;
        // A new thread looks for jobs published after this point: the one about to be handed out is its first.
        const uint64_t seen = m_state.load();
        for (int i = int(m_workers.size()); i < workers; ++i)
            m_workers.emplace_back([this, i, seen] { Serve(i + 1, seen); });
    }

    void Stop()
    {
        m_stop = true;
        Signal();
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
        m_stop = false;
    }

    // Tells the threads that the state changed; the system is asked to wake them only when one sleeps.
    void Signal()
    {
        m_signal.fetch_add(1);
        if (m_sleepers.load() > 0)
            platform::WakeWord(m_signal);
    }

    bool IsNewJob(uint64_t state, uint64_t seen) const { return (state & 1) != 0 && state != seen; }

    void Serve(int own, uint64_t seen)
    {
        t_inBand = true;
        const auto newJobOrStop = [&] { return m_stop.load() || IsNewJob(m_state.load(), seen); };
        while (!m_stop.load())
        {
            const uint32_t frame = m_frames.load(std::memory_order_relaxed);
            const auto lookAgain = [&] { return newJobOrStop() || m_frames.load(std::memory_order_relaxed) != frame; };
            if (!(m_shared.load(std::memory_order_relaxed) && platform::SpinFor(kSpinTime, lookAgain) &&
                  newJobOrStop()))
            {
                // Counted as sleeping before the last look, so that a job published after that look wakes it.
                const uint32_t signal = m_signal.load();
                m_sleepers.fetch_add(1);
                if (!newJobOrStop())
                    platform::WaitOnWord(m_signal, signal);
                m_sleepers.fetch_sub(1);
            }
            const uint64_t state = m_state.load();
            if (!IsNewJob(state, seen))
                continue;
            if (m_stop.load())
                return;
            m_active.fetch_add(1);
            if (m_state.load() == state && m_job.Work(own) && m_waitingForParts.load())
                platform::WakeWord(m_job.done);
            m_active.fetch_sub(1);
            seen = state;
        }
    }

    std::atomic<int> m_threads;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_shared{true};
    std::atomic<int64_t> m_framePixels{0};
    alignas(64) std::atomic<uint32_t> m_frames{0};
    // What the threads look at while they wait for a job.
    alignas(64) std::atomic<uint64_t> m_state{0};
    std::atomic<bool> m_stop{false};
    alignas(64) std::atomic<int> m_active{0};
    alignas(64) std::atomic<uint32_t> m_signal{0};
    std::atomic<int> m_sleepers{0};
    std::atomic<bool> m_waitingForParts{false};
    alignas(64) CJob m_job;
    std::vector<std::thread> m_workers;
};

CDrawThreads &Threads()
{
    static CDrawThreads threads;
    return threads;
}

} // namespace

void DrawBandsWith(int64_t top, int64_t rows, int64_t rowPixels, BandFunction draw, void *context)
{
    if (rows <= 0)
        return;
    Threads().Run(top, rows, rowPixels, draw, context);
}

void EndDrawFrame()
{
    Threads().EndFrame();
}

bool DrawFramesAreShared()
{
    return Threads().IsShared();
}

int GetDrawThreads()
{
    return Threads().GetThreads();
}

void SetDrawThreads(int threads)
{
    Threads().SetThreads(threads);
}

} // namespace tavmere
