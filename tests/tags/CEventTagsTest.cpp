// The event tags on a small context of their own: the layer records "lyevent" keeps and the handler and switch it
// leaves on a layer, which events let a click through, groups passing handlers down, the handlers of keys, modes
// and the screen's direction, the file a label alone is completed with, the bounded records of repeated handler tags
// and what a replay leaves out. The layer tree is bare image layers under a group; an action records its runs.
#include "tags/CEventTags.h"
#include "tags/FamilyTestSupport.h"

#include "FakeTagMistakes.h"

#include "engine/CEngineSound.h"
#include "engine/CEventHandlers.h"
#include "engine/CLayerRecords.h"
#include "files/CTavmerePackFileFactory.h"
#include "graphics/CLayer.h"
#include "graphics/CLayerSet.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"

#include <gmock/gmock.h>

#include <memory>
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

// The handlers, the records and the sound the context refers to, held before it.
struct CFakeEventParts
{
    CFakeTagMistakes mistakes;
    CEventHandlers handlers;
    CLayerRecords layerRecords;
    CEngineSound sound{std::make_shared<CTavmerePackFileFactory>(), nullptr};
};

// Base classes are built in the order they are listed, so the private parts exist before the
// IEventTagContext constructor is handed references to them. Listing IEventTagContext first would
// hand it references to members not yet built.
class CFakeEventContext : private CFakeEventParts, public IEventTagContext
{
public:
    CFakeEventContext()
        : IEventTagContext(CFakeEventParts::mistakes, CFakeEventParts::handlers, CFakeEventParts::layerRecords,
                           CFakeEventParts::sound)
    {}

    // Returns whatever root holds at the time of the call, so after root.reset() the tags are
    // given a null layer tree, as the last test relies on.
    CLayerSet *GetRootLayerSet() override { return root.get(); }
    // Read at each call, so a test can set another file before it runs tags, as the label test
    // does with "first.iet".
    const std::string &GetScenarioFile() const override { return file; }
    // The action records "label type penetration" each time it runs.
    ILayer::EventHandler MakeEventAction(ILayer::EVENT_TYPE type, bool penetration, const CScriptBlock &block) override
    {
        // The action keeps a pointer to ran and a text built now, not the block. Example: label
        // "h" on a rollover let through records "h 1 through", because std::to_string prints the
        // event type's number, which is 1 for ROLLOVER here.
        std::vector<std::string> *out = &ran;
        const std::string run =
            block.GetAttribute("label") + " " + std::to_string(type) + " " + (penetration ? "through" : "kept");
        return [out, run] { out->push_back(run); };
    }
    void Trace(const CPlace &place, const std::string &message) override
    {
        // Gives texts such as "main.iet(17): [setonclick id="a"] the oldest recorded handler of
        // this event is dropped", the form the bounded-record test matches whole.
        traces.push_back(place.Text() + ": " + place.tag + " " + message);
    }

    // Each path set on it holds a CLayerSet over a CLayer made with nullptr.
    std::shared_ptr<CLayerSet> root = std::make_shared<CLayerSet>();
    std::string file = "main.iet";
    // Filled by the handlers' runs; RunHandler clears it before each run, so only the latest run
    // is read.
    std::vector<std::string> ran;
    std::vector<std::string> traces;
};

class EventTagsTest : public ::testing::Test
{
protected:
    // Every test starts on a new context; the table tests call Fresh again for each case.
    void SetUp() override { Fresh(); }
    // A context of its own with image layers "a" and "b" and a group "g" holding "g.x" and "g.y.z".
    void Fresh()
    {
        // Replacing the context also drops the previous handlers, records and layer tree, so no
        // case sees what an earlier one left.
        m_context = std::make_unique<CFakeEventContext>();
        for (const char *path : {"a", "b", "g.x", "g.y.z"})
            m_context->root->SetChild(path, std::make_shared<CLayerSet>(std::make_shared<CLayer>(nullptr)));
    }

    // Runs the tag lines as the vocabulary runs them, each block on its own line of "main.iet".
    void Run(const std::string &lines, bool replay = false) { RunFamilyLines<CEventTags>(*m_context, lines, replay); }
    static const CTagFamilyRow *Row(const std::string &name) { return FamilyRow<CEventTags>(name); }

