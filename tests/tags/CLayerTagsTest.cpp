// The layer tags on a small context of their own, over a real stage on a headless window: what each tag leaves in the
// layer tree and the save's layer records, the chain of tweens and the waits a synced tween and a transition ask
// of the engine, and the mistakes told (errors through the families' object, warnings and notices through the log).
#include "tags/CLayerTags.h"

#include "FakeTagMistakes.h"

#include "engine/CLayerRecords.h"
#include "engine/CLayerTweens.h"
#include "engine/CStage.h"
#include "engine/CTavmereNames.h"
#include "engine/StageTestSupport.h"
#include "engine/TagFamily.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"
#include "graphics/CTavmereLayer.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereVariables.h"

#include <gmock/gmock.h>

#include <map>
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
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The engine as the layer tags see it: the stage and the save data real, the engine's part written down as calls.
struct CFakeLayerParts
{
    CFakeTagMistakes mistakes;
    std::shared_ptr<CStage> stage;
    CLayerRecords layerRecords;
    CLayerTweens tweens;
};

// The parts are a public base listed before ILayerTagContext, so they are built before it is given
// references to them. The stage is still empty at that point and is set only in SetUp, after this
// constructor has run.
class CFakeLayerContext : public CFakeLayerParts, public ILayerTagContext
{
public:
    CFakeLayerContext()
        : ILayerTagContext(CFakeLayerParts::mistakes, CFakeLayerParts::stage, CFakeLayerParts::layerRecords,
                           CFakeLayerParts::tweens)
    {}

    void LogAt(int level, const CPlace &place, const std::string &line) override
    {
        (level == WARNING ? warnings : notices).push_back(place.Text() + ": " + place.tag + " " + line);
    }
    // Lines without a place ignore their level and always count as notices.
    void Log(int /*level*/, const std::string &line) override { notices.push_back(line); }
    bool IsDebugMode() const override { return false; }
    void WarnOfNotANumber(const CScriptBlock &block, const std::string &key, const std::string &value) override
    {
        // Gives texts such as "not a number trans type=fade", the only call a "trans" with a word
        // for its type makes.
        calls.push_back("not a number " + block.GetTagName() + " " + key + "=" + value);
    }
    std::shared_ptr<CTavmereVariables> GetVariableStore() override { return variables; }
    // Read by the transition tag; the transition cases set it to change the status the wait asks
    // for.
    bool IsSkipping() const override { return skipping; }
    void FlipStage() override { calls.push_back("flip"); }
    void StartTransitionLayer() override { calls.push_back("transition layer"); }
    void SetTransitionAlpha(int alpha) override { calls.push_back("alpha " + std::to_string(alpha)); }
    void WaitOneFrame() override { calls.push_back("wait one frame"); }
    uint32_t BeginCallbackWait(CCaret::WAIT_KIND kind, CCaret::STATUS status, const std::string &layer) override
    {
        calls.push_back("begin wait " + std::to_string(int(kind)) + " status " + std::to_string(int(status)) +
                        (layer.empty() ? "" : " on " + layer));
        // Tokens count up from 1, so a test's first wait ends as "end wait 1".
        return ++lastToken;
    }
    bool EndCallbackWait(uint32_t token) override
    {
        calls.push_back("end wait " + std::to_string(token));
        // Every wait ends, so the callbacks never see a refused end.
        return true;
    }
    // The callback comes back unchanged, so tween ends run their callbacks directly inside
    // TweenRegistryUpdate and TweenRegistryFinish.
    std::function<void()> GuardedCallback(std::function<void()> callback) const override { return callback; }
    void RunLayerEvent(const CScriptBlock &block) override { calls.push_back("event " + block.GetAttribute("label")); }

    std::vector<std::string> warnings;
    std::vector<std::string> notices;
    std::vector<std::string> calls;
    std::shared_ptr<CTavmereVariables> variables = std::make_shared<CTavmereVariables>();
    bool skipping = false;
    // The token of the latest wait begun; the transition cases read it to build the matching "end
    // wait" text.
    uint32_t lastToken = 0;
};

