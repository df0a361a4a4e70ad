// The engine's stage calls on their own, over parts made by the test: without a stage they answer as an empty
// screen, and the volumes follow the variables the engine holds now and forget the effects the installed calls
// find stopped.
#include "PassingStage.h"

#include "engine/CEngineSound.h"
#include "engine/CEngineStage.h"
#include "engine/CEngineSystem.h"
#include "engine/CMessageTextState.h"
#include "engine/CReadingModes.h"
#include "engine/CTavmereHttp.h"
#include "files/CTavmerePackFileFactory.h"
#include "script/CTavmereVariables.h"
#include "sound/CSoundManager.h"
#include "text/CBackLog.h"
#include "text/IBackLogHost.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace tavmere
{
namespace test
{
namespace
{

class CQuietHost : public IBackLogHost
{
public:
    void ReplayVoice(const CScriptBlock & /*voiceBlock*/) override {}
    CScreenArea GetScreenArea() override { return CScreenArea(); }
};

// Effect states the test decides, in front of the real calls.
class CStatesStage : public CPassingStage
{
public:
    using CPassingStage::CPassingStage;
    std::map<int, int> states;
    int GetSoundState(int soundId) override
    {
        auto found = states.find(soundId);
        return found != states.end() ? found->second : 0;
    }
};

class EngineStageTest : public ::testing::Test
{
protected:
    EngineStageTest()
        : m_sound(std::make_shared<CTavmerePackFileFactory>(), nullptr), m_system(nullptr),
          m_variables(std::make_shared<CTavmereVariables>())
    {
        m_calls = std::make_unique<CEngineStage>(
            CEngineStage::CParts{nullptr, m_text, m_modes, m_sound, m_system, m_variables, m_backLog, m_host, m_calls});
    }

    CMessageTextState m_text;
    CReadingModes m_modes;
    CEngineSound m_sound;
    CEngineSystem m_system;
    std::shared_ptr<CTavmereVariables> m_variables;
    std::shared_ptr<CBackLog> m_backLog;
    CQuietHost m_host;
    std::unique_ptr<IEngineStage> m_calls;
};

TEST_F(EngineStageTest, WithoutAStageTheScreenIsEmptyAndTextAppearsAtOnce)
{
    IEngineStage &calls = *m_calls;
    EXPECT_EQ(calls.CurrentMessageText(), nullptr);
    EXPECT_TRUE(calls.IsAppearanceDone());
    EXPECT_TRUE(calls.IsRemovalDone());
    EXPECT_FALSE(calls.IsLayerMoviePlaying("movie"));
    EXPECT_FALSE(calls.UsesSoftwareRenderer());
    EXPECT_FALSE(calls.IsRendererMissing());
    EXPECT_FALSE(calls.IsVideoPlaying());
    EXPECT_TRUE(calls.GetAttachedMessageLayers().empty());
    float scale = 0.0f, offsetX = 5.0f, offsetY = 5.0f;
    calls.GetScreenPlacement(scale, offsetX, offsetY);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(offsetX, 0.0f);
    EXPECT_EQ(offsetY, 0.0f);
    bool tagsRan = true;
    calls.DrawStage(tagsRan);
    EXPECT_TRUE(tagsRan) << "nothing was drawn";
    // Nothing to act on: none of these may reach for a stage.
    calls.PlayAppearanceTweens();
    calls.FinishAppearance();
    calls.PlayMessageLayerTweens(true);
    calls.FadeOutLayer("window");
    calls.FadeInLayer("window", true);
    calls.HideShownGlyphLayer("glyph");
    calls.ResetStage(0);
    calls.FlipStage();
    calls.StopVideo();
}

TEST_F(EngineStageTest, VolumesFollowTheVariablesTheEngineHoldsNow)
{
    // A loaded game puts new variables in the engine's holder.
    auto loaded = std::make_shared<CTavmereVariables>();
    loaded->SetInt("s.bgmvol", 400);
    loaded->SetInt("s.sevol", 300);
    m_variables = loaded;
    m_calls->SyncVolumes();
    EXPECT_EQ(m_sound.GetMusic().GetVolume(), 400);
    EXPECT_EQ(m_sound.GetEffects().GetVolume(), 300);
}

TEST_F(EngineStageTest, TheVolumesWalkForgetsTheEffectsTheInstalledCallsFindStopped)
{
    auto stage = std::make_unique<CStatesStage>(std::move(m_calls));
    CStatesStage &states = *stage;
    m_calls = std::move(stage);
    m_sound.SetEffectId("voice", 7);
    m_sound.SetEffectId("rain", 8);
    states.states = {{7, 1}, {8, 0}};
    m_calls->SyncVolumes();
    EXPECT_EQ(m_sound.FindEffect("voice"), 7) << "playing, as the installed calls say";
    EXPECT_EQ(m_sound.FindEffect("rain"), 0);
}

} // namespace
} // namespace test
} // namespace tavmere
