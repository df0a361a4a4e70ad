// What a tag reads of its parameters, from the vocabulary's parameter column: the forms of that column, names with
// a number, the parser's own names, the parameters an event block hands to its handler, and the name a misspelt
// parameter most likely meant.
#include "engine/TagParameters.h"

#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TagParameters, TheColumnNamesPlainNamesNumberedNamesGroupsOtherTagsAndAny)
{
    const CTagParameters plain = CTagParameters::Parse("id  file\tkey#");
    EXPECT_THAT(plain.GetNames(), ElementsAre("file", "id", "key#"));
    EXPECT_FALSE(plain.TakesAny());
    EXPECT_FALSE(plain.HandsOn());
    for (const char *read : {"id", "file", "key0", "key12"})
        EXPECT_TRUE(plain.Reads(read)) << read;
    // Only a name followed by digits alone is a numbered name; the bare stem is not.
    for (const char *unread : {"ID", "files", "key", "key1a", "0", "key#", "mask"})
        EXPECT_FALSE(plain.Reads(unread)) << unread;
    // The parser's own parameters begin with a byte no scenario writes.
    EXPECT_TRUE(plain.Reads("\x0bindex"));

    const CTagParameters groups = CTagParameters::Parse("<font> <layer>");
    for (const char *read :
         {"rubysize", "shadowcolor", "entireanchory", "style", "align", "anchorx", "reversey", "clip"})
        EXPECT_TRUE(groups.Reads(read)) << read;
    const CTagParameters event = CTagParameters::Parse("id <event>");
    EXPECT_TRUE(event.HandsOn());
    EXPECT_THAT(event.GetNames(), ElementsAre("call", "file", "handler", "id", "label"));
    // Another tag's parameters, as its own row of the vocabulary gives them.
    EXPECT_EQ(CTagParameters::Parse("=seplay").GetNames(), CTagParameters::Find("seplay")->GetNames());
    EXPECT_TRUE(CTagParameters::Parse("function *").Reads("anything"));
}

TEST(TagParameters, EveryNameOfTheVocabularyHasItsParametersAndOthersHaveNone)
{
    ASSERT_NE(CTagParameters::Find("lyc"), nullptr);
    EXPECT_TRUE(CTagParameters::Find("lyc")->Reads("color"));
    EXPECT_FALSE(CTagParameters::Find("lyc")->Reads("left")) << "positions belong to lyprop";
    EXPECT_EQ(CTagParameters::Find("sstop")->GetNames(), CTagParameters::Find("sfadeout")->GetNames());
    EXPECT_TRUE(CTagParameters::Find("load")->Reads("vague")) << "the parameters of trans";
    EXPECT_TRUE(CTagParameters::Find("httppost")->Reads("value3"));
    EXPECT_TRUE(CTagParameters::Find("statusbar")->TakesAny());
    EXPECT_TRUE(CTagParameters::Find("setonclick")->HandsOn());
    EXPECT_EQ(CTagParameters::Find("LYC"), nullptr);
    EXPECT_EQ(CTagParameters::Find("mymacro"), nullptr);
}

