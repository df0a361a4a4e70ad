// The text tween tag on a booted engine: the record each "add" builds (property, curve by name, 16.16 scales,
// time, delays, direction), the list each type names (the current message layer's four, the backlog's four),
// "init" emptying one list, and the lists after a save and load.
#include "PresentationTestSupport.h"

#include "text/CBackLog.h"

#include <gmock/gmock.h>

#include <algorithm>

#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::IsEmpty;
using TweenInfo = CTextLayer::CTweenInfo;

// Builds the record a case expects, field by field in the order of the parameters; m_roundTrip
// keeps whatever default CTweenInfo gives, and the tests check it as 0 on their own.
TweenInfo Info(int32_t param, bool entire, int32_t ease, int32_t diff, int32_t time, int32_t delay, bool random,
               bool out)
{
    TweenInfo info;
    info.m_param = param;
    info.m_entire = entire;
    info.m_ease = ease;
    info.m_diff = diff;
    info.m_time = time;
    info.m_delay = delay;
    info.m_randomDelay = random;
    info.m_out = out;
    return info;
}

class TagScetweenTest : public PresentationTagTest
{
protected:
    // The list a type names, for the current message layer or the backlog.
    const std::vector<TweenInfo> &List(const std::string &type)
    {
        // The four message-layer lists are maps keyed by the current message layer's name, so a
        // call after [chgmsg] reads another layer's list. Indexing with operator[] adds an empty
        // list for a layer that has none yet.
        const std::string &layer = Engine().m_messageLayer;
        if (type == "in")
            return Engine().m_inTweens[layer];
        if (type == "out")
            return Engine().m_outTweens[layer];
        if (type == "show")
            return Engine().m_showTweens[layer];
        if (type == "hide")
            return Engine().m_hideTweens[layer];
        // Any other type is taken as a backlog scroll list: "_up_" picks the up lists over the
        // down ones and "_out" picks out over in, so "backlog_up_out" maps to (true, true) and
        // "backlog_down_in" to (false, false).
        const bool up = type.find("_up_") != std::string::npos;
        return Engine().GetServices().backLog->GetScrollTweens(up, type.find("_out") != std::string::npos);
    }
};

TEST_F(TagScetweenTest, AddBuildsOneRecordFromItsParameters)
{
    struct Case
    {
        // The text that follows "type=..." in the add tag.
        const char *parameters;
        const char *type;
        TweenInfo info;
    };
    // Scale properties store diff as a 16.16 fraction of a percent: 150 becomes 150*65536/100 =
    // 98304, -50 becomes -32768, and 33 becomes 21626 (21626.88 cut down). Other properties keep
    // diff as written. A missing ease gives 31, and so does a name in other letter case. A missing
    // or unknown param gives 6. "time" wins over "msec". randomdelay=0 is false, but an empty
    // value counts as given and is true. "out", "hide" and the "_out" backlog types set m_out.
    const Case cases[] = {
        {"param=alpha diff=255 time=300 delay=20", "in", Info(2, false, 31, 255, 300, 20, false, false)},
        {"param=xscale diff=150", "out", Info(3, false, 31, 98304, 0, 0, false, true)},
        {"param=entireyscale diff=-50", "show", Info(4, true, 31, -32768, 0, 0, false, false)},
        {"param=entireleft diff=-50", "hide", Info(0, true, 31, -50, 0, 0, false, true)},
        {"param=rotate diff=90 time=100 msec=200", "in", Info(5, false, 31, 90, 100, 0, false, false)},
        {"param=top msec=200", "in", Info(1, false, 31, 0, 200, 0, false, false)},
        {"param=entirexscale diff=33", "backlog_down_in", Info(3, true, 31, 21626, 0, 0, false, false)},
        {"param=entirealpha ease=none", "backlog_down_out", Info(2, true, 0, 0, 0, 0, false, true)},
        {"param=entiretop ease=easein_quad", "backlog_up_in", Info(1, true, 1, 0, 0, 0, false, false)},
        {"param=entirerotate ease=easeinout_bounce", "backlog_up_out", Info(5, true, 30, 0, 0, 0, false, true)},
        {"param=left ease=easeout_sine", "in", Info(0, false, 20, 0, 0, 0, false, false)},
        {"param=left ease=EaseIn_Quad", "in", Info(0, false, 31, 0, 0, 0, false, false)},
        {"param=sideways randomdelay=0", "in", Info(6, false, 31, 0, 0, 0, false, false)},
        {"randomdelay=\"\"", "in", Info(6, false, 31, 0, 0, 0, true, false)},
        {"randomdelay=1", "out", Info(6, false, 31, 0, 0, 0, true, true)},
    };
    Play("[stop]\n");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.parameters);
        // The case's index in the array names its own script, so each case jumps to a file of its
        // own.
        const std::string file = "case" + std::to_string(&c - cases) + ".iet";
        // The "init" before the "add" empties the list first, so exactly one record is there to
        // compare.
        m_directory.Write(file, std::string("[scetween mode=init type=") + c.type +
                                    "][scetween mode=add type=" + c.type + " " + c.parameters + "]\n[stop]\n");
        ASSERT_FALSE(Engine().Jump(file, ""));
        FramesWhile(STATUS::RUN);
        ASSERT_EQ(List(c.type).size(), 1u);
        const TweenInfo &got = List(c.type)[0];
        EXPECT_EQ(got.m_param, c.info.m_param);
        EXPECT_EQ(got.m_entire, c.info.m_entire);
        EXPECT_EQ(got.m_ease, c.info.m_ease);
        EXPECT_EQ(got.m_diff, c.info.m_diff);
        EXPECT_EQ(got.m_time, c.info.m_time);
        EXPECT_EQ(got.m_delay, c.info.m_delay);
        EXPECT_EQ(got.m_randomDelay, c.info.m_randomDelay);
        EXPECT_EQ(got.m_roundTrip, 0);
        EXPECT_EQ(got.m_out, c.info.m_out);
    }
    // No page records are expected because the tag only changes the lists.
    EXPECT_THAT(Records(), IsEmpty()) << "the lists are engine state, not page records";
}

