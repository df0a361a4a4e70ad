// The movie player in a headless game window with the software renderer and a mixer the tests drive: pictures
// reach the renderer in order at their times by the sound's clock or the engine's, the end is noticed through the
// window's messages alone, the letterbox follows the movie and the window, and unplayable files fail at once.
#include "win32/graphics/CVideo.h"

#include "foundation/CDynamicVariables.h"
#include "foundation/CPoint.h"
#include "foundation/TempDirectory.h"
#include "graphics/CLayerFactory.h"
#include "graphics/CSurface.h"
#include "platform/AudioDevice.h"
#include "platform/AudioMixer.h"
#include "platform/Charset.h"
#include "platform/HostPath.h"
#include "platform/VideoDecoder.h"
#include "support/ClipWriter.h"
#include "support/LogCapture.h"
#include "support/PlatformTestSupport.h"
#include "win32/CGameWindow.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CNullRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace tavmere;
using tavmere::test::CClipSpec;

namespace
{

// One picture handed to the renderer: when, which movie picture it showed, and where.
struct CPresented
{
    // Engine clock in milliseconds at the moment the frame was presented.
    uint32_t time;
    // Picture number read back from the screen's pixels inside the video rect.
    int number;
    // A copy of the video rect at that time, so a later resize does not change what was recorded.
    CRect rect;
};

// The software renderer with a record of every frame presented through it.
class CRecordingRenderer : public IGraphicsRenderer
{
public:
    // Forwards every call to the GDI renderer, whose screen pixels the fixture reads after each
    // present.
    explicit CRecordingRenderer(std::shared_ptr<CGdiRenderer> screen) : screen(std::move(screen)) {}

    bool Init(platform::WindowHandle window) override { return screen->Init(window); }
    void RenderStart() override { screen->RenderStart(); }
    void RenderEnd() override
    {
        screen->RenderEnd();
        // Runs after the real present, so the callback reads the pixels that were just drawn.
        if (onPresent)
            onPresent();
    }
    void Clear() override { screen->Clear(); }
    int GetWidth() const override { return screen->GetWidth(); }
    int GetHeight() const override { return screen->GetHeight(); }
    ISurface *GetRenderTarget() override { return screen->GetRenderTarget(); }
    void SetRenderTarget(ISurface *target) override { screen->SetRenderTarget(target); }
    void Capture(const std::shared_ptr<ISurface> &surface) override { screen->Capture(surface); }

    std::shared_ptr<CGdiRenderer> screen;
    std::function<void()> onPresent;
};

// A renderer that keeps no screen pixels in reach, as the GPU renderer: its screen target is null, and the
// player's layers draw through a renderer of their own (here into a surface standing for the back buffer).
class CHiddenScreenRenderer : public IGraphicsRenderer
{
public:
    CHiddenScreenRenderer(int width, int height)
    {
        // The back buffer is a plain 32-bit surface that only the layers' own renderer draws into,
        // so a picture can reach it only through layers made from layers.
        backBuffer.Init(width, height, ISurface::BITS_32, 0);
        layers->SetRenderTarget(&backBuffer);
    }

    // Returns false, the success value, without touching the window.
    bool Init(platform::WindowHandle) override { return false; }
    // started and ended count the player's frame brackets; a test checks that they stay balanced.
    void RenderStart() override { ++started; }
    void RenderEnd() override
    {
        ++ended;
        if (onPresent)
            onPresent();
    }
    void Clear() override { backBuffer.Clear(); }
    int GetWidth() const override { return backBuffer.GetWidth(); }
    int GetHeight() const override { return backBuffer.GetHeight(); }
    // With a null screen target the test still expects the picture in backBuffer, which only the
    // layers can reach.
    ISurface *GetRenderTarget() override { return nullptr; }
    void SetRenderTarget(ISurface *) override {}
    void Capture(const std::shared_ptr<ISurface> &) override {}

    CSurface backBuffer;
    std::shared_ptr<CNullRenderer> layers = std::make_shared<CNullRenderer>();
    int started = 0;
    int ended = 0;
    std::function<void()> onPresent;
};

constexpr uint32_t kPopup = platform::WS_POPUP;

class CVideoTest : public ::testing::Test
{
protected:
    test::CFakeMetrics metrics;
    test::CScopedMetrics scopedMetrics{metrics};
    test::CFakeClock clock;
    test::CScopedClock scopedClock{clock};
    tavmere::testing::TempDirectory dir; // the game's directory, and the current one as the engine keeps it
    CGameWindow window;
    std::shared_ptr<CGdiRenderer> screen;
    std::shared_ptr<CRecordingRenderer> renderer;
    // Shared with the player and mixed by hand in PlaySound, so sound time moves on only when a
    // test asks for it.
    std::shared_ptr<platform::CAudioMixer> mixer = std::make_shared<platform::CAudioMixer>(48000);
    std::unique_ptr<CVideo> video;
    std::vector<CPresented> presented;
    std::string savedGameDirectory;

