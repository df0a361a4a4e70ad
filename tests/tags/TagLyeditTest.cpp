// "lyedit": each pixel mode on a private copy of the picture (the cached image and other layers showing it stay
// as they were), painting another layer in, the refusals with their messages, the bounded records, and the
// edited picture rebuilt by a save and load.
#include "LayerTestSupport.h"

#include "foundation/BoundedList.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using TagLyeditTest = LayerTagTest;

TEST_F(TagLyeditTest, EachModeEditsAPrivateCopyOfThePicture)
{
    struct Case
    {
        const char *edit;
        // Worked from the rows: negative keeps alpha and takes each colour byte from 0xff (0x10
        // becomes 0xef); add saturates byte by byte (0xfa + 0x20 stops at 0xff); multiply gives
        // byte × colour / 256, cut down (0xff × 0x80 gives 0x7f), and with no colour it clears the
        // colour bytes.
        uint32_t before, after;
    };
    // Pixels as little-endian words 0xAARRGGBB: the bytes blue, green, red, alpha from lowest to highest.
    const Case cases[] = {
        {"mode=negative", 0xffffffffu, 0xff000000u},
        {"mode=negative", 0x80102030u, 0x80efdfcfu},
        {"mode=add color=20", 0xff0010fau, 0xff0010ffu},
        {"mode=add color=ff000000", 0x10102030u, 0xff102030u},
        {"mode=add color=01010101", 0xfefefefeu, 0xffffffffu},
        {"mode=multiply color=808080", 0xffffffffu, 0xff7f7f7fu},
        {"mode=multiply color=808080", 0x40804020u, 0x40402010u},
        {"mode=multiply", 0xff808080u, 0xff000000u},
        {"mode=swap color=ffffff", 0xff123456u, 0xff123456u},
        {"", 0xff123456u, 0xff123456u},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.edit);
        // Both layers show pic.png and b is moved 100 pixels right, so screen pixel (1, 1) belongs
        // to a alone; the edit runs after the flip, on its own scenario line.
        Boot(std::string("[lyc id=a file=pic.png][lyc id=b file=pic.png][lyprop id=b left=100][flip]\n[lyedit id=a ") +
             c.edit + "]\n[stop]\n");
        // The picture is written after Boot, so the file is there when the first Frame runs the
        // lyc tags.
        WriteImage("pic.png", 8, 4, ISurface::BITS_32, c.before);
        Frame();
        ASSERT_TRUE(Layer("a"));
        EXPECT_EQ(PixelOf(*Layer("a")->GetSurface(), 7, 3), c.after);
        EXPECT_EQ(Layer("a")->GetSurface()->GetPixelBits(), ISurface::BITS_32);
        EXPECT_EQ(FirstPixel(Layer("b")), c.before) << "another layer showing the image is unchanged";
        const CSurfaceManager &surfaces = *Stage().GetSurfaceManager();
        // Exactly one cached entry for the file: the edit neither added nor replaced one.
        ASSERT_EQ(surfaces.GetActive().count("pic.png"), 1u);
        EXPECT_EQ(PixelOf(*surfaces.GetActive().at("pic.png"), 0, 0), c.before) << "the cached image too";
        // Layer b still holds the cached picture, so one use remains once a has moved to its own
        // copy.
        EXPECT_EQ(surfaces.GetUseCount(surfaces.GetActive().at("pic.png").get()), 1) << "layer a handed it back";
        // The edit's record is labelled with its color attribute, which is empty for the rows that
        // give none.
        EXPECT_THAT(
            LayerRecords("a"),
            ElementsAre("lyc:pic.png",
                        "lyedit:" + Engine().GetServices().layerRecords.GetLists()["a"].back().GetAttribute("color")));
        // Only an opaque result is compared on screen, since a translucent one would show mixed
        // with what lies below.
        if ((c.after >> 24) == 0xff)
        {
            EXPECT_TRUE(Near(ScreenPixel(1, 1), c.after & 0xffffffu)) << "shown at once, without a flip";
        }
        // After the load, a's copy has to come back from the recorded edit while b still shows the
        // untouched picture.
        SaveAndLoad();
        ASSERT_TRUE(Layer("a"));
        EXPECT_EQ(PixelOf(*Layer("a")->GetSurface(), 7, 3), c.after) << "after a load";
        EXPECT_EQ(FirstPixel(Layer("b")), c.before) << "after a load";
        if ((c.after >> 24) == 0xff)
        {
            EXPECT_TRUE(Near(ScreenPixel(1, 1), c.after & 0xffffffu)) << "after a load";
        }
        // The replay of the records writes no warning.
        EXPECT_THAT(LinesWith("[lyedit"), IsEmpty());
        Shutdown();
    }
}

