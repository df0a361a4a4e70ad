// "anime": frames stepped with the fake clock, the loop point, frames replaced at the same time, frame
// properties, the messages, the bounded records, and the animation rebuilt by a save and load.
#include "LayerTestSupport.h"

#include "foundation/BoundedList.h"
#include "graphics/CAnimationLayer.h"

#include <gmock/gmock.h>

#include <string>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The message expected when a file or mask named by the tag cannot be loaded; each expected line
// follows it with LOOKED_IN, the place list these tests get because the test game has no pack
// archive.
const std::string NOT_LOADED = "指定されたファイルは見つからないか、非対応形式です。";
const std::string LOOKED_IN = " (looked in: the game folder; there is no pack archive)";
// The message expected when the id names no animation, whether the layer does not exist or is a
// plain layer made by lyc.
const std::string NO_ANIMATION = "指定されたアニメーションが見つかりません。";

class TagAnimeTest : public LayerTagTest
{
protected:
    // Red, green and blue frames of 4 x 4 pixels.
    void WriteFrames()
    {
        WriteImage("r.png", 4, 4, ISurface::BITS_32, 0xffff0000u);
        WriteImage("g.png", 4, 4, ISurface::BITS_32, 0xff00ff00u);
        WriteImage("b.png", 4, 4, ISurface::BITS_32, 0xff0000ffu);
    }

    // The screen at a point, ms after the moment the animation started.
    uint32_t At(uint32_t start, uint32_t ms, int x = 1, int y = 1)
    {
        m_clock.now = start + ms;
        return ScreenPixel(x, y);
    }

    // PeekBackProperties gives the node's pending properties, so an animation set up by tags
    // before a flip is already found here; a missing node or one that is not an animation gives
    // nullptr.
    CAnimationLayer *Animation(const std::string &id)
    {
        const std::shared_ptr<CLayerSet> node = Layer(id);
        return node ? dynamic_cast<CAnimationLayer *>(node->PeekBackProperties().get()) : nullptr;
    }
};

TEST_F(TagAnimeTest, FramesFollowTheirTimesAndStartOverAtTheLoopPoint)
{
    Boot("[anime mode=init id=x file=r.png][anime mode=add id=x file=g.png time=100]"
         "[anime mode=add id=x file=b.png time=200][anime mode=end id=x time=300][flip]\n[stop]\n");
    // The pictures are written after Boot but before the first Frame, because that frame runs the
    // script that loads them.
    WriteFrames();
    Frame();
    ASSERT_TRUE(Animation("x"));
    const uint32_t start = Animation("x")->GetStartTime();
    // The start time is the fake clock at the frame in which the script ran, so every moment below
    // is measured from it.
    EXPECT_EQ(start, m_clock.now);
    // The end time 300 is the loop length: 450 ms is 450 - 300 = 150 into the loop, so green, and
    // 1210 ms is 1210 - 4 * 300 = 10, so red.
    const struct
    {
        uint32_t ms;
        uint32_t rgb;
    } moments[] = {{0, 0xff0000},   {99, 0xff0000},  {100, 0x00ff00}, {199, 0x00ff00}, {200, 0x0000ff},
                   {299, 0x0000ff}, {300, 0xff0000}, {450, 0x00ff00}, {1210, 0xff0000}};
    for (const auto &m : moments)
        EXPECT_TRUE(Near(At(start, m.ms), m.rgb)) << m.ms << " ms";
    // One record per tag, the end keeping an empty file name; these records are what a load
    // replays.
    EXPECT_THAT(LayerRecords("x"), ElementsAre("anime:r.png", "anime:g.png", "anime:b.png", "anime:"));

    // The load rebuilds the animation with a start time of its own, so the same offsets must give
    // the same colours from it, and replaying the records must raise no message.
    SaveAndLoad();
    ASSERT_TRUE(Animation("x"));
    const uint32_t again = Animation("x")->GetStartTime();
    for (const auto &m : moments)
        EXPECT_TRUE(Near(At(again, m.ms), m.rgb)) << m.ms << " ms after a load";
    EXPECT_THAT(LinesWith("[anime"), IsEmpty());
}

