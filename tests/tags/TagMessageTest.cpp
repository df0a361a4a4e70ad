// The message text tags on a booted engine: text printed unit by unit, words too wide for a line, pages that
// overflow into a click wait and a page break, ruby, line and page breaks with the backlog and the page's records,
// and the show and hide tweens of the page.
#include "MessageTestSupport.h"

#include "text/CBackLog.h"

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

// The warning for a block that fits on no line; the tests follow it with the dropped text in
// parentheses.
const std::string TOO_WIDE = "このシナリオブロックは単体で一行に収まらないため無視されます。";
// The warning for text that runs past the page, followed by what was left over, in parentheses.
const std::string OVERFLOW = "メッセージレイヤーがあふれました。";

// Ten full-width characters: one line of the default box.
const std::string LINE_A = "あいうえおかきくけこ";
const std::string LINE_B = "さしすせそたちつてと";
const std::string LINE_C = "なにぬねのはひふへほ";

using TagMessageTest = MessageTagTest;

TEST_F(TagMessageTest, TextIsPrintedUnitByUnit)
{
    // data is printed into a box 240 wide and 96 high, converted first when sjis is set; page
    // gives each line as Units reports it, with | between its units.
    struct Case
    {
        const char *data;
        bool sjis;
        std::vector<std::string> page;
    };
    // A run of letters and digits stays one unit even with a comma or colon inside it ("12,5",
    // "10:30"), while a blank, a closing mark and each full-width character stand alone.
    const Case cases[] = {
        {"abc def", false, {"abc| |def"}},
        {"日本語", false, {"日|本|語"}},
        {"日本語", true, {"日|本|語"}},
        {"12,5!", false, {"12,5|!"}},
        {"AbC1x 10:30.", false, {"AbC1x| |10:30|."}},
        {"２０２４年", true, {"２|０|２|４|年"}},
        {"かなA漢", true, {"か|な|A|漢"}},
        {"", false, {""}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.data);
        const std::string data = c.sjis ? testing::Sjis(c.data) : c.data;
        // The last argument boots the engine in Shift_JIS for those rows.
        Boot("[print data=\"" + data + "\"]\n[stop]\n", 240, 96, c.sjis);
        Frame();
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        EXPECT_EQ(Units(c.data), c.page);
        ASSERT_EQ(Records().size(), 1u) << "the block is recorded, also when it prints nothing";
        EXPECT_EQ(Records()[0].GetAttribute("data"), data);
        Shutdown();
    }
}

TEST_F(TagMessageTest, ALongRunOfLettersIsCutIntoUnitsOfAtMost1023)
{
    // A box 20000 pixels wide keeps all 1030 letters on one line, so only the unit limit cuts
    // them, into 1023 and then 7.
    Boot("[print data=\"" + std::string(1030, 'a') + "\"]\n[stop]\n", 20000, 96);
    Frame();
    ASSERT_EQ(Text().GetLines().size(), 1u);
    std::vector<size_t> units;
    for (const auto &block : Text().GetLines()[0]->GetBlocks())
        units.push_back(block->GetBaseChars().size());
    EXPECT_THAT(units, ElementsAre(1023u, 7u));
}

TEST_F(TagMessageTest, AWordWiderThanALineIsBrokenWhereTheLineIsFull)
{
    // Ten ASCII letters fit on a line of 120 pixels.
    Boot("[print data=\"ab cdefghijklmnop xyz\"]\n[print data=\"ok\"]\n[stop]\n", 120, 96);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The word is broken, not dropped, so no too-wide warning appears.
    EXPECT_FALSE(HasLine("main.iet(1): " + TOO_WIDE + "(cdefghijklmnop xyz)")) << DebuggerText(Engine());
    // Worked: "ab", the blank and c to i make ten; j to p and the blank make eight, and xyz would
    // make eleven, so it starts the third line, where ok follows it.
    EXPECT_THAT(Units("ab cdefghijklmnop xyzok"), ElementsAre("ab| |c|d|e|f|g|h|i", "j|k|l|m|n|o|p| ", "xyz|ok"))
        << "the word fills the line and goes on on the next one, letter by letter";
    EXPECT_THAT(RecordedTags(), ElementsAre("print:ab cdefghijklmnop xyz", "print:ok"));
}

