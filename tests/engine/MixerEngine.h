// A probe engine whose sounds play on a mixer the test runs by hand, and whose sound states are its managers' own.
#pragma once

#include "ProbeEngine.h"

#include "engine/CEngineSound.h"
#include "sound/CSoundPlayerFactory.h"

#include <memory>

namespace tavmere
{
namespace test
{

class CMixerEngine : public CProbeEngine
{
public:
    explicit CMixerEngine(std::shared_ptr<platform::CAudioMixer> mixer)
    {
        GetSound().SetPlayerFactory(std::make_shared<CSoundPlayerFactory>(nullptr, std::move(mixer)));
    }

protected:
    int GetSoundState(int soundId) override { return CTavmere::GetSoundState(soundId); }
};

} // namespace test
} // namespace tavmere
