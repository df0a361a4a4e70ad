// The message-layer tags on a booted engine: selection by name or by a random decimal name, the stack that
// "/chgmsg" returns along, the layer's place in the layer tree, the default font on a layer's first use only,
// the notices, each layer's own click glyph settings, the bounded stack, and all of it after a save and load.
#include "PresentationTestSupport.h"

#include "graphics/CTavmereLayer.h"

#include <gmock/gmock.h>

#include <deque>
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

std::string Changed(const std::string &tag, const std::string &name, int line = 1)
{
    // Builds the full log line a selection writes: the file, the line in parentheses, the tag in
    // brackets, then the message naming the new layer; line defaults to 1 because most cases put
    // every tag on the scenario's first line.
    return "main.iet(" + std::to_string(line) + "): [" + tag + "] メッセージレイヤーが " + name + " に変更されました。";
}

using TagChgmsgTest = PresentationTagTest;

TEST_F(TagChgmsgTest, LayersAreSelectedAndRememberedOnTheStack)
{
    struct Case
    {
        const char *tags;
        std::string current;
        std::deque<std::string> stack;
        std::string lastNotice;
    };
    // Traced: a selection with the default stack pushes the layer it leaves, so "name" over the
    // boot layer leaves {""}; stack=0 on b pushes nothing, so the one /chgmsg pops the "" that a
    // pushed; stack=0 on a alone leaves the stack empty, so /chgmsg reports a missing pair and a
    // stays current.
    const Case cases[] = {
        {"[chgmsg id=name]", "name", {""}, Changed("chgmsg", "name")},
        {"[chgmsg id=name][/chgmsg]", "", {}, Changed("/chgmsg", "")},
        {"[chgmsg id=a][chgmsg id=b stack=0][/chgmsg]", "", {}, Changed("/chgmsg", "")},
        {"[chgmsg id=a][chgmsg id=b stack=1][/chgmsg]", "a", {""}, Changed("/chgmsg", "a")},
        {"[chgmsg id=a stack=0][/chgmsg]",
         "a",
         {},
         "main.iet(1): [/chgmsg] 対になるchgmsgタグが見つかりません。現在のメッセージレイヤーは a です。"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tags);
        // Each case boots afresh and is shut down at the end of its pass, so no layer, stack or
        // notice leaks into the next case.
        Play(std::string(c.tags) + "\n[stop]\n");
        EXPECT_EQ(Engine().m_messageLayer, c.current);
        EXPECT_EQ(Engine().m_messageLayerStack, c.stack);
        EXPECT_EQ(Var("s.current_message_layer"), c.current);
        // Compares addresses: the stage's current text layer must be the very object stored under
        // the current name, not one with equal settings.
        EXPECT_EQ(&Text(), Stage().GetMessageLayers()[c.current].layer.get()) << "the stage's current layer";
        const std::vector<std::string> notices = LinesWith("メッセージレイヤー");
        // Asserted rather than expected, since back() on an empty vector is undefined.
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back(), c.lastNotice);
        Shutdown();
    }
}

TEST_F(TagChgmsgTest, WithoutAnIdALayerGetsADecimalName)
{
    Play("[chgmsg][chgmsg]\n[stop]\n");
    const std::string second = Engine().m_messageLayer;
    // The boot layer "" was pushed by the first selection and the first name by the second, so the
    // newest entry is the first name.
    ASSERT_EQ(Engine().m_messageLayerStack.size(), 2u);
    const std::string first = Engine().m_messageLayerStack.back();
    for (const std::string &name : {first, second})
    {
        ASSERT_FALSE(name.empty());
        // A name made this way holds digits only, reads as at most 65535 and has its own entry
        // among the stage's layers.
        EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_LE(std::stol(name), 65535);
        EXPECT_EQ(Stage().GetMessageLayers().count(name), 1u);
    }
}

TEST_F(TagChgmsgTest, OnlyTheFirstSelectionGivesALayerTheDefaultFont)
{
    // The default of 30 is set before any selection; a takes it on first use, then [font] makes it
    // 40, and selecting a again must not put 30 back.
    Play("[fontdefault size=30][chgmsg id=a][font size=40][chgmsg id=b][chgmsg id=a]\n[stop]\n");
    EXPECT_EQ(Text().GetProperty().m_size, 40) << "a keeps its own settings";
    // Two entries for a: one from its first selection and one from [font].
    EXPECT_EQ(Engine().m_fontStacks["a"].size(), 2u);
    EXPECT_EQ(Stage().GetMessageLayers()["b"].layer->GetProperty().m_size, 30);
    ASSERT_EQ(Engine().GetServices().pageRecords.fontStacks["b"].size(), 1u);
    EXPECT_EQ(Engine().GetServices().pageRecords.fontStacks["b"].front().m_size, 30) << "the page starts with it";
    // The boot's layer "" is never selected by a chgmsg here, so it keeps the boot size of 24 even
    // after [fontdefault size=30].
    EXPECT_EQ(Engine().m_fontStacks[""].front().m_size, 24) << "the boot's layer is not selected anew";
}

