// The movie player. A helper thread posts WM_VIDEO_NOTIFY to the game window every few milliseconds (the way a
// media framework posts its events to a window); on each one, on the loop's thread, the player feeds the sound ahead,
// decodes the pictures whose time has come by the sound's clock, presents the latest through the renderer,
// and stops once picture and sound have both played out.
#include "win32/graphics/CVideo.h"

#include "files/CMovieFile.h"
#include "files/CTavmerePackFile.h"
#include "files/GameFiles.h"
#include "foundation/CMatrix2D.h"
#include "foundation/Log.h"
#include "graphics/IGraphicsRenderer.h"
#include "graphics/ILayer.h"
#include "graphics/ILayerFactory.h"
#include "graphics/ISurface.h"
#include "platform/AudioDevice.h"
#include "platform/AudioMixer.h"
#include "platform/Clock.h"
#include "platform/ConfinedPath.h"
#include "platform/Directory.h"
#include "platform/VideoDecoder.h"
#include "win32/CWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace tavmere
{
namespace
{

// How often the helper thread asks the loop to look at the movie: twice in each frame of the game's loop, so that
// one is always waiting when the loop looks at its messages.
constexpr auto kNotifyPeriod = std::chrono::milliseconds(8);
// How much sound is kept queued in the mixer ahead of the clock.
constexpr int64_t kAudioLeadMicroseconds = 500000;
// Silence put before sound that starts after the first picture, at most.
constexpr int64_t kMaxLeadingSilence = 5000000;
// Pictures decoded on one notification at most when the loop has fallen behind; the rest follow on the next.
constexpr int kMaxFramesPerNotification = 30;
// The longest a picture is kept waiting for the next, and the furthest the sound may start from the picture: a time
// beyond is damage, and the picture goes on at its frame rate instead of waiting for it.
constexpr int64_t kMaxTimeGap = 10000000;

// Posts WM_VIDEO_NOTIFY to the window from a thread of its own, with never more than one waiting in the queue.
class CNotifier
{
public:
    ~CNotifier() { Stop(); }

    void Start(platform::WindowHandle window)
    {
        Stop();
        m_window = window;
        m_stop = false;
        m_pending = false;
        m_thread = std::thread([this] { Run(); });
    }

    void Stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // A notification has reached the player: the next may be posted.
    void Heard() { m_pending = false; }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop)
        {
            if (!m_pending.exchange(true) && !platform::PostMessageFromThread(m_window, CVideo::WM_VIDEO_NOTIFY, 0, 0))
                m_pending = false;
            m_wake.wait_for(lock, kNotifyPeriod, [this] { return m_stop; });
        }
    }

    platform::WindowHandle m_window = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_pending{false};
};

} // namespace

struct CVideo::CPlayback
{
    platform::CVideoDecoder decoder;
    CNotifier notifier;

    // Sound.
    std::shared_ptr<platform::CAudioMixer::CStream> stream;
    uint32_t blockAlign = 0;
    uint32_t rate = 0;
    std::vector<uint8_t> pcm;
    // Movie time of the first sample queued.
    int64_t audioOrigin = 0;
    // The last sample is queued with one frame of silence behind it (the mixer plays a frame once the next
    // has come), and the sound has played out when only that frame is left.
    bool closingSilenceQueued = false;
    bool audioDone = false;
    int64_t audioEndTime = 0;
    uint32_t audioEndMilliseconds = 0;
    // The sound has run dry before its end (a file that holds it far behind the picture): the engine's clock
    // carries on from the sound's until more arrives, so that the picture never waits for sound that can only
    // be reached by playing the picture.
    bool starved = false;
    int64_t starvedTime = 0;
    uint32_t starvedMilliseconds = 0;

    // The engine's clock for movies without sound, and after the sound has ended.
    uint32_t startMilliseconds = 0;
    int64_t startTime = 0;

    // Picture: the decoded one waiting for its time, and the one on screen.
    bool hasNext = false;
    int64_t nextTime = 0;
    bool hasShown = false;
    int64_t shownTime = 0;
    bool redraw = false;
    std::shared_ptr<ISurface> surface;
    std::shared_ptr<ILayer> layer;
    std::vector<uint8_t> scratch;
    bool surfaceFailed = false;
};

