// The engine's sound managers and debugger channel as the frame drives them: sounds on a mixer the test runs by
// hand (the volume variables, waits for a sound effect, new managers at boot, the loaders' order), and the log
// text on the debugger channel against the debugger peer process.
#include "MixerEngine.h"

#include "foundation/CDynamicVariables.h"
#include "net/CProcessCommunication.h"
#include "net/NetTestSupport.h"
#include "sound/CSoundLoaders.h"
#include "sound/CSoundManager.h"
#include "sound/CVorbis.h"
#include "sound/CWave.h"
#include "sound/SoundTestUtil.h"

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

namespace tavmere
{
namespace test
{
namespace
{

using tavmere::testing::CHandMixer;

// The probe engine with its real sound managers and debugger channel.
class CWiredEngine : public CMixerEngine
{
public:
    using CMixerEngine::CMixerEngine;
};

class ServicesTest : public FrameTest
{
protected:
    // Output frames of one engine frame at 44.1 kHz and 60 frames per second.
    static constexpr uint32_t FRAME_OUTPUT = 735;
    static constexpr int LEVEL = 8000;

    void SetUp() override
    {
        FrameTest::SetUp();
        auto engine = std::make_unique<CWiredEngine>(m_mixer.mixer);
        m_wired = engine.get();
        m_engine = std::move(engine);
        m_engine->GetServices().scenarioStore.GetMacroFiles() = {"macro.iet"};
        m_engine->GetServices().log.SetDebugMode(2);
        m_engine->GetServices().log.SetDebugLevel(TRACE);
        // As the boot leaves them.
        m_engine->GetVariables().SetInt("s.bgmvol", 1000);
        m_engine->GetVariables().SetInt("s.sevol", 1000);
        // Steady mono sounds at the mixer's rate: a second that loops, and a one-shot of 5000 frames.
        m_directory.Write("steady.wav", MakeSteady(44100));
        m_directory.Write("short.wav", MakeSteady(5000));
    }
    void TearDown() override
    {
        FrameTest::TearDown();
        CDynamicVariables::ReleaseInstance();
    }

    static std::string MakeSteady(int frames) { return testing::SteadyWave(frames, LEVEL); }

    CWiredEngine &Wired() { return *m_wired; }

    // Loads and starts a sound on the manager; its id.
    int Play(CSoundManager &manager, const std::string &name, bool whole, bool loop)
    {
        const int id = manager.Load(name, whole);
        EXPECT_NE(id, 0) << name;
        EXPECT_FALSE(manager.Play(id, 0, loop)) << name;
        return id;
    }
    // A sound effect under its script id, as "seplay" leaves it.
    int PlayEffect(const std::string &effect, const std::string &name, bool whole, bool loop)
    {
        const int id = Play(Wired().GetServices().sound.GetEffects(), name, whole, loop);
        Wired().GetServices().sound.SetEffectId(effect, id);
        return id;
    }

    // One engine frame, then its output; the mean level of each channel over the frame's last 300 frames, as a
    // share of the sound's own level.
    std::pair<double, double> FrameLevels()
    {
        Frame();
        const std::vector<int16_t> out = m_mixer.Run(FRAME_OUTPUT);
        double left = 0, right = 0;
        const size_t first = out.size() - 600;
        for (size_t i = first; i < out.size(); i += 2)
        {
            left += std::abs(out[i]);
            right += std::abs(out[i + 1]);
        }
        return {left / 300 / LEVEL, right / 300 / LEVEL};
    }

    void BootSettings()
    {
        CDynamicVariables &board = *CDynamicVariables::GetInstance();
        board.SetString("ini.Boot", "main.iet");
        board.SetInt("ini.DebugMode", 2);
        board.SetInt("ini.DebugLevel", 3);
        Write("main.iet", "[stop]\n");
    }

