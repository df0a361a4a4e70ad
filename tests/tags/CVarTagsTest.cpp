// The "var" tag on a small context of its own: which variables it writes (those of the moment: a load replaces
// them), when it gathers the engine's state, how its random numbers fold into their bounds, how it steps over the
// game's characters, what the state queries store from the sources, and the mistakes it tells.
#include "tags/CVarTags.h"

#include "FakeEngineCalls.h"
#include "FakeTagMistakes.h"

#include "engine/CVarSources.h"
#include "engine/TagFamily.h"
#include "platform/Charset.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereVariables.h"
#include "script/CVariant.h"

#include <gmock/gmock.h>

#include <climits>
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

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The mistakes as the family tests keep them, in the game's character set of the test.
class CFakeVarMistakes : public CFakeTagMistakes
{
public:
    int GetCharset() const override { return charset; }

    int charset = CHARSET::UTF8;
};

// The engine as the "var" tag sees it: a random source that gives what the test sets, and sources that count how
// often they are gathered.
class CFakeVarEngine : public CFakeEngineCalls
{
public:
    int GetRandom() override
    {
        ++draws;
        return draw;
    }
    void CollectVarSources(CVarSources &sources) override
    {
        ++gathered;
        if (fill)
            fill(sources);
    }

    int draw = 0;
    int draws = 0;
    int gathered = 0;
    std::function<void(CVarSources &)> fill;
};

// The context's parts, held before it: the mistakes, variables that a test may replace as a load does, the engine.
struct CFakeVarParts
{
    CFakeVarMistakes mistakes;
    std::shared_ptr<CTavmereVariables> variables = std::make_shared<CTavmereVariables>();
    CFakeVarEngine engine;
};

class CFakeVarContext : public CFakeVarParts, public IVarTagContext
{
public:
    CFakeVarContext() : IVarTagContext(mistakes, variables, engine) {}
};

class VarTagsTest : public ::testing::Test
{
protected:
    // One "var" tag with exactly these parameters, at line 1 of "main.iet", run as the vocabulary runs it.
    void Var(const CScriptBlock::AttributeMap &parameters)
    {
        ASSERT_EQ(CVarTags::GetRows().size(), 1u);
        const CTagFamilyRow &row = CVarTags::GetRows()[0];
        ASSERT_THAT(row.names, ElementsAre(std::string("var")));
        CScriptBlock block("var", 1);
        block.SetAttributes(parameters);
        row.handler(m_context, block, false);
    }

    std::string Value(const std::string &name) { return m_context.variables->GetString(name); }
    bool Exists(const std::string &name) { return m_context.variables->Find(name) != nullptr; }
    std::vector<std::string> List(const std::string &name)
    {
        std::vector<std::string> items;
        const int size = m_context.variables->GetInt(name + ".size");
        for (int i = 0; i < size; ++i)
            items.push_back(Value(name + "." + std::to_string(i)));
        return items;
    }
    std::vector<std::string> &Errors() { return m_context.mistakes.errors; }

    CFakeVarContext m_context;
};

// A load replaces the engine's variables between two tags: each tag writes to those of its moment, by data or by a
// function, and never to the ones it saw before.
TEST_F(VarTagsTest, EachTagWritesTheVariablesOfItsMoment)
{
    Var({{"name", "a"}, {"data", "before"}});
    auto before = std::move(m_context.variables);
    m_context.variables = std::make_unique<CTavmereVariables>();
    Var({{"name", "a"}, {"data", "after"}});
    Var({{"name", "n"}, {"system", "length"}, {"source", "four"}});
    Var({{"name", "e"}, {"system", "explode"}, {"source", "x,y"}});

    EXPECT_EQ(before->GetString("a"), "before");
    EXPECT_EQ(before->Find("n"), nullptr);
    EXPECT_EQ(before->Find("e.size"), nullptr);
    EXPECT_EQ(Value("a"), "after");
    EXPECT_EQ(Value("n"), "4");
    EXPECT_THAT(List("e"), ElementsAre("x", "y"));
    EXPECT_THAT(Errors(), IsEmpty());
}

// A value of the longest a value may take is kept; a byte more is refused at the tag with its name, and the variable
// keeps what it held.
TEST_F(VarTagsTest, DataPastTheLongestValueIsRefusedAtTheTag)
{
    const std::string longest(CVariant::MAX_TEXT_BYTES, 'a');
    Var({{"name", "big"}, {"data", longest}});
    EXPECT_EQ(Value("big").size(), CVariant::MAX_TEXT_BYTES);
    EXPECT_THAT(Errors(), IsEmpty());

    Var({{"name", "big"}, {"data", longest + "b"}});
    EXPECT_EQ(Value("big").size(), CVariant::MAX_TEXT_BYTES);
    EXPECT_THAT(Errors(), ElementsAre("main.iet(1): [var name=\"big\"] refused: the value of data= is 8388609 bytes, "
                                      "more than the 8388608 (8 MiB) a value may take; the variable keeps its value"));
}

