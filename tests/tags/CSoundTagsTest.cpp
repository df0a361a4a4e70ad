// The sound tags on a small context of their own: what each line leaves in the save's records and the page's,
// which music and effects it leaves playing, the mistakes it tells, and what skipping and a replay change. The
// sounds play on a mixer that nothing runs, so their states are the managers' own.
#include "tags/CSoundTags.h"
#include "tags/FamilyTestSupport.h"

#include "FakeTagMistakes.h"

#include "engine/CEngineSound.h"
#include "engine/CMessageTextState.h"
#include "engine/CPageRecords.h"
#include "engine/CReadingModes.h"
#include "engine/FileNotes.h"
#include "engine/TagFamily.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TempDirectory.h"
#include "foundation/TweenRegistry.h"
#include "script/CScriptBlock.h"
#include "script/CTavmereParser.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"
#include "sound/SoundTestUtil.h"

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

// The engine as the sound tags see it: the mistakes, the variables, the reading modes, the page's records and the
// message text kept here, the sound real (all are held before the context, which refers to them).
struct CFakeSoundParts
{
    // The mixer is the fixture's, the same one for every context it builds, so Fresh replaces the
    // context but not the mixer.
    explicit CFakeSoundParts(std::shared_ptr<platform::CAudioMixer> mixer)
        : sound(std::make_shared<CTavmerePackFileFactory>(), nullptr)
    {
        sound.SetPlayerFactory(std::make_shared<CSoundPlayerFactory>(nullptr, std::move(mixer)));
    }

    CFakeTagMistakes mistakes;
    CEngineSound sound;
    // Held through a shared pointer because ISoundTagContext is given the pointer; the context
    // also exposes the object by reference.
    std::shared_ptr<CTavmereVariables> variables = std::make_shared<CTavmereVariables>();
    CReadingModes modes;
    CPageRecords pageRecords;
    CMessageTextState messageText;
};

// CFakeSoundParts is declared first, so it is built before ISoundTagContext takes references to
// its members.
class CFakeSoundContext : private CFakeSoundParts, public ISoundTagContext
{
public:
    // musicRecord, musicPlaying and soundRecords refer into the sound's own records, so they show
    // what a save would keep at any moment.
    explicit CFakeSoundContext(std::shared_ptr<platform::CAudioMixer> mixer)
        : CFakeSoundParts(std::move(mixer)),
          ISoundTagContext(CFakeSoundParts::mistakes, CFakeSoundParts::sound, CFakeSoundParts::variables,
                           CFakeSoundParts::modes, CFakeSoundParts::pageRecords, CFakeSoundParts::messageText),
          errors(CFakeSoundParts::mistakes.errors), warnings(CFakeSoundParts::mistakes.warnings),
          musicRecord(CFakeSoundParts::sound.GetRecords().music),
          musicPlaying(CFakeSoundParts::sound.GetRecords().musicPlaying),
          soundRecords(CFakeSoundParts::sound.GetRecords().effects), variables(*CFakeSoundParts::variables),
          modes(CFakeSoundParts::modes)
    {}

    // The tags of the blocks the current page's records hold, in order.
    std::vector<std::string> Page() const
    {
        // Returns an empty list when the current message layer has no records yet.
        std::vector<std::string> tags;
        // The page is looked up under the message layer the message text holds.
        const auto records = pageRecords.messages.find(messageText.m_messageLayer);
        if (records != pageRecords.messages.end())
            for (const CScriptBlock &block : records->second)
                tags.push_back(block.GetTagName());
        return tags;
    }

    std::vector<std::string> &errors;
    std::vector<std::string> &warnings;
    // The sound's own records.
    CScriptBlock &musicRecord;
    bool &musicPlaying;
    std::map<std::string, CScriptBlock> &soundRecords;
    CTavmereVariables &variables;
    // Skipping is on while the command skip is.
    CReadingModes &modes;
};

// A record as "tag key=value ..." (the keys in order); "" for an empty block.
std::string Shown(const CScriptBlock &block)
{
    // The attributes come out in the block's own order, which the expected records show as sorted
    // by key, e.g. "file=steady gain=400 id=a loop=1 pan=300".
    std::string text = block.GetTagName();
    for (const auto &attribute : block.GetAttributes())
        text += " " + attribute.first + "=" + attribute.second;
    return text;
}

class SoundTagsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sound files are looked for under GameDataPath, here the test's temporary folder.
        CDynamicVariables::GetInstance()->SetString("GameDataPath", m_directory.Path());
        m_directory.Write("steady.wav", testing::SteadyWave(44100, 8000));
        m_directory.Write("short.wav", testing::SteadyWave(5000, 8000));
        // broken.wav is there but is not a whole wave file, so it fails to load while still being
        // found.
        m_directory.Write("broken.wav", "RIFF....WAVEfmt nothing else");
        m_context = std::make_unique<CFakeSoundContext>(m_mixer.mixer);
    }
    // A context of its own for the next case of a table.
    void Fresh() { m_context = std::make_unique<CFakeSoundContext>(m_mixer.mixer); }
    // The context is destroyed first, then the tween registry and the dynamic variables are
    // cleared, so each test starts without the previous test's state.
    void TearDown() override
    {
        m_context.reset();
        TweenRegistryClear();
        CDynamicVariables::ReleaseInstance();
    }

    // Runs the tag lines as the vocabulary runs them, each block on its own line of "main.iet".
    void Run(const std::string &lines, bool replay = false) { RunFamilyLines<CSoundTags>(*m_context, lines, replay); }
    static const CTagFamilyRow *Row(const std::string &name) { return FamilyRow<CSoundTags>(name); }

    // One line per effect record, "id: record", in the map's id order.
    std::vector<std::string> Records() const
    {
        std::vector<std::string> shown;
        for (const auto &record : m_context->soundRecords)
            shown.push_back(record.first + ": " + Shown(record.second));
        return shown;
    }
    CEngineSound &Sound() { return m_context->GetSound(); }
    // Looks the effect up by name on each call, so it reads the state of whichever sound the id
    // names now.
    ISoundPlayer::STATE Effect(const std::string &id) { return Sound().GetEffects().GetState(Sound().FindEffect(id)); }
    ISoundPlayer::STATE Music() { return Sound().GetMusic().GetState(Sound().GetMusicId()); }

    testing::TempDirectory m_directory;
    testing::CHandMixer m_mixer;
    std::unique_ptr<CFakeSoundContext> m_context;
};

// What the save keeps after each scenario: the music's block and whether it plays, the looping effects by id.
TEST_F(SoundTagsTest, TheSaveKeepsLoopingMusicAndEffectsWithTheirLatestGainAndPan)
{
    struct Case
    {
        const char *lines;
        const char *music; // the music record; "" when none was made
        bool musicPlaying;
        std::vector<std::string> effects;
    };
    // A sound that plays once or fails to load leaves no playing record: short with loop=0 or a
    // missing file both leave musicPlaying false, and the effect a is left with no record after
    // each.
    const Case cases[] = {
        {"[splay file=steady]", "splay file=steady", true, {}},
        {"[splay file=steady gain=300][sfade gain=600 time=100][span pan=-200]",
         "splay file=steady gain=600 pan=-200",
         true,
         {}},
        {"[splay file=steady][splay file=short loop=0]", "splay file=steady", false, {}},
        {"[splay file=steady][sfadeout time=10]", "splay file=steady", false, {}},
        {"[splay file=steady][sstop]", "splay file=steady", false, {}},
        {"[splay file=steady][splay file=missing]", "splay file=steady", false, {}},
        {"[sxfade file=steady time=500]", "sxfade file=steady time=500", true, {}},
        // The track a cross-fade lets go keeps its block beside the effects' while it fades; a new track ends it.
        {"[splay file=steady][sxfade file=short time=500]",
         "sxfade file=short time=500",
         true,
         {"\x0bmusic: splay file=steady"}},
        {"[splay file=steady][sxfade file=short time=500][splay file=steady]", "splay file=steady", true, {}},
        {"[seplay id=a file=steady loop=1][sefade id=a gain=400][sepan id=a pan=300]",
         "",
         false,
         {"a: seplay file=steady gain=400 id=a loop=1 pan=300"}},
        {"[seplay id=a file=short][sefade id=a gain=400]", "", false, {}},
        {"[seplay id=a file=steady loop=1][seplay id=a file=short]", "", false, {}},
        // A fading effect keeps its record, marked, until it has faded out.
        {"[seplay id=a file=steady loop=1][sefadeout id=a time=100]",
         "",
         false,
         {"a: seplay \x0b"
          "fadingout=1 file=steady id=a loop=1"}},
        {"[seplay id=a file=steady loop=1][sestop id=a]", "", false, {}},
        {"[seplay id=a file=steady loop=1][seplay id=a file=missing loop=1]", "", false, {}},
        {"[seplay id=a file=steady loop=1][seplay id=b file=steady loop=1][sestop id=a]",
         "",
         false,
         {"b: seplay file=steady id=b loop=1"}},
        {"[sefade id=none gain=10][sepan id=none pan=10][sefadeout id=none]", "", false, {}},
    };
    // Fresh per case: records are checked from an empty save each time.
    for (const Case &c : cases)
    {
        Fresh();
        Run(c.lines);
        EXPECT_EQ(Shown(m_context->musicRecord), c.music) << c.lines;
        EXPECT_EQ(m_context->musicPlaying, c.musicPlaying) << c.lines;
        EXPECT_EQ(Records(), c.effects) << c.lines;
    }
}

