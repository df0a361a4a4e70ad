// Layer tweens driven by the fake clock: values at chosen moments against the tween library's own curves, the
// counts and the record that a restored game replays, waits that end at the tween's end, deleting and event
// endings, chains of tweens, message-layer targets and targets that are deleted under a running tween.
#include "MessageTestSupport.h"

#include "foundation/TTween.h"
#include "graphics/CTavmereLayer.h"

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

const std::string NOT_FOUND = "指定されたレイヤーが見つかりません。";

// Two shown layers "a" and "b" for the scenario that follows.
const std::string LAYERS = "[lyc id=a width=8 height=8 color=ff0000]\n[lyc id=b width=8 height=8 color=00ff00]\n"
                           "[flip]\n";

class TagTweenTest : public MessageTagTest
{
protected:
    int Left(const std::string &path) { return Layer(path)->GetX(); }

    // The records of an id: tag name, then each attribute but the id as key=value.
    std::vector<std::string> Records(const std::string &id)
    {
        std::vector<std::string> found;
        auto &records = Engine().GetServices().layerRecords.GetLists();
        auto it = records.find(id);
        if (it == records.end())
            return found;
        for (const CScriptBlock &block : it->second)
        {
            std::string text = block.GetTagName();
            for (const auto &attribute : block.GetAttributes())
                if (attribute.first != "id")
                    text += " " + attribute.first + "=" + attribute.second;
            found.push_back(text);
        }
        return found;
    }

    // Boots the scenario with the log at warnings, so that only messages and "debugprint" lines collect.
    void Play(const std::string &main)
    {
        Boot(main);
        Engine().GetServices().log.SetDebugLevel(WARNING);
    }

    std::vector<std::string> Printed() const { return DebugPrints(Lines()); }

    // After the frame that ran the scenario: the frame of the tweens' first update, from which their time counts.
    uint32_t StartTweens()
    {
        Frame();
        return m_clock.now;
    }

    // Frames of 16 ms up to the moment (at most), then one exactly at it.
    void FramesUntil(uint32_t moment)
    {
        while (m_clock.now + 16 < moment)
            Frame();
        Frame(moment - m_clock.now);
    }
};

TEST_F(TagTweenTest, EasedValuesFollowTheTweenCurvesAndUnknownNamesRunLinear)
{
    struct Case
    {
        const char *name;
        int ease;
    };
    const Case cases[] = {{"", EASE_TYPE::NONE},
                          {"easein_quad", EASE_TYPE::EASEIN_QUAD},
                          {"easeout_cubic", EASE_TYPE::EASEOUT_CUBIC},
                          {"easeinout_sine", EASE_TYPE::EASEINOUT_SINE},
                          {"easein_back", EASE_TYPE::EASEIN_BACK},
                          {"easeout_elastic", EASE_TYPE::EASEOUT_ELASTIC},
                          {"easeinout_bounce", EASE_TYPE::EASEINOUT_BOUNCE},
                          {"easein_wobble", EASE_TYPE::NONE}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        Play(LAYERS + "[lytween id=a param=left from=-200 to=800 time=1000 ease=" + c.name + "]\n[stop]\n");
        Frame();
        EXPECT_EQ(Left("a"), -200) << "the start value is written at once";
        const uint32_t start = StartTweens();
        for (uint32_t t : {100u, 250u, 500u, 730u, 999u})
        {
            FramesUntil(start + t);
            EXPECT_EQ(Left("a"), int(TTween<int>::EaseValue(c.ease, t, -200, 1000, 1000))) << "at " << t << " ms";
        }
        FramesUntil(start + 1000);
        EXPECT_EQ(Left("a"), 800);
        Shutdown();
    }
}

TEST_F(TagTweenTest, DurationDelayAndScalesFollowTheirParameters)
{
    // time= wins over msec=; the delay holds the start value; scales go in percent and run in 16.16.
    Play(LAYERS + "[lytween id=a param=top from=0 to=100 time=100 msec=1000 delay=50]\n"
                  "[lytween id=b param=xscale from=100 to=200 msec=200]\n[stop]\n");
    Frame();
    EXPECT_EQ(Layer("b")->GetXScale(), 65536);
    const uint32_t start = StartTweens();
    FramesUntil(start + 50);
    EXPECT_EQ(Layer("a")->GetY(), 0);
    FramesUntil(start + 100);
    EXPECT_EQ(Layer("a")->GetY(), 50);
    EXPECT_EQ(Layer("b")->GetXScale(), 65536 + 65536 / 2);
    FramesUntil(start + 150);
    EXPECT_EQ(Layer("a")->GetY(), 100);
    FramesUntil(start + 200);
    EXPECT_EQ(Layer("b")->GetXScale(), 131072);
    Shutdown();

    // Neither time= nor msec=: the start value in the first update, the end value in the next.
    Play(LAYERS + "[lytween id=a param=alpha from=10 to=200]\n[stop]\n");
    Frame();
    Frame();
    EXPECT_EQ(Layer("a")->GetAlpha(), 10);
    Frame();
    EXPECT_EQ(Layer("a")->GetAlpha(), 200);
}

