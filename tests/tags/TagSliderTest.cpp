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
using ::testing::IsEmpty;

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
        Engine().GetServices().log.SetDebugLevel(WARNING);
        Frame();
    }

    std::vector<std::string> Printed() const { return DebugPrints(Lines()); }

    CUISlider *Slider(const std::string &id)
    {
        auto found = Stage().GetUIObjects().find(id);
        return found == Stage().GetUIObjects().end() ? nullptr : dynamic_cast<CUISlider *>(found->second.get());
    }
};

TEST_F(TagSliderTest, GreyTrackAndKnobShowTheirGreys)
{
    WriteImage("greytrack.png", 220, 20, ISurface::BITS_8, 0x60u);
    WriteImage("greyknob.png", 20, 20, ISurface::BITS_8, 0xd0u);
    Play("[slider id=g x=50 y=150 width=0 background_path=greytrack.png controller_path=greyknob.png var_min=0 "
         "var_max=100 var_now=0 var_name=g]\n[stop]\n");
    ASSERT_NE(Slider("g"), nullptr);
    EXPECT_EQ(ScreenPixel(55, 160), 0xd0d0d0u) << "the knob, at the track's start";
    EXPECT_EQ(ScreenPixel(150, 160), 0x606060u) << "the track";
    EXPECT_EQ(ScreenPixel(150, 149), 0u);
}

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

// An effect's gain never set sounds at full, so its knob starts at full; a gain that is set, and any other
// variable, start at their value (0 when never set). Nothing is stored before the player drags.
TEST_F(TagSliderTest, AnEffectsGainNeverSetStartsAtFull)
{
    const std::string rest = " width=0 background_path=track.png controller_path=knob.png var_min=0 var_max=1000";
    Play("[var name=s.segain.music data=250]\n[slider id=voice x=50 y=100" + rest +
         " var_name=s.segain.voice]\n[slider id=music x=50 y=150" + rest +
         " var_name=s.segain.music]\n[slider id=plain x=50 y=200" + rest + " var_name=segain]\n[stop]\n");
    const struct
    {
        const char *id;
        int knobX;
    } cases[] = {{"voice", 50 + 200}, {"music", 50 + 50}, {"plain", 50}};
    for (const auto &test : cases)
    {
        CUISlider *slider = Slider(test.id);
        ASSERT_NE(slider, nullptr) << test.id;
        EXPECT_EQ(slider->GetKnob()->GetX(), test.knobX) << test.id;
    }
    EXPECT_EQ(Var("s.segain.voice"), "");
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

// A press on the slider is the slider's alone: it neither ends a click wait nor reaches a layer event or a link
// under it. A knob taller than its track takes presses on its whole picture.
TEST_F(TagSliderTest, APressOnTheSliderIsTheSlidersAlone)
{
    // The track covers x 50 to 269 and y 150 to 169; the knob 20 x 28 stands at the start for 0, down to y 177.
    WriteImage("tall.png", 20, 28, ISurface::BITS_24, 0xff808080u);
    // A layer under the slider's left part only: the track's right part has nothing under it but the click wait.
    Play("[lyc id=under width=120 height=120 color=ff202020][lyprop id=under top=100][flip]\n"
         "[lyevent id=under type=click mode=init handler=debugprint data=\"layer clicked\"]\n"
         "[slider id=vol x=50 y=150 width=0 background_path=track.png controller_path=tall.png var_min=0 "
         "var_max=100 var_name=vol]\n[debugprint data=waiting]@\n[debugprint data=\"read on\"]\n[stop]\n");
    FramesWhile(STATUS::RUN);
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    // The knob's lower part, below the track: the drag starts there and moves the knob along.
    Pointer(60, 175, true);
    Pointer(110, 175, true);
    Pointer(160, 175, true);
    Pointer(160, 175, false);
    Frame();
    EXPECT_EQ(Var("vol"), "50") << "the knob's left edge at 150, 100 of a 200-pixel track";
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    // A press and release on the track's right part.
    Pointer(250, 160, true);
    Pointer(250, 160, false);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "a press on the slider does not read on";
    EXPECT_THAT(Printed(), ElementsAre("waiting")) << "nor does it reach the layer under the slider";

    // Away from the slider and the layer a press reads on; beside the slider the layer takes it.
    Pointer(300, 50, true);
    Pointer(300, 50, false);
    FramesWhile(STATUS::RUN);
    EXPECT_THAT(Printed(), ElementsAre("waiting", "read on"));
    Pointer(100, 200, true);
    Pointer(100, 200, false);
    FramesWhile(STATUS::RUN);
    EXPECT_THAT(Printed(), ElementsAre("waiting", "read on", "layer clicked"));
}

// A link under a slider (its first character at 12, 24, below a ruby row): a press on the slider does not run it;
// with the slider gone, the same press does.
TEST_F(TagSliderTest, ALinkUnderASliderIsNotRunByAPressOnTheSlider)
{
    Play("[link handler=debugprint data=\"link ran\"]あいうえお[/link]\n"
         "[slider id=vol x=0 y=14 width=0 background_path=track.png controller_path=knob.png var_min=0 var_max=100 "
         "var_name=vol]\n[stop]\n");
    FramesWhile(STATUS::RUN);
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    Pointer(12, 24, true);
    Pointer(12, 24, false);
    FramesWhile(STATUS::RUN);
    EXPECT_THAT(Printed(), IsEmpty());
    Engine().DispatchTag(CScriptBlock("uidel", "id", "vol", 1), false);
    Pointer(12, 24, true);
    Pointer(12, 24, false);
    FramesWhile(STATUS::RUN);
    EXPECT_THAT(Printed(), ElementsAre("link ran"));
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
