// The guide's examples of layers, text, text speed, links and tweens, played as the guide shows them: layers named
// as the guide names them stack as it says, a variable printed in a sentence keeps its blanks, the "in" text tweens
// show a page one character after another until a click shows the rest, a pointed link pulses as described, the
// volume slider is the demo's, and the shake ends where it began.
#include "GuideExamples.h"
#include "PresentationTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

class GuideExamplesTest : public PresentationTagTest
{
protected:
    // The screen's colour at a point.
    uint32_t ScreenAt(int x, int y)
    {
        Stage().Draw();
        Stage().TakeScreenshot();
        return Rgb(*Stage().GetScreenshotSurface(), x, y);
    }

    // The sum of the colour channels of a rectangle of the screen.
    long Brightness(int left, int top, int width, int height)
    {
        Stage().Draw();
        Stage().TakeScreenshot();
        ISurface &screen = *Stage().GetScreenshotSurface();
        long sum = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
            {
                const uint32_t rgb = Rgb(screen, x, y);
                sum += long(rgb & 0xff) + long((rgb >> 8) & 0xff) + long((rgb >> 16) & 0xff);
            }
        return sum;
    }

    // The texts of the page's records, joined.
    std::string Printed()
    {
        std::string text;
        for (const CScriptBlock &block : Records())
            text += block.GetAttribute("data");
        return text;
    }
};

// Colours within a small tolerance (the pictures are blended and resampled).
bool Close(uint32_t a, uint32_t b)
{
    return static_cast<bool>(Near(a, b, 8));
}

TEST_F(GuideExamplesTest, LayersNamedAsTheGuideNamesThemStackAsItSays)
{
    namespace fs = std::filesystem;
    const fs::path sources = fs::path(TAVMERE_TEST_SOURCE_DIR) / "..";
    fs::create_directories(fs::path(m_directory.Path()) / "image");
    // The first game's sky (opaque), and the demo's figure (on a transparent ground) as the girl.
    fs::copy_file(sources / "docs" / "first-game" / "image" / "sky.png",
                  fs::path(m_directory.Path()) / "image" / "sky.png");
    fs::copy_file(sources / "demo" / "image" / "chara.png", fs::path(m_directory.Path()) / "image" / "girl.png");

    // Points of the screen: the mark; the figure below the window; the figure under the window; the sky.
    const int markX = 8, markY = 8, figureX = 30, figureY = 200, coveredY = 100, skyX = 200, skyY = 200;
    Play("[lyc id=g file=image/girl.png]\n[flip]\n[stop]\n");
    const uint32_t figure = ScreenAt(figureX, figureY);
    const uint32_t uncovered = ScreenAt(figureX, coveredY);
    Shutdown();
    Play("[lyc id=s file=image/sky.png]\n[flip]\n[stop]\n");
    const uint32_t sky = ScreenAt(figureX, figureY);
    const uint32_t skyElsewhere = ScreenAt(skyX, skyY);
    Shutdown();
    ASSERT_FALSE(Close(figure, sky)) << "the figure is opaque there";

    const std::string numbers = GuideExample("iet layers", "### Layers").first;
    const std::string groups = GuideExample("iet layer groups", "### Layers").first;
    ASSERT_NE(numbers.find("[lyc id=10 "), std::string::npos);
    ASSERT_NE(groups.find("[lyc id=front."), std::string::npos);
    std::string plainNames = groups;
    for (const char *digit : {".1", ".2"})
        for (size_t at; (at = plainNames.find(digit)) != std::string::npos;)
            plainNames.erase(at + 1, 1);
    ASSERT_NE(plainNames.find("[lyc id=back.girl "), std::string::npos);

    struct Case
    {
        const char *name;
        std::string scenario;
        bool asMeant;
    };
    const Case cases[] = {
        {"numbers", numbers, true},
        {"groups", groups, true},
        // The names without their digits: the sky hides the figure, the window covers the mark.
        {"groups without the digits", plainNames, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Play(c.scenario + "[stop]\n");
        EXPECT_EQ(Close(ScreenAt(markX, markY), 0xffd080), c.asMeant) << "the mark over everything";
        EXPECT_EQ(Close(ScreenAt(figureX, figureY), figure), c.asMeant) << "the figure over the sky";
        EXPECT_FALSE(Close(ScreenAt(figureX, coveredY), uncovered)) << "the window darkens what is under it";
        EXPECT_TRUE(Close(ScreenAt(skyX, skyY), skyElsewhere)) << "the sky at the bottom";
        Shutdown();
    }
}

TEST_F(GuideExamplesTest, AVariablePrintedInASentenceKeepsTheBlankAfterIt)
{
    const std::string example = GuideExample("iet print", "### Variables").first;
    ASSERT_NE(example.find("\\ points."), std::string::npos);
    const std::string guide = GuideText();
    std::string withoutEscape = example;
    withoutEscape.erase(withoutEscape.find("\\ "), 1);
    struct Case
    {
        std::string scenario;
        const char *printed;
    };
    const Case cases[] = {
        {example, "You have 5 points."},
        {withoutEscape, "You have 5points."},
        // The first game's explanation of the same rule, with a font change in a sentence.
        {"Take the [font color=ffd080]left[/font] path.\n", "Take the leftpath."},
        {"Take the [font color=ffd080]left[/font]\\ path.\n", "Take the left path."},
    };
    ASSERT_NE(guide.find("`Take the [font color=ffd080]left[/font] path.` prints \"Take the leftpath.\""),
              std::string::npos);
    ASSERT_NE(guide.find("`[/font]\\ path.`"), std::string::npos);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        Play("[&linetag allow=0]\n" + c.scenario + "[stop]\n", 480);
        EXPECT_EQ(Printed(), c.printed);
        Shutdown();
    }
}