TEST_F(TagTweenTest, CountsDecideTheRecordThatARestoredGameReplays)
{
    struct Case
    {
        const char *counts;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"", {"lyc color=ff0000 height=8 width=8", "lyprop left=90"}},
        {"loop=2", {"lyc color=ff0000 height=8 width=8", "lyprop left=90"}},
        {"loop=3 yoyo=2", {"lyc color=ff0000 height=8 width=8", "lyprop left=90"}},
        {"yoyo=1", {"lyc color=ff0000 height=8 width=8", "lyprop left=10"}},
        {"yoyo=2", {"lyc color=ff0000 height=8 width=8", "lyprop left=90"}},
        {"repeat=0 yoyo=1", {"lyc color=ff0000 height=8 width=8", "lyprop left=90"}},
        {"loop=-1", {"lyc color=ff0000 height=8 width=8", "lytween from=10 loop=-1 param=left time=100 to=90"}},
        {"yoyo=-1", {"lyc color=ff0000 height=8 width=8", "lytween from=10 param=left time=100 to=90 yoyo=-1"}},
        {"delete=1", {"lyc color=ff0000 height=8 width=8", "lytween delete=1 from=10 param=left time=100 to=90"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.counts);
        Play(LAYERS + "[lytween id=a param=left from=10 to=90 time=100 " + c.counts + "]\n[stop]\n");
        Frame();
        EXPECT_EQ(Records("a"), c.records);
        Shutdown();
    }

    // Records of one id merge into one "lyprop"; the scales keep the tag's percent.
    Play(LAYERS + "[lytween id=a param=left from=10 to=90 time=100]\n[lytween id=a param=xscale to=150 time=100]\n"
                  "[lytween id=a param=left to=40 time=100]\n[stop]\n");
    Frame();
    EXPECT_THAT(Records("a"), ElementsAre("lyc color=ff0000 height=8 width=8", "lyprop left=40 xscale=150"));
    Shutdown();

    // An unknown property does nothing at all: no start value, no record, no message.
    Play(LAYERS + "[lytween id=a param=width from=10 to=90 time=100]\n[stop]\n");
    Frame();
    Frame();
    EXPECT_EQ(Layer("a")->GetWidth(), 8);
    EXPECT_EQ(Records("a"), std::vector<std::string>{"lyc color=ff0000 height=8 width=8"});
    EXPECT_TRUE(LinesWith("[lytween").empty());
}

TEST_F(TagTweenTest, RepeatsAndRoundTripsRunTheirPasses)
{
    // loop=3 yoyo=2 runs four forward passes; yoyo=1 comes back to the start. A pass begins in the update in
    // which the one before ends, so the frames fall on the ends of the passes here.
    Play(LAYERS + "[lytween id=a param=left from=0 to=100 time=100 loop=3 yoyo=2]\n"
                  "[lytween id=b param=left from=0 to=100 time=100 yoyo=1]\n[stop]\n");
    Frame();
    const uint32_t start = StartTweens();
    FramesUntil(start + 100);
    FramesUntil(start + 150);
    EXPECT_EQ(Left("a"), 50);
    EXPECT_EQ(Left("b"), 50) << "b runs back";
    FramesUntil(start + 200);
    EXPECT_EQ(Left("b"), 0);
    FramesUntil(start + 250);
    EXPECT_EQ(Left("a"), 50);
    EXPECT_EQ(Left("b"), 0) << "b has ended";
    FramesUntil(start + 300);
    FramesUntil(start + 400);
    FramesUntil(start + 450);
    EXPECT_EQ(Left("a"), 100) << "a has ended after four passes";
}