    CHandMixer m_mixer;
    CWiredEngine *m_wired = nullptr;
};

TEST_F(ServicesTest, VolumeVariablesReachThePlayersWithinOneFrame)
{
    const int music = Play(Wired().GetServices().sound.GetMusic(), "steady", false, true);
    const int effect = PlayEffect("a", "steady", false, true);
    // Music on the left channel only, the effect on the right.
    Wired().GetServices().sound.GetMusic().SetPan(music, -1000, 0);
    Wired().GetServices().sound.GetEffects().SetPan(effect, 1000, 0);
    const std::pair<double, double> full = FrameLevels();
    ASSERT_GT(full.first, 0.5);
    ASSERT_GT(full.second, 0.5);

    struct Case
    {
        const char *variable;
        int value;
        double music, effect; // shares of the full level
    };
    const Case cases[] = {
        {"s.bgmvol", 500, 0.5, 1},
        {"s.sevol", 250, 0.5, 0.25},
        {"s.segain.a", 500, 0.5, 0.125},
        {"s.sevol", 0, 0.5, 0},
        {"s.sevol", 1000, 0.5, 0.5},
        // A gain beyond an int's range once multiplied plays at full volume, not silently.
        {"s.segain.a", 2147483647, 0.5, 1},
        {"s.bgmvol", -5, 0, 1},
    };
    for (const Case &c : cases)
    {
        Engine().GetVariables().SetInt(c.variable, c.value);
        const std::pair<double, double> level = FrameLevels();
        EXPECT_NEAR(level.first, full.first * c.music, 0.01 * full.first) << c.variable << "=" << c.value;
        EXPECT_NEAR(level.second, full.second * c.effect, 0.01 * full.second) << c.variable << "=" << c.value;
    }
    EXPECT_EQ(Wired().GetServices().sound.GetEffects().GetGainFactor(effect, CSoundManager::FACTOR_SYSTEM_GAIN),
              2147483647);
    EXPECT_EQ(Wired().GetServices().sound.GetMusic().GetVolume(), -5);
}

TEST_F(ServicesTest, ASoundEffectWaitEndsInTheFrameAfterTheEffectEnds)
{
    Start("[stop]\n[tag data=after]\n[stop]\n");
    Frame();
    CCaret &caret = Engine().GetCaret();
    auto waitFor = [&](int soundId) {
        caret.m_index = 1;
        Engine().SetStatus(STATUS::WAIT);
        caret.m_waitSound = true;
        caret.m_soundId = soundId;
    };

    // 5000 frames: still playing after six frames of output (4410), over after the seventh.
    const int once = PlayEffect("se", "short", true, false);
    waitFor(once);
    for (int i = 0; i < 6; ++i)
    {
        m_mixer.Run(FRAME_OUTPUT);
        Frame();
    }
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    EXPECT_EQ(Wired().GetServices().sound.GetEffectIds().count("se"), 1u);
    m_mixer.Run(FRAME_OUTPUT);
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"after"});
    EXPECT_EQ(Wired().GetServices().sound.GetEffectIds().count("se"), 0u) << "an ended effect is forgotten";

