// The slider tag: a track and a knob over the layer tree, bound to a script variable, dragged with synthetic
// mouse input; replacement by id, the failures that leave the old slider, the boot that removes sliders, and
// sliders whose value range or track has no length.
#include "LayerTestSupport.h"

#include "graphics/CUISlider.h"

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

const std::string MISSING = "パラメータが不足しているか、間違っています。";

class TagSliderTest : public LayerTagTest
{
protected:
    // A track 220 x 20 and a knob 20 x 20 (a 200-pixel track), and a knob longer than the track.
    void Play(const std::string &main)
    {
        WriteImage("track.png", 220, 20, ISurface::BITS_24, 0xff808080u);
        WriteImage("knob.png", 20, 20, ISurface::BITS_24, 0xff808080u);
        WriteImage("long.png", 240, 20, ISurface::BITS_24, 0xff808080u);
        Boot(main);
        Engine().SetDebugLevel(CTavmere::WARNING);
        Frame();
    }

    CUISlider *Slider(const std::string &id)
    {
        auto found = Stage().GetUIObjects().find(id);
        return found == Stage().GetUIObjects().end() ? nullptr : dynamic_cast<CUISlider *>(found->second.get());
    }
};

TEST_F(TagSliderTest, DraggingTheKnobStoresTheValueOfItsPlaceOnTheTrack)
{
    Play("[var name=vol data=40]\n[slider id=vol x=50 y=150 width=0 background_path=track.png "
         "controller_path=knob.png var_min=0 var_max=100 var_name=vol]\n[stop]\n");
    CUISlider *slider = Slider("vol");
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(slider->IsVertical()) << "width= makes it horizontal, whatever its value";
    EXPECT_EQ(slider->GetKnob()->GetX(), 50 + 80);
    // The knob is centred on the pointer: a press at 60 puts its edge at the track's start.
    Pointer(60, 160, true);
    Pointer(110, 160, true);
    EXPECT_EQ(slider->GetKnob()->GetX(), 100);
    EXPECT_EQ(Var("vol"), "25") << "50 pixels of a 200-pixel track";
    // Past either end the knob stays at that end.
    Pointer(310, 160, true);
    EXPECT_EQ(Var("vol"), "100");
    Pointer(2, 160, true);
    EXPECT_EQ(Var("vol"), "0");
    Pointer(2, 160, false);
    Pointer(110, 160, false);
    EXPECT_EQ(Var("vol"), "0") << "released, the knob stays";
}

TEST_F(TagSliderTest, HeightAloneMakesAVerticalSliderThatCreatesItsVariable)
{
    Play("[slider id=v x=10 y=0 height=5 background_path=long.png controller_path=knob.png var_min=10 "
         "var_max=20 var_name=level]\n[stop]\n");
    // Read vertically, the 240 x 20 track is 20 pixels long, no longer than its knob.
    CUISlider *slider = Slider("v");
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->IsVertical());
    EXPECT_EQ(slider->GetKnob()->GetY(), 0) << "an unknown variable starts at the minimum";
    EXPECT_EQ(Var("level"), "");
    Pointer(20, 10, true);
    Pointer(20, 50, true);
    EXPECT_EQ(Var("level"), "10") << "a track no longer than its knob stays at the minimum";
}

TEST_F(TagSliderTest, ASliderWithoutAValueRangeStaysAtItsMinimum)
{
    Play("[slider id=a x=0 y=150 width=1 background_path=track.png controller_path=knob.png var_min=7 var_max=7 "
         "var_name=a]\n[slider id=b x=0 y=200 width=1 background_path=knob.png controller_path=long.png "
         "var_min=0 var_max=100 var_name=b]\n[stop]\n");
    for (const char *id : {"a", "b"})
        ASSERT_NE(Slider(id), nullptr) << id;
    Pointer(10, 160, true);
    Pointer(120, 160, true);
    Pointer(120, 160, false);
    EXPECT_EQ(Var("a"), "7");
    // The knob longer than its track is centred on the pointer too.
    Pointer(125, 210, true);
    Pointer(200, 210, true);
    EXPECT_EQ(Var("b"), "0");
    EXPECT_EQ(Slider("b")->GetKnob()->GetX(), 0);
}

TEST_F(TagSliderTest, ASliderIsReplacedByIdOnlyByOneThatWorks)
{
    Play("[slider id=s x=0 y=0 width=1 background_path=track.png controller_path=knob.png var_max=10]\n"
         "[slider id=s x=30 y=0 width=1 background_path=track.png controller_path=knob.png var_max=10]\n"
         "[slider id=s x=60 y=0 width=1 background_path=missing.png controller_path=knob.png]\n"
         "[slider id=t x=60 y=0 background_path=track.png controller_path=knob.png]\n[stop]\n");
    EXPECT_THAT(LinesWith("main.iet"),
                ElementsAre("main.iet(3): [slider] " + MISSING, "main.iet(4): [slider] " + MISSING));
    ASSERT_EQ(Stage().GetUIObjects().size(), 1u);
    ASSERT_NE(Slider("s"), nullptr);
    EXPECT_EQ(Slider("s")->GetTrack()->GetX(), 30);

    // Every boot, also the one of a restored game, starts without sliders.
    ASSERT_FALSE(Engine().Boot());
    EXPECT_TRUE(Stage().GetUIObjects().empty());
}

} // namespace
} // namespace test
} // namespace tavmere