TEST_F(TagTweenTest, CountsAtTheFarEndOfTheIntRangeRepeatForeverWithoutOverflow)
{
    // Any negative count repeats forever, as -1 does; it is never counted down, so the most negative count (or
    // a number that saturates there) cannot overflow. Such a tween is replayed as the endless tween it is.
    const char *const counts[] = {"loop=-2147483648", "repeat=-2147483648", "loop=-99999999999",
                                  "yoyo=-2147483648", "yoyo=-99999999999",  "loop=-2"};
    for (const char *count : counts)
    {
        SCOPED_TRACE(count);
        Play(LAYERS + "[lytween id=a param=left from=0 to=100 time=100 " + count + "]\n[stop]\n");
        Frame();
        const uint32_t start = StartTweens();
        for (uint32_t pass = 1; pass <= 5; ++pass)
            FramesUntil(start + 100 * pass);
        FramesUntil(start + 550);
        EXPECT_EQ(Left("a"), 50) << "a sixth pass runs";
        ASSERT_EQ(Records("a").size(), 2u);
        EXPECT_EQ(Records("a")[1].compare(0, 7, "lytween"), 0) << Records("a")[1];
        Shutdown();
    }
}

TEST_F(TagTweenTest, ASyncedTweenHoldsTheScenarioUntilItsEnd)
{
    Play(LAYERS + "[lytween id=a param=left from=0 to=100 time=100 sync=1 delete=1]\n[debugprint data=after]\n"
                  "[lytween id=b param=left from=0 to=100 time=100 sync=0 delete=0]\n[debugprint data=\"no wait\"]\n"
                  "[stop]\n");
    Frame();
    const uint32_t start = StartTweens();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    FramesUntil(start + 99);
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    EXPECT_THAT(Printed(), IsEmpty());
    FramesUntil(start + 100);
    EXPECT_THAT(Printed(), ElementsAre("after", "no wait"));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(Layer("a")) << "sync wins over delete";
    FramesUntil(start + 300);
    EXPECT_TRUE(Layer("b"));
}

TEST_F(TagTweenTest, AFinishedTweenDeletesItsLayerOrRunsItsEventBlock)
{
    Play(LAYERS + "[lytween id=a param=left from=0 to=100 time=100 delete=1]\n"
                  "[lytween id=b param=left from=0 to=100 time=200 handler=debugprint data=\"b ended\"]\n[stop]\n");
    Frame();
    const uint32_t start = StartTweens();
    FramesUntil(start + 99);
    EXPECT_TRUE(Layer("a"));
    FramesUntil(start + 100);
    EXPECT_FALSE(Layer("a"));
    EXPECT_TRUE(Records("a").empty()) << "the deletion takes the records with it";
    EXPECT_THAT(Printed(), IsEmpty());
    FramesUntil(start + 201);
    EXPECT_THAT(Printed(), ElementsAre("b ended"));
}

TEST_F(TagTweenTest, AChainPlaysItsTweensInTurnAndIsFinishedWhole)
{
    Play(LAYERS + "[tweenset]\n[lytween id=a param=left from=10 to=110 time=100]\n[tweenset]\n"
                  "[lytween id=b param=top from=0 to=100 time=100]\n"
                  "[lytween id=a param=alpha from=255 to=55 time=100 handler=debugprint data=\"chain ended\"]\n"
                  "[/tweenset]\n[debugprint data=after]\n[stop]\n*finish\n[lytweendel id=a]\n[stop]\n");
    Frame();
    EXPECT_EQ(Left("a"), 0) << "a chain writes no start value at once";
    EXPECT_THAT(Printed(), ElementsAre("after"));
    EXPECT_EQ(Records("a").back(), "lyprop alpha=55 left=110");
    const std::set<int> &aTweens = std::dynamic_pointer_cast<CTavmereLayer>(Layer("a"))->GetTweens();
    ASSERT_EQ(aTweens.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<CTavmereLayer>(Layer("b"))->GetTweens(), aTweens) << "one shared handle";

    const uint32_t start = StartTweens();
    FramesUntil(start + 50);
    EXPECT_EQ(Left("a"), 60);
    EXPECT_EQ(Layer("b")->GetY(), 0) << "b keeps its value until its turn";
    FramesUntil(start + 100);
    EXPECT_EQ(Left("a"), 110);
    EXPECT_EQ(Layer("b")->GetY(), 0) << "the next tween starts in the update in which the previous one ends";
    FramesUntil(start + 150);
    EXPECT_EQ(Layer("b")->GetY(), 50);

    // Finishing through a: b's and a's later tweens jump to their ends, and the end's event block runs.
    ASSERT_FALSE(Engine().Jump("main.iet", "finish"));
    Frame();
    EXPECT_EQ(Layer("b")->GetY(), 100);
    EXPECT_EQ(Layer("a")->GetAlpha(), 55);
    Frame();
    EXPECT_THAT(Printed(), ElementsAre("after", "chain ended"));
}

