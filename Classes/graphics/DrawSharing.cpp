// The sharing of frames among the drawing threads: paced frames only when one thread would not draw them in time,
// a thread fewer whenever sharing stops paying (the machine does not run the threads when they are woken), and
// none while frames drawn in turn on one thread and shared say the threads give the frames no sooner.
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
    m_sharingPays = true;
    m_probing = false;
    m_sharedAverage = 0;
    m_aloneAverage = 0;
    m_sharedSpan = 0;
    m_spanTook = 0;
    m_spanFrames = 0;
    m_aloneCpu = 0;
    m_probeEvery = PROBE_EVERY;
    m_probedSpan = 0;
    m_started = false;
    m_probed = 0;
}

int64_t CDrawSharing::NextProbeAfter() const
{
    if (!m_sharingPays)
        return PROBE_EVERY;
    if (SharingSurelyPays(m_sharedSpan, m_aloneCpu))
        return PROBE_EVERY_SURE;
    // A load that came since the last probe slowed the shared frames down.
    if (m_probedSpan > 0 && m_sharedSpan * 4 > m_probedSpan * 5)
        return PROBE_EVERY;
    return m_probeEvery;
}

void CDrawSharing::EndFrame(const CFrameDrawing &frame, int64_t now)
{
    if (m_changed < 0)
        m_changed = now;
    if (!m_started)
        m_probed = now - PROBE_EVERY + FIRST_PROBE_AFTER;
    m_started = true;
    if (m_probing && frame.pixels > 0 && frame.span > 0)
    {
        // A frame of the probe, drawn as its block is.
        const int way = m_shared ? 1 : 0;
        if (++m_blockFrames > PROBE_SETTLE_FRAMES)
        {
            m_blockTook += frame.span;
            m_probeTook[way] += frame.span;
            ++m_probeFrames[way];
            if (way == 0 && frame.cpu > 0)
            {
                m_probeCpu += frame.cpu;
                ++m_probeCpuFrames;
            }
        }
        if (way == 0 && m_probeCpuFrames >= PROBE_BLOCK_FRAMES && m_blockTook >= PROBE_CPU_TIME)
        {
            // One thread's processor time a frame is told: where shared frames (this probe's, or those before it)
            // come sooner, the threads pay whatever the rest of the probe would show.
            m_aloneCpu = m_probeCpu / m_probeCpuFrames;
            const int64_t shared = m_probeFrames[1] > 0 ? m_probeTook[1] / m_probeFrames[1] : m_sharedSpan;
            if (SharingSurelyPays(shared, m_aloneCpu))
            {
                m_sharingPays = true;
                m_probing = false;
                m_probedSpan = shared;
            }
        }
        if (m_probing && m_blockFrames >= PROBE_SETTLE_FRAMES + PROBE_BLOCK_FRAMES && m_blockTook >= PROBE_BLOCK_TIME)
        {
            m_probeShared = !m_shared;
            m_blockFrames = 0;
            m_blockTook = 0;
            if (++m_probeBlocks[way] >= PROBE_BLOCKS && m_probeBlocks[1 - way] >= PROBE_BLOCKS)
            {
                // Each probe weighs half of the ones before: a frame held up by the system weighs less, and a load
                // that comes or goes is followed within two probes.
                const int64_t shared = m_probeTook[1] / m_probeFrames[1];
                const int64_t alone = m_probeTook[0] / m_probeFrames[0];
                m_sharedAverage = m_sharedAverage > 0 ? (m_sharedAverage + shared) / 2 : shared;
                m_aloneAverage = m_aloneAverage > 0 ? (m_aloneAverage + alone) / 2 : alone;
                m_sharingPays = SharingPays(m_sharedAverage, m_aloneAverage);
                m_probing = false;
                m_probeEvery = SharingPaysClearly(m_sharedAverage, m_aloneAverage)
                                   ? std::min(m_probeEvery * 2, PROBE_EVERY_SURE)
                                   : PROBE_EVERY;
                m_probedSpan = shared;
            }
        }
    }
    if (m_shared && !m_probing && frame.span > 0)
    {
        m_spanTook += frame.span;
        ++m_spanFrames;
        if (m_spanTook >= SHARED_SPAN_TIME)
        {
            m_sharedSpan = m_spanTook / m_spanFrames;
            m_spanTook = 0;
            m_spanFrames = 0;
        }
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
    // Frames with enough to share, measured by a clock (made-up frames without one are never probed), are drawn in
    // turn on one thread and shared for a while now and then. A probe that meets a frame not worth sharing is left.
    if (!wanted || m_threads < 2)
        m_probing = false;
    else if (!m_probing && frame.span > 0 && now - m_probed >= NextProbeAfter())
    {
        m_probing = true;
        m_probeShared = !m_sharingPays;
        m_blockFrames = 0;
        m_blockTook = 0;
        m_probeTook[0] = m_probeTook[1] = 0;
        m_probeFrames[0] = m_probeFrames[1] = 0;
        m_probeBlocks[0] = m_probeBlocks[1] = 0;
        m_probeCpu = 0;
        m_probeCpuFrames = 0;
        m_probed = now;
    }
    m_shared = wanted && m_threads > 1 && (m_probing ? m_probeShared : m_sharingPays);
}

} // namespace tavmere
