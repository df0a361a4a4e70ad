// The engine object as constructed: its first state, the random source, the expression quote, the default key
// roles, the tag vocabulary and table, and the saved forms of its records.
#include "EngineTestSupport.h"

#include "engine/TagVocabulary.h"
#include "foundation/CSerializer.h"
#include "graphics/support/TestWindow.h"
#include "platform/Input.h"
#include "win32/CInput.h"

#include <algorithm>
#include <ctime>
#include <set>

namespace tavmere
{
namespace test
{
namespace
{

using ConstructionTest = EngineTest;

TEST_F(ConstructionTest, FirstStateRunsNothingUntilACaretIsSet)
{
    // The engine starts in RUN with an empty caret, an empty call stack, no scenario files and no
    // skipping, so only the RunStep below shows what an unset caret does.
    EXPECT_EQ(Engine().GetStatus(), STATUS::RUN);
    EXPECT_EQ(Engine().GetCaret().m_fileName, "");
    EXPECT_EQ(Engine().GetCaret().m_index, 0);
    EXPECT_TRUE(Engine().GetCallStack().empty());
    EXPECT_TRUE(Engine().GetServices().scenarioStore.GetFiles().empty());
    EXPECT_FALSE(Engine().IsSkipping());
    // A caret on no file is at its end: with nothing to return to, the game ends.
    Engine().RunStep();
    EXPECT_EQ(Engine().GetStatus(), STATUS::END);
}

TEST(ConstructionRandom, EnginesBuiltInTheSameSecondDrawTheSameNumbers)
{
    // Up to five attempts, because the check only holds when both engines are built within the
    // same wall-clock second; each attempt reads the time before and after building them.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const std::time_t before = std::time(nullptr);
        CTavmere first(nullptr);
        CTavmere second(nullptr);
        if (std::time(nullptr) != before)
        {
            continue; // built across a second boundary: try again
        }
        // Counts distinct draws: 200 draws from 0..65535 should give more than 150 different
        // values, so a source that sticks or repeats (a constant one gives 1) fails.
        std::set<int> distinct;
        for (int i = 0; i < 200; ++i)
        {
            const int a = first.GetRandom();
            // ASSERT stops the test at the first draw where the two engines differ.
            ASSERT_EQ(a, second.GetRandom());
            ASSERT_GE(a, 0);
            ASSERT_LE(a, 65535);
            distinct.insert(a);
        }
        EXPECT_GT(distinct.size(), 150u);
        // The first attempt that stayed within one second decides the test; FAIL is reached only
        // if all five crossed a boundary.
        return;
    }
    FAIL() << "never built two engines within one second";
}

TEST_F(ConstructionTest, ApostropheQuotesTextInExpressionsAndDoubleQuoteDoesNot)
{
    CTavmereVariables &variables = Engine().GetVariables();
    // Apostrophes delimit text and + joins it: 'ab'+'c' computes to abc.
    EXPECT_EQ(variables.Compute("'ab'+'c'"), "abc");
    // Only checks that double-quoted text is not read as the literal ab; what it computes to is
    // left open.
    EXPECT_NE(variables.Compute("\"ab\""), "ab");
}

// Reads the key table back through the saved form (role -> key set).
std::map<int, std::set<int>> SavedKeyTable(CTavmereKeyConfig &config)
{
    // Round trip: Save writes into one serializer, its buffer feeds a second one, and field 1 is
    // read back as a map from role to key set.
    CSerializer writer;
    config.Save(writer);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    std::map<int, std::set<int>> keys;
    reader.ReadContainer(keys, 1);
    return keys;
}

TEST_F(ConstructionTest, DefaultKeyRoles)
{
    // Keys without the wheel pseudo-keys, which are kept as flags and not saved.
    const std::set<int> unhide = {1, 13, 2, 27, 32, 38, 40, 65, 16, 17};
    // UNHIDE, AUTOMODE_STOP and SKIP_STOP share one set; AUTOMODE_STOP_NOCLICK is that set without
    // 1 and 13.
    const std::map<int, std::set<int>> expected = {
        {DECIDE, {1, 13}},        {CANCEL, {2, 27}},
        {RCLICK_LEAVE, {2, 27}},  {HIDE, {32}},
        {UNHIDE, unhide},         {BACKLOG_OPEN, {38}},
        {BACKLOG_CLOSE, {2, 27}}, {BACKLOG_UP, {38}},
        {BACKLOG_DOWN, {40}},     {AUTOMODE_ON, {65}},
        {AUTOMODE_STOP, unhide},  {AUTOMODE_STOP_NOCLICK, {2, 27, 32, 38, 40, 65, 16, 17}},
        {SKIP_ON, {16}},          {SKIP_STOP, unhide},
        {CONTROL_SKIP, {17}},
    };
    // Comparing whole maps catches a missing or extra role as well as a missing or extra key in
    // any role.
    EXPECT_EQ(SavedKeyTable(Engine().GetServices().modes.GetKeyConfig()), expected);
}

TEST(ConstructionKeys, ReturnDecidesButAltReturnDoesNot)
{
    CTestWindow window(320, 240);
    ASSERT_NE(window.Handle(), nullptr);
    CInput *input = window.Input();
    CTavmere engine(nullptr);
    CTavmereKeyConfig &keys = engine.GetServices().modes.GetKeyConfig();
    uint32_t now = 1000;
    // Each frame sets the two keys from alt and ret, then updates input 16 ticks later; now is
    // captured by reference, so the frames run at 1016, 1032 and so on.
    auto frame = [&](bool alt, bool ret) {
        platform::SetKeyDown(18, alt);
        platform::SetKeyDown(13, ret);
        input->Update(now += 16);
    };
    // With ret alone down, DECIDE and SKIP_STOP both trigger, since key 13 is in both sets.
    frame(false, true);
    EXPECT_TRUE(keys.IsTriggered(DECIDE));
    EXPECT_TRUE(keys.IsTriggered(SKIP_STOP));
    // Release everything, then press alt first, so the next ret press is a fresh press made while
    // alt is held; that combination must trigger neither DECIDE nor UNHIDE.
    frame(false, false);
    frame(true, false);
    frame(true, true);
    EXPECT_FALSE(keys.IsTriggered(DECIDE));
    EXPECT_FALSE(keys.IsTriggered(UNHIDE));
    frame(false, false);
    // Key 65 is set directly and one update follows; it triggers AUTOMODE_ON but not DECIDE, whose
    // set lacks it.
    platform::SetKeyDown(65, true);
    input->Update(now += 16);
    EXPECT_TRUE(keys.IsTriggered(AUTOMODE_ON));
    EXPECT_FALSE(keys.IsTriggered(DECIDE));
    // Releases the key so its down state does not carry over.
    platform::SetKeyDown(65, false);
}

TEST(TagVocabulary, HoldsEveryNameOnceWithItsHandler)
{
    // names gathers every tag name across rows while nameCount counts them with repeats, so a name
    // listed twice leaves the set smaller than the count.
    std::set<std::string> names;
    std::set<std::string> handlers;
    size_t nameCount = 0;
    for (const CTagRow &row : GetTagVocabulary())
    {
        handlers.insert(row.handlerName);
        for (const char *name : row.names)
        {
            names.insert(name);
            ++nameCount;
        }
    }
    // No name is claimed twice, by one family or by two, and no handler's name stands for two rows.
    EXPECT_EQ(names.size(), nameCount);
    // A handler name shared by two rows would leave fewer handler names than rows.
    EXPECT_EQ(handlers.size(), GetTagVocabulary().size());
    EXPECT_EQ(names.count("\x0bgoto"), 1u);
    // Spot checks that these names, including the ones with punctuation, are each present exactly
    // once.
    for (const char *name : {"setonclick", "delonsoundfinish", "animedel", "sestop", "httppost", "/ruby", "@"})
    {
        EXPECT_EQ(names.count(name), 1u) << name;
    }
    for (const std::string &name : names)
    {
        EXPECT_EQ(name, ToLower(name)) << "tag names are lower case";
    }
}

TEST_F(ConstructionTest, TableHoldsTheNamesWhoseHandlersArePartOfTheEngine)
{
    // built holds the names of rows with a handler; the table must match it exactly, so a handled
    // name missing from the table, or a table entry from a row without a handler, fails.
    std::set<std::string> built;
    for (const CTagRow &row : GetTagVocabulary())
    {
        if (row.HasHandler())
        {
            built.insert(row.names.begin(), row.names.end());
        }
    }
    std::set<std::string> inTable;
    for (const auto &entry : Engine().GetTagTable())
    {
        inTable.insert(entry.first);
    }
    EXPECT_EQ(inTable, built);
    for (const char *flow : {"tag", "stop", "jump", "call", "return", "exit", "calllua", "debugreload", "@"})
    {
        EXPECT_EQ(inTable.count(flow), 1u) << flow;
    }
    // Lookup is by the lower-case name, so the upper-case form has no entry.
    EXPECT_EQ(inTable.count("JUMP"), 0u);
}

// The block of caret fields as a save writes it, read back field by field.
struct SavedCaret
{
    // -1 differs from every value the cases below expect, so a field left unread shows up.
    int32_t status = -1;
    int32_t second = -1;
    std::string file;
    int32_t index = -1;
};

// Reads the save's fields by id 1 to 4: status, a second status, file name and index.
SavedCaret Save(const CCaret &caret)
{
    CSerializer writer;
    caret.Save(writer);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    SavedCaret saved;
    reader.ReadInt32(saved.status, 1);
    reader.ReadInt32(saved.second, 2);
    reader.ReadString(saved.file, 3);
    reader.ReadInt32(saved.index, 4);
    return saved;
}

TEST(CaretRecord, SavedStatusesResumeWhatALoadCanResume)
{
    using STATUS = CCaret::STATUS;
    struct Case
    {
        STATUS before;
        STATUS now;
        uint32_t deadline;
        bool appearance;
        int32_t savedStatus;
        int32_t savedSecond;
    };
    // Each case sets a previous status, then the current one, then the wait fields. First row: RUN
    // then CLICK_WAIT with no deadline saves 1 and 0; adding the appearance wait, as in the third
    // row, saves 0 and 1 instead.
    const Case cases[] = {
        {STATUS::RUN, STATUS::CLICK_WAIT, 0, false, 1, 0},
        {STATUS::RUN, STATUS::WAIT, 5000, false, 0, 4},      // a timed wait comes back running
        {STATUS::RUN, STATUS::CLICK_WAIT, 0, true, 0, 1},    // so does a wait for the text
        {STATUS::CLICK_WAIT, STATUS::HIDE, 0, false, 1, 1},  // hide resumes what it interrupted
        {STATUS::STOP, STATUS::BACKLOG, 0, false, 3, 3},     // so does the backlog
        {STATUS::RUN, STATUS::TRANSITION, 0, false, 0, 0},   // and a transition
        {STATUS::RUN, STATUS::RESERVED_11, 0, false, 11, 0}, // beyond the range: kept
    };
    for (const Case &c : cases)
    {
        CCaret caret("main.iet", 7);
        caret.SetStatus(c.before);
        caret.SetStatus(c.now);
        caret.m_deadline = c.deadline;
        caret.m_waitAppearance = c.appearance;
        const SavedCaret saved = Save(caret);
        // Streams the current status so a failing case can be told apart.
        EXPECT_EQ(saved.status, c.savedStatus) << static_cast<int>(c.now);
        EXPECT_EQ(saved.second, c.savedSecond) << static_cast<int>(c.now);
        EXPECT_EQ(saved.file, "main.iet");
        EXPECT_EQ(saved.index, 7);
    }
}

TEST(CaretRecord, LoadRestoresTheQueueAndBlockCopy)
{
    CCaret caret("a.iet", 3);
    caret.m_injected.push_back(CScriptBlock("print", "data", "x", 4));
    caret.m_noGlyph = true;
    caret.m_blockCopy = CScriptBlock("jump", "label", "l", 9);
    // Saves and loads the caret, then checks that the file, index, injected queue, glyph flag and
    // block copy all came back.
    const CCaret loaded = SavedAndLoaded(caret);
    EXPECT_EQ(loaded.m_fileName, "a.iet");
    EXPECT_EQ(loaded.m_index, 3);
    ASSERT_EQ(loaded.m_injected.size(), 1u);
    EXPECT_EQ(loaded.m_injected.front(), caret.m_injected.front());
    EXPECT_TRUE(loaded.m_noGlyph);
    EXPECT_EQ(loaded.m_blockCopy, caret.m_blockCopy);
}

TEST(GlyphRecord, MissingCoordinateTakesTheValueReadBeforeIt)
{
    CSerializer writer;
    // Writes only fields 1, 6 and 8; the y coordinates are absent, so each takes the x read just
    // before it: 12 for the line, 34 for the page.
    writer.WriteByte(true, 1);
    writer.WriteInt32(int32_t{12}, 6);
    writer.WriteInt32(int32_t{34}, 8);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    CGlyphInfo glyph;
    glyph.Load(reader);
    EXPECT_TRUE(glyph.m_homing);
    EXPECT_EQ(glyph.m_linePosition.GetX(), 12);
    EXPECT_EQ(glyph.m_linePosition.GetY(), 12);
    EXPECT_EQ(glyph.m_pagePosition.GetX(), 34);
    EXPECT_EQ(glyph.m_pagePosition.GetY(), 34);
}

} // namespace
} // namespace test
} // namespace tavmere