// How lines end before "rt" and "rp" in a box of ten letters: a full stop or comma hung past the edge ends its line,
// and the break after it starts exactly one new line or page.
TEST_F(TagMessageTest, LineEndsBeforeLineAndPageBreaks)
{
    // page gives each expected line as text of which only the length is compared, lineTops gives
    // the tops from the box's top, and backlogPages the pages handed to the backlog.
    struct Case
    {
        const char *name;
        std::string scenario;
        int boxHeight;
        std::vector<std::string> page; // the page shown at the stop
        std::vector<int> lineTops;
        size_t backlogPages;
    };
    // A line of the scenario that begins with an ASCII letter would be read as a tag.
    auto print = [](const std::string &text) { return "[print data=\"" + text + "\"]"; };
    const std::string full = "abcdefghij";
    const Case cases[] = {
        {"hung stop + rt", print(full + ".") + "[rt]" + print("k"), 96, {full + ".", "k"}, {0, 32}, 0},
        {"exact fit + rt", print(full) + "[rt]" + print("k"), 96, {full, "k"}, {0, 32}, 0},
        {"a stop that fits + rt", print("abcdefghi.") + "[rt]" + print("k"), 96, {"abcdefghi.", "k"}, {0, 32}, 0},
        {"hung comma + rp", print(full + ",") + "[rp]" + print("k"), 96, {"k"}, {0}, 1},
        // The comma hangs off the last line of a full page: no page of its own before the author's break.
        {"hung comma on the last line + rp",
         print(full) + "[rt]" + print(full + ",") + "[rp]" + print("k"),
         64,
         {"k"},
         {0},
         1},
        {"a wrap just before a blank", print(full + " kl"), 96, {full, "kl"}, {0, 32}, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A box 120 wide holds ten letters; 96 high holds three 32-pixel lines, and 64 high holds
        // two.
        Boot(c.scenario + "\n[stop]\n", 120, c.boxHeight);
        Frame();
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        // No row overflows its page.
        EXPECT_EQ(Var("s.overflowed"), "");
        std::vector<std::string> page;
        std::vector<int> tops;
        Text().Layout();
        for (const auto &line : Text().GetLines())
        {
            std::string text;
            for (const auto &block : line->GetBlocks())
                text += std::string(block->GetBaseChars().size(), '#');
            page.push_back(text);
            tops.push_back(int(line->GetY()) - Text().GetProperty().m_top);
        }
        std::vector<std::string> expected;
        for (const std::string &line : c.page)
            expected.push_back(std::string(line.size(), '#'));
        EXPECT_EQ(page, expected) << DebuggerText(Engine());
        EXPECT_EQ(tops, c.lineTops);
        // Only the rows that end in rp hand a page to the backlog, one each.
        EXPECT_EQ(Engine().GetServices().backLog->GetPages().size(), c.backlogPages);
        Shutdown();
    }
}

TEST_F(TagMessageTest, AnOverflowQuotesTheBeginningOfWhatIsLeftInWholeCharacters)
{
    // 2,000 characters: 30 fill the page, and the warning quotes at most 256 bytes of the rest, then the count of
    // the bytes it left out.
    for (const bool sjis : {false, true})
    {
        SCOPED_TRACE(sjis ? "Shift_JIS" : "UTF-8");
        const size_t bytes = sjis ? 2 : 3;
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text += "あ";
        Boot("[print data=\"" + (sjis ? testing::Sjis(text) : text) + "\"]\n[stop]\n", 240, 96, sjis);
        Frame();
        // 256 / 3 = 85 characters (255 bytes) in UTF-8 and 256 / 2 = 128 in Shift_JIS.
        const size_t quoted = 256 / bytes;
        std::string part;
        for (size_t i = 0; i < quoted; ++i)
            part += "あ";
        // The quoted bytes come off the 1970 characters left: 1970 × 3 − 255 = 5655 in UTF-8 and
        // 1970 × 2 − 256 = 3684 in Shift_JIS.
        const size_t left = (2000 - 30) * bytes - quoted * bytes;
        EXPECT_TRUE(HasLine("main.iet(1): " + OVERFLOW + "(" + part + "... +" + std::to_string(left) + " bytes)"))
            << DebuggerText(Engine()).substr(0, 2000);
        Shutdown();
    }
}

TEST_F(TagMessageTest, AFullPageWaitsForAClickAndGoesOnOnANewPage)
{
    const std::string rest = "まみむめも";
    // Three full lines fill the default box, so the five characters after them overflow.
    Boot("[print data=\"" + LINE_A + LINE_B + LINE_C + rest + "\"]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT) << "the queued click wait ran in the same frame";
    EXPECT_TRUE(HasLine("main.iet(1): " + OVERFLOW + "(" + rest + ")")) << DebuggerText(Engine());
    EXPECT_EQ(Var("s.overflowed"), "1");
    EXPECT_EQ(Units(LINE_A + LINE_B + LINE_C).size(), 3u);
    EXPECT_THAT(RecordedTags(), ElementsAre("print:" + LINE_A + LINE_B + LINE_C)) << "only the printed part";
    const std::vector<CScriptBlock> &queued = Engine().GetCaret().m_injected;
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0], CScriptBlock("rp", 1));
    EXPECT_EQ(queued[1], CScriptBlock("print", "data", rest, 1));

    // The click ends the wait, the queued rp sends the full page to the backlog, and the queued
    // print shows the rest.
    Tap(KEY_RETURN);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_THAT(Units(rest), ElementsAre("ま|み|む|め|も"));
    EXPECT_THAT(RecordedTags(), ElementsAre("print:" + rest));
    const CBackLog &backlog = *Engine().GetServices().backLog;
    ASSERT_EQ(backlog.GetTagLists().size(), 1u) << "the full page went to the backlog";
    ASSERT_EQ(backlog.GetTagLists()[0].size(), 1u);
    EXPECT_EQ(backlog.GetTagLists()[0][0].GetAttribute("data") + rest, LINE_A + LINE_B + LINE_C + rest)
        << "the recorded and the queued parts make the text again";
    EXPECT_EQ(Var("s.overflowed"), "1") << "nothing resets it";
}