    // A looping effect holds the wait until it is stopped.
    const int loop = PlayEffect("bgse", "steady", false, true);
    waitFor(loop);
    for (int i = 0; i < 150; ++i)
    {
        Frame();
        m_mixer.Run(FRAME_OUTPUT);
    }
    EXPECT_EQ(Engine().GetStatus(), STATUS::WAIT);
    Wired().GetServices().sound.GetEffects().FadeOut(loop, 0);
    Frame();
    EXPECT_EQ(Markers().size(), 2u);
}

TEST_F(ServicesTest, AutomodeWaitsForAVoiceThatPlaysOnceUntilItEnds)
{
    Start("[@]\n[tag data=next]\n[stop]\n");
    Engine().GetVariables().SetInt("s.automodewait", 10);
    Engine().GetServices().modeSwitches.SetAutoModeAllowed(true);
    Engine().GetServices().modeSwitches.SetAutoMode(true, false);
    Engine().GetServices().modes.m_autoModeSyncSe = {"voice"};
    PlayEffect("voice", "short", true, false);
    for (int i = 0; i < 6; ++i)
    {
        m_mixer.Run(FRAME_OUTPUT);
        Frame();
    }
    EXPECT_TRUE(Markers().empty()) << "the automode delay has passed, the voice still plays";
    m_mixer.Run(FRAME_OUTPUT);
    Frame();
    EXPECT_EQ(Markers(), std::vector<std::string>{"next"});
}

TEST_F(ServicesTest, BootReplacesTheManagersSilencingTheirSoundsAndAppliesTheStoredVolumes)
{
    BootSettings();
    const int music = Play(Wired().GetServices().sound.GetMusic(), "steady", false, true);
    Wired().GetServices().sound.SetMusicId(music);
    const int effect = PlayEffect("a", "steady", false, true);
    // Both at the centre: each channel carries both at their full level.
    ASSERT_NEAR(FrameLevels().first, 2.0, 0.02);

    std::weak_ptr<CSoundManager> oldMusic = Wired().GetServices().sound.ShareMusic(),
                                 oldEffects = Wired().GetServices().sound.ShareEffects();
    Engine().systemData = {{"s.bgmvol", "300"}};
    ASSERT_FALSE(Engine().Boot());
    EXPECT_TRUE(oldMusic.expired());
    EXPECT_TRUE(oldEffects.expired());
    EXPECT_EQ(Wired().GetServices().sound.GetMusic().GetVolume(), 300)
        << "the stored music volume holds from the boot on";
    EXPECT_EQ(Wired().GetServices().sound.GetEffects().GetVolume(), 1000);
    EXPECT_EQ(Wired().GetServices().sound.GetEffects().GetState(effect), ISoundPlayer::STOPPED);
    EXPECT_TRUE(Wired().GetServices().sound.GetEffectIds().empty());
    EXPECT_EQ(Wired().GetServices().sound.GetMusicId(), 0);
    const std::pair<double, double> after = FrameLevels();
    EXPECT_EQ(after.first + after.second, 0.0);

    // The new managers play on the same output.
    Play(Wired().GetServices().sound.GetMusic(), "steady", false, true);
    EXPECT_NEAR(FrameLevels().first, 0.3, 0.01);
}

TEST_F(ServicesTest, AFinishHandlerThatRebootsTheEngineDoesNotPullItsManagerAway)
{
    BootSettings();
    ASSERT_FALSE(Engine().Boot());
    const int effect = PlayEffect("se", "short", true, false);
    std::weak_ptr<CSoundManager> oldEffects = Wired().GetServices().sound.ShareEffects();
    int reboots = 0;
    Wired().GetServices().sound.GetEffects().SetFinishHandler(effect, [&] {
        ++reboots;
        Engine().Boot();
    });
    for (int i = 0; i < 8; ++i)
    {
        Frame();
        m_mixer.Run(FRAME_OUTPUT);
    }
    EXPECT_EQ(reboots, 1);
    EXPECT_TRUE(oldEffects.expired());
    EXPECT_EQ(Engine().GetStatus(), STATUS::STOP);
}

TEST_F(ServicesTest, ANameWithoutExtensionFindsOggVorbisBeforeWave)
{
    const std::string ogg = testing::SoundFixture("mono_22050.ogg");
    const std::string wave = MakeSteady(100);
    ASSERT_FALSE(ogg.empty());
    struct Case
    {
        bool ogg, wave;
        bool vorbis; // else a WAVE source
    };
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, true}};
    int n = 0;
    for (const Case &c : cases)
    {
        const std::string name = "voice" + std::to_string(n++);
        if (c.ogg)
            Write(name + ".ogg", ogg);
        if (c.wave)
            Write(name + ".wav", wave);
        std::shared_ptr<ISound> sound;
        ASSERT_FALSE(Wired().GetServices().sound.GetLoaders().LoadFile(sound, name)) << name;
        EXPECT_EQ(dynamic_cast<CVorbis *>(sound.get()) != nullptr, c.vorbis) << name;
        EXPECT_EQ(dynamic_cast<CWave *>(sound.get()) != nullptr, !c.vorbis) << name;
    }
}