    void SetUp() override
    {
        savedGameDirectory = CDynamicVariables::GetInstance()->GetString("GameDataPath");
        CDynamicVariables::GetInstance()->SetString("GameDataPath", dir.Path());
        // Each test starts with a 320 x 240 player; tests that need another size or mixer open the
        // window again.
        OpenWindow(320, 240);
    }

    void TearDown() override
    {
        // The player goes before the window it hooks.
        video.reset();
        window.Destroy();
        test::PumpMessages(); // notifications still queued go nowhere
        CDynamicVariables::GetInstance()->SetString("GameDataPath", savedGameDirectory);
    }

    // A game window of that client size with the software renderer and the player on it.
    void OpenWindow(int width, int height, std::shared_ptr<platform::CAudioMixer> playerMixer = nullptr)
    {
        // The previous player and window are dropped first, so reopening in the middle of a test
        // still leaves one player hooked on one window.
        video.reset();
        window.Destroy();
        ASSERT_EQ(window.Create(0, 0, width, height, 0, "TavmereVideoTest", "", kPopup, platform::SW_SHOW, nullptr), 0);
        screen = std::make_shared<CGdiRenderer>();
        renderer = std::make_shared<CRecordingRenderer>(screen);
        // Init returns false on success.
        ASSERT_FALSE(renderer->Init(window.GetHwnd()));
        video = std::make_unique<CVideo>(&window, renderer, std::make_shared<CLayerFactory>(screen),
                                         std::make_shared<CSurfaceFactory>(), playerMixer ? playerMixer : mixer);
        presented.clear();
        // Each present is recorded with the engine time, the number read from inside the current
        // video rect, and that rect.
        renderer->onPresent = [this] {
            const CRect &rect = video->GetVideoRect();
            const int number = test::ReadIndex(screen->GetLine(0), screen->GetPitch(), rect.GetX(), rect.GetY(),
                                               rect.GetWidth(), rect.GetHeight());
            presented.push_back({clock.now, number, rect});
        };
    }

    std::string Clip(const std::string &file, CClipSpec spec)
    {
        // A writer error fails the test without stopping it, and the name is returned so a call
        // can be written inline.
        const std::string error = test::WriteClip(dir.Path() + "/" + file, spec);
        EXPECT_EQ(error, "") << file;
        return file;
    }

    static CClipSpec Spec(const char *muxer, const char *videoEncoder, const char *audioEncoder, int width = 64,
                          int height = 48)
    {
        CClipSpec spec;
        spec.muxer = muxer;
        spec.videoEncoder = videoEncoder;
        spec.audioEncoder = audioEncoder;
        spec.width = width;
        spec.height = height;
        return spec;
    }

    // What the loop does when the helper thread's notification arrives.
    void Notify() { platform::SendMessage(window.GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0); }

    // Lets the mixer play the given milliseconds of the movie's 48 kHz sound.
    void PlaySound(int milliseconds)
    {
        // 48 kHz stereo is 48 frames a millisecond with two samples each: 10 ms is 480 frames and
        // 960 samples.
        std::vector<int16_t> out(48 * 2 * static_cast<size_t>(milliseconds));
        mixer->Mix(out.data(), 48u * static_cast<uint32_t>(milliseconds));
    }

    // Picture numbers in presentation order, so whole sequences can be compared.
    std::vector<int> Numbers() const
    {
        std::vector<int> numbers;
        for (const CPresented &p : presented)
            numbers.push_back(p.number);
        return numbers;
    }
};

} // namespace

