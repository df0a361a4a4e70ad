// The sharing of frames among the drawing threads: paced frames only when one thread would not draw them in time,
// and a thread fewer whenever sharing stops paying (the machine does not run the threads when they are woken).
#include "graphics/DrawSharing.h"

#include <algorithm>

namespace tavmere
{

void CDrawSharing::Reset(int threads)
{
    m_maxThreads = std::max(threads, 1);
    m_threads = m_maxThreads;
    m_shared = true;
    m_recentWork = 0;
    m_judged = 0;
    m_took = 0;
    m_alone = 0;
    m_changed = -1;
    m_sharedWaited = 0;
    m_sharedPixels = 0;
    m_probeLeft = 0;
    m_probeWaited = 0;
    m_probePixels = 0;
    m_probed = -1;
}

void CDrawSharing::EndFrame(const CFrameDrawing &frame, int64_t now)
{
    if (m_changed < 0)
        m_changed = now;
    if (m_probed < 0)
        m_probed = now - PROBE_EVERY + FIRST_PROBE_AFTER;
    if (m_probeLeft > 0)
    {
        // A frame of the probe, drawn on one thread.
        m_probeWaited += frame.took;
        m_probePixels += frame.pixels;
        if (frame.pixels > 0 && --m_probeLeft == 0)
        {
            // Per pixel, one thread gave the draws as soon as the shared frames did: the threads deliver nothing.
            if (m_probeWaited * m_sharedPixels <= m_sharedWaited * m_probePixels && m_threads > 1)
            {
                m_threads = 1;
                m_changed = now;
            }
            m_sharedWaited = 0;
            m_sharedPixels = 0;
        }
    }
    else if (m_shared && frame.took > 0)
    {
        m_sharedWaited += frame.took;
        m_sharedPixels += frame.pixels;
    }
    if (frame.sharedJobs > 0)
    {
        m_took += frame.sharedTook;
        m_alone += frame.sharedAlone;
        if (++m_judged >= JUDGED_FRAMES)
        {
            // Judged over several frames: one part held up now and then costs less than the threads save.
            if (SavedTooLittle(m_took, m_alone) && m_threads > 1)
            {
                --m_threads;
                m_changed = now;
            }
            m_judged = 0;
            m_took = 0;
            m_alone = 0;
        }
    }
    // The load that took the threads away may have gone: one more is tried now and then.
    if (m_threads < m_maxThreads && now - m_changed >= TRY_MORE_AFTER)
    {
        ++m_threads;
        m_changed = now;
        m_judged = 0;
        m_took = 0;
        m_alone = 0;
    }

    m_recentWork = (m_recentWork + frame.work) / 2;
    bool wanted;
    if (m_budget == 0)
    {
        // A game that is not paced wants every frame as soon as it can be had.
        wanted = frame.pixels >= FRAME_PIXELS;
    }
    else
    {
        // Shared once one thread's drawing takes more than half the frame's time, and kept shared down to 0.4 of it,
        // so that a frame near the line does not go back and forth (shared parts add up to a little more).
        const int64_t expected = std::max(m_recentWork, frame.work);
        wanted = m_shared ? expected * 5 > m_budget * 2 : expected * 2 > m_budget;
    }
    // Shared frames measured since the last probe (by a clock: made-up frames without one are never probed) are
    // set against a few drawn on one thread.
    if (wanted && m_threads > 1 && m_probeLeft == 0 && m_sharedPixels > 0 && m_sharedWaited > 0 &&
        now - m_probed >= PROBE_EVERY)
    {
        m_probeLeft = PROBE_FRAMES;
        m_probeWaited = 0;
        m_probePixels = 0;
        m_probed = now;
    }
    m_shared = wanted && m_threads > 1 && m_probeLeft == 0;
}

} // namespace tavmere