// Turned into ints so the expected "begin wait" texts can print them with std::to_string.
constexpr auto WAIT_TWEEN = int(CCaret::WAIT_KIND::TWEEN);
constexpr auto WAIT_TRANSITION = int(CCaret::WAIT_KIND::TRANSITION);

// A tag as its line holds it, at line 7.
CScriptBlock Block(const std::string &name, const std::map<std::string, std::string> &attributes = {})
{
    // Errors of tags made here show as "main.iet(7): ...", as the refusal cases expect.
    CScriptBlock block(name, 7);
    for (const auto &attribute : attributes)
    {
        block.SetAttribute(attribute.first, attribute.second);
    }
    return block;
}

// The tag names of an id's records, in order, with the alpha a record holds.
std::vector<std::string> RecordTags(CLayerRecords &layerRecords, const std::string &id)
{
    std::vector<std::string> tags;
    // find, rather than [], leaves no empty entry behind for an id that has no records.
    auto found = layerRecords.GetLists().find(id);
    if (found != layerRecords.GetLists().end())
    {
        for (const CScriptBlock &record : found->second)
        {
            // "lyprop" holding alpha 20 shows as "lyprop alpha=20". A record without alpha shows
            // its name alone, because GetAttribute then adds nothing.
            tags.push_back(record.GetTagName() + (record.HasAttribute("alpha") ? " alpha=" : "") +
                           record.GetAttribute("alpha"));
        }
    }
    return tags;
}

class CLayerTagsTest : public StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        // The board's size and render choice are in place before the window and the stage are
        // made. They ask for a 64 x 48 window drawn in software.
        board.SetInt("ini.Width", 64);
        board.SetInt("ini.Height", 48);
        board.SetBool("ini.ForceSoftwareRender", true);
        board.SetBool("ini.ForceGpuRender", false);
        MakeWindow(64, 48);
        m_context.stage = std::make_shared<CStage>(m_window.get());
        // Every test needs a working renderer, so a stage without one stops the test here.
        ASSERT_TRUE(m_context.stage->HasRenderer());
    }

    void TearDown() override
    {
        // The stage was made from m_window.get(), so it is released before the fixture's own
        // teardown.
        m_context.stage.reset();
        StageFixture::TearDown();
    }

    void Run(void (CLayerTags::*handler)(CScriptBlock &, bool), CScriptBlock block, bool replay = false)
    {
        (CLayerTags(m_context).*handler)(block, replay);
    }

    // A blank 8 x 8 layer of the colour at the id.
    void Blank(const std::string &id, const std::string &color = "ff0000")
    {
        Run(&CLayerTags::TagLyc, Block("lyc", {{"id", id}, {"width", "8"}, {"height", "8"}, {"color", color}}));
    }

    // Null when the id names no layer, which the tests use as "not made" or "deleted".
    std::shared_ptr<CLayerSet> Layer(const std::string &id) { return m_context.stage->GetRootLayerSet()->GetChild(id); }

    CFakeLayerContext m_context;
};

TEST_F(CLayerTagsTest, TheRowsKeepTheirNamesHandlersAndParameters)
{
    std::map<std::string, std::string> rows;
    for (const CTagFamilyRow &row : CLayerTags::GetRows())
    {
        for (const char *name : row.names)
        {
            rows[name] = std::string(row.handlerName) + " " + row.parameters;
        }
    }
    // Counts names, not rows: one row can hold several names, as "animedel" and "lydel" do.
    EXPECT_EQ(rows.size(), 17u);
    EXPECT_EQ(rows["animedel"], rows["lydel"]) << "one handler for both names";
    EXPECT_EQ(rows["lyprop"], "TagLyprop id <layer> clickablethreshold draggable");
    // A row with no parameters leaves only the handler name and a trailing space.
    EXPECT_EQ(rows["/tweenset"], "TagEndTweenset ");
}

