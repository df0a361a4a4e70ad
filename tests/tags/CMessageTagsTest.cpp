// The message tags on a small context of their own: a text layer of the fixed-metrics font one line of eight ASCII
// characters wide (or none), real message-text state and save data, and the engine's part kept here: the log lines,
// the blocks queued for the caret, the stage's calls, the backlog and the events. What each line leaves in the
// state, the page's records and the queue, and the mistakes and notices it tells.
#include "tags/CMessageTags.h"
#include "tags/FamilyTestSupport.h"

#include "FakeTagMistakes.h"

#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/CTavmereNames.h"
#include "engine/TagFamily.h"
#include "foundation/BoundedList.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"
#include "script/CTavmereVariables.h"
#include "text/TextLayerTestSupport.h"

#include <gmock/gmock.h>

#include <map>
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
using TweenList = std::vector<CTextLayer::CTweenInfo>;

// A block as "tag key=value ..." (the keys in order).
std::string Shown(const CScriptBlock &block)
{
    std::string text = block.GetTagName();
    // Attributes come out in the attribute map's own order, not in the order they were written, so
    // "[indent pair=() nest=1]" shows as "indent nest=1 pair=()" in the expectations below.
    for (const auto &attribute : block.GetAttributes())
        text += " " + attribute.first + "=" + attribute.second;
    return text;
}

// The engine as the message tags see it: the mistakes, the message text and the save data real (held before the
// context, which refers to them), the rest kept here.
struct CFakeMessageParts
{
    // Each of these three is handed to the IMessageTagContext base by the context's constructor,
    // and each is replaced whole when the fixture makes a fresh context.
    CFakeTagMistakes mistakes;
    CMessageTextState text;
    CPageRecords pageRecords;
};

// CFakeMessageParts is listed before IMessageTagContext, and base classes are built in the order
// they are listed. So the mistakes, text state and page records already exist when the interface's
// constructor receives them. The inheritance is private, so tests reach the parts through State(),
// Pages() and errors.
class CFakeMessageContext : private CFakeMessageParts, public IMessageTagContext
{
public:
    // errors is bound to the fake mistakes' own list, so an error a tag tells through the base
    // shows up in m_context->errors with no copying.
    CFakeMessageContext()
        : IMessageTagContext(CFakeMessageParts::mistakes, CFakeMessageParts::text, CFakeMessageParts::pageRecords),
          errors(CFakeMessageParts::mistakes.errors)
    {}

    // Only TRACE lines count as notices, such as the "/font" that finds no pair or a chgmsg layer
    // change. Every other level, such as the overflow warning, goes to logWarnings.
    void LogLine(int level, const CPlace &place, const std::string &line) override
    {
        (level == TRACE ? notices : logWarnings).push_back(place.Text() + ": " + line);
    }
    CPlace PlaceOf(const CScriptBlock &block) const override
    {
        // Every block is placed in "main.iet" at its own line with an empty tag text, which is why
        // the mistakes and log lines below read "main.iet(1): ...".
        return CPlace{"main.iet", block.GetLine(), std::string()};
    }
    CTavmereVariables &GetVariables() override { return variables; }
    bool IsSkipping() const override { return skipping; }
    // A fixed number, so "[chgmsg]" without an id is seen to take the layer name "4242".
    int GetRandom() override { return 4242; }
    // Blocks queued for the caret are kept in their shown form, so a full page is seen as "@",
    // "rp" and then the rest of the text.
    void InjectBlock(const CScriptBlock &block) override { injected.push_back(Shown(block)); }