TEST_F(GuideExamplesTest, TheInTextTweensShowAPageOneCharacterAfterAnotherUntilAClick)
{
    const std::string guide = GuideText();
    const std::string speed = "[scetween mode=add type=in param=alpha diff=-255 time=0 delay=30]";
    ASSERT_NE(guide.find("    " + speed + "\n"), std::string::npos);
    for (const std::string &tween :
         {speed, std::string("[var name=s.textdelay data=30]\n[scetween mode=init type=in]\n"
                             "[scetween mode=add type=in param=alpha diff=-255 time=0 delay=\"$s.textdelay\"]")})
    {
        SCOPED_TRACE(tween);
        // A message layer of its own draws with the engine's fonts.
        Play("[chgmsg id=look]\n" + tween + "\nあいうえおかきくけこ@\n[rp]\n[stop]\n");
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        // Ten characters, one more every 30 ms (counted from the tweens' first frame): the pixels that are not
        // black grow step by step.
        const int area = 240 * 40;
        std::vector<int> lit;
        for (int i = 0; i < 8; ++i)
        {
            lit.push_back(area - CountPixels(0, 0, 240, 40, 0x000000, 8));
            Frame(30);
        }
        int steps = 0;
        for (size_t i = 1; i < lit.size(); ++i)
        {
            EXPECT_GE(lit[i], lit[i - 1]);
            steps += lit[i] > lit[i - 1] ? 1 : 0;
        }
        EXPECT_GE(steps, 5);
        // A click shows the rest and waits again; a second one goes on.
        Tap(KEY_RETURN);
        EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        const int whole = area - CountPixels(0, 0, 240, 40, 0x000000, 8);
        EXPECT_GT(whole, lit.back()) << "the page was not whole yet";
        Tap(KEY_RETURN);
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        Shutdown();
    }
}

TEST(GuideExamples, TheVolumeSliderOfTheGuideIsTheDemosWhichItsTestsPlay)
{
    const std::string guide = GuideText();
    const size_t open = guide.find("`[slider id=volume");
    ASSERT_NE(open, std::string::npos);
    std::string line = guide.substr(open + 1, guide.find('`', open + 1) - open - 1);
    for (size_t at; (at = line.find("\n  ")) != std::string::npos;)
        line.replace(at, 3, " ");
    std::ifstream demo(std::string(TAVMERE_TEST_SOURCE_DIR) + "/../demo/effects.iet");
    std::stringstream effects;
    effects << demo.rdbuf();
    EXPECT_NE(effects.str().find(line + "\n"), std::string::npos) << line;
}

