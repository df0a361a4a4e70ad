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
    // How long the frame took on the game's thread, from its start (the end of the frame before, or when the game's
    // pace was last given, whichever came later) to its end: what a frame costs the player on this machine as it
    // runs now, others' programs included. 0 when not measured.
    int64_t span = 0;
    // The calling thread's processor time over the span, measured in the frames of a probe drawn on one thread (0
    // elsewhere): the least time a frame drawn on one thread takes, however the machine runs it.
    int64_t cpu = 0;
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
    // How often frames that would be shared are set against frames drawn on one thread, to see which of the two gives
    // the frames sooner on this machine now (others' programs may take the threads' processors, or leave them): for
    // a while the frames are drawn in blocks, one on one thread, one shared, and so on, and until the next time the
    // frames go to one thread only where theirs took at least a sixteenth less than shared ones, judged over this
    // probe and, half as much, the ones before. What is within the measuring's noise is left to the threads: beside
    // busy processes, frames taken from threads that deliver were measured to cost up to half the frames. Each frame
    // is measured as the game ran, waking the threads included, under the same load as the other way's.
    //
    // The blocks are long, and their first frames are not counted. On a loaded machine the system favours a thread
    // that slept: the first tens of milliseconds a thread draws alone after shared frames, it draws at the pace of a
    // quiet machine, then the busy processes take their turns and its frames take up to ten times as long. Blocks of
    // a few frames took those first ones for one thread's pace, and gave the frames to one thread where the threads
    // gave them sooner by half.
    static constexpr int64_t PROBE_EVERY = 3000000;
    static constexpr int64_t FIRST_PROBE_AFTER = 250000;
    // A block's first frames are not counted; it lasts until it has counted this many frames and they took this long.
    // The probe ends after this many blocks of each way.
    static constexpr int PROBE_SETTLE_FRAMES = 2;
    static constexpr int PROBE_BLOCK_FRAMES = 3;
    static constexpr int64_t PROBE_BLOCK_TIME = 200000;
    static constexpr int PROBE_BLOCKS = 2;
    // One thread cannot draw a frame in less than the processor time it takes for one. Where shared frames come
    // sooner than that (a tenth to spare), no probe could give the frames to one thread: the probe ends as soon as its
    // one-thread frames have told that time (this many frames and this long, counted), and while the shared frames
    // keep coming that soon, the next probe comes only after this long, to measure the time again. So a machine
    // where the threads plainly pay draws its frames on one thread for a few tens of milliseconds every few seconds.
    static constexpr int64_t PROBE_CPU_TIME = 30000;
    static constexpr int64_t PROBE_EVERY_SURE = 12000000;
    // The shared frames' span that is set against one thread's processor time is their average over stretches of at
    // least this long: a process held to a share of the processors (a container's quota) draws shared frames quickly
    // for a while and then not at all until its share comes round again, every tenth of a second or so.
    static constexpr int64_t SHARED_SPAN_TIME = 500000;
    // Whether frames that took shared (on average) on the threads and alone on one thread make sharing pay.
    static bool SharingPays(int64_t shared, int64_t alone) { return shared * 15 <= alone * 16; }
    // Where the threads gave the frames clearly sooner (one thread's took a quarter longer), each probe after that
    // comes twice as long after the last, up to PROBE_EVERY_SURE: a probe costs the frames its blocks on one thread
    // lose. Once the shared frames take a quarter longer than the last probe measured them (a load came), the next
    // probe comes PROBE_EVERY after the last again.
    static bool SharingPaysClearly(int64_t shared, int64_t alone) { return shared * 5 <= alone * 4; }
    // Whether shared frames that take sharedSpan come sooner than one thread that takes aloneCpu of processor time a
    // frame could give them.
    static bool SharingSurelyPays(int64_t sharedSpan, int64_t aloneCpu)
    {
        return sharedSpan > 0 && sharedSpan * 10 < aloneCpu * 9;
    }

    explicit CDrawSharing(int threads) { Reset(threads); }

    // Starts afresh with at most that many threads (the calling one included): every frame with enough to draw is
    // shared until the first probe says otherwise.
    void Reset(int threads);
    // The time a frame's drawing may take for the game to keep its pace; 0 (the start) when the game is not paced
    // (it skips, or draws as fast as it can).
    void SetBudget(int64_t microseconds) { m_budget = microseconds > 0 ? microseconds : 0; }
    int64_t GetBudget() const { return m_budget; }

    // Decides the next frame from the one that just ended at now (any clock in microseconds).
    void EndFrame(const CFrameDrawing &frame, int64_t now);

    // Whether the next frame is shared, and among how many threads, the calling one included.
    bool IsShared() const { return m_shared; }
    // Whether the next frame's processor time is wanted (CFrameDrawing::cpu): a probe's frame drawn on one thread.
    bool WantsCpu() const { return m_probing && !m_shared; }
    int GetThreads() const { return m_threads; }

    // True when threads that shared the draws (took from handing them out until the last part was back) saved less
    // than a tenth of the time the calling thread would have taken alone: their parts came back late, or the calling
    // thread drew most of them itself, because the threads were not running. Where they save more, the frames come
    // sooner than on one thread, however loaded the machine.
    static bool SavedTooLittle(int64_t took, int64_t alone) { return took * 10 >= alone * 9; }

private:
    // How long after the last probe the next one is due.
    int64_t NextProbeAfter() const;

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
    // Whether the last probe found that the threads pay; whether a probe runs, how its frames are drawn now, the
    // frames drawn so far in this block (counted or not) and the time of those counted, what the counted frames took
    // each way (index 1 shared), how many there were and the blocks done; whether a frame ended since the start, and
    // when the last probe began (a clock may start at 0: the first probe is timed from the first frame's end).
    bool m_sharingPays = true;
    bool m_probing = false;
    bool m_probeShared = false;
    int m_blockFrames = 0;
    int64_t m_blockTook = 0;
    int64_t m_probeTook[2] = {0, 0};
    int m_probeFrames[2] = {0, 0};
    int m_probeBlocks[2] = {0, 0};
    bool m_started = false;
    int64_t m_probed = 0;
    // What a frame took shared and on one thread by the probes so far (microseconds, 0 before the first).
    int64_t m_sharedAverage = 0;
    int64_t m_aloneAverage = 0;
    // The average span of the shared frames drawn outside the probes over the last stretch of SHARED_SPAN_TIME, and
    // what the stretch under way counted so far; the calling thread's processor time a frame drawn on one thread, by
    // the last probe that measured it, and what the probe under way counted of it (microseconds, 0 before the first).
    int64_t m_sharedSpan = 0;
    int64_t m_spanTook = 0;
    int m_spanFrames = 0;
    int64_t m_aloneCpu = 0;
    int64_t m_probeCpu = 0;
    int m_probeCpuFrames = 0;
    // How long after the last probe the next one comes, and the shared frames' span the last probe measured.
    int64_t m_probeEvery = PROBE_EVERY;
    int64_t m_probedSpan = 0;
};

} // namespace tavmere