CVideo::CVideo(CWindow *window, std::shared_ptr<IGraphicsRenderer> renderer,
               std::shared_ptr<ILayerFactory> layerFactory, std::shared_ptr<ISurfaceFactory> surfaceFactory,
               std::shared_ptr<platform::CAudioMixer> mixer)
    : m_window(window), m_renderer(std::move(renderer)), m_layerFactory(std::move(layerFactory)),
      m_surfaceFactory(std::move(surfaceFactory)), m_mixer(std::move(mixer))
{
    if (m_window)
    {
        m_window->AddMessageHook(reinterpret_cast<uintptr_t>(this),
                                 [this](HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result) {
                                     return OnMessage(hwnd, message, wParam, lParam, result);
                                 });
    }
}

CVideo::~CVideo()
{
    Stop();
    if (m_window)
        m_window->RemoveMessageHook(reinterpret_cast<uintptr_t>(this));
}

int CVideo::Play(const std::string &fileName)
{
    Stop();
    m_presentedFrames = 0;
    // Movies play only from below the game's folder: the name is a script's, and scripts choose no other files.
    const std::string host = platform::ConfinedHostPath(GetGameDirectory(), fileName);
    if (host.empty())
    {
        Log(LOG_ERROR, "video: \"%s\" is refused: movies play only from below the game's folder", fileName.c_str());
        return 1;
    }
    auto playback = std::make_unique<CPlayback>();
    CPlayback &p = *playback;
    // The decoder reads a loose file through the descriptor of what was checked: a link swapped in after the check
    // plays nothing from outside. A movie that is not loose comes from the pack archives.
    const int descriptor = platform::OpenConfinedDescriptor(host, {GetGameDirectory()}, platform::CONFINED_OPEN::READ);
    const int error = errno;
    const std::string refusal = descriptor < 0 ? platform::DescribeOpenFailure(error) : std::string();
    auto packed = std::make_shared<CTavmerePackFile>();
    bool failed = true;
    if (descriptor >= 0)
    {
        failed = p.decoder.OpenDescriptor(descriptor);
        platform::CloseDescriptor(descriptor);
    }
    else if (error == ENOENT && !packed->Open(fileName))
    {
        failed = p.decoder.Open(std::make_shared<CMovieFile>(packed));
    }
    else
    {
        Log(LOG_ERROR, "video: \"%s\" is not played: %s", fileName.c_str(), refusal.c_str());
        return 1;
    }
    if (failed)
    {
        Log(LOG_ERROR, "video: \"%s\" cannot be played: %s", host.c_str(), p.decoder.GetLastError().c_str());
        return 1;
    }
    if (!p.decoder.GetWarning().empty())
        Log(LOG_WARNING, "video: \"%s\": %s", host.c_str(), p.decoder.GetWarning().c_str());

    // The first picture is shown at once; a movie whose picture cannot be decoded at all is not played.
    if (p.decoder.HasVideo())
    {
        if (!p.decoder.DecodeVideoFrame(p.shownTime))
        {
            Log(LOG_ERROR, "video: \"%s\" cannot be played: no picture could be decoded", host.c_str());
            return 1;
        }
        p.decoder.ShowDecodedFrame();
        p.hasShown = true;
        p.redraw = true;
        DecodeNextPicture(p);
    }

    if (p.decoder.HasAudio())
    {
        const platform::AUDIO_FORMAT format = p.decoder.GetAudioFormat();
        std::shared_ptr<platform::CAudioMixer> mixer = m_mixer ? m_mixer : platform::GetAudioMixer();
        p.stream = mixer ? mixer->CreateStream(format) : nullptr;
        if (!p.stream)
        {
            Log(LOG_ERROR, "video: \"%s\" cannot be played: its sound cannot be mixed", host.c_str());
            return 1;
        }
        p.stream->SetVolume(m_soundVolume);
        p.blockAlign = format.GetBlockAlign();
        p.rate = format.frequency;
        const size_t lead = static_cast<size_t>(kAudioLeadMicroseconds * p.rate / 1000000) * p.blockAlign;
        p.decoder.ReadAudio(lead);
        int64_t firstSample = p.hasShown ? p.shownTime : 0;
        const bool any = p.decoder.TakeAudio(p.pcm, lead, firstSample);
        if (p.hasShown && (firstSample < p.shownTime - kMaxTimeGap || firstSample > p.shownTime + kMaxTimeGap))
            firstSample = p.shownTime;
        p.audioOrigin = firstSample;
        if (any && p.hasShown && firstSample > p.shownTime)
        {
            // Sound that starts after the picture is preceded by silence, so that its clock starts with the
            // first picture.
            const int64_t gap = std::min(firstSample - p.shownTime, kMaxLeadingSilence);
            const std::vector<uint8_t> silence(static_cast<size_t>(gap * p.rate / 1000000) * p.blockAlign, 0);
            p.stream->Push(silence.data(), static_cast<uint32_t>(silence.size()));
            p.audioOrigin = firstSample - gap;
        }
        if (any)
            p.stream->Push(p.pcm.data(), static_cast<uint32_t>(p.pcm.size()));
        p.stream->Play();
    }

    p.startMilliseconds = platform::GetMilliseconds();
    p.startTime = p.hasShown ? p.shownTime : 0;
    m_aspectRatio = p.decoder.GetAspectRatio();
    Log(LOG_TRACE, "video: playing \"%s\" (%s)", host.c_str(), p.decoder.Describe().c_str());
    m_playback = std::move(playback);
    FeedAudio();
    FitToWindow();
    Present();
    if (m_window && m_window->GetHwnd())
        m_playback->notifier.Start(m_window->GetHwnd());
    return 0;
}