TEST_F(TagLyeditTest, BlendPaintsTheSourceAsItIsPrepared)
{
    // s is moved and made half transparent but not flipped: its prepared properties are the ones painted. A load
    // replays the records of the ids in their order, so the source's properties come back before the edit only
    // when its id sorts first, as "s" does before "t".
    Boot("[lyc id=t width=40 height=40 color=ff000000][lyc id=s width=4 height=4 color=ffff0000][flip]\n"
         "[lyprop id=s left=10 top=20 alpha=128]\n[lyedit id=t mode=blend src=s]\n[stop]\n");
    // Layer s covers x 10 to 13 and y 20 to 23 of t, and half-transparent red over t's black gives
    // about 0x800000 there.
    Frame();
    ISurface &edited = *Layer("t")->GetSurface();
    EXPECT_TRUE(Near(PixelOf(edited, 11, 21) & 0xffffffu, 0x800000u)) << std::hex << PixelOf(edited, 11, 21);
    EXPECT_TRUE(Near(PixelOf(edited, 13, 23) & 0xffffffu, 0x800000u));
    // Points one pixel left of, above, and past the far corner of the painted square stay black.
    EXPECT_EQ(PixelOf(edited, 9, 21) & 0xffffffu, 0u);
    EXPECT_EQ(PixelOf(edited, 11, 19) & 0xffffffu, 0u);
    EXPECT_EQ(PixelOf(edited, 14, 24) & 0xffffffu, 0u);
    EXPECT_TRUE(Near(ScreenPixel(12, 22), 0x800000u)) << "shown at once";
    SaveAndLoad();
    EXPECT_TRUE(Near(PixelOf(*Layer("t")->GetSurface(), 11, 21) & 0xffffffu, 0x800000u)) << "after a load";
    EXPECT_EQ(PixelOf(*Layer("t")->GetSurface(), 9, 21) & 0xffffffu, 0u);
}

TEST_F(TagLyeditTest, RefusalsSayWhyAndRecordNothing)
{
    const std::string notFound = "指定されたレイヤーが見つかりません。";
    const std::string noSurface = "このレイヤーにはサーフェイスがありません。";
    // The scenario's second line names no layer, the third names g, a group made for g.a that has
    // no surface, the fourth edits an 8-bit picture, and the fifth blends from a missing source.
    Boot("[lyc id=g.a width=4 height=4 color=ff0000][lyc id=grey file=grey.png]\n"
         "[lyedit id=none mode=negative]\n[lyedit id=g mode=negative]\n[lyedit id=grey mode=negative]\n"
         "[lyedit id=g.a mode=blend src=none]\n[stop]\n");
    WriteImage("grey.png", 4, 4, ISurface::BITS_8, 0x40u);
    Frame();
    // The fourth scenario line has no warning: the grey picture is edited, not refused, and the
    // blend's refusal names its src attribute.
    EXPECT_THAT(LinesWith("[lyedit"), ElementsAre("main.iet(2): [lyedit id=\"none\"] " + notFound,
                                                  "main.iet(3): [lyedit id=\"g\"] " + noSurface,
                                                  "main.iet(5): [lyedit src=\"none\"] " + notFound));
    EXPECT_THAT(LayerRecords("g.a"), ElementsAre("lyc:ff0000"));
    EXPECT_EQ(LayerRecords("g").size(), 0u);
    // A grey picture is shown, and so edited, as the colour picture of its greys.
    EXPECT_THAT(LayerRecords("grey"), ElementsAre("lyc:grey.png", "lyedit:"));
    // 0x40 grey inverted byte by byte gives 0xbf in each colour.
    EXPECT_EQ(PixelOf(*Layer("grey")->GetSurface(), 0, 0) & 0xffffffu, 0xbfbfbfu);
}

