// The backlog tags on a small context of their own: the switches and their flag rules, the indicator and the hidden
// layers, the column bound into a layer tree only while there are pages, with its record and margins, its queries
// read into variables, a replayed record, and a layer path the tree refuses. The backlog is a real one over a
// fixed-metrics message layer; the layer tree is a bare group.
#include "tags/CBacklogTags.h"
#include "tags/FamilyTestSupport.h"

#include "FakeTagMistakes.h"

#include "engine/CBacklogSettings.h"
#include "engine/CLayerRecords.h"
#include "graphics/CLayerSet.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"
#include "script/CTavmereVariables.h"
#include "text/BackLogTestSupport.h"
#include "text/CBackLog.h"
#include "text/CLinkableTextLayer.h"

#include <gmock/gmock.h>

#include <memory>
#include <set>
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

// The settings and the records the context refers to, held before it.
struct CFakeBacklogParts
{
    CFakeTagMistakes mistakes;
    CBacklogSettings settings;
    CLayerRecords layerRecords;
};

// The parts are inherited before the context interface, so C++ builds the mistakes, settings and
// records first and the references handed to IBacklogTagContext point at members that already
// exist.
class CFakeBacklogContext : private CFakeBacklogParts, public IBacklogTagContext
{
public:
    // The errors field is a reference to the mistakes' own list, so a test sees the mistakes the
    // tags report and the refusals written below in one vector.
    explicit CFakeBacklogContext(std::shared_ptr<CBackLog> log)
        : IBacklogTagContext(CFakeBacklogParts::mistakes, CFakeBacklogParts::settings, CFakeBacklogParts::layerRecords),
          errors(CFakeBacklogParts::mistakes.errors), backlog(std::move(log))
    {}

    CBackLog &GetBackLog() override { return *backlog; }
    CTavmereVariables &GetVariables() override { return variables; }
    const std::string &GetMessageLayer() const override { return messageLayer; }
    // The backlog's layer name at each call.
    void MakeBacklogMessageLayer() override { made.push_back(GetSettings().layer); }
    CLayerSet *GetRootLayerSet() override { return root.get(); }
    // Each call makes a new layer set around the same backlog, and the set shares the backlog's
    // ownership, so the bound column and the context show one backlog.
    std::shared_ptr<CLayerSet> NewBacklogColumn() override
    {
        return std::make_shared<CLayerSet>(std::shared_ptr<IDisplayObject>(backlog));
    }
    // Returns true to refuse: a path that CLayerSet accepts passes with no entry, and any other
    // adds "refused " and the attribute's key, e.g. "refused id" for an id one level too deep.
    bool RefuseLayerPath(const CScriptBlock &block, const char *key) override
    {
        if (CLayerSet::PathFits(block.GetAttribute(key)))
            return false;
        errors.push_back("refused " + std::string(key));
        return true;
    }

    // The only writable view of the mistakes' errors, and the one the tests clear and check.
    std::vector<std::string> &errors;
    std::shared_ptr<CBackLog> backlog;
    CTavmereVariables variables;
    std::string messageLayer;
    // Grows by one entry for each MakeBacklogMessageLayer call, so an empty list shows that no
    // message layer was made.
    std::vector<std::string> made;
    // Null: the engine has no stage.
    std::shared_ptr<CLayerSet> root = std::make_shared<CLayerSet>();
};

class BacklogTagsTest : public ::testing::Test
{
protected:
    // The glyph cache is emptied before the message layer is made and again after teardown, so
    // each test starts with it empty and leaves it empty.
    void SetUp() override
    {
        CFontRenderer::ResetGlyphCache();
        // Each backlog that Fresh makes is built over this one message layer, and it lives as long
        // as the test.
        m_messageLayer = testing::MakeFixedBoxLayer(20, 10, 8);
        Fresh();
    }
    void TearDown() override
    {
        // The context holds the backlog made over the message layer, so the context is dropped
        // first.
        m_context.reset();
        m_messageLayer.reset();
        CFontRenderer::ResetGlyphCache();
    }
    // A context and an empty backlog of their own for the next case of a table.
    void Fresh()
    {
        // Settings, records, variables, errors and made names all start anew with the new context;
        // only the message layer is reused.
        m_context = std::make_unique<CFakeBacklogContext>(std::make_shared<CBackLog>(nullptr, m_messageLayer));
    }

    // Runs the tag lines as the vocabulary runs them, each block on its own line of "main.iet".
    void Run(const std::string &lines, bool replay = false) { RunFamilyLines<CBacklogTags>(*m_context, lines, replay); }
    static const CTagFamilyRow *Row(const std::string &name) { return FamilyRow<CBacklogTags>(name); }