    std::shared_ptr<CLayerSet> Node(const std::string &path) { return m_context->root->GetChild(path); }
    // What the layer's handler of the event records when it runs; "" without one.
    std::string RunHandler(const std::string &path, ILayer::EVENT_TYPE type)
    {
        const ILayer::EventHandler handler = Node(path)->GetEventHandler(type);
        // A layer without a handler for the event gives "", which the tables use to mean "no
        // handler".
        if (!handler)
            return "";
        m_context->ran.clear();
        handler();
        // "ran nothing" sets a handler that recorded nothing apart from a missing handler. Every
        // action made by MakeEventAction records one text.
        return m_context->ran.empty() ? "ran nothing" : m_context->ran.back();
    }
    // The records of a layer id, each as its tag name and the values of the keys, joined by ":".
    std::vector<std::string> RecordsOf(const std::string &id, const std::vector<std::string> &keys)
    {
        std::vector<std::string> shown;
        // Indexing with [] gives an empty list for an id with no records, so the result is then
        // empty.
        for (const CScriptBlock &record : m_context->GetLayerRecords().GetLists()[id])
        {
            std::string text = record.GetTagName();
            for (const std::string &key : keys)
                text += ":" + record.GetAttribute(key);
            shown.push_back(text);
        }
        return shown;
    }
    CEventHandlers &Handlers() { return m_context->GetHandlers(); }

    std::unique_ptr<CFakeEventContext> m_context;
};

TEST_F(EventTagsTest, TheLayerEventRecordsKeepWhatARestoredGameNeeds)
{
    struct Case
    {
        const char *tags;
        std::vector<std::string> records;
        std::string handler; // what the click handler of "a" records; "" without one
        bool enabled;
    };
    // A second init replaces the first record and handler. A disable then an enable cancel out,
    // leaving only the init record. Two disables leave one disable record, the later one, and the
    // event stays off while its handler is kept. A reset drops every record and the handler of the
    // click, leaving the rollover's record. The last case gives no record and no click handler: a
    // press type, a bind mode and a missing layer.
    const Case cases[] = {
        {"[lyevent id=a type=click mode=init label=one][lyevent id=a type=click mode=init label=two]",
         {"lyevent:init:click:two"},
         "two 0 kept",
         true},
        {"[lyevent id=a type=click mode=init label=one][lyevent id=a type=click mode=disable]"
         "[lyevent id=a type=click mode=enable]",
         {"lyevent:init:click:one"},
         "one 0 kept",
         true},
        {"[lyevent id=a type=click mode=init label=one][lyevent id=a type=click mode=disable]"
         "[lyevent id=a type=click mode=disable label=x]",
         {"lyevent:init:click:one", "lyevent:disable:click:x"},
         "one 0 kept",
         false},
        {"[lyevent id=a type=click mode=init label=one][lyevent id=a type=rollover mode=init label=r]"
         "[lyevent id=a type=click mode=disable][lyevent id=a type=click mode=reset]",
         {"lyevent:init:rollover:r"},
         "",
         true},
        {"[lyevent id=a type=press mode=init label=one][lyevent id=a type=click mode=bind label=one]"
         "[lyevent id=nothing type=click mode=init label=one]",
         {},
         "",
         true},
    };
    for (const Case &c : cases)
    {
        Fresh();
        Run(c.tags);
        // Keys in the order mode, type, label: "[lyevent id=a type=click mode=init label=two]"
        // shows as "lyevent:init:click:two".
        EXPECT_EQ(RecordsOf("a", {"mode", "type", "label"}), c.records) << c.tags;
        EXPECT_EQ(RunHandler("a", ILayer::CLICK), c.handler) << c.tags;
        // A layer with no click record at all still reports the click enabled.
        EXPECT_EQ(Node("a")->IsEventEnabled(ILayer::CLICK), c.enabled) << c.tags;
    }
}

// Only clicks and rollovers stop at the first layer that takes them; the other events reach every layer.
TEST_F(EventTagsTest, OnlyClicksAndRolloversAreKeptToOneLayerUnlessLetThrough)
{
    struct Case
    {
        const char *type;
        ILayer::EVENT_TYPE event;
        const char *penetration;
        const char *handler;
    };
    // A penetration value changes the handler only for clicks and rollovers. A rollout given
    // "penetration=0" is still let through.
    const Case cases[] = {
        {"click", ILayer::CLICK, "", "h 0 kept"},
        {"click", ILayer::CLICK, "penetration=1", "h 0 through"},
        {"click", ILayer::CLICK, "penetration=0", "h 0 kept"},
        {"rollover", ILayer::ROLLOVER, "", "h 1 kept"},
        {"rollover", ILayer::ROLLOVER, "penetration=1", "h 1 through"},
        {"rollout", ILayer::ROLLOUT, "penetration=0", "h 2 through"},
        {"dragin", ILayer::DRAGIN, "", "h 3 through"},
        {"drag", ILayer::DRAG, "", "h 4 through"},
        {"dragout", ILayer::DRAGOUT, "", "h 5 through"},
    };
    for (const Case &c : cases)
    {
        // Each case runs in both spellings, "[lyevent ... mode=init type=click" and "[setonclick",
        // and both must bind the same handler.
        for (const std::string &tag : {"[lyevent id=a mode=init label=h type=" + std::string(c.type),
                                       "[seton" + std::string(c.type) + " id=a label=h"})
        {
            Fresh();
            // With no penetration text the tag ends in " ]", for example "[setonclick id=a label=h
            // ]".
            Run(tag + " " + c.penetration + "]");
            EXPECT_EQ(RunHandler("a", c.event), c.handler) << tag << " " << c.penetration;
        }
    }
}

