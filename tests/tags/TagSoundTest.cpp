// The sound tags heard on a mixer the test runs frame by frame: music levels after gains, pans and fades, the
// cross-fade, effects under ids (skippable ones while skipping, the per-effect system gain), waits for an effect,
// voices with the page's records and the backlog's replay, and what a save brings back.
#include "engine/CSaveData.h"
#include "engine/MixerEngine.h"
#include "foundation/CDynamicVariables.h"
#include "foundation/TweenRegistry.h"
#include "sound/CSoundManager.h"
#include "sound/SoundTestUtil.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace tavmere
{
namespace test
{
namespace
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The descriptors this process holds open.
size_t OpenDescriptors()
{
    size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        count += entry.path().empty() ? 0 : 1;
    return count;
}

// The mixer engine with the system data saved and loaded as the engine does.
class CSoundEngine : public CMixerEngine
{
public:
    using CMixerEngine::CMixerEngine;

    CSoundManager &GetSe() { return GetServices().sound.GetEffects(); }
    int GetSeId(const std::string &id) { return GetServices().sound.FindEffect(id); }

protected:
    void SaveSystemData(bool force) override { CTavmere::SaveSystemData(force); }
    void LoadSystemData() override { CTavmere::LoadSystemData(); }
};

class TagSoundTest : public FrameTest
{
protected:
    // Output frames of one engine frame at 44.1 kHz and 60 frames per second.
    static constexpr uint32_t FRAME_OUTPUT = 735;
    static constexpr int LEVEL = 8000;

    void SetUp() override
    {
        FrameTest::SetUp();
        std::filesystem::create_directories(m_directory.Path() + "/save");
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("GameDataPath", m_directory.Path());
        board.SetString("SaveDataPath", m_directory.Path() + "/save");
        board.SetString("ini.Boot", "main.iet");
        board.SetInt("ini.DebugMode", 2);
        board.SetInt("ini.DebugLevel", 3);
        auto engine = std::make_unique<CSoundEngine>(m_mixer.mixer);
        m_sound = engine.get();
        m_engine = std::move(engine);
        m_engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        // Steady mono sounds at the mixer's rate: a second (looped as music), and a one-shot of 5000 frames.
        m_directory.Write("steady.wav", MakeSteady(44100));
        m_directory.Write("short.wav", MakeSteady(5000));
    }

    void TearDown() override
    {
        FrameTest::TearDown();
        CDynamicVariables::ReleaseInstance();
    }

    static std::string MakeSteady(int frames) { return testing::SteadyWave(frames, LEVEL); }

    // Boots into main.iet and runs its first frame.
    void Boot(const std::string &main)
    {
        Write("main.iet", main);
        ASSERT_FALSE(m_engine->Boot());
        Frame();
    }

    // One engine frame, then its output: the mean level of each channel over the frame's last 300 frames, as a
    // share of the sounds' own level.
    std::pair<double, double> FrameLevels()
    {
        // Fades and gain changes are tweens of the registry, which the main window moves on before each frame.
        TweenRegistryUpdate(m_now + 16);
        Frame();
        const std::vector<int16_t> out = m_mixer.Run(FRAME_OUTPUT);
        double left = 0, right = 0;
        for (size_t i = out.size() - 600; i < out.size(); i += 2)
        {
            left += std::abs(out[i]);
            right += std::abs(out[i + 1]);
        }
        return {left / 300 / LEVEL, right / 300 / LEVEL};
    }
    double Level()
    {
        const std::pair<double, double> both = FrameLevels();
        return (both.first + both.second) / 2;
    }

    // Runs a scenario line by dispatching it from the caret's file, as the scenario would.
    void Tag(const std::string &name, const CScriptBlock::AttributeMap &attributes)
    {
        CScriptBlock block(name, 1);
        block.SetAttributes(attributes);
        m_engine->DispatchTag(block, false);
    }

    CSoundEngine &Sound() { return *m_sound; }
    CSaveData &Save() { return *m_engine->GetServices().saveData; }
    std::vector<std::string> Errors() const { return LogLinesWith(DebuggerText(*m_engine), "指定されたファイル"); }

    testing::CHandMixer m_mixer;
    CSoundEngine *m_sound = nullptr;
};

TEST_F(TagSoundTest, MusicLevelsFollowGainPanFadesAndStop)
{
    Boot("[splay file=steady gain=500]\n[stop]\n");
    const std::pair<double, double> half = FrameLevels();
    EXPECT_NEAR(half.first, half.second, 0.01);
    const double full = half.first * 2;
    ASSERT_GT(full, 0.3);

    Tag("span", {{"pan", "-1000"}});
    std::pair<double, double> level = FrameLevels();
    EXPECT_NEAR(level.second, 0, 0.01) << "panned hard left";
    EXPECT_GT(level.first, 0.2);

    // A fade over a second: half way down after half a second, at its gain after the whole of it.
    Tag("span", {{"pan", "0"}});
    Tag("sfade", {{"gain", "100"}, {"time", "1000"}});
    for (int i = 0; i < 70; ++i)
        level = FrameLevels();
    EXPECT_NEAR(level.first, full * 0.1, 0.02 * full);
    EXPECT_EQ(Save().GetMusicBlock().GetAttribute("gain"), "100") << "a restored track starts at its new gain";

    Tag("sfadeout", {{"time", "0"}});
    EXPECT_NEAR(Level(), 0, 0.001);
    EXPECT_FALSE(Save().IsMusicPlaying());
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TagSoundTest, MusicLoopsAndIsRecordedUnlessToldToPlayOnce)
{
    struct Case
    {
        const char *loop; // null: absent
        bool looping;
    };
    for (const Case &c : {Case{nullptr, true}, Case{"1", true}, Case{"0", false}})
    {
        Boot("[stop]\n");
        CScriptBlock::AttributeMap attributes{{"file", "short"}};
        if (c.loop)
            attributes["loop"] = c.loop;
        Tag("splay", attributes);
        EXPECT_EQ(Save().IsMusicPlaying(), c.looping) << (c.loop ? c.loop : "absent");
        EXPECT_EQ(Engine().GetServices().sound.GetMusic().GetState(Engine().GetServices().sound.GetMusicId()),
                  c.looping ? ISoundPlayer::LOOP : ISoundPlayer::ONCE);
        // 5000 frames: a one-shot has ended after seven frames of output, a loop goes on.
        for (int i = 0; i < 8; ++i)
            Level();
        EXPECT_EQ(Level() > 0.1, c.looping) << (c.loop ? c.loop : "absent");
    }
}

TEST_F(TagSoundTest, ACrossFadeFadesTheOldTrackInWhileTheOldFadesAndAMissingFileLeavesNoMusic)
{
    Boot("[splay file=steady]\n[stop]\n");
    const double full = Level();
    Tag("sxfade", {{"file", "steady"}, {"time", "1000"}});
    const int first = Engine().GetServices().sound.GetFadingMusicId();
    const int second = Engine().GetServices().sound.GetMusicId();
    ASSERT_NE(first, 0);
    // Half way: one fading out, one fading in, together about the full level.
    for (int i = 0; i < 30; ++i)
        Level();
    EXPECT_NEAR(Level(), full, 0.1 * full);
    EXPECT_EQ(Engine().GetServices().sound.GetMusic().GetState(first), ISoundPlayer::LOOP);

    // A third track while the cross-fade runs: the oldest stops at once, the current one fades.
    Tag("sxfade", {{"file", "steady"}, {"time", "1000"}});
    EXPECT_EQ(Engine().GetServices().sound.GetMusic().GetState(first), ISoundPlayer::STOPPED);
    EXPECT_EQ(Engine().GetServices().sound.GetFadingMusicId(), second);
    for (int i = 0; i < 30; ++i)
        Level();

    // A file that does not load: the old music still fades, the error is logged, nothing plays after.
    Tag("sxfade", {{"file", "missing"}, {"time", "500"}});
    EXPECT_EQ(Engine().GetServices().sound.GetMusicId(), 0);
    EXPECT_THAT(
        Errors(),
        ElementsAre("main.iet(1): [sxfade file=\"missing\"] 指定されたファイルは見つからないか、非対応形式です。 "
                    "(looked in: the game folder; there is no pack archive)"));
    EXPECT_GT(Level(), 0.05) << "the old track fades out";
    for (int i = 0; i < 40; ++i)
        Level();
    EXPECT_NEAR(Level(), 0, 0.001);
    EXPECT_FALSE(Save().IsMusicPlaying()) << "a load must not bring the dropped music back";
}

TEST_F(TagSoundTest, EffectsUnderIdsReplaceEachOtherAndTakeTheirGains)
{
    Boot("[stop]\n");
    Engine().GetVariables().SetInt("s.segain.a", 500);
    Tag("seplay", {{"id", "a"}, {"file", "steady"}, {"loop", "1"}});
    const int first = Engine().GetServices().sound.GetEffectIds().at("a");
    const double half = Level();
    EXPECT_EQ(Engine().GetServices().sound.GetEffects().GetGainFactor(first, CSoundManager::FACTOR_SYSTEM_GAIN), 500);
    EXPECT_EQ(Save().GetSoundRecords().at("a").GetTagName(), "seplay") << "a looping effect is recorded";

    Tag("seplay", {{"id", "a"}, {"file", "short"}, {"gain", "500"}});
    EXPECT_EQ(Engine().GetServices().sound.GetEffects().GetState(first), ISoundPlayer::STOPPED)
        << "the first effect stops at once";
    EXPECT_NEAR(Level(), half / 2, 0.05 * half) << "its own gain and the system gain";
    EXPECT_EQ(Save().GetSoundRecords().count("a"), 0u) << "a one-shot leaves no record";

    // Setting the system gain while it plays changes the level within one frame.
    Engine().GetVariables().SetInt("s.segain.a", 1000);
    EXPECT_NEAR(Level(), half, 0.05 * half);

    Tag("sepan", {{"id", "a"}, {"pan", "1000"}});
    EXPECT_NEAR(FrameLevels().first, 0, 0.01);
    Tag("sefadeout", {{"id", "a"}});
    EXPECT_NEAR(Level(), 0, 0.001);
    EXPECT_EQ(Save().GetSoundRecords().count("a"), 0u);
    // An id that is not playing: nothing happens, nothing is logged or recorded.
    Frame();
    Tag("sefade", {{"id", "a"}, {"gain", "10"}});
    Tag("sepan", {{"id", "nothing"}, {"pan", "10"}});
    EXPECT_EQ(Save().GetSoundRecords().count("a"), 0u);
    EXPECT_EQ(Save().GetSoundRecords().count("nothing"), 0u);
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(TagSoundTest, ASkippableEffectWhileSkippingStopsTheOldOneAndPlaysAndRecordsNothing)
{
    Boot("[stop]\n");
    Tag("seplay", {{"id", "a"}, {"file", "steady"}, {"loop", "1"}});
    const int old = Engine().GetServices().sound.GetEffectIds().at("a");
    Engine().GetServices().modeSwitches.SetSkipAllowed(true);
    Engine().GetServices().modeSwitches.SetCommandSkip(true, true);
    ASSERT_TRUE(Engine().IsSkipping());
    Tag("seplay", {{"id", "a"}, {"file", "steady"}, {"skippable", "1"}});
    EXPECT_EQ(Engine().GetServices().sound.GetEffects().GetState(old), ISoundPlayer::STOPPED);
    EXPECT_EQ(Engine().GetServices().sound.GetEffectIds().count("a"), 0u);
    EXPECT_EQ(Save().GetSoundRecords().count("a"), 0u) << "the stopped loop is not restored by a load";
    EXPECT_NEAR(Level(), 0, 0.001);
    // skippable="0" plays while skipping.
    Tag("seplay", {{"id", "b"}, {"file", "steady"}, {"skippable", "0"}});
    EXPECT_GT(Level(), 0.3);
}

TEST_F(TagSoundTest, AWaitForAnEffectEndsWhenItEnds)
{
    Boot("[seplay id=a file=short]\n[wait se=a]\n[tag data=after]\n[stop]\n");
    for (int i = 0; i < 6; ++i)
        Level();
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    for (int i = 0; i < 3; ++i)
        Level();
    EXPECT_THAT(Markers(), ElementsAre("after"));
}

// Each effect holds its file: a frame that starts thousands must not take every descriptor of the process (a
// save, a picture needs one), and an effect that has played out lets go of its file at once.
TEST_F(TagSoundTest, EffectsHoldABoundedNumberOfFilesAndAFinishedOneShotClosesItsFile)
{
    Boot("[seplay id=first file=short]\n[stop]\n");
    ASSERT_EQ(Sound().GetSe().GetSoundCount(), 1u);
    const size_t playing = OpenDescriptors();
    for (int i = 0; i < 9; ++i)
        Level();
    EXPECT_EQ(Sound().GetSe().GetSoundCount(), 0u) << "the one-shot has played out";
    EXPECT_LT(OpenDescriptors(), playing);
    const size_t idle = OpenDescriptors();
    testing::LogCapture log;
    const auto logged = [&log](const std::string &part) {
        size_t count = 0;
        for (const auto &line : log.lines)
            count += line.text.find(part) != std::string::npos ? 1 : 0;
        return count;
    };

    std::string scenario;
    for (int i = 0; i < 2000; ++i)
        scenario += "[seplay id=e" + std::to_string(i) + " file=short]\n";
    Write("many.iet", scenario + "[stop]\n");
    Tag("jump", {{"file", "many.iet"}});
    Frame();
    EXPECT_EQ(Sound().GetSe().GetSoundCount(), CSoundManager::MAX_SOUNDS);
    EXPECT_LE(OpenDescriptors(), idle + CSoundManager::MAX_SOUNDS);
    EXPECT_EQ(logged("sounds are held already: the oldest one not looping is stopped"),
              2000u - CSoundManager::MAX_SOUNDS);
    // The newest are the ones heard.
    EXPECT_EQ(Sound().GetSe().GetState(Sound().GetSeId("e1999")), ISoundPlayer::ONCE);
    EXPECT_EQ(Sound().GetSe().GetState(Sound().GetSeId("e0")), ISoundPlayer::STOPPED);
    EXPECT_FALSE(Save().SaveGame("after.dat", false));
    EXPECT_FALSE(Save().Load("after.dat"));

    // Looping effects are never dropped for another: past the bound a new one is refused.
    std::string loops;
    for (size_t i = 0; i <= CSoundManager::MAX_SOUNDS; ++i)
        loops += "[seplay id=l" + std::to_string(i) + " file=short loop=1]\n";
    Write("loops.iet", loops + "[stop]\n");
    Tag("jump", {{"file", "loops.iet"}});
    Frame();
    EXPECT_EQ(Sound().GetSe().GetSoundCount(), CSoundManager::MAX_SOUNDS);
    EXPECT_EQ(logged("sound short not played: 128 looping sounds are held already"), 1u);
}

// A looping effect refused because the game holds as many looping sounds as it may says so on standard error,
// not that the file was missing; a place that comes round again is not told twice.
TEST_F(TagSoundTest, ALoopingEffectPastTheBoundIsToldAsSuchOncePerPlace)
{
    std::string loops;
    for (size_t i = 0; i < CSoundManager::MAX_SOUNDS + 2; ++i)
        loops += "[seplay id=l" + std::to_string(i) + " file=short loop=1]\n";
    Write("loops.iet", loops + "[stop]\n");
    Boot("[stop]\n");
    ::testing::internal::CaptureStderr();
    // The second run replaces the first 128 one by one and comes to the same two places again.
    for (int run = 0; run < 2; ++run)
    {
        Tag("jump", {{"file", "loops.iet"}});
        Frame();
    }
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Sound().GetSe().GetSoundCount(), CSoundManager::MAX_SOUNDS);
    const std::string limit = "] not played: 128 looping sounds are held already";
    EXPECT_THAT(told, ::testing::HasSubstr("loops.iet(129): [seplay file=\"short\"" + limit));
    EXPECT_THAT(told, ::testing::HasSubstr("loops.iet(130): [seplay file=\"short\"" + limit));
    EXPECT_THAT(told, ::testing::Not(::testing::HasSubstr("loops.iet(128)")));
    EXPECT_THAT(told, ::testing::Not(::testing::HasSubstr("not found")));
    size_t lines = 0;
    for (size_t at = 0; (at = told.find(limit, at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 2u) << told;
}

TEST_F(TagSoundTest, AWaitForALoopingEffectSavedWhileWaitingDoesNotHangAfterALoad)
{
    Boot("[seplay id=a file=steady loop=1]\n[wait se=a]\n[tag data=restored]\n[stop]\n");
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    ASSERT_FALSE(Save().SaveGame("waiting.dat", false));
    Tag("load", {{"file", "waiting.dat"}});
    for (int i = 0; i < 5; ++i)
        Level();
    EXPECT_THAT(Markers(), ElementsAre("restored"));
    EXPECT_GT(Level(), 0.3) << "the looping effect plays again";
}

TEST_F(TagSoundTest, ALoadBringsBackTheLoopingMusicAndEffectsButNoOneShot)
{
    Boot("[splay file=steady]\n[sfade gain=300]\n[seplay id=loop file=steady loop=1 gain=500]\n"
         "[seplay id=once file=steady]\n[save file=game.dat]\n[stop]\n");
    Tag("sstop", {});
    Tag("sestop", {{"id", "loop"}});
    EXPECT_NEAR(Level(), 1.0, 0.05) << "the one-shot is the only sound left";
    Tag("load", {{"file", "game.dat"}});
    Frame();
    EXPECT_EQ(Engine().GetServices().sound.GetMusic().GetGain(Engine().GetServices().sound.GetMusicId()), 300);
    EXPECT_EQ(Engine().GetServices().sound.GetMusic().GetState(Engine().GetServices().sound.GetMusicId()),
              ISoundPlayer::LOOP);
    ASSERT_EQ(Engine().GetServices().sound.GetEffectIds().count("loop"), 1u);
    EXPECT_EQ(Engine().GetServices().sound.GetEffects().GetGain(Engine().GetServices().sound.GetEffectIds().at("loop")),
              500);
    EXPECT_EQ(Engine().GetServices().sound.GetEffectIds().count("once"), 0u);
    EXPECT_NEAR(Level(), 0.3 + 0.5, 0.05);
}

// A save made while sounds fade: the load puts back each sound heard, at the level it had, and runs its fade on
// over the time it had left. Levels are the mixer's output and the fade factors of the tracks, read back after the
// load and compared with those at the save; then the fades are followed to their ends.
TEST_F(TagSoundTest, AFadeUnderWayAtASaveRunsOnFromWhereItStoodAfterTheLoad)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<std::string, CScriptBlock::AttributeMap>> before; // the sounds that play at first
        std::vector<std::pair<std::string, CScriptBlock::AttributeMap>> fade;
        double end;      // the level once every fade has ended, as a share of one track at full level
        bool musicAfter; // whether music is recorded as playing once the fades have ended
    };
    const Case cases[] = {
        {"a cross-fade",
         {{"splay", {{"file", "steady"}}}},
         {{"sxfade", {{"file", "steady"}, {"time", "1000"}}}},
         1.0,
         true},
        {"a fade-out of the music", {{"splay", {{"file", "steady"}}}}, {{"sfadeout", {{"time", "1000"}}}}, 0.0, false},
        {"a fade of the music's gain",
         {{"splay", {{"file", "steady"}}}},
         {{"sfade", {{"gain", "100"}, {"time", "1000"}}}},
         0.1,
         true},
        {"a fade-in of the music", {}, {{"splay", {{"file", "steady"}, {"time", "1000"}}}}, 1.0, true},
        {"a fade-out of a looping effect",
         {{"seplay", {{"id", "a"}, {"file", "steady"}, {"loop", "1"}}}},
         {{"sefadeout", {{"id", "a"}, {"time", "1000"}}}},
         0.0,
         false},
        {"a fade of a looping effect's gain",
         {{"seplay", {{"id", "a"}, {"file", "steady"}, {"loop", "1"}}}},
         {{"sefade", {{"id", "a"}, {"gain", "200"}, {"time", "1000"}}}},
         0.2,
         false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Boot("[stop]\n");
        for (const auto &tag : c.before)
            Tag(tag.first, tag.second);
        for (int i = 0; i < 3; ++i)
            Level();
        for (const auto &tag : c.fade)
            Tag(tag.first, tag.second);
        // A third of the way in.
        for (int i = 0; i < 20; ++i)
            Level();
        CEngineSound &sound = Engine().GetServices().sound;
        const auto fadeOf = [&sound](int id) { return sound.GetMusic().GetFade(id, CSoundManager::FACTOR_FADE).level; };
        const int currentAtSave = fadeOf(sound.GetMusicId());
        const int fadingAtSave = fadeOf(sound.GetFadingMusicId());
        const double atSave = Level();
        ASSERT_GT(atSave, 0.2);
        ASSERT_FALSE(Save().SaveGame("fading.dat", false));
        // The game goes on to other sounds, then the save is loaded.
        Tag("splay", {{"file", "short"}, {"loop", "0"}});
        Tag("sestop", {{"id", "a"}});
        Tag("load", {{"file", "fading.dat"}});
        const double afterLoad = Level();
        EXPECT_NEAR(afterLoad, atSave, 0.05) << "the level heard at the save";
        const int currentAfterLoad = fadeOf(sound.GetMusicId());
        EXPECT_NEAR(currentAfterLoad, currentAtSave, 40);
        if (fadingAtSave >= 0)
        {
            EXPECT_NEAR(fadeOf(sound.GetFadingMusicId()), fadingAtSave, 40) << "the track the cross-fade lets go";
        }
        // The fades had two thirds of a second left.
        for (int i = 0; i < 30; ++i)
            Level();
        // A cross-fade keeps the sum of the two levels: its new track's fade shows that it goes on.
        const double meanwhile = Level();
        EXPECT_TRUE(std::abs(meanwhile - afterLoad) > 0.1 ||
                    std::abs(fadeOf(sound.GetMusicId()) - currentAfterLoad) > 200)
            << "the fade goes on";
        for (int i = 0; i < 20; ++i)
            Level();
        EXPECT_NEAR(Level(), c.end, 0.05) << "the fade has ended where it was going";
        EXPECT_EQ(Save().IsMusicPlaying(), c.musicAfter);
        if (c.end == 0.0)
        {
            // Faded out: a later save brings nothing back.
            Frame();
            ASSERT_FALSE(Save().SaveGame("after.dat", false));
            Tag("load", {{"file", "after.dat"}});
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(Level(), 0, 0.001);
        }
    }
}

// A track whose fade-in has ended comes back at its level, not fading in again; a save written before the fades
// were kept (no notes in its records) still loads, its tracks beginning as their tags begin them.
TEST_F(TagSoundTest, AFinishedFadeInLoadsAtItsLevelAndASaveWithoutFadeNotesLoadsAsBefore)
{
    Boot("[splay file=steady time=500]\n[stop]\n");
    for (int i = 0; i < 40; ++i)
        Level();
    const double full = Level();
    ASSERT_GT(full, 0.9);
    ASSERT_FALSE(Save().SaveGame("faded-in.dat", false));
    Tag("sstop", {});
    Tag("load", {{"file", "faded-in.dat"}});
    EXPECT_NEAR(Level(), full, 0.05);

    // The same save with its notes renamed into attributes no engine reads: what an older save holds.
    const std::string path = m_directory.Path() + "/save/faded-in.dat";
    std::string bytes = testing::ReadFileBytes(path);
    const std::string note = std::string("\x0b") + "fade";
    ASSERT_NE(bytes.find(note), std::string::npos);
    for (size_t at = bytes.find(note); at != std::string::npos; at = bytes.find(note, at))
        bytes.replace(at, note.size(), std::string("\x0b") + "xxxx");
    m_directory.Write("save/old.dat", bytes);
    Tag("sstop", {});
    Tag("load", {{"file", "old.dat"}});
    EXPECT_LT(Level(), 0.2) << "fading in again from silence";
    for (int i = 0; i < 40; ++i)
        Level();
    EXPECT_NEAR(Level(), full, 0.05);
}

TEST_F(TagSoundTest, AVoicePlaysJoinsThePageAndTheBacklogPlaysItAgainWithoutRecording)
{
    Boot("[voice id=v file=short]Hello[/voice]\n[stop]\n");
    EXPECT_GT(Level(), 0.3);
    const CSaveData::BlockList &records = Save().PageRecords().messages[""];
    std::vector<std::string> tags;
    for (const CScriptBlock &block : records)
        tags.push_back(block.GetTagName());
    EXPECT_THAT(tags, ElementsAre("voice", "print", "/voice"));

    for (int i = 0; i < 10; ++i)
        Level();
    ASSERT_NEAR(Level(), 0, 0.001);
    const size_t recorded = records.size();
    const auto soundRecords = Save().GetSoundRecords();
    Engine().GetEngineBacklog().ReplayVoice(records.front());
    EXPECT_GT(Level(), 0.3) << "the backlog's voice link speaks";
    EXPECT_EQ(Save().PageRecords().messages[""].size(), recorded);
    EXPECT_EQ(Save().GetSoundRecords(), soundRecords);

    // While skipping, a voice stops the one before it and joins its page without sounding.
    Engine().GetEngineBacklog().ReplayVoice(records.front());
    ASSERT_GT(Level(), 0.3);
    Engine().GetServices().modeSwitches.SetSkipAllowed(true);
    Engine().GetServices().modeSwitches.SetCommandSkip(true, true);
    Tag("voice", {{"id", "v"}, {"file", "short"}});
    EXPECT_NEAR(Level(), 0, 0.001);
    EXPECT_EQ(Save().PageRecords().messages[""].size(), recorded + 1);
    Engine().GetServices().modeSwitches.SetCommandSkip(false, true);

    // A replayed page does not speak.
    for (int i = 0; i < 10; ++i)
        Level();
    CScriptBlock voice = records.front();
    Engine().DispatchTag(voice, true);
    EXPECT_NEAR(Level(), 0, 0.001);
    EXPECT_THAT(Errors(), IsEmpty());
}

} // namespace
} // namespace test
} // namespace tavmere
