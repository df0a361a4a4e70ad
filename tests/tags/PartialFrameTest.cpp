// The software renderer draws and shows only the parts of a frame that changed: text typed out costs the area of
// its new characters, an idle page nothing, an uncovered window the whole screen; and a frame drawn in parts is
// the frame drawn whole, pixel for pixel, whatever moved, faded, turned, went or changed places.
#include "PresentationTestSupport.h"

#include "graphics/CLayerSet.h"
#include "graphics/CTavmereLayer.h"
#include "graphics/ISurface.h"
#include "win32/graphics/CGdiRenderer.h"
#include "win32/graphics/CGraphicsRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

constexpr uint64_t SCREEN_PIXELS = 320 * 240;

class PartialFrameTest : public PresentationTagTest
{
protected:
    CGdiRenderer &Screen()
    {
        auto software = std::dynamic_pointer_cast<CGdiRenderer>(Stage().GetRenderer()->GetCurrentRenderer());
        EXPECT_NE(software, nullptr);
        return *software;
    }

    // As the fixture's boot, with a message layer that draws through the stage's renderer.
    void BootDrawingText(const std::string &main)
    {
        Boot(main);
        std::shared_ptr<CLinkableTextLayer> text = testing::MakeFixedLayer(Stage().GetRenderer()->GetCurrentRenderer());
        text->SetCharset(Engine().GetCharset());
        text->GetProperty().m_width = 240;
        text->GetProperty().m_height = 96;
        Stage().GetMessageLayers()[""].layer = text;
        Stage().SelectMessageLayer("", 0);
    }

    std::vector<uint32_t> ScreenPixels()
    {
        CGdiRenderer &screen = Screen();
        const int width = screen.GetWidth(), height = screen.GetHeight();
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(width)], screen.GetLine(y), size_t(width) * 4);
        return pixels;
    }

    // One frame as the main window runs it: the update, then the draw it decides on. Returns the pixels presented.
    uint64_t FrameAndDraw(uint32_t step = 16)
    {
        const uint64_t before = Screen().GetPresentedPixels();
        Frame(step);
        Engine().Draw();

        return Screen().GetPresentedPixels() - before;
    }

    // The frame on screen, drawn in parts, against the same frame drawn whole onto black. True when they agree.
    bool ExpectSameAsWholeFrame(const std::string &when)
    {
        const std::vector<uint32_t> partial = ScreenPixels();
        Screen().Fill(0xff000000u);
        Stage().ForceRedraw();
        Stage().Draw();
        const std::vector<uint32_t> whole = ScreenPixels();
        if (partial.size() != whole.size())
        {
            ADD_FAILURE() << when << ": the screen changed size";
            return false;
        }
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            if ((partial[i] & 0xffffffu) != (whole[i] & 0xffffffu) && differing++ == 0)
                first = i;
        EXPECT_EQ(differing, 0u) << when << ": first at " << first % 320 << "," << first / 320;
        return differing == 0;
    }
};

TEST_F(PartialFrameTest, TextTypedOutShowsOnlyItsNewCharacters)
{
    // Each character fades in over 100 ms, the next starting 30 ms after.
    BootDrawingText("[lyc id=bg width=320 height=240 color=203040][flip]"
                    "[scetween mode=add type=in param=alpha diff=-255 time=100 delay=30]abcdefghijklmnopqrst@next@");
    FrameAndDraw();
    FrameAndDraw();
    uint64_t largest = 0;
    int typed = 0;
    // The page waits for the click at once; its characters appear one after another meanwhile.
    for (int i = 0; i < 90; ++i)
    {
        const uint64_t shown = FrameAndDraw();
        largest = std::max(largest, shown);
        typed += shown > 0 ? 1 : 0;
        ExpectSameAsWholeFrame("typing, frame " + std::to_string(i));
    }
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_GT(typed, 5);
    // A character is 12 x 32 pixels; a frame may show a few, and the click glyph where it was and where it goes.
    EXPECT_LT(largest, SCREEN_PIXELS / 10) << "no frame of typing shows a tenth of the screen";

    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(FrameAndDraw(), 0u) << "an idle page shows nothing";

    // The next page clears the old one: only the text's area is shown again.
    const uint64_t before = Screen().GetPresentedPixels();
    Tap(KEY_RETURN);
    Engine().Draw();
    for (int i = 0; i < 30; ++i)
        FrameAndDraw();
    ExpectSameAsWholeFrame("after the page turned");
    EXPECT_GT(Screen().GetPresentedPixels(), before);
}

