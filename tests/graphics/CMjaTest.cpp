// ".mja" movies built from JPEGs the tests encode: indexing, frame timing, looping, masks, damaged files, and
// the engine layer that plays a movie.
#include "graphics/CMja.h"

#include "ImageTestUtil.h"
#include "JpegWriter.h"
#include "files/CFile.h"
#include "foundation/ByteOrder.h"
#include "foundation/TempDirectory.h"
#include "graphics/CLayer.h"
#include "graphics/CSurface.h"
#include "graphics/CTavmereLayer.h"
#include "support/PlatformTestSupport.h"
#include "win32/graphics/CNullRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Red of frame i: far enough apart to tell the frames apart after JPEG coding.
int FrameRed(int i)
{
    // Gives frames 0 to 4 the reds 20, 70, 120, 170 and 220. They are 50 apart, so a JPEG error of
    // a few units cannot make one frame look like another.
    return 20 + 50 * i;
}

// Encodes a w by h JPEG in which every pixel has the given red, green 90 and blue 160.
std::string SolidJpeg(int red, int w = 8, int h = 8)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < w * h; ++i)
        rgb.insert(rgb.end(), {uint8_t(red), 90, 160});
    return EncodeJpeg(w, h, 3, rgb);
}

std::string GreyJpeg(int value, int w = 8, int h = 8)
{
    return EncodeJpeg(w, h, 1, std::vector<uint8_t>(size_t(w) * h, uint8_t(value)));
}

// Returns value as four little-endian bytes, the form in which the movie stores its lengths and
// its frame rate.
std::string Word(uint32_t value)
{
    uint8_t bytes[4];
    WriteLe32(bytes, value);
    return std::string(reinterpret_cast<char *>(bytes), 4);
}

// A movie of frames (and masks, when given: flags bit 0).
std::string Movie(uint32_t rate, const std::vector<std::string> &frames, const std::vector<std::string> &masks = {})
{
    // The header is 8 bytes: "MJA", one flags byte and the frame rate. Each frame follows as a
    // length word and its bytes, and when there are masks each frame is followed by its mask in
    // the same form.
    std::string out = "MJA";
    out += char(masks.empty() ? 0 : 1);
    out += Word(rate);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        out += Word(uint32_t(frames[i].size())) + frames[i];
        if (!masks.empty())
            out += Word(uint32_t(masks[i].size())) + masks[i];
    }
    return out;
}

std::string Frames(uint32_t rate, int count)
{
    std::vector<std::string> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(SolidJpeg(FrameRed(i)));
    return Movie(rate, frames);
}

class CMjaTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::SetClock(&clock); }
    void TearDown() override { platform::SetClock(nullptr); }

    // Returns false on success, like the calls it wraps, which return true on failure. A file that
    // will not open counts as a failure before the movie ever sees it.
    bool Open(const std::string &bytes, bool loop = false)
    {
        dir.Write("movie.mja", bytes);
        auto file = std::make_shared<CFile>();
        if (file->Open(dir.Path() + "/movie.mja"))
            return true;
        return movie.Open(target, file, loop);
    }

    // The frame in the target, by its red; -1 when none matches.
    int Shown()
    {
        // Reads byte 2 of the first pixel, which is red in the surface's blue-green-red order. It
        // allows a JPEG error of up to 4 when matching the reds of frames 0 to 4.
        if (target->GetWidth() == 0)
            return -1;
        const int red = target->GetLine(0)[2];
        for (int i = 0; i < 5; ++i)
            if (std::abs(red - FrameRed(i)) <= 4)
                return i;
        return -1;
    }

    // Sets the fake clock to now and runs one update, then reports which frame the target shows.
    int UpdateAt(uint32_t now)
    {
        clock.now = now;
        movie.Update();
        return Shown();
    }

    test::CFakeClock clock;
    TempDirectory dir;
    CMja movie;
    std::shared_ptr<CSurface> target = std::make_shared<CSurface>();
};

} // namespace

TEST_F(CMjaTest, OpeningIndexesTheFramesAndShowsTheFirst)
{
    ASSERT_FALSE(Open(Frames(30, 3)));
    EXPECT_EQ(movie.GetFrameCount(), 3u);
    EXPECT_TRUE(movie.IsPlaying());
    // At 30 frames a second a frame lasts 1000 / 30 ms. In float that is 33.333332.
    EXPECT_FLOAT_EQ(movie.GetFrameDuration(), 33.333332f);
    EXPECT_EQ(movie.GetFrameDuration(), static_cast<float>(1000.0 / 30));
    EXPECT_EQ(target->GetWidth(), 8);
    EXPECT_EQ(target->GetPixelBits(), ISurface::BITS_24);
    EXPECT_EQ(Shown(), 0);
}