TEST_F(CVideoTest, PicturesReachTheRendererInOrderAtTheirTimesByTheEngineClock)
{
    Clip("silent.avi", Spec("avi", "mpeg4", "")); // 25 pictures a second, 10 in all
    // Play shows picture 0 at once, before any notification.
    ASSERT_EQ(video->Play("silent.avi"), 0);
    EXPECT_TRUE(video->IsPlaying());
    ASSERT_EQ(presented.size(), 1u) << "the first picture shows at once";
    EXPECT_EQ(presented[0].number, 0);

    // {milliseconds to move on, pictures presented by then}: on time, early, late (pictures 2 and 3 are skipped).
    const std::pair<uint32_t, std::vector<int>> steps[] = {
        {39, {0}}, {1, {0, 1}}, {100, {0, 1, 3}}, {20, {0, 1, 3, 4}}, {0, {0, 1, 3, 4}}, {199, {0, 1, 3, 4, 8}},
    };
    // The clock starts at 1000 ms and picture i falls due at 1000 + 40 i: at 39 ms nothing new, at
    // 40 picture 1, at 140 picture 3 with 2 dropped, at 160 picture 4, and at 359 picture 8, the
    // latest one due, with 5 to 7 dropped.
    for (const auto &step : steps)
    {
        clock.now += step.first;
        Notify();
        EXPECT_EQ(Numbers(), step.second) << "at " << clock.now - 1000 << " ms";
    }
    // Picture 8 was presented at 1359, when the notification came, not at 1320 when it fell due.
    EXPECT_EQ(presented.back().time, 1359u);
    // Picture 9 falls due at 360 ms.
    clock.now = 1000 + 360;
    Notify();
    EXPECT_EQ(presented.back().number, 9);
    EXPECT_TRUE(video->IsPlaying()) << "the last picture stays for its own time";
    clock.now = 1000 + 399;
    Notify();
    EXPECT_TRUE(video->IsPlaying());
    // Ten pictures of 40 ms each end the movie at 400 ms, not when the last picture appears.
    clock.now = 1000 + 400;
    Notify();
    EXPECT_FALSE(video->IsPlaying());
    // Pictures 0, 1, 3, 4, 8 and 9 were presented, six in all; skipped pictures are not counted.
    EXPECT_EQ(video->GetPresentedFrames(), 6);
}

TEST_F(CVideoTest, TheSoundsClockLeadsThePictureAndTheSoundGoesThroughTheMixer)
{
    Clip("sound.avi", Spec("avi", "mpeg4", "pcm_s16le"));
    ASSERT_EQ(video->Play("sound.avi"), 0);
    ASSERT_EQ(Numbers(), std::vector<int>{0});

    clock.now += 5000; // the engine's clock does not drive a movie with sound
    Notify();
    EXPECT_EQ(Numbers(), std::vector<int>{0});

    // 39 ms of sound: picture 1 is due at 40, so it does not show yet.
    std::vector<int16_t> out(48 * 2 * 39);
    mixer->Mix(out.data(), 48 * 39);
    EXPECT_NE(*std::max_element(out.begin(), out.end()), 0) << "the tone is heard";
    Notify();
    EXPECT_EQ(Numbers(), std::vector<int>{0});
    // The 40th millisecond of sound brings picture 1.
    PlaySound(1);
    Notify();
    EXPECT_EQ(Numbers(), (std::vector<int>{0, 1}));
    // At 240 ms of sound picture 6 is due, and 2 to 5 are skipped.
    PlaySound(200);
    Notify();
    EXPECT_EQ(Numbers(), (std::vector<int>{0, 1, 6}));
    // At 399 ms picture 9, due at 360, is on screen, but the movie runs to 400.
    PlaySound(159);
    Notify();
    EXPECT_EQ(presented.back().number, 9);
    EXPECT_TRUE(video->IsPlaying());
    PlaySound(1);
    Notify();
    EXPECT_FALSE(video->IsPlaying()) << "sound and picture have both played out";

    // After the end the mixer yields nothing from the movie.
    mixer->Mix(out.data(), 48 * 39);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0) << "nothing more is heard";
}

TEST_F(CVideoTest, TheSoundPlaysAtTheVolumeSetBeforeAndWhileTheMoviePlays)
{
    Clip("sound.avi", Spec("avi", "mpeg4", "pcm_s16le"));
    // Mixes the given milliseconds and returns the largest absolute sample.
    auto loudest = [this](int milliseconds) {
        std::vector<int16_t> out(48 * 2 * static_cast<size_t>(milliseconds));
        mixer->Mix(out.data(), 48u * static_cast<uint32_t>(milliseconds));
        int peak = 0;
        for (int16_t sample : out)
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        return peak;
    };
    ASSERT_EQ(video->Play("sound.avi"), 0);
    // 0 is the full volume the player starts from.
    EXPECT_EQ(video->GetMixedSoundVolume(), 0);
    const int full = loudest(30);
    ASSERT_GT(full, 1000) << "the tone is heard";
    video->Stop();

    // -12.04 dB is a quarter of the wave.
    video->SetSoundVolume(-1204);
    ASSERT_EQ(video->Play("sound.avi"), 0);
    EXPECT_EQ(video->GetMixedSoundVolume(), -1204);
    const int quarter = loudest(30);
    EXPECT_NEAR(quarter, full / 4, full / 40);

    // -10000 silences the movie while it keeps playing.
    video->SetSoundVolume(-10000);
    EXPECT_EQ(video->GetMixedSoundVolume(), -10000);
    EXPECT_EQ(loudest(30), 0) << "silenced while it plays";
    video->Stop();
    EXPECT_EQ(video->GetMixedSoundVolume(), 1) << "no movie, no sound in the mixer";
}