// The first run sets the records; the replayed second run must leave them as they were while still
// playing its sounds (music loops again, kept now plays short once), and a voice and its closing
// tag leave nothing behind.
TEST_F(SoundTagsTest, AReplayedLinePlaysButChangesNoRecord)
{
    Run("[seplay id=kept file=steady loop=1][splay file=short]");
    const std::vector<std::string> records = Records();
    const std::string music = Shown(m_context->musicRecord);
    Run("[splay file=steady][sfade gain=100][span pan=10][seplay id=kept file=short][seplay id=b file=steady loop=1]"
        "[sefade id=b gain=1][sestop id=b][voice id=v file=short][/voice]",
        true);
    EXPECT_EQ(Records(), records);
    EXPECT_EQ(Shown(m_context->musicRecord), music);
    EXPECT_THAT(m_context->Page(), IsEmpty()) << "a restored page neither speaks nor joins the page again";
    EXPECT_EQ(Music(), ISoundPlayer::LOOP);
    EXPECT_EQ(Effect("kept"), ISoundPlayer::ONCE);
    EXPECT_EQ(Sound().FindEffect("v"), 0);
}

// Only one track fades at a time: the second cross-fade stops the first at once and fades the
// second, and a plain splay stops the fading one and clears its id to 0.
TEST_F(SoundTagsTest, ACrossFadeKeepsTheOldTrackFadingAndAThirdStopsTheOldest)
{
    Run("[splay file=steady]");
    const int first = Sound().GetMusicId();
    Run("[sxfade file=steady time=1000]");
    const int second = Sound().GetMusicId();
    EXPECT_EQ(Sound().GetFadingMusicId(), first);
    EXPECT_EQ(Sound().GetMusic().GetState(first), ISoundPlayer::LOOP) << "still heard while it fades";
    Run("[sxfade file=steady time=1000]");
    EXPECT_EQ(Sound().GetMusic().GetState(first), ISoundPlayer::STOPPED);
    EXPECT_EQ(Sound().GetFadingMusicId(), second);
    Run("[splay file=short]");
    EXPECT_EQ(Sound().GetMusic().GetState(second), ISoundPlayer::STOPPED) << "a new track ends every cross-fade";
    EXPECT_EQ(Sound().GetFadingMusicId(), 0);
    EXPECT_EQ(Music(), ISoundPlayer::LOOP);
}

// The variable s.segain.a is taken as the system gain factor (500), kept apart from the tag's own
// gain of 300.
TEST_F(SoundTagsTest, AnEffectTakesItsGainsAndReplacesTheOneUnderItsId)
{
    m_context->variables.SetInt("s.segain.a", 500);
    Run("[seplay id=a file=steady loop=1 gain=300 pan=-400]");
    const int first = Sound().FindEffect("a");
    const CSoundManager &effects = Sound().GetEffects();
    EXPECT_EQ(effects.GetGain(first), 300);
    EXPECT_EQ(effects.GetPan(first), -400);
    EXPECT_EQ(effects.GetGainFactor(first, CSoundManager::FACTOR_SYSTEM_GAIN), 500);
    EXPECT_EQ(Effect("a"), ISoundPlayer::LOOP);
    Run("[seplay id=a file=short]");
    EXPECT_EQ(effects.GetState(first), ISoundPlayer::STOPPED) << "the first stops at once";
    EXPECT_EQ(Effect("a"), ISoundPlayer::ONCE);
}

