// The channel manager over recording players: ids, gain factors in key order, fades and pans as registry tweens
// driven by explicit time stamps, finish handlers.
#include "sound/CSoundManager.h"
#include "SoundTestUtil.h"
#include "files/CTavmerePackFileFactory.h"
#include "foundation/TempDirectory.h"
#include "foundation/TweenRegistry.h"
#include "sound/CSoundLoaders.h"
#include "sound/CWaveLoader.h"
#include "sound/ISoundPlayerFactory.h"

#include <gtest/gtest.h>

using namespace tavmere;
using namespace tavmere::testing;

namespace
{

// Keeps what the manager tells it; plays nothing.
class CRecordingPlayer : public ISoundPlayer
{
public:
    bool Open(const std::shared_ptr<ISound> &sound, bool whole) override
    {
        opened = sound != nullptr;
        openedWhole = whole;
        // Returns the configured flag; true reports failure to the manager.
        return openFails;
    }
    void Release() override
    {
        // Releasing also marks the player stopped, so the state the manager reads after a release
        // is STOPPED.
        released = true;
        state = STOPPED;
    }
    void Update() override
    {
        ++updates;
        // Imitates a sound ending during Update: the state goes to STOPPED and the finish handler
        // runs from inside Update, only once, because a stopped player skips this.
        if (endOnUpdate && state != STOPPED)
        {
            state = STOPPED;
            if (finishHandler)
            {
                finishHandler();
            }
        }
    }
    bool Play(bool loop) override
    {
        // A failed start leaves the state untouched; otherwise the loop flag picks LOOP or ONCE.
        if (playFails)
        {
            return true;
        }
        state = loop ? LOOP : ONCE;
        return false;
    }
    void Stop() override { state = STOPPED; }
    STATE GetState() override { return state; }
    int GetVolume() override { return volume; }
    int GetPan() override { return pan; }
    std::function<void()> GetFinishHandler() override { return finishHandler; }
    void SetVolume(int value) override { volume = value; }
    void SetPan(int value) override { pan = value; }
    void SetFinishHandler(std::function<void()> handler) override { finishHandler = std::move(handler); }
    void ClearFinishHandler() override { finishHandler = nullptr; }

    bool openFails = false;
    bool playFails = false;
    bool endOnUpdate = false;
    bool opened = false;
    bool openedWhole = false;
    bool released = false;
    int updates = 0;
    STATE state = STOPPED;
    // Starts at 1000, the full scale the manager's gains use, where 1000 leaves a level unchanged.
    int volume = 1000;
    int pan = 0;
    std::function<void()> finishHandler;
};

// Keeps every player it creates, in order, including those whose Open then fails, so indices count
// failed opens too.
class CRecordingFactory : public ISoundPlayerFactory
{
public:
    std::shared_ptr<ISoundPlayer> Create() override
    {
        auto player = std::make_shared<CRecordingPlayer>();
        player->openFails = nextOpenFails;
        players.push_back(player);
        return player;
    }

    bool nextOpenFails = false;
    std::vector<std::shared_ptr<CRecordingPlayer>> players;
};

// A scratch game with one sound, "se.wav", a manager over recording players, and a clean tween registry.
class CSoundManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry is cleared around each test so no tween from another test drives these
        // players.
        TweenRegistryClear();
        // The name "se" resolves to this file through the WAVE loader's appended extension.
        dir.Write("se.wav", MakeWave(WaveFormat(), Ramp16(100, 0)));
        auto loaders = std::make_shared<CSoundLoaders>(std::make_shared<CTavmerePackFileFactory>());
        loaders->AddLoader(std::make_shared<CWaveLoader>());
        manager = std::make_unique<CSoundManager>(factory, loaders);
    }
    void TearDown() override
    {
        manager.reset();
        TweenRegistryClear();
    }

    // at() throws on a bad index, so a player that was never created fails the test instead of
    // reading past the vector.
    CRecordingPlayer &Player(size_t index) { return *factory->players.at(index); }

    TempDirectory dir;
    std::shared_ptr<CRecordingFactory> factory = std::make_shared<CRecordingFactory>();
    std::unique_ptr<CSoundManager> manager;
};

} // namespace

TEST_F(CSoundManagerTest, IdsCountFromOneAndFailuresUseNone)
{
    // A missing file gives id 0 and creates no player, so the first player belongs to id 1.
    EXPECT_EQ(manager->Load("missing", false), 0);
    EXPECT_EQ(manager->Load("se", true), 1);
    EXPECT_TRUE(Player(0).openedWhole);
    ASSERT_FALSE(manager->Play(1, 0, true));
    factory->nextOpenFails = true;
    EXPECT_EQ(manager->Load("se", false), 0);
    factory->nextOpenFails = false;
    // Player 1 was the failed open, which used no id; the next success is id 2, on Player 2.
    EXPECT_EQ(manager->Load("se.wav", false), 2);
    EXPECT_FALSE(Player(2).openedWhole);
    // The first sound is playing, so it is kept; ids are never reused.
    EXPECT_EQ(manager->GetState(1), ISoundPlayer::LOOP);
    EXPECT_EQ(manager->Load("se", false), 3);
}