TEST_F(TagAnimeTest, AFrameAtATakenTimeReplacesIt)
{
    // g at time 0 replaces the init frame r, and r at 100 replaces b, which leaves g from 0, r
    // from 100 and a loop at 200; 250 ms is 50 into the second pass, so green.
    Boot("[anime mode=init id=x file=r.png][anime mode=add id=x file=g.png time=0]"
         "[anime mode=add id=x file=b.png time=100][anime mode=add id=x file=r.png time=100]"
         "[anime mode=end id=x time=200 file=missing.png][flip]\n[stop]\n");
    WriteFrames();
    Frame();
    ASSERT_TRUE(Animation("x"));
    const uint32_t start = Animation("x")->GetStartTime();
    EXPECT_TRUE(Near(At(start, 50), 0x00ff00));
    EXPECT_TRUE(Near(At(start, 150), 0xff0000));
    EXPECT_TRUE(Near(At(start, 250), 0x00ff00));
    // Three entries, one for each of the times 0, 100 and 200: the replaced frames are gone, not
    // kept beside their successors.
    EXPECT_EQ(Animation("x")->GetFrames().size(), 3u);
    EXPECT_THAT(LinesWith("[anime"), IsEmpty()) << "end reads no file";
}

TEST_F(TagAnimeTest, FramePropertiesAreRelativeToTheNode)
{
    // Frame offsets add to the node's position: left 100 + 10 puts the 4-pixel frame at x 110..113
    // and top 20 at y 20..23, so x 109 is outside it, and x 11 shows that the offset is not taken
    // alone.
    Boot("[lyc id=0 width=320 height=240 color=000000]"
         "[anime mode=init id=x file=r.png left=10 top=20][anime mode=end id=x time=1000]"
         "[lyprop id=x left=100][flip]\n[stop]\n");
    WriteFrames();
    Frame();
    const uint32_t start = Animation("x")->GetStartTime();
    EXPECT_TRUE(Near(At(start, 5, 111, 21), 0xff0000));
    EXPECT_TRUE(Near(At(start, 5, 109, 21), 0x000000));
    EXPECT_TRUE(Near(At(start, 5, 11, 21), 0x000000));
    SaveAndLoad();
    EXPECT_TRUE(Near(At(Animation("x")->GetStartTime(), 5, 111, 21), 0xff0000)) << "after a load";
}

TEST_F(TagAnimeTest, TheAnimationShowsFromTheFlipAndASecondInitReplacesIt)
{
    // The first stop comes before the flip, so the first frame only prepares the animation; the
    // second run flips it, and the third runs a second init on the same id.
    Boot("[anime mode=init id=x file=r.png][anime mode=add id=x file=g.png time=100][anime mode=end id=x time=200]"
         "\n[stop]\n[flip]\n[stop]\n[anime mode=init id=x file=b.png]\n[stop]\n");
    WriteFrames();
    Frame();
    const uint32_t start = Animation("x")->GetStartTime();
    EXPECT_TRUE(Near(At(start, 10), 0x000000)) << "prepared, not shown";
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_TRUE(Near(At(start, 10), 0xff0000));
    Engine().SetStatus(STATUS::RUN);
    Frame();
    // The second init leaves only its own frame and its own record, so a load would not bring back
    // the older frames.
    EXPECT_EQ(Animation("x")->GetFrames().size(), 1u);
    EXPECT_THAT(LayerRecords("x"), ElementsAre("anime:b.png"));
}

