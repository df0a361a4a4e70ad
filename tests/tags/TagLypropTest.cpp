// Display properties set by "lyprop" on layers, groups, the whole picture and message layers, checked on
// captured frames before and after the flip and again after a save and load; and "lydrag" moving a layer with
// the mouse.
#include "LayerTestSupport.h"

#include "graphics/LayerProperties.h"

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

// The warning matched for a layer id that names nothing, in the lyprop and lydrag output.
const std::string NOT_FOUND = "指定されたレイヤーが見つかりません。";

using TagLypropTest = LayerTagTest;

// A black screen with a 20 x 20 group "g" of two halves at (100, 100): red on the left, blue on the right.
const char *const TWO_HALVES =
    "[lyc id=0 width=320 height=240 color=000000]"
    "[lyc id=g.l width=10 height=20 color=ff0000][lyc id=g.r width=10 height=20 color=0000ff]"
    "[lyprop id=g.r left=10][lyprop id=g left=100 top=100 anchorx=10 anchory=10]";

TEST_F(TagLypropTest, PropertiesShowFromTheFlipAndComeBackAfterALoad)
{
    // A screen point and the colour expected there after the flip.
    struct Probe
    {
        int x, y;
        uint32_t rgb;
    };
    struct Case
    {
        const char *tags;
        std::vector<Probe> probes;
    };
    // g is anchored at its centre (110, 110): xscale=200 widens it to x 90 to 129, red up to 109;
    // yscale=50 squeezes it to y 105 to 114; rotate=450 turns as 90 does, putting red above blue;
    // a clip of three numbers leaves g.l whole; moving the root ! by −100 brings g to (0, 0), and
    // halving the root about (0, 0) puts g at (50, 50).
    const Case cases[] = {
        {"[lyprop id=g left=40 top=30]", {{45, 35, 0xff0000}, {55, 45, 0x0000ff}, {105, 105, 0x000000}}},
        {"[lyprop id=g reversex=1]", {{105, 105, 0x0000ff}, {115, 105, 0xff0000}}},
        {"[lyprop id=g reversey=1]", {{105, 105, 0xff0000}, {115, 115, 0x0000ff}}},
        {"[lyprop id=g rotate=180]", {{105, 105, 0x0000ff}, {115, 115, 0xff0000}}},
        {"[lyprop id=g rotate=450]", {{105, 105, 0xff0000}, {105, 115, 0x0000ff}}},
        {"[lyprop id=g xscale=200]",
         {{92, 110, 0xff0000}, {108, 110, 0xff0000}, {112, 110, 0x0000ff}, {87, 110, 0x000000}}},
        {"[lyprop id=g yscale=50]", {{105, 106, 0xff0000}, {105, 102, 0x000000}, {105, 118, 0x000000}}},
        {"[lyprop id=g alpha=128]", {{105, 105, 0x800000}, {115, 105, 0x000080}}},
        {"[lyprop id=g visible=0]", {{105, 105, 0x000000}}},
        {"[lyprop id=g.l clip=0,0,5,5]", {{102, 102, 0xff0000}, {107, 107, 0x000000}, {115, 115, 0x0000ff}}},
        {"[lyprop id=g.l clip=0,0,5]", {{107, 107, 0xff0000}}},
        {"[lyprop id=! left=-100 top=-100]", {{5, 5, 0xff0000}, {15, 5, 0x0000ff}}},
        {"[lyprop id=! xscale=50 yscale=50 anchorx=0 anchory=0]", {{52, 52, 0xff0000}, {57, 52, 0x0000ff}}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tags);
        // The first Frame stops before the tags, the second runs them up to the next stop, and the
        // third runs the flip.
        Boot(std::string(TWO_HALVES) + "[flip]\n[stop]\n" + c.tags + "\n[stop]\n[flip]\n[stop]\n");
        Frame();
        const uint32_t before = ScreenPixel(105, 105);
        EXPECT_TRUE(Near(before, 0xff0000));
        // Setting RUN lets the caret go on from the stop it rests on.
        Engine().SetStatus(STATUS::RUN);
        Frame();
        EXPECT_TRUE(Near(ScreenPixel(105, 105), before)) << "nothing changes before the flip";
        Engine().SetStatus(STATUS::RUN);
        Frame();
        for (const Probe &p : c.probes)
            EXPECT_TRUE(Near(ScreenPixel(p.x, p.y), p.rgb)) << p.x << "," << p.y;
        SaveAndLoad();
        for (const Probe &p : c.probes)
            EXPECT_TRUE(Near(ScreenPixel(p.x, p.y), p.rgb)) << p.x << "," << p.y << " after a load";
        // Replaying the records writes no warning.
        EXPECT_THAT(LinesWith("[lyprop"), IsEmpty());
        Shutdown();
    }
}