    // This is null unless Fresh(true) gave the context a layer, which is how the tests run the
    // tags with no message layer.
    CLinkableTextLayer *CurrentMessageText() const override { return layer.get(); }
    bool HasMessageLayer(const std::string &name) const override { return stageLayers.count(name) != 0; }
    void SelectMessageLayer(const std::string &name, int mode) override
    {
        stageCalls.push_back("select " + name + " " + std::to_string(mode));
    }
    void SetMessageLayerFont(const CFontProperty &font) override
    {
        stageCalls.push_back("font " + std::to_string(font.m_size));
    }
    void HideClickGlyph() override { stageCalls.push_back("hide glyph"); }
    void HideGlyphLayer(const std::string &path) override { stageCalls.push_back("hide " + path); }
    bool RefuseLayerPath(const CScriptBlock &block, const char *key) override
    {
        // A layer path is refused only when the attribute under the given key is literally
        // "refused", as with "[chgmsg id=refused]".
        return block.GetAttribute(key) == "refused";
    }

    bool IsBacklogWritten() const override { return backlogWritten; }
    void AddBacklogPage(CLinkableTextLayer & /*text*/, const std::deque<CFontProperty> &fonts,
                        const std::vector<CScriptBlock> &records) override
    {
        // A backlog page is written as the font count followed by each record's tag name. With no
        // font stack set up, "[print data=a][rt][rp]" gives "0 fonts: print rt".
        std::string page = std::to_string(fonts.size()) + " fonts:";
        for (const CScriptBlock &record : records)
            page += " " + record.GetTagName();
        backlogPages.push_back(page);
    }
    // The two flags pick one of four lists as up*2+out, so type=backlog_up_out (up 1, out 1) lands
    // in scrollTweens[3].
    TweenList *GetBacklogScrollTweens(bool up, bool out) override { return &scrollTweens[up * 2 + out]; }

    const std::string &GetCaretFile() const override { return caretFile; }
    bool RunEventBlock(const CScriptBlock &block) override
    {
        eventsRun.push_back(Shown(block));
        // The result is eventFails. In the link test, a true result is followed by the link
        // telling MissingPlaceMessage as an error.
        return eventFails;
    }
    bool CanCallDeeper() const override { return true; }
    std::string MissingPlaceMessage(const std::string &file) const override { return "no place in " + file; }
    // The callback is handed back unchanged, so calling a link's callback in a test goes straight
    // into RunEventBlock.
    std::function<void()> GuardedCallback(std::function<void()> callback) const override { return callback; }

    // The parts are private bases, so these accessors are the tests' only way to the real message
    // state and page records.
    CMessageTextState &State() { return CFakeMessageParts::text; }
    CPageRecords &Pages() { return CFakeMessageParts::pageRecords; }

    // This refers into the fake mistakes and is valid only as long as the context that holds it.
    std::vector<std::string> &errors;
    std::vector<std::string> logWarnings;
    std::vector<std::string> notices;
    CTavmereVariables variables;
    bool skipping = false;
    std::vector<std::string> injected;
    // Left empty by Fresh() and set by Fresh(true), or replaced directly by a test that needs more
    // lines.
    std::shared_ptr<CLinkableTextLayer> layer;
    std::set<std::string> stageLayers;
    std::vector<std::string> stageCalls;
    // This is the backlog's own setting. An rp with an explicit backlog attribute overrides it in
    // either direction, as the page-break cases show.
    bool backlogWritten = true;
    std::vector<std::string> backlogPages;
    // There is one list per up/out pair, indexed as GetBacklogScrollTweens computes it.
    TweenList scrollTweens[4];
    // A link without a file takes this name at the moment the tag runs.
    std::string caretFile = "main.iet";
    std::vector<std::string> eventsRun;
    bool eventFails = false;
};

class MessageTagsTest : public ::testing::Test
{
protected:
    // Each test starts with a context that has no text layer. Tests that print call Fresh(true)
    // themselves.
    void SetUp() override { Fresh(); }
    // A context of its own for the next case of a table; withText gives it a layer of one line of 8 ASCII columns.
    void Fresh(bool withText = false)
    {
        // The whole context is replaced, so the state, page records, mistakes, log lines and queue
        // of the previous table case are all gone.
        m_context = std::make_unique<CFakeMessageContext>();
        if (withText)
            m_context->layer = testing::MakeFixedBoxLayer(4, 1);
    }

