// Layer events and the event handler tags: handlers bound to the mouse events of layers (one layer a click unless
// they let it through), their records and what a restored game binds again, pushed keys, the mode events at
// their moments, and handlers that delete their own layer, rebind the backlog or reboot the engine.
#include "EventTestSupport.h"

#include "engine/CSaveData.h"
#include "graphics/ILayer.h"
#include "text/CBackLog.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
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

// Two opaque 40 x 40 layers over each other at the top left, shown.
const std::string TWO_LAYERS = "[lyc id=a width=40 height=40 color=ffff0000]"
                               "[lyc id=b width=40 height=40 color=ff00ff00][flip]\n";

class TagEventTest : public EventTagTest
{
protected:
    // True when a handler is bound for that event type on the layer at path.
    bool HasHandler(const std::string &path, ILayer::EVENT_TYPE type)
    {
        return static_cast<bool>(Layer(path)->GetEventHandler(type));
    }
};

TEST_F(TagEventTest, AClickOnALayerRunsItsHandlerAndTheScenarioResumes)
{
    // b lies over a but binds nothing, so the click at (5, 5) reaches a's handler; call=1 returns
    // to the stop the click interrupted.
    Boot(TWO_LAYERS + "[lyevent id=a type=click mode=init label=clicked call=1]\n"
                      "[tag data=ready][stop]\n[tag data=after]\n[stop]\n"
                      "*clicked\n[tag data=clicked]\n[return]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    Click(5, 5);
    EXPECT_THAT(Markers(), ElementsAre("ready", "clicked"));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "the call returns to the stop it interrupted";
    // (100, 100) lies outside both 40 x 40 layers.
    Click(100, 100);
    EXPECT_THAT(Markers(), ElementsAre("ready", "clicked")) << "a click beside the layer runs nothing";
}

TEST_F(TagEventTest, OneClickRunsOneHandlerUnlessTheyLetItThrough)
{
    struct Case
    {
        const char *penetration;
        std::vector<std::string> markers;
    };
    // The same penetration attribute goes on both handlers; only penetration=1 lets the click run
    // the handler of the layer underneath.
    for (const Case &c : {Case{"", {"b"}}, Case{"penetration=1", {"b", "a"}}, Case{"penetration=0", {"b"}}})
    {
        Boot(TWO_LAYERS + "[lyevent id=a type=click mode=init handler=tag data=a " + c.penetration +
             "]\n[setonclick id=b handler=tag data=b " + c.penetration + "]\n[stop]\n");
        Frame();
        Click(5, 5);
        std::vector<std::string> markers = Markers();
        // Sorted in descending order so the check is only which handlers ran, written as b before
        // a.
        std::sort(markers.begin(), markers.end(), std::greater<std::string>());
        EXPECT_EQ(markers, c.markers) << c.penetration << ": the topmost layer reports first";
        Shutdown();
    }
}

TEST_F(TagEventTest, TheLayerEventRecordsKeepWhatARestoredGameNeeds)
{
    struct Case
    {
        const char *tags;
        std::vector<std::string> records;
        bool handler;
        bool enabled;
    };
    // Traced: a second init replaces the first record; disable then enable cancel each other; a
    // second disable keeps the init and only the newest disable; reset drops every click record
    // and the handler while the rollover record stays; a press, a bind mode and a missing layer
    // leave no record and no click handler.
    const Case cases[] = {
        {"[lyevent id=a type=click mode=init label=one][lyevent id=a type=click mode=init label=two]",
         {"lyevent:init:click:two"},
         true,
         true},
        {"[lyevent id=a type=click mode=init label=one][lyevent id=a type=click mode=disable]"
         "[lyevent id=a type=click mode=enable]",
         {"lyevent:init:click:one"},
         true,
         true},
        {"[lyevent id=a type=click mode=init label=one][lyevent id=a type=click mode=disable]"
         "[lyevent id=a type=click mode=disable label=x]",
         {"lyevent:init:click:one", "lyevent:disable:click:x"},
         true,
         false},
        {"[lyevent id=a type=click mode=init label=one][lyevent id=a type=rollover mode=init label=r]"
         "[lyevent id=a type=click mode=disable][lyevent id=a type=click mode=reset]",
         {"lyevent:init:rollover:r"},
         false,
         true},
        {"[lyevent id=a type=press mode=init label=one][lyevent id=a type=click mode=bind label=one]"
         "[lyevent id=nothing type=click mode=init label=one]",
         {},
         false,
         true},
    };
    for (const Case &c : cases)
    {
        Boot(TWO_LAYERS + c.tags + "\n[stop]\n");
        Frame();
        // Each record is read as tag:mode:type:label.
        std::vector<std::string> records = LayerRecords("a", {"mode", "type", "label"});
        records.erase(records.begin()); // the "lyc" that made the layer
        EXPECT_EQ(records, c.records) << c.tags;
        // Each pass checks and then saves and loads, so the second pass checks the restored game;
        // the last save and load only prepares the shutdown.
        for (bool restored : {false, true})
        {
            EXPECT_EQ(HasHandler("a", ILayer::CLICK), c.handler) << c.tags << (restored ? " restored" : "");
            EXPECT_EQ(Layer("a")->IsEventEnabled(ILayer::CLICK), c.enabled) << c.tags << (restored ? " restored" : "");
            SaveAndLoad();
        }
        Shutdown();
    }
}

TEST_F(TagEventTest, AGroupPassesItsHandlerToTheLayersBelowIt)
{
    // The handler is set on the group g, which has no layer of its own, at depths one and two
    // below it.
    Boot("[lyc id=g.x width=40 height=40 color=ffff0000][lyc id=g.y.z width=40 height=40 color=ff0000ff][flip]\n"
         "[lyevent id=g type=click mode=init handler=tag data=group penetration=1]\n[stop]\n");
    Frame();
    EXPECT_TRUE(HasHandler("g.x", ILayer::CLICK));
    EXPECT_TRUE(HasHandler("g.y.z", ILayer::CLICK));
    Click(5, 5);
    // penetration=1 lets the one click run the handler of both layers under (5, 5).
    EXPECT_THAT(Markers(), ElementsAre("group", "group"));
}

TEST_F(TagEventTest, ALabelAloneNamesThePlaceInTheFileThatSetTheHandler)
{
    m_directory.Write("other.iet", "[tag data=other][stop]\n*x\n[tag data=wrong]\n[stop]\n");
    // The label is completed with main.iet, the file where setonclick ran, so the click after the
    // jump runs main.iet's *x and not other.iet's.
    Boot(TWO_LAYERS + "[setonclick id=a label=x]\n[jump file=other.iet]\n*x\n[tag data=right]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetCaret().m_fileName, "other.iet");
    Click(5, 5);
    EXPECT_THAT(Markers(), ElementsAre("other", "right"));
    // The record of the lyc has an empty file and label.
    EXPECT_THAT(LayerRecords("a", {"file", "label"}), ElementsAre("lyc::", "setonclick:main.iet:x"));
}

TEST_F(TagEventTest, AFileWithoutALabelJumpsToItsFirstBlock)
{
    m_directory.Write("other.iet", "[tag data=first][stop]\n");
    Boot(TWO_LAYERS + "[setonclick id=a file=other.iet]\n[stop]\n");
    Frame();
    Click(5, 5);
    EXPECT_THAT(Markers(), ElementsAre("first"));
}

TEST_F(TagEventTest, TheLastHandlerOfAnEventIsBoundAgainInARestoredGame)
{
    // Only the newest click handler takes effect; the rollover handler is set and then deleted;
    // deleting on a layer that does not exist must record nothing.
    Boot(TWO_LAYERS + "[setonclick id=a handler=tag data=one][setonclick id=a handler=tag data=two]"
                      "[setonrollover id=a handler=tag data=over][delonrollover id=a]"
                      "[delonclick id=nothing]\n[stop]\n");
    Frame();
    // All five records are kept, the lyc's included; the restore replays them in order, so the
    // later records win.
    EXPECT_THAT(LayerRecords("a", {"data"}),
                ElementsAre("lyc:", "setonclick:one", "setonclick:two", "setonrollover:over", "delonrollover:"));
    EXPECT_TRUE(Engine().GetServices().layerRecords.GetLists().count("nothing") == 0 ||
                Engine().GetServices().layerRecords.GetLists()["nothing"].empty())
        << "a handler tag for a missing layer records nothing";
    SaveAndLoad();
    EXPECT_FALSE(HasHandler("a", ILayer::ROLLOVER));
    Click(5, 5);
    EXPECT_THAT(Markers(), ElementsAre("two"));
}

TEST_F(TagEventTest, RepeatedHandlerTagsKeepABoundedRecordThatStillRestores)
{
    // 10,000 passes write 20,000 handler tags to a's records.
    Boot(TWO_LAYERS + "[var name=n data=10000]\n[loop estimate=$n]\n"
                      "[setonclick id=a handler=tag data=click][delonrollover id=a][var name=n data=\"$n - 1\"]\n"
                      "[/loop]\n[setonrollover id=a handler=tag data=over]\n[stop]\n");
    // Frames are run while the status stays RUN, since the loop does not finish in one frame.
    FramesWhile(STATUS::RUN);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    const std::vector<std::string> records = LayerRecords("a");
    // The record stays bounded, dropping the oldest handler of an event with a warning, yet keeps
    // enough that both handlers return after a load.
    EXPECT_LE(records.size(), 40u);
    EXPECT_EQ(records.back(), "setonrollover");
    EXPECT_FALSE(LinesWith("the oldest recorded handler of this event is dropped").empty());
    SaveAndLoad();
    EXPECT_TRUE(HasHandler("a", ILayer::CLICK));
    EXPECT_TRUE(HasHandler("a", ILayer::ROLLOVER));
}

TEST_F(TagEventTest, PushedKeysKeepOneHandlerEach)
{
    // Key 13 is bound twice, so the second replaces the first; key 65 is bound and deleted, key 99
    // is deleted without a binding, and keys 300 and -1 are refused, which leaves one entry.
    Boot("[setonpush key=13 handler=tag data=first][setonpush key=13 handler=tag data=second]"
         "[setonpush key=65 handler=tag data=a][delonpush key=65][delonpush key=99]"
         "[setonpush key=300 handler=tag data=outside][setonpush key=-1 handler=tag data=outside]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetServices().eventHandlers.push.size(), 1u);
    EXPECT_EQ(Engine().GetServices().eventHandlers.push.count(13), 1u);
    SaveAndLoad();
    ASSERT_EQ(Engine().GetServices().eventHandlers.push.size(), 1u) << "the handlers of keys are part of a saved game";
    // Return runs the key-13 handler, and the scenario returns to its stop afterwards.
    Tap(KEY_RETURN);
    EXPECT_THAT(Markers(), ElementsAre("second"));
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(TagEventTest, EachModeEventRunsAtItsMoment)
{
    // Each mode is allowed so its key works, and every mode event gets a handler that writes its
    // own marker; the one page ends at a stop.
    Boot("[automode allow=1][skip allow=1][hide allow=1][backlog]\n"
         "[setonautomodein handler=tag data=automodein][setonautomodeout handler=tag data=automodeout]"
         "[setoncommandskipin handler=tag data=commandskipin][setoncommandskipout handler=tag data=commandskipout]"
         "[setoncontrolskipin handler=tag data=controlskipin][setoncontrolskipout handler=tag data=controlskipout]"
         "[setonhidein handler=tag data=hidein][setonhideout handler=tag data=hideout]"
         "[setonbacklogin handler=tag data=backlogin][setonbacklogout handler=tag data=backlogout]"
         "[setondirchg handler=tag data=dirchg]\n"
         "あ[rp]\n[stop]\n");
    FramesWhile(STATUS::RUN);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    // Saved and loaded first, so every handler used below comes from a restored game.
    SaveAndLoad();
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);

    struct Step
    {
        const char *what;
        std::function<void()> act;
        const char *marker;
    };
    // Each step must add exactly one marker, the one named; the dirchg handler is bound too, so
    // none of these steps may run it.
    const Step steps[] = {
        {"A", [&] { Tap(KEY_A); }, "automodein"},
        {"A again", [&] { Tap(KEY_A); }, "automodeout"},
        {"Shift", [&] { Tap(KEY_SHIFT); }, "commandskipin"},
        {"Return", [&] { Tap(KEY_RETURN); }, "commandskipout"},
        {"Ctrl down",
         [&] {
             platform::SetKeyDown(KEY_CTRL, true);
             Frame();
         },
         "controlskipin"},
        {"Ctrl up",
         [&] {
             platform::SetKeyDown(KEY_CTRL, false);
             Frame();
         },
         "controlskipout"},
        {"Space", [&] { Tap(KEY_SPACE); }, "hidein"},
        {"a click", [&] { Click(100, 100); }, "hideout"},
        {"the wheel",
         [&] {
             Wheel(true);
             Frame();
         },
         "backlogin"},
        {"Esc",
         [&] {
             Tap(KEY_ESC);
             Frame();
         },
         "backlogout"},
    };
    for (const Step &step : steps)
    {
        const size_t before = Markers().size();
        step.act();
        const std::vector<std::string> markers = Markers();
        // On failure the debugger's view of the engine is printed to show which mode the step left
        // it in.
        ASSERT_EQ(markers.size(), before + 1) << step.what << "\n" << DebuggerText(Engine());
        EXPECT_EQ(markers.back(), step.marker) << step.what;
    }
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(TagEventTest, TheDelonTagsEmptyTheModeBlocks)
{
    // The two delon tags must empty their blocks, while the label-only setonbacklogout is stored
    // and completed.
    Boot("[setonhidein handler=tag data=in][setondirchg handler=tag data=d][setonbacklogout label=x]"
         "[delonhidein][delondirchg]\n[stop]\n");
    Frame();
    EXPECT_TRUE(Engine().GetServices().eventHandlers.modes[EVENT_HIDE_IN].GetTagName().empty());
    EXPECT_TRUE(Engine().GetServices().eventHandlers.dirchg.GetTagName().empty());
    const CScriptBlock &out = Engine().GetServices().eventHandlers.modes[EVENT_BACKLOG_OUT];
    EXPECT_EQ(out.GetTagName(), "setonbacklogout");
    EXPECT_EQ(out.GetAttribute("file"), "main.iet") << "a label alone is completed with the current file";
}

TEST_F(TagEventTest, SoundFinishHandlersNeedASound)
{
    // The handlers and deletions with no sound playing bind nothing and must not hold the
    // scenario: it goes on to the marker and the stop.
    Boot("[setonsoundfinish handler=tag data=music][setonsoundfinish id=voice handler=tag data=voice]"
         "[delonsoundfinish][delonsoundfinish id=voice]\n[tag data=on][stop]\n");
    Frame();
    EXPECT_THAT(Markers(), ElementsAre("on")) << "without a sound nothing is bound and nothing runs";
}

TEST_F(TagEventTest, HandlersThatDeleteTheirLayerRebindTheBacklogOrRebootRunToTheirEnd)
{
    struct Case
    {
        const char *tags;
        std::vector<std::string> markers;
    };
    // Traced: a handler that deletes a leaves nothing to click afterwards; the handler on b runs
    // *again once and the new a has no handler; *rebind runs on each of the three clicks; [reset]
    // boots main.iet again, so each click ends in a fresh "ready"; the Return handler survives the
    // deletion of a and runs *rebind in each of the three rounds.
    const Case cases[] = {
        {"[setonclick id=a handler=lydel id=a][setonrollout id=a handler=lydel id=a]", {"ready"}},
        {"[lyevent id=a type=click mode=init label=again][lyevent id=b type=click mode=init label=again "
         "penetration=1]",
         {"ready", "deleted"}},
        {"[setonclick id=a label=rebind]", {"ready", "bound", "bound", "bound"}},
        {"[setonclick id=a label=reboot]", {"ready", "ready", "ready", "ready"}},
        {"[setonpush key=13 label=rebind][setonclick id=a label=again]",
         {"ready", "deleted", "bound", "bound", "bound"}},
    };
    for (const Case &c : cases)
    {
        // The backlog holds two pages before the layers are made, so the handlers that rebind the
        // backlog layer have content to rebind.
        Boot("[backlog]あ[rp]い[rp]\n" + TWO_LAYERS + c.tags +
             "\n[tag data=ready][stop]\n*again\n[lydel id=a][lydel id=b][lyc id=a width=40 height=40 color=ff000000]"
             "[flip][tag data=deleted][stop]\n"
             "*rebind\n[backloglayer bind=1][flip][backloglayer bind=0][backloglayer bind=1][flip][tag data=bound]"
             "[stop]\n*reboot\n[reset]\n");
        Frame();
        // Each of three rounds clicks inside both layers, moves away to raise a rollout, runs a
        // frame and taps Return, so every case sees every kind of trigger three times.
        for (int i = 0; i < 3; ++i)
        {
            Click(5, 5);
            MoveTo(100, 100);
            Frame();
            Tap(KEY_RETURN);
        }
        EXPECT_EQ(Markers(), c.markers) << c.tags;
        // Whatever a handler does, the scenario must end at a stop and not wait or run on.
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << c.tags;
        Shutdown();
    }
}

} // namespace
} // namespace test
} // namespace tavmere