TEST_F(TagLypropTest, EveryLayerModeBlendsWithWhatLiesBelow)
{
    const struct
    {
        // Worked per byte of 0x40 over 0x80: add gives 0xc0, multiply 0x40 × 0x80 / 256 = 0x20,
        // screen 255 − 191 × 127 / 255, about 0xa0; colorkey shows the layer as normal does here.
        const char *mode;
        uint32_t rgb;
    } cases[] = {
        {"normal", 0x404040}, {"add", 0xc0c0c0}, {"multiply", 0x202020}, {"screen", 0xa0a0a0}, {"colorkey", 0x404040},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.mode);
        Boot(std::string("[lyc id=0 width=320 height=240 color=808080][lyc id=1 width=20 height=20 color=404040]"
                         "[lyprop id=1 layermode=") +
             c.mode + "][flip]\n[stop]\n");
        Frame();
        EXPECT_TRUE(Near(ScreenPixel(5, 5), c.rgb));
        SaveAndLoad();
        EXPECT_TRUE(Near(ScreenPixel(5, 5), c.rgb)) << "after a load";
        Shutdown();
    }
}

TEST_F(TagLypropTest, ScalesAndRotationAreStoredAsTheLayerKeepsThem)
{
    struct Case
    {
        const char *tag;
        // xscale as stored, with 65536 for 100 percent: 150 percent is 1.5 × 65536 = 98304, −50 is
        // −32768, and 1 percent is 65536 / 100 cut down to 655; 720 degrees wraps to 0.
        int xscale, rotate;
    };
    // The remainder keeps the sign of the degrees: -90 turns as 270 does.
    const Case cases[] = {
        {"[lyprop id=a xscale=150]", 98304, 0}, {"[lyprop id=a xscale=-50]", -32768, 0},
        {"[lyprop id=a xscale=1]", 655, 0},     {"[lyprop id=a rotate=-90]", 65536, -90},
        {"[lyprop id=a rotate=720]", 65536, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        Boot(std::string("[lyc id=a width=4 height=4 color=ff0000]") + c.tag + "\n[stop]\n");
        Frame();
        // No flip runs, so the values are read from the properties prepared for the next flip.
        const std::shared_ptr<IDisplayObject> prepared = Layer("a")->PeekBackProperties();
        EXPECT_EQ(prepared->GetXScale(), c.xscale);
        EXPECT_EQ(prepared->GetRotate(), c.rotate);
        Shutdown();
    }
}

TEST_F(TagLypropTest, LaterPropertiesMergeIntoTheOneRecordOfTheId)
{
    // Layer a gets two lyprop tags and b gets one: each id keeps its lyc and a single lyprop
    // record.
    Boot("[lyc id=a width=4 height=4 color=ff0000][lyprop id=a left=10 top=20][lyprop id=a left=30 alpha=100]"
         "[lyc id=b width=4 height=4 color=ff0000][lyprop id=b top=5][flip]\n[stop]\n");
    Frame();
    const CSaveData::BlockList &records = Engine().GetServices().layerRecords.GetLists()["a"];
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].GetTagName(), "lyprop");
    // The later left replaces the earlier one, while top, given only once, stays.
    EXPECT_EQ(records[1].GetAttribute("left"), "30");
    EXPECT_EQ(records[1].GetAttribute("top"), "20");
    EXPECT_EQ(records[1].GetAttribute("alpha"), "100");
    EXPECT_EQ(Engine().GetServices().layerRecords.GetLists()["b"].size(), 2u);
    SaveAndLoad();
    ASSERT_TRUE(Layer("a"));
    EXPECT_EQ(Layer("a")->GetX(), 30);
    EXPECT_EQ(Layer("a")->GetY(), 20);
    EXPECT_EQ(Layer("a")->GetAlpha(), 100);
    EXPECT_EQ(std::dynamic_pointer_cast<CTavmereLayer>(Layer("a"))->GetRestoreAlpha(), 100);
    EXPECT_EQ(Layer("b")->GetY(), 5);
    EXPECT_EQ(Engine().GetServices().layerRecords.GetLists()["a"].size(), 2u) << "a load records nothing twice";
}

