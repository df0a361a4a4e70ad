// The wait and reading-aid tags on a small context of their own: the wait each line leaves on the caret and the
// engine calls it makes (status, deadline, text appearance, mode switches, requests, in their order), the rules it
// leaves in the reading aids, the key roles it binds, and the mistakes it tells.
#include "tags/CModeTags.h"
#include "tags/FamilyTestSupport.h"

#include "FakeTagMistakes.h"

#include "engine/CEngineSound.h"
#include "engine/CReadingModes.h"
#include "engine/CTavmereNames.h"
#include "engine/TagFamily.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/CSerializer.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"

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
using STATUS = CCaret::STATUS;

// The engine as the mode tags see it: the reading aids, the caret and the sound real (held before the context,
// which refers to them); every call into the engine written down as a line, in order.
struct CFakeModeParts
{
    // Every part is built fresh with each context, so nothing one case leaves in the caret, the
    // modes, the sound or the mistakes reaches the next case after Fresh.
    CFakeModeParts() : sound(std::make_shared<CTavmerePackFileFactory>(), nullptr)
    {
        // A new key config for each context keeps the bindings made by one keyconfig case out of
        // the next.
        modes.m_keyConfig = std::make_shared<CTavmereKeyConfig>();
    }

    // Gathers the errors and warnings the tags report; the context hands both lists out by
    // reference.
    CFakeTagMistakes mistakes;
    CReadingModes modes;
    CCaret caret;
    CEngineSound sound;
};

// Base classes are built in the order they are declared, so CFakeModeParts exists before
// IModeTagContext, whose constructor is given references to the parts' members.
class CFakeModeContext : private CFakeModeParts, public IModeTagContext
{
public:
    // The members below have the same names as the parts' members, so the parts' members are named
    // through CFakeModeParts:: to bind the references to them and not to themselves.
    CFakeModeContext()
        : IModeTagContext(CFakeModeParts::mistakes, CFakeModeParts::modes, CFakeModeParts::caret,
                          CFakeModeParts::sound),
          errors(CFakeModeParts::mistakes.errors), warnings(CFakeModeParts::mistakes.warnings),
          modes(CFakeModeParts::modes), caret(CFakeModeParts::caret), sound(CFakeModeParts::sound)
    {}

    // The status is written as its number, which is why WAIT and CLICK_WAIT below are built the
    // same way; both sides stay in step if the numbering of STATUS changes.
    void SetStatus(STATUS status) override { calls.push_back("status " + std::to_string(int(status))); }
    void SetWaitDeadline(uint32_t delay) override { calls.push_back("deadline " + std::to_string(delay)); }
    void PlayWaitAppearance(bool untilShown) override
    {
        calls.push_back(untilShown ? "appear until shown" : "appear timed");
    }
    // The layer is whatever the test put in messageLayer, which is empty unless set, so automode
    // records its indicator under that name.
    const std::string &GetMessageLayer() const override { return messageLayer; }
    void SetAutoModeAllowed(bool allowed) override { calls.push_back("automode allowed " + Bit(allowed)); }
    void SetSkipAllowed(bool allowed) override { calls.push_back("skip allowed " + Bit(allowed)); }
    // Each flag is written as one digit, on first, so "automode 11" is on and forced.
    void SetAutoMode(bool on, bool force) override { calls.push_back("automode " + Bit(on) + Bit(force)); }
    void SetCommandSkip(bool on, bool force) override { calls.push_back("command skip " + Bit(on) + Bit(force)); }
    // Only rclick, hide and backlog are accepted and written down; any other name returns false
    // and leaves no line.
    bool RequestCommand(const std::string &command) override
    {
        if (command != "rclick" && command != "hide" && command != "backlog")
            return false;
        calls.push_back("request " + command);
        return true;
    }
    void ToggleFullscreen() override { calls.push_back("fullscreen"); }

    // Makes "command skip 01" read as off and forced.
    static std::string Bit(bool on) { return on ? "1" : "0"; }

