// The engine's variable store: frame lookups, write rules and the dirty flag, and the saved forms.
#include "script/CTavmereVariables.h"

#include "../foundation/SerializerTestUtil.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tavmere
{
namespace
{

using tavmere_test::Bytes;
using tavmere_test::Cat;
using tavmere_test::Text;
using tavmere_test::U32;

std::map<std::string, std::string> All(CTavmereVariables &vars)
{
    std::map<std::string, std::string> all;
    vars.GetAll(all);
    return all;
}

TEST(CTavmereVariablesTest, TopFrameAnswersReadsButWritesGoToTheStore)
{
    CTavmereVariables vars;
    vars.SetInt("x", 1);
    vars.SetInt("y", 2);
    EXPECT_EQ(vars.GetLocalFrame(), nullptr);

    CTavmereVariables *lower = vars.PushLocalFrame();
    lower->CVariables::SetInt("y", 20);
    lower->CVariables::SetInt("z", 30);
    CTavmereVariables *top = vars.PushLocalFrame();
    EXPECT_EQ(vars.GetLocalFrame(), top);
    top->CVariables::SetInt("x", 10);

    EXPECT_EQ(vars.GetInt("x"), 10); // top frame
    EXPECT_EQ(vars.GetInt("y"), 2);  // deeper frames never answer
    EXPECT_EQ(vars.GetString("z"), "");
    EXPECT_EQ(vars.Find("z"), nullptr);

    vars.SetInt("x", 5); // the own table, not the frame
    EXPECT_EQ(vars.GetInt("x"), 10);
    EXPECT_EQ(top->GetInt("x"), 10);

    vars.PopLocalFrame();
    EXPECT_EQ(vars.GetLocalFrame(), lower);
    EXPECT_EQ(vars.GetInt("x"), 5);
    EXPECT_EQ(vars.GetInt("y"), 20);
    vars.PopLocalFrame();
    vars.PopLocalFrame(); // nothing left: no effect
    EXPECT_EQ(vars.GetInt("y"), 2);
    EXPECT_EQ(All(vars), (std::map<std::string, std::string>{{"x", "5"}, {"y", "2"}}));
}

TEST(CTavmereVariablesTest, EveryPushedFrameStartsEmpty)
{
    // Frames of earlier calls must leave nothing behind: no variables, no quote characters, no frames.
    CTavmereVariables vars;
    vars.SetCharset(CHARSET::UTF8);
    vars.SetString("n", "store");
    for (int round = 0; round < 3; ++round)
    {
        CTavmereVariables *frame = vars.PushLocalFrame();
        EXPECT_EQ(frame->Find("n"), nullptr) << round;
        EXPECT_TRUE(frame->GetQuoteCharacters().empty()) << round;
        EXPECT_EQ(frame->GetLocalFrameCount(), 0u) << round;
        EXPECT_EQ(frame->GetCharset(), CHARSET::UTF8) << round;
        EXPECT_EQ(vars.GetString("n"), "store") << round;
        frame->CVariables::SetString("n", "local");
        frame->AddQuoteCharacter('\'');
        frame->PushLocalFrame();
        EXPECT_EQ(vars.GetString("n"), "local");
        vars.PopLocalFrame();
    }
    EXPECT_EQ(vars.GetLocalFrameCount(), 0u);
    EXPECT_EQ(vars.GetString("n"), "store");
}

TEST(CTavmereVariablesTest, ExpressionsSeeFramesAndCreateInTheStore)
{
    CTavmereVariables vars;
    vars.AddQuoteCharacter('\'');
    vars.PushLocalFrame()->CVariables::SetInt("n", 3);
    EXPECT_EQ(vars.Compute("n*2"), "6");
    EXPECT_EQ(vars.Compute("g.new+1"), "1");
    EXPECT_TRUE(vars.IsDirty()); // creating a missing "g." name marks the global data
    vars.PopLocalFrame();
    EXPECT_EQ(All(vars), (std::map<std::string, std::string>{{"g.new", "0"}}));
}

TEST(CTavmereVariablesTest, DirtyFlagFollowsChangedGlobals)
{
    struct Step
    {
        const char *name;
        const char *text; // null: write the integer
        int32_t value;
        bool dirtyAfter;
    };
    const Step steps[] = {
        {"x", nullptr, 1, false},     {"s.sys", "a", 0, false},     {"g.a", nullptr, 0, true},
        {"reset", nullptr, 0, false}, {"g.a", nullptr, 0, false}, // same value: nothing happens
        {"g.a", "0", 0, false},                                   // the text of the same integer is equal
        {"g.a", "00", 0, true},                                   // a different text is a change
        {"reset", nullptr, 0, false}, {"g.a", nullptr, 0, false}, // "00" equals the integer 0
        {"g.b", "t", 0, true},        {"reset", nullptr, 0, false}, {"g.b", "t", 0, false},
        {"G.c", nullptr, 1, false},   {"g", nullptr, 1, false},
    };
    CTavmereVariables vars;
    for (const auto &s : steps)
    {
        if (std::string(s.name) == "reset")
            vars.SetDirty(false);
        else if (s.text)
            vars.SetString(s.name, s.text);
        else
            vars.SetInt(s.name, s.value);
        EXPECT_EQ(vars.IsDirty(), s.dirtyAfter) << s.name;
    }
    // Erasing and frame writes never set it.
    vars.Erase("g.a");
    vars.PushLocalFrame()->SetInt("g.z", 1);
    EXPECT_FALSE(vars.IsDirty());
}

Bytes SaveGame(const CTavmereVariables &vars)
{
    CSerializer archive;
    vars.Save(archive);
    return tavmere_test::ToBytes(archive.GetBuffer());
}

void LoadGame(CTavmereVariables &vars, const Bytes &bytes)
{
    CSerializer archive;
    archive.SetBuffer(tavmere_test::ToMemory(bytes));
    vars.Load(archive);
}

TEST(CTavmereVariablesTest, GameSaveByteLayout)
{
    CTavmereVariables vars;
    vars.AddQuoteCharacter('\'');
    vars.SetInt("n", 7);
    vars.SetInt("g.x", 1);
    vars.SetString("s.y", "2");
    vars.SetString("t.z", "3");
    // Field 1: one byte 0x27; field 2: one pair ("n", "7"); field 3: no frames. Index of three pairs: 28 bytes.
    const Bytes expected = Cat({U32(3), U32(1), U32(28), U32(2), U32(33), U32(3), U32(47), //
                                U32(1), Bytes{0x27},                                       //
                                U32(1), U32(1), Text("n"), U32(1), Text("7"),              //
                                U32(0)});
    EXPECT_EQ(SaveGame(vars), expected);
}

TEST(CTavmereVariablesTest, GameSaveRoundTripWithFrames)
{
    CTavmereVariables vars;
    vars.AddQuoteCharacter('\'');
    vars.SetInt("a", -4);
    vars.SetString("b", "text");
    vars.SetInt("g.keep", 1);
    vars.PushLocalFrame()->CVariables::SetInt("l1", 1);
    vars.PushLocalFrame()->CVariables::SetString("l2", "two");
    const Bytes saved = SaveGame(vars);

    CTavmereVariables loaded;
    loaded.SetInt("g.old", 1);
    loaded.SetInt("s.old", 1);
    loaded.SetInt("stale", 1);
    loaded.SetDirty(false);
    LoadGame(loaded, saved);
    // Every variable that was there is gone, "g." and "s." included; values come back as texts.
    EXPECT_EQ(All(loaded), (std::map<std::string, std::string>{{"a", "-4"}, {"b", "text"}}));
    EXPECT_TRUE(loaded.Find("a")->IsString());
    EXPECT_FALSE(loaded.IsDirty());
    EXPECT_TRUE(loaded.IsQuoteCharacter('\''));
    ASSERT_EQ(loaded.GetLocalFrameCount(), 2u);
    EXPECT_EQ(loaded.GetString("l2"), "two");
    loaded.PopLocalFrame();
    EXPECT_EQ(loaded.GetInt("l1"), 1);
    EXPECT_EQ(loaded.Compute("'x'"), "x");
}

TEST(CTavmereVariablesTest, AbsentFieldsKeepQuotesAndFrames)
{
    CTavmereVariables vars;
    vars.AddQuoteCharacter('"');
    vars.PushLocalFrame();
    vars.SetInt("v", 1);
    LoadGame(vars, Cat({U32(1), U32(2), U32(12), U32(1), U32(1), Text("w"), U32(1), Text("2")}));
    EXPECT_TRUE(vars.IsQuoteCharacter('"'));
    EXPECT_EQ(vars.GetLocalFrameCount(), 1u);
    EXPECT_EQ(All(vars), (std::map<std::string, std::string>{{"w", "2"}}));
}

TEST(CTavmereVariablesTest, PrefixedSaveAndLoad)
{
    CTavmereVariables vars;
    vars.SetInt("g.a", 3);
    vars.SetInt("ga", 4);
    vars.SetInt("s.b", 5);
    CSerializer out;
    vars.SaveWithPrefix(out, "g.", 7);
    const Bytes bytes = tavmere_test::ToBytes(out.GetBuffer());
    EXPECT_EQ(bytes, Cat({U32(1), U32(7), U32(12), U32(1), U32(3), Text("g.a"), U32(1), Text("3")}));

    CTavmereVariables other;
    other.SetInt("g.a", 1);
    other.SetInt("g.other", 2);
    other.SetDirty(false);
    CSerializer in;
    in.SetBuffer(tavmere_test::ToMemory(bytes));
    other.LoadValues(in, 7);
    other.LoadValues(in, 8); // absent: nothing
    EXPECT_EQ(All(other), (std::map<std::string, std::string>{{"g.a", "3"}, {"g.other", "2"}}));
    EXPECT_FALSE(other.IsDirty());
}

TEST(CTavmereVariablesTest, DamagedSavesDoNotCrash)
{
    const Bytes damaged[] = {
        Cat({U32(1), U32(3), U32(12), U32(0x7FFFFFF0)}),            // frame count far beyond the data
        Cat({U32(1), U32(3), U32(12), U32(1), U32(0x7FFFFFF0)}),    // frame length beyond the data
        Cat({U32(1), U32(2), U32(12), U32(3), U32(99), Text("a")}), // name longer than the data
        Cat({U32(1), U32(1), U32(12), U32(5), Bytes{1, 2}}),
    };
    for (const auto &bytes : damaged)
    {
        CTavmereVariables vars;
        LoadGame(vars, bytes);
    }
}

// What the store counts against its bounds: each variable's name, its text and ENTRY_BYTES, in every table.
size_t Cost(const std::string &name, size_t textBytes)
{
    return name.size() + textBytes + CTavmereVariables::ENTRY_BYTES;
}

// The error lines logged while it lives.
struct CErrorLines
{
    CErrorLines()
    {
        SetLogSink([this](int level, const std::string &line) {
            if (level == LOG_ERROR)
                lines.push_back(line);
        });
    }
    ~CErrorLines() { SetLogSink(nullptr); }
    CErrorLines(const CErrorLines &) = delete;
    CErrorLines &operator=(const CErrorLines &) = delete;

    mutable std::vector<std::string> lines;
};

// Each store of the table is checked against the bound it names, from the same start: the values of 8 MiB the bound
// leaves room for are stored, the next is refused whole (the variable keeps what it held, a new one is not made),
// with a line naming it, and the count never passes the bound. Erasing gives the room back.
TEST(CTavmereVariablesTest, StoresPastTheBoundsAreRefusedAndTheVariableKeepsItsValue)
{
    const CErrorLines errors;
    std::vector<std::string> &lines = errors.lines;
    const std::string value(CVariant::MAX_TEXT_BYTES, 'v');
    const struct
    {
        const char *prefix;
        size_t kept;       // values of 8 MiB stored before the refusal
        const char *bound; // the words of the refusal's line
    } cases[] = {
        {"", 5, "more than the 50331648 (48 MiB) they may hold together"},
        {"t.", 5, "more than the 50331648 (48 MiB) they may hold together"},
        {"g.", 1, "the \"g.\" variables to"},
        {"s.", 1, "the \"s.\" variables to"},
    };
    for (const auto &c : cases)
    {
        lines.clear();
        CTavmereVariables vars;
        const std::string prefix = c.prefix;
        for (size_t i = 0; i < c.kept; ++i)
            vars.SetString(prefix + "v" + std::to_string(i), value);
        EXPECT_TRUE(lines.empty()) << prefix << (lines.empty() ? "" : lines[0]);
        const size_t before = vars.GetTotalBytes();
        EXPECT_EQ(before, c.kept * Cost(prefix + "v0", value.size())) << prefix;

        const std::string refused = prefix + "v" + std::to_string(c.kept);
        vars.SetString(refused, value);
        EXPECT_EQ(vars.Find(refused), nullptr) << prefix;
        vars.SetInt(refused, 1);
        vars.SetString(refused, "short");
        ASSERT_NE(vars.Find(refused), nullptr) << prefix;
        vars.SetString(refused, value);
        EXPECT_EQ(vars.GetString(refused), "short") << prefix;
        ASSERT_EQ(lines.size(), 2u) << prefix;
        EXPECT_NE(lines[1].find("refused: storing \"" + refused + "\" would bring "), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find(c.bound), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find("; the variable keeps its value"), std::string::npos) << lines[1];
        EXPECT_LE(vars.GetTotalBytes(), CTavmereVariables::MAX_TOTAL_BYTES) << prefix;

        // Room given back by erasing one, by erasing a list, by emptying the store.
        vars.Erase(prefix + "v0");
        vars.SetString(refused, value);
        EXPECT_EQ(vars.GetString(refused).size(), value.size()) << prefix;
        vars.Erase("");
        EXPECT_EQ(vars.GetTotalBytes(), 0u) << prefix;
    }

    // A text past the longest a value takes, whatever room is left.
    lines.clear();
    CTavmereVariables vars;
    vars.SetString("x", "kept");
    vars.SetString("x", value + "!");
    EXPECT_EQ(vars.GetString("x"), "kept");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused: a text of 8388609 bytes for \"x\", more than the 8388608 (8 MiB) a value may "
                            "take; the variable keeps its value"),
              std::string::npos)
        << lines[0];
}

