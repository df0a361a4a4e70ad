// Screen transitions started by the scenario: the cut with its one-frame wait, the cross-fade and the rule
// transition seen in captured frames part-way (on the software renderer, and on the GPU renderer where OpenGL
// starts), the rule value's course, the rule image's errors, the input modes and the transition of a load.
#include "MessageTestSupport.h"

#include "graphics/CPng.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string NOT_LOADED = "エクスターナルトランジション用のルール画像が読み込めません。";
const std::string NOT_GREY = "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";

// Red shown, blue prepared over the whole 320 x 240 screen.
const std::string BLUE_OVER_RED = "[lyc id=bg width=320 height=240 color=ff0000]\n[flip]\n"
                                  "[lyc id=bg width=320 height=240 color=0000ff]\n";

class TagTransTest : public MessageTagTest
{
protected:
    void Play(const std::string &main)
    {
        Boot(main);
        Engine().GetServices().log.SetDebugLevel(WARNING);
    }

    std::vector<std::string> Printed() const { return DebugPrints(Lines()); }

    // The screen as drawn now; below the message box, which covers the top left.
    uint32_t Pixel(int x, int y = 200)
    {
        Stage().Draw();
        Stage().TakeScreenshot();
        return Rgb(*Stage().GetScreenshotSurface(), x, y);
    }

    // A rule image whose byte is its column (an 8-bit grey PNG), or a 32-bit picture of the same size.
    void WriteRule(const std::string &name, int width, int height, bool grey = true)
    {
        auto surface = std::make_shared<CSurface>();
        surface->Init(width, height, grey ? ISurface::BITS_8 : ISurface::BITS_32, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * surface->GetBytesPerPixel(); ++x)
                surface->GetLine(y)[x] = uint8_t(x / surface->GetBytesPerPixel());
        CPng::COutputBuffer png;
        ASSERT_FALSE(CPng().Encode(surface, png, -1));
        m_directory.Write(name, std::string(reinterpret_cast<const char *>(png.data.get()), png.size));
    }

    // Frames of 16 ms up to the moment, then one exactly at it.
    void FramesUntil(uint32_t moment)
    {
        while (m_clock.now + 16 < moment)
            Frame();
        Frame(moment - m_clock.now);
    }

    // A rule image half the screen's size, repeated twice each way: a hard edge where the rule byte passes the
    // value (the byte of column c is c mod 160).
    void CheckRuleTransitionPartWay()
    {
        WriteRule("rule.png", 160, 120);
        Play(BLUE_OVER_RED + "[trans type=2 rule=rule.png time=255 vague=0]\n[debugprint data=after]\n[stop]\n");
        if (m_gpu && Stage().IsSoftwareRenderer())
        {
            if (IsGpuRequired())
                FAIL() << "OpenGL is required here";
            GTEST_SKIP() << "no OpenGL on this machine";
        }
        Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::TRANSITION);
        EXPECT_TRUE(Near(Pixel(5), 0xff0000u));
        Frame();
        const uint32_t start = m_clock.now;
        FramesUntil(start + 100);
        EXPECT_EQ(Stage().GetTransitionValue(), 100);
        for (int x : {50, 210})
            EXPECT_TRUE(Near(Pixel(x), 0x0000ffu)) << "column " << x;
        for (int x : {150, 310})
            EXPECT_TRUE(Near(Pixel(x), 0xff0000u)) << "column " << x;
        EXPECT_TRUE(Near(Pixel(50, 10), 0x0000ffu)) << "rows repeat too";
        FramesUntil(start + 255);
        EXPECT_THAT(Printed(), ElementsAre("after"));
        EXPECT_EQ(Stage().GetTransitionState(), CStage::TRANSITION_NONE);
        EXPECT_TRUE(Near(Pixel(150), 0x0000ffu));
    }
};