// The engine's state (stage, records, backlog, sound, fonts) is gathered for the queries that read it and for no
// other tag: most "var" tags of a game are data and string functions, run in loops.
TEST_F(VarTagsTest, OnlyTheStateQueriesGatherTheEnginesState)
{
    const struct
    {
        CScriptBlock::AttributeMap parameters;
        bool gathers;
        bool stores; // anything under "r"
    } cases[] = {
        {{{"data", "1"}}, false, true},
        // Data wins over a function.
        {{{"data", "1"}, {"system", "screen_width"}}, false, true},
        {{}, false, false},
        {{{"system", "Screen_width"}}, false, false},
        {{{"system", ""}}, false, false},
        {{{"system", "length"}, {"source", "abc"}}, false, true},
        {{{"system", "random"}}, false, true},
        {{{"system", "os"}}, false, true},
        {{{"system", "screen_width"}}, true, false},
        {{{"system", "screen_height"}}, true, false},
        {{{"system", "fullscreen"}}, true, true},
        {{{"system", "get_message_layer_width"}}, true, false},
        {{{"system", "get_message_layer_height"}}, true, false},
        {{{"system", "get_message_tags"}}, true, false},
        {{{"system", "get_backlog_size"}}, true, true},
        {{{"system", "get_backlog_tags"}}, true, false},
        {{{"system", "get_layer_info"}}, true, false},
        {{{"system", "get_sound_info"}}, true, true},
        {{{"system", "get_font"}}, true, true},
    };
    for (const auto &c : cases)
    {
        const std::string shown = c.parameters.count("system") ? c.parameters.at("system") : "(none)";
        m_context.variables = std::make_unique<CTavmereVariables>();
        m_context.engine.gathered = 0;
        CScriptBlock::AttributeMap parameters = c.parameters;
        parameters["name"] = "r";
        Var(parameters);
        EXPECT_EQ(m_context.engine.gathered, c.gathers ? 1 : 0) << shown;
        EXPECT_EQ(Exists("r") || Exists("r.size") || Exists("r.playing"), c.stores) << shown;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

// Each draw of the engine's source folds into lo + draw mod (hi - lo + 1), the span taken in 64 bits.
TEST_F(VarTagsTest, RandomFoldsTheEnginesDrawIntoItsBounds)
{
    const struct
    {
        int draw;
        CScriptBlock::AttributeMap bounds;
        int stored;
    } cases[] = {
        {65535, {}, 65535},
        {10, {{"min", "1"}, {"max", "6"}}, 5},
        {6, {{"min", "1"}, {"max", "6"}}, 1},
        {7, {{"min", "-3"}, {"max", "-1"}}, -2},
        // A missing bound reads as 0.
        {5, {{"max", "2"}}, 2},
        {5, {{"min", "3"}}, 4},
        // An empty span stores the lower bound; a span below empty still gives a remainder from 0 up.
        {12345, {{"min", "10"}, {"max", "9"}}, 10},
        {7, {{"min", "10"}, {"max", "5"}}, 13},
        // The span of the whole int range does not wrap to 0.
        {65535, {{"min", "-2147483648"}, {"max", "2147483647"}}, INT_MIN + 65535},
        // Past the int range the sum wraps as script arithmetic does.
        {1, {{"min", "2147483647"}, {"max", "0"}}, INT_MIN},
    };
    for (const auto &c : cases)
    {
        m_context.engine.draw = c.draw;
        m_context.engine.draws = 0;
        CScriptBlock::AttributeMap parameters = c.bounds;
        parameters["name"] = "r";
        parameters["system"] = "random";
        Var(parameters);
        EXPECT_EQ(m_context.engine.draws, 1) << c.draw;
        EXPECT_EQ(m_context.variables->GetInt("r"), c.stored) << c.draw;
    }
}

// Characters are stepped over by the game's character set: a trail byte that is a delimiter or the escape in one
// set is part of a character in the other.
TEST_F(VarTagsTest, ExplodeTakesCharactersWholeByTheGamesCharacterSet)
{
    const struct
    {
        int charset;
        const char *source;
        const char *delimiter;
        std::vector<std::string> items;
    } cases[] = {
        // "表" 0x95 0x5C and "ソ" 0x83 0x5C: both trail bytes are the backslash.
        {CHARSET::SJIS, "\x95\x5C,\x83\x5C", ",", {"\x95\x5C", "\x83\x5C"}},
        // "ア" is 0x83 0x41.
        {CHARSET::SJIS,
         "\x83\x41"
         "A\x83\x41",
         "A",
         {"\x83\x41", "\x83\x41"}},
        // Read as Shift_JIS, 0x82 and 0x84 would be lead bytes that swallow the "," and the backslash after them.
        {CHARSET::UTF8, "\xe3\x81\x82,\xe3\x81\x84\\,x", ",", {"\xe3\x81\x82", "\xe3\x81\x84,x"}},
        {CHARSET::UTF8, "春、、秋", "、", {"春", "", "秋"}},
    };
    for (const auto &c : cases)
    {
        m_context.mistakes.charset = c.charset;
        m_context.variables = std::make_unique<CTavmereVariables>();
        Var({{"name", "e"}, {"system", "explode"}, {"source", c.source}, {"delimiter", c.delimiter}});
        EXPECT_EQ(List("e"), c.items) << c.source;
    }
    EXPECT_THAT(Errors(), IsEmpty());
}

// The game's own messages name the place alone, in the game's text; the engine's refusals name the tag with the
// result's name, shortened when it is long. Nothing is stored either way.
TEST_F(VarTagsTest, MistakesAreToldAtTheTag)
{
    const std::string longName(300, 'n');
    m_context.variables->SetInt("big.size", 100001);
    const struct
    {
        CScriptBlock::AttributeMap parameters;
        std::string error;
    } cases[] = {
        {{{"name", "r"}, {"system", "substr"}, {"source", "abc"}, {"position", "-1"}, {"length", "1"}},
         "main.iet(1):  positionパラメータまたはlengthパラメータに負の値が設定されています。"},
        {{{"name", "r"}, {"system", "substr"}, {"source", "abc"}, {"position", "2"}, {"length", "2"}},
         "main.iet(1):  positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。"},
        {{{"name", "r"}, {"system", "convert_encoding"}, {"source", "abc"}, {"from", "utf8"}},
         "main.iet(1):  [var system=\"convert_encoding\"] "
         "変換元文字コード(from)または変換先文字コード(to)の指定がありません。"},
        {{{"name", "r"}, {"system", "convert_encoding"}, {"source", "abc"}, {"from", "latin1"}, {"to", "utf8"}},
         "main.iet(1):  [var system=\"convert_encoding\"] "
         "変換元文字コード(from)に未知の文字コードが指定されています。"},
        {{{"name", "r"}, {"system", "convert_encoding"}, {"source", "abc"}, {"from", "utf8"}, {"to", "utf8"}},
         "main.iet(1):  [var system=\"convert_encoding\"] "
         "変換先文字コード(to)に未知の文字コードが指定されています。"},
        {{{"name", "r"}, {"system", "implode"}, {"source", "big"}},
         "main.iet(1): [var name=\"r\"] refused: big.size is 100001, more than the 100000 items a list may have; the "
         "variable keeps its value"},
        {{{"name", "r"}, {"system", "explode"}, {"source", std::string(100000, ',')}},
         "main.iet(1): [var name=\"r\"] refused: source= splits into more than the 100000 items a list may have; "
         "the variables keep their values"},
        {{{"name", longName}, {"system", "implode"}, {"source", "big"}},
         "main.iet(1): [var name=\"" + std::string(200, 'n') +
             "... (300 bytes)\"] refused: big.size is 100001, more than the 100000 items a list may have; the "
             "variable keeps its value"},
    };
    for (const auto &c : cases)
    {
        Errors().clear();
        Var(c.parameters);
        EXPECT_THAT(Errors(), ElementsAre(c.error)) << c.parameters.at("system");
        const std::string &name = c.parameters.at("name");
        EXPECT_FALSE(Exists(name) || Exists(name + ".size")) << c.parameters.at("system");
    }
}

// Without a stage, records, backlog, sound or fonts the state queries store nothing, or what reads as "none".
TEST_F(VarTagsTest, StateQueriesWithoutTheirSourcesStoreNone)
{
    for (const char *system : {"screen_width", "screen_height", "get_message_layer_width", "get_message_layer_height",
                               "get_message_tags", "get_backlog_tags", "get_layer_info"})
    {
        Var({{"name", "r"}, {"system", system}, {"page", "0"}});
        EXPECT_FALSE(Exists("r") || Exists("r.size") || Exists("r.left")) << system;
    }
    Var({{"name", "full"}, {"system", "fullscreen"}});
    Var({{"name", "pages"}, {"system", "get_backlog_size"}});
    Var({{"name", "sound"}, {"system", "get_sound_info"}});
    Var({{"name", "one"}, {"system", "get_sound_info"}, {"id", "door"}});
    Var({{"name", "fonts"}, {"system", "get_font"}});
    EXPECT_EQ(Value("full"), "0");
    EXPECT_EQ(Value("pages"), "0");
    EXPECT_EQ(Value("sound.playing"), "0");
    EXPECT_EQ(Value("sound.gain"), "-1");
    EXPECT_EQ(Value("sound.pan"), "0");
    EXPECT_EQ(Value("sound.size"), "0");
    EXPECT_EQ(Value("one.playing"), "0");
    EXPECT_FALSE(Exists("one.gain"));
    EXPECT_EQ(Value("fonts.size"), "0");
    EXPECT_THAT(Errors(), IsEmpty());
}

// What the queries store from the sources the engine gathers: the screen, the window, the message layer's extent,
// a layer's records and the backlog's pages as comma lists (property sets only with "allfont"), and the fonts
// kept by "vertical" with "monospace" passed on.
TEST_F(VarTagsTest, StateQueriesStoreWhatTheSourcesGive)
{
    std::vector<std::string> askedLayers;
    std::vector<int> askedPages;
    std::vector<bool> askedFixedPitch;
    m_context.engine.fill = [&](CVarSources &sources) {
        sources.hasStage = true;
        sources.screenWidth = 1280;
        sources.screenHeight = 720;
        sources.fullscreen = true;
        sources.messageTextExtent = [](int &width, int &height) {
            width = 300;
            height = 40;
            return true;
        };
        sources.messageRecords = [&](const std::string &layer, std::vector<std::string> &fonts,
                                     std::vector<std::string> &blocks) {
            askedLayers.push_back(layer);
            if (layer == "none")
                return false;
            fonts = {"size=20"};
            blocks = {"print,data,a", "r"};
            return true;
        };
        sources.backlogPages = 2;
        sources.backlogPage = [&](int page, std::vector<std::string> &fonts, std::vector<std::string> &blocks) {
            askedPages.push_back(page);
            fonts = {"size=" + std::to_string(page)};
            blocks = {"page" + std::to_string(page)};
        };
        sources.fontFaces = [&](std::vector<std::string> &faces, bool fixedPitchOnly) {
            askedFixedPitch.push_back(fixedPitchOnly);
            faces = {"MS Gothic", "@MS Gothic", "", "Meiryo"};
        };
    };
    const struct
    {
        CScriptBlock::AttributeMap parameters;
        std::vector<std::string> stored; // N, or N.0 ... by N.size when it is set
    } cases[] = {
        {{{"system", "screen_width"}}, {"1280"}},
        {{{"system", "screen_height"}}, {"720"}},
        {{{"system", "fullscreen"}}, {"1"}},
        {{{"system", "get_message_layer_width"}}, {"300"}},
        {{{"system", "get_message_layer_height"}}, {"40"}},
        {{{"system", "get_message_tags"}}, {"print,data,a", "r"}},
        {{{"system", "get_message_tags"}, {"id", "box"}, {"allfont", "1"}}, {"size=20", "print,data,a", "r"}},
        {{{"system", "get_message_tags"}, {"id", "box"}, {"allfont", "0"}}, {"print,data,a", "r"}},
        {{{"system", "get_message_tags"}, {"id", "none"}}, {}},
        {{{"system", "get_backlog_size"}}, {"2"}},
        {{{"system", "get_backlog_tags"}, {"page", "1"}, {"allfont", "1"}}, {"size=1", "page1"}},
        {{{"system", "get_backlog_tags"}}, {"page0"}},
        {{{"system", "get_backlog_tags"}, {"page", "2"}}, {}},
        {{{"system", "get_backlog_tags"}, {"page", "-1"}}, {}},
        {{{"system", "get_font"}}, {"MS Gothic", "", "Meiryo"}},
        {{{"system", "get_font"}, {"vertical", "1"}, {"monospace", "1"}}, {"@MS Gothic"}},
    };
    for (const auto &c : cases)
    {
        m_context.variables = std::make_unique<CTavmereVariables>();
        CScriptBlock::AttributeMap parameters = c.parameters;
        parameters["name"] = "r";
        Var(parameters);
        const std::vector<std::string> stored =
            Exists("r.size") ? List("r")
                             : (Exists("r") ? std::vector<std::string>{Value("r")} : std::vector<std::string>{});
        EXPECT_EQ(stored, c.stored) << c.parameters.at("system");
    }
    EXPECT_THAT(askedLayers, ElementsAre("", "box", "box", "none"));
    // Pages out of the backlog's count are not asked for.
    EXPECT_THAT(askedPages, ElementsAre(1, 0));
    EXPECT_THAT(askedFixedPitch, ElementsAre(false, true));
    EXPECT_THAT(Errors(), IsEmpty());
}

} // namespace
} // namespace test
} // namespace tavmere