TEST_F(PartialFrameTest, AnUncoveredWindowShowsTheWholeScreenOnce)
{
    Boot("[lyc id=bg width=320 height=240 color=203040][flip]abc@");
    for (int i = 0; i < 120 && Engine().GetStatus() != STATUS::CLICK_WAIT; ++i)
        FrameAndDraw();
    for (int i = 0; i < 10; ++i)
        FrameAndDraw();
    const uint64_t frames = Screen().GetPresentedFrames();
    Engine().OnWindowExposed();
    EXPECT_EQ(FrameAndDraw(), SCREEN_PIXELS);
    EXPECT_EQ(Screen().GetPresentedFrames(), frames + 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(FrameAndDraw(), 0u);

    // Pixels written into the screen by something else (a movie) leave nothing to compare with: a whole frame.
    Screen().Fill(0xff000000u);
    Stage().GetRootLayerSet()->GetChild("bg")->SetLeft(1);
    EXPECT_EQ(FrameAndDraw(), SCREEN_PIXELS);
    ExpectSameAsWholeFrame("after the screen was written");
}

TEST_F(PartialFrameTest, APointerRestingOnAClickableLayerCostsNoFrame)
{
    // The layer's pixels are read every frame to test the pointer against them: reading is no change.
    BootDrawingText("[lyc id=bg width=320 height=240 color=203040][lyc id=button width=80 height=40 color=ffffff]"
                    "[lyprop id=button left=100 top=100][flip][lyevent id=button type=click mode=init label=pressed]"
                    "[lyevent id=button type=rollover mode=init label=pressed]@\n*pressed\n[stop]\n");
    PointAt(120, 110);
    for (int i = 0; i < 20; ++i)
        FrameAndDraw();
    const uint64_t drawn = Stage().GetDrawnFrames();
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(FrameAndDraw(), 0u);
    EXPECT_EQ(Stage().GetDrawnFrames(), drawn);
}

TEST_F(PartialFrameTest, APictureChangedInPlaceShowsItsPlaceOnly)
{
    Boot("[lyc id=bg width=320 height=240 color=203040][lyc id=card width=40 height=30 color=ff0000]"
         "[lyprop id=card left=100 top=50][flip]@");
    for (int i = 0; i < 10; ++i)
        FrameAndDraw();
    Stage().TakeScreenshot(); // reading the screen changes nothing on it
    const std::shared_ptr<ISurface> card = Stage().GetRootLayerSet()->GetChild("card")->GetSurface();
    card->Lock();
    card->Fill(0xff00ff00u);
    card->Unlock();
    EXPECT_EQ(FrameAndDraw(), 40u * 30u);
    ASSERT_EQ(Stage().GetLastDamage().size(), 1u);
    EXPECT_TRUE(Stage().GetLastDamage()[0].Equals(CRect(100, 50, 40, 30, true)));
    ExpectSameAsWholeFrame("after the picture changed");
}

// A page turned where no layer covers the screen any more shows the new page's text on black, and nothing of
// the old page's.
TEST_F(PartialFrameTest, ANewPageOverAnUncoveredAreaHoldsOnlyItsText)
{
    BootDrawingText("[lyc id=bg width=320 height=240 color=f0b060][flip]WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW@"
                    "[rp][lyprop id=bg visible=0][flip]ii@");
    for (int i = 0; i < 60 && Engine().GetStatus() != STATUS::CLICK_WAIT; ++i)
        FrameAndDraw();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    Tap(KEY_RETURN);
    Engine().Draw();
    for (int i = 0; i < 60 && Engine().GetStatus() != STATUS::CLICK_WAIT; ++i)
        FrameAndDraw();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    for (int i = 0; i < 5; ++i)
        FrameAndDraw();
    // The first page's letters filled two lines of the box; the new page's two letters (and the click glyph
    // after them) stand at the start of the first line.
    const std::vector<uint32_t> pixels = ScreenPixels();
    size_t lit = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 60; x < 320; ++x)
            lit += (pixels[size_t(y) * 320 + size_t(x)] & 0xffffffu) != 0 ? 1 : 0;
    EXPECT_EQ(lit, 0u) << "nothing of the old page or of the hidden picture";
    ExpectSameAsWholeFrame("after the new page");
}

