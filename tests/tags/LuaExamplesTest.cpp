// The examples of the Lua reference (docs/lua.md), played as the page shows them: a starfield moved from the frame
// hook shows only with its flip and moves a step per frame whatever the frame's length, and a tag filter makes a
// tag of the game's own (a shake that ends where it began) and swallows a text.
#include "GuideExamples.h"
#include "PresentationTestSupport.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

class LuaExamplesTest : public PresentationTagTest
{
protected:
    // The left edge of the first white pixels of a row of the screen, or -1.
    int WhiteAt(int y)
    {
        Stage().Draw();
        Stage().TakeScreenshot();
        ISurface &screen = *Stage().GetScreenshotSurface();
        for (int x = 0; x < 320; ++x)
            if (Near(Rgb(screen, x, y), 0xffffff, 16))
                return x;
        return -1;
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

TEST_F(LuaExamplesTest, TheStarfieldMovesAStepPerFrameAndOnlyWithItsFlip)
{
    const std::string example = GuideExample("iet lua starfield", "## Layers moved from Lua", "lua.md").first;
    const std::string flip = "  lua:tag('flip')\n";
    ASSERT_NE(example.find(flip), std::string::npos) << example;

    Play(example);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The hook runs from the frame after the one that set it.
    Frame();
    const int start = WhiteAt(101);
    ASSERT_GE(start, 0) << "the star on its row";
    // No time reaches the hook: a frame of 16 ms and one of 100 ms move the star alike.
    for (int i = 0; i < 5; ++i)
        Frame(16);
    EXPECT_EQ(WhiteAt(101), start + 10);
    for (int i = 0; i < 5; ++i)
        Frame(100);
    EXPECT_EQ(WhiteAt(101), start + 20);
    Shutdown();

    std::string withoutFlip = example;
    withoutFlip.erase(withoutFlip.find(flip), flip.size());
    Play(withoutFlip);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(WhiteAt(101), -1) << "moved where the player does not see it";
    EXPECT_EQ(WhiteAt(1), 0) << "still where the first flip showed it";
}

TEST_F(LuaExamplesTest, TheTagFilterMakesAShakeThatEndsWhereItBeganAndSwallowsAText)
{
    const std::string example = GuideExample("iet lua filter", "### `setTagFilter`", "lua.md").first;
    ASSERT_NE(example.find("[shake far=10]"), std::string::npos) << example;
    // A mark to see the whole picture by.
    Play("[lyc id=mark width=8 height=8 color=ffffffff]\n[lyprop id=mark left=100 top=100]\n[flip]\n" + example);
    std::vector<int> places;
    for (int frame = 0; frame < 40 && Engine().GetStatus() != STATUS::CLICK_WAIT; ++frame)
    {
        places.push_back(WhiteAt(102));
        Frame(8);
        FramesWhile(STATUS::RUN);
    }
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Frame();
    EXPECT_EQ(WhiteAt(102), 100) << "the shake ends where it began";
    EXPECT_THAT(places, ::testing::Contains(::testing::Gt(105))) << "it shook to the right";
    EXPECT_EQ(Printed(), "The ground shakes.");
    const std::string log = DebuggerText(Engine());
    EXPECT_EQ(log.find("未知のタグ"), std::string::npos) << "the tag is the game's own: " << log;
    EXPECT_EQ(log.find("has no parameter"), std::string::npos) << "its parameters too: " << log;
}

} // namespace
} // namespace test
} // namespace tavmere
