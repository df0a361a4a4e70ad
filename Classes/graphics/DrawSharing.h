// When the drawing threads share a frame, and how many of them: decided after each frame from what its drawing
// cost, the pace the game runs at and what sharing the frames just drawn saved. No threads and no clock of its own,
// so that every decision can be driven with made-up frames.
#pragma once

#include <cstdint>

namespace tavmere
{

// What one frame's drawing took, as the drawing threads measured it. Times are in microseconds.
struct CFrameDrawing
{
    // The pixels of the draws large enough to share, and the processor time drawing them took added up over the
    // threads: about what the calling thread would take alone on a processor of its own (the time other programs
    // took meanwhile is not counted: a loaded machine does not make a frame look like one that needs the threads).
    int64_t pixels = 0;
    int64_t work = 0;
    // The draws handed to the threads; of those, how long the calling thread took from handing them out until every
    // part was back, and how long it would have taken alone (every part at the pace of the parts it drew itself).
    int64_t sharedJobs = 0;
    int64_t sharedTook = 0;
    int64_t sharedAlone = 0;
    // How long the calling thread waited for the large draws, shared or not, from start to end (what the frame's
    // drawing cost the game's pace on this machine as it runs now, others' programs included).
    int64_t took = 0;
};

class CDrawSharing
{
public:
    // A frame whose large draws add up to this many pixels pays for waking the threads when the game is not paced.
    // Below it (a text page, a tween over part of the screen) the game's own thread draws faster per processor second.
    static constexpr int64_t FRAME_PIXELS = 3 * 1024 * 1024;
    // Shared frames are judged this many at a time: a thread fewer when sharing them saved less than a tenth of the
    // time the calling thread would have taken alone.
    static constexpr int JUDGED_FRAMES = 8;
    // How long a thread count stands before one more thread is tried again.
    static constexpr int64_t TRY_MORE_AFTER = 1000000;
    // How often, while frames are shared, a few of them are drawn on one thread instead, to see which of the two gives
    // the large draws sooner on this machine now (others' programs may take the threads' processors): where one
    // thread does as well, the frames are drawn on one thread until one more is tried again.
    static constexpr int64_t PROBE_EVERY = 2000000;
    static constexpr int64_t FIRST_PROBE_AFTER = 250000;
    static constexpr int PROBE_FRAMES = 4;

    explicit CDrawSharing(int threads) { Reset(threads); }

    // Starts afresh with at most that many threads (the calling one included): every frame with enough to draw is
    // shared until the first frame ends.
    void Reset(int threads);
    // The time a frame's drawing may take for the game to keep its pace; 0 (the start) when the game is not paced
    // (it skips, or draws as fast as it can).
    void SetBudget(int64_t microseconds) { m_budget = microseconds > 0 ? microseconds : 0; }
    int64_t GetBudget() const { return m_budget; }

    // Decides the next frame from the one that just ended at now (any clock in microseconds).
    void EndFrame(const CFrameDrawing &frame, int64_t now);

    // Whether the next frame is shared, and among how many threads, the calling one included.
    bool IsShared() const { return m_shared; }
    int GetThreads() const { return m_threads; }

    // True when threads that shared the draws (took from handing them out until the last part was back) saved less
    // than a tenth of the time the calling thread would have taken alone: their parts came back late, or the calling
    // thread drew most of them itself, because the threads were not running. Where they save more, the frames come
    // sooner than on one thread, however loaded the machine.
    static bool SavedTooLittle(int64_t took, int64_t alone) { return took * 10 >= alone * 9; }

private:
    int m_maxThreads = 1;
    int m_threads = 1;
    int64_t m_budget = 0;
    bool m_shared = true;
    // The drawing time of the frames just drawn, each frame weighing half of what came before.
    int64_t m_recentWork = 0;
    // The shared frames judged so far at this thread count: their number and what their shared draws took.
    int m_judged = 0;
    int64_t m_took = 0;
    int64_t m_alone = 0;
    // When the thread count last changed, or -1 before the first frame.
    int64_t m_changed = -1;
    // The shared frames' large draws since the last probe (waited time and pixels), the probe's frames still to draw
    // on one thread and what they took, and when the last probe began.
    int64_t m_sharedWaited = 0;
    int64_t m_sharedPixels = 0;
    int m_probeLeft = 0;
    int64_t m_probeWaited = 0;
    int64_t m_probePixels = 0;
    int64_t m_probed = -1;
};

} // namespace tavmere