TEST_F(TagTweenTest, ASyncedTweenInAChainWaitsFromTheEndOfTheChain)
{
    Play(LAYERS + "[tweenset]\n[lytween id=a param=left from=0 to=100 time=100 sync=1]\n"
                  "[lytween id=b param=left from=0 to=100 time=100]\n[/tweenset]\n[debugprint data=after]\n[stop]\n");
    Frame();
    const uint32_t start = StartTweens();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    FramesUntil(start + 100);
    EXPECT_THAT(Printed(), ElementsAre("after"));
}

TEST_F(TagTweenTest, FinishingAGroupLeavesItsChildrenRunning)
{
    Play("[lyc id=g.c width=8 height=8 color=ff0000]\n[flip]\n[lytween id=g param=left from=0 to=100 time=100]\n"
         "[lytween id=g.c param=top from=0 to=100 time=100]\n[stop]\n*finish\n[lytweendel id=g]\n"
         "[lytweendel id=nothing]\n[stop]\n");
    Frame();
    const uint32_t start = StartTweens();
    FramesUntil(start + 50);
    ASSERT_FALSE(Engine().Jump("main.iet", "finish"));
    Frame();
    EXPECT_EQ(Left("g"), 100);
    EXPECT_LT(Layer("g.c")->GetY(), 100);
    EXPECT_TRUE(LinesWith("[lytweendel").empty()) << "an id naming nothing is ignored";
}

TEST_F(TagTweenTest, MessageLayersAndTheRootAreTargetsToo)
{
    // "~" followed by the name: the default message layer has the empty name.
    Play(LAYERS + "[lytween id=~ param=left from=0 to=100 time=100]\n[lytween id=! param=alpha from=0 to=200 "
                  "time=100]\n[lytween id=~missing param=left to=1]\n[stop]\n*finish\n[lytweendel id=~]\n[stop]\n");
    Frame();
    EXPECT_EQ(Text().GetX(), 0);
    EXPECT_EQ(Stage().GetRootLayerSet()->GetAlpha(), 0);
    EXPECT_EQ(Stage().GetTweenGroups()[""].size(), 1u);
    EXPECT_EQ(LinesWith("[lytween"), std::vector<std::string>{"main.iet(6): [lytween id=\"~missing\"] " + NOT_FOUND});
    const uint32_t start = StartTweens();
    FramesUntil(start + 50);
    EXPECT_EQ(Text().GetX(), 50);
    ASSERT_FALSE(Engine().Jump("main.iet", "finish"));
    Frame();
    EXPECT_EQ(Text().GetX(), 100);
    EXPECT_LT(Stage().GetRootLayerSet()->GetAlpha(), 200) << "only the message layer's tweens are finished";
}

TEST_F(TagTweenTest, ATweenWhoseLayerIsGoneSkipsItsWrites)
{
    // b leaves the tree before the chain is closed, so the chain is not attached to it; its turn comes later.
    Play(LAYERS + "[tweenset]\n[lytween id=a param=left from=0 to=100 time=100]\n"
                  "[lytween id=b param=left from=0 to=100 time=100]\n[lydel id=b]\n[flip]\n[/tweenset]\n[stop]\n");
    Frame();
    EXPECT_FALSE(Layer("b"));
    const uint32_t start = StartTweens();
    FramesUntil(start + 250);
    EXPECT_EQ(Left("a"), 100);
}