// The old looping a is started before skipping turns on; only a skippable effect and a voice are
// dropped, and the voice tags still join the page.
TEST_F(SoundTagsTest, WhileSkippingASkippableEffectAndAVoiceStopTheOldOneAndPlayNothing)
{
    struct Case
    {
        const char *line;
        bool plays;
        std::vector<std::string> page;
    };
    const Case cases[] = {
        {"[seplay id=a file=short skippable=1]", false, {}},
        {"[seplay id=a file=short skippable=0]", true, {}},
        {"[seplay id=a file=short]", true, {}},
        {"[voice id=a file=short]", false, {"voice"}},
        {"[/voice]", false, {"/voice"}},
    };
    for (const Case &c : cases)
    {
        Fresh();
        Run("[seplay id=a file=steady loop=1]");
        const int old = Sound().FindEffect("a");
        m_context->modes.m_commandSkip = true;
        Run(c.line);
        // [/voice] names no id, so the stop checks are made only for the other lines.
        if (std::string(c.line) != "[/voice]")
        {
            EXPECT_EQ(Sound().GetEffects().GetState(old), ISoundPlayer::STOPPED) << c.line;
            EXPECT_EQ(m_context->soundRecords.count("a"), 0u) << c.line << ": a load must not bring it back";
        }
        // "Plays" means a nonzero id under a that differs from the stopped one.
        EXPECT_EQ(Sound().FindEffect("a") != 0 && Sound().FindEffect("a") != old, c.plays) << c.line;
        EXPECT_EQ(m_context->Page(), c.page) << c.line;
        EXPECT_THAT(m_context->errors, IsEmpty()) << c.line;
    }
}

// A failed sxfade also ends the track that was playing (music id 0), and a broken file under a
// ends the old a; only the missing file's error lists where it was looked for.
TEST_F(SoundTagsTest, ASoundThatDoesNotLoadIsAnErrorAtItsTagAndLeavesNothingPlaying)
{
    Run("[splay file=steady]\n[seplay id=a file=steady loop=1]\n[sxfade file=missing time=500]\n"
        "[seplay id=a file=broken]\n[voice id=v file=missing]");
    EXPECT_EQ(Sound().GetMusicId(), 0);
    EXPECT_EQ(Sound().FindEffect("a"), 0);
    EXPECT_EQ(Sound().FindEffect("v"), 0);
    EXPECT_FALSE(m_context->musicPlaying);
    ASSERT_EQ(m_context->errors.size(), 3u);
    EXPECT_EQ(m_context->errors[0], "main.iet(3): [sxfade file=\"missing\"] "
                                    "指定されたファイルは見つからないか、非対応形式です。 "
                                    "(looked in: the game folder; there is no pack archive)");
    EXPECT_THAT(m_context->errors[1], ::testing::StartsWith("main.iet(4): [seplay file=\"broken\"] 指定された"));
    EXPECT_THAT(m_context->errors[1], ::testing::Not(::testing::HasSubstr("looked in"))) << "the file is there";
    EXPECT_THAT(m_context->errors[2], ::testing::StartsWith("main.iet(5): [voice file=\"missing\"] 指定された"));
    EXPECT_THAT(m_context->Page(), ElementsAre("voice")) << "a voice that does not sound still joins its page";
    EXPECT_THAT(m_context->warnings, IsEmpty());
}

TEST_F(SoundTagsTest, ALoopingEffectPastTheBoundIsAWarningOncePerPlaceNotAMissingFile)
{
    std::string loops;
    // Two past the bound, so more than one line is refused.
    for (size_t i = 0; i < CSoundManager::MAX_SOUNDS + 2; ++i)
        loops += "[seplay id=l" + std::to_string(i) + " file=short loop=1]\n";
    Run(loops);
    // The same lines a second time, at the same places.
    Run(loops);
    EXPECT_EQ(Sound().GetEffects().GetSoundCount(), CSoundManager::MAX_SOUNDS);
    const std::string limit = " not played: 128 looping sounds are held already, the most a game holds at once; "
                              "stop one first";
    EXPECT_THAT(m_context->warnings, ElementsAre("main.iet(129): [seplay file=\"short\"]" + limit,
                                                 "main.iet(130): [seplay file=\"short\"]" + limit));
    EXPECT_THAT(m_context->errors, IsEmpty());
}

} // namespace
} // namespace test
} // namespace tavmere