    // Pages of the given text in the backlog, as the engine adds them at "rp".
    void AddPages(const std::vector<std::string> &texts, const std::string &annotation = "")
    {
        for (const std::string &text : texts)
        {
            // Each page is printed on a new fixed layer that copies the message layer's
            // properties, so every page is laid out alike.
            auto layer = testing::MakeFixedLayer();
            layer->GetProperty() = m_messageLayer->GetProperty();
            const CScriptBlock print = testing::PrintBlock(text);
            layer->Print(print.GetAttribute("data").c_str());
            // The print block goes in as the page's block list, and every page of one call gets
            // the same annotation.
            Backlog().AddPage(*layer, {}, {print}, true, annotation);
        }
    }

    CBackLog &Backlog() { return *m_context->backlog; }
    CBacklogSettings &Settings() { return m_context->GetSettings(); }
    CLayerRecords::BlockListMap &Records() { return m_context->GetLayerRecords().GetLists(); }
    // The records of a path as "tag key=value ..." (keys in order).
    std::vector<std::string> RecordsOf(const std::string &path)
    {
        std::vector<std::string> shown;
        // The records are read in list order, one line per record.
        for (const CScriptBlock &record : Records()[path])
        {
            std::string text = record.GetTagName();
            for (const auto &attribute : record.GetAttributes())
                text += " " + attribute.first + "=" + attribute.second;
            shown.push_back(text);
        }
        return shown;
    }
    // Null when no column is bound at that path.
    std::shared_ptr<CLayerSet> Node(const std::string &path) { return m_context->root->GetChild(path); }

    testing::CTweenRegistryGuard m_tweens;
    std::shared_ptr<CLinkableTextLayer> m_messageLayer;
    std::unique_ptr<CFakeBacklogContext> m_context;
};

// "writebacklog" reads mode as a flag; "backloglayer" reads an empty value as off; "backlog" reads only "0" as off.
TEST_F(BacklogTagsTest, TheSwitchesFollowTheirFlagRules)
{
    struct Case
    {
        const char *lines;
        bool write;
        bool includeFont;
        bool allowed;
    };
    // Defaults, from the empty row: write and includeFont are on and allowed is off. For
    // "[writebacklog][writebacklog mode=1]" the first tag turns write off and mode=1 turns it back
    // on. Any [backlog] without allow=0 sets allowed.
    const Case cases[] = {
        {"", true, true, false},
        {"[writebacklog]", false, true, false},
        {"[writebacklog][writebacklog mode=1]", true, true, false},
        {"[writebacklog mode=0]", false, true, false},
        {"[backloglayer write=]", false, true, false},
        {"[writebacklog][backloglayer write=1]", true, true, false},
        {"[backloglayer write=0 includefont=]", false, false, false},
        {"[backloglayer includefont=0][backloglayer includefont=1]", true, true, false},
        {"[backloglayer includefont=0][backlog includefont=]", true, true, true},
        {"[backlog includefont=0]", true, false, true},
        {"[backlog allow=]", true, true, true},
        {"[backlog allow=1][backlog allow=0]", true, true, false},
    };
    for (const Case &c : cases)
    {
        // Each case gets a new context, so no earlier row's settings carry into it.
        Fresh();
        Run(c.lines);
        EXPECT_EQ(Settings().write, c.write) << c.lines;
        EXPECT_EQ(Settings().includeFont, c.includeFont) << c.lines;
        EXPECT_EQ(Settings().allowed, c.allowed) << c.lines;
        EXPECT_THAT(m_context->errors, IsEmpty()) << c.lines;
    }
}

TEST_F(BacklogTagsTest, TheBacklogTagSetsTheIndicatorOfTheCurrentLayerTheHiddenLayersAndItsMessageLayer)
{
    // Another message layer's indicator is set first, so the test shows that [backlog] changes
    // only the current layer's entry.
    Settings().icons["other"].enabled = true;
    Settings().icons["other"].layer = "its";
    m_context->messageLayer = "main";
    // hide is split at commas into a set.
    Run("[backlog layer=icon hide=bg,ui.panel]");
    EXPECT_TRUE(Settings().icons["main"].enabled);
    EXPECT_EQ(Settings().icons["main"].layer, "icon");
    EXPECT_EQ(Settings().hide, (std::set<std::string>{"bg", "ui.panel"}));
    EXPECT_THAT(m_context->made, IsEmpty()) << "the message layer is made only when one is named";

    Run("[backlog hide=top]");
    EXPECT_FALSE(Settings().icons["main"].enabled) << "without layer= the indicator is off";
    EXPECT_EQ(Settings().icons["main"].layer, "icon") << "and its layer is kept";
    EXPECT_TRUE(Settings().icons["other"].enabled) << "other message layers keep theirs";
    EXPECT_EQ(Settings().hide, (std::set<std::string>{"top"})) << "a new list replaces the old";
    Run("[backlog]");
    EXPECT_EQ(Settings().hide, (std::set<std::string>{"top"})) << "without hide= the list stays";

    Run("[backlog messagelayer=log]");
    EXPECT_EQ(Settings().layer, "log");
    EXPECT_THAT(m_context->made, ElementsAre("log")) << "made under its new name";
}