    // Runs the tag lines as the vocabulary runs them, each block on its own line of "main.iet".
    void Run(const std::string &lines, bool replay = false) { RunFamilyLines<CMessageTags>(*m_context, lines, replay); }
    static const CTagFamilyRow *Row(const std::string &name) { return FamilyRow<CMessageTags>(name); }

    CMessageTextState &State() { return m_context->State(); }
    // The current page's records of a message layer, as "tag key=value".
    std::vector<std::string> Records(const std::string &layer = "")
    {
        std::vector<std::string> shown;
        // The layer's entry is read with operator[], so a layer with no records gives an empty
        // list.
        for (const CScriptBlock &record : m_context->Pages().messages[layer])
            shown.push_back(Shown(record));
        return shown;
    }
    // The sizes of a layer's font stack, bottom first.
    std::vector<int> FontSizes(const std::string &layer = "")
    {
        std::vector<int> sizes;
        // Read through operator[], like Records, so an unknown layer gives no sizes.
        for (const CFontProperty &font : State().m_fontStacks[layer])
            sizes.push_back(font.m_size);
        return sizes;
    }

    std::unique_ptr<CFakeMessageContext> m_context;
};

TEST_F(MessageTagsTest, TextThatFitsIsPrintedAndRecordedAndAReplayRecordsNothing)
{
    Fresh(true);
    // The layer is replaced with one of two lines, so "abc", the line break and "de" all fit.
    // GetCurrentLine then counts from zero, giving 1 after a single rt.
    m_context->layer = testing::MakeFixedBoxLayer(4, 2);
    Run("[print data=abc][rt][print data=de]");
    EXPECT_THAT(Records(), ElementsAre("print data=abc", "rt", "print data=de"));
    EXPECT_EQ(m_context->layer->GetCurrentLine(), 1);
    EXPECT_THAT(m_context->injected, IsEmpty());
    EXPECT_THAT(m_context->logWarnings, IsEmpty());
    // Run with replay set. None of these four tags adds a record, so the count stays at the three
    // from the first run.
    Run("[print data=f][rt][scein][sceout]", true);
    EXPECT_EQ(Records().size(), 3u) << "a restored page is not recorded again";
    // Without a message layer the text goes nowhere but is still recorded.
    Fresh();
    Run("[print data=abc][rt]");
    EXPECT_THAT(Records(), ElementsAre("print data=abc", "rt"));
}

// A full page keeps what fits, records only that, and queues the click wait, the page break and the rest.
TEST_F(MessageTagsTest, AFullPageQueuesItsBreakAndTheRestAndCarriesAnOpenLink)
{
    Fresh(true);
    // The line holds 8 characters: "abcdefgh" is printed and recorded, while "ij" is queued after
    // the click wait and the page break. s.overflowed is set to 1.
    Run("[print data=abcdefghij]");
    EXPECT_THAT(Records(), ElementsAre("print data=abcdefgh"));
    EXPECT_THAT(m_context->injected, ElementsAre("@", "rp", "print data=ij"));
    EXPECT_THAT(m_context->logWarnings, ElementsAre("main.iet(1): メッセージレイヤーがあふれました。(ij)"));
    EXPECT_EQ(m_context->variables.GetInt("s.overflowed"), 1);

    Fresh(true);
    // The link is still open when the page fills. It is queued again after rp with its file filled
    // in from the caret file, so the rest of the text stays inside it.
    Run("[link label=*choice][print data=abcdefghij]");
    EXPECT_THAT(m_context->injected, ElementsAre("@", "rp", "link file=main.iet label=*choice", "print data=ij"));
    // A closed link is not carried; a word that does not fit the rest of the line goes whole to the next page.
    Fresh(true);
    // "ab" leaves 6 of the 8 columns, and "cdefghij" needs 8, so nothing of it is printed on this
    // page and it is queued whole.
    Run("[link label=*choice][print data=ab][/link][print data=cdefghij]");
    EXPECT_THAT(m_context->injected, ElementsAre("@", "rp", "print data=cdefghij"));
}