// Drawn straight into the window's memory, a frame drawn in parts is still the whole frame, and an idle page
// still shows nothing.
TEST_F(PartialFrameTest, FramesDrawnInTheWindowsMemoryAreTheWholeFrame)
{
    setenv("TAVMERE_FRAME_MEMORY", "window", 1);
    BootDrawingText("[lyc id=bg width=320 height=240 color=203040][lyc id=a width=60 height=40 color=c0ff0000]"
                    "[flip][lytween id=a param=left from=10 to=250 time=300]abcdefgh@[lyprop id=bg visible=0][flip]x@");
    unsetenv("TAVMERE_FRAME_MEMORY");
    ASSERT_TRUE(Screen().DrawsIntoWindow());
    for (int i = 0; i < 30; ++i)
    {
        FrameAndDraw();
        if (!ExpectSameAsWholeFrame("frame " + std::to_string(i)))
            break;
    }
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(FrameAndDraw(), 0u) << "an idle page shows nothing";
    Tap(KEY_RETURN);
    for (int i = 0; i < 20; ++i)
        FrameAndDraw();
    ExpectSameAsWholeFrame("after the page turned onto black");
    EXPECT_TRUE(Screen().DrawsIntoWindow());
}

// Scenes that change in many ways, each frame drawn in parts and compared with the whole frame.
TEST_F(PartialFrameTest, EveryFrameDrawnInPartsIsTheWholeFrame)
{
    const std::string scene = "[lyc id=bg width=320 height=240 color=203040]"
                              "[lyc id=a width=60 height=40 color=c0ff0000][lyprop id=a left=10 top=10]"
                              "[lyc id=b width=50 height=50 color=00ff00][lyprop id=b left=100 top=80]"
                              "[lyc id=g.x width=30 height=30 color=8000ffff][lyprop id=g left=200 top=20][flip]";
    // A picture that is the only layer under the message layer: what it leaves uncovered is black.
    const std::string onlyLayer = "[lyc id=bg width=320 height=240 color=f0b060][flip]";
    struct Case
    {
        const char *name;
        const char *script;
        int frames;
        const std::string *start = nullptr;
    };
    const Case cases[] = {
        {"moving over others",
         "[lytween id=a param=left from=10 to=250 time=500][lytween id=a param=top from=10 "
         "to=180 time=500 sync]",
         40},
        {"fading and turning",
         "[lytween id=a param=alpha from=255 to=0 time=300][lytween id=b param=rotate from=0 "
         "to=75 time=300 sync]",
         30},
        {"scaling a group", "[lytween id=g param=xscale from=100 to=260 time=300 sync]", 30},
        {"the whole picture moving", "[lytween id=! param=left from=0 to=-40 time=300 sync]", 30},
        {"removed, made again, order changed",
         "[wait time=50][lydel id=b][flip][wait time=50][lyc id=0 width=70 height=70 color=ffff00][lyprop id=0 "
         "left=80 top=60][flip][wait time=50][lyprop id=a left=90 top=70][flip][wait time=50][lydel id=a][flip]",
         30},
        {"text over moving pictures", "[lytween id=b param=left from=100 to=20 time=400]abcdefgh ijklmnop@", 40},
        {"modes and a clip",
         "[lyprop id=a layermode=add][wait time=50][lyprop id=b layermode=multiply clip=5,5,20,20]"
         "[wait time=50][lyprop id=g visible=0][wait time=50][lyprop id=g visible=1]",
         20},
        {"the only layer hidden", "abc[wait time=50][lyprop id=bg visible=0][flip]", 20, &onlyLayer},
        {"the only layer faded", "abc[wait time=50][lyprop id=bg alpha=0][flip]", 20, &onlyLayer},
        {"the only layer fading out", "[lytween id=bg param=alpha from=255 to=0 time=200]abc", 20, &onlyLayer},
        {"the only layer moved away", "abc[wait time=50][lyprop id=bg left=400][flip]", 20, &onlyLayer},
        {"the only layer sliding out", "[lytween id=bg param=top from=0 to=260 time=200]", 20, &onlyLayer},
        {"the only layer deleted", "abc[wait time=50][lydel id=bg][flip]", 20, &onlyLayer},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        BootDrawingText((c.start != nullptr ? *c.start : scene) + c.script);
        for (int i = 0; i < c.frames; ++i)
        {
            FrameAndDraw();
            if (!ExpectSameAsWholeFrame(std::string(c.name) + ", frame " + std::to_string(i)))
                break;
        }
        Shutdown();
    }
}

} // namespace
} // namespace test
} // namespace tavmere