TEST_F(CVideoTest, APictureLongerThanItsSoundGoesOnByTheEngineClock)
{
    CClipSpec spec = Spec("avi", "mpeg4", "pcm_s16le");
    // The sound lasts 0.2 s while the ten pictures run 0.4 s.
    spec.audioSeconds = 0.2;
    Clip("short-sound.avi", spec);
    ASSERT_EQ(video->Play("short-sound.avi"), 0);
    // 200 ms of sound reaches picture 5.
    PlaySound(200);
    Notify();
    EXPECT_EQ(presented.back().number, 5);
    // Past the sound's end the engine clock carries on from where the sound stopped: 200 + 120 =
    // 320 ms shows picture 8.
    clock.now += 120;
    Notify();
    EXPECT_EQ(presented.back().number, 8);
    // At 399 ms the movie still plays; it ends at 400.
    clock.now += 79;
    Notify();
    EXPECT_TRUE(video->IsPlaying());
    clock.now += 1;
    Notify();
    EXPECT_FALSE(video->IsPlaying());
}

TEST_F(CVideoTest, SoundThatStartsAfterThePictureWaitsBehindSilence)
{
    CClipSpec spec = Spec("matroska", "mpeg4", "pcm_s16le");
    // The sound runs from 0.2 s to 0.4 s, so the mixer plays silence until then.
    spec.audioStartSeconds = 0.2;
    spec.audioSeconds = 0.2;
    Clip("late.mkv", spec);
    ASSERT_EQ(video->Play("late.mkv"), 0);
    std::vector<int16_t> out(2 * 48 * 190);
    mixer->Mix(out.data(), 48 * 190);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0) << "silence first";
    // The 190 ms of silence count as movie time and put picture 4, due at 160, on screen.
    Notify();
    EXPECT_EQ(presented.back().number, 4) << "the clock runs through the silence";
    // 210 ms: picture 5.
    PlaySound(20);
    Notify();
    EXPECT_EQ(presented.back().number, 5);
    // Mixing on to 400 ms crosses the tone, which started at 200 ms.
    mixer->Mix(out.data(), 48 * 190);
    EXPECT_NE(*std::max_element(out.begin(), out.end()), 0) << "then the tone";
    // 410 ms is past the 400 ms end of both streams.
    PlaySound(10);
    Notify();
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_EQ(presented.back().number, 9);
}

TEST_F(CVideoTest, SoundThatAFileHoldsFarBehindItsPictureDoesNotHoldThePictureUp)
{
    // All of the picture first, then the sound, and a read-ahead limit smaller than the picture data: the sound can
    // only be reached by playing the picture.
    CClipSpec spec = Spec("matroska", "mpeg4", "pcm_s16le");
    spec.soundAfterPicture = true;
    Clip("apart.mkv", spec);
    // The limit covers only the Play call and is set back to 0 straight after, so it does not
    // carry over into other tests.
    platform::CVideoDecoder::SetQueuedVideoLimit(64);
    const int played = video->Play("apart.mkv");
    platform::CVideoDecoder::SetQueuedVideoLimit(0);
    ASSERT_EQ(played, 0);
    // At most 100 steps of 20 ms, two seconds on both clocks, stopping as soon as playback ends.
    for (int step = 0; step < 100 && video->IsPlaying(); ++step)
    {
        PlaySound(20);
        clock.now += 20;
        Notify();
    }
    EXPECT_FALSE(video->IsPlaying());
    ASSERT_FALSE(presented.empty());
    EXPECT_EQ(presented.back().number, 9);
    // Numbers must strictly rise: no picture repeats or goes back.
    for (size_t i = 1; i < presented.size(); ++i)
        EXPECT_GT(presented[i].number, presented[i - 1].number);
}