TEST_F(TagLyeditTest, RecordsOfOneLayerStayBoundedOldestFirstOut)
{
    Boot("[lyc id=a width=2 height=2 color=ff000000]\n[stop]\n");
    Frame();
    // A hundred edits more than one layer's list can hold.
    const int edits = int(LAYER_RECORD_LIMIT) + 100;
    for (int i = 0; i < edits; ++i)
    {
        CScriptBlock edit("lyedit", "id", "a", 2);
        edit.SetAttribute("mode", "negative");
        edit.SetAttribute("n", std::to_string(i));
        // false dispatches the block as a scenario tag would run, so each edit is recorded.
        Engine().DispatchTag(edit, false);
    }
    const CSaveData::BlockList &records = Engine().GetServices().layerRecords.GetLists()["a"];
    ASSERT_EQ(records.size(), LAYER_RECORD_LIMIT);
    EXPECT_EQ(records.front().GetTagName(), "lyc") << "the layer's maker stays";
    // The list keeps the lyc record and LAYER_RECORD_LIMIT − 1 edits, so of LAYER_RECORD_LIMIT +
    // 100 edits, 101 were dropped (numbers 0 to 100), and the oldest one kept is number 101.
    EXPECT_EQ(records[1].GetAttribute("n"), "101") << "the oldest edits went first";
    EXPECT_EQ(LinesWith("the oldest edit of the layer was dropped").size(), 101u);
    // Every one of the LAYER_RECORD_LIMIT + 100 edits ran on the live layer, and this expectation
    // holds only for an even limit.
    EXPECT_EQ(FirstPixel(Layer("a")), 0xff000000u) << "an even number of inversions";
    SaveAndLoad();
    // The load replays only the LAYER_RECORD_LIMIT − 1 kept edits onto the black lyc, one fewer
    // than an even limit, so the pixel ends white.
    EXPECT_EQ(FirstPixel(Layer("a")), 0xffffffffu) << "the kept edits, an odd number of them, replayed";
}

TEST_F(TagLyeditTest, AGpuPictureIsEditedThroughItsCopyInMemory)
{
    // BootOnGpu returns false when the engine cannot start on OpenGL, and IsGpuRequired turns the
    // skip into a failure.
    if (!BootOnGpu("[lyc id=a file=pic.png][lyc id=b file=pic.png][lyprop id=b left=100][flip]\n"
                   "[lyedit id=a mode=add color=20]\n[stop]\n"))
    {
        if (IsGpuRequired())
            FAIL() << "OpenGL is required here";
        GTEST_SKIP() << "no OpenGL on this machine";
    }
    WriteImage("pic.png", 8, 4, ISurface::BITS_32, 0xff0010fau);
    Frame();
    ASSERT_TRUE(Layer("a"));
    EXPECT_EQ(FirstPixel(Layer("a")), 0xff0010ffu);
    EXPECT_EQ(FirstPixel(Layer("b")), 0xff0010fau);
    EXPECT_TRUE(Near(ScreenPixel(1, 1), 0x0010ffu)) << std::hex << ScreenPixel(1, 1);
    EXPECT_TRUE(Near(ScreenPixel(101, 1), 0x0010fau)) << "the other layer keeps the cached picture";
    SaveAndLoad();
    EXPECT_TRUE(Near(ScreenPixel(1, 1), 0x0010ffu)) << "after a load";
    EXPECT_THAT(LinesWith("[lyedit"), IsEmpty());
}

} // namespace
} // namespace test
} // namespace tavmere