// The local frames count against the same bound as the store, and give their room back when they are popped; a
// loaded game is counted as it is read, so that the bound holds after a load as before.
TEST(CTavmereVariablesTest, FramesAndLoadedGamesCountAgainstTheBound)
{
    SetLogSink([](int, const std::string &) {});
    struct RestoreSink
    {
        ~RestoreSink() { SetLogSink(nullptr); }
    } restoreSink;
    const std::string value(CVariant::MAX_TEXT_BYTES, 'v');
    CTavmereVariables vars;
    vars.SetString("a", value);
    vars.SetString("b", value);
    CTavmereVariables *frame = vars.PushLocalFrame();
    frame->SetString("c", value);
    frame->SetString("d", value);
    EXPECT_EQ(vars.GetTotalBytes(), 4 * Cost("a", value.size()));
    vars.SetString("e", value);
    // Five of 8 MiB fill the store: the sixth, in the frame or the store, is refused.
    frame->SetString("f", value);
    vars.SetString("g", value);
    EXPECT_EQ(frame->Find("f"), nullptr);
    EXPECT_EQ(vars.Find("g"), nullptr);

    const Bytes saved = SaveGame(vars);
    CTavmereVariables loaded;
    LoadGame(loaded, saved);
    EXPECT_EQ(loaded.GetTotalBytes(), vars.GetTotalBytes());
    loaded.SetString("g", value);
    EXPECT_EQ(loaded.Find("g"), nullptr);

    vars.PopLocalFrame();
    EXPECT_EQ(vars.GetTotalBytes(), 3 * Cost("a", value.size()));
    vars.SetString("g", value);
    EXPECT_EQ(vars.GetString("g").size(), value.size());
    // A reused frame starts empty and uncounted.
    vars.PushLocalFrame()->SetString("c", "x");
    EXPECT_EQ(vars.GetTotalBytes(), 4 * Cost("a", value.size()) + Cost("c", 1));
}

