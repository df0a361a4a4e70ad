// The drawing threads: a small pool that takes the bands of one large draw at a time, used for the frames whose
// drawing needs them (CDrawSharing decides which, and on how many threads). Between jobs a thread sleeps (after a
// few microseconds' look within a shared frame).
#include "graphics/DrawBands.h"

#include "graphics/DrawSharing.h"
#include "platform/Clock.h"
#include "platform/Processors.h"
#include "platform/ThreadWait.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tavmere
{

namespace
{

using Clock = std::chrono::steady_clock;

// Below this many pixels a draw is made faster by one thread than by waking others for it.
constexpr int64_t kMinParallelPixels = 24 * 1024;
constexpr int kMaxThreads = 16;
constexpr int64_t kStripeRows = DRAW_STRIPE_ROWS;
constexpr int kDefaultMaxThreads = 3;
// How long a thread of a shared frame looks for the next job before it sleeps: about what one large draw takes on
// one thread. Draws of a frame follow each other within a microsecond, but their parts end up to a part's time
// apart; a thread that slept through that would be woken too late for the next draw (measured: a look of 5 us
// made a hundred sprites slower on three threads than on one). Threads stop looking once the frame is presented.
constexpr auto kSpinTime = std::chrono::microseconds(20);
// The longest a draw waits for the other threads' parts before it sleeps.
constexpr auto kMaxPartWait = std::chrono::microseconds(200);

// The stripe of the target that holds a row (rows above the target's top too).
int64_t StripeOf(int64_t row)
{
    return row >= 0 ? row / kStripeRows : -((-row + kStripeRows - 1) / kStripeRows);
}

int64_t Nanoseconds(Clock::duration time)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
}

int DefaultThreads()
{
    if (const char *chosen = std::getenv("TAVMERE_DRAW_THREADS"))
    {
        char *end = nullptr;
        const long value = std::strtol(chosen, &end, 10);
        if (end != chosen && *end == '\0' && value >= 1 && value <= kMaxThreads)
            return int(value);
    }
    // One processor is left to the display server, which copies each frame while the next one is drawn. The count is
    // of the processors the process may use: in a container held to one processor's time, threads that shared a frame
    // would each wait for their turn of it, and give fewer frames than one (measured: 0.62-1.03 of one thread's).
    return std::clamp(platform::GetUsableProcessors() - 1, 1, kDefaultMaxThreads);
}

thread_local bool t_inBand = false;

struct CJob
{
    BandFunction draw = nullptr;
    void *context = nullptr;
    int64_t top = 0;
    int64_t rows = 0;
    // The job's rows cut at the target's stripes: the parts the threads take one at a time, in order, each thread
    // the next part no thread has taken. A thread that starts late (or is taken off its processor) draws fewer parts
    // instead of holding the others up with a share set aside for it.
    int64_t parts = 0;
    // Each on a cache line of its own: the threads write them while they read the fields above.
    alignas(64) std::atomic<int64_t> next{0};
    alignas(64) std::atomic<uint32_t> done{0};
    // The processor time the parts took, added up over the threads, in nanoseconds, when measured.
    bool measured = false;
    std::atomic<int64_t> work{0};

    void Open(BandFunction function, void *functionContext, int64_t firstRow, int64_t rowCount, bool measure)
    {
        measured = measure;
        draw = function;
        context = functionContext;
        top = firstRow;
        rows = rowCount;
        parts = StripeOf(top + rows - 1) - StripeOf(top) + 1;
        next.store(0, std::memory_order_relaxed);
        done.store(0, std::memory_order_relaxed);
        work.store(0, std::memory_order_relaxed);
    }

    bool IsDone() const { return done.load(std::memory_order_acquire) >= uint32_t(parts); }

    // Draws parts until none is left; the number it drew.
    uint32_t Work()
    {
        const uint64_t start = measured ? platform::GetThreadCpuNanoseconds() : 0;
        uint32_t finished = 0;
        const int64_t firstStripe = StripeOf(top);
        for (int64_t part = next.fetch_add(1, std::memory_order_relaxed); part < parts;
             part = next.fetch_add(1, std::memory_order_relaxed))
        {
            const int64_t stripe = firstStripe + part;
            const int64_t first = std::max(stripe * kStripeRows, top);
            const int64_t last = std::min((stripe + 1) * kStripeRows, top + rows);
            draw(context, first - top, last - top);
            ++finished;
        }
        if (finished > 0)
        {
            if (measured)
                work.fetch_add(int64_t(platform::GetThreadCpuNanoseconds() - start), std::memory_order_relaxed);
            done.fetch_add(finished);
        }
        return finished;
    }
};

// What the frame's drawing took so far, added to by every thread that draws (times in nanoseconds).
struct CFrameCounts
{
    std::atomic<int64_t> pixels{0};
    std::atomic<int64_t> work{0};
    std::atomic<int64_t> sharedJobs{0};
    std::atomic<int64_t> sharedTook{0};
    std::atomic<int64_t> sharedAlone{0};

    CFrameDrawing Take()
    {
        CFrameDrawing frame;
        frame.pixels = pixels.exchange(0, std::memory_order_relaxed);
        frame.work = work.exchange(0, std::memory_order_relaxed) / 1000;
        frame.sharedJobs = sharedJobs.exchange(0, std::memory_order_relaxed);
        frame.sharedTook = sharedTook.exchange(0, std::memory_order_relaxed) / 1000;
        frame.sharedAlone = sharedAlone.exchange(0, std::memory_order_relaxed) / 1000;
        return frame;
    }
};

// One job at a time, in a slot the threads share. The state counts jobs: odd while job (state + 1) / 2 is open to
// the threads, even once it is done. A thread joins an open job by counting itself active and reading the state
// again; the slot is written anew only once no thread is active, so a thread that comes late to a job finds it
// closed or all of its parts taken, and never reads a slot that is being written.
//
// Threads wake only for frames that need them: each frame's large draws are measured, and CDrawSharing decides
// from that whether the next frame is shared and among how many threads. Everywhere else a thread with nothing to
// do sleeps; in a frame that is shared it looks for the next draw for a moment first (kSpinTime). The decision
// is the game's thread's alone (it ends frames and sets the pace and the threads): the drawing reads its outcome.
class CDrawThreads
{
public:
    CDrawThreads() : m_threads(DefaultThreads()), m_sharing(m_threads.load()) { PublishSharing(); }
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
        m_sharing.Reset(threads);
        PublishSharing();
        m_frame.Take();
        m_busy = false;
    }

    void SetBudget(int64_t microseconds)
    {
        // The frame loop gives the pace once it has waited for the frame's turn and updated the game: the frame's
        // drawing starts about now.
        m_frameStart = platform::GetMicroseconds();
        if (m_cpuStart > 0)
            m_cpuStart = platform::GetThreadCpuNanoseconds();
        m_sharing.SetBudget(microseconds);
        m_paced.store(microseconds > 0, std::memory_order_relaxed);
    }

    int64_t GetBudget() const { return m_sharing.GetBudget(); }

    void EndFrame()
    {
        // The engine's clock (the one the frame loop paces by, which a test may drive), widened past its 32-bit wrap:
        // a thread taken away is tried again after so much of the game's time.
        const uint32_t now = platform::GetMilliseconds();
        m_clock += m_clockStarted ? uint32_t(now - m_clockLast) : 0;
        m_clockStarted = true;
        m_clockLast = now;
        // What the frame took is measured by the system's clock, which the game's time does not stop.
        const uint64_t end = platform::GetMicroseconds();
        CFrameDrawing frame = m_frame.Take();
        frame.span = m_frameStart > 0 ? int64_t(end - m_frameStart) : 0;
        m_frameStart = end;
        if (m_cpuStart > 0)
            frame.cpu = int64_t(platform::GetThreadCpuNanoseconds() - m_cpuStart) / 1000;
        m_sharing.EndFrame(frame, int64_t(m_clock) * 1000);
        // The processor time is read only for the frames that want it: a read is a call into the system.
        m_cpuStart = m_sharing.WantsCpu() ? std::max<uint64_t>(platform::GetThreadCpuNanoseconds(), 1) : 0;
        PublishSharing();
        // Threads looking for the next draw go to sleep: the frame has no more.
        m_frames.fetch_add(1, std::memory_order_relaxed);
    }

    int SharedAmong() const { return m_sharedAmong.load(std::memory_order_relaxed); }

    void Run(int64_t top, int64_t rows, int64_t rowPixels, BandFunction draw, void *context)
    {
        const int64_t pixels = rows * std::max<int64_t>(rowPixels, 1);
        if (rows < 2 || pixels < kMinParallelPixels || t_inBand)
        {
            draw(context, 0, rows);
            return;
        }
        m_frame.pixels.fetch_add(pixels, std::memory_order_relaxed);
        const int threads = SharedAmong();
        bool expected = false;
        if (threads < 2 || StripeOf(top) == StripeOf(top + rows - 1) ||
            !m_busy.compare_exchange_strong(expected, true, std::memory_order_acquire))
        {
            RunAlone(top, rows, rowPixels >= DRAW_DEEP_ROW_PIXELS, draw, context);
            return;
        }
        Start(m_threads.load(std::memory_order_relaxed) - 1);
        for (int spins = 1; m_active.load() != 0; ++spins)
            spins % 64 == 0 ? std::this_thread::yield() : platform::SpinPause();
        m_job.Open(draw, context, top, rows, m_paced.load(std::memory_order_relaxed));
        const uint64_t open = m_state.load() + 1;
        m_state.store(open);
        Signal(threads - 1);
        const Clock::time_point start = Clock::now();
        t_inBand = true;
        const uint32_t ownParts = m_job.Work();
        t_inBand = false;
        // Every part is taken, and the ones other threads still draw are as large as this thread's: they end within
        // about the time one took, unless the system took a thread away, which the wait then sleeps out.
        const Clock::time_point ownEnd = Clock::now();
        const auto ownPart =
            std::chrono::duration_cast<std::chrono::microseconds>(ownEnd - start) / std::max<uint32_t>(ownParts, 1);
        if (!platform::SpinFor(std::clamp(ownPart, kSpinTime, kMaxPartWait), [&] { return m_job.IsDone(); }))
        {
            m_waitingForParts.store(true);
            for (uint32_t done = m_job.done.load(); done < uint32_t(m_job.parts); done = m_job.done.load())
                platform::WaitOnWord(m_job.done, done);
            m_waitingForParts.store(false);
        }
        // Alone, this thread would have drawn every part at the pace of its own. (When the other threads took every
        // part, there is no pace to go by: the job is left out of the judgement, which it would only pass.)
        m_frame.work.fetch_add(m_job.work.load(std::memory_order_relaxed), std::memory_order_relaxed);
        if (ownParts > 0)
        {
            m_frame.sharedJobs.fetch_add(1, std::memory_order_relaxed);
            m_frame.sharedTook.fetch_add(Nanoseconds(Clock::now() - start), std::memory_order_relaxed);
            m_frame.sharedAlone.fetch_add(Nanoseconds(ownEnd - start) * m_job.parts / ownParts,
                                          std::memory_order_relaxed);
        }
        m_state.store(open + 1);
        m_busy.store(false, std::memory_order_release);
    }

private:
    void PublishSharing()
    {
        m_sharedAmong.store(m_sharing.IsShared() ? m_sharing.GetThreads() : 1, std::memory_order_relaxed);
    }

    void Start(int workers)
    {
        if (int(m_workers.size()) == workers)
            return;
        // A new thread looks for jobs published after this point: the one about to be handed out is its first.
        const uint64_t seen = m_state.load();
        for (int i = int(m_workers.size()); i < workers; ++i)
            m_workers.emplace_back([this, seen] { Serve(seen); });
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

    // A draw of a frame that is not shared, or made while another thread's draw holds the threads: made here (a
    // stripe at a time when striped, as the threads would), and measured as what the frame's drawing costs one
    // thread. Draws it makes inside are made here too.
    void RunAlone(int64_t top, int64_t rows, bool striped, BandFunction draw, void *context)
    {
        const bool measured = m_paced.load(std::memory_order_relaxed);
        const uint64_t start = measured ? platform::GetThreadCpuNanoseconds() : 0;
        t_inBand = true;
        for (int64_t first = top; first < top + rows;)
        {
            const int64_t last = striped ? std::min((StripeOf(first) + 1) * kStripeRows, top + rows) : top + rows;
            draw(context, first - top, last - top);
            first = last;
        }
        t_inBand = false;
        if (measured)
            m_frame.work.fetch_add(int64_t(platform::GetThreadCpuNanoseconds() - start), std::memory_order_relaxed);
    }

    // Tells the threads that the state changed; the system is asked to wake (up to count of) them only when one
    // sleeps.
    void Signal(int count = INT_MAX)
    {
        m_signal.fetch_add(1);
        if (m_sleepers.load() > 0)
            platform::WakeWord(m_signal, count);
    }

    bool IsNewJob(uint64_t state, uint64_t seen) const { return (state & 1) != 0 && state != seen; }

    void Serve(uint64_t seen)
    {
        t_inBand = true;
        const auto newJobOrStop = [&] { return m_stop.load() || IsNewJob(m_state.load(), seen); };
        while (!m_stop.load())
        {
            const uint32_t frame = m_frames.load(std::memory_order_relaxed);
            const auto lookAgain = [&] { return newJobOrStop() || m_frames.load(std::memory_order_relaxed) != frame; };
            if (!(SharedAmong() > 1 && platform::SpinFor(kSpinTime, lookAgain) && newJobOrStop()))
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
            if (m_state.load() == state && m_job.Work() > 0 && m_waitingForParts.load())
                platform::WakeWord(m_job.done);
            m_active.fetch_sub(1);
            seen = state;
        }
    }

    std::atomic<int> m_threads;
    std::atomic<bool> m_busy{false};
    CDrawSharing m_sharing;
    // The engine's clock at the last frame's end, and the milliseconds counted since the first.
    bool m_clockStarted = false;
    uint32_t m_clockLast = 0;
    uint64_t m_clock = 0;
    // When the frame being drawn began by the system's clock (in microseconds); 0 until a frame ended or the pace was
    // given.
    uint64_t m_frameStart = 0;
    // The game's thread's processor time when that frame began, for a frame whose processor time is measured; 0 for
    // any other.
    uint64_t m_cpuStart = 0;
    // The threads the frame is shared among, the calling one included; 1 when it is drawn on the calling thread (and
    // always when there is one thread). What the drawing reads of m_sharing.
    std::atomic<int> m_sharedAmong{1};
    // The drawing's processor time is measured only for a paced game: the only decision that reads it.
    std::atomic<bool> m_paced{false};
    CFrameCounts m_frame;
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
    return Threads().SharedAmong() > 1;
}

int GetDrawThreadsInUse()
{
    return Threads().SharedAmong();
}

void SetDrawFrameBudget(int64_t microseconds)
{
    Threads().SetBudget(microseconds);
}

int64_t GetDrawFrameBudget()
{
    return Threads().GetBudget();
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