TEST_F(CVideoTest, TimesFarOutOfLineAreTakenAsDamageAndDoNotStallThePicture)
{
    // {picture times (in 1/25 s), sound}: a jump of an hour in the middle; a picture that starts an hour after its
    // sound.
    const std::pair<std::function<int64_t(int)>, const char *> cases[] = {
        {[](int i) -> int64_t { return i < 5 ? i : i + 3600 * 25; }, ""},
        {[](int i) -> int64_t { return i + 3600 * 25; }, "pcm_s16le"},
    };
    // Both cases use the same file name, clear earlier records, and must show every picture in
    // order within 20 steps of 40 ms, twice the movie's length.
    for (const auto &c : cases)
    {
        CClipSpec spec = Spec("matroska", "mpeg4", c.second);
        spec.pictureTime = c.first;
        Clip("odd.mkv", spec);
        presented.clear();
        ASSERT_EQ(video->Play("odd.mkv"), 0);
        for (int step = 0; step < 20 && video->IsPlaying(); ++step)
        {
            PlaySound(40);
            clock.now += 40;
            Notify();
        }
        EXPECT_FALSE(video->IsPlaying()) << c.second;
        EXPECT_EQ(Numbers(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << c.second;
    }
}

TEST_F(CVideoTest, TheEndIsNoticedThroughTheWindowsMessagesAlone)
{
    // Real time, the engine's own mixer on SDL's dummy device, and the loop does nothing but dispatch messages.
    platform::SetClock(nullptr);
    OpenWindow(320, 240, platform::GetAudioMixer());
    Clip("silent.avi", Spec("avi", "mpeg4", ""));
    Clip("sound.webm", Spec("webm", "libvpx", "libvorbis"));
    for (const char *file : {"silent.avi", "sound.webm"})
    {
        SCOPED_TRACE(file);
        ASSERT_EQ(video->Play(file), 0);
        const auto start = std::chrono::steady_clock::now();
        // Only pumping messages moves playback on; two minutes bounds the wait.
        while (video->IsPlaying() && std::chrono::steady_clock::now() - start < std::chrono::minutes(2))
        {
            test::PumpMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(video->IsPlaying());
        const auto took = std::chrono::steady_clock::now() - start;
        // Ten pictures at 25 a second last 400 ms; at least 350 ms shows the movie was not rushed
        // through.
        EXPECT_GE(took, std::chrono::milliseconds(350)) << "played in real time";
        // With real timing some pictures may be skipped, so only five are required, the last of
        // them picture 9.
        EXPECT_GE(video->GetPresentedFrames(), 5);
        EXPECT_EQ(presented.back().number, 9);
    }
    // The player is destroyed before the audio device is closed and the fake clock is restored.
    video.reset();
    platform::CloseAudioDevice();
    platform::SetClock(&clock);
}

TEST_F(CVideoTest, TheLetterboxKeepsTheMoviesShapeCentredInTheWindow)
{
    struct CCase
    {
        int clipWidth, clipHeight, sarNum, sarDen;
        int windowWidth, windowHeight;
        int left, top, width, height;
    };
    const CCase cases[] = {
        // A 16:9 movie in 800 x 600: the float ratio 1.7777778 gives 449.99999 rows, truncated.
        {64, 36, 0, 1, 800, 600, 0, 75, 800, 449},
        {64, 48, 0, 1, 1280, 720, 160, 0, 960, 720},
        // Anamorphic: a 4:3 frame of wide pixels is shown 16:9.
        {64, 48, 4, 3, 800, 600, 0, 75, 800, 449},
        // Exactly the window's shape: the float ratio lies just above it, so one row stays black.
        {64, 36, 0, 1, 1280, 720, 0, 0, 1280, 719},
        {64, 48, 0, 1, 300, 600, 0, 188, 300, 224},
        {64, 48, 0, 1, 1000, 300, 300, 0, 400, 300},
        {64, 48, 0, 1, 1, 1, 0, 0, 1, 0},
    };
    // Each case opens a window of its own size. For 64 x 48 in 300 x 600, 300 / 1.3333334 gives
    // 224.99998, truncated to 224, and (600 - 224) / 2 = 188; in 1000 x 300 the height limits
    // instead, giving 400 wide at (1000 - 400) / 2 = 300.
    for (const CCase &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.clipWidth) + "x" + std::to_string(c.clipHeight) + " in " +
                     std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight));
        OpenWindow(c.windowWidth, c.windowHeight);
        CClipSpec spec = Spec("matroska", "mpeg4", "", c.clipWidth, c.clipHeight);
        spec.sarNum = c.sarNum;
        spec.sarDen = c.sarDen;
        Clip("shape.mkv", spec);
        ASSERT_EQ(video->Play("shape.mkv"), 0);
        const CRect &rect = video->GetVideoRect();
        EXPECT_EQ(rect.GetX(), c.left);
        EXPECT_EQ(rect.GetY(), c.top);
        EXPECT_EQ(rect.GetWidth(), c.width);
        EXPECT_EQ(rect.GetHeight(), c.height);
        // In a 1 x 1 window the picture has zero height, so no present is checked for it.
        if (c.height > 0)
        {
            ASSERT_EQ(presented.size(), 1u);
            EXPECT_EQ(presented[0].number, 0);
        }
        // Stopped so that the next case's OpenWindow starts from an idle player.
        video->Stop();
    }
}