TEST_F(TagLypropTest, DraggingAndHitThresholdsActAtOnce)
{
    // No flip follows the lyprop, so the left stays prepared while draggable and the threshold act
    // at once.
    Boot("[lyc id=a width=4 height=4 color=ff0000][flip]\n[lyprop id=a draggable=1 clickablethreshold=7 left=9]\n"
         "[stop]\n");
    Frame();
    EXPECT_TRUE(Layer("a")->IsDraggable());
    EXPECT_EQ(Layer("a")->GetClickableThreshold(), 7);
    EXPECT_EQ(Layer("a")->GetX(), 0) << "the position waits for the flip";
}

TEST_F(TagLypropTest, TheRootAndMessageLayerFormsAndTheirPrecedence)
{
    Boot("[lyprop id=~ left=30 top=7 draggable=1]\n[lyprop id=! left=5]\n[lyc id=! width=4 height=4 color=ff0000]"
         "[lyprop id=! left=9]\n[lyprop id=~nothing left=1]\n[lyprop id=nothing left=1]\n[stop]\n");
    Frame();
    EXPECT_EQ(Text().GetX(), 30) << "a message layer moves at once";
    EXPECT_EQ(Text().GetY(), 7);
    EXPECT_THAT(Engine().GetServices().layerRecords.GetLists()["~"], ::testing::SizeIs(1));
    // The root's left of 5 is still prepared, waiting for a flip.
    EXPECT_EQ(Stage().GetRootLayerSet()->PeekBackProperties()->GetX(), 5);
    EXPECT_EQ(Layer("!")->PeekBackProperties()->GetX(), 9) << "a layer named ! comes first";
    EXPECT_THAT(LinesWith(NOT_FOUND), ElementsAre("main.iet(4): [lyprop id=\"~nothing\"] " + NOT_FOUND,
                                                  "main.iet(5): [lyprop id=\"nothing\"] " + NOT_FOUND));
    // A refused lyprop leaves no record list behind.
    EXPECT_EQ(Engine().GetServices().layerRecords.GetLists().count("nothing"), 0u);
}

TEST_F(TagLypropTest, AnAttachedMessageLayerTakesItsPropertiesAtOnce)
{
    // The lyprop waits behind the first stop, so it runs only after m has been selected as a
    // message layer.
    Boot("[stop]\n[lyprop id=m left=12 top=3]\n[stop]\n");
    Frame();
    Stage().SelectMessageLayer("m", 1);
    ASSERT_TRUE(Layer("m")) << "attached to the tree";
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_EQ(Stage().GetMessageLayers()["m"].layer->GetX(), 12) << "a fixed node has no back page to wait in";
    EXPECT_EQ(Layer("m")->GetY(), 3);
}

TEST_F(TagLypropTest, ADraggedLayerFollowsTheMouseWhileTheButtonIsHeld)
{
    Boot("[lyc id=a width=20 height=20 color=ff0000][lyc id=b width=20 height=20 color=00ff00][lyprop id=b top=50]"
         "[lyprop id=a draggable=1][flip]\n[stop]\n[lydrag id=a]\n[lydrag id=b]\n[lydrag id=none]\n[stop]\n");
    Frame();
    // Pressed away from the layer: only the tag starts the drag.
    Pointer(200, 200, true);
    Engine().SetStatus(STATUS::RUN);
    Frame();
    // The layer moves by the pointer's travel since the press: 240 − 200 = 40 across and 220 − 200
    // = 20 down.
    Pointer(240, 220, true);
    EXPECT_EQ(Layer("a")->GetX(), 40);
    Pointer(260, 230, true);
    EXPECT_EQ(Layer("a")->GetX(), 60);
    EXPECT_EQ(Layer("a")->GetY(), 30);
    EXPECT_EQ(Layer("b")->GetY(), 50) << "a layer that is not draggable stays";
    // The release itself still moves the layer, to (65, 35); the move after it does not.
    Pointer(265, 235, false);
    Pointer(100, 100, false);
    EXPECT_EQ(Layer("a")->GetX(), 65) << "the drag ends with the button";
    EXPECT_EQ(Layer("a")->GetY(), 35);
    // (75, 45) lies inside a's 20 × 20 square, which now starts at (65, 35).
    EXPECT_TRUE(Near(ScreenPixel(75, 45), 0xff0000));
    EXPECT_THAT(LinesWith(NOT_FOUND), ElementsAre("main.iet(5): [lydrag id=\"none\"] " + NOT_FOUND));
}