TEST_F(TagTransTest, ACutShowsThePreparedPictureAndWaitsOneFrame)
{
    Play(BLUE_OVER_RED + "[trans type=0]\n[debugprint data=after]\n[stop]\n");
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    EXPECT_TRUE(Near(Pixel(10), 0x0000ffu));
    EXPECT_THAT(Printed(), IsEmpty());
    Frame();
    EXPECT_THAT(Printed(), ElementsAre("after"));
}

TEST_F(TagTransTest, AnUnknownTypeDoesNothing)
{
    Play(BLUE_OVER_RED + "[trans type=3]\n[trans time=100]\n[debugprint data=after]\n[stop]\n");
    Frame();
    EXPECT_THAT(Printed(), ElementsAre("after"));
    EXPECT_EQ(Stage().GetTransitionState(), CStage::TRANSITION_NONE);
    EXPECT_TRUE(Near(Pixel(10), 0xff0000u)) << "nothing was flipped";
}

TEST_F(TagTransTest, AFadeBlendsThePreparedPictureOverItsTime)
{
    Play(BLUE_OVER_RED + "[trans type=1 time=1000]\n[debugprint data=after]\n[stop]\n");
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::TRANSITION);
    EXPECT_TRUE(Near(Pixel(10), 0xff0000u));
    Frame();
    const uint32_t start = m_clock.now;
    FramesUntil(start + 500);
    EXPECT_TRUE(Near(Pixel(10), 0x80007fu));
    FramesUntil(start + 999);
    EXPECT_THAT(Printed(), IsEmpty());
    FramesUntil(start + 1000);
    EXPECT_THAT(Printed(), ElementsAre("after"));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(Near(Pixel(10), 0x0000ffu));

    // time=0: the start in the first update, the end in the next.
    Shutdown();
    Play(BLUE_OVER_RED + "[trans type=1]\n[debugprint data=after]\n[stop]\n");
    Frame();
    Frame();
    EXPECT_THAT(Printed(), IsEmpty());
    Frame();
    EXPECT_THAT(Printed(), ElementsAre("after"));
}

// The usual fade to black (the picture faded out in the back page, then shown through a fade) ends on black, on
// both renderers: nothing of the picture's last part-way frame stays where no layer draws.
TEST_F(TagTransTest, AFadeToBlackEndsWithEveryPixelBlack)
{
    for (bool gpu : {false, true})
    {
        SCOPED_TRACE(gpu ? "gpu" : "software");
        COffscreenVideo video;
        m_gpu = gpu;
        Play("[lyc id=bg width=320 height=240 color=f0b060]\n[flip]\n[lyprop id=bg alpha=0]\n"
             "[trans type=1 time=500]\n[debugprint data=after]\n[stop]\n");
        if (gpu && Stage().IsSoftwareRenderer())
        {
            if (IsGpuRequired())
                FAIL() << "OpenGL is required here";
            break;
        }
        Frame();
        ASSERT_EQ(Engine().GetStatus(), STATUS::TRANSITION);
        // Drawn in every frame, as the main window does while a transition runs.
        for (int i = 0; i < 40 && Engine().GetStatus() == STATUS::TRANSITION; ++i)
        {
            Frame();
            Engine().Draw();
        }
        ASSERT_THAT(Printed(), ElementsAre("after"));
        for (int i = 0; i < 3; ++i)
        {
            Frame();
            Engine().Draw();
        }
        Stage().TakeScreenshot();
        ISurface &screen = *Stage().GetScreenshotSurface();
        int lit = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                lit += Rgb(screen, x, y) != 0 ? 1 : 0;
        EXPECT_EQ(lit, 0) << "first pixel " << std::hex << Rgb(screen, 0, 0);
        if (gpu)
            KeepGraphicsDriversLoaded();
        Shutdown();
    }
}

TEST_F(TagTransTest, ARuleTransitionRevealsTheDarkestRuleBytesFirst)
{
    CheckRuleTransitionPartWay();
}