TEST_F(CVideoTest, ThePictureFillsItsLetterboxAndTheBarsAreBlack)
{
    OpenWindow(200, 150);
    // The screen starts white, so any bar that is not cleared would show.
    screen->Fill(0xFFFFFFFF);
    CClipSpec spec = Spec("avi", "mpeg4", "", 64, 36);
    spec.frames = 16;
    spec.paint = [](int, AVFrame *frame) { test::PaintIndex(4095, frame); }; // every block white
    Clip("white.avi", spec);
    ASSERT_EQ(video->Play("white.avi"), 0);
    const CRect &rect = video->GetVideoRect(); // 200 x 112 at top 19
    // 200 / 1.7777778 gives 112.49999, truncated to 112, and the top is (150 - 112) / 2 = 19.
    ASSERT_EQ(rect.GetY(), 19);
    ASSERT_EQ(rect.GetHeight(), 112);
    // Every row is checked at the left, centre and right: picture rows must be bright in blue, and
    // every other row black.
    for (int y = 0; y < 150; ++y)
    {
        const bool inside = y >= 19 && y < 19 + 112;
        for (int x : {0, 100, 199})
        {
            const uint32_t pixel = screen->GetPixel(CPoint(x, y)) & 0xFFFFFF;
            if (inside)
                EXPECT_GT(pixel & 0xFF, 0xE0u) << x << "," << y;
            else
                EXPECT_EQ(pixel, 0u) << x << "," << y;
        }
    }
}

TEST_F(CVideoTest, ARendererWithoutScreenPixelsGetsThePictureThroughALayerOfItsOwnKind)
{
    video.reset(); // one player per window: each handles the notification
    auto hidden = std::make_shared<CHiddenScreenRenderer>(320, 240);
    hidden->backBuffer.Fill(0xFFFFFFFF);
    auto surfaces = std::make_shared<CSurfaceFactory>();
    // Layers come from the hidden renderer's own CNullRenderer, which draws into backBuffer.
    CVideo player(&window, hidden, std::make_shared<CLayerFactory>(hidden->layers), surfaces, mixer);
    std::vector<int> numbers;
    hidden->onPresent = [&] {
        const CRect &rect = player.GetVideoRect();
        numbers.push_back(test::ReadIndex(hidden->backBuffer.GetLine(0), hidden->backBuffer.GetPitch(), rect.GetX(),
                                          rect.GetY(), rect.GetWidth(), rect.GetHeight()));
    };
    Clip("wide.avi", Spec("avi", "mpeg4", "", 64, 36));
    ASSERT_EQ(player.Play("wide.avi"), 0);
    EXPECT_EQ(player.GetVideoRect().GetY(), 30); // 320 x 179 in 320 x 240
    EXPECT_EQ(player.GetVideoRect().GetHeight(), 179);
    clock.now += 80;
    platform::SendMessage(window.GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0);
    // 80 ms on, picture 2 is due and picture 1 is skipped.
    EXPECT_EQ(numbers, (std::vector<int>{0, 2}));
    // Every RenderStart the player made was matched by a RenderEnd.
    EXPECT_EQ(hidden->started, hidden->ended);

    // A white picture, enlarged by the (software) layer from its own 64 x 36, lies in its place, rows 30 to 208 (the
    // software layer's enlargement spans the centres of the outer pixels: the outer two rows and columns stay dark).
    CClipSpec white = Spec("avi", "mpeg4", "", 64, 36);
    white.paint = [](int, AVFrame *frame) { test::PaintIndex(4095, frame); };
    Clip("white.avi", white);
    // Refilled white so that rows 29 and 209 show whether the bars were cleared.
    hidden->backBuffer.Fill(0xFFFFFFFF);
    ASSERT_EQ(player.Play("white.avi"), 0);
    for (int x : {10, 160, 309})
    {
        EXPECT_EQ(hidden->backBuffer.GetPixel(CPoint(x, 29)) & 0xFFFFFF, 0u) << "the bars are cleared";
        EXPECT_GT(hidden->backBuffer.GetPixel(CPoint(x, 33)) & 0xFF, 0xE0u);
        EXPECT_GT(hidden->backBuffer.GetPixel(CPoint(x, 205)) & 0xFF, 0xE0u);
        EXPECT_EQ(hidden->backBuffer.GetPixel(CPoint(x, 209)) & 0xFFFFFF, 0u);
    }
}

