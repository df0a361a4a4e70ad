// The bundled demo game played on a software stage: by clicks, by automode from the A key, and by skipping from
// the Shift key, each to its end with nothing reported; and its first page drawn with the title picture, the text
// and the page glyph.
#include "MessageTestSupport.h"

#include "text/CBackLog.h"

#include <gmock/gmock.h>

#include <filesystem>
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

class DemoGameTest : public MessageTagTest
{
protected:
    // The demo's files in the scratch game folder, its settings on the board, and the engine booted on a screen of
    // the demo's size. The demo's own message layer is kept.
    void BootDemo()
    {
        namespace fs = std::filesystem;
        const fs::path demo = fs::path(TAVMERE_TEST_SOURCE_DIR) / ".." / "demo";
        fs::copy(demo / "main.iet", m_directory.Path() + "/main.iet");
        fs::copy(demo / "image", m_directory.Path() + "/image");
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetInt("ini.Width", 640);
        board.SetInt("ini.Height", 480);
        board.SetBool("ini.ForceSoftwareRender", true);
        board.SetString("ini.Boot", "main.iet");
        board.SetString("ini.Charset", "utf-8");
        board.SetInt("ini.DebugMode", 2);
        board.SetInt("ini.DebugLevel", CTavmere::WARNING);
        MakeWindow(640, 480);
        m_engine = std::make_unique<CMessageEngine>(m_window.get());
        ASSERT_FALSE(m_engine->Boot());
    }

    // What the demo printed with "debugprint", in order.
    std::vector<std::string> Progress() const
    {
        std::vector<std::string> found;
        const std::string key = "debugprint ";
        for (const std::string &line : Lines())
            if (line.find(key) != std::string::npos)
                found.push_back(line.substr(line.find(key) + key.size()));
        return found;
    }

    // Every line that is not the demo's own.
    std::vector<std::string> Reported() const
    {
        std::vector<std::string> found;
        for (const std::string &line : Lines())
            if (line.find("debugprint ") == std::string::npos)
                found.push_back(line);
        return found;
    }

    // Frames of 16 ms until the game ends (at most a minute of game time); the frame count.
    int PlayToTheEnd(int key)
    {
        int frames = 0;
        for (; frames < 60 * 60 && Engine().GetStatus() != STATUS::END; ++frames)
        {
            if (key != 0 && Engine().GetStatus() == STATUS::CLICK_WAIT && frames % 8 == 0)
                Tap(key);
            else
                Frame();
        }
        return frames;
    }

    const std::vector<std::string> m_pages = {
        "the demo starts",    "page: Japanese text with ruby", "page: English text", "page: the keys",
        "page: a timed wait", "page: a classic with ruby",     "the demo ends"};
};

TEST_F(DemoGameTest, ClicksPlayItToItsEnd)
{
    BootDemo();
    PlayToTheEnd(KEY_RETURN);
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    EXPECT_EQ(Progress(), m_pages);
    EXPECT_THAT(Reported(), IsEmpty());
    EXPECT_EQ(Engine().GetBackLog()->GetPages().size(), 6u) << "every page went to the backlog";
}

TEST_F(DemoGameTest, AutomodeFromTheKeyPlaysItThroughWithoutClicks)
{
    BootDemo();
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Tap(KEY_A);
    EXPECT_EQ(Var("s.status.automode"), "1");
    const int frames = PlayToTheEnd(0);
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    EXPECT_EQ(Progress(), m_pages);
    EXPECT_THAT(Reported(), IsEmpty());
    // Eleven click waits of a second each and the timed wait of two.
    EXPECT_GT(frames, 13 * 1000 / 16);
}

TEST_F(DemoGameTest, TheSkipKeyRunsItToTheEndAtOnePageAFrame)
{
    BootDemo();
    Frame();
    Tap(KEY_SHIFT);
    EXPECT_EQ(Var("s.status.commandskip"), "1");
    const int frames = PlayToTheEnd(0);
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
    EXPECT_EQ(Progress(), m_pages);
    EXPECT_LT(frames, 40) << "no click wait and no timed wait holds a skip";
}

TEST_F(DemoGameTest, TheTitlePageShowsThePictureTheTextAndThePageGlyph)
{
    BootDemo();
    Frame();
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_EQ(Engine().m_shownGlyph, "glyph_page") << "a page break follows the title's click wait";
    Stage().Draw();
    Stage().TakeScreenshot();
    ISurface &screen = *Stage().GetScreenshotSurface();
    // The top of the title's "T" (74 to 134, from 250), the dark sky, and white text on the line below the empty
    // first one.
    EXPECT_TRUE(Near(Rgb(screen, 100, 254), 0xffe08cu, 12)) << std::hex << Rgb(screen, 100, 254);
    EXPECT_LT(Channel(Rgb(screen, 600, 20), 16), 60);
    int white = 0;
    for (int x = 24; x < 300; ++x)
        for (int y = 32; y < 64; ++y)
            white += Channel(Rgb(screen, x, y), 0) > 220 && Channel(Rgb(screen, x, y), 16) > 220 ? 1 : 0;
    EXPECT_GT(white, 100);
}

} // namespace
} // namespace test
} // namespace tavmere