// A column bound but not laid out yet displays nothing, so it is cleared like any other.
TEST_F(BacklogTagsTest, ClearingEmptiesThePagesWhileNoneIsDisplayed)
{
    struct Case
    {
        const char *lines;
        size_t pages;
    };
    // [backlog] clears only when clear is a nonzero flag. For [backloglayer], any clear attribute
    // clears, even clear=0, and with no clear attribute the pages are kept.
    const Case cases[] = {
        {"[backlog clear=0]", 2}, {"[backlog clear=1]", 0},      {"[backlog]", 2},
        {"[backloglayer]", 2},    {"[backloglayer clear=0]", 0}, {"[backloglayer bind=1][backloglayer clear=1]", 0},
    };
    for (const Case &c : cases)
    {
        Fresh();
        // Two pages before each case, so a kept backlog reads 2 and a cleared one reads 0.
        AddPages({"あ", "い"});
        Run(c.lines);
        EXPECT_EQ(Backlog().GetPages().size(), c.pages) << c.lines;
    }
}

TEST_F(BacklogTagsTest, TheColumnIsBoundOnlyWithPagesAndRecordedWithItsMargins)
{
    // No id is given here, so the column would go under the default layer name "backlog".
    Run("[backloglayer bind=1 set_margin_top=5]");
    EXPECT_FALSE(Node("backlog")) << "an empty backlog binds nothing";
    EXPECT_EQ(Records().count("backlog"), 0u);
    EXPECT_EQ(Backlog().GetMarginTop(), 5) << "the margins are taken all the same";

    AddPages({"あ", "い"});
    // The id names both the column's path and the backlog layer in the settings.
    Run("[backloglayer id=ui.log bind=1 set_margin_middle=20]");
    const std::shared_ptr<CLayerSet> node = Node("ui.log");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetKind(), CLayerSet::DISPLAY);
    EXPECT_EQ(Settings().layer, "ui.log");
    // One record holds all three margins: top=5 from the first call, middle=20 from this one, and
    // bottom still at 0.
    EXPECT_THAT(RecordsOf("ui.log"),
                ElementsAre("backloglayer bind=1 id=ui.log set_margin_bottom=0 set_margin_middle=20 set_margin_top=5"));

    Run("[backloglayer set_margin_bottom=7]");
    EXPECT_THAT(RecordsOf("ui.log"),
                ElementsAre("backloglayer bind=1 id=ui.log set_margin_bottom=7 set_margin_middle=20 set_margin_top=5"))
        << "the bound column's record follows its margins";

    // Unbinding removes the node and its records but keeps the pages.
    Run("[backloglayer bind=0]");
    EXPECT_FALSE(Node("ui.log"));
    EXPECT_EQ(Records().count("ui.log"), 0u) << "the path's records go with the column";
    EXPECT_EQ(Backlog().GetPages().size(), 2u);
    Run("[backloglayer set_margin_top=1]");
    EXPECT_EQ(Records().count("ui.log"), 0u) << "margins alone record no column";
}

TEST_F(BacklogTagsTest, ARecordOfAnotherTagAtThePathKeepsItsPlaceWhenTheMarginsChange)
{
    AddPages({"あ"});
    // "backlog" is the default layer path, and a record of a different tag stands there before the
    // margins change.
    Records()["backlog"] = {CScriptBlock("lyc", "id", "backlog")};
    Run("[backloglayer set_margin_top=3]");
    EXPECT_THAT(RecordsOf("backlog"), ElementsAre("lyc id=backlog"));
}

