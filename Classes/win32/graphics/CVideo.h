// The movie player of the game window: plays one movie file at a time, letterboxed in the window's client
// area through the renderer in use, with its sound through the engine's mixer; it notices the end by itself
// through the window's messages and stops.
#pragma once

#include "foundation/CRect.h"
#include "platform/Window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tavmere
{

class CWindow;
class IGraphicsRenderer;
class ILayerFactory;
class ISurface;
class ISurfaceFactory;

namespace platform
{
class CAudioMixer;
} // namespace platform

class CVideo
{
public:
    using HWND = platform::WindowHandle;
    using WPARAM = platform::WPARAM;
    using LPARAM = platform::LPARAM;
    using LRESULT = platform::LRESULT;

    // Posted to the game window while a movie plays; each one lets the player show the picture that is due
    // and notice the end.
    static constexpr uint32_t WM_VIDEO_NOTIFY = platform::WM_USER + 1;

    // Attaches the player's message hook to the game window, which outlives the player. The picture is drawn through
    // the renderer with a layer and a surface made by its factories, so either renderer shows it; the sound plays
    // through the mixer (the engine's own when none is given, opened with the first movie that has sound).
    CVideo(CWindow *window, std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<ILayerFactory> layerFactory,
           std::shared_ptr<ISurfaceFactory> surfaceFactory, std::shared_ptr<platform::CAudioMixer> mixer = nullptr);
    // Stops a movie that plays and detaches the hook.
    virtual ~CVideo();

    CVideo(const CVideo &) = delete;
    CVideo &operator=(const CVideo &) = delete;

    // Stops what plays, then plays the movie a game name (the game's character set, '\' between folders)
    // names below the game's directory. Its first picture is shown at once. 0 when it plays; 1 when it cannot
    // be played (the reason is logged), and then nothing plays.
    int Play(const std::string &fileName);
    // Stops the picture and the sound and releases the movie; nothing when none plays.
    void Stop();
    bool IsPlaying() const;
    // Places the picture in the window's client area with the movie's aspect ratio, centred; nothing while no
    // movie plays. Called again whenever the client size changes.
    void FitToWindow();
    // The player's hook: handles WM_VIDEO_NOTIFY (false), lets every other message through (true).
    bool OnMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT &result);

    // The attenuation of the movie's sound in hundredths of a decibel (0 full, -10000 silent), for this movie and
    // the next; the engine sets it from the music volume.
    void SetSoundVolume(int hundredths);
    int GetSoundVolume() const { return m_soundVolume; }
    // The attenuation the mixer applies to the playing movie's sound; 1 when no movie with sound plays.
    int GetMixedSoundVolume() const;

    // Width / height of the last movie played; 0 before the first.
    float GetAspectRatio() const { return m_aspectRatio; }
    // Where the picture lies in the client area.
    const CRect &GetVideoRect() const { return m_videoRect; }
    // Pictures handed to the renderer since the movie started.
    int GetPresentedFrames() const;

private:
    struct CPlayback;

    // Shows the picture that is due, keeps the sound fed, and stops at the end.
    void Advance();
    void FeedAudio();
    // Decodes the picture after the shown one; a time far beyond the shown one is taken as damage.
    static void DecodeNextPicture(CPlayback &playback);
    // Microseconds of movie time: the sound's clock while there is sound, else the engine's clock.
    int64_t GetMovieTime();
    // Hands the shown picture to the renderer in its letterbox, the bars black.
    void Present();
    bool PresentInto(ISurface *screen);
    bool PresentThroughLayer();

    CWindow *m_window;
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<ILayerFactory> m_layerFactory;
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    std::shared_ptr<platform::CAudioMixer> m_mixer;
    std::unique_ptr<CPlayback> m_playback;
    float m_aspectRatio = 0.0f;
    CRect m_videoRect;
    int m_presentedFrames = 0;
    int m_soundVolume = 0;
};

} // namespace tavmere