// The "g." and "s." variables have bounds of their own, outside the game's: a full game beside full "g." and "s."
// variables. A file that holds more than a bound allows (an older engine had none) is read whole, and raises that
// bound for the store to what it brought and 1 MiB more, so that the next stores succeed; emptying the store drops
// the raise.
TEST(CTavmereVariablesTest, TheScopesHaveBoundsOfTheirOwnAndAFilePastABoundRaisesIt)
{
    const CErrorLines errors;
    std::vector<std::string> &lines = errors.lines;
    const std::string value(CVariant::MAX_TEXT_BYTES, 'v');
    CTavmereVariables full;
    for (const char *name : {"a", "b", "c", "d", "t.e", "g.a", "s.a"})
        full.SetString(name, value);
    EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
    EXPECT_EQ(full.GetGameBytes(), 5 * Cost("a", value.size()) + 2);
    full.SetString("f", value);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused: storing \"f\" would bring the variables of the game (all but \"g.\" and \"s.\") "
                            "to "),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("more than the 50331648 (48 MiB) they may hold together"), std::string::npos) << lines[0];

    // A game save of seven values of 8 MiB, put past the store's check into the plain table.
    CTavmereVariables old;
    for (int i = 0; i < 7; ++i)
        old.CVariables::SetString("v" + std::to_string(i), value);
    CTavmereVariables loaded;
    LoadGame(loaded, SaveGame(old));
    const size_t held = 7 * Cost("v0", value.size());
    EXPECT_EQ(loaded.GetGameBytes(), held);
    EXPECT_EQ(loaded.GetGameBound(), held + CTavmereVariables::LOAD_RESERVE_BYTES);
    lines.clear();
    loaded.SetString("after", "1");
    loaded.SetString("t.after", std::string(500000, 't'));
    loaded.SetString("s.current_message_layer", "");
    EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
    loaded.SetString("big", std::string(600000, 'b'));
    EXPECT_EQ(loaded.Find("big"), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("(what the loaded save held, and 1 MiB) they may hold together"), std::string::npos)
        << lines[0];

    // "g." values past their 12 MiB from a file: the same for their bound.
    lines.clear();
    CTavmereVariables::ValueList values = {{"g.a", value}, {"g.b", std::string(5 << 20, 'g')}};
    const size_t gameBefore = loaded.GetGameBytes();
    loaded.SetValues(std::move(values));
    EXPECT_EQ(loaded.GetGameBytes(), gameBefore);
    const size_t global = Cost("g.a", value.size()) + Cost("g.b", 5 << 20);
    EXPECT_EQ(loaded.GetScopeBytes('g'), global);
    EXPECT_EQ(loaded.GetScopeBound('g'), global + CTavmereVariables::LOAD_RESERVE_BYTES);
    EXPECT_EQ(loaded.GetScopeBound('s'), CTavmereVariables::MAX_SCOPE_BYTES);
    loaded.SetString("g.after", "1");
    EXPECT_EQ(loaded.GetString("g.after"), "1");
    EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
    loaded.SetString("g.big", std::string(2 << 20, 'b'));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("(what the loaded file held, and 1 MiB)"), std::string::npos) << lines[0];

    loaded.Erase("");
    EXPECT_EQ(loaded.GetGameBound(), CTavmereVariables::MAX_TOTAL_BYTES);
    EXPECT_EQ(loaded.GetScopeBound('g'), CTavmereVariables::MAX_SCOPE_BYTES);
    // A save within the bound raises nothing.
    CTavmereVariables within;
    LoadGame(within, SaveGame(full));
    EXPECT_EQ(within.GetGameBound(), CTavmereVariables::MAX_TOTAL_BYTES);
}

} // namespace
} // namespace tavmere