TEST_F(BacklogTagsTest, TheQueriesReadTheBacklogIntoVariables)
{
    // All three pages carry "third". page=2 picks the third page, which is zero-based as the
    // offset check against GetPages()[2] shows.
    AddPages({"あ", "い", "う"}, "third");
    Run("[backloglayer get_page_size=n get_displayed_page_min=lo get_displayed_page_max=hi get_scroll_max=max "
        "page=2 get_page_annotation=note get_page_offset=offset]");
    CTavmereVariables &variables = m_context->variables;
    EXPECT_EQ(variables.GetInt("n"), 3);
    EXPECT_EQ(variables.GetInt("lo"), -1) << "nothing is displayed";
    EXPECT_EQ(variables.GetInt("hi"), -1);
    // With nothing displayed, the scroll maximum reads 0.
    EXPECT_EQ(variables.GetInt("max"), 0);
    EXPECT_EQ(variables.GetString("note"), "third");
    EXPECT_EQ(variables.GetInt("offset"), Backlog().GetPages()[2].GetY());

    // With three pages, 3 is one past the end and -1 is before the start, so the variables keep
    // the value set just before.
    for (const char *page : {"3", "-1"})
    {
        variables.SetString("kept", "kept");
        Run(std::string("[backloglayer page=") + page + " get_page_annotation=kept get_page_offset=kept]");
        EXPECT_EQ(variables.GetString("kept"), "kept") << "page " << page << " reads nothing";
    }
}

TEST_F(BacklogTagsTest, AReplayedRecordBindsTheColumnWithItsMarginsAndChangesNothingElse)
{
    AddPages({"あ"});
    // The true argument replays the record: only the id, the bind and the margins act, and write,
    // includefont, the query and clear are ignored.
    Run("[backloglayer id=col bind=1 set_margin_top=4 set_margin_middle=6 set_margin_bottom=8 write=0 "
        "includefont=0 get_page_size=n clear=1]",
        true);
    ASSERT_TRUE(Node("col"));
    EXPECT_EQ(Backlog().GetMarginTop(), 4);
    EXPECT_EQ(Backlog().GetMarginMiddle(), 6);
    EXPECT_EQ(Backlog().GetMarginBottom(), 8);
    EXPECT_EQ(Settings().layer, "backlog") << "the settings come back with the engine state";
    EXPECT_TRUE(Settings().write);
    EXPECT_TRUE(Settings().includeFont);
    EXPECT_EQ(Backlog().GetPages().size(), 1u);
    // n was never set by the query.
    EXPECT_EQ(m_context->variables.GetInt("n"), 0);
    EXPECT_EQ(Records().count("col"), 0u) << "a replay records nothing";

    Fresh();
    AddPages({"あ"});
    // Neither a replayed bind=0 nor a replayed record without bind makes a column.
    Run("[backloglayer id=col bind=0]", true);
    Run("[backloglayer id=col]", true);
    EXPECT_FALSE(Node("col")) << "only a bound column comes back";
    EXPECT_EQ(Settings().layer, "backlog");
}

TEST_F(BacklogTagsTest, WithoutALayerTreeTheColumnIsNotBoundButTheSettingsAreTaken)
{
    AddPages({"あ"});
    // The tree is removed to stand for an engine without a stage.
    m_context->root.reset();
    Run("[backloglayer id=col bind=1 write=0 get_page_size=n]");
    EXPECT_EQ(Settings().layer, "col");
    EXPECT_FALSE(Settings().write);
    EXPECT_EQ(m_context->variables.GetInt("n"), 1);
    EXPECT_EQ(Records().count("col"), 0u);
    Run("[backloglayer id=col bind=1]", true);
    // The replayed bind finds no tree, so nothing is displayed.
    EXPECT_EQ(Backlog().GetDisplayedPageMin(), -1);
}

TEST_F(BacklogTagsTest, APathTheTreeRefusesChangesNothing)
{
    AddPages({"あ"});
    // "a" followed by MAX_PATH_DEPTH ".a" segments gives one segment more than the limit. If the
    // limit were 3, the path would be "a.a.a.a".
    std::string deep = "a";
    for (size_t i = 1; i <= CLayerSet::MAX_PATH_DEPTH; ++i)
        deep += ".a";
    // A refused path is refused the same way in a normal run and in a replay.
    for (bool replay : {false, true})
    {
        m_context->errors.clear();
        Run("[backloglayer id=" + deep + " bind=1 write=0 get_page_size=n]", replay);
        EXPECT_THAT(m_context->errors, ElementsAre("refused id"));
        EXPECT_EQ(Settings().layer, "backlog");
        EXPECT_TRUE(Settings().write);
        EXPECT_TRUE(m_context->root->GetChildren().empty());
        // No column is bound on either the front or the back children.
        EXPECT_TRUE(m_context->root->GetBackChildren().empty());
        EXPECT_TRUE(Records().empty());
        // The query never ran, so no variable n was made.
        EXPECT_EQ(m_context->variables.Find("n"), nullptr);
    }
}

} // namespace
} // namespace test
} // namespace tavmere
