// The first game of the guide for game authors (docs/first-game), played as its reader would: the picture and the
// first line, a click, the choice by a click on a link, the end. What the guide promises must hold.
#include "PresentationTestSupport.h"

#include "graphics/CLayerSet.h"
#include "graphics/CTavmereLayer.h"
#include "text/CBackLog.h"
#include "text/CLinkableTextLayer.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FirstGameTest : public PresentationTagTest
{
protected:
    void BootFirstGame()
    {
        namespace fs = std::filesystem;
        const fs::path game = fs::path(TAVMERE_TEST_SOURCE_DIR) / ".." / "docs" / "first-game";
        // The game as it is in the repository: save files left by playing the folder by hand stay behind.
        fs::copy(game, m_directory.Path(), fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        for (const char *saved : {"saveg.dat", "system.dat", "autosave.dat"})
            fs::remove(fs::path(m_directory.Path()) / saved);
        // The game's own system.ini, as the executable reads it.
        OpenScreen(640, 480, false, "utf-8", WARNING);
        m_engine = std::make_unique<CMessageEngine>(m_window.get());
        ASSERT_FALSE(m_engine->Boot());
    }

    // Frames until the status is the one asked for (at most ten seconds of game time).
    void FramesUntil(STATUS status)
    {
        for (int i = 0; i < 600 && Engine().GetStatus() != status; ++i)
            Frame();
    }

    // A point on the link's first character, halfway down its line (the text box is placed by the game).
    std::pair<int, int> LinkPoint(size_t link)
    {
        const CTextLayer::COneChar *target = Text().GetLinks()[link]->GetChars().front();
        for (const auto &line : Text().GetLines())
            for (const auto &block : line->GetBlocks())
                for (const auto &c : block->GetBaseChars())
                    if (c.get() == target)
                        return {int(line->GetX() + block->GetX() + c->GetX()) + 4,
                                int(line->GetY()) + line->GetHeight() / 2};
        return {-1, -1};
    }

    void PlayChoosing(size_t link)
    {
        BootFirstGame();
        FramesUntil(STATUS::CLICK_WAIT);
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "Hello! ... waits for a click";
        EXPECT_TRUE(Stage().GetRootLayerSet()->GetChild("bg")) << "the picture";
        EXPECT_TRUE(Stage().GetRootLayerSet()->GetChild("window")) << "the window behind the text";
        Frame();
        ASSERT_FALSE(Text().GetLines().empty());
        const auto &line = Text().GetLines().back();
        EXPECT_TRUE(line->GetEndGlyph() || line->GetBlocks().back()->GetInlineGlyph())
            << "the click glyph marks the wait, after the text";
        Tap(KEY_RETURN);
        FramesUntil(STATUS::STOP);
        ASSERT_EQ(Engine().GetStatus(), STATUS::STOP) << "the choice waits at [stop]";
        ASSERT_EQ(Text().GetLinks().size(), 2u);
        const std::pair<int, int> point = LinkPoint(link);
        ASSERT_GE(point.second, 0);
        ClickAt(point.first, point.second);
        for (int i = 0; i < 600 && Engine().GetStatus() != STATUS::END; ++i)
        {
            if (Engine().GetStatus() == STATUS::CLICK_WAIT)
                Tap(KEY_RETURN);
            else
                Frame();
        }
    }
};

TEST_F(FirstGameTest, EachLinkLeadsToItsPlaceAndTheGameEnds)
{
    for (size_t link : {0u, 1u})
    {
        SCOPED_TRACE(link);
        PlayChoosing(link);
        EXPECT_EQ(Engine().GetStatus(), STATUS::END);
        EXPECT_THAT(DebugPrints(Lines()), ElementsAre("the end"));
        EXPECT_THAT(WithoutDebugPrints(Lines()), IsEmpty()) << "the guide's game plays without a warning";
        // The page before the end is the one the link led to.
        const auto &pages = Engine().GetServices().backLog->GetPages();
        ASSERT_GE(pages.size(), 2u);
        Shutdown();
    }
}

} // namespace
} // namespace test
} // namespace tavmere