TEST_F(CLayerTagsTest, ABlankLayerIsMadeRecordedAndDeletedWithItsRecords)
{
    Blank("a");
    // An eight-digit colour is taken as well as a six-digit one.
    Blank("b", "8000ff00");
    ASSERT_TRUE(Layer("a"));
    ASSERT_TRUE(Layer("b"));
    EXPECT_THAT(RecordTags(m_context.layerRecords, "a"), ElementsAre("lyc"));

    // The "animedel" name runs the same handler as "lydel".
    Run(&CLayerTags::TagLydel, Block("animedel", {{"id", "a"}}));
    EXPECT_FALSE(Layer("a"));
    EXPECT_TRUE(Layer("b"));
    EXPECT_THAT(RecordTags(m_context.layerRecords, "a"), IsEmpty()) << "its records go with it";
    EXPECT_THAT(RecordTags(m_context.layerRecords, "b"), ElementsAre("lyc"));
    // The records are cleared so that the next check sees only what the replayed tag leaves.
    m_context.layerRecords.GetLists().clear();

    Run(&CLayerTags::TagLyc, Block("lyc", {{"id", "r"}, {"width", "4"}, {"height", "4"}, {"color", "ff"}}), true);
    EXPECT_TRUE(Layer("r"));
    EXPECT_THAT(m_context.layerRecords.GetLists(), IsEmpty()) << "a replayed tag records nothing again";
    EXPECT_THAT(m_context.mistakes.errors, IsEmpty());
}

TEST_F(CLayerTagsTest, EachRefusalIsToldOnceAndMakesNothing)
{
    Blank("kept");
    struct Case
    {
        const char *what;
        void (CLayerTags::*handler)(CScriptBlock &, bool);
        CScriptBlock block;
        const char *error;
        const char *warning;
    };
    // The error shows the 2000-byte id shortened, followed by its size in bytes.
    const std::string deep(2000, 'x');
    // Every case names "kept", a missing layer, or no layer at all. A refusal aimed at "kept",
    // such as a width of 0, must leave its single "lyc" record as it was.
    const Case cases[] = {
        {"no id", &CLayerTags::TagLyc, Block("lyc", {{"width", "8"}, {"height", "8"}, {"color", "ff"}}),
         "main.iet(7): [lyc] id= names no layer", nullptr},
        {"too long a path", &CLayerTags::TagLyc,
         Block("lyc", {{"id", deep}, {"width", "8"}, {"height", "8"}, {"color", "ff"}}), "...\"] (2000 bytes) ",
         nullptr},
        {"a size past the limits", &CLayerTags::TagLyc,
         Block("lyc", {{"id", "kept"}, {"width", "0"}, {"height", "8"}, {"color", "ff"}}),
         "[lyc width=\"0\" height=\"8\"] a blank layer of 0 x 8 is not made", nullptr},
        {"a missing picture", &CLayerTags::TagLyc, Block("lyc", {{"id", "kept"}, {"file", "none.png"}}),
         "[lyc file=\"none.png\"] 指定されたファイルは見つからないか", nullptr},
        {"an unknown animation", &CLayerTags::TagAnime, Block("anime", {{"id", "kept"}, {"mode", "end"}}),
         "[anime id=\"kept\"] 指定されたアニメーションが見つかりません。", nullptr},
        {"properties of nothing", &CLayerTags::TagLyprop, Block("lyprop", {{"id", "none"}, {"alpha", "3"}}), nullptr,
         "main.iet(7): [lyprop id=\"none\"] 指定されたレイヤーが見つかりません。"},
        {"dragging nothing", &CLayerTags::TagLydrag, Block("lydrag", {{"id", "none"}}), nullptr,
         "[lydrag id=\"none\"] 指定されたレイヤーが見つかりません。"},
        {"editing nothing", &CLayerTags::TagLyedit, Block("lyedit", {{"id", "none"}, {"mode", "negative"}}), nullptr,
         "[lyedit id=\"none\"] 指定されたレイヤーが見つかりません。"},
        {"a tween of nothing", &CLayerTags::TagLytween, Block("lytween", {{"id", "none"}, {"param", "alpha"}}), nullptr,
         "[lytween id=\"none\"] 指定されたレイヤーが見つかりません。"},
        {"a screenshot without a name", &CLayerTags::TagSavess, Block("savess"), "main.iet(7): [savess] ", nullptr},
        {"a screenshot before any was taken", &CLayerTags::TagSavess, Block("savess", {{"file", "thumb"}}),
         "main.iet(7): [savess file=\"thumb\"] no screenshot was taken before (takess)", nullptr},
        {"a slider without pictures", &CLayerTags::TagSlider, Block("slider", {{"id", "s"}}), "main.iet(7): [slider] ",
         nullptr},
        {"a rule that does not load", &CLayerTags::TagTrans, Block("trans", {{"type", "2"}, {"rule", "none.png"}}),
         "main.iet(7):  エクスターナルトランジション用のルール画像が読み込めません。", nullptr},
    };
    for (const Case &c : cases)
    {
        // Errors and warnings are cleared before each case, so each case must tell exactly one of
        // them. Calls are never cleared, so all the cases together must ask nothing of the engine.
        m_context.mistakes.errors.clear();
        m_context.warnings.clear();
        Run(c.handler, c.block);
        if (c.error != nullptr)
        {
            ASSERT_EQ(m_context.mistakes.errors.size(), 1u) << c.what;
            EXPECT_THAT(m_context.mistakes.errors[0], HasSubstr(c.error)) << c.what;
        }
        else
        {
            EXPECT_THAT(m_context.mistakes.errors, IsEmpty()) << c.what;
        }
        if (c.warning != nullptr)
        {
            ASSERT_EQ(m_context.warnings.size(), 1u) << c.what;
            EXPECT_THAT(m_context.warnings[0], HasSubstr(c.warning)) << c.what;
        }
        else
        {
            EXPECT_THAT(m_context.warnings, IsEmpty()) << c.what;
        }
        EXPECT_THAT(RecordTags(m_context.layerRecords, "kept"), ElementsAre("lyc")) << c.what;
        EXPECT_TRUE(m_context.calls.empty()) << c.what;
    }
    EXPECT_TRUE(Layer("kept"));
}

