// A probe engine whose sounds play on a mixer the test runs by hand, and whose sound states are its managers' own.
#pragma once

#include "PassingStage.h"
#include "ProbeEngine.h"

#include "engine/CEngineSound.h"
#include "sound/CSoundManager.h"
#include "sound/CSoundPlayerFactory.h"

#include <memory>
#include <utility>

namespace tavmere
{
namespace test
{

class CMixerEngine : public CProbeEngine
{
public:
    explicit CMixerEngine(std::shared_ptr<platform::CAudioMixer> mixer)
    {
        GetServices().sound.SetPlayerFactory(std::make_shared<CSoundPlayerFactory>(nullptr, std::move(mixer)));
        SetStageCalls(std::make_unique<CMixerStage>(GetServices().sound, TakeStageCalls()));
    }

private:
    // The probe's stage, but the states of the sounds are asked of the effect manager.
    class CMixerStage : public CPassingStage
    {
    public:
        CMixerStage(CEngineSound &sound, std::unique_ptr<IEngineStage> next)
            : CPassingStage(std::move(next)), m_sound(sound)
        {}

        int GetSoundState(int soundId) override { return static_cast<int>(m_sound.GetEffects().GetState(soundId)); }

    private:
        CEngineSound &m_sound;
    };
};

} // namespace test
} // namespace tavmere