// Hiding the text and the backlog fade the layers they list out and back in to their resting alpha: the one
// "lyprop" gave, moved by an alpha tween that ends to where it ended. A tween still running is finished first.
TEST_F(TagTweenTest, HidingAndTheBacklogBringALayerBackWhereItsLastAlphaTweenEnded)
{
    constexpr int KEY_ESC = 27, KEY_SPACE = 32, KEY_UP = 38;
    struct Case
    {
        const char *tags;
        int rest;
    };
    const Case cases[] = {
        {"[lytween id=a param=alpha from=0 to=255 time=100 sync=1]", 255},
        {"[lytween id=a param=alpha from=0 to=255 time=5000]", 255},
        {"[lytween id=a param=alpha from=30 to=255 time=100 yoyo=1 sync=1]", 30},
        {"[lytween id=a param=alpha from=30 to=255 time=100 loop=2 sync=1]", 255},
        {"[lytween id=a param=alpha from=0 to=255 time=100 loop=-1]", 100},
        {"[lytween id=a param=alpha from=0 to=255 time=100 yoyo=-1]", 100},
        {"[lytween id=a param=left from=0 to=50 time=100 sync=1]", 100},
        {"[lytween id=b param=alpha from=0 to=255 time=100 sync=1]", 100},
        {"[lytween id=a param=alpha from=0 to=255 time=100 sync=1][lyprop id=a alpha=60]", 60},
        {"[tweenset][lytween id=a param=alpha from=0 to=200 time=100][lytween id=a param=left to=50 time=100]"
         "[/tweenset]",
         200},
    };
    struct Way
    {
        const char *name;
        int open, close;
        STATUS status;
    };
    const Way ways[] = {{"hiding", KEY_SPACE, KEY_RETURN, STATUS::HIDE}, {"backlog", KEY_UP, KEY_ESC, STATUS::BACKLOG}};
    for (const Case &c : cases)
    {
        for (const Way &way : ways)
        {
            SCOPED_TRACE(std::string(way.name) + " " + c.tags);
            Play(LAYERS + "[lyprop id=a alpha=100][flip]\n[backlog hide=a][hide window=a]\nあ[rp]\n" + c.tags +
                 "\n[stop]\n");
            FramesWhile(STATUS::RUN);
            FramesWhile(STATUS::WAIT);
            FramesUntil(StartTweens() + 200);
            ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
            Tap(way.open);
            ASSERT_EQ(Engine().GetStatus(), way.status);
            FramesUntil(m_clock.now + 1100);
            EXPECT_EQ(Layer("a")->GetAlpha(), 0);
            Tap(way.close);
            FramesUntil(m_clock.now + 1100);
            EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
            EXPECT_EQ(Layer("a")->GetAlpha(), c.rest);
            Shutdown();
        }
    }

    // A restored game keeps it: the end value is recorded as the layer's "lyprop".
    Play(LAYERS + "[lyprop id=a alpha=0][flip]\n[hide window=a]\n"
                  "[lytween id=a param=alpha from=0 to=255 time=100 sync=1]\n[stop]\n");
    FramesWhile(STATUS::RUN);
    FramesWhile(STATUS::WAIT);
    SaveAndLoad();
    FramesWhile(STATUS::RUN);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_EQ(std::dynamic_pointer_cast<CTavmereLayer>(Layer("a"))->GetRestoreAlpha(), 255);
    Tap(KEY_SPACE);
    FramesUntil(m_clock.now + 1100);
    Tap(KEY_RETURN);
    FramesUntil(m_clock.now + 1100);
    EXPECT_EQ(Layer("a")->GetAlpha(), 255);
}

// Hiding the text and the backlog give back only what the game showed: a layer it hid with "lyprop" stays hidden
// through both, also in a restored game, and one it shows again later comes back as usual.
TEST_F(TagTweenTest, HidingAndTheBacklogLeaveALayerTheGameHidHidden)
{
    constexpr int KEY_ESC = 27, KEY_SPACE = 32, KEY_UP = 38;
    struct Way
    {
        const char *name;
        int open, close;
        STATUS status;
    };
    const Way ways[] = {{"hiding", KEY_SPACE, KEY_SPACE, STATUS::HIDE}, {"backlog", KEY_UP, KEY_ESC, STATUS::BACKLOG}};
    auto openAndClose = [&](const Way &way) {
        Tap(way.open);
        ASSERT_EQ(Engine().GetStatus(), way.status);
        FramesUntil(m_clock.now + 1100);
        Tap(way.close);
        FramesUntil(m_clock.now + 1100);
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    };
    for (const Way &way : ways)
    {
        SCOPED_TRACE(way.name);
        Play(LAYERS + "[backlog hide=a,b][hide window=a,b]\nあ[rp]\n[lyprop id=a visible=0][flip]\nい@\n"
                      "[lyprop id=a visible=1][flip]\nう@\n[stop]\n");
        FramesWhile(STATUS::RUN);
        openAndClose(way);
        EXPECT_FALSE(Layer("a")->GetVisible()) << "hidden by the game";
        EXPECT_TRUE(Layer("b")->GetVisible());
        EXPECT_EQ(Layer("b")->GetAlpha(), 255);

        SaveAndLoad();
        FramesWhile(STATUS::RUN);
        ASSERT_FALSE(Layer("a")->GetVisible());
        openAndClose(way);
        EXPECT_FALSE(Layer("a")->GetVisible()) << "hidden in the restored game too";

        Tap(KEY_RETURN);
        FramesWhile(STATUS::RUN);
        ASSERT_TRUE(Layer("a")->GetVisible());
        openAndClose(way);
        EXPECT_TRUE(Layer("a")->GetVisible()) << "shown again by the game";
        EXPECT_EQ(Layer("a")->GetAlpha(), 255);
        Shutdown();
    }
}