TEST_F(TagChgmsgTest, LayeredPutsTheLayerIntoTheTreeOrTakesItOut)
{
    struct Case
    {
        const char *tags;
        bool inTree;
    };
    // Without layered the layer stays out of the tree; layered=1 puts it in and selecting another
    // layer does not take it out; layered=0 takes it out again.
    const Case cases[] = {
        {"[chgmsg id=a]", false},
        {"[chgmsg id=a layered=1]", true},
        {"[chgmsg id=a layered=1][chgmsg id=b][chgmsg id=a]", true},
        {"[chgmsg id=a layered=1][chgmsg id=a layered=0]", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tags);
        Play(std::string(c.tags) + "\n[stop]\n");
        EXPECT_EQ(bool(Stage().GetRootLayerSet()->GetChild("a")), c.inTree);
        Shutdown();
    }
}

TEST_F(TagChgmsgTest, EachLayerHasItsOwnGlyphsAndASwitchTakesTheShownOneDown)
{
    // The glyph layer g is made, shown, then set as the line glyph with homing; after the text and
    // the click wait one frame shows it at the end of the text, outside the root layer set.
    Play("[lyc id=g width=4 height=4 color=ffffff][flip][glyph layer=g homing=1]\nあ[@]\n[stop]\n");
    Frame();
    ASSERT_EQ(Engine().m_shownGlyph, "g");
    ASSERT_FALSE(Stage().GetRootLayerSet()->GetChild("g")) << "carried at the end of the text";
    // Kept before the switch, since Text() refers to the newly selected layer afterwards.
    CLinkableTextLayer &first = Text();
    Engine().DispatchTag(CScriptBlock("chgmsg", "id", "a", 2), false);
    EXPECT_EQ(Engine().m_shownGlyph, "");
    const std::shared_ptr<CLayerSet> glyph = Stage().GetRootLayerSet()->GetChild("g");
    ASSERT_TRUE(glyph) << "back in the tree";
    EXPECT_FALSE(glyph->GetVisible());
    for (const auto &line : first.GetLines())
        EXPECT_FALSE(line->GetEndGlyph()) << "taken off the text of the layer it was shown on";
    // A layer selected for the first time gets its own glyph settings with both glyphs off, while
    // the boot layer's settings stay as they were.
    const CGlyphInfo &own = Engine().m_glyphs["a"];
    EXPECT_FALSE(own.m_lineEnabled);
    EXPECT_FALSE(own.m_pageEnabled);
    EXPECT_TRUE(Engine().m_glyphs[""].m_lineEnabled);
}

TEST_F(TagChgmsgTest, AStackThatIsNeverPoppedKeepsItsNewestNames)
{
    std::string scenario;
    // 300 selections without a pop push 300 names: "" first, then l0 through l298, while l299 ends
    // up current.
    for (int i = 0; i < 300; ++i)
        scenario += "[chgmsg id=l" + std::to_string(i) + "]";
    Play(scenario + "\n[stop]\n");
    // With 256 kept, the 44 oldest ("" and l0 through l42) are dropped, one warning each, so l43
    // is the oldest left.
    ASSERT_EQ(Engine().m_messageLayerStack.size(), 256u);
    EXPECT_EQ(Engine().m_messageLayerStack.front(), "l43");
    EXPECT_EQ(Engine().m_messageLayerStack.back(), "l298");
    EXPECT_EQ(LinesWith("main.iet(1): [chgmsg] message-layer stack of message layer l").size(), 300u - 256u);
    EXPECT_EQ(LinesWith(": more than 256 entries, the oldest dropped").size(), 300u - 256u);
}

TEST_F(TagChgmsgTest, LayersStacksTextAndGlyphsComeBackWithASavedGame)
{
    // Before the save: the boot layer's glyph at left 3, a with one character, b in the tree with
    // a homing glyph h and one character; after the save the two pops go back to "" and the
    // scenario stops.
    Play("[glyph layer=g left=3][chgmsg id=a]あ[chgmsg id=b layered=1][glyph layer=h homing=1]い\n"
         "[save file=one.dat]\n[stop]\n[/chgmsg][/chgmsg]\n[stop]\n");
    // Running past the first stop performs the pops, so the load must undo them to pass.
    Engine().SetStatus(STATUS::RUN);
    FramesWhile(STATUS::RUN);
    // Confirms the pops ran, so what follows is the saved state and not what was left in memory.
    ASSERT_EQ(Engine().m_messageLayer, "");
    Load("one.dat");
    EXPECT_EQ(Engine().m_messageLayer, "b");
    EXPECT_EQ(Engine().m_messageLayerStack, (std::deque<std::string>{"", "a"}));
    EXPECT_EQ(Var("s.current_message_layer"), "b");
    EXPECT_EQ(Stage().GetMessageLayers()["a"].layer->GetCharCount(), 1);
    EXPECT_EQ(Text().GetCharCount(), 1);
    EXPECT_TRUE(Stage().GetRootLayerSet()->GetChild("b")) << "b is in the tree again";
    EXPECT_EQ(Engine().m_glyphs[""].m_linePath, "g");
    EXPECT_EQ(Engine().m_glyphs[""].m_linePosition.GetX(), 3);
    EXPECT_TRUE(Engine().m_glyphs["b"].m_homing);
    EXPECT_FALSE(Engine().m_glyphs["a"].m_lineEnabled);
}

} // namespace
} // namespace test
} // namespace tavmere