TEST_F(EventTagsTest, AGroupPassesItsHandlerToTheLayersBelowItAndTakesItBack)
{
    // Both tags name the group "g", not its layers.
    Run("[setonclick id=g label=group][lyevent id=g type=rollover mode=init label=over]");
    // Both depths below the group get the handlers: "g.x" one level down and "g.y.z" two.
    for (const char *path : {"g.x", "g.y.z"})
    {
        EXPECT_EQ(RunHandler(path, ILayer::CLICK), "group 0 kept") << path;
        EXPECT_EQ(RunHandler(path, ILayer::ROLLOVER), "over 1 kept") << path;
    }
    // "a" is outside the group and gets nothing.
    EXPECT_EQ(RunHandler("a", ILayer::CLICK), "");
    // Removing the handlers from the group also removes the copies it passed down.
    Run("[delonclick id=g][lyevent id=g type=rollover mode=reset]");
    EXPECT_EQ(RunHandler("g.y.z", ILayer::CLICK), "");
    EXPECT_EQ(RunHandler("g.x", ILayer::ROLLOVER), "");
}

TEST_F(EventTagsTest, ALabelAloneIsCompletedWithTheFileThatSetTheHandler)
{
    m_context->file = "first.iet";
    // Only the setonhidein tag gives its own file, and setondirchg gives no label.
    Run("[setonclick id=a label=x][setonpush key=13 label=y][setonhidein label=z file=other.iet][setondirchg]");
    EXPECT_EQ(RecordsOf("a", {"file", "label"}), (std::vector<std::string>{"setonclick:first.iet:x"}));
    EXPECT_EQ(Handlers().push[13].GetAttribute("file"), "first.iet");
    EXPECT_EQ(Handlers().modes[EVENT_HIDE_IN].GetAttribute("file"), "other.iet") << "a file given stays";
    EXPECT_FALSE(Handlers().dirchg.HasAttribute("file")) << "without a label nothing is completed";
}

TEST_F(EventTagsTest, PushedKeysKeepOneHandlerEachInsideTheKeyTable)
{
    // Key 13 is set twice, so the second replaces the first. Key 65 is set and deleted, and
    // deleting key 99 finds nothing to delete. Keys 256 and -1 fall outside the table and are not
    // stored. Key 0 and key 255 are the table's two ends and are kept.
    Run("[setonpush key=13 label=first][setonpush key=13 label=second][setonpush key=65 label=a][delonpush key=65]"
        "[delonpush key=99][setonpush key=256 label=outside][setonpush key=-1 label=outside][setonpush key=0 label=z]"
        "[setonpush key=255 label=top]");
    // Three entries are left: 13 ("second"), 0 ("z") and 255 ("top").
    ASSERT_EQ(Handlers().push.size(), 3u);
    EXPECT_EQ(Handlers().push[13].GetAttribute("label"), "second");
    EXPECT_EQ(Handlers().push[0].GetAttribute("label"), "z");
    EXPECT_EQ(Handlers().push[255].GetAttribute("label"), "top");
}

TEST_F(EventTagsTest, EachModeEventKeepsItsOwnBlockAndDelonEmptiesIt)
{
    // The names must follow the order of the modes' indices: the test expects names[i] to land in
    // modes[i].
    const char *const names[EVENT_BLOCK_COUNT] = {
        "automodein",     "automodeout", "commandskipin", "commandskipout", "controlskipin",
        "controlskipout", "hidein",      "hideout",       "backlogin",      "backlogout",
    };
    for (int i = 0; i < EVENT_BLOCK_COUNT; ++i)
    {
        Fresh();
        Run(std::string("[seton") + names[i] + " label=" + names[i] + "]");
        for (int j = 0; j < EVENT_BLOCK_COUNT; ++j)
            EXPECT_EQ(Handlers().modes[j].GetAttribute("label"), i == j ? names[i] : "") << names[i] << " " << j;
        // A mode tag touches neither the direction handler nor the key table.
        EXPECT_TRUE(Handlers().dirchg.GetTagName().empty());
        EXPECT_THAT(Handlers().push, IsEmpty());
        Run(std::string("[delon") + names[i] + "]");
        EXPECT_TRUE(Handlers().modes[i].GetTagName().empty()) << names[i];
    }
    Run("[setondirchg label=d]");
    EXPECT_EQ(Handlers().dirchg.GetTagName(), "setondirchg");
    Run("[delondirchg]");
    EXPECT_TRUE(Handlers().dirchg.GetTagName().empty());
}

