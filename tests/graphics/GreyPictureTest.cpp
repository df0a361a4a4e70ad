// The colour copies that layers show grey pictures through: each grey byte becomes blue, green and red of an opaque
// pixel, colour pictures pass unchanged, and a copy larger than any surface is refused.
#include "graphics/GreyPicture.h"
#include "graphics/CSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace tavmere;

TEST(GreyPicture, EachGreyBecomesAnOpaquePixelOfThatGrey)
{
    auto grey = std::make_shared<CSurface>();
    ASSERT_FALSE(grey->Init(5, 3, ISurface::BITS_8, 0));
    const uint8_t levels[3][5] = {{0, 1, 127, 128, 255}, {17, 34, 51, 68, 85}, {250, 200, 150, 100, 50}};
    for (int y = 0; y < 3; ++y)
        std::memcpy(grey->GetLine(y), levels[y], 5);
    CSurfaceFactory factory;
    const std::shared_ptr<ISurface> shown = ShownPicture(factory, grey);
    ASSERT_TRUE(shown);
    ASSERT_NE(shown, grey);
    EXPECT_EQ(shown->GetPixelBits(), ISurface::BITS_24);
    EXPECT_EQ(shown->GetWidth(), 5);
    EXPECT_EQ(shown->GetHeight(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const uint8_t *p = shown->GetLine(y) + 4 * x;
            EXPECT_EQ(p[0], levels[y][x]) << x << "," << y;
            EXPECT_EQ(p[1], levels[y][x]);
            EXPECT_EQ(p[2], levels[y][x]);
            EXPECT_EQ(p[3], 0xFF);
        }
    EXPECT_EQ(grey->GetPixelBits(), ISurface::BITS_8) << "the grey picture itself stays one byte a pixel";
    EXPECT_EQ(grey->GetLine(1)[2], 51);
}

TEST(GreyPicture, ColourPicturesAreShownAsTheyAre)
{
    CSurfaceFactory factory;
    for (const ISurface::PIXEL_BITS bits : {ISurface::BITS_24, ISurface::BITS_32})
    {
        auto colour = std::make_shared<CSurface>();
        ASSERT_FALSE(colour->Init(2, 2, bits, 0));
        EXPECT_EQ(ShownPicture(factory, colour), colour);
    }
    EXPECT_EQ(ShownPicture(factory, nullptr), nullptr);
}

TEST(GreyPicture, ACopyLargerThanAnySurfaceIsRefused)
{
    // One byte a pixel fits; four do not (16384 x 4097 x 4 passes 256 MiB).
    auto grey = std::make_shared<CSurface>();
    ASSERT_FALSE(grey->Init(CSurface::MAX_SIDE, 4097, ISurface::BITS_8, 0));
    CSurfaceFactory factory;
    EXPECT_EQ(ShownPicture(factory, grey), nullptr);
    CSurface colour;
    EXPECT_TRUE(CopyGreyAsColour(*grey, colour));
    EXPECT_EQ(colour.GetLine(0), nullptr);
    CSurface notGrey;
    ASSERT_FALSE(notGrey.Init(2, 2, ISurface::BITS_32, 0));
    EXPECT_TRUE(CopyGreyAsColour(notGrey, colour));
}