TEST_F(MessageTagsTest, RubyCollectsItsBaseAndPrintsItAsOneUnit)
{
    // In each case, open is m_inRuby after the lines run, and errors and warnings are compared
    // whole. lineCount is not read by the loop.
    struct Case
    {
        const char *lines;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        bool open;
        size_t lineCount;
    };
    const Case cases[] = {
        {"[ruby text=xy][print data=ab][print data=c][/ruby]", {}, {}, false, 1},
        {"[ruby text=x][ruby text=y]", {"main.iet(1): [ruby] rubyタグは二重にできません。"}, {}, true, 1},
        {"[/ruby]", {"main.iet(1): [/ruby] 対になるrubyタグが見つかりません。"}, {}, false, 1},
        // A base wider than the line is dropped with a warning; the ruby closes.
        {"[ruby text=x][print data=abcdefghijkl][/ruby]",
         {},
         {"main.iet(1): このシナリオブロックは単体で一行に収まらないため無視されます。(abcdefghijkl)"},
         false,
         1},
    };
    for (const Case &c : cases)
    {
        Fresh(true);
        // Each case starts on a fresh one-line layer, so mistakes and ruby state from the case
        // before cannot carry over.
        Run(c.lines);
        EXPECT_EQ(m_context->errors, c.errors) << c.lines;
        EXPECT_EQ(m_context->logWarnings, c.warnings) << c.lines;
        EXPECT_EQ(State().m_inRuby, c.open) << c.lines;
    }
    Fresh(true);
    Run("[ruby text=xy][print data=ab][print data=c]");
    // The prints inside the ruby are joined into the base ("ab" + "c") and kept in the state
    // rather than printed.
    EXPECT_EQ(State().m_rubyBase, "abc");
    EXPECT_EQ(State().m_rubyText, "xy");
    EXPECT_EQ(m_context->layer->GetCharCount(), 0) << "nothing printed before /ruby";
    Run("[/ruby]");
    // The base is printed only on "/ruby", as three characters.
    EXPECT_EQ(m_context->layer->GetCharCount(), 3);
    EXPECT_THAT(Records(), ElementsAre("ruby text=xy", "print data=ab", "print data=c", "/ruby"));
}

TEST_F(MessageTagsTest, ARubyThatDoesNotFitThePageStaysOpenAndIsQueuedAgain)
{
    Fresh(true);
    // "abcdef" leaves 2 columns and the base "ghij" needs 4. The page breaks and "/ruby" is queued
    // after the break with the ruby still open, so the collected base is printed on the next page.
    Run("[print data=abcdef][ruby text=x][print data=ghij][/ruby]");
    EXPECT_TRUE(State().m_inRuby);
    EXPECT_THAT(m_context->injected, ElementsAre("@", "rp", "/ruby"));
    EXPECT_THAT(m_context->logWarnings, ElementsAre("main.iet(1): メッセージレイヤーがあふれました。(ghij)"));
    EXPECT_THAT(Records(), ElementsAre("print data=abcdef", "ruby text=x", "print data=ghij"));
}