TEST_F(TagMessageTest, TextOverSeveralPagesTurnsAPageForEachClick)
{
    // Sixty-one characters: two full pages of thirty and one character for a third page.
    Boot("[print data=\"" + LINE_A + LINE_B + LINE_C + LINE_A + LINE_B + LINE_C + "あ\"]\n[stop]\n");
    Frame();
    int pages = 1;
    // The bound of 10 ends the loop even if the waits never stop.
    while (Engine().GetStatus() == STATUS::CLICK_WAIT && pages < 10)
    {
        Tap(KEY_RETURN);
        ++pages;
    }
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_THAT(Units("あ"), ElementsAre("あ"));
    // Each page turned went to the backlog.
    EXPECT_EQ(Engine().GetServices().backLog->GetPages().size(), 2u);
}

TEST_F(TagMessageTest, TheQueuedBreakComesAfterBlocksAlreadyWaiting)
{
    Boot("[stop]\n");
    Frame();
    // A block already waiting in the caret's queue before the overflowing print is dispatched.
    Engine().GetCaret().m_injected.emplace_back("tag", "data", "waiting", 0);
    Engine().DispatchTag(CScriptBlock("print", "data", LINE_A + LINE_B + LINE_C + "ま", 7), false);
    std::vector<std::string> names;
    for (const CScriptBlock &block : Engine().GetCaret().m_injected)
        names.push_back(block.GetTagName());
    // The overflow appends a click wait, a page break and the rest behind the waiting block.
    EXPECT_THAT(names, ElementsAre("tag", "@", "rp", "print"));
}

TEST_F(TagMessageTest, ABoxLowerThanALineDropsTheTextInsteadOfTurningPagesForever)
{
    // A line of the fixed font is 32 pixels high.
    Boot("[print data=\"あいう\"]\n[tag data=after]\n[stop]\n", 240, 20);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    // The scenario goes on past the dropped print.
    EXPECT_THAT(Markers(), ElementsAre("after"));
    EXPECT_TRUE(HasLine("main.iet(1): " + TOO_WIDE + "(あいう)")) << DebuggerText(Engine());
    EXPECT_THAT(Engine().GetCaret().m_injected, IsEmpty());
    EXPECT_THAT(Records(), IsEmpty());
    EXPECT_EQ(Var("s.overflowed"), "");
}

// A text layer that finds every page full, even one with nothing on it.
class CAlwaysFullLayer : public CLinkableTextLayer
{
public:
    CAlwaysFullLayer()
        : CLinkableTextLayer(testing::MakeFixedRenderer(), std::make_shared<CLayerFactory>(nullptr),
                             std::make_shared<CSurfaceFactory>())
    {}
    // Reports the page full and hands the whole text back as the rest, so nothing is ever printed.
    int PrintText(const char *text, const char **rest) override
    {
        *rest = text;
        return PRINT_PAGE_FULL;
    }
    // Refuses every unit, a ruby base included.
    int PrintUnit(const char *, const char *) override { return PRINT_PAGE_FULL; }
};