TEST_F(CVideoTest, ResizingTheWindowRecentresThePictureOnTheNextNotification)
{
    OpenWindow(800, 600);
    Clip("wide.avi", Spec("avi", "mpeg4", "", 64, 36));
    ASSERT_EQ(video->Play("wide.avi"), 0);
    // 400 x 300 after 800 x 600: 400 / 1.7777778 gives 224.99999, so 224 rows at top (300 - 224) /
    // 2 = 38.
    window.Move(0, 0, 400, 300, kPopup);
    video->FitToWindow();
    const CRect &rect = video->GetVideoRect();
    EXPECT_EQ(rect.GetX(), 0);
    EXPECT_EQ(rect.GetY(), 38);
    EXPECT_EQ(rect.GetWidth(), 400);
    EXPECT_EQ(rect.GetHeight(), 224);
    // The next present uses the new rect and repeats picture 0, because the clock has not moved.
    Notify();
    ASSERT_EQ(presented.size(), 2u) << "the same picture again, in its new place";
    EXPECT_EQ(presented[1].number, 0);
    EXPECT_EQ(presented[1].rect.GetHeight(), 224);
}

TEST_F(CVideoTest, FilesThatCannotBePlayedFailAtOnceAndNothingPlays)
{
    Clip("good.avi", Spec("avi", "mpeg4", "pcm_s16le"));
    const std::string whole = tavmere::testing::ReadFileBytes(dir.Path() + "/good.avi");
    dir.Write("text.avi", "no movie here\n");
    dir.Write("header-only.avi", whole.substr(0, 200));
    std::filesystem::create_directory(dir.Path() + "/folder.avi");
    // A movie outside the game's folder, reached by a link inside it.
    tavmere::testing::TempDirectory outside;
    std::filesystem::copy_file(dir.Path() + "/good.avi", outside.Path() + "/elsewhere.avi");
    std::filesystem::create_symlink(outside.Path() + "/elsewhere.avi", dir.Path() + "/link.avi");
    std::filesystem::current_path(dir.Path());
    // good.avi must play first, so the failures below come from the names alone, not from the clip
    // or the setup.
    ASSERT_EQ(video->Play("good.avi"), 0) << "the good file plays";
    video->Stop();
    presented.clear();

    // Missing, non-movie, cut-off, directory, linked, escaping, absolute, empty, and one name of
    // 10 characters that keeps an embedded null before the x.
    const std::vector<std::string> names = {"missing.avi",
                                            "text.avi",
                                            "header-only.avi",
                                            "folder.avi",
                                            "link.avi",
                                            "..\\good.avi",
                                            "a\\..\\..\\x.avi",
                                            outside.Path() + "/elsewhere.avi",
                                            "\\etc\\passwd",
                                            "C:\\movie.avi",
                                            std::string("good.avi\0x", 10),
                                            ""};
    for (const std::string &name : names)
    {
        SCOPED_TRACE(name);
        tavmere::testing::LogCapture log;
        // Each name must return 1, start nothing, present nothing, ignore a later notification and
        // log exactly one error.
        EXPECT_EQ(video->Play(name), 1);
        EXPECT_FALSE(video->IsPlaying());
        EXPECT_EQ(video->GetPresentedFrames(), 0);
        Notify();
        EXPECT_FALSE(video->IsPlaying());
        EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                                [](const tavmere::testing::LogCapture::Line &line) { return line.level == LOG_ERROR; }),
                  1);
    }
    EXPECT_TRUE(presented.empty());
}

TEST_F(CVideoTest, DamagedAndTruncatedMoviesPlayWhatTheyHoldAndEnd)
{
    // MP4 keeps its index at the end (cut short, it does not open); AVI plays up to the cut.
    Clip("whole.mp4", Spec("mp4", "libx264", "aac"));
    Clip("whole.avi", Spec("avi", "mpeg4", "libmp3lame"));
    int played = 0;
    for (const char *file : {"whole.mp4", "whole.avi"})
    {
        const std::string whole = tavmere::testing::ReadFileBytes(dir.Path() + "/" + file);
        std::vector<std::string> variants;
        // Cuts at 30, 60 and 90 percent of the bytes, plus a copy with 300 bytes from the middle
        // overwritten by the low byte of i * 7.
        for (double cut : {0.3, 0.6, 0.9})
            variants.push_back(whole.substr(0, static_cast<size_t>(whole.size() * cut)));
        std::string damaged = whole;
        for (size_t i = whole.size() / 2; i < whole.size() / 2 + 300; ++i)
            damaged[i] = static_cast<char>(i * 7);
        variants.push_back(damaged);
        for (size_t v = 0; v < variants.size(); ++v)
        {
            SCOPED_TRACE(std::string(file) + " variant " + std::to_string(v));
            dir.Write("damaged.bin", variants[v]);
            tavmere::testing::LogCapture quiet;
            // A variant may fail to open, in which case nothing may play; one that opens must end
            // within 50 steps of 40 ms.
            if (video->Play("damaged.bin") != 0)
            {
                EXPECT_FALSE(video->IsPlaying());
                continue;
            }
            ++played;
            for (int step = 0; step < 50 && video->IsPlaying(); ++step)
            {
                PlaySound(40);
                clock.now += 40;
                Notify();
            }
            EXPECT_FALSE(video->IsPlaying());
        }
    }
    // At least four of the eight variants must open and play to their end.
    EXPECT_GE(played, 4);
}