void CVideo::Stop()
{
    if (!m_playback)
        return;
    m_playback->notifier.Stop();
    if (m_playback->stream)
        m_playback->stream->Stop();
    m_playback.reset();
}

void CVideo::SetSoundVolume(int hundredths)
{
    m_soundVolume = hundredths;
    if (m_playback && m_playback->stream)
        m_playback->stream->SetVolume(hundredths);
}

int CVideo::GetMixedSoundVolume() const
{
    return m_playback && m_playback->stream ? m_playback->stream->GetVolume() : 1;
}

bool CVideo::IsPlaying() const
{
    return m_playback != nullptr;
}

int CVideo::GetPresentedFrames() const
{
    return m_presentedFrames;
}

void CVideo::FitToWindow()
{
    if (!m_playback || !m_window)
        return;
    platform::RECT client{};
    if (!platform::GetClientRect(m_window->GetHwnd(), client))
        return;
    const int w = client.right;
    const int h = client.bottom;
    // In double precision, as the movie's float ratio always was divided: a 16:9 movie (1.7777778) in an
    // 800 x 600 area is 449 rows high, not 450.
    const double aspect = m_aspectRatio;
    const double area = static_cast<double>(w) / static_cast<double>(h);
    int left = 0, top = 0, width = 0, height = 0;
    if (w <= 0 || h <= 0)
    {
        // A minimised window: no room for a picture.
    }
    else if (aspect >= area)
    {
        width = w;
        height = static_cast<int>(std::min(static_cast<double>(w) / aspect, static_cast<double>(h)));
        top = (h - height) / 2;
    }
    else
    {
        height = h;
        width = static_cast<int>(std::min(static_cast<double>(h) * aspect, static_cast<double>(w)));
        left = (w - width) / 2;
    }
    m_videoRect = CRect(left, top, width, height, true);
    m_playback->redraw = true;
}

bool CVideo::OnMessage(HWND, uint32_t message, WPARAM, LPARAM, LRESULT &)
{
    if (message != WM_VIDEO_NOTIFY)
        return true;
    if (m_playback)
    {
        m_playback->notifier.Heard();
        Advance();
    }
    return false;
}

void CVideo::FeedAudio()
{
    CPlayback &p = *m_playback;
    if (!p.stream)
        return;
    const size_t lead = static_cast<size_t>(kAudioLeadMicroseconds * p.rate / 1000000) * p.blockAlign;
    const size_t queued = p.stream->GetQueuedBytes();
    if (queued < lead)
    {
        p.decoder.ReadAudio(lead - queued);
        int64_t time = 0;
        if (p.decoder.TakeAudio(p.pcm, lead - queued, time))
            p.stream->Push(p.pcm.data(), static_cast<uint32_t>(p.pcm.size()));
    }
    if (!p.closingSilenceQueued && p.decoder.IsAudioFinished())
    {
        const std::vector<uint8_t> silence(p.blockAlign, 0);
        p.stream->Push(silence.data(), p.blockAlign);
        p.closingSilenceQueued = true;
    }
}