TEST_F(CMjaTest, FramesFollowTheElapsedTime)
{
    // 10 frames per second: 100 ms each; the last of 5 frames starts at 400 ms.
    struct Step
    {
        uint32_t elapsed;
        int frame;
        bool playing;
    };
    const Step once[] = {{50, 0, true},  {99, 0, true},   {100, 1, true},
                         {399, 3, true}, {400, 4, false}, {5000, 4, false}};
    ASSERT_FALSE(Open(Frames(10, 5)));
    // Each elapsed time is counted from this first update at 7000. With 10 frames a second, 99 ms
    // still shows frame 0 and 100 ms shows frame 1. At 400 ms the last frame is reached, and since
    // the movie does not loop it stops.
    EXPECT_EQ(UpdateAt(7000), 0); // the first update only starts the clock
    for (const Step &s : once)
    {
        EXPECT_EQ(UpdateAt(7000 + s.elapsed), s.frame) << s.elapsed;
        EXPECT_EQ(movie.IsPlaying(), s.playing) << s.elapsed;
    }

    // Looping: the last frame shows for one update, which restarts the clock.
    ASSERT_FALSE(Open(Frames(10, 5), true));
    // The clock starts at 7000, so 7450 is 450 ms in and shows frame 4. The next update at the
    // same time wraps to frame 0 and restarts the clock at 7450, so 7650 is 200 ms in and shows
    // frame 2.
    UpdateAt(7000);
    EXPECT_EQ(UpdateAt(7450), 4);
    EXPECT_TRUE(movie.IsPlaying());
    EXPECT_EQ(UpdateAt(7450), 0);
    EXPECT_EQ(UpdateAt(7650), 2);
}

TEST_F(CMjaTest, AOneFrameMovie)
{
    for (bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "looping" : "once");
        ASSERT_FALSE(Open(Frames(25, 1), loop));
        // A one-frame movie shows frame 0 and keeps playing for one update. On the next update it
        // stops unless it loops.
        EXPECT_EQ(UpdateAt(100), 0);
        EXPECT_TRUE(movie.IsPlaying());
        EXPECT_EQ(UpdateAt(100), 0);
        EXPECT_EQ(movie.IsPlaying(), loop);
    }
}

TEST_F(CMjaTest, MasksBecomeTheAlphaOfTheirFrames)
{
    // A mask turns the target into a 32-bit surface. Byte 3 of pixel (3,3) holds the alpha, which
    // is the mask's grey value give or take 2 after JPEG coding.
    ASSERT_FALSE(Open(Movie(10, {SolidJpeg(FrameRed(0)), SolidJpeg(FrameRed(1))}, {GreyJpeg(40), GreyJpeg(200)})));
    EXPECT_EQ(target->GetPixelBits(), ISurface::BITS_32);
    EXPECT_NEAR(target->GetLine(3)[3 * 4 + 3], 40, 2);
    UpdateAt(100);
    UpdateAt(200);
    EXPECT_EQ(Shown(), 1);
    EXPECT_NEAR(target->GetLine(3)[3 * 4 + 3], 200, 2);
}