TEST_F(CVideoTest, ASecondMovieStopsTheFirst)
{
    Clip("first.avi", Spec("avi", "mpeg4", "pcm_s16le"));
    CClipSpec second = Spec("avi", "mpeg4", "", 64, 36);
    second.paint = [](int i, AVFrame *frame) { test::PaintIndex(i + 100, frame); };
    Clip("second.avi", second);
    ASSERT_EQ(video->Play("first.avi"), 0);
    // 64 x 48 is 4:3; the second movie's 64 x 36 is 16:9.
    EXPECT_NEAR(video->GetAspectRatio(), 4.0f / 3.0f, 1e-6);
    ASSERT_EQ(video->Play("second.avi"), 0);
    EXPECT_TRUE(video->IsPlaying());
    EXPECT_NEAR(video->GetAspectRatio(), 16.0f / 9.0f, 1e-6);
    // The second clip paints picture i as i + 100, so 100 is its first picture.
    EXPECT_EQ(presented.back().number, 100);
    std::vector<int16_t> out(2 * 4800);
    // 4800 frames are 100 ms at 48 kHz.
    mixer->Mix(out.data(), 4800);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0) << "the first movie's sound has stopped";
}

TEST_F(CVideoTest, SoundOnlyMoviesLeaveTheScreenAloneAndEndWithTheirSound)
{
    CClipSpec spec = Spec("ogg", "", "libvorbis");
    spec.audioSeconds = 0.3;
    Clip("voice.ogg", spec);
    ASSERT_EQ(video->Play("voice.ogg"), 0);
    // With no picture stream the aspect ratio is 0.
    EXPECT_EQ(video->GetAspectRatio(), 0.0f);
    // 150 ms into 300 ms of sound the movie still plays; at 350 ms it is over.
    PlaySound(150);
    Notify();
    EXPECT_TRUE(video->IsPlaying());
    PlaySound(200);
    Notify();
    EXPECT_FALSE(video->IsPlaying());
    EXPECT_TRUE(presented.empty());
}

TEST_F(CVideoTest, NamesInTheGamesCharacterSetAndAnyCaseAreFound)
{
    // On disk in UTF-8: ムービー/Opening.AVI; the script names it in Shift_JIS with '\' and other letter cases.
    std::filesystem::create_directory(dir.Path() + "/\xE3\x83\xA0\xE3\x83\xBC\xE3\x83\x93\xE3\x83\xBC");
    Clip("\xE3\x83\xA0\xE3\x83\xBC\xE3\x83\x93\xE3\x83\xBC/Opening.AVI", Spec("avi", "mpeg4", ""));
    const std::string sjis = Utf8ToCharset("\xE3\x83\xA0\xE3\x83\xBC\xE3\x83\x93\xE3\x83\xBC", 0);
    // The script's form of the directory name must be 8 bytes, unlike its UTF-8 form on disk.
    ASSERT_EQ(sjis.size(), 8u);
    // Cached host path lookups are cleared so that the new directory is looked up afresh.
    ClearHostPathCache();
    EXPECT_EQ(video->Play(sjis + "\\opening.avi"), 0);
    EXPECT_TRUE(video->IsPlaying());
}

TEST_F(CVideoTest, TheHookHandlesOnlyItsNotificationAndLeavesWithThePlayer)
{
    platform::LRESULT result = 0;
    // OnMessage returns true for messages it leaves to others, here a nearby user message and a
    // key press, and false for its own notification.
    EXPECT_TRUE(video->OnMessage(window.GetHwnd(), platform::WM_USER + 2, 0, 0, result));
    EXPECT_TRUE(video->OnMessage(window.GetHwnd(), platform::WM_KEYDOWN, 0, 0, result));
    EXPECT_FALSE(video->OnMessage(window.GetHwnd(), CVideo::WM_VIDEO_NOTIFY, 0, 0, result)) << "handled while idle";

    Clip("silent.avi", Spec("avi", "mpeg4", ""));
    ASSERT_EQ(video->Play("silent.avi"), 0);
    video.reset(); // destroyed while playing: stops, and its hook is gone
    // A notification after destruction presents nothing, so only the first picture that Play
    // showed is recorded.
    Notify();
    test::PumpMessages();
    EXPECT_EQ(presented.size(), 1u);
}
