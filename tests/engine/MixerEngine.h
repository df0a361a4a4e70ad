// A probe engine whose sounds play on a mixer the test runs by hand, and whose sound states are its managers' own.
#pragma once

#include "ProbeEngine.h"

#include "sound/CSoundPlayerFactory.h"

#include <memory>

namespace tavmere
{
namespace test
{

class CMixerEngine : public CProbeEngine
{
public:
    using CTavmere::m_bgm;
    using CTavmere::m_bgmId;
    using CTavmere::m_se;

    explicit CMixerEngine(std::shared_ptr<platform::CAudioMixer> mixer)
    {
        m_soundPlayerFactory = std::make_shared<CSoundPlayerFactory>(nullptr, std::move(mixer));
        ResetSoundManagers();
    }

protected:
    int GetSoundState(int soundId) override { return CTavmere::GetSoundState(soundId); }
};

} // namespace test
} // namespace tavmere
