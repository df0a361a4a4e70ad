// The replay records: keyed merging and removal of layer records, and the order in which a restored game runs
// every kind of record again.
#include "SaveTestSupport.h"

#include <set>

namespace tavmere
{
namespace test
{
namespace
{

// Builds a block with the given tag, attributes and source line. The line defaults to 0, which is
// why most expected texts below end in "@0".
CScriptBlock Block(const std::string &tag, const CScriptBlock::AttributeMap &attributes, int32_t line = 0)
{
    CScriptBlock block(tag, line);
    block.SetAttributes(attributes);
    return block;
}

// Turns each block into the engine's text for it followed by " @" and its line. That lets a test
// compare whole lists as strings, including the line a merged block kept.
std::vector<std::string> Describe(const CSaveData::BlockList &blocks)
{
    std::vector<std::string> texts;
    for (const CScriptBlock &block : blocks)
        texts.push_back(CSaveTestEngine::Describe(block) + " @" + std::to_string(block.GetLine()));
    return texts;
}

// Each case starts from a cleared save and feeds its steps through AddKeyed. It then compares
// every id's list of records, in order, with the expected map.
TEST_F(SaveTest, LayerRecordsMergeByTagAndKeys)
{
    // One AddKeyed call. `keys` names the attributes whose values must also be equal for a
    // recorded block to match. `append` says whether a block that matches nothing is added.
    struct Step
    {
        CScriptBlock block;
        std::set<std::string> keys;
        bool append;
    };
    // `expected` maps each layer id to the descriptions of its records in list order. An id that
    // should get no entry at all is simply absent.
    struct Case
    {
        const char *name;
        std::vector<Step> steps;
        std::map<std::string, std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"two lyprop of one id become one block, the later values winning, at the first one's place and line",
         {{Block("lyprop", {{"id", "a"}, {"left", "1"}, {"alpha", "9"}}, 3), {}, true},
          {Block("lyprop", {{"id", "a"}, {"left", "2"}, {"top", "5"}}, 7), {}, true}},
         {{"a", {"lyprop alpha=9 id=a left=2 top=5 @3"}}}},
        {"lyprop of another id starts a list of its own",
         {{Block("lyprop", {{"id", "a"}, {"left", "1"}}), {}, true},
          {Block("lyprop", {{"id", "b"}, {"left", "2"}}), {}, true}},
         {{"a", {"lyprop id=a left=1 @0"}}, {"b", {"lyprop id=b left=2 @0"}}}},
        {"a finished tween's final value lands in the existing lyprop",
         {{Block("lyc", {{"id", "a"}, {"file", "f"}}), {}, true},
          {Block("lyprop", {{"id", "a"}, {"left", "5"}}), {}, true},
          {Block("lyprop", {{"id", "a"}, {"alpha", "0"}}), {}, true}},
         {{"a", {"lyc file=f id=a @0", "lyprop alpha=0 id=a left=5 @0"}}}},
        {"a block without id is not recorded", {{Block("lyprop", {{"left", "1"}}), {}, true}}, {}},
        {"without a match and without append nothing is added",
         {{Block("lyprop", {{"id", "a"}, {"left", "1"}}), {}, false}},
         {{"a", {}}}},
        {"keyed: same key value merges, another value appends",
         {{Block("lyevent", {{"id", "a"}, {"type", "click"}, {"call", "1"}}), {"type"}, true},
          {Block("lyevent", {{"id", "a"}, {"type", "rollover"}, {"call", "0"}}), {"type"}, true},
          {Block("lyevent", {{"id", "a"}, {"type", "click"}, {"label", "x"}}), {"type"}, true}},
         {{"a", {"lyevent call=1 id=a label=x type=click @0", "lyevent call=0 id=a type=rollover @0"}}}},
        {"keyed: a recorded block lacking the key does not match",
         {{Block("lyevent", {{"id", "a"}, {"call", "1"}}), {"type"}, true},
          {Block("lyevent", {{"id", "a"}, {"type", "click"}}), {"type"}, true}},
         {{"a", {"lyevent call=1 id=a @0", "lyevent id=a type=click @0"}}}},
        {"only the same tag name merges",
         {{Block("lyedit", {{"id", "a"}, {"x", "1"}}), {}, true},
          {Block("lyprop", {{"id", "a"}, {"x", "2"}}), {}, true}},
         {{"a", {"lyedit id=a x=1 @0", "lyprop id=a x=2 @0"}}}},
    };
    for (const Case &c : cases)
    {
        // Clearing before each case keeps the records of one case out of the next.
        Save().Clear();
        for (const Step &step : c.steps)
            Save().LayerRecords().AddKeyed(step.block, step.keys, step.append);
        std::map<std::string, std::vector<std::string>> recorded;
        for (const auto &layer : Save().LayerRecords().GetLists())
            recorded[layer.first] = Describe(layer.second);
        // Streaming the case name tells which case failed.
        EXPECT_EQ(recorded, c.expected) << c.name;
    }
}

// RemoveKeyed takes the layer id, the tag and the attribute values to match, and either the first
// match or all of them. Remove on an id that has no list is checked last.
TEST_F(SaveTest, LayerRecordsAreRemovedFirstMatchOrAll)
{
    // Rebuilds the same five records before each case. The key list includes "x", which no event
    // has, so the second "click" finds no match and is appended as a separate block, the rule the
    // keyed case above shows.
    auto fill = [this]() {
        Save().Clear();
        for (const char *type : {"click", "rollover", "click"})
            Save().LayerRecords().AddKeyed(Block("lyevent", {{"id", "a"}, {"type", type}}), {"type", "id", "x"}, true);
        Save().LayerRecords().Add(Block("lytween", {{"id", "a"}, {"param", "left"}}), true);
        // Pushed straight onto the list rather than recorded, giving two lytween blocks of one id
        // beside each other.
        Save().LayerRecords().GetLists()["a"].push_back(Block("lytween", {{"id", "a"}, {"param", "top"}}));
    };
    struct Case
    {
        const char *name;
        std::string tag;
        CScriptBlock::AttributeMap keys;
        // True removes every matching block; false removes only the first.
        bool all;
        std::vector<std::string> left;
    };
    // The cases trace the fill above. "every click event" drops both click events and leaves
    // rollover and the two tweens. A key the events lack matches none, so all five stay.
    const std::vector<Case> cases = {
        {"first lytween only",
         "lytween",
         {},
         false,
         {"lyevent id=a type=click @0", "lyevent id=a type=rollover @0", "lyevent id=a type=click @0",
          "lytween id=a param=top @0"}},
        {"every lytween",
         "lytween",
         {},
         true,
         {"lyevent id=a type=click @0", "lyevent id=a type=rollover @0", "lyevent id=a type=click @0"}},
        {"every click event",
         "lyevent",
         {{"type", "click"}},
         true,
         {"lyevent id=a type=rollover @0", "lytween id=a param=left @0", "lytween id=a param=top @0"}},
        {"a key the blocks lack removes nothing",
         "lyevent",
         {{"label", "x"}},
         true,
         {"lyevent id=a type=click @0", "lyevent id=a type=rollover @0", "lyevent id=a type=click @0",
          "lytween id=a param=left @0", "lytween id=a param=top @0"}},
    };
    for (const Case &c : cases)
    {
        fill();
        Save().LayerRecords().RemoveKeyed("a", c.tag, c.keys, c.all);
        // `operator[]` on the map would create an empty list if "a" were gone, so an empty result
        // would still compare.
        EXPECT_EQ(Describe(Save().LayerRecords().GetLists()["a"]), c.left) << c.name;
    }
    fill();
    // An id with no records: nothing is removed and "a" keeps all five blocks.
    Save().LayerRecords().Remove("none", "lytween", true);
    EXPECT_EQ(Save().LayerRecords().GetLists()["a"].size(), 5u);
}

TEST_F(SaveTest, ClearEmptiesEveryListAndStopsTheMusic)
{
    // Every kind of record and the music state are filled first, so each check below shows that
    // the boot emptied it.
    Save().PageRecords().messages["a"].push_back(CScriptBlock("print"));
    Save().PageRecords().fontStacks["a"].push_back(CFontProperty());
    Save().PageRecords().carriedIndents["a"] = CScriptBlock("indent");
    Save().PageRecords().pageIndents["a"] = CScriptBlock("indent");
    Save().LayerRecords().Add(Block("lyc", {{"id", "a"}}), true);
    Save().GetSoundRecords()["1"] = CScriptBlock("seplay");
    Save().SetMusicPlaying(true);
    Save().GetMusicBlock() = CScriptBlock("splay");
    // A boot clears the records.
    Write("main.iet", "[stop]\n");
    // Boot, like SaveGame and Load throughout these tests, returns false when it succeeds.
    ASSERT_FALSE(Engine().Boot());
    EXPECT_TRUE(Save().PageRecords().messages.empty());
    EXPECT_TRUE(Save().PageRecords().fontStacks.empty());
    EXPECT_TRUE(Save().PageRecords().carriedIndents.empty());
    EXPECT_TRUE(Save().PageRecords().pageIndents.empty());
    EXPECT_TRUE(Save().LayerRecords().GetLists().empty());
    EXPECT_TRUE(Save().GetSoundRecords().empty());
    EXPECT_FALSE(Save().IsMusicPlaying());
    EXPECT_TRUE(Save().GetMusicBlock().GetTagName().empty());
}

TEST_F(SaveTest, ARestoredGameRunsItsRecordsInTheirOrder)
{
    // Playing a stopping script leaves a booted, idle engine whose records are then set by hand.
    Play("[stop]\n");
    CSaveData &save = Save();
    // The last of "scein"/"sceout" in a layer's messages decides its page. "a" ends with sceout,
    // so it becomes "page a hidden"; "b" ends with scein, so "shown"; "c" has neither and is
    // shown.
    save.PageRecords().messages["a"] = {Block("print", {{"data", "A"}}), CScriptBlock("scein"), CScriptBlock("sceout")};
    save.PageRecords().messages["b"] = {CScriptBlock("sceout"), Block("print", {{"data", "B"}}), CScriptBlock("scein")};
    save.PageRecords().messages["c"] = {Block("print", {{"data", "C"}})};
    CFontProperty large;
    large.m_size = 30;
    // Only "a" gets a "font size 30" line: its stack ends with the large font, while "b"'s empty
    // stack produces no font step.
    save.PageRecords().fontStacks["a"] = {CFontProperty(), large};
    save.PageRecords().fontStacks["b"] = {};
    save.PageRecords().carriedIndents["b"] = Block("indent", {{"x", "1"}});
    // "a" sorts first, but its edit reads the layer "b" made.
    save.LayerRecords().GetLists()["a"] = {Block("lyc", {{"id", "a"}}), Block("lyedit", {{"id", "a"}, {"src", "b"}})};
    save.LayerRecords().GetLists()["b"] = {Block("lyc", {{"id", "b"}}), Block("lyprop", {{"id", "b"}, {"left", "3"}})};
    // Each glyph path set here becomes one "hide" step after the layer records.
    Engine().m_glyphs["a"].m_linePath = "glyph.line";
    Engine().m_glyphs["b"].m_pagePath = "glyph.page";
    save.SetMusicPlaying(true);
    save.GetMusicBlock() = Block("splay", {{"file", "theme"}});
    save.GetSoundRecords()["1"] = Block("seplay", {{"id", "1"}, {"loop", "1"}});
    // An empty sound record is kept by the save but produces no replay step.
    save.GetSoundRecords()["2"] = CScriptBlock();
    // Listed as b then a, yet the attach steps run a then b. The current layer "b" is selected
    // again before the layer records run and ends up in "s.current_message_layer".
    Engine().attached = {"b", "a"};
    Engine().m_messageLayer = "b";
    // False leaves the backlog out of the save.
    ASSERT_FALSE(save.SaveGame("slot.dat", false));

    const std::unique_ptr<CSaveTestEngine> loader = MakeEngine();
    // The loader starts with nothing attached, so each "select ... 1" must come from the save.
    loader->attached = {};
    ASSERT_FALSE(loader->GetServices().saveData->Load("slot.dat"));
    // Phases in order: attach, fonts, carried indents, each layer's messages with its page state,
    // the current layer, creation records ("lyc") before the others, glyph hides, music, then
    // sounds.
    const std::vector<std::string> expected = {
        "select \"a\" 1",
        "select \"b\" 1",
        "select \"a\" 0",
        "font size 30",
        "select \"b\" 0",
        "indent x=1 (replay)",
        "select \"a\" 0",
        "print data=A (replay)",
        "page \"a\" hidden",
        "select \"b\" 0",
        "print data=B (replay)",
        "page \"b\" shown",
        "select \"c\" 0",
        "print data=C (replay)",
        "page \"c\" shown",
        "select \"b\" 0",
        "lyc id=a (replay)",
        "lyc id=b (replay)",
        "lyedit id=a src=b (replay)",
        "lyprop id=b left=3 (replay)",
        "hide glyph.line",
        "hide glyph.page",
        "splay file=theme (replay)",
        "seplay id=1 loop=1 (replay)",
    };
    EXPECT_EQ(loader->ran, expected);
    EXPECT_EQ(loader->GetVariables().GetString("s.current_message_layer"), "b");
    // The font stacks are the ones each page began with; the layers the boot made keep the boot's stack until
    // their first page break gives them one.
    ASSERT_EQ(loader->GetServices().messageText.m_fontStacks.size(), 4u);
    for (const char *booted : {"", "backlog"})
    {
        ASSERT_EQ(loader->GetServices().messageText.m_fontStacks[booted].size(), 1u) << booted;
        EXPECT_EQ(loader->GetServices().messageText.m_fontStacks[booted].front().m_size, CFontProperty().m_size);
    }
    ASSERT_EQ(loader->GetServices().messageText.m_fontStacks["a"].size(), 2u);
    EXPECT_EQ(loader->GetServices().messageText.m_fontStacks["a"].back().m_size, 30);
    EXPECT_TRUE(loader->GetServices().messageText.m_fontStacks["b"].empty());
    // The restored records are those saved; replaying recorded nothing more.
    EXPECT_EQ(Describe(loader->GetServices().layerRecords.GetLists()["b"]),
              Describe(save.LayerRecords().GetLists()["b"]));
    EXPECT_EQ(loader->GetServices().saveData->GetSoundRecords().size(), 2u);
    EXPECT_EQ(loader->GetStatus(), STATUS::STOP);
}

TEST_F(SaveTest, LoopingSoundsAndMusicComeBackAndOneShotsDoNot)
{
    // Sound 2 has no loop attribute and sound 3 has loop=0, so only the rain comes back. The music
    // without a loop attribute is restored.
    Play("[seplay id=1 file=rain loop=1]\n[seplay id=2 file=door]\n[seplay id=3 file=bell loop=0]\n"
         "[splay file=theme]\n[stop]\n");
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    const std::unique_ptr<CSaveTestEngine> loader = MakeEngine();
    ASSERT_FALSE(loader->GetServices().saveData->Load("slot.dat"));
    EXPECT_EQ(loader->ran, (std::vector<std::string>{"select \"\" 0", "splay file=theme (replay)",
                                                     "seplay file=rain id=1 loop=1 (replay)"}));

    // Music that does not loop is not restored.
    ReplaceEngine();
    Play("[splay file=jingle loop=0]\n[stop]\n");
    ASSERT_FALSE(Save().SaveGame("slot.dat", false));
    loader->ran.clear();
    ASSERT_FALSE(loader->GetServices().saveData->Load("slot.dat"));
    // Only the default layer's select remains: the music with loop=0 is not replayed.
    EXPECT_EQ(loader->ran, std::vector<std::string>{"select \"\" 0"});
}

} // namespace
} // namespace test
} // namespace tavmere