TEST_F(CLayerTagsTest, WithoutAStageTheTagsDoNothing)
{
    // With no stage, even the blank layer is not made, and no tag records, errs or warns.
    m_context.stage.reset();
    Blank("a");
    Run(&CLayerTags::TagLydel, Block("lydel", {{"id", "a"}}));
    Run(&CLayerTags::TagLyprop, Block("lyprop", {{"id", "a"}}));
    Run(&CLayerTags::TagUidel, Block("uidel", {{"id", "a"}}));
    Run(&CLayerTags::TagTakess, Block("takess"));
    EXPECT_THAT(m_context.layerRecords.GetLists(), IsEmpty());
    EXPECT_THAT(m_context.mistakes.errors, IsEmpty());
    EXPECT_THAT(m_context.warnings, IsEmpty());
}

TEST_F(CLayerTagsTest, AFinishedTweenLeavesItsEndValueAsARecord)
{
    struct Case
    {
        std::map<std::string, std::string> counts;
        std::vector<std::string> records;
    };
    // One run records the "to" value. An odd yoyo count of 3 ends on "from" (200) and an even
    // count of 2 ends back on "to" (40). An endless loop of -1 has no end value, so the lytween
    // tag itself is kept as the record. All of this is recorded when the tag runs, before the
    // tween has moved.
    const Case cases[] = {
        {{}, {"lyc", "lyprop alpha=40"}},
        {{{"yoyo", "3"}}, {"lyc", "lyprop alpha=200"}},
        {{{"yoyo", "2"}}, {"lyc", "lyprop alpha=40"}},
        {{{"loop", "-1"}}, {"lyc", "lytween"}},
    };
    for (const Case &c : cases)
    {
        // Making "a" again gives it a fresh record list of a single "lyc", so each case sees only
        // its own tween's record.
        Blank("a");
        std::map<std::string, std::string> attributes = {
            {"id", "a"}, {"param", "alpha"}, {"from", "200"}, {"to", "40"}, {"time", "100"}};
        attributes.insert(c.counts.begin(), c.counts.end());
        Run(&CLayerTags::TagLytween, Block("lytween", attributes));
        EXPECT_EQ(RecordTags(m_context.layerRecords, "a"), c.records)
            << (c.counts.empty() ? "once" : c.counts.begin()->first);
        EXPECT_EQ(Layer("a")->PeekBackProperties()->GetAlpha(), 200) << "the tween starts from its from value";
        // Clears the tweens so that the previous case's tween does not go on running.
        TweenRegistryClear();
    }
}