TEST_F(TagScetweenTest, InitEmptiesOnlyTheNamedListOfTheCurrentLayer)
{
    // The first two adds go to the default layer "". After [chgmsg id=a], both "out" adds and the
    // init act on layer "a", so only "a"'s out list is emptied.
    Play("[scetween mode=add type=out param=alpha][scetween mode=add type=in param=alpha]"
         "[chgmsg id=a][scetween mode=add type=out param=alpha][scetween mode=add type=out param=top]"
         "[scetween mode=init type=out][scetween mode=add type=hide param=top]\n[stop]\n");
    EXPECT_EQ(Engine().m_outTweens[""].size(), 1u);
    EXPECT_EQ(Engine().m_inTweens[""].size(), 1u);
    EXPECT_THAT(Engine().m_outTweens["a"], IsEmpty());
    EXPECT_EQ(Engine().m_hideTweens["a"].size(), 1u);
}

TEST_F(TagScetweenTest, UnknownTypesAndModesChangeNothing)
{
    // An unknown type, the mode "clear", and a tag with no mode are all expected to do nothing, so
    // only the first alpha add stays.
    Play("[scetween mode=add type=in param=alpha][scetween mode=add type=sideways param=alpha]"
         "[scetween mode=clear type=in][scetween type=in param=top][scetween mode=init type=sideways]\n[stop]\n");
    ASSERT_EQ(Engine().m_inTweens[""].size(), 1u);
    EXPECT_EQ(Engine().m_inTweens[""][0].m_param, 2);
    for (auto *lists : {&Engine().m_outTweens, &Engine().m_showTweens, &Engine().m_hideTweens})
        EXPECT_THAT((*lists)[""], IsEmpty());
}

TEST_F(TagScetweenTest, SeveralRecordsOfOneListAnimateTogether)
{
    // A fade and a move with the same time run on the one character, and the tween counts as done
    // only once both have finished.
    Play("[scetween mode=add type=in param=alpha diff=-255 time=1000]"
         "[scetween mode=add type=in param=top diff=40 time=1000]あ[@]\n[stop]\n");
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_FALSE(Text().IsTweenDone()) << "the new character comes in";
    for (int i = 0; i < 80; ++i)
        Frame();
    EXPECT_TRUE(Text().IsTweenDone());
}

TEST_F(TagScetweenTest, DelaysTooLongForTheIntRangeHoldTheirCharactersBack)
{
    // The delay of a character is the delay times its step, held at the largest int: the third character (step
    // 2) must not wrap round to a delay that has already passed. With random steps over nine characters the
    // products pass the range too.
    const char *const cases[] = {"delay=2147483647", "delay=1500000000 randomdelay=1"};
    for (const char *c : cases)
    {
        SCOPED_TRACE(c);
        Play(std::string("[scetween mode=add type=in param=alpha diff=-255 time=100 ") + c +
             "]あいうえおかきくけ[@]\n[stop]\n");
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        for (int i = 0; i < 20; ++i)
            Frame();
        std::vector<int> alphas;
        for (const auto &line : Text().GetLines())
            for (const auto &block : line->GetBlocks())
                for (const auto &character : block->GetBaseChars())
                    alphas.push_back(character->GetAlpha());
        ASSERT_EQ(alphas.size(), 9u);
        // The character of step 0 has delay 0 and fades in within the 20 frames. Every later one
        // stays at alpha 0, because its clamped delay has not passed yet.
        EXPECT_EQ(std::count(alphas.begin(), alphas.end(), 255), 1) << "only the character of step 0 came in";
        EXPECT_EQ(std::count(alphas.begin(), alphas.end(), 0), 8);
        EXPECT_FALSE(Text().IsTweenDone());
        // Each case plays its own script on an engine that has been shut down after the case
        // before it.
        Shutdown();
    }
}

TEST_F(TagScetweenTest, TheListsComeBackWithASavedGame)
{
    Play("[scetween mode=add type=in param=alpha diff=255 time=300 delay=20][scetween mode=add type=hide "
         "param=xscale diff=150][scetween mode=add type=backlog_up_out param=top diff=9]\n"
         "[save file=one.dat]\n[stop]\n[scetween mode=init type=in][scetween mode=init type=hide]"
         "[scetween mode=init type=backlog_up_out]\n[stop]\n");
    // Starts the engine again past the first [stop], so the three init tags empty the lists before
    // the load.
    Engine().SetStatus(STATUS::RUN);
    FramesWhile(STATUS::RUN);
    ASSERT_THAT(List("in"), IsEmpty());
    // The load brings back the lists as they were at the save tag.
    Load("one.dat");
    ASSERT_EQ(List("in").size(), 1u);
    EXPECT_EQ(List("in")[0], Info(2, false, 31, 255, 300, 20, false, false));
    ASSERT_EQ(List("hide").size(), 1u);
    // The hide record's diff comes back in its stored 16.16 form (150% is 98304) and is not
    // converted again. The "top" diff of 9 keeps its plain value.
    EXPECT_EQ(List("hide")[0].m_diff, 98304);
    ASSERT_EQ(List("backlog_up_out").size(), 1u);
    EXPECT_EQ(List("backlog_up_out")[0].m_diff, 9);
}

} // namespace
} // namespace test
} // namespace tavmere