TEST(TagParameters, TheNearestNameIsOneEditAwayInAShortNameAndTwoInALongerOne)
{
    struct Case
    {
        const char *tag;
        const char *written;
        const char *meant;
    };
    const Case cases[] = {
        {"lyc", "colour", "color"},
        {"wait", "tiem", "time"}, // neighbours swapped
        {"lyprop", "alpah", "alpha"},
        {"font", "sise", "size"},
        {"lyc", "ID", "id"}, // capitals
        {"slider", "backgroundpath", "background_path"},
        {"font", "heigth", "height"},
        {"httpget", "heder_key2", "header_key2"}, // numbered names keep their number
        {"httpget", "heder_key", "header_key0"},
        {"lyc", "lft", ""}, // no near name of lyc ("left" is lyprop's)
        {"wait", "duration", ""},
        {"font", "bold", ""},
        {"lyc", "x", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CTagParameters::Find(c.tag)->Nearest(c.written), c.meant) << c.tag << " " << c.written;
    // A handler's parameters are candidates too.
    EXPECT_EQ(CTagParameters::Find("link")->Nearest("colr", CTagParameters::Find("font")), "color");
}

TEST(TagParameters, NameDistanceCountsInsertionsDeletionsReplacementsAndSwaps)
{
    struct Case
    {
        const char *a;
        const char *b;
        size_t distance;
    };
    const Case cases[] = {
        {"", "", 0},         {"time", "time", 0},    {"Time", "tIME", 0}, {"", "abc", 3},
        {"abc", "", 3},      {"colour", "color", 1}, {"lft", "left", 1},  {"tiem", "time", 1},
        {"sise", "size", 1}, {"ab", "ba", 1},        {"abcd", "badc", 2}, {"kitten", "sitting", 3},
        {"ca", "abc", 3},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(NameDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(NameDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

// What FindUnreadParameters tells of each block; a handler is a tag when the vocabulary has it.
std::vector<std::string> Told(const std::string &tag, const std::map<std::string, std::string> &parameters)
{
    std::vector<std::string> told;
    for (const CUnreadParameter &unread : FindUnreadParameters(
             tag, parameters, [](const std::string &name) { return CTagParameters::Find(name) != nullptr; }))
        told.push_back(unread.key + ": " + unread.told);
    return told;
}

TEST(UnreadParameters, AreToldWithTheParameterAsWrittenAndTheOneMeant)
{
    EXPECT_THAT(
        Told("lyc", {{"id", "a"}, {"colour", "ff0000"}, {"lft", "5"}}),
        ElementsAre("colour: [lyc colour=\"ff0000\"] lyc has no parameter \"colour\" (did you mean \"color\"?): "
                    "it is ignored",
                    "lft: [lyc lft=\"5\"] lyc has no parameter \"lft\": it is ignored"));
    // A word without "=" is kept under its position.
    EXPECT_THAT(Told("lyprop", {{"id", "a"}, {"0", "visible"}, {"1", "bold"}}),
                ElementsAre("0: [lyprop visible] the parameter \"visible\" is written without \"=\" and a value: it is "
                            "ignored",
                            "1: [lyprop bold] lyprop has no parameter \"bold\": it is ignored"));
    EXPECT_THAT(Told("lyc", {{"id", "a"}, {"file", "x.png"}, {"\x0bindex", "3"}}), IsEmpty());
    // A tag whose "]" was left out took the text after it: that is told already.
    EXPECT_THAT(Told("font", {{"size", "30"}, {"0", "Big"}, {"1", "words.[rt"}}), IsEmpty());
    EXPECT_THAT(Told("calllua", {{"function", "f"}, {"anything", "1"}}), IsEmpty());
    EXPECT_THAT(Told("unknown", {{"anything", "1"}}), IsEmpty()) << "a macro reads what it likes";
}

TEST(UnreadParameters, AnEventBlockHandsItsParametersToItsHandler)
{
    // A macro (or a tag of the game's Lua) as handler may read any of them.
    EXPECT_THAT(Told("link", {{"label", "a"}, {"handler", "mymacro"}, {"colr", "ff"}}), IsEmpty());
    // A tag of the engine's reads its own.
    EXPECT_THAT(Told("link", {{"label", "a"}, {"handler", "font"}, {"color", "ff"}}), IsEmpty());
    EXPECT_THAT(Told("link", {{"label", "a"}, {"handler", "font"}, {"colr", "ff"}}),
                ElementsAre("colr: [link colr=\"ff\"] neither link nor its handler font has a parameter \"colr\" (did "
                            "you mean \"color\"?): it is ignored"));
    EXPECT_THAT(Told("link", {{"label", "a"}, {"handler", "calllua"}, {"function", "f"}, {"x", "1"}}), IsEmpty());
    // Without a handler nothing reads them.
    EXPECT_THAT(Told("setonclick", {{"id", "b"}, {"lable", "a"}}),
                ElementsAre("lable: [setonclick lable=\"a\"] setonclick has no parameter \"lable\" (did you mean "
                            "\"label\"?): it is ignored"));
    // A tag that is no event block hands nothing on.
    EXPECT_THAT(Told("lyc", {{"id", "a"}, {"handler", "font"}, {"color", "ff"}}),
                ElementsAre("handler: [lyc handler=\"font\"] lyc has no parameter \"handler\": it is ignored"));
}

} // namespace
} // namespace tavmere