TEST_F(TagAnimeTest, MessagesForFilesAndMissingAnimations)
{
    Boot("[lyc id=img width=4 height=4 color=ff0000]\n[anime mode=add id=img file=g.png time=10]\n"
         "[anime mode=add id=none file=missing.png]\n[anime mode=init id=x file=r.png mask=missing.png]\n"
         "[anime mode=end id=none]\n[stop]\n");
    WriteFrames();
    Frame();
    EXPECT_THAT(LinesWith("[anime"), ElementsAre("main.iet(2): [anime id=\"img\"] " + NO_ANIMATION,
                                                 "main.iet(3): [anime file=\"missing.png\"] " + NOT_LOADED + LOOKED_IN,
                                                 "main.iet(4): [anime mask=\"missing.png\"] " + NOT_LOADED + LOOKED_IN,
                                                 "main.iet(5): [anime id=\"none\"] " + NO_ANIMATION));
    // A failed mask load leaves no half-made animation behind.
    EXPECT_FALSE(Layer("x"));
    EXPECT_THAT(LayerRecords("img"), ElementsAre("lyc:ff0000"));
    const CSurfaceManager &surfaces = *Stage().GetSurfaceManager();
    // Every picture loaded on the way, including g.png for the refused add, must have its use
    // count back at 0.
    for (const auto &active : surfaces.GetActive())
        EXPECT_EQ(surfaces.GetUseCount(active.second.get()), 0) << active.first << " was handed back";
}

// A frame replaced at a taken time, before and after a flip, and the same picture in two frames: each hands its
// images back, so nothing stays in use once the animation is deleted.
TEST_F(TagAnimeTest, ReplacedFramesAndADeletedAnimationHandTheirImagesBack)
{
    // b replaces g before the flip, r replaces b after it, then g is used as picture and mask of
    // one frame, and lydel deletes the animation at the next flip.
    Boot("[anime mode=init id=x file=r.png][anime mode=add id=x file=g.png time=100]"
         "[anime mode=add id=x file=b.png time=100][flip]\n[stop]\n"
         "[anime mode=add id=x file=r.png time=100][anime mode=add id=x file=g.png time=100 mask=g.png]"
         "[anime mode=end id=x time=100]\n[stop]\n[lydel id=x][flip]\n[stop]\n");
    WriteFrames();
    Frame();
    ASSERT_TRUE(Animation("x"));
    const CSurfaceManager &surfaces = *Stage().GetSurfaceManager();
    // Only r (init) and b are in use: replacing g before the flip released it at once.
    EXPECT_EQ(surfaces.GetActive().size(), 2u) << "r and b: the replaced g was handed back";
    Engine().SetStatus(STATUS::RUN);
    Frame();
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_FALSE(Layer("x"));
    EXPECT_THAT(LinesWith("[anime"), IsEmpty());
    for (const auto &active : surfaces.GetActive())
        ADD_FAILURE() << active.first << " is still in use (" << surfaces.GetUseCount(active.second.get()) << ")";
}

TEST_F(TagAnimeTest, FrameRecordsStayBounded)
{
    Boot("[anime mode=init id=x file=r.png]\n[stop]\n");
    WriteFrames();
    Frame();
    // With init plus LAYER_RECORD_LIMIT + 50 adds there are LAYER_RECORD_LIMIT + 51 records, so 51
    // adds are dropped: those for i = 1..51, leaving i = 52, time 520, right after init.
    const int frames = int(LAYER_RECORD_LIMIT) + 50;
    for (int i = 1; i <= frames; ++i)
    {
        // Tags are dispatched directly, one at a time, so each add is recorded as the script would
        // record it without a script line per frame.
        CScriptBlock add("anime", "id", "x", 2);
        add.SetAttribute("mode", "add");
        add.SetAttribute("file", "g.png");
        add.SetAttribute("time", std::to_string(i * 10));
        Engine().DispatchTag(add, false);
    }
    const CSaveData::BlockList &records = Engine().GetServices().layerRecords.GetLists()["x"];
    ASSERT_EQ(records.size(), LAYER_RECORD_LIMIT);
    // The init record is never dropped, since a load needs it to start the animation again.
    EXPECT_EQ(records.front().GetAttribute("mode"), "init");
    EXPECT_EQ(records[1].GetAttribute("time"), "520") << "the oldest frames went first";
    EXPECT_EQ(LinesWith("the oldest frame record of the animation was dropped").size(), 51u);
}

} // namespace
} // namespace test
} // namespace tavmere