TEST_F(EventTagsTest, RepeatedHandlerTagsKeepABoundedRecordAndTraceEachDrop)
{
    std::string lines;
    for (int i = 1; i <= 18; ++i)
        lines += "[setonclick id=a label=c" + std::to_string(i) + "]\n";
    lines += "[setonrollover id=a label=r]\n[delonclick id=a]\n";
    Run(lines);
    const std::vector<std::string> records = RecordsOf("a", {"label"});
    // The bound is 16 records per event. After c16 the click has 16 records, so c17 drops c1 and
    // c18 drops c2. The rollover has a bound of its own and drops nothing. The delonclick record
    // then drops c3. That leaves c4 to c18 (15 records), plus the rollover's and the delonclick's:
    // 17 in all.
    ASSERT_EQ(records.size(), 17u);
    EXPECT_EQ(records.front(), "setonclick:c4") << "the oldest of the event go first";
    EXPECT_EQ(records[14], "setonclick:c18");
    EXPECT_EQ(records[15], "setonrollover:r") << "another event's record stays";
    EXPECT_EQ(records.back(), "delonclick:");
    EXPECT_THAT(
        m_context->traces,
        ElementsAre("main.iet(17): [setonclick id=\"a\"] the oldest recorded handler of this event is dropped",
                    "main.iet(18): [setonclick id=\"a\"] the oldest recorded handler of this event is dropped",
                    "main.iet(20): [delonclick id=\"a\"] the oldest recorded handler of this event is dropped"));
    // The delonclick removed the handler even though its record pushed an older one out.
    EXPECT_EQ(RunHandler("a", ILayer::CLICK), "");
    EXPECT_EQ(RunHandler("a", ILayer::ROLLOVER), "r 1 kept");
}

TEST_F(EventTagsTest, AReplayBindsTheHandlersAndRecordsNothing)
{
    // The third tag disables the drag event without ever giving it a handler.
    Run("[lyevent id=a type=click mode=init label=l][setonrollover id=b label=r][lyevent id=a type=drag mode=disable]",
        true);
    EXPECT_EQ(RunHandler("a", ILayer::CLICK), "l 0 kept");
    EXPECT_EQ(RunHandler("b", ILayer::ROLLOVER), "r 1 kept");
    EXPECT_FALSE(Node("a")->IsEventEnabled(ILayer::DRAG));
    // In a replay the records stay empty even for an id the tags did change.
    EXPECT_THAT(m_context->GetLayerRecords().GetLists(), IsEmpty());
    // Deleting and resetting in a replay take the handlers off without recording either step.
    Run("[delonrollover id=b][lyevent id=a type=click mode=reset]", true);
    EXPECT_EQ(RunHandler("b", ILayer::ROLLOVER), "");
    EXPECT_EQ(RunHandler("a", ILayer::CLICK), "");
    EXPECT_THAT(m_context->GetLayerRecords().GetLists(), IsEmpty());
}

TEST_F(EventTagsTest, WithoutALayerOrASoundTheTagsChangeNothing)
{
    // The layer id "missing" is not in the tree, and "none" names no sound.
    Run("[setonclick id=missing label=x][delonclick id=missing][lyevent id=missing type=click mode=init label=x]"
        "[setonsoundfinish id=none label=s][delonsoundfinish id=none]");
    EXPECT_THAT(m_context->GetLayerRecords().GetLists(), IsEmpty());
    // From here GetRootLayerSet returns null.
    m_context->root.reset();
    Run("[setonclick id=a label=x][lyevent id=a type=click mode=init label=x][setonpush key=1 label=k]");
    EXPECT_THAT(m_context->GetLayerRecords().GetLists(), IsEmpty());
    // The key handler is still stored without a layer tree, so only the layer tags are skipped.
    EXPECT_EQ(Handlers().push.size(), 1u) << "the engine's own handlers need no layer tree";
}

} // namespace
} // namespace test
} // namespace tavmere
