// A nested tree of engine layers drawn through the software renderer in a headless window: a moved, half
// transparent group holding a masked image over an opaque background, its shown and its prepared state captured.
// Chosen pixels are checked against values worked out by hand from the blend rules.
#include "graphics/CSurface.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/support/SoftwareScreen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tavmere;

namespace
{

std::string Bgr(ISurface &s, int x, int y)
{
    const uint8_t *p = s.GetLine(y) + x * 4;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

class LayerTreeDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(screen.Init()) << "no headless window with the software renderer";
        auto factory = screen.chain.GetLayerFactory();

        // "0": opaque background (B 40, G 80, R 120).
        auto background = std::make_shared<CSurface>();
        background->Init(32, 24, ISurface::BITS_24, 0);
        background->Fill(0xFF785028);
        auto back = factory->Create();
        back->SetSurface(background);
        root.SetChild("0", std::make_shared<CTavmereLayer>(nullptr, back));

        // "g.m": a group at (4, 2) with alpha 128 holding an 8 x 6 image (B 200, G 100, R 0, alpha 255) at (2, 2)
        // whose mask is 255 in columns 0-2, 128 in columns 3-5 and 0 in columns 6-7. Image (x, y) lands on screen
        // (6 + x, 4 + y).
        auto image = std::make_shared<CSurface>();
        image->Init(8, 6, ISurface::BITS_32, 0);
        image->Fill(0xFF0064C8);
        auto mask = std::make_shared<CSurface>();
        mask->Init(8, 6, ISurface::BITS_8, 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                mask->GetLine(y)[x] = x < 3 ? 255 : x < 6 ? 128 : 0;
        auto layer = factory->Create();
        layer->SetSurface(image);
        layer->SetMask(mask);
        ASSERT_EQ(layer->GetMask(), mask);
        layer->SetLeft(2);
        layer->SetTop(2);
        root.SetChild("g.m", std::make_shared<CTavmereLayer>(nullptr, layer));
        root.CommitBack();
        root.GetChild("g")->SetLeft(4);
        root.GetChild("g")->SetTop(2);
        root.GetChild("g")->SetAlpha(128);
    }

    std::shared_ptr<CSurface> Frame(bool prepared)
    {
        return screen.Frame([this, prepared] {
            if (prepared)
                root.DrawBack(CMatrix2D(), 255.0f);
            else
                root.Draw(CMatrix2D(), 255.0f);
        });
    }

    test::CSoftwareScreen screen{32, 24};
    CTavmereLayer root{nullptr};
};

} // namespace

TEST_F(LayerTreeDraw, ShownAndPreparedStates)
{
    // The prepared state moves the image 4 pixels right and shows the group opaque.
    auto image = std::dynamic_pointer_cast<CTavmereLayer>(root.GetChild("g.m"));
    image->SetProperties({{"left", "6"}});
    std::dynamic_pointer_cast<CTavmereLayer>(root.GetChild("g"))->SetProperties({{"alpha", "255"}});

    auto shown = Frame(false);
    auto prepared = Frame(true);
    struct Case
    {
        const char *what;
        ISurface *shot;
        int x, y;
        const char *bgr;
    };
    // Opacity 128 (group 128 x image 255 / 255): d + ((((s - d) * 128) >> 8) * a >> 8) with a = 255 * (m + 1) >> 8.
    // Mask 255: B 40 + ((160 * 128 >> 8) * 255 >> 8) = 119, G 80 + (10 * 255 >> 8) = 89, R 120 + (-60 * 255 >> 8)
    // = 60. Mask 128 (a = 128): B 40 + (80 * 128 >> 8) = 80, G 80 + (10 * 128 >> 8) = 85, R 120 - 30 = 90.
    const Case cases[] = {
        {"background", shown.get(), 2, 2, "40,80,120"},
        {"mask 255 at half opacity", shown.get(), 6, 4, "119,89,60"},
        {"mask 128 at half opacity", shown.get(), 10, 9, "80,85,90"},
        {"mask 0", shown.get(), 12, 4, "40,80,120"},
        {"right of the image", shown.get(), 14, 4, "40,80,120"},
        {"below the image", shown.get(), 6, 10, "40,80,120"},
        // Prepared: image at screen (10 + x, 4 + y), opacity 255: d + ((s - d) * a >> 8). Mask 255: B 40 +
        // (160 * 255 >> 8) = 199, G 80 + (20 * 255 >> 8) = 99, R 120 + (-120 * 255 >> 8) = 0. Mask 128:
        // B 40 + (160 * 128 >> 8) = 120, G 80 + (20 * 128 >> 8) = 90, R 120 + (-120 * 128 >> 8) = 60.
        {"prepared: left of the moved image", prepared.get(), 6, 4, "40,80,120"},
        {"prepared: mask 255", prepared.get(), 10, 4, "199,99,0"},
        {"prepared: mask 128", prepared.get(), 14, 9, "120,90,60"},
        {"prepared: mask 0", prepared.get(), 16, 4, "40,80,120"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Bgr(*c.shot, c.x, c.y), c.bgr) << c.what << " at " << c.x << "," << c.y;

    // After the commit the prepared state is what the screen shows.
    root.CommitBack();
    auto committed = Frame(false);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Bgr(*committed, x, y), Bgr(*prepared, x, y)) << x << "," << y;
}