// A page break hands the page to the backlog (unless told not to), empties the records and starts the next page's
// with the layer's fonts and its indentation.
TEST_F(MessageTagsTest, APageBreakHandsThePageToTheBacklogAndStartsANewOne)
{
    struct Case
    {
        const char *lines;
        // Cases 2 and 4 show that an explicit backlog attribute overrides this setting either way.
        bool written; // the backlog's own setting
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        {"[print data=a][rt][rp]", true, {"0 fonts: print rt"}},
        {"[print data=a][rp backlog=0]", true, {}},
        {"[print data=a][rp]", false, {}},
        {"[print data=a][rp backlog=1]", false, {"0 fonts: print"}},
    };
    for (const Case &c : cases)
    {
        Fresh(true);
        // The backlog setting must be set before Run, because the rp handler reads it while it
        // runs.
        m_context->backlogWritten = c.written;
        Run(c.lines);
        EXPECT_EQ(m_context->backlogPages, c.pages) << c.lines;
        EXPECT_THAT(Records(), IsEmpty()) << c.lines;
        EXPECT_EQ(m_context->layer->GetCharCount(), 0) << c.lines;
    }
    Fresh(true);
    // After the page break, the next page's font stack holds the single size-30 entry that was
    // current. The indent is carried over and the per-page indents are emptied.
    Run("[font size=30][indent pair=()][rp]");
    EXPECT_EQ(m_context->Pages().fontStacks[""].size(), 1u);
    EXPECT_EQ(m_context->Pages().fontStacks[""].back().m_size, 30);
    EXPECT_EQ(Shown(m_context->Pages().carriedIndents[""]), "indent pair=()");
    EXPECT_TRUE(m_context->Pages().pageIndents.empty());
    // A replayed page break records nothing and hands nothing on.
    Fresh(true);
    Run("[print data=a]");
    // The rp is replayed, so the earlier print stays recorded and no backlog page is made.
    Run("[rp]", true);
    EXPECT_THAT(m_context->backlogPages, IsEmpty());
    EXPECT_THAT(Records(), ElementsAre("print data=a"));
}

TEST_F(MessageTagsTest, TheFontStackPushesReplacesAndPopsDownToItsBottom)
{
    // A bottom entry is pushed first, because "/font" never pops the last entry left on a stack.
    State().m_fontStacks[""].push_back(State().m_defaultFont);
    const int base = State().m_defaultFont.m_size;
    // stack=0 replaces the top instead of pushing, so 40 becomes 50 and the stack ends base, 30,
    // 50.
    Run("[font size=30][font size=40][font size=50 stack=0]");
    EXPECT_EQ(FontSizes(), (std::vector<int>{base, 30, 50}));
    Run("[/font]");
    EXPECT_EQ(FontSizes(), (std::vector<int>{base, 30}));
    EXPECT_EQ(m_context->stageCalls.back(), "font 30") << "the layer takes the entry now on top";
    // The first "/font" pops 30. The second finds only the bottom, leaves it, and tells a notice.
    // Only the two "/font" tags that popped are recorded, not the third.
    Run("[/font][/font]");
    EXPECT_EQ(FontSizes(), (std::vector<int>{base}));
    EXPECT_THAT(m_context->notices, ElementsAre("main.iet(1): 対になるfontタグが見つかりません。"));
    EXPECT_THAT(Records(), ElementsAre("font size=30", "font size=40", "font size=50 stack=0", "/font", "/font"));

    // "fontdefault" is shown only from the next "fontinit".
    Run("[fontdefault size=12][font size=30]");
    EXPECT_EQ(FontSizes().back(), 30);
    Run("[fontinit]");
    EXPECT_EQ(FontSizes(), (std::vector<int>{12}));
    EXPECT_EQ(m_context->stageCalls.back(), "font 12");
}

TEST_F(MessageTagsTest, AFontStackThatIsNeverPoppedKeepsItsNewestEntries)
{
    // STACK_LIMIT + 1 pushes with no pop. Sizes cycle as 10 + i % 50, so the last push has size 10
    // + STACK_LIMIT % 50.
    for (size_t i = 0; i <= STACK_LIMIT; ++i)
        Run("[font size=" + std::to_string(10 + i % 50) + "]");
    // The stack stays at its limit, and the newest entry is still on top.
    EXPECT_EQ(State().m_fontStacks[""].size(), STACK_LIMIT);
    EXPECT_EQ(FontSizes().back(), 10 + int(STACK_LIMIT % 50));
}