int64_t CVideo::GetMovieTime()
{
    CPlayback &p = *m_playback;
    const uint32_t now = platform::GetMilliseconds();
    if (p.stream && !p.audioDone)
    {
        const uint64_t played = p.stream->GetPlayedFrames();
        const int64_t time = p.audioOrigin + static_cast<int64_t>(played * 1000000 / p.rate);
        const bool dry = p.stream->GetQueuedBytes() <= p.blockAlign;
        if (dry && p.closingSilenceQueued)
        {
            // The sound has played out; a picture that lasts longer goes on by the engine's clock.
            p.audioDone = true;
            p.audioEndTime = time;
            p.audioEndMilliseconds = now;
            return time;
        }
        if (!dry)
        {
            p.starved = false;
            return time;
        }
        if (!p.starved)
        {
            p.starved = true;
            p.starvedTime = time;
            p.starvedMilliseconds = now;
        }
        return std::max(time, p.starvedTime +
                                  static_cast<int64_t>(static_cast<uint32_t>(now - p.starvedMilliseconds)) * 1000);
    }
    if (p.stream)
        return p.audioEndTime + static_cast<int64_t>(static_cast<uint32_t>(now - p.audioEndMilliseconds)) * 1000;
    return p.startTime + static_cast<int64_t>(static_cast<uint32_t>(now - p.startMilliseconds)) * 1000;
}

void CVideo::DecodeNextPicture(CPlayback &p)
{
    p.hasNext = p.decoder.DecodeVideoFrame(p.nextTime);
    if (p.hasNext && p.nextTime > p.shownTime + kMaxTimeGap)
        p.nextTime = p.shownTime + p.decoder.GetFrameDuration();
}

void CVideo::Advance()
{
    CPlayback &p = *m_playback;
    FeedAudio();
    const int64_t now = GetMovieTime();
    for (int decoded = 0; p.hasNext && p.nextTime <= now && decoded < kMaxFramesPerNotification; ++decoded)
    {
        p.decoder.ShowDecodedFrame();
        p.shownTime = p.nextTime;
        p.redraw = true;
        DecodeNextPicture(p);
    }
    FeedAudio();
    if (p.redraw)
        Present();
    const bool pictureOver = !p.decoder.HasVideo() || (!p.hasNext && now >= p.shownTime + p.decoder.GetFrameDuration());
    const bool soundOver = !p.stream || p.audioDone;
    if (pictureOver && soundOver)
        Stop();
}

void CVideo::Present()
{
    CPlayback &p = *m_playback;
    p.redraw = false;
    const int width = m_videoRect.GetWidth();
    const int height = m_videoRect.GetHeight();
    if (!p.hasShown || width <= 0 || height <= 0 || !m_renderer)
        return;
    m_renderer->SetRenderTarget(nullptr);
    ISurface *screen = m_renderer->GetRenderTarget();
    m_renderer->RenderStart();
    const bool drawn = PresentInto(screen) || PresentThroughLayer();
    m_renderer->RenderEnd();
    if (drawn)
        ++m_presentedFrames;
}