TEST_F(CMjaTest, DamagedFilesDoNotOpen)
{
    const std::string good = Frames(10, 2);
    const std::string frame = SolidJpeg(1);
    struct Case
    {
        const char *what;
        std::string bytes;
        bool logged;
    };
    // Each case must fail to open, leave no frames and decode nothing into a fresh target. The
    // logged flag shows that a wrong signature or a header too short for its rate is refused
    // quietly, while every later damage is logged.
    const Case cases[] = {
        {"wrong signature", "MJB" + good.substr(3), false},
        {"no frame rate", "MJA\0" + std::string("\x0a\0", 2), false},
        {"frame rate 0", "MJA" + std::string(1, '\0') + Word(0) + Word(uint32_t(frame.size())) + frame, true},
        {"no frames", "MJA" + std::string(1, '\0') + Word(10), true},
        {"one stray byte", good + "x", true},
        {"three stray bytes", good + "xyz", true},
        {"frame past the end", good.substr(0, good.size() - 1), true},
        {"huge frame length", "MJA" + std::string(1, '\0') + Word(10) + Word(0xFFFFFFF0u) + frame, true},
        {"no mask after the last frame", Movie(10, {frame}, {GreyJpeg(1)}).substr(0, 8 + 4 + frame.size()), true},
        {"mask past the end", Movie(10, {frame}, {GreyJpeg(1)}).substr(0, 8 + 4 + frame.size() + 6), true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto fresh = std::make_shared<CSurface>();
        target = fresh;
        LogCapture log;
        EXPECT_TRUE(Open(c.bytes));
        EXPECT_FALSE(movie.IsPlaying());
        EXPECT_EQ(movie.GetFrameCount(), 0u);
        EXPECT_EQ(target->GetWidth(), 0); // nothing decoded into the target
        EXPECT_EQ(!log.lines.empty(), c.logged);
        movie.Update(); // harmless
    }
}

TEST_F(CMjaTest, ABadFrameKeepsTheMoviePlaying)
{
    LogCapture log;
    ASSERT_FALSE(Open(Movie(10, {SolidJpeg(FrameRed(0)), "not a jpeg", SolidJpeg(FrameRed(2))})));
    // The clock starts at 1. At 150 the elapsed time is 149 ms, which asks for frame 1, the
    // undecodable one. At 250 it is 249 ms, which reaches frame 2.
    UpdateAt(0 + 1);
    EXPECT_EQ(UpdateAt(150), 0); // frame 1 does not decode: frame 0 stays
    EXPECT_TRUE(movie.IsPlaying());
    EXPECT_EQ(UpdateAt(250), 2);
}

TEST_F(CMjaTest, HighFrameRatesReachTheLastFrameAtOnce)
{
    // At 0xFFFFFFFF frames a second a frame lasts almost nothing, so any later update asks for a
    // frame far past the end. The movie clamps that to the last of the 3 frames and stops.
    ASSERT_FALSE(Open(Frames(0xFFFFFFFFu, 3)));
    UpdateAt(10);
    EXPECT_EQ(UpdateAt(0xFFFFFFF0u), 2); // an elapsed time beyond every frame index
    EXPECT_FALSE(movie.IsPlaying());
}

TEST_F(CMjaTest, AnEngineLayerPlaysItsMovieWhenDrawn)
{
    auto renderer = std::make_shared<CNullRenderer>();
    CSurface screen;
    screen.Init(32, 32, ISurface::BITS_32, 0);
    renderer->SetRenderTarget(&screen);
    auto layer = std::make_shared<CLayer>(renderer);
    auto mja = std::make_shared<CMja>();
    auto surface = std::make_shared<CSurface>();
    dir.Write("m.mja", Frames(10, 3));
    auto file = std::make_shared<CFile>();
    ASSERT_FALSE(file->Open(dir.Path() + "/m.mja"));
    ASSERT_FALSE(mja->Open(surface, file, false));
    layer->SetSurface(surface);
    CTavmereLayer node(nullptr, layer, mja);
    // Drawn twice as large: the layer's resampled image must follow the frames.
    node.SetXScale(131072);
    node.SetYScale(131072);
    // Reads the red byte of pixel (10,10) of a 32-bit screen. At twice the size this point still
    // lies inside the 8x8 frame.
    auto red = [&] { return int(screen.GetLine(10)[10 * 4 + 2]); };

    // The first draw at 1000 starts the clock. The draw at 1150 is 150 ms in, so it shows frame 1.
    // The draw at 1250 is 250 ms in and shows frame 2, the last of 3, so the movie, which does not
    // loop, stops.
    clock.now = 1000;
    node.Draw(CMatrix2D(), 255.0f); // starts the clock
    EXPECT_NEAR(red(), FrameRed(0), 4);
    EXPECT_TRUE(node.IsMoviePlaying());
    clock.now = 1150;
    node.Draw(CMatrix2D(), 255.0f);
    EXPECT_NEAR(red(), FrameRed(1), 4);
    // The prepared state's pass shows the movie without moving it on.
    clock.now = 1250;
    node.DrawBack(CMatrix2D(), 255.0f);
    EXPECT_NEAR(red(), FrameRed(1), 4);
    node.Draw(CMatrix2D(), 255.0f);
    EXPECT_NEAR(red(), FrameRed(2), 4);
    EXPECT_FALSE(node.IsMoviePlaying());
}