TEST_F(MessageTagsTest, IndentAndProhibitAreKeptForTheNextPage)
{
    Fresh(true);
    Run("[indent pair=「」（ nest=1]");
    // pageIndents keeps one block per layer, the latest indent or prohibit. Its keys show in map
    // order.
    EXPECT_EQ(Shown(m_context->Pages().pageIndents[""]), "indent nest=1 pair=「」（");
    Run("[prohibit head=。 foot=「]");
    // A prohibit replaces the indent kept before it rather than sitting beside it.
    EXPECT_EQ(Shown(m_context->Pages().pageIndents[""]), "prohibit foot=「 head=。");
    Run("[indent pair=()]", true);
    EXPECT_EQ(Shown(m_context->Pages().pageIndents[""]), "prohibit foot=「 head=。") << "a replay keeps the record";
    EXPECT_THAT(Records(), ElementsAre("indent nest=1 pair=「」（", "prohibit foot=「 head=。"));
}

TEST_F(MessageTagsTest, ALinkTakesTheCaretFileAndAClickRunsItsBlock)
{
    Fresh(true);
    m_context->caretFile = "menu.iet";
    Run("[link label=*a][print data=go][/link]");
    // The link block stores the caret file from the moment the tag ran.
    EXPECT_EQ(Shown(State().m_linkBlocks[""]), "link file=menu.iet label=*a");
    EXPECT_THAT(Records(), ElementsAre("link file=menu.iet label=*a", "print data=go", "/link"));
    ASSERT_EQ(m_context->layer->GetLinks().size(), 1u);
    EXPECT_FALSE(m_context->layer->IsLinkOpen());

    m_context->caretFile = "other.iet";
    // The caret file has changed since the link was made, but the click still runs the block with
    // "menu.iet", because the file was stored in the block.
    m_context->layer->GetLinks()[0]->GetCallback()();
    EXPECT_THAT(m_context->eventsRun, ElementsAre("link file=menu.iet label=*a"));
    EXPECT_THAT(m_context->errors, IsEmpty());
    // A place that cannot be reached is told with the link's own place.
    m_context->eventFails = true;
    m_context->layer->GetLinks()[0]->GetCallback()();
    // The error is placed at the link's own file and line, "menu.iet(1)", not at the caret.
    EXPECT_THAT(m_context->errors,
                ElementsAre("menu.iet(1): [link file=\"menu.iet\" label=\"*a\"] no place in menu.iet"));
}

TEST_F(MessageTagsTest, ChgmsgSelectsALayerAndRemembersTheOneItLeft)
{
    // This bottom entry is what the new layer's first page starts from, and what the stage is told
    // as the font.
    State().m_fontStacks[""].push_back(State().m_defaultFont);
    Run("[chgmsg id=a layered=1]");
    EXPECT_EQ(State().m_messageLayer, "a");
    EXPECT_THAT(State().m_messageLayerStack, ElementsAre(""));
    // The click glyph is hidden before the layer is selected, and the font comes last.
    EXPECT_THAT(m_context->stageCalls,
                ElementsAre("hide glyph", "select a 1", "font " + std::to_string(State().m_defaultFont.m_size)));
    EXPECT_EQ(m_context->Pages().fontStacks["a"].size(), 1u) << "its first page starts with the defaults";
    EXPECT_EQ(m_context->variables.GetString("s.current_message_layer"), "a");

    m_context->stageCalls.clear();
    // stack=0 does not push the layer it leaves. The first "/chgmsg" therefore returns to "" with
    // no font call, and the second finds an empty stack and tells only a notice.
    Run("[chgmsg id=b stack=0 layered=0][/chgmsg][/chgmsg]");
    EXPECT_THAT(m_context->stageCalls,
                ElementsAre("hide glyph", "select b -1", "font " + std::to_string(State().m_defaultFont.m_size),
                            "hide glyph", "select  0"));
    EXPECT_EQ(State().m_messageLayer, "");
    EXPECT_THAT(m_context->notices,
                ElementsAre("main.iet(1): メッセージレイヤーが a に変更されました。",
                            "main.iet(1): メッセージレイヤーが b に変更されました。",
                            "main.iet(1): メッセージレイヤーが  に変更されました。",
                            "main.iet(1): 対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは  です。"));
    // Without an id the layer takes a random name.
    Run("[chgmsg]");
    // GetRandom gives 4242, so the name comes out as "4242".
    EXPECT_EQ(State().m_messageLayer, "4242");
}