TEST_F(TagTransTest, ARuleTransitionOnTheGpuRenderer)
{
    COffscreenVideo video;
    m_gpu = true;
    CheckRuleTransitionPartWay();
    if (!IsSkipped())
        KeepGraphicsDriversLoaded();
}

TEST_F(TagTransTest, TheRuleValueRunsFromMinusTheVaguenessToVaguenessPast255)
{
    WriteRule("rule.png", 320, 240);
    Play(BLUE_OVER_RED + "[trans type=2 rule=rule.png time=319 vague=32]\n[stop]\n");
    Frame();
    EXPECT_EQ(Stage().GetTransitionValue(), -32);
    EXPECT_EQ(Stage().GetTransitionVagueness(), 32);
    EXPECT_EQ(Stage().GetRuleSurface()->GetWidth(), 320);
    Frame();
    const uint32_t start = m_clock.now;
    FramesUntil(start + 100);
    EXPECT_EQ(Stage().GetTransitionValue(), 68);
    FramesUntil(start + 319);
    EXPECT_EQ(Stage().GetTransitionValue(), 287);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(TagTransTest, ARuleImageThatDoesNotLoadOrIsNotGreyIsReported)
{
    WriteRule("colour.png", 16, 16, false);
    Play(BLUE_OVER_RED + "[trans type=2 rule=missing.png time=100]\n[trans type=2 rule=colour.png time=100]\n"
                         "[debugprint data=after]\n[stop]\n");
    Frame();
    EXPECT_THAT(LinesWith("ルール画像"), ElementsAre("main.iet(4): " + NOT_LOADED, "main.iet(5): " + NOT_GREY));
    EXPECT_THAT(Printed(), ElementsAre("after"));
    EXPECT_EQ(Stage().GetTransitionState(), CStage::TRANSITION_NONE);
    EXPECT_TRUE(Near(Pixel(10), 0xff0000u)) << "the prepared picture stays prepared";
}

TEST_F(TagTransTest, TheInputModeDecidesWhetherTheDecideKeyCutsTheTransitionShort)
{
    struct Case
    {
        const char *input;
        bool skipping;
        STATUS status;
        bool cut;
    };
    const Case cases[] = {
        {"", false, STATUS::TRANSITION, true},       {"input=1", false, STATUS::TRANSITION, true},
        {"input=0", false, STATUS::WAIT, false},     {"input=2", false, STATUS::WAIT, false},
        {"input=2", true, STATUS::TRANSITION, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.input) + (c.skipping ? " skipping" : ""));
        Play(BLUE_OVER_RED + "[trans type=1 time=5000 " + c.input + "]\n[debugprint data=after]\n[stop]\n");
        platform::SetKeyDown(KEY_CTRL, c.skipping);
        Frame();
        EXPECT_EQ(Engine().GetStatus(), c.status);
        platform::SetKeyDown(KEY_CTRL, false);
        Frame();
        Tap(KEY_RETURN);
        EXPECT_EQ(Printed().size(), c.cut ? 1u : 0u);
        EXPECT_EQ(Var("s.clickskip") == "1", c.cut);
        Shutdown();
    }
}

TEST_F(TagTransTest, ALoadWithATypeRevealsTheRestoredGameThroughATransition)
{
    Play("[lyc id=bg width=320 height=240 color=0000ff]\n[flip]\n[save file=slot.dat]\n[stop]\n*later\n"
         "[lyc id=bg width=320 height=240 color=ff0000]\n[flip]\n[load file=slot.dat type=1 time=200]\n");
    Frame();
    ASSERT_FALSE(Engine().Jump("main.iet", "later"));
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::TRANSITION);
    EXPECT_EQ(Stage().GetTransitionState(), CStage::TRANSITION_FADE);
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(Stage().GetTransitionState(), CStage::TRANSITION_NONE);
}

} // namespace
} // namespace test
} // namespace tavmere