TEST_F(GuideExamplesTest, APointedLinkPulsesHalfASecondEachWayAndFadesWhenLeft)
{
    Play("[chgmsg id=look][link label=a]国国[/link]\n[stop]\n*a\n[stop]\n");
    // The link's two cells, brighter while it glows.
    auto light = [&] { return Brightness(0, 0, 48, 40); };
    const long before = light();
    PointAt(12, 24);
    std::vector<long> glow; // every 100 ms
    for (int i = 0; i < 16; ++i)
    {
        for (int frame = 0; frame < 5; ++frame)
            Frame(20);
        glow.push_back(light());
    }
    // Brighter for half a second, back to (nearly) nothing in the next half, and so on while pointed.
    for (size_t i = 0; i < glow.size(); ++i)
        glow[i] -= before;
    for (size_t i = 1; i <= 4; ++i)
        EXPECT_GT(glow[i], glow[i - 1]) << i;
    for (size_t i = 5; i <= 9; ++i)
        EXPECT_LT(glow[i], glow[i - 1]) << i;
    for (size_t i = 10; i <= 14; ++i)
        EXPECT_GT(glow[i], glow[i - 1]) << i;
    EXPECT_LT(glow[9], glow[4] / 10);
    EXPECT_NEAR(double(glow[14]), double(glow[4]), glow[4] / 50.0);
    PointAt(300, 200);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(light(), before) << "gone once the pointer left";
}

TEST_F(GuideExamplesTest, TheShakeEndsWhereItBeganAndAnEvenCountAtTheFarEnd)
{
    const std::string shake = GuideExample("iet shake", "### Shaking the picture: `yoyo`").first;
    ASSERT_NE(shake.find("yoyo=7"), std::string::npos) << shake;
    std::string even = shake;
    even.replace(even.find("yoyo=7"), 6, "yoyo=8");
    // A white mark at 100 to see the whole picture by; the screen as the frame after the tween shows it.
    const auto markAt = [&] {
        Frame();
        Stage().Draw();
        Stage().TakeScreenshot();
        for (int x = 0; x < 320; ++x)
            if (Close(Rgb(*Stage().GetScreenshotSurface(), x, 102), 0xffffff))
                return x;
        return -1;
    };
    const struct
    {
        const std::string &scenario;
        int end;
    } cases[] = {{shake, 100}, {even, 112}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.scenario);
        Play("[lyc id=mark width=8 height=8 color=ffffffff]\n[lyprop id=mark left=100 top=100]\n[flip]\n" + c.scenario +
             "[stop]\n");
        int farthest = 0;
        for (int i = 0; i < 40 && Engine().GetStatus() != STATUS::STOP; ++i)
        {
            farthest = std::max(farthest, markAt());
            FramesWhile(STATUS::RUN);
        }
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
        EXPECT_EQ(markAt(), c.end);
        EXPECT_GE(farthest, 108) << "it shook";
        Shutdown();
    }
}

// The guide's columns of captions: three boxes side by side, each of its own top, their letters on one line; the
// same boxes at one top are one column, and the second caption overflows its box and waits for a click.
TEST_F(GuideExamplesTest, CaptionsInColumnsOfTheirOwnTopsStandOnOneLine)
{
    const std::string example = GuideExample("iet columns", "### The look of the text").first;
    Play("[&linetag allow=0]\n" + example + "[stop]\n", 480);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    // Each caption is a line of its own box; the text of each stands where the first's does.
    std::vector<int> lefts, textTops;
    for (const auto &line : Text().GetLines())
    {
        if (line->GetBlocks().empty())
            continue;
        lefts.push_back(int(line->GetX()));
        const auto &block = *line->GetBlocks()[0];
        textTops.push_back(int(line->GetY()) + block.GetOffsetY() + int(block.GetBaseChars()[0]->GetY()));
    }
    EXPECT_THAT(lefts, ::testing::ElementsAre(20, 220, 420));
    ASSERT_EQ(textTops.size(), 3u);
    EXPECT_EQ(textTops[1], textTops[0]);
    EXPECT_EQ(textTops[2], textTops[0]);
    Shutdown();

    std::string oneTop = example;
    for (const char *own : {"top=99 spacetop=1", "top=98 spacetop=2"})
        oneTop.replace(oneTop.find(own), std::string(own).size(), "top=100");
    Play("[&linetag allow=0]\n" + oneTop + "[stop]\n", 480);
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
}

} // namespace
} // namespace test
} // namespace tavmere