TEST_F(MessageTagsTest, ChgmsgRefusesABadPathAndANewLayerPastTheLimit)
{
    // A refused path stops the tag before any stage call.
    Run("[chgmsg id=refused]");
    EXPECT_EQ(State().m_messageLayer, "");
    EXPECT_THAT(m_context->stageCalls, IsEmpty());

    for (size_t i = 0; i < MESSAGE_LAYER_LIMIT; ++i)
        State().m_fontStacks["made" + std::to_string(i)];
    Run("[chgmsg id=new]");
    EXPECT_EQ(State().m_messageLayer, "");
    EXPECT_THAT(m_context->errors, ElementsAre("main.iet(1): [chgmsg] no new message layer new: the game has made "
                                               "1024, the most it may"));
    // A layer the stage has, or one made before, is still selected.
    m_context->stageLayers.insert("staged");
    // Neither of these is a new layer, so both are selected without another error.
    Run("[chgmsg id=staged][chgmsg id=made7]");
    EXPECT_EQ(State().m_messageLayer, "made7");
    EXPECT_EQ(m_context->errors.size(), 1u);
}

// Each "scetween" type fills its own list (per message layer for the text's own), "init" empties it.
TEST_F(MessageTagsTest, ScetweenFillsTheListItsTypeNames)
{
    // The text's own tween lists are kept per message layer, so these go under "a" and nothing
    // goes under "".
    Run("[chgmsg id=a]");
    Run("[scetween mode=add type=in param=alpha diff=-255 time=300 delay=20 ease=linear]"
        "[scetween mode=add type=out param=xscale diff=50 msec=100]"
        "[scetween mode=add type=show param=entiretop diff=10]"
        "[scetween mode=add type=hide param=rotate diff=90 randomdelay=1]"
        "[scetween mode=add type=backlog_up_out param=left diff=5]"
        "[scetween mode=add type=unknown param=left diff=5]");
    const CMessageTextState &state = State();
    ASSERT_EQ(state.m_inTweens.at("a").size(), 1u);
    const CTextLayer::CTweenInfo &in = state.m_inTweens.at("a")[0];
    EXPECT_EQ(in.m_param, CTextLayer::CTweenInfo::ALPHA);
    EXPECT_EQ(in.m_diff, -255);
    EXPECT_EQ(in.m_time, 300);
    EXPECT_EQ(in.m_delay, 20);
    EXPECT_FALSE(in.m_out);
    const CTextLayer::CTweenInfo &out = state.m_outTweens.at("a")[0];
    // A diff of 50 percent in 16.16 is 50 / 100 × 65536 = 32768.
    EXPECT_EQ(out.m_diff, 32768) << "a scale in percent becomes 16.16";
    // msec sets the same time that time sets.
    EXPECT_EQ(out.m_time, 100);
    EXPECT_TRUE(out.m_out);
    EXPECT_TRUE(state.m_showTweens.at("a")[0].m_entire);
    EXPECT_FALSE(state.m_showTweens.at("a")[0].m_out);
    EXPECT_TRUE(state.m_hideTweens.at("a")[0].m_randomDelay);
    // backlog_up_out is up and out, so it goes to scrollTweens[3].
    EXPECT_EQ(m_context->scrollTweens[3].size(), 1u);
    EXPECT_EQ(state.m_inTweens.count(""), 0u);
    EXPECT_THAT(Records("a"), IsEmpty()) << "the lists are saved with the state, not replayed";

    // init empties only the list its type names. The out list keeps its one entry.
    Run("[scetween mode=init type=in][scetween mode=init type=backlog_up_out]");
    EXPECT_THAT(state.m_inTweens.at("a"), IsEmpty());
    EXPECT_THAT(m_context->scrollTweens[3], IsEmpty());
    EXPECT_EQ(state.m_outTweens.at("a").size(), 1u);
}

