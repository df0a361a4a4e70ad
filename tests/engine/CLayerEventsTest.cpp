// The layer events on a recording engine: which events of a stage update run, which statuses hold their blocks back,
// and the order in which the held-back blocks run.
#include "engine/CLayerEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavmere
{
namespace test
{
namespace
{

using STATUS = CCaret::STATUS;

// What the engine runs, recorded.
struct CRecordingHost
{
    // Each block it is handed is recorded and then onRun is called, so a test can change the caret
    // or raise another event in the middle of a run, as the held-back test does after its first
    // block.
    void RunEventBlock(const CScriptBlock &block)
    {
        // The data attribute is the label each case uses to tell its blocks apart in the expected
        // lists.
        ran.push_back(block.GetAttribute("data"));
        if (onRun)
            onRun();
    }

    // Labels in the order the blocks ran; the tests compare this with their expected order.
    std::vector<std::string> ran;
    std::function<void()> onRun;
};

// Every event in these tests carries a block made here, with the label in its data attribute.
CScriptBlock Block(const std::string &data)
{
    CScriptBlock block("setonclick");
    block.SetAttribute("data", data);
    return block;
}

// The events over a caret standing at a stop, with the flag the engine draws the next frame by.
struct CRig
{
    // The callback captures the heap-held host rather than the rig, so it reaches the same
    // recorder for as long as the rig lives. The caret starts at STOP, a status in which blocks
    // run at once, so only the turns of an update decide what runs.
    CRig()
    {
        CRecordingHost *recording = host.get();
        events = std::make_unique<CLayerEvents>(
            [recording](const CScriptBlock &block) { recording->RunEventBlock(block); }, caret, frameActive);
        caret.SetStatus(STATUS::STOP);
    }

    void Event(ILayer::EVENT_TYPE type, bool penetration, const std::string &data)
    {
        events->OnLayerEvent(type, penetration, Block(data));
    }

    CCaret caret;
    bool frameActive = false;
    std::unique_ptr<CRecordingHost> host = std::make_unique<CRecordingHost>();
    // Declared last, so it is destroyed first, before the caret, the flag and the host it was
    // given.
    std::unique_ptr<CLayerEvents> events;
};

// Each case runs on a fresh rig, so no turn or held-back block carries over from the one before.
TEST(LayerEventsTest, WithoutPenetrationOnlyTheFirstClickAndRolloverOfAnUpdateRun)
{
    struct Case
    {
        const char *name;
        std::function<void(CRig &)> act;
        std::vector<std::string> ran;
    };
    const std::vector<Case> cases = {
        {"a second click is dropped",
         [](CRig &t) {
             t.Event(ILayer::CLICK, false, "first");
             t.Event(ILayer::CLICK, false, "second");
         },
         {"first"}},
        {"a second rollover is dropped",
         [](CRig &t) {
             t.Event(ILayer::ROLLOVER, false, "first");
             t.Event(ILayer::ROLLOVER, false, "second");
         },
         {"first"}},
        {"a click and a rollover each have their turn",
         [](CRig &t) {
             // A rollover and a click each take their own turn: both first ones run, and the later
             // click and rollover are dropped.
             t.Event(ILayer::ROLLOVER, false, "over");
             t.Event(ILayer::CLICK, false, "click");
             t.Event(ILayer::CLICK, false, "dropped");
             t.Event(ILayer::ROLLOVER, false, "dropped");
         },
         {"over", "click"}},
        {"penetrating events all run and take no turn",
         [](CRig &t) {
             // Three penetrating events run without using the click turn, so the later plain click
             // still runs.
             t.Event(ILayer::CLICK, true, "sound end");
             t.Event(ILayer::CLICK, true, "tween end");
             t.Event(ILayer::CLICK, false, "click");
             t.Event(ILayer::ROLLOVER, true, "over");
         },
         {"sound end", "tween end", "click", "over"}},
        {"a rollout is not counted",
         [](CRig &t) {
             t.Event(ILayer::ROLLOUT, false, "out");
             t.Event(ILayer::ROLLOUT, false, "out again");
         },
         {"out", "out again"}},
        {"a new update gives both their turn again",
         [](CRig &t) {
             t.Event(ILayer::CLICK, false, "first");
             t.Event(ILayer::ROLLOVER, false, "over");
             // StartUpdate gives the click and the rollover their turns back, so the two later
             // events run.
             t.events->StartUpdate();
             t.Event(ILayer::CLICK, false, "next update");
             t.Event(ILayer::ROLLOVER, false, "over again");
         },
         {"first", "over", "next update", "over again"}},
        {"a click held back still takes the update's turn",
         [](CRig &t) {
             // Under TRANSITION the click is held back yet takes the turn, so the click made under
             // STOP is dropped and only the held one runs, from RunHeldBack.
             t.caret.SetStatus(STATUS::TRANSITION);
             t.Event(ILayer::CLICK, false, "held");
             t.caret.SetStatus(STATUS::STOP);
             t.Event(ILayer::CLICK, false, "dropped");
             t.events->RunHeldBack();
         },
         {"held"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        CRig rig;
        c.act(rig);
        EXPECT_EQ(rig.host->ran, c.ran);
        EXPECT_TRUE(rig.frameActive) << "every event that arrives, dropped or not, has the frame drawn";
    }
}

TEST(LayerEventsTest, BlocksRunInTheScenariosOwnStatusesAndWaitThroughTheOthers)
{
    CRig rig;
    // Four statuses run blocks at once and seven hold them back; every event here penetrates, so
    // no turn drops any.
    const STATUS running[] = {STATUS::RUN, STATUS::CLICK_WAIT, STATUS::STOP, STATUS::WAIT};
    const STATUS holding[] = {STATUS::TRANSITION, STATUS::HIDE, STATUS::BACKLOG, STATUS::VIDEO,
                              STATUS::DIALOG,     STATUS::HTTP, STATUS::END};
    for (STATUS status : running)
    {
        rig.caret.SetStatus(status);
        rig.Event(ILayer::CLICK, true, "runs");
    }
    EXPECT_EQ(rig.host->ran.size(), 4u);
    EXPECT_TRUE(rig.events->GetHeldBack().empty());
    rig.host->ran.clear();
    for (STATUS status : holding)
    {
        // The status is traced by its number, so a failure shows which holding status let a block
        // run.
        SCOPED_TRACE(static_cast<int>(status));
        rig.caret.SetStatus(status);
        rig.Event(ILayer::CLICK, true, "held");
    }
    EXPECT_TRUE(rig.host->ran.empty());
    EXPECT_EQ(rig.events->GetHeldBack().size(), 7u);
    // Clear empties the held-back list; these blocks never reach the host.
    rig.events->Clear();
    EXPECT_TRUE(rig.events->GetHeldBack().empty()) << "the boot forgets them";
}

TEST(LayerEventsTest, HeldBackBlocksRunInOrderAndOnesHeldBackMeanwhileWait)
{
    CRig rig;
    // Under HIDE all three are held: the rollover and the plain click are each the first of their
    // kind in this update.
    rig.caret.SetStatus(STATUS::HIDE);
    rig.Event(ILayer::CLICK, true, "one");
    rig.Event(ILayer::ROLLOVER, false, "two");
    rig.Event(ILayer::CLICK, false, "three");
    ASSERT_TRUE(rig.host->ran.empty());

    // The first block starts another wait: what arrives while the held-back blocks run waits for its end.
    rig.host->onRun = [&rig] {
        if (rig.host->ran.size() == 1)
        {
            rig.caret.SetStatus(STATUS::TRANSITION);
            rig.Event(ILayer::CLICK, true, "during");
        }
    };
    // The blocks held at the start run in arrival order, even though the caret stood at TRANSITION
    // after the first.
    rig.events->RunHeldBack();
    EXPECT_EQ(rig.host->ran, (std::vector<std::string>{"one", "two", "three"}));
    ASSERT_EQ(rig.events->GetHeldBack().size(), 1u);

    rig.host->ran.clear();
    rig.host->onRun = nullptr;
    // The caret still stands at TRANSITION, yet RunHeldBack runs the block held during the first
    // run.
    rig.events->RunHeldBack();
    EXPECT_EQ(rig.host->ran, std::vector<std::string>{"during"});
    EXPECT_TRUE(rig.events->GetHeldBack().empty());
}

} // namespace
} // namespace test
} // namespace tavmere