    // These references reach the real parts, so a test can read what a tag left in them through
    // the context.
    std::vector<std::string> &errors;
    std::vector<std::string> &warnings;
    CReadingModes &modes;
    CCaret &caret;
    CEngineSound &sound;
    std::string messageLayer;
    // Every engine call the tags made, one line each, in the order they were made.
    std::vector<std::string> calls;
};

// Expected status lines, written the way SetStatus writes them.
const std::string WAIT = "status " + std::to_string(int(STATUS::WAIT));
const std::string CLICK_WAIT = "status " + std::to_string(int(STATUS::CLICK_WAIT));

// The role -> keys table a save keeps of the key roles.
std::map<int, std::set<int>> KeyTable(const CTavmereKeyConfig &config)
{
    // The config is saved and read back, so the test compares the first map the save writes (role
    // to keys), not the config's own fields.
    CSerializer writer;
    config.Save(writer);
    CSerializer reader;
    reader.SetBuffer(writer.GetBuffer());
    std::map<int, std::set<int>> keys;
    reader.ReadContainer(keys, 1);
    return keys;
}

class ModeTagsTest : public ::testing::Test
{
protected:
    // Each test begins with a context of its own.
    void SetUp() override { Fresh(); }
    // A context of its own for the next case of a table.
    void Fresh() { m_context = std::make_unique<CFakeModeContext>(); }

    // Runs the tag lines as the vocabulary runs them, each block on its own line of "main.iet".
    void Run(const std::string &lines) { RunFamilyLines<CModeTags>(*m_context, lines); }
    static const CTagFamilyRow *Row(const std::string &name) { return FamilyRow<CModeTags>(name); }

    CFakeModeContext &Context() { return *m_context; }
    CReadingModes &Modes() { return m_context->modes; }
    CCaret &Caret() { return m_context->caret; }

    // Fresh replaces this, which destroys the previous context and its parts.
    std::unique_ptr<CFakeModeContext> m_context;
};

// The caret's wait as one line: what it waits for, and with what.
std::string WaitOf(const CCaret &caret)
{
    // Builds the flags in a fixed order (sound, movie, appearance, removal, no glyph), each
    // followed by a space, so "" means no wait flag was set and [wait se=voice input=1] reads
    // "sound 5 no glyph ".
    std::string text;
    if (caret.m_waitSound)
        text += "sound " + std::to_string(caret.m_soundId) + " ";
    if (caret.m_waitMovie)
        text += "movie " + caret.m_movieLayer + " ";
    if (caret.m_waitAppearance)
        text += "appearance ";
    if (caret.m_waitRemoval)
        text += "removal ";
    if (caret.m_noGlyph)
        text += "no glyph ";
    return text;
}

// The table shows that time=0x20 gives a deadline of 0, not 32; that se with an effect id not set
// waits on sound 0; that se together with video keeps only the sound; and that input=2 while
// skipping makes no call at all.
TEST_F(ModeTagsTest, AWaitSetsWhatTheCaretWaitsForThenItsStatus)
{
    struct Case
    {
        const char *tag;
        bool skipping;
        const char *wait;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"[wait time=500]", false, "", {"deadline 500", "appear timed", WAIT}},
        {"[wait]", false, "", {"deadline 0", "appear timed", WAIT}},
        {"[wait time=0x20]", false, "", {"deadline 0", "appear timed", WAIT}},
        {"[wait input=1 time=3000]", false, "no glyph ", {"deadline 3000", "appear timed", CLICK_WAIT}},
        {"[wait scenario=1]", false, "appearance ", {"appear until shown", WAIT}},
        {"[wait scenario=1]", true, "appearance ", {"appear until shown", WAIT}},
        {"[wait scenario=2]", false, "removal ", {WAIT}},
        {"[wait se=voice]", false, "sound 5 ", {WAIT}},
        {"[wait se=never]", false, "sound 0 ", {WAIT}},
        {"[wait se=voice input=1]", false, "sound 5 no glyph ", {CLICK_WAIT}},
        {"[wait video=layers.movie]", false, "movie layers.movie ", {WAIT}},
        {"[wait se=voice video=layers.movie]", false, "sound 5 ", {WAIT}},
        {"[wait input=2 time=500]", false, "", {"deadline 500", "appear timed", WAIT}},
        {"[wait input=2 time=500]", true, "", {}},
    };
    // Each case gets a fresh context, so the caret, the calls and the effect ids start out empty,
    // and the voice id has to be set again each time.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        SCOPED_TRACE(c.skipping);
        Fresh();
        // Maps the effect name "voice" to 5, the number WaitOf shows for se=voice.
        Context().sound.SetEffectId("voice", 5);
        // Skipping is command skip; the two scenario=1 cases show it changes nothing there, while
        // the last case shows it drops a timed input=2 wait.
        Modes().m_commandSkip = c.skipping;
        Run(c.tag);
        EXPECT_EQ(WaitOf(Caret()), c.wait);
        EXPECT_EQ(Context().calls, c.calls);
        EXPECT_THAT(Context().warnings, IsEmpty());
    }
}