// A screen whose pixels the renderer keeps in memory (the software renderer) takes the picture straight into its
// rows, with the bars cleared around it: no copy of the picture, no clearing under it.
bool CVideo::PresentInto(ISurface *screen)
{
    CPlayback &p = *m_playback;
    if (!screen || screen->GetPixelBits() == ISurface::BITS_8)
        return false;
    const int screenWidth = screen->GetWidth();
    const int screenHeight = screen->GetHeight();
    const int left = m_videoRect.GetX(), top = m_videoRect.GetY();
    const int width = m_videoRect.GetWidth(), height = m_videoRect.GetHeight();
    if (left < 0 || top < 0 || width > screenWidth - left || height > screenHeight - top)
        return false; // the window grew past the screen's pixels: the layer clips
    screen->Lock();
    uint8_t *first = screen->GetLine(0);
    const ptrdiff_t pitch = screenHeight > 1 && first ? screen->GetLine(1) - first : screenWidth * 4;
    if (!first || pitch < screenWidth * 4 || screen->GetLine(screenHeight - 1) != first + pitch * (screenHeight - 1))
    {
        screen->Unlock();
        return false;
    }
    const bool failed =
        p.decoder.ConvertVideoFrame(first + pitch * top + left * 4, static_cast<int>(pitch), width, height);
    if (!failed)
    {
        const size_t row = static_cast<size_t>(screenWidth) * 4;
        for (int y = 0; y < screenHeight; ++y)
        {
            uint8_t *line = first + pitch * y;
            if (y < top || y >= top + height)
            {
                std::memset(line, 0, row);
                continue;
            }
            std::memset(line, 0, static_cast<size_t>(left) * 4);
            std::memset(line + (left + width) * 4, 0, static_cast<size_t>(screenWidth - left - width) * 4);
        }
    }
    screen->Unlock();
    return !failed;
}

// Any other renderer draws the picture as a layer from a surface of its own kind. A picture smaller than its place
// is handed over at its own size and enlarged by the layer (on the GPU that costs nothing, where converting at the
// larger size would cost more and hand over more); a larger one is made smaller here.
bool CVideo::PresentThroughLayer()
{
    CPlayback &p = *m_playback;
    const int placeWidth = m_videoRect.GetWidth();
    const int placeHeight = m_videoRect.GetHeight();
    const int width = std::min(placeWidth, std::max(p.decoder.GetWidth(), 1));
    const int height = std::min(placeHeight, std::max(p.decoder.GetHeight(), 1));
    // Cleared first, so that a picture that cannot be drawn leaves a black frame, not whatever was there.
    m_renderer->Clear();
    if (!m_layerFactory || !m_surfaceFactory)
        return false;
    if (!p.layer && !(p.layer = m_layerFactory->Create()))
        return false;
    if (!p.surface || p.surface->GetWidth() != width || p.surface->GetHeight() != height)
    {
        std::shared_ptr<ISurface> surface = m_surfaceFactory->Create();
        if (!surface || surface->Init(width, height, ISurface::BITS_24, 0))
        {
            if (!p.surfaceFailed)
                Log(LOG_ERROR, "video: no %dx%d surface for the picture", width, height);
            p.surfaceFailed = true;
            return false;
        }
        p.surface = surface;
    }

    ISurface &surface = *p.surface;
    surface.Lock();
    // Converted straight into the surface when its rows lie evenly apart, else through a buffer.
    uint8_t *first = surface.GetLine(0);
    const ptrdiff_t pitch = height > 1 && first ? surface.GetLine(1) - first : width * 4;
    const bool direct = first && pitch >= width * 4 && surface.GetLine(height - 1) == first + pitch * (height - 1);
    bool failed;
    if (direct)
    {
        failed = p.decoder.ConvertVideoFrame(first, static_cast<int>(pitch), width, height);
    }
    else
    {
        p.scratch.resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
        failed = p.decoder.ConvertVideoFrame(p.scratch.data(), width * 4, width, height);
        for (int y = 0; !failed && y < height; ++y)
        {
            if (uint8_t *line = surface.GetLine(y))
                std::memcpy(line, p.scratch.data() + static_cast<size_t>(y) * width * 4,
                            static_cast<size_t>(width) * 4);
        }
    }
    surface.Unlock();
    if (failed)
        return false;

    // Set again for every picture: a layer may keep what it prepared from a surface until it is given one.
    p.layer->SetSurface(p.surface);
    p.layer->SetLeft(m_videoRect.GetX());
    p.layer->SetTop(m_videoRect.GetY());
    // Scales in 16.16 fixed point, rounded up so that the picture covers its place (by less than a pixel more).
    p.layer->SetXScale(static_cast<int>((static_cast<int64_t>(placeWidth) * 65536 + width - 1) / width));
    p.layer->SetYScale(static_cast<int>((static_cast<int64_t>(placeHeight) * 65536 + height - 1) / height));
    const CMatrix2D identity;
    p.layer->Update(identity, 255.0f);
    p.layer->Draw(identity, 255.0f);
    return true;
}

} // namespace tavmere