TEST_F(TagMessageTest, AUnitRefusedOnABlankPageIsDroppedAndNeverQueuedAgain)
{
    Boot("[print data=\"abc\"]\n[ruby text=r][print data=x][/ruby]\n[stop]\n");
    // The default message layer is replaced before the first frame and then selected, so the
    // prints go to it.
    Stage().GetMessageLayers()[""].layer = std::make_shared<CAlwaysFullLayer>();
    Stage().SelectMessageLayer("", 0);
    Frame();
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_TRUE(HasLine("main.iet(1): " + TOO_WIDE + "(abc)")) << DebuggerText(Engine());
    EXPECT_TRUE(HasLine("main.iet(2): " + TOO_WIDE + "(x)"));
    EXPECT_FALSE(Engine().m_inRuby);
    EXPECT_THAT(Engine().GetCaret().m_injected, IsEmpty());
}

TEST_F(TagMessageTest, RubyPrintsItsBaseAsOneUnitWithTheAnnotationAbove)
{
    Boot("[ruby text=かんじ][print data=漢][print data=字][/ruby]です\n[stop]\n");
    Frame();
    // 漢 and 字 are joined into one base unit, which Units shows with its annotation in parentheses.
    EXPECT_THAT(Units("漢字かんじです"), ElementsAre("漢字(かんじ)|で|す"));
    EXPECT_THAT(RecordedTags(), ElementsAre("ruby", "print:漢", "print:字", "/ruby", "print:です"))
        << "the prints inside the ruby are recorded although only the closing tag prints";
    EXPECT_FALSE(Engine().m_inRuby);
}

TEST_F(TagMessageTest, RubyErrorsAreReportedAndTheScenarioGoesOn)
{
    struct Case
    {
        const char *scenario;
        int boxWidth;
        std::string line;
        std::vector<std::string> records;
        bool rubyOpen;
    };
    // One byte more than the longest unit, 1023.
    const std::string base1024(1024, 'a');
    // records lists the tags recorded for the page, and rubyOpen says whether a ruby is still open
    // at the stop.
    const Case cases[] = {
        {"[/ruby]\n[stop]\n", 240, "main.iet(1): [/ruby] 対になるrubyタグが見つかりません。", {}, false},
        {"[ruby text=a]\n[ruby text=b]\n[print data=X]\n[stop]\n",
         240,
         "main.iet(2): [ruby] rubyタグは二重にできません。",
         {"ruby", "ruby", "print:X"},
         true},
        // Six full-width characters are wider than the 120-pixel line.
        {"[ruby text=r][print data=あいうえおか][/ruby]\n[stop]\n",
         120,
         "main.iet(1): " + TOO_WIDE + "(あいうえおか)",
         {"ruby", "print:あいうえおか"},
         false},
        // A base longer than any unit is refused before it is laid out, however wide the line; the warning quotes
        // its beginning.
        {nullptr,
         20000,
         "main.iet(1): " + TOO_WIDE + "(" + base1024.substr(0, 256) + "... +768 bytes)",
         {"ruby", "print:" + base1024},
         false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.line);
        // The fourth row builds its scenario from base1024; its warning quotes 256 bytes and
        // counts the other 1024 − 256 = 768.
        const std::string scenario =
            c.scenario ? c.scenario : "[ruby text=r][print data=" + base1024 + "][/ruby]\n[stop]\n";
        Boot(scenario, c.boxWidth, 96);
        Frame();
        EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
        EXPECT_TRUE(HasLine(c.line)) << DebuggerText(Engine());
        EXPECT_EQ(RecordedTags(), c.records);
        EXPECT_EQ(Engine().m_inRuby, c.rubyOpen);
        // Every row leaves the page without a printed character.
        EXPECT_EQ(Text().GetCharCount(), 0);
        Shutdown();
    }
}

TEST_F(TagMessageTest, ANestedRubyKeepsTheOpenOne)
{
    Boot("[ruby text=a][ruby text=b][print data=X][/ruby]\n[stop]\n");
    Frame();
    // The second ruby is refused, so the base keeps the first annotation, a.
    EXPECT_THAT(Units("Xa"), ElementsAre("X(a)"));
}

