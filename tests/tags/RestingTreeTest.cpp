// A tree at rest keeps its frame digest instead of gathering it again in every update, and every kind of change
// made to it after a rest (a move, an opacity, a picture replaced or drawn into, text, the children's order, a
// visibility) is still drawn and presented.
#include "LayerTestSupport.h"

#include "foundation/CRect.h"
#include "graphics/CSurface.h"
#include "graphics/FrameSignature.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace tavmere
{
namespace test
{
namespace
{

constexpr uint32_t kBackground = 0x203040;
constexpr uint32_t kRed = 0xff0000;
constexpr uint32_t kGreen = 0x00ff00;
constexpr uint32_t kBlue = 0x0000ff;

// A backdrop and two squares drawn over it in name order: "x" (red) at 100..139, "y" (green) over it at 120..159,
// both from y 100 to 139.
const char *const kScene = "[lyc id=bg width=320 height=240 color=203040]"
                           "[lyc id=x width=40 height=40 color=ff0000][lyprop id=x left=100 top=100]"
                           "[lyc id=y width=40 height=40 color=00ff00][lyprop id=y left=120 top=100]"
                           "[flip]abc@def@";

class RestingTreeTest : public LayerTagTest
{
protected:
    // Digests gathered over count frames.
    uint64_t GatheredOver(int count)
    {
        const uint64_t before = Stage().GetGatheredSignatures();
        for (int i = 0; i < count; ++i)
            FrameAndDraw();
        return Stage().GetGatheredSignatures() - before;
    }

    // The colour (0xRRGGBB) the software screen last presented at a point, read without counting as a change of it.
    uint32_t ShownPixel(int x, int y)
    {
        ISurface *screen = Stage().GetRenderer()->GetRenderTarget();
        const CFrameSignature::CWalk reading;
        screen->Lock();
        uint32_t pixel = 0;
        std::memcpy(&pixel, screen->GetLine(y) + 4 * x, sizeof pixel);
        screen->Unlock();
        return pixel & 0xffffffu;
    }

    static std::shared_ptr<ISurface> SolidSquare(uint32_t argb)
    {
        auto surface = std::make_shared<CSurface>();
        surface->Init(40, 40, ISurface::BITS_32, 0);
        surface->Fill(argb);
        return surface;
    }
};

TEST_F(RestingTreeTest, ATreeAtRestKeepsItsDigestAndIsNotDrawn)
{
    Boot(kScene);
    SettleOnTheClickWait();
    ASSERT_TRUE(Stage().IsSoftwareRenderer());
    ASSERT_TRUE(Near(ShownPixel(130, 110), kGreen));

    const uint64_t kept = Stage().GetKeptSignatures();
    EXPECT_EQ(GatheredOver(120), 0u) << "two seconds of an unchanged click wait";
    EXPECT_EQ(Stage().GetKeptSignatures() - kept, 120u);
    EXPECT_EQ(DrawnOver(30), 0u);

    // A property set to the value it has is no change.
    Layer("x")->SetLeft(100);
    Layer("y")->SetAlpha(255);
    Layer("y")->SetVisible(true);
    EXPECT_EQ(GatheredOver(30), 0u);

    // The click reaches the scenario through the kept frames, and the next page is drawn.
    const uint64_t drawn = Stage().GetDrawnFrames();
    Tap(KEY_RETURN);
    Engine().Draw();
    EXPECT_EQ(Stage().GetDrawnFrames(), drawn + 1);
}

TEST_F(RestingTreeTest, EveryKindOfChangeAfterARestIsPresented)
{
    struct CChange
    {
        const char *name;
        std::function<void()> make;
        // Where the change shows and the colour it shows there; x < 0 for a change judged by its draw alone.
        int x, y;
        uint32_t colour;
    };
    const CChange changes[] = {
        {"move", [this] { Layer("x")->SetLeft(200); }, 210, 110, kRed},
        {"opacity", [this] { Layer("y")->SetAlpha(0); }, 130, 110, kRed},
        {"visibility", [this] { Layer("y")->SetVisible(false); }, 130, 110, kRed},
        {"scale", [this] { Layer("y")->SetXScale(32768); }, 150, 110, kBackground},
        {"clip", [this] { Layer("y")->SetClip(CRect(30, 0, 10, 40, true)); }, 130, 110, kRed},
        {"picture replaced", [this] { Layer("x")->SetSurface(SolidSquare(0xff0000ffu)); }, 110, 110, kBlue},
        {"pixels drawn in place",
         [this] {
             const std::shared_ptr<ISurface> surface = Layer("x")->GetSurface();
             surface->Lock();
             std::memset(surface->GetLine(10), 0xff, 4 * 40);
             surface->Unlock();
         },
         110, 110, 0xffffff},
        {"children reordered",
         [this] {
             CTavmereLayer &root = *Stage().GetRootLayerSet();
             const std::shared_ptr<CLayerSet> a = root.GetChild("x");
             const std::shared_ptr<CLayerSet> b = root.GetChild("y");
             root.SetChild("x", b);
             root.SetChild("y", a);
             root.CommitBack();
         },
         130, 110, kRed},
        {"child removed",
         [this] {
             Stage().GetRootLayerSet()->SetChild("y", nullptr);
             Stage().GetRootLayerSet()->CommitBack();
         },
         150, 110, kBackground},
        {"text added", [this] { Text().Print("xyz"); }, -1, 0, 0},
        {"text cleared", [this] { Text().Clear(); }, -1, 0, 0},
        {"message layer moved", [this] { Text().SetLeft(50); }, -1, 0, 0},
    };
    for (const CChange &change : changes)
    {
        SCOPED_TRACE(change.name);
        Boot(kScene);
        SettleOnTheClickWait();
        ASSERT_TRUE(Stage().IsSoftwareRenderer());
        ASSERT_EQ(GatheredOver(30), 0u);
        ASSERT_EQ(DrawnOver(30), 0u);

        const uint64_t drawn = Stage().GetDrawnFrames();
        change.make();
        FrameAndDraw();
        EXPECT_EQ(Stage().GetDrawnFrames(), drawn + 1) << "drawn in the frame after the change";
        if (change.x >= 0)
        {
            EXPECT_TRUE(Near(ShownPixel(change.x, change.y), change.colour)) << "presented";
        }
        // Then at rest again: nothing drawn, and no digest gathered after the one frame that looks again.
        EXPECT_EQ(DrawnOver(30), 0u);
        EXPECT_EQ(GatheredOver(30), 0u);
        Shutdown();
    }
}

} // namespace
} // namespace test
} // namespace tavmere