// The engine's warnings are written to standard error once per place, and capped per file and message: a loop
// over a missing layer writes one line, and a file of a hundred and twenty missing layers still lets the first
// warning of another message through.
TEST_F(TagLypropTest, AWarningIsWrittenOncePerPlaceAndAFloodOfOneMessageLeavesOthersThrough)
{
    std::string layers;
    for (int i = 0; i < 120; ++i)
        layers += "[lyprop id=missing" + std::to_string(i) + " alpha=3]\n";
    m_directory.Write("layers.iet", layers + "[wait scenario=7 time=1]\n[return]\n");
    ::testing::internal::CaptureStderr();
    // The third line of main.iet runs a thousand times in the loop, always the same place, before
    // the call.
    Boot("[var name=t.i data=0]\n[loop estimate=\"$t.i < 1000\"]\n[lyprop id=gone alpha=3]\n"
         "[var name=t.i data=\"$t.i + 1\"]\n[/loop]\n[call file=layers.iet]\n[stop]\n");
    FramesWhile(CCaret::STATUS::RUN);
    Frame(100);
    const std::vector<std::string> told = LogLines(::testing::internal::GetCapturedStderr());
    ::testing::internal::CaptureStderr();
    // SayWithheldLines writes the counts held back: the 999 repeats and the 20 warnings past the
    // file's limit.
    Engine().GetServices().log.SayWithheldLines();
    const std::vector<std::string> atEnd = LogLines(::testing::internal::GetCapturedStderr());

    const std::string missing = "] " + NOT_FOUND + " (the layer was not found)";
    // One line for gone, 100 lines for missing0 to missing99, the limit line and the wait's
    // warning: 1 + 100 + 1 + 1 = 103.
    ASSERT_EQ(told.size(), 103u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0], "main.iet(3): [lyprop id=\"gone\"" + missing);
    EXPECT_EQ(told[100], "layers.iet(100): [lyprop id=\"missing99\"" + missing);
    EXPECT_THAT(told[101],
                ::testing::StartsWith("layers.iet: more than 100 \"" + NOT_FOUND +
                                      "\" warnings of this file: the rest of them are counted, not written"));
    EXPECT_THAT(told[102], ::testing::HasSubstr("layers.iet(121): [wait scenario=\"7\"] scenario is 0, 1 or 2"));
    EXPECT_THAT(atEnd, ::testing::Contains("repeated 999 more times: main.iet(3): [lyprop id=\"gone\"" + missing));
    EXPECT_THAT(atEnd, ::testing::Contains(::testing::StartsWith("layers.iet: 20 more \"" + NOT_FOUND +
                                                                 "\" warnings of this file were not written")));
}

// The kind a limit line quotes is the message and the macro use cut to 80 bytes of the game's text, before a
// character that would not fit whole.
TEST_F(TagLypropTest, TheKindALimitLineQuotesEndsOnAWholeCharacter)
{
    std::string macro;
    for (int i = 0; i < 20; ++i)
        macro += "あ";
    std::string uses;
    for (int i = 0; i < 101; ++i)
        uses += "[" + macro + "]\n";
    // The macro's lyprop fails on every call, and the 101 uses sit on separate lines of main.iet:
    // 100 warnings are written, then the limit line.
    m_directory.Write("macro.iet", "*" + macro + "\n[lyprop id=none alpha=3]\n[return]\n");
    ::testing::internal::CaptureStderr();
    Boot(uses + "[stop]\n");
    FramesWhile(CCaret::STATUS::RUN);
    const std::vector<std::string> told = LogLines(::testing::internal::GetCapturedStderr());

    ASSERT_EQ(told.size(), 101u) << ::testing::PrintToString(told);
    const std::string &limit = told.back();
    const size_t open = limit.find('"');
    const size_t close = limit.find("\" warnings of this file");
    ASSERT_NE(close, std::string::npos) << limit;
    // The kind is the text between the first quote and the words that follow it; the name is 60
    // bytes of UTF-8, and 80 − 54 − 16 leaves 10 bytes, room for three 3-byte characters but not a
    // fourth.
    const std::string kind = limit.substr(open + 1, close - open - 1);
    // The message is 54 bytes, the words before the macro's name 16: three characters of the name fit.
    EXPECT_EQ(kind, NOT_FOUND + " (in the macro \"あああ") << limit;
}

} // namespace
} // namespace test
} // namespace tavmere