TEST_F(TagMessageTest, ARubyThatOverflowsPrintsTheSameUnitOnTheNextPage)
{
    // Two full lines and nine characters leave one place on the last line, too narrow for the
    // two-character base.
    Boot("[print data=\"" + LINE_A + LINE_B +
         "あいうえおかきくけ\"][ruby text=かんじ][print data=漢字][/ruby]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::CLICK_WAIT);
    EXPECT_TRUE(HasLine("main.iet(1): " + OVERFLOW + "(漢字)")) << DebuggerText(Engine());
    EXPECT_EQ(Var("s.overflowed"), "1");
    EXPECT_TRUE(Engine().m_inRuby) << "open with its base and annotation until the unit is printed";
    EXPECT_EQ(Engine().m_rubyBase, "漢字");
    EXPECT_EQ(Engine().m_rubyText, "かんじ");
    // The closing tag is queued again, as the second block, so the kept base and annotation print
    // once the click is answered.
    ASSERT_EQ(Engine().GetCaret().m_injected.size(), 2u);
    EXPECT_EQ(Engine().GetCaret().m_injected[1].GetTagName(), "/ruby");
    EXPECT_EQ(RecordedTags().back(), "print:漢字") << "the failed closing tag is not recorded";

    Tap(KEY_RETURN);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_THAT(Units("漢字かんじ"), ElementsAre("漢字(かんじ)"));
    EXPECT_FALSE(Engine().m_inRuby);
    EXPECT_THAT(RecordedTags(), ElementsAre("/ruby"));
}

TEST_F(TagMessageTest, ANewLineStartsTheNextLine)
{
    // A box 128 high holds four lines, so the second rt leaves an empty line and no page is
    // turned.
    Boot("あ[rt]い[rt][rt]う\n[stop]\n", 240, 128);
    Frame();
    EXPECT_THAT(Units("あいう"), ElementsAre("あ", "い", "", "う"));
    EXPECT_THAT(RecordedTags(), ElementsAre("print:あ", "rt", "print:い", "rt", "rt", "print:う"));
}

TEST_F(TagMessageTest, APageBreakHandsThePageToTheBacklogAndStartsAnEmptyPage)
{
    // The annotation variable is set before the page break, and the backlog page carries its
    // value.
    Boot("[var name=s.backlog.annotation data=note]あい[rt]う[rp]えお\n[stop]\n");
    // A font property is pushed onto the default layer's stack so the stack carried into the next
    // page can be counted.
    Engine().m_fontStacks[""].push_back(CFontProperty());
    Frame();
    EXPECT_THAT(Units("えお"), ElementsAre("え|お"));
    EXPECT_THAT(RecordedTags(), ElementsAre("print:えお"));
    const CBackLog &backlog = *Engine().GetServices().backLog;
    ASSERT_EQ(backlog.GetPages().size(), 1u);
    EXPECT_EQ(backlog.GetPages()[0].GetAnnotation(), "note");
    std::vector<std::string> tags;
    for (const CScriptBlock &block : backlog.GetTagLists()[0])
        tags.push_back(block.GetTagName());
    EXPECT_THAT(tags, ElementsAre("print", "rt", "print"));
    EXPECT_EQ(Engine().GetServices().pageRecords.fontStacks[""].size(), 2u)
        << "the next page starts with the font stack in force";
}

TEST_F(TagMessageTest, ThePageBreaksBacklogParameterOverridesTheSwitch)
{
    struct Case
    {
        bool write;
        const char *tag;
        size_t pages;
    };
    // write is the backlog switch; an rp with a backlog attribute decides in its place: 0 drops
    // the page, while 1 and an empty value keep it.
    const Case cases[] = {{true, "[rp]", 1},
                          {true, "[rp backlog=0]", 0},
                          {false, "[rp]", 0},
                          {false, "[rp backlog=1]", 1},
                          {false, "[rp backlog=\"\"]", 1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        Boot(std::string("あ") + c.tag + "\n[stop]\n");
        Engine().GetServices().backlogSettings.write = c.write;
        Frame();
        EXPECT_EQ(Engine().GetServices().backLog->GetPages().size(), c.pages);
        EXPECT_THAT(Records(), IsEmpty()) << "the records go whether or not the page was kept";
        EXPECT_EQ(Text().GetCharCount(), 0);
        Shutdown();
    }
}

TEST_F(TagMessageTest, APageBreakCarriesThePagesIndentationOver)
{
    Boot("あ[rp]\n[stop]\n");
    CSaveData &save = *Engine().GetServices().saveData;
    // An indentation set for the default layer's current page.
    save.PageRecords().pageIndents[""] = CScriptBlock("indent", "data", "「」", 1);
    Frame();
    // The break empties the page's indentations and moves the default layer's one into
    // carriedIndents.
    EXPECT_THAT(save.PageRecords().pageIndents, IsEmpty());
    ASSERT_EQ(save.PageRecords().carriedIndents.count(""), 1u);
    EXPECT_EQ(save.PageRecords().carriedIndents[""].GetAttribute("data"), "「」");
}

TEST_F(TagMessageTest, APageBreakLetsTheOldPageGoWithItsTweensUnlessSkipping)
{
    for (bool skipping : {false, true})
    {
        SCOPED_TRACE(skipping);
        Boot("あいう[rp]え\n[stop]\n");
        // A fade given to the default layer as its out tween, which the old page's lines play.
        Engine().m_outTweens[""] = {testing::TweenInfo(CTextLayer::CTweenInfo::ALPHA, -255, 500, 0, true)};
        Engine().GetServices().modes.m_skipUnread = true;
        // Command skip is on only in the second pass; skip unread stays on in both passes.
        Engine().GetServices().modeSwitches.SetCommandSkip(skipping, false);
        Frame();
        // Without skipping the old lines keep fading; with skipping they go at once and the clear
        // counts as done.
        EXPECT_EQ(Text().GetFadingLines().empty(), skipping);
        EXPECT_EQ(Text().IsClearTweenDone(), skipping);
        EXPECT_THAT(Units("え"), ElementsAre("え"));
        Shutdown();
    }
}

TEST_F(TagMessageTest, ReplayedBlocksPrintWithoutBeingRecordedAgain)
{
    Boot("[stop]\n");
    Frame();
    // true dispatches a replayed block: it acts on the page but is not recorded.
    Engine().DispatchTag(CScriptBlock("print", "data", "あい", 1), true);
    Engine().DispatchTag(CScriptBlock("rt", 2), true);
    Engine().DispatchTag(CScriptBlock("ruby", "text", "x", 3), true);
    Engine().DispatchTag(CScriptBlock("print", "data", "う", 3), true);
    Engine().DispatchTag(CScriptBlock("/ruby", 3), true);
    EXPECT_THAT(Units("あいうx"), ElementsAre("あ|い", "う(x)"));
    EXPECT_THAT(Records(), IsEmpty());
    // A record put in by hand, to show that the replayed rp leaves it in place.
    Records().push_back(CScriptBlock("print", "data", "kept", 1));
    Engine().DispatchTag(CScriptBlock("rp", 4), true);
    EXPECT_EQ(Text().GetCharCount(), 0) << "a replayed page break still clears the layer";
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_THAT(Engine().GetServices().backLog->GetPages(), IsEmpty());
}

TEST_F(TagMessageTest, ShowAndHideTweensPlayOverEveryCharacterOfThePage)
{
    // The scenario prints あ, waits for a click, prints い, then runs sceout, a wait, scein and the
    // stop.
    Boot("あ[@]い[sceout]\n[wait time=200]\n[scein]\n[stop]\n");
    Engine().m_hideTweens[""] = {testing::TweenInfo(CTextLayer::CTweenInfo::ALPHA, -255, 100, 0, true)};
    Engine().m_showTweens[""] = {testing::TweenInfo(CTextLayer::CTweenInfo::ALPHA, -255, 100, 0)};
    Frame();
    Tap(KEY_RETURN);
    ASSERT_EQ(Engine().GetStatus(), STATUS::WAIT);
    auto alphas = [this] {
        std::vector<int> found;
        for (const auto &line : Text().GetLines())
            for (const auto &block : line->GetBlocks())
                for (const auto &c : block->GetBaseChars())
                    found.push_back(c->GetAlpha());
        return found;
    };
    Frame(150);
    EXPECT_THAT(alphas(), ElementsAre(0, 0)) << "the character of the earlier click wait takes part";
    FramesWhile(STATUS::WAIT);
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    EXPECT_FALSE(Text().IsTweenDone());
    EXPECT_THAT(alphas(), ElementsAre(0, 0)) << "appearing from the value plus the difference";
    // A tween's clock starts at the registry's next update.
    Frame();
    Frame(150);
    EXPECT_THAT(alphas(), ElementsAre(255, 255));
    // sceout and scein are recorded along with the page's prints.
    EXPECT_THAT(RecordedTags(), ElementsAre("print:あ", "print:い", "sceout", "scein"));
}

TEST_F(TagMessageTest, TheBacklogShowsItsPagesOneByOneAndClosesPastTheLast)
{
    constexpr int KEY_UP = 38, KEY_DOWN = 40;
    // Two page breaks leave two pages in the backlog, あいう and えお, with か on the page, before the
    // backlog opens.
    Boot("あいう[rp]えお[rp]か\n[exec command=backlog]\n[stop]\n");
    Frame();
    Frame();
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    // The backlog is shown on the message layer named backlog.
    CLinkableTextLayer &shown = *Stage().GetMessageLayers()["backlog"].layer;
    EXPECT_EQ(shown.GetCharCount(), 2) << "the newest page first";
    Tap(KEY_UP);
    EXPECT_EQ(shown.GetCharCount(), 3);
    Tap(KEY_UP);
    EXPECT_EQ(shown.GetCharCount(), 3) << "the oldest page stays";
    Tap(KEY_DOWN);
    EXPECT_EQ(shown.GetCharCount(), 2);
    ASSERT_EQ(Engine().GetStatus(), STATUS::BACKLOG);
    Tap(KEY_DOWN);
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP) << "past the newest page the backlog closes";
    EXPECT_EQ(shown.GetCharCount(), 0);
    EXPECT_THAT(Units("か"), ElementsAre("か")) << "the message layer is as it was";
}

TEST_F(TagMessageTest, ASavedGameComesBackWithItsPageItsBacklogAndItsLayers)
{
    // The save is taken after one page break, so it holds the えお page with its ruby, the bg layer
    // and one backlog page.
    Boot("あいう[rp]えお[ruby text=かな]仮名[/ruby][lyc id=bg width=4 height=4 color=ff0000][flip]\n"
         "[save file=one.dat]\n[tag data=saved]\n[stop]\n[rp]か[stop]\n");
    Frame();
    ASSERT_EQ(Engine().GetStatus(), STATUS::STOP);
    Engine().SetStatus(STATUS::RUN);
    Frame();
    EXPECT_THAT(Units("か"), ElementsAre("か"));
    // The load is dispatched from outside the scenario, after the game has gone on to か.
    Engine().DispatchTag(CScriptBlock("load", "file", "one.dat", 9), false);
    Frame();
    EXPECT_THAT(Units("えお仮名かな"), ElementsAre("え|お|仮名(かな)")) << "the page printed again from its records";
    EXPECT_THAT(RecordedTags(), ElementsAre("print:えお", "ruby", "print:仮名", "/ruby"))
        << "replayed blocks are not recorded twice";
    EXPECT_FALSE(Engine().m_inRuby);
    EXPECT_EQ(Engine().GetServices().backLog->GetPages().size(), 1u) << "the backlog as it was saved";
    EXPECT_TRUE(Stage().GetRootLayerSet()->GetChild("bg"));
    // After the load the scenario goes on from just after the save, so the marker comes a second
    // time.
    EXPECT_THAT(Markers(), ElementsAre("saved", "saved")) << "the game goes on behind the save";
    EXPECT_THAT(LinesWith("[save "), IsEmpty()) << DebuggerText(Engine());
}

TEST_F(TagMessageTest, TheEngineServesTheBacklogAsItsHost)
{
    Boot("[stop]\n");
    // The area the backlog may use is the whole 320 × 240 screen.
    const IBackLogHost::CScreenArea area = Engine().GetEngineBacklog().GetScreenArea();
    EXPECT_EQ(area.width, 320);
    EXPECT_EQ(area.height, 240);
    Engine().GetEngineBacklog().ReplayVoice(CScriptBlock("voice", "file", "v01", 3));
    // The voice goes to the effect handler, which reports the file that does not load with the block's line.
    const std::vector<std::string> reported = LinesWith("[voice file=\"v01\"]");
    ASSERT_EQ(reported.size(), 1u) << DebuggerText(Engine());
    EXPECT_NE(reported[0].find("(3): [voice file=\"v01\"] "), std::string::npos) << reported[0];
}

} // namespace
} // namespace test
} // namespace tavmere