// Each Load first drops sounds that are stopped. At the third load the ended sound (Player 1)
// goes; the never-played one is stopped too, so the fourth load drops it. Only the playing one
// keeps its player.
TEST_F(CSoundManagerTest, StoppedSoundsAreDroppedAtTheNextLoad)
{
    const int playing = manager->Load("se", false);
    manager->Play(playing, 0, false);
    const int ended = manager->Load("se", false);
    manager->Play(ended, 0, false);
    Player(1).state = ISoundPlayer::STOPPED;
    const int never = manager->Load("se", false);
    EXPECT_EQ(manager->GetGain(never), 1000);
    EXPECT_EQ(manager->GetGain(ended), -1);
    manager->Load("se", false);
    EXPECT_EQ(manager->GetGain(never), -1);
    EXPECT_EQ(manager->GetGain(playing), 1000);
    EXPECT_TRUE(Player(1).released);
    EXPECT_TRUE(Player(2).released);
    EXPECT_FALSE(Player(0).released);
}

// The player volume is the master volume scaled by each factor over 1000. At master 1000 the same
// chain gives 250, then 125, then 41.625, and the player gets 42, so the result is rounded rather
// than cut.
TEST_F(CSoundManagerTest, VolumeIsTheMasterTimesEveryFactorInKeyOrder)
{
    const int id = manager->Load("se", false);
    manager->SetVolume(800);
    ASSERT_FALSE(manager->Play(id, 0, false));
    EXPECT_EQ(Player(0).volume, 800); // no factor: the master volume alone
    manager->SetGain(id, 500);
    EXPECT_EQ(manager->GetGain(id), 500);
    EXPECT_EQ(Player(0).volume, 400);
    manager->SetGainFactor(id, CSoundManager::FACTOR_FADE, 250, 0);
    EXPECT_EQ(Player(0).volume, 100);
    manager->SetGainFactor(id, CSoundManager::FACTOR_SYSTEM_GAIN, 333, 0);
    // 800 x 250 / 1000 = 200, x 500 / 1000 = 100, x 333 / 1000 = 33.3
    EXPECT_EQ(Player(0).volume, 33);
    EXPECT_EQ(manager->GetGainFactor(id, CSoundManager::FACTOR_SYSTEM_GAIN), 333);
    // A factor key that was never set reads as 1000.
    EXPECT_EQ(manager->GetGainFactor(id, 7), 1000);
    manager->SetVolume(0);
    EXPECT_EQ(Player(0).volume, 0);
    // The factors survive a master volume of 0, so restoring the master volume restores the
    // product.
    manager->SetVolume(1000);
    EXPECT_EQ(Player(0).volume, 42);
    EXPECT_EQ(manager->GetVolume(), 1000);
}

TEST_F(CSoundManagerTest, FadeOutStartsFromTheFadeReached)
{
    const int id = manager->Load("se", false);
    // A 2000 ms fade-in starts the player at volume 0.
    ASSERT_FALSE(manager->Play(id, 2000, false));
    EXPECT_EQ(Player(0).volume, 0);
    // A tween's first update only fixes its start time, so the volume stays 0 until 11000, halfway
    // through at 500.
    TweenRegistryUpdate(10000);
    EXPECT_EQ(Player(0).volume, 0);
    TweenRegistryUpdate(11000);
    EXPECT_EQ(manager->GetGainFactor(id, CSoundManager::FACTOR_FADE), 500);
    manager->FadeOut(id, 1000);
    TweenRegistryUpdate(11000); // the fade-out's first update: it starts where the fade-in stopped
    EXPECT_EQ(Player(0).volume, 500);
    // Halfway through the 1000 ms fade-out: 500 down to 250.
    TweenRegistryUpdate(11500);
    EXPECT_EQ(Player(0).volume, 250);
    EXPECT_EQ(manager->GetState(id), ISoundPlayer::ONCE);
    TweenRegistryUpdate(12000);
    EXPECT_EQ(Player(0).volume, 0);
    EXPECT_EQ(manager->GetState(id), ISoundPlayer::STOPPED);
    // Stopped, not dropped: it stays until the next load.
    EXPECT_EQ(manager->GetGain(id), 1000);
    // The finished fade-out no longer writes the volume.
    TweenRegistryUpdate(20000);
    EXPECT_EQ(Player(0).volume, 0);
}