// The story never moves on behind the backlog or the hidden text: their keys do nothing while the scenario waits for
// a tween, and at the click wait after it they open there and hold the story until they close.
TEST_F(TagTweenTest, TheBacklogAndHidingHoldTheStoryAndWaitForTheirPlace)
{
    constexpr int KEY_ESC = 27, KEY_SPACE = 32, KEY_UP = 38;
    struct Way
    {
        const char *name;
        int open, close;
        STATUS status;
    };
    const Way ways[] = {{"hiding", KEY_SPACE, KEY_SPACE, STATUS::HIDE}, {"backlog", KEY_UP, KEY_ESC, STATUS::BACKLOG}};
    for (const Way &way : ways)
    {
        SCOPED_TRACE(way.name);
        Play(LAYERS + "[backlog hide=a][hide window=a]\nあ[rp]\nい@\n"
                      "[lytween id=a param=alpha from=0 to=255 time=600 sync=1]\n[debugprint data=entered]\nう@\n"
                      "[debugprint data=read]\n[stop]\n");
        FramesWhile(STATUS::RUN);
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        Tap(KEY_RETURN);
        ASSERT_EQ(Engine().GetStatus(), STATUS::WAIT);
        FramesUntil(m_clock.now + 250);
        Tap(way.open);
        EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT) << "no backlog or hiding while the scenario waits for the tween";
        FramesUntil(m_clock.now + 500);
        ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        EXPECT_THAT(Printed(), ElementsAre("entered"));
        EXPECT_EQ(Layer("a")->GetAlpha(), 255);

        Tap(way.open);
        ASSERT_EQ(Engine().GetStatus(), way.status);
        FramesUntil(m_clock.now + 2000);
        EXPECT_EQ(Engine().GetStatus(), way.status);
        EXPECT_THAT(Printed(), ElementsAre("entered")) << "nothing runs behind it";
        Tap(way.close);
        EXPECT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
        Tap(KEY_RETURN);
        EXPECT_THAT(Printed(), ElementsAre("entered", "read"));
        Shutdown();
    }
}

TEST_F(TagTweenTest, AWaitForATweenWhoseLayerIsDeletedEnds)
{
    Play(LAYERS + "[lytween id=b param=left from=0 to=100 time=1000 sync=1]\n[debugprint data=after]\n[stop]\n");
    Frame();
    StartTweens();
    ASSERT_EQ(Engine().GetStatus(), STATUS::WAIT);
    // An event block deletes the layer while the scenario waits.
    Stage().DeleteLayer("b", nullptr);
    Stage().Flip();
    Frame();
    EXPECT_THAT(Printed(), ElementsAre("after"));
}

// A tween under way when the game is saved does not run on in the loaded game: the restored layer stands at the
// tween's last frame from the load's first frame, and the tween's handler, an event of the game that was left, never
// runs in the loaded one.
TEST_F(TagTweenTest, ATweenCaughtByASaveEndsAtItsLastFrameWhenLoaded)
{
    Play(LAYERS + "[lyprop id=a alpha=0][flip]\n"
                  "[lytween id=a param=alpha from=0 to=255 time=4000 handler=debugprint data=\"faded\"]\n[stop]\n");
    Frame();
    const uint32_t start = StartTweens();
    FramesUntil(start + 1000);
    const int caught = Layer("a")->GetAlpha();
    ASSERT_GT(caught, 0);
    ASSERT_LT(caught, 255);
    EXPECT_THAT(Printed(), IsEmpty());
    SaveAndLoad();
    EXPECT_EQ(Layer("a")->GetAlpha(), 255);
    FramesUntil(m_clock.now + 4000);
    EXPECT_EQ(Layer("a")->GetAlpha(), 255);
    EXPECT_THAT(Printed(), IsEmpty());
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

} // namespace
} // namespace test
} // namespace tavmere