TEST_F(MessageTagsTest, ATweenListPastItsLimitTellsWhichLayerItBelongsTo)
{
    // TWEEN_LIST_LIMIT + 1 adds with diffs 0 to TWEEN_LIST_LIMIT, one more than the list keeps.
    for (size_t i = 0; i <= TWEEN_LIST_LIMIT; ++i)
        Run("[scetween mode=add type=in param=left diff=" + std::to_string(i) + "]");
    ASSERT_EQ(State().m_inTweens[""].size(), TWEEN_LIST_LIMIT);
    // The first entry, with diff 0, is the one dropped, so the front is now diff 1.
    EXPECT_EQ(State().m_inTweens[""].front().m_diff, 1) << "the oldest went";
}

TEST_F(MessageTagsTest, GlyphSetsTheLineAndPageGlyphsOfTheCurrentLayer)
{
    struct Case
    {
        const char *line;
        bool lineEnabled, pageEnabled;
        const char *linePath, *pagePath;
        int lineX, pageY;
        std::vector<std::string> hidden;
    };
    // With only layer given, the page glyph takes the same path and position. rplayer gives the
    // page glyph a path of its own, with rpleft and rptop as its position. Each path named is
    // hidden on the stage.
    const Case cases[] = {
        {"[glyph layer=g left=5 top=6]", true, true, "g", "g", 5, 6, {"hide g"}},
        {"[glyph layer=g rplayer=p rpleft=7 rptop=8]", true, true, "g", "p", 0, 8, {"hide g", "hide p"}},
        {"[glyph rplayer=p]", false, true, "", "p", 0, 0, {"hide p"}},
        {"[glyph]", false, false, "", "", 0, 0, {}},
    };
    for (const Case &c : cases)
    {
        // Fresh() gives each case a state with no glyph set, and no stage calls left over.
        Fresh();
        Run(c.line);
        const CGlyphInfo &glyph = State().m_glyphs[""];
        EXPECT_EQ(glyph.m_lineEnabled, c.lineEnabled) << c.line;
        EXPECT_EQ(glyph.m_pageEnabled, c.pageEnabled) << c.line;
        EXPECT_EQ(glyph.m_linePath, c.linePath) << c.line;
        EXPECT_EQ(glyph.m_pagePath, c.pagePath) << c.line;
        EXPECT_EQ(glyph.m_linePosition.GetX(), c.lineX) << c.line;
        EXPECT_EQ(glyph.m_pagePosition.GetY(), c.pageY) << c.line;
        EXPECT_EQ(m_context->stageCalls, c.hidden) << c.line;
    }
    Run("[glyph layer=g homing=1]");
    EXPECT_TRUE(State().m_glyphs[""].m_homing);
    // A glyph tag without homing leaves the flag as it was.
    Run("[glyph layer=g]");
    EXPECT_TRUE(State().m_glyphs[""].m_homing) << "kept until told otherwise";
}

// A page that never ends lets its oldest record of the same tag go, and says so once the limit is reached.
TEST_F(MessageTagsTest, PageRecordsPastTheLimitDropTheOldestOfTheSameTag)
{
    // The rt comes first, so its record is the oldest on the page but belongs to another tag.
    Run("[rt]");
    // MESSAGE_RECORD_LIMIT prints after the rt make one record more than the page keeps.
    for (size_t i = 0; i < MESSAGE_RECORD_LIMIT; ++i)
        Run("[print data=" + std::to_string(i) + "]");
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), MESSAGE_RECORD_LIMIT);
    EXPECT_EQ(records.front(), "rt") << "another tag's record stays";
    // "print data=0", the oldest print, was the one dropped, while the older rt stayed.
    EXPECT_EQ(records[1], "print data=1");
    EXPECT_EQ(records.back(), "print data=" + std::to_string(MESSAGE_RECORD_LIMIT - 1));
}

} // namespace
} // namespace test
} // namespace tavmere