TEST_F(CSoundManagerTest, FadeOutOfZeroDropsTheSoundAtOnce)
{
    const int id = manager->Load("se", false);
    manager->Play(id, 1000, true);
    // A zero-length fade-out stops, releases and drops the sound at once, taking its fade-in tween
    // with it. The volume set by hand below therefore survives later updates.
    manager->FadeOut(id, 0);
    EXPECT_EQ(manager->GetState(id), ISoundPlayer::STOPPED);
    EXPECT_EQ(manager->GetGain(id), -1);
    EXPECT_TRUE(Player(0).released);
    // Its fade-in tween went with it.
    Player(0).volume = 77;
    TweenRegistryUpdate(5000);
    TweenRegistryUpdate(5500);
    EXPECT_EQ(Player(0).volume, 77);
}

TEST_F(CSoundManagerTest, AnImmediateGainCancelsARunningGainTween)
{
    const int id = manager->Load("se", false);
    manager->Play(id, 0, false);
    // Moves the gain from 1000 to 300 over 1000 ms; halfway, at 1500, it is 650.
    manager->SetGainFactor(id, CSoundManager::FACTOR_GAIN, 300, 1000);
    TweenRegistryUpdate(1000);
    TweenRegistryUpdate(1500);
    EXPECT_EQ(manager->GetGain(id), 650);
    // A zero time sets the factor at once and cancels the running tween, so later updates cannot
    // pull it back toward 300.
    manager->SetGainFactor(id, CSoundManager::FACTOR_GAIN, 1000, 0);
    TweenRegistryUpdate(1800);
    TweenRegistryUpdate(2500);
    EXPECT_EQ(manager->GetGain(id), 1000);
    EXPECT_EQ(Player(0).volume, 1000);
}

TEST_F(CSoundManagerTest, PansMoveOverTime)
{
    const int id = manager->Load("se", false);
    manager->SetPan(id, -1000, 0);
    EXPECT_EQ(manager->GetPan(id), -1000);
    // From -1000 to 1000 over 400 ms: the update at 100 starts it, 300 is halfway at 0, and 500
    // ends it at 1000.
    manager->SetPan(id, 1000, 400);
    TweenRegistryUpdate(100);
    TweenRegistryUpdate(300);
    EXPECT_EQ(manager->GetPan(id), 0);
    TweenRegistryUpdate(500);
    EXPECT_EQ(manager->GetPan(id), 1000);
    // A new pan replaces a running one.
    manager->SetPan(id, 0, 1000);
    TweenRegistryUpdate(600);
    manager->SetPan(id, 200, 0);
    // Had the tween toward 0 still run, it would have ended at 0 by now; 200 shows the immediate
    // pan cancelled it.
    TweenRegistryUpdate(1600);
    EXPECT_EQ(manager->GetPan(id), 200);
}

TEST_F(CSoundManagerTest, UnknownIdsDoNothing)
{
    // An unknown id fails to play and reads as STOPPED, gain -1 and pan 0, and no player is
    // created.
    EXPECT_TRUE(manager->Play(5, 0, false));
    manager->FadeOut(5, 100);
    manager->SetGain(5, 10);
    manager->SetPan(5, 10, 0);
    manager->SetFinishHandler(5, [] {});
    manager->ClearFinishHandler(5);
    EXPECT_EQ(manager->GetState(5), ISoundPlayer::STOPPED);
    EXPECT_EQ(manager->GetGain(5), -1);
    EXPECT_EQ(manager->GetPan(5), 0);
    EXPECT_TRUE(factory->players.empty());
    // A player that fails to start reports it.
    const int id = manager->Load("se", false);
    Player(0).playFails = true;
    // A player's failure to start passes through as true.
    EXPECT_TRUE(manager->Play(id, 0, false));
}

TEST_F(CSoundManagerTest, UpdateRunsEveryPlayerAndItsFinishHandler)
{
    const int a = manager->Load("se", false);
    manager->Play(a, 0, false);
    const int b = manager->Load("se", false);
    manager->Play(b, 0, false);
    Player(0).endOnUpdate = true;
    int finished = 0;
    int loaded = 0;
    // A handler that loads (and so drops stopped sounds) while the manager walks its sounds.
    manager->SetFinishHandler(a, [&] {
        ++finished;
        loaded = manager->Load("se", false);
    });
    manager->SetFinishHandler(b, [&] { finished += 10; });
    // Clearing b's handler keeps finished at 1, not 11.
    manager->ClearFinishHandler(b);
    manager->Update();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(Player(1).updates, 1);
    EXPECT_EQ(manager->GetGain(a), -1);
}
