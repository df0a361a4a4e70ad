// Movie layers from movie files: decoded as the layer is drawn, each picture converted straight into the layer's
// surface.
#include "graphics/CMovieClip.h"

#include "files/CMovieFile.h"
#include "foundation/Log.h"
#include "graphics/ISurface.h"
#include "platform/CTimer.h"
#include "platform/VideoDecoder.h"

#include <cstring>

namespace tavmere
{

namespace
{

// A picture time this far beyond the shown one is damage: the movie goes on at its frame rate instead.
constexpr int64_t kMaxTimeGap = 10000000;

} // namespace

// The base movie is constructed too, so a clip counts among the live movies until its release or
// destruction.
CMovieClip::CMovieClip() : m_decoder(std::make_unique<platform::CVideoDecoder>()) {}

CMovieClip::~CMovieClip() = default;

bool CMovieClip::Open(const std::shared_ptr<ISurface> &target, const std::shared_ptr<CFile> &file, bool loop)
{
    m_playing = false;
    m_target = target;
    m_file = file;
    m_loop = loop;
    m_startTime = 0;
    // The decoder's Open returns true on failure; a missing target or file takes the same logged
    // path with whatever error text the decoder last kept.
    if (!target || !file || m_decoder->Open(std::make_shared<CMovieFile>(file)))
    {
        Log(LOG_TRACE, "movie layer: %s", m_decoder->GetLastError().c_str());
        return true;
    }
    if (!m_decoder->HasVideo() || !m_decoder->DecodeVideoFrame(m_shownTime))
    {
        Log(LOG_TRACE, "movie layer: the file holds no picture that can be shown");
        m_decoder->Close();
        return true;
    }
    if (target->Init(m_decoder->GetWidth(), m_decoder->GetHeight(), ISurface::BITS_24, 0))
    {
        m_decoder->Close();
        return true;
    }
    m_decoder->ShowDecodedFrame();
    // Picture times count the timer's milliseconds times 1000; the first may be above zero, so
    // Update adds it to the elapsed clock.
    m_firstTime = m_shownTime;
    Present();
    m_hasNext = DecodeNext();
    m_playing = true;
    return false;
}

bool CMovieClip::DecodeNext()
{
    if (!m_decoder->DecodeVideoFrame(m_nextTime))
        return false;
    // A time more than kMaxTimeGap past the shown one, or before it, becomes the shown time plus
    // one frame duration: shown 40000 and a reported 50000000 give 40000 plus the duration.
    if (m_nextTime > m_shownTime + kMaxTimeGap || m_nextTime < m_shownTime)
        m_nextTime = m_shownTime + m_decoder->GetFrameDuration();
    return true;
}

bool CMovieClip::Restart()
{
    if (!m_file || m_decoder->Open(std::make_shared<CMovieFile>(m_file)) || !m_decoder->DecodeVideoFrame(m_shownTime))
        return false;
    m_decoder->ShowDecodedFrame();
    m_firstTime = m_shownTime;
    Present();
    m_hasNext = DecodeNext();
    return true;
}

void CMovieClip::Update()
{
    if (!m_playing)
        return;
    const uint32_t now = CTimer::GetInstance()->GetTime();
    if (m_startTime == 0)
    {
        // 0 means not started, so a timer reading of 0 is stored as 1; the first update only
        // starts the clock and shows nothing new.
        m_startTime = now != 0 ? now : 1;
        return;
    }
    // The difference is taken as uint32_t so a timer that wrapped still gives the true
    // milliseconds: 1500 ms after a first time of 0 give 1500000.
    const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(now - m_startTime)) * 1000 + m_firstTime;
    bool shown = false;
    // Every picture whose time has passed becomes current in turn, but only the latest is
    // converted into the surface, so a late update skips pictures instead of falling behind.
    while (m_hasNext && m_nextTime <= elapsed)
    {
        m_decoder->ShowDecodedFrame();
        m_shownTime = m_nextTime;
        shown = true;
        m_hasNext = DecodeNext();
    }
    if (shown)
        Present();
    // The last picture stays up for one frame duration before the movie loops or stops.
    if (m_hasNext || elapsed < m_shownTime + m_decoder->GetFrameDuration())
        return;
    // The last picture has had its time.
    if (m_loop && Restart())
    {
        m_startTime = now != 0 ? now : 1;
        return;
    }
    m_playing = false;
    m_decoder->Close();
}

void CMovieClip::Release()
{
    m_playing = false;
    m_decoder->Close();
    m_file.reset();
    CMja::Release();
}

void CMovieClip::Present()
{
    ISurface &surface = *m_target;
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    if (width <= 0 || height <= 0)
        return;
    surface.Lock();
    uint8_t *first = surface.GetLine(0);
    // Pitch is the distance between the first two lines; a one-line surface is taken as packed at
    // four bytes a pixel.
    const ptrdiff_t pitch = height > 1 && first ? surface.GetLine(1) - first : width * 4;
    const bool direct = first && pitch >= width * 4 && surface.GetLine(height - 1) == first + pitch * (height - 1);
    if (direct)
    {
        m_decoder->ConvertVideoFrame(first, static_cast<int>(pitch), width, height);
    }
    else
    {
        m_scratch.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
        // Otherwise the picture goes into a packed scratch copy, copied line by line only when
        // ConvertVideoFrame returns false; lines the surface does not give are skipped.
        if (!m_decoder->ConvertVideoFrame(m_scratch.data(), width * 4, width, height))
        {
            for (int y = 0; y < height; ++y)
            {
                if (uint8_t *line = surface.GetLine(y))
                    std::memcpy(line, m_scratch.data() + static_cast<size_t>(y) * width * 4,
                                static_cast<size_t>(width) * 4);
            }
        }
    }
    surface.Commit();
    surface.Unlock();
}

} // namespace tavmere