// Both lines of each run warn, so an unknown value is reported every time it appears, not once.
TEST_F(ModeTagsTest, AnUnknownScenarioValueWaitsAsATimedWaitAndIsReportedEachTime)
{
    for (const char *value : {"7", "-1", "3"})
    {
        SCOPED_TRACE(value);
        Fresh();
        Run(std::string("[wait scenario=") + value + " time=100]\n[wait scenario=" + value + " time=100]");
        const std::string line =
            std::string("main.iet(1): [wait scenario=\"") + value + "\"] scenario is 0, 1 or 2: waiting as with 0";
        // "main.iet(" is nine characters, so index 9 holds the line digit; the second expected
        // warning is the first with its "1" replaced by "2".
        EXPECT_THAT(Context().warnings, ElementsAre(line, line.substr(0, 9) + "2" + line.substr(10)));
        EXPECT_THAT(Context().calls,
                    ElementsAre("deadline 100", "appear timed", WAIT, "deadline 100", "appear timed", WAIT));
        EXPECT_EQ(WaitOf(Caret()), "");
    }
}

// unread=yes reads as true and unread=0 as false; allow always leads to exactly one "skip allowed"
// call.
TEST_F(ModeTagsTest, SkipSwitchesWhatAllowsSkippingAndKeepsUnreadUnlessGiven)
{
    struct Case
    {
        const char *tag;
        const char *allowed;
        bool unread;
    };
    const Case cases[] = {
        {"[skip]", "skip allowed 1", false},
        {"[skip allow=0]", "skip allowed 0", false},
        {"[skip allow=1 unread=1]", "skip allowed 1", true},
        {"[skip unread=0]", "skip allowed 1", false},
        {"[skip unread=yes]", "skip allowed 1", true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        Fresh();
        Run(c.tag);
        EXPECT_THAT(Context().calls, ElementsAre(c.allowed));
        EXPECT_EQ(Modes().m_skipUnread, c.unread);
    }
    // A later skip tag without unread must leave the earlier unread=1 in place.
    Fresh();
    Run("[skip unread=1]\n[skip allow=0]");
    EXPECT_TRUE(Modes().m_skipUnread) << "a skip tag without unread leaves it";
}

// The indicator is kept under the name the context reports as the current message layer ("side"),
// and the rules are set as well as the one allowed call.
TEST_F(ModeTagsTest, AutomodeSetsTheIndicatorOfTheCurrentMessageLayerAndItsRulesBeforeAllowing)
{
    Context().messageLayer = "side";
    Run("[automode allow=1 layer=icon stopbyclick=0 stopbystop=0 syncse=a,b]");
    EXPECT_THAT(Context().calls, ElementsAre("automode allowed 1"));
    ASSERT_EQ(Modes().m_autoModeIcons.count("side"), 1u);
    EXPECT_TRUE(Modes().m_autoModeIcons["side"].enabled);
    EXPECT_EQ(Modes().m_autoModeIcons["side"].layer, "icon");
    EXPECT_EQ(Modes().m_autoModeIcons.count(""), 0u) << "only the current message layer's indicator";
    EXPECT_FALSE(Modes().m_autoModeStopByClick);
    EXPECT_FALSE(Modes().m_autoModeStopByStop);
    EXPECT_THAT(Modes().m_autoModeSyncSe, ElementsAre("a", "b"));

    // With allow=0 and no layer the indicator is switched off but keeps its path, and the syncse
    // list is replaced, not added to.
    Run("[automode allow=0 syncse=c]");
    EXPECT_THAT(Context().calls, ElementsAre("automode allowed 1", "automode allowed 0"));
    EXPECT_FALSE(Modes().m_autoModeIcons["side"].enabled) << "without layer the indicator is off";
    EXPECT_EQ(Modes().m_autoModeIcons["side"].layer, "icon") << "and its path stays, so switching off hides it";
    EXPECT_FALSE(Modes().m_autoModeStopByClick) << "absent flags leave their rules";
    EXPECT_FALSE(Modes().m_autoModeStopByStop);
    EXPECT_THAT(Modes().m_autoModeSyncSe, ElementsAre("c"));

    // Only stopbyclick is given, so only that rule changes.
    Run("[automode stopbyclick=1]");
    EXPECT_TRUE(Modes().m_autoModeStopByClick);
    EXPECT_THAT(Modes().m_autoModeSyncSe, ElementsAre("c")) << "without syncse the list stays";
}

// Skip while command skip is on gives "01", asking for it off and forced; automode is always asked
// on and forced. Unknown or absent commands make no call.
TEST_F(ModeTagsTest, ExecRequestsWhatTheKeysWouldAndSwitchesTheModes)
{
    struct Case
    {
        const char *tag;
        bool commandSkip;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // A request waits a frame (a deadline of now) whatever the allowed flags say.
        {"[exec command=rclick]", false, {"request rclick", WAIT, "deadline 0"}},
        {"[exec command=hide]", false, {"request hide", WAIT, "deadline 0"}},
        {"[exec command=backlog]", false, {"request backlog", WAIT, "deadline 0"}},
        {"[exec command=automode]", false, {"automode 11"}},
        {"[exec command=skip]", false, {"command skip 11"}},
        {"[exec command=skip]", true, {"command skip 01"}},
        {"[exec command=fullscreen]", false, {"fullscreen"}},
        {"[exec command=nothing]", false, {}},
        {"[exec]", false, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        Fresh();
        Modes().m_commandSkip = c.commandSkip;
        Run(c.tag);
        EXPECT_EQ(Context().calls, c.calls);
    }
}

// window=a,b,a keeps a and b once each, in the order they first appear.
TEST_F(ModeTagsTest, HideRclickAndAlreadyreadSetTheirRules)
{
    Run("[hide allow=1 window=a,b,a]\n[rclick allow=1 file=menu.iet]\n[alreadyread mode=0]");
    EXPECT_TRUE(Modes().m_hideAllowed);
    EXPECT_THAT(Modes().m_hideWithWindow, ElementsAre("a", "b"));
    EXPECT_TRUE(Modes().m_rclickAllowed);
    EXPECT_EQ(Modes().m_rclickFile, "menu.iet");
    EXPECT_FALSE(Modes().m_alreadyReadTracking);

    // Absent attributes keep the lists and the file but not the switches.
    Run("[hide allow=0]\n[rclick allow=0]\n[alreadyread]");
    EXPECT_FALSE(Modes().m_hideAllowed);
    EXPECT_THAT(Modes().m_hideWithWindow, ElementsAre("a", "b")) << "without window the list stays";
    EXPECT_FALSE(Modes().m_rclickAllowed);
    EXPECT_EQ(Modes().m_rclickFile, "menu.iet") << "without file the scenario stays";
    EXPECT_TRUE(Modes().m_alreadyReadTracking) << "an absent mode reads as on";

    Run("[hide window=c]\n[rclick]");
    EXPECT_TRUE(Modes().m_hideAllowed) << "an absent allow reads as true";
    EXPECT_THAT(Modes().m_hideWithWindow, ElementsAre("c")) << "a new list replaces the old";
    EXPECT_TRUE(Modes().m_rclickAllowed);
    EXPECT_THAT(Context().calls, IsEmpty());
}

// The mode is reset to 1 before each case and there is no Fresh, so the cases giving 1 show only
// that 3, an absent value, 01 and -1 are not taken, not whether the tag writes 1 or leaves the
// mode alone.
TEST_F(ModeTagsTest, AutosaveTakesOnlyItsThreeModes)
{
    struct Case
    {
        const char *tag;
        int mode;
    };
    const Case cases[] = {{"[autosave allow=2]", 2}, {"[autosave allow=1]", 1}, {"[autosave allow=0]", 0},
                          {"[autosave allow=3]", 1}, {"[autosave]", 1},         {"[autosave allow=01]", 1},
                          {"[autosave allow=-1]", 1}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.tag);
        Modes().m_autosaveMode = 1;
        Run(c.tag);
        EXPECT_EQ(Modes().m_autosaveMode, c.mode);
    }
}

// Role 0 changes DECIDE's keys and role 1 changes CANCEL's; a role given no keys keeps its entry
// in the saved table with an empty set.
TEST_F(ModeTagsTest, KeyconfigReplacesTheKeysOfARole)
{
    CTavmereKeyConfig &keys = Modes().GetKeyConfig();
    keys.Bind(DECIDE, 13);
    keys.Bind(CANCEL, 27);
    Run("[keyconfig role=0 keys=66,67]");
    EXPECT_EQ(KeyTable(keys), (std::map<int, std::set<int>>{{DECIDE, {66, 67}}, {CANCEL, {27}}}));

    // The wheel is kept as flags, not in the saved table: the role has no key left.
    Run("[keyconfig role=0 keys=137]\n[keyconfig role=1]");
    EXPECT_EQ(KeyTable(keys), (std::map<int, std::set<int>>{{DECIDE, {}}, {CANCEL, {}}}));
    EXPECT_THAT(Context().errors, IsEmpty());
}

// A refused line leaves every binding alone (DECIDE keeps 13 though four lines name key 66), and
// the accepted role 14 line reports nothing and binds CONTROL_SKIP.
TEST_F(ModeTagsTest, KeyconfigRefusesAMissingOrUnknownRoleAndKeepsTheKeys)
{
    CTavmereKeyConfig &keys = Modes().GetKeyConfig();
    keys.Bind(DECIDE, 13);
    Run("[keyconfig keys=66]\n[keyconfig role=-1 keys=66]\n[keyconfig role=15]\n"
        "[keyconfig role=99999999999 keys=66]\n[keyconfig role=-2147483648]\n[keyconfig role=14 keys=17]");
    // A value too large for an int and the smallest int are refused the same way as -1 and 15.
    EXPECT_THAT(Context().errors,
                ElementsAre("main.iet(1): [keyconfig keys=\"66\"] roleパラメータが必要です。",
                            "main.iet(2): [keyconfig role=\"-1\"] no key role has this number (0 to 14)",
                            "main.iet(3): [keyconfig role=\"15\"] no key role has this number (0 to 14)",
                            "main.iet(4): [keyconfig role=\"99999999999\"] no key role has this number (0 to 14)",
                            "main.iet(5): [keyconfig role=\"-2147483648\"] no key role has this number (0 to 14)"));
    EXPECT_EQ(KeyTable(keys), (std::map<int, std::set<int>>{{DECIDE, {13}}, {CONTROL_SKIP, {17}}}));
}

// The deadline is set to 77 beforehand, so any tag that touched the caret's deadline would show up
// as a change.
TEST_F(ModeTagsTest, NoModeTagTouchesTheCaretButTheWait)
{
    Caret().m_deadline = 77;
    Run("[skip]\n[automode]\n[hide]\n[rclick]\n[autosave allow=2]\n[alreadyread]\n[keyconfig role=3 keys=1]");
    EXPECT_EQ(WaitOf(Caret()), "");
    EXPECT_EQ(Caret().m_deadline, 77u);
}

} // namespace
} // namespace test
} // namespace tavmere