TEST_F(CLayerTagsTest, AChainCollectsItsTweensAndItsWaitBeginsAtTheEnd)
{
    Blank("a");
    Blank("b");
    Run(&CLayerTags::TagTweenset, Block("tweenset"));
    ASSERT_NE(m_context.tweens.GetChain(), nullptr);
    Run(&CLayerTags::TagLytween,
        Block("lytween", {{"id", "a"}, {"param", "left"}, {"from", "5"}, {"to", "9"}, {"time", "10"}}));
    Run(&CLayerTags::TagLytween,
        Block("lytween", {{"id", "b"}, {"param", "top"}, {"from", "3"}, {"to", "4"}, {"time", "10"}, {"sync", "1"}}));
    EXPECT_EQ(Layer("a")->PeekBackProperties()->GetX(), 0) << "a tween of a chain starts when the chain does";
    EXPECT_TRUE(m_context.calls.empty()) << "the wait begins only at the end of the chain";
    EXPECT_THAT(m_context.tweens.GetChainLayers(), ElementsAre("a", "b"));

    // Closing the chain empties the chain, its layers and its wait, and begins one tween wait for
    // the sync asked of "b".
    Run(&CLayerTags::TagEndTweenset, Block("/tweenset"));
    EXPECT_EQ(m_context.tweens.GetChain(), nullptr);
    EXPECT_THAT(m_context.tweens.GetChainLayers(), IsEmpty());
    EXPECT_FALSE(m_context.tweens.GetChainWait());
    EXPECT_THAT(m_context.calls, ElementsAre("begin wait " + std::to_string(WAIT_TWEEN) + " status " +
                                             std::to_string(int(CCaret::STATUS::WAIT))));
    // Four updates 100 apart carry both 10-long tweens of the chain past their ends.
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1100);
    TweenRegistryUpdate(1200);
    TweenRegistryUpdate(1300);
    EXPECT_EQ(m_context.calls.back(), "end wait 1") << "the synced tween's end ends the wait the chain began";

    m_context.calls.clear();
    Run(&CLayerTags::TagEndTweenset, Block("/tweenset"));
    EXPECT_TRUE(m_context.calls.empty()) << "a closing tag without a chain does nothing";
}

TEST_F(CLayerTagsTest, ATweenAloneWaitsOnItsLayerAndItsEndRunsTheEventOrTheDeletion)
{
    Blank("a");
    Blank("b");
    Blank("c");
    // No time is given, so the two updates below, one apart, finish all three tweens.
    Run(&CLayerTags::TagLytween, Block("lytween", {{"id", "a"}, {"param", "left"}, {"to", "9"}, {"sync", "1"}}));
    Run(&CLayerTags::TagLytween, Block("lytween", {{"id", "b"}, {"param", "left"}, {"to", "9"}, {"label", "*x"}}));
    Run(&CLayerTags::TagLytween, Block("lytween", {{"id", "c"}, {"param", "left"}, {"to", "9"}, {"delete", "1"}}));
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1001);
    // Only the synced tween of "a" begins a wait, and it names its layer. Its end ends token 1,
    // and the labelled tween of "b" then runs its event.
    EXPECT_THAT(m_context.calls, ElementsAre("begin wait " + std::to_string(WAIT_TWEEN) + " status " +
                                                 std::to_string(int(CCaret::STATUS::WAIT)) + " on a",
                                             "end wait 1", "event *x"));
    EXPECT_TRUE(Layer("b"));
    EXPECT_FALSE(Layer("c")) << "a deleting tween's end deletes its layer";
}