// A channel name of its own for each test, so that tests running at once never meet.
std::string ChannelName()
{
    static int counter = 0;
    return "TavmereEngineTest_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

// Waits until the debugger has answered the last message, without taking the answer from the engine's end (which
// may have taken it already, in the frame that sent the message).
bool WaitForAnswer(const std::string &channel, const CProcessCommunication &engineEnd)
{
    sem_t *answered = sem_open(("/" + channel + "_client").c_str(), 0);
    if (answered == SEM_FAILED)
        return false;
    int value = 0;
    nettest::WaitUntil([&] {
        sem_getvalue(answered, &value);
        return value != 0 || !engineEnd.IsBusy();
    });
    sem_close(answered);
    return value > 0 || !engineEnd.IsBusy();
}

TEST_F(ServicesTest, TheDebuggerChannelOpensOnlyInModeTwoAndOnce)
{
    const std::string name = ChannelName();
    Engine().GetServices().log.SetDebugMode(1);
    Engine().GetDebugChannels().OpenDebugger(name);
    EXPECT_EQ(Wired().GetDebugChannels().GetDebugger(), nullptr);
    Engine().GetServices().log.SetDebugMode(2);
    Engine().GetDebugChannels().OpenDebugger(name);
    const std::shared_ptr<CProcessCommunication> channel = Wired().GetDebugChannels().GetDebugger();
    ASSERT_NE(channel, nullptr);
    Engine().GetDebugChannels().OpenDebugger(name);
    EXPECT_EQ(Wired().GetDebugChannels().GetDebugger(), channel);
    Engine().GetServices().log.SetDebugMode(0);
    Engine().GetDebugChannels().OpenDebugger(name);
    EXPECT_EQ(Wired().GetDebugChannels().GetDebugger(), channel) << "the channel stays when the log is switched off";

    // No debugger serves the channel: each frame's text is dropped rather than kept.
    Engine().GetServices().log.SetDebugMode(2);
    EXPECT_FALSE(channel->IsValid());
    DebuggerText(Engine()) = "lost\n";
    Frame();
    EXPECT_EQ(DebuggerText(Engine()), "");
}

TEST_F(ServicesTest, EachFramesLogTextReachesTheDebuggerOnceAndExitFollowsAtDeletion)
{
    const std::string name = ChannelName();
    nettest::CChildProcess peer({TAVMERE_DEBUG_PEER, "--hex", name});
    ASSERT_EQ(peer.ReadLine(), "ready");
    Start("[stop]\n");
    Frame();
    DebuggerText(Engine()).clear();
    Engine().GetDebugChannels().OpenDebugger(name);
    ASSERT_TRUE(Wired().GetDebugChannels().GetDebugger()->IsValid());

    Engine().Log(ALWAYS, "one");
    Engine().Log(ERROR, "two");
    Frame();
    EXPECT_EQ(DebuggerText(Engine()), "");
    EXPECT_EQ(peer.ReadLine(), "message 9 " + nettest::ToHex(std::string("one\ntwo\n", 9)));
    // Frames without text send nothing; they take the debugger's reply.
    nettest::WaitUntil([&] {
        if (!Wired().GetDebugChannels().GetDebugger()->IsBusy())
            return true;
        Frame();
        return false;
    });
    ASSERT_FALSE(Wired().GetDebugChannels().GetDebugger()->IsBusy());

    Engine().Log(TRACE, "three");
    Frame();
    EXPECT_EQ(peer.ReadLine(), "message 7 " + nettest::ToHex(std::string("three\n", 7)));
    // The debugger answers after the last frame; the engine is deleted before another frame takes the answer.
    ASSERT_TRUE(WaitForAnswer(name, *Wired().GetDebugChannels().GetDebugger()));
    m_engine.reset();
    EXPECT_EQ(peer.ReadLine(), "message 5 " + nettest::ToHex(std::string("EXIT", 5)));
    EXPECT_EQ(peer.Wait(), 0) << "the debugger ends on EXIT";
}

} // namespace
} // namespace test
} // namespace tavmere