TEST_F(CLayerTagsTest, TransitionsAskTheEngineForTheirPictureAndTheirWait)
{
    Run(&CLayerTags::TagTrans, Block("trans", {{"type", "0"}}));
    // Type 0 flips the stage at once and waits one frame, with no tween or callback wait.
    EXPECT_THAT(m_context.calls, ElementsAre("flip", "wait one frame"));

    m_context.calls.clear();
    Run(&CLayerTags::TagTrans, Block("trans", {{"type", "fade"}}));
    EXPECT_THAT(m_context.calls, ElementsAre("not a number trans type=fade"));

    struct Case
    {
        const char *input;
        bool skipping;
        CCaret::STATUS status;
    };
    // The status depends on both input and skipping. Empty input without skipping asks for
    // TRANSITION, "0" with skipping asks for WAIT, "2" without skipping asks for WAIT, and "2"
    // with skipping asks for TRANSITION.
    for (const Case &c : {Case{"", false, CCaret::STATUS::TRANSITION}, Case{"0", true, CCaret::STATUS::WAIT},
                          Case{"2", false, CCaret::STATUS::WAIT}, Case{"2", true, CCaret::STATUS::TRANSITION}})
    {
        m_context.calls.clear();
        m_context.skipping = c.skipping;
        Run(&CLayerTags::TagTrans, Block("trans", {{"type", "1"}, {"time", "100"}, {"input", c.input}}));
        const std::string wait =
            "begin wait " + std::to_string(WAIT_TRANSITION) + " status " + std::to_string(int(c.status));
        EXPECT_THAT(m_context.calls, ElementsAre("transition layer", "alpha 0", wait)) << "input=" << c.input;
        // Finishing the transition tween by hand runs its end: full alpha, a flip, and the end of
        // the wait just begun.
        const int handle = m_context.tweens.GetTransitionTween();
        ASSERT_TRUE(TweenRegistryExists(handle));
        TweenRegistryFinish(handle);
        EXPECT_THAT(m_context.calls, ElementsAre("transition layer", "alpha 0", wait, "alpha 255", "flip",
                                                 "end wait " + std::to_string(m_context.lastToken)));
    }
}

TEST_F(CLayerTagsTest, PropertiesMergeIntoOneRecordAndUiObjectsGoById)
{
    Blank("a");
    Run(&CLayerTags::TagLyprop, Block("lyprop", {{"id", "a"}, {"alpha", "10"}}));
    Run(&CLayerTags::TagLyprop, Block("lyprop", {{"id", "a"}, {"alpha", "20"}, {"left", "3"}}));
    // The second lyprop merges into the first one's record, so one record is left, holding the
    // later alpha.
    EXPECT_THAT(RecordTags(m_context.layerRecords, "a"), ElementsAre("lyc", "lyprop alpha=20"));
    EXPECT_EQ(Layer("a")->PeekBackProperties()->GetAlpha(), 20);
    EXPECT_EQ(Layer("a")->PeekBackProperties()->GetX(), 3);

    // Indexing with [] puts a UI object with id "u" in place for uidel to remove.
    m_context.stage->GetUIObjects()["u"];
    Run(&CLayerTags::TagUidel, Block("uidel", {{"id", "u"}}));
    EXPECT_EQ(m_context.stage->GetUIObjects().count("u"), 0u);
}

} // namespace
} // namespace test
} // namespace tavmere
